#include "hdl2/src/XMOSDevice.h"

#include "hdl2/src/OSSide.h"

#include <cstdint>

namespace KV::HDL2 {

XMOSDevice::XMOSDevice() : USBDevice(OSSide::makeXMOSDevice(), eUSBDeviceTypeXMOS) {}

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

void XMOSDevice::simpleVendorWriteRequestAsync(unsigned char request, unsigned short index, unsigned char value,
                                               std::chrono::milliseconds timeout, tWriteDone done)
{
    deviceRequestAsync(USBDeviceRequest::vendorWrite(request, index, value, timeout),
                       [done = std::move(done)](const tRequestOutcome& outcome) {
                           if (done)
                               done(outcome.result);
                       });
}

void XMOSDevice::simpleVendorReadRequestAsync(unsigned char request, unsigned short index, tReadDone done)
{
    deviceRequestAsync(USBDeviceRequest::vendorRead(request, index, nullptr),
                       [done = std::move(done)](const tRequestOutcome& outcome) {
                           if (!done)
                               return;
                           // As in the synchronous read: only a delivered byte answers.
                           if (outcome.result != eRequestResult::eOk)
                               done(outcome.result, 0);
                           else if (outcome.length < 1 || !outcome.data)
                               done(eRequestResult::eFailed, 0);
                           else
                               done(eRequestResult::eOk, outcome.data[0]);
                       });
}

bool XMOSDevice::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    return USBDevice::getDeviceInfoForOSHandle(handle, info, withStrings);
}

} // namespace KV::HDL2
