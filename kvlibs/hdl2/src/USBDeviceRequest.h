#pragma once
// One control transfer on a device's default control pipe: the setup packet, the data
// stage and how it went. Device objects send these through USBDevice::deviceRequest.

#include "hdl2/src/ControlTransferTiming.h"

#include <chrono>
#include <cstdint>

namespace KV::HDL2 {

struct USBDeviceRequest
{
    static constexpr std::uint8_t kTypeStandardIn = 0x80; // device to host, standard, device
    static constexpr std::uint8_t kTypeVendorOut = 0x40;  // host to device, vendor, device
    static constexpr std::uint8_t kTypeVendorIn = 0xC0;   // device to host, vendor, device
    static constexpr std::uint8_t kRequestGetDescriptor = 6;
    static constexpr std::uint8_t kDescriptorDevice = 1;
    static constexpr std::uint8_t kDescriptorString = 3;

    std::uint8_t bmRequestType = 0;
    std::uint8_t bRequest = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    std::uint16_t wLength = 0;
    void* pData = nullptr;
    // Bytes moved in the data stage, filled in by deviceRequest (0 when it failed).
    std::uint32_t wLenDone = 0;
    std::chrono::milliseconds timeout = kControlTransferTimeout;

    bool isDeviceToHost() const noexcept { return (bmRequestType & 0x80) != 0; }

    // A vendor write that carries its one byte in wValue and has no data stage.
    static USBDeviceRequest vendorWrite(std::uint8_t request, std::uint16_t index, std::uint8_t value,
                                        std::chrono::milliseconds timeout = kControlTransferTimeout) noexcept;
    // A vendor read of one byte into `byte`.
    static USBDeviceRequest vendorRead(std::uint8_t request, std::uint16_t index, std::uint8_t* byte) noexcept;
    // GET_DESCRIPTOR of (type, index) into `length` bytes at `buffer`. wIndex is the
    // language id: 0 for every descriptor but a string, and for string 0 (the list of
    // languages); any other string in one of the languages that list names.
    static USBDeviceRequest getDescriptor(std::uint8_t type, std::uint8_t index, void* buffer, std::uint16_t length,
                                          std::uint16_t language = 0) noexcept;
};

} // namespace KV::HDL2
