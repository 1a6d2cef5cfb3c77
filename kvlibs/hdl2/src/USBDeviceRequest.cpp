/*
 * Builds the setup packets for the three request shapes the device classes send. wLenDone keeps
 * its default, and so does the timeout wherever it is not set.
 */
#include "hdl2/src/USBDeviceRequest.h"

namespace KV::HDL2 {

USBDeviceRequest USBDeviceRequest::vendorWrite(std::uint8_t request, std::uint16_t index, std::uint8_t value,
                                               std::chrono::milliseconds timeout) noexcept
{
    USBDeviceRequest r;
    r.bmRequestType = kTypeVendorOut;
    r.bRequest = request;
    // The single byte travels in the setup packet's wValue, so wLength is 0 and no buffer is
    // needed.
    r.wValue = value;
    r.wIndex = index;
    r.wLength = 0;
    r.timeout = timeout;
    return r;
}

USBDeviceRequest USBDeviceRequest::vendorRead(std::uint8_t request, std::uint16_t index, std::uint8_t* byte) noexcept
{
    USBDeviceRequest r;
    r.bmRequestType = kTypeVendorIn;
    r.bRequest = request;
    r.wValue = 0;
    r.wIndex = index;
    // Exactly one byte is asked for. pData may be null for a read sent without waiting, whose byte
    // reaches its callback instead.
    r.wLength = 1;
    r.pData = byte;
    return r;
}

USBDeviceRequest USBDeviceRequest::getDescriptor(std::uint8_t type, std::uint8_t index, void* buffer,
                                                 std::uint16_t length, std::uint16_t language) noexcept
{
    USBDeviceRequest r;
    r.bmRequestType = kTypeStandardIn;
    r.bRequest = kRequestGetDescriptor;
    // The type goes in the high byte and the index in the low byte: string descriptor 2 gives (3
    // << 8) | 2 = 0x0302.
    r.wValue = static_cast<std::uint16_t>((type << 8) | index);
    r.wIndex = language;
    r.wLength = length;
    r.pData = buffer;
    return r;
}

} // namespace KV::HDL2
