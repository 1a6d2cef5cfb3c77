/*
 * Tests RangeLimitingStorage as a window over a 200-byte MemoryStorage whose byte values equal
 * their offsets, so each byte read shows where it came from. Each test opens the window at
 * underlying offset 100, with a length of 50, 0 or kUnbounded. The tests check that a window
 * position is the underlying position minus 100, and that a seek outside the window fails without
 * moving. They also check that reads and writes are cut at the window's end, with the short
 * transfer reported as an error.
 */
#include "gp/src/Storage/MemoryStorage.h"
#include "gp/src/Storage/RangeLimitingStorage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>

using KV::GP::IStorage;
using KV::GP::MemoryStorage;
using KV::GP::RangeLimitingStorage;

namespace {

// 200 bytes whose values are their offsets; windows are laid over them.
struct StorageWindow : ::testing::Test
{
    void SetUp() override
    {
        std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
        ASSERT_TRUE(memory.init(IStorage::kAccessReadWrite, bytes.data(), bytes.size()));
        // Leaves the underlying position at the window's start, so init succeeds in later tests
        // without a seek first.
        ASSERT_TRUE(memory.seek64(100, IStorage::kSeekStart));
    }

    std::array<std::uint8_t, 200> bytes{};
    MemoryStorage memory;
    RangeLimitingStorage window;
};

TEST_F(StorageWindow, InitNeedsTheUnderlyingPositionInsideTheWindow)
{
    ASSERT_TRUE(memory.seek64(99, IStorage::kSeekStart));
    // 99 lies before the start at 100, and 151 below lies past the end at 150.
    EXPECT_FALSE(window.init(100, 50, &memory, false));
    EXPECT_FALSE(window.isOpen());
    ASSERT_TRUE(memory.seek64(151, IStorage::kSeekStart));
    EXPECT_FALSE(window.init(100, 50, &memory, false));

    ASSERT_TRUE(memory.seek64(150, IStorage::kSeekStart));
    // A position equal to the window's end (150) is accepted, and the window position is 150 - 100
    // = 50.
    ASSERT_TRUE(window.init(100, 50, &memory, false));
    EXPECT_EQ(window.getPos64(), 50);
    EXPECT_EQ(memory.getPos64(), 150); // init does not move it

    // A failed init destroys an owned storage (the leak checker sees it otherwise).
    auto* owned = new MemoryStorage;
    ASSERT_TRUE(owned->init(IStorage::kAccessRead, bytes.data(), bytes.size()));
    EXPECT_FALSE(window.init(100, 50, owned, true));
}

TEST_F(StorageWindow, SeeksAreRelativeToTheWindow)
{
    ASSERT_TRUE(window.init(100, 50, &memory, false));
    EXPECT_TRUE(window.seek64(0, IStorage::kSeekStart));
    EXPECT_EQ(memory.getPos64(), 100);
    // 50 - 10 = 40 in the window, which is 140 underneath.
    EXPECT_TRUE(window.seek64(-10, IStorage::kSeekEnd));
    EXPECT_EQ(memory.getPos64(), 140);
    EXPECT_EQ(window.getPos64(), 40);
    EXPECT_TRUE(window.seek64(-5, IStorage::kSeekCurrent));
    EXPECT_EQ(window.getPos64(), 35);

    // Seeking to the window length itself gives AtEnd.
    EXPECT_TRUE(window.seek64(50, IStorage::kSeekStart));
    EXPECT_EQ(window.getState(), IStorage::kStateAtEnd);

    struct Case
    {
        std::int64_t offset;
        IStorage::eSeekMode mode;
    };
    // From window position 20, every case lands at -1 or 51: start -1 or 51, end 50 + 1 or 50 -
    // 51, current 20 - 21 or 20 + 31.
    const Case outside[] = {
        {-1, IStorage::kSeekStart}, {51, IStorage::kSeekStart},    {1, IStorage::kSeekEnd},
        {-51, IStorage::kSeekEnd},  {-21, IStorage::kSeekCurrent}, {31, IStorage::kSeekCurrent},
    };
    for (const Case& c : outside) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " mode " << c.mode);
        // Each case first seeks back to 20 (120 underneath), which also clears the previous case's
        // error.
        ASSERT_TRUE(window.seek64(20, IStorage::kSeekStart));
        EXPECT_FALSE(window.seek64(c.offset, c.mode));
        EXPECT_EQ(window.getState(), IStorage::kStateError);
        EXPECT_EQ(memory.getPos64(), 120); // a refused seek leaves the position
    }
}

