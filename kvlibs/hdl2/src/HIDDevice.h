#pragma once
// USB HID devices, opened through hidapi (hidraw). The identity comes from the HID
// device's own properties.

#include "hdl2/src/USBDevice.h"

namespace KV::HDL2 {

class HIDDevice : public USBDevice
{
public:
    class OSImpl;

    HIDDevice();
    ~HIDDevice() override;

    static bool getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings);
    // Whether the device has an interface of the HID class (read from the descriptors the
    // system keeps; nothing is sent to the device).
    static bool hasHIDInterface(const USBDeviceOSHandle& handle);
};

} // namespace KV::HDL2
