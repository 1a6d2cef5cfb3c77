/*
 * Binds HIDDevice to the platform's HID implementation and passes its static identity and
 * HID-interface queries unchanged to the platform side.
 */
#include "hdl2/src/HIDDevice.h"

#include "hdl2/src/OSSide.h"

namespace KV::HDL2 {

HIDDevice::HIDDevice() : USBDevice(OSSide::makeHIDDevice(), eUSBDeviceTypeHID) {}

HIDDevice::~HIDDevice() = default;

bool HIDDevice::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    return OSSide::getHIDDeviceInfoForOSHandle(handle, info, withStrings);
}

bool HIDDevice::hasHIDInterface(const USBDeviceOSHandle& handle)
{
    return OSSide::hasHIDInterface(handle);
}

} // namespace KV::HDL2
