/*
 * Gives the XMOS device one-byte vendor requests, either waited for or not, built on USBDevice's
 * control transfers. A write carries its byte in the setup packet. A read asks for one byte, and
 * on both paths readResult turns an eOk that delivered no byte into eFailed. Identity queries take
 * the plain USB path.
 */
#include "hdl2/src/XMOSDevice.h"

#include "hdl2/src/OSSide.h"

#include <cstdint>

namespace KV::HDL2 {

XMOSDevice::XMOSDevice() : USBDevice(OSSide::makeXMOSDevice(), eUSBDeviceTypeXMOS) {}

XMOSDevice::~XMOSDevice() = default;

eRequestResult XMOSDevice::simpleVendorWriteRequest(unsigned char request, unsigned short index, unsigned char value,
                                                    std::chrono::milliseconds timeout)
{
    USBDeviceRequest r = USBDeviceRequest::vendorWrite(request, index, value, timeout);
    return deviceRequest(r);
}

eRequestResult XMOSDevice::simpleVendorReadRequest(unsigned char request, unsigned short index, unsigned char& value)
{
    // The byte is read into a local, and `value` is set only on eOk with a byte, so after a
    // failure the caller's value is unchanged.
    std::uint8_t byte = 0;
    USBDeviceRequest r = USBDeviceRequest::vendorRead(request, index, &byte);
    const eRequestResult answered = deviceRequest(r);
    const eRequestResult result = readResult(answered, r.wLenDone);
    if (result == eRequestResult::eOk)
        value = byte;
    return result;
}

eRequestResult XMOSDevice::readResult(eRequestResult result, std::uint32_t length) noexcept
{
    // Only a delivered byte counts: a device that completes the read without data has not
    // answered the question.
    return result == eRequestResult::eOk && length < 1 ? eRequestResult::eFailed : result;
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
                           // A missing data pointer counts as zero bytes, so outcome.data[0] is
                           // read only when data exists and length is at least 1.
                           const eRequestResult result = readResult(outcome.result, outcome.data ? outcome.length : 0);
                           // On failure the byte passed is 0, which can be told apart from a real
                           // 0 only by the result.
                           done(result, result == eRequestResult::eOk ? outcome.data[0] : 0);
                       });
}

bool XMOSDevice::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    // XMOS devices read their identity in the same way as a plain USB device.
    return USBDevice::getDeviceInfoForOSHandle(handle, info, withStrings);
}

} // namespace KV::HDL2
