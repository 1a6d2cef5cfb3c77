#pragma once
// HIDDevice's platform part: the hidraw node of the USB device, opened through hidapi.

#include "hdl2/src/HIDDevice.h"
#include "hdl2/src/linux/USBDeviceOSImpl.h"

#include <string>

typedef struct hid_device_ hid_device;

namespace KV::HDL2 {

class HIDDevice::OSImpl : public LibusbDevice
{
public:
    OSImpl() = default;
    ~OSImpl() override;

    bool connect(const USBDeviceOSHandle& handle) override;
    void disconnect() override;
    bool getDeviceInfo(USBDeviceInfo& info, bool withStrings) const override;

    static bool getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings);
    static bool hasHIDInterface(const USBDeviceOSHandle& handle);
    // The hidraw path hidapi knows for this USB device; empty when there is none.
    static std::string findHidrawPath(libusb_device* device);

private:
    hid_device* m_hid = nullptr;
};

} // namespace KV::HDL2
