#include "hdl2/src/HIDDevice.h"

#include "hdl2/src/linux/HIDDeviceOSImpl.h"

namespace KV::HDL2 {

HIDDevice::HIDDevice() : USBDevice(std::make_unique<OSImpl>(), eUSBDeviceTypeHID) {}

HIDDevice::~HIDDevice() = default;

bool HIDDevice::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    return OSImpl::getDeviceInfoForOSHandle(handle, info, withStrings);
}

bool HIDDevice::hasHIDInterface(const USBDeviceOSHandle& handle)
{
    return OSImpl::hasHIDInterface(handle);
}

} // namespace KV::HDL2
