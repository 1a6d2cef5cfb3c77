#pragma once
// Typed reading and writing on one storage: integers of fixed width in the stream's byte
// order, booleans as one byte, raw bytes. The stream does not own its storage.
//
// A read succeeds only when the storage delivered every byte of the value. The out-parameter
// forms leave their out-value untouched otherwise; the value-returning forms give 0 (false).
// Either way the storage's state says what went wrong.

#include "gp/src/Storage/Endian.h"
#include "gp/src/Storage/IStorage.h"

#include <cstddef>
#include <cstdint>

namespace KV::GP {

class Stream
{
public:
    explicit Stream(IStorage* storage = nullptr) noexcept : m_pStorage(storage) {}
    virtual ~Stream();
    // A stream that embeds its storage must not hand out its pointer to a copy.
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void setStorage(IStorage* storage) noexcept { m_pStorage = storage; }
    IStorage* getStorage() const noexcept { return m_pStorage; }
    void setByteOrder(Endian::eByteOrder order) noexcept { m_eByteOrder = order; }
    Endian::eByteOrder getByteOrder() const noexcept { return m_eByteOrder; }

    bool readU8(std::uint8_t& out);
    bool readS8(std::int8_t& out);
    bool readU16(std::uint16_t& out);
    bool readU32(std::uint32_t& out);
    bool readS32(std::int32_t& out);
    bool readBoolean(bool& out); // one byte, true when not 0

    std::uint8_t readU8();
    std::int8_t readS8();
    std::uint16_t readU16();
    std::uint32_t readU32();
    std::int32_t readS32();
    bool readBoolean();

    std::size_t readRaw(void* buffer, std::size_t length); // bytes read

    // Each write is true when every byte of the value reached the storage.
    bool writeU8(std::uint8_t value);
    bool writeS8(std::int8_t value);
    bool writeU16(std::uint16_t value);
    bool writeU32(std::uint32_t value);
    bool writeS32(std::int32_t value);
    bool writeBoolean(bool value); // one byte, 0 or 1

    std::size_t writeRaw(const void* buffer, std::size_t length); // bytes written

private:
    bool readValue(std::uint32_t& value, std::size_t size);
    bool writeValue(std::uint32_t value, std::size_t size);

    IStorage* m_pStorage = nullptr;
    Endian::eByteOrder m_eByteOrder = Endian::kLittleEndian;
};

} // namespace KV::GP
