/*
 * Builds every typed read and write on two byte-order helpers that sit on readRaw and writeRaw,
 * which pass bytes to the storage unchanged. Reads gather the value's bytes into a 32-bit integer
 * and then narrow or reinterpret it for the requested type; writes spread the value's low bytes
 * into a buffer and hand it over in a single writeRaw. Sizes must not exceed 4, the size of both
 * helpers' buffers; only 1, 2 and 4 are passed.
 */
#include "gp/src/Storage/Stream.h"

namespace KV::GP {

Stream::~Stream() = default;

// Values are put together byte by byte, so the byte order of the processor never matters.
bool Stream::readValue(std::uint32_t& value, std::size_t size)
{
    std::uint8_t bytes[4] = {};
    // A short read returns before value is touched, which is why the out-parameter forms keep
    // their old value.
    if (readRaw(bytes, size) != size)
        return false;
    std::uint32_t result = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Bytes 34 12 read in two bytes give 0x1234 little-endian (index 1 first) and 0x3412
        // big-endian.
        const std::size_t index = m_eByteOrder == Endian::kLittleEndian ? size - 1 - i : i;
        result = (result << 8) | bytes[index];
    }
    value = result;
    return true;
}

bool Stream::writeValue(std::uint32_t value, std::size_t size)
{
    std::uint8_t bytes[4] = {};
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t index = m_eByteOrder == Endian::kLittleEndian ? i : size - 1 - i;
        // Byte i is the value's i-th least significant one: 0x1234 in two bytes goes out as 34 12
        // little-endian and 12 34 big-endian.
        bytes[index] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return writeRaw(bytes, size) == size;
}

bool Stream::readU8(std::uint8_t& out)
{
    std::uint32_t value = 0;
    if (!readValue(value, 1))
        return false;
    out = static_cast<std::uint8_t>(value);
    return true;
}

bool Stream::readS8(std::int8_t& out)
{
    std::uint32_t value = 0;
    if (!readValue(value, 1))
        return false;
    // Going through uint8_t makes the byte 0xFF read as -1.
    out = static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
    return true;
}

bool Stream::readU16(std::uint16_t& out)
{
    std::uint32_t value = 0;
    if (!readValue(value, 2))
        return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool Stream::readU32(std::uint32_t& out)
{
    return readValue(out, 4);
}

bool Stream::readS32(std::int32_t& out)
{
    std::uint32_t value = 0;
    if (!readValue(value, 4))
        return false;
    // The conversion wraps modulo 2^32, so 0xFFFFFFFF reads as -1.
    out = static_cast<std::int32_t>(value);
    return true;
}

bool Stream::readBoolean(bool& out)
{
    std::uint32_t value = 0;
    if (!readValue(value, 1))
        return false;
    // Any nonzero byte reads as true, not only 1.
    out = value != 0;
    return true;
}

std::uint8_t Stream::readU8()
{
    std::uint8_t value = 0;
    readU8(value);
    return value;
}

std::int8_t Stream::readS8()
{
    std::int8_t value = 0;
    readS8(value);
    return value;
}

std::uint16_t Stream::readU16()
{
    std::uint16_t value = 0;
    readU16(value);
    return value;
}

std::uint32_t Stream::readU32()
{
    std::uint32_t value = 0;
    readU32(value);
    return value;
}

std::int32_t Stream::readS32()
{
    std::int32_t value = 0;
    readS32(value);
    return value;
}

bool Stream::readBoolean()
{
    bool value = false;
    readBoolean(value);
    return value;
}

std::size_t Stream::readRaw(void* buffer, std::size_t length)
{
    // A zero length never reaches the storage, so the storage's state stays as it was.
    if (m_pStorage == nullptr || length == 0)
        return 0;
    return m_pStorage->read(buffer, length);
}

bool Stream::writeU8(std::uint8_t value)
{
    return writeValue(value, 1);
}

bool Stream::writeS8(std::int8_t value)
{
    // Only the low byte is written, so -1 goes out as 0xFF.
    return writeValue(static_cast<std::uint8_t>(value), 1);
}

bool Stream::writeU16(std::uint16_t value)
{
    return writeValue(value, 2);
}

bool Stream::writeU32(std::uint32_t value)
{
    return writeValue(value, 4);
}

bool Stream::writeS32(std::int32_t value)
{
    return writeValue(static_cast<std::uint32_t>(value), 4);
}

bool Stream::writeBoolean(bool value)
{
    return writeValue(value ? 1u : 0u, 1);
}

std::size_t Stream::writeRaw(const void* buffer, std::size_t length)
{
    if (m_pStorage == nullptr || length == 0)
        return 0;
    return m_pStorage->write(buffer, length);
}

} // namespace KV::GP
