/*
 * Round-trips values through Stream over two backends, a growable MemoryStorage and a FileStorage
 * on a real file. A typed test runs the same body for each. Each backend hands out a storage for
 * writing and later one for reading the same bytes, and it exposes the stored bytes so the exact
 * encoding can be compared. The tests fix the byte layout of 8-, 16- and 32-bit values and
 * booleans in both byte orders. They also cover what a read cut short by the end leaves in its
 * out-value and in the storage state, and how Stream behaves with no storage.
 */
#include "gp/src/Files/FileName.h"
#include "gp/src/Files/FileTypeManager.h"
#include "gp/src/Storage/FileStorage.h"
#include "gp/src/Storage/MemoryStorage.h"
#include "gp/src/Storage/MemoryStream.h"
#include "gp/src/Storage/Stream.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using KV::GP::Endian;
using KV::GP::FileName;
using KV::GP::FileStorage;
using KV::GP::FileTypeManager;
using KV::GP::IStorage;
using KV::GP::MemoryStorage;
using KV::GP::MemoryStream;
using KV::GP::Stream;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes through an owned memory storage that grows by a factor from one byte (every step
// of the growth is exercised); reads back exactly the bytes written.
class MemoryBackend
{
public:
    IStorage& startWriting()
    {
        // Starts at 1 byte with a step of 0 and a factor of 0.5. The test calls this again for the
        // second byte order and expects only that pass's bytes to be stored.
        m_writer.initGrowable(IStorage::kAccessReadWrite, 1, 0, 0.5f);
        return m_writer;
    }
    IStorage& startReading()
    {
        // All writes run forward from offset 0, so the position equals the number of bytes
        // written. The reader gets just those bytes, not the spare grown capacity.
        m_written = static_cast<std::size_t>(m_writer.getPos64());
        // The reader borrows the writer's buffer, so it is valid only while the writer's buffer
        // stays where it is.
        m_reader.init(IStorage::kAccessRead, m_writer.getBuffer(), m_written);
        return m_reader;
    }
    Bytes stored() const { return Bytes(m_writer.getBuffer(), m_writer.getBuffer() + m_written); }

private:
    MemoryStorage m_writer;
    MemoryStorage m_reader;
    std::size_t m_written = 0;
};

// Writes a real file in a fresh temporary folder, then opens it again for reading.
class FileBackend
{
public:
    FileBackend()
    {
        m_name = FileName::fromSystemPath(m_folder.path("values.png")); // a known type, so the file may be created
        FileTypeManager::determineType(m_name);
    }
    // The body runs before any member is destroyed, so the file is closed before the temporary
    // folder goes away.
    ~FileBackend() { m_storage.close(); }
    IStorage& startWriting()
    {
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(m_storage.open(m_name, IStorage::kAccessWrite));
        return m_storage;
    }
    IStorage& startReading()
    {
        EXPECT_TRUE(m_storage.open(m_name, IStorage::kAccessRead));
        return m_storage;
    }
    Bytes stored() const
    {
        const std::string bytes = m_folder.readFile("values.png");
        return Bytes(bytes.begin(), bytes.end());
    }

private:
    KV::Test::TempFolder m_folder;
    FileName m_name;
    FileStorage m_storage;
};

template <class Backend>
class StreamRoundTrip : public ::testing::Test
{
protected:
    Backend backend;
};

using Backends = ::testing::Types<MemoryBackend, FileBackend>;
TYPED_TEST_SUITE(StreamRoundTrip, Backends);

TYPED_TEST(StreamRoundTrip, EveryTypeInBothByteOrders)
{
    constexpr std::int32_t kMinS32 = std::numeric_limits<std::int32_t>::min();
    // 29 bytes: 00, FF, 80 (-128), 7F, 34 12, FF FF, 44 33 22 11, four FF, 00 00 00 80 (the 32-bit
    // minimum), FE FF FF FF (-2), one byte each for true and false, then "xyz".
    const Bytes little = {0x00, 0xFF, 0x80, 0x7F, 0x34, 0x12, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11, 0xFF, 0xFF, 0xFF,
                          0xFF, 0x00, 0x00, 0x00, 0x80, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 'x',  'y',  'z'};
    const Bytes big = {0x00, 0xFF, 0x80, 0x7F, 0x12, 0x34, 0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF,
                       0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x00, 'x',  'y',  'z'};

    for (const Endian::eByteOrder order : {Endian::kLittleEndian, Endian::kBigEndian}) {
        SCOPED_TRACE(testing::Message() << "byte order " << order);
        Stream out(&this->backend.startWriting());
        out.setByteOrder(order);
        EXPECT_TRUE(out.writeU8(0));
        EXPECT_TRUE(out.writeU8(0xFF));
        EXPECT_TRUE(out.writeS8(-128));
        EXPECT_TRUE(out.writeS8(127));
        EXPECT_TRUE(out.writeU16(0x1234));
        EXPECT_TRUE(out.writeU16(0xFFFF));
        EXPECT_TRUE(out.writeU32(0x11223344));
        EXPECT_TRUE(out.writeU32(0xFFFFFFFF));
        EXPECT_TRUE(out.writeS32(kMinS32));
        EXPECT_TRUE(out.writeS32(-2));
        EXPECT_TRUE(out.writeBoolean(true));
        EXPECT_TRUE(out.writeBoolean(false));
        EXPECT_EQ(out.writeRaw("xyz", 3), 3u);

        Stream in(&this->backend.startReading());
        in.setByteOrder(order);
        // Compared only after the reading storage is opened.
        EXPECT_EQ(this->backend.stored(), order == Endian::kLittleEndian ? little : big);

        std::uint8_t u8 = 1;
        std::int8_t s8 = 1;
        std::uint16_t u16 = 1;
        std::uint32_t u32 = 1;
        std::int32_t s32 = 1;
        bool flag = false;
        char raw[3] = {};
        EXPECT_TRUE(in.readU8(u8) && u8 == 0);
        EXPECT_TRUE(in.readU8(u8) && u8 == 0xFF);
        EXPECT_TRUE(in.readS8(s8) && s8 == -128);
        EXPECT_TRUE(in.readS8(s8) && s8 == 127);
        EXPECT_TRUE(in.readU16(u16) && u16 == 0x1234);
        EXPECT_EQ(in.readU16(), 0xFFFF);
        EXPECT_TRUE(in.readU32(u32) && u32 == 0x11223344u);
        EXPECT_EQ(in.readU32(), 0xFFFFFFFFu);
        EXPECT_TRUE(in.readS32(s32) && s32 == kMinS32);
        EXPECT_EQ(in.readS32(), -2);
        EXPECT_TRUE(in.readBoolean(flag) && flag);
        EXPECT_TRUE(in.readBoolean(flag) && !flag);
        EXPECT_EQ(in.readRaw(raw, 3), 3u);
        EXPECT_EQ(std::string(raw, 3), "xyz");
        // The raw read ends exactly at the last byte, so the state is AtEnd.
        EXPECT_EQ(in.getStorage()->getState(), IStorage::kStateAtEnd);

        // Past the end: the out-value keeps what it had and the storage says why.
        u32 = 0xCAFEF00D;
        flag = true;
        EXPECT_FALSE(in.readU32(u32));
        EXPECT_FALSE(in.readBoolean(flag));
        EXPECT_EQ(u32, 0xCAFEF00Du);
        EXPECT_TRUE(flag);
        // The value form gives 0 when the read fails.
        EXPECT_EQ(in.readU16(), 0u);
        EXPECT_EQ(in.getStorage()->getState(), IStorage::kStateError);
    }
}

TYPED_TEST(StreamRoundTrip, ValueCutByTheEndFailsAndLeavesTheOutValue)
{
    Stream out(&this->backend.startWriting());
    // Three bytes, one short of a 32-bit value.
    EXPECT_EQ(out.writeRaw("\x01\x02\x03", 3), 3u);

    Stream in(&this->backend.startReading());
    std::uint32_t value = 0xCAFEF00D;
    EXPECT_FALSE(in.readU32(value));
    EXPECT_EQ(value, 0xCAFEF00Du);
    EXPECT_EQ(in.getStorage()->getState(), IStorage::kStateError);

    // The value form gives 0, never the three bytes that came.
    ASSERT_TRUE(in.getStorage()->seek64(0, IStorage::kSeekStart));
    EXPECT_EQ(in.readU32(), 0u);
    EXPECT_EQ(in.getStorage()->getState(), IStorage::kStateError);

    ASSERT_TRUE(in.getStorage()->seek64(0, IStorage::kSeekStart));
    std::uint16_t half = 7;
    EXPECT_TRUE(in.readU16(half));
    // The default order is little-endian: 01 02 gives 0x0201. The next U16 would need offsets 2
    // and 3, but only offset 2 exists.
    EXPECT_EQ(half, 0x0201);
    EXPECT_FALSE(in.readU16(half));
    EXPECT_EQ(half, 0x0201);
}

TEST(Stream, ByteOrderDecidesHowTwoBytesAreRead)
{
    std::uint8_t bytes[] = {0x12, 0x34, 0x02};
    MemoryStream stream;
    ASSERT_TRUE(stream.init(IStorage::kAccessRead, bytes, sizeof bytes));
    EXPECT_EQ(stream.getByteOrder(), Endian::kLittleEndian);
    // Little-endian by default, so 12 34 reads as 0x3412.
    EXPECT_EQ(stream.readU16(), 0x3412);
    ASSERT_TRUE(stream.getStorage()->seek64(0, IStorage::kSeekStart));
    stream.setByteOrder(static_cast<Endian::eByteOrder>(0)); // any order but 1 is big-endian
    EXPECT_EQ(stream.readU16(), 0x1234);
    // The third byte, 0x02, reads as true.
    EXPECT_TRUE(stream.readBoolean()); // any non-zero byte
}

TEST(Stream, WithoutStorageNothingHappens)
{
    // Default-constructed, with no storage: reads fail and leave the value unchanged, and writes
    // return false.
    Stream stream;
    std::uint32_t value = 5;
    EXPECT_FALSE(stream.readU32(value));
    EXPECT_EQ(value, 5u);
    EXPECT_FALSE(stream.writeU32(1));
}

} // namespace
