/*
 * Reads fields from raw descriptor bytes. Before any field is read, the code checks both the
 * received count and the descriptor's own bLength. A failed check gives nothing at all, never
 * partial data.
 */
#include "hdl2/src/USBDescriptors.h"

#include <algorithm>
#include <cstring>

namespace KV::HDL2 {

std::optional<USBDescriptors::tStringIndices> USBDescriptors::decodeDeviceDescriptor(const std::uint8_t* bytes,
                                                                                     std::size_t received)
{
    // bytes[0] is bLength. Both it and received must cover offset 16, so 17 received bytes, or a
    // bLength of 12, give nothing.
    if (!bytes || received < kDeviceDescriptorLength || bytes[0] < kDeviceDescriptorLength)
        return std::nullopt;
    tStringIndices indices;
    indices.manufacturer = bytes[14];
    indices.product = bytes[15];
    indices.serialNumber = bytes[16];
    return indices;
}

std::optional<GP::String> USBDescriptors::decodeStringDescriptor(const std::uint8_t* bytes, std::size_t received)
{
    if (!bytes || received < 2 || bytes[1] != 3 || bytes[0] < 2)
        return std::nullopt;
    // Only bytes that both bLength and the transfer cover are used. With bLength 10 and 20 bytes
    // received, (10 - 2) / 2 = 4 units. With bLength 9 the result is 3 units and the odd byte is
    // dropped.
    const std::size_t usable = std::min<std::size_t>(bytes[0], received);
    const std::size_t unitCount = (usable - 2) / 2;
    GP::String::Units units;
    units.reserve(unitCount);
    for (std::size_t i = 0; i < unitCount; ++i)
        units.push_back(static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8)));
    return GP::String(std::move(units));
}

std::optional<std::uint16_t> USBDescriptors::decodeFirstLanguage(const std::uint8_t* bytes, std::size_t received)
{
    if (!bytes || received < 4 || bytes[1] != 3 || bytes[0] < 4)
        return std::nullopt;
    // A bLength of 2 lists no language and is refused by the check above. Otherwise the first id
    // is the little-endian pair at offsets 2 and 3.
    return static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
}

std::string USBDescriptors::fixedWidthText(const std::uint8_t* field, std::size_t width)
{
    if (!field)
        return {};
    const void* end = std::memchr(field, 0, width);
    // If no 0 byte lies within the first `width` bytes, the whole field is taken.
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - field) : width;
    return std::string(reinterpret_cast<const char*>(field), length);
}

} // namespace KV::HDL2