TEST_F(StorageWindow, ReadsAndWritesStopAtTheWindowEnd)
{
    ASSERT_TRUE(window.init(100, 50, &memory, false));
    ASSERT_TRUE(window.seek64(40, IStorage::kSeekStart));
    std::uint8_t out[80] = {};
    // From window position 40 only 10 of the 50 bytes remain, and their values 140 to 149 show
    // where they came from.
    EXPECT_EQ(window.read(out, 80), 10u);
    EXPECT_EQ(out[0], 140);
    EXPECT_EQ(out[9], 149);
    EXPECT_EQ(window.getState(), IStorage::kStateError);
    EXPECT_EQ(memory.getPos64(), 150);

    // A read that ends exactly at the window's end is complete.
    ASSERT_TRUE(window.seek64(46, IStorage::kSeekStart));
    EXPECT_EQ(window.read(out, 4), 4u);
    EXPECT_EQ(window.getState(), IStorage::kStateAtEnd);

    ASSERT_TRUE(window.seek64(45, IStorage::kSeekStart));
    const std::uint8_t data[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // From 45 only 5 bytes fit, so offsets 145 to 149 become 0xEE.
    EXPECT_EQ(window.write(data, 8), 5u);
    EXPECT_EQ(window.getState(), IStorage::kStateError);
    EXPECT_EQ(bytes[149], 0xEE);
    EXPECT_EQ(bytes[150], 150); // the byte after the window is not ours
}

TEST_F(StorageWindow, BoundedEmptyWindowReadsNothing)
{
    // A zero length still makes a bounded window, unlike kUnbounded.
    ASSERT_TRUE(window.init(100, 0, &memory, false));
    EXPECT_TRUE(window.isBounded());
    std::uint8_t out[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    EXPECT_EQ(window.read(out, 4), 0u);
    // The buffer is untouched and the underlying position stays at 100.
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(window.getState(), IStorage::kStateError);
    EXPECT_EQ(memory.getPos64(), 100);
}

TEST_F(StorageWindow, UnboundedWindowRunsToTheUnderlyingEnd)
{
    ASSERT_TRUE(window.init(100, RangeLimitingStorage::kUnbounded, &memory, false));
    EXPECT_FALSE(window.isBounded());
    std::uint8_t out[4] = {};
    EXPECT_EQ(window.read(out, 4), 4u);
    EXPECT_EQ(out[3], 103);

    // With kUnbounded the end is the underlying end: 200 - 10 = 190 underneath, which is 90 in the
    // window.
    EXPECT_TRUE(window.seek64(-10, IStorage::kSeekEnd));
    EXPECT_EQ(memory.getPos64(), 190);
    EXPECT_EQ(window.getPos64(), 90);
    EXPECT_TRUE(window.seek64(0, IStorage::kSeekEnd));
    EXPECT_EQ(window.getState(), IStorage::kStateAtEnd);

    // Before the window's start: refused, and the position is put back.
    ASSERT_TRUE(window.seek64(20, IStorage::kSeekStart));
    // 200 - 150 = 50 underneath, which lies before the window's start at 100.
    EXPECT_FALSE(window.seek64(-150, IStorage::kSeekEnd));
    EXPECT_EQ(window.getState(), IStorage::kStateError);
    EXPECT_EQ(window.getPos64(), 20);
}

} // namespace
