#include "hdl2/src/XMOSDevice.h"

#include "hdl2/src/linux/XMOSDeviceOSImpl.h"

#include <cstdint>

namespace KV::HDL2 {

XMOSDevice::XMOSDevice() : USBDevice(std::make_unique<OSImpl>(), eUSBDeviceTypeXMOS) {}

XMOSDevice::~XMOSDevice() = default;

bool XMOSDevice::simpleVendorWriteRequest(unsigned char request, unsigned short index, unsigned char value,
                                          std::chrono::milliseconds timeout)
{
    USBDeviceRequest r = USBDeviceRequest::vendorWrite(request, index, value, timeout);
    // libusb answers with the number of bytes moved, which is 0 for a write without data.
    return deviceRequest(&r) >= 0;
}

bool XMOSDevice::simpleVendorReadRequest(unsigned char request, unsigned short index, unsigned char& value)
{
    std::uint8_t byte = 0;
    USBDeviceRequest r = USBDeviceRequest::vendorRead(request, index, &byte);
    // Only a delivered byte counts: a device that completes the read without data has not
    // answered the question.
    if (deviceRequest(&r) < 1 || r.wLenDone < 1)
        return false;
    value = byte;
    return true;
}

bool XMOSDevice::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    return USBDevice::getDeviceInfoForOSHandle(handle, info, withStrings);
}

} // namespace KV::HDL2
