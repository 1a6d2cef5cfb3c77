#pragma once
// Decoding of the descriptors a device sends back. The device decides bLength, the
// transfer decides how many bytes really arrived: the decoders never look past either.

#include "gp/src/Strings/String.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace KV::HDL2 {

struct USBDescriptors
{
    static constexpr std::size_t kDeviceDescriptorLength = 18;

    // The three string indices of a device descriptor.
    struct tStringIndices
    {
        std::uint8_t manufacturer = 0; // iManufacturer, offset 14
        std::uint8_t product = 0;      // iProduct, offset 15
        std::uint8_t serialNumber = 0; // iSerialNumber, offset 16
    };

    // The string indices of a device descriptor of which `received` bytes arrived; nothing
    // when fewer than 18 bytes arrived or bLength is below 18.
    static std::optional<tStringIndices> decodeDeviceDescriptor(const std::uint8_t* bytes, std::size_t received);

    // The text of a string descriptor of which `received` bytes arrived: the UTF-16LE units
    // after the 2-byte header, as far as both bLength and the received bytes reach (an odd
    // trailing byte is dropped). Nothing when the header is missing, bDescriptorType is not
    // 3 or bLength is below 2.
    static std::optional<GP::String> decodeStringDescriptor(const std::uint8_t* bytes, std::size_t received);

    // The first language id that string descriptor 0 lists (of which `received` bytes
    // arrived); nothing when it lists none, is not a string descriptor, or is cut short.
    // Every other string descriptor must be asked for in one of the listed languages.
    static std::optional<std::uint16_t> decodeFirstLanguage(const std::uint8_t* bytes, std::size_t received);

    // A fixed-width 8-bit text field: the bytes up to the first 0 byte, never past `width`.
    static std::string fixedWidthText(const std::uint8_t* field, std::size_t width);
};

} // namespace KV::HDL2
