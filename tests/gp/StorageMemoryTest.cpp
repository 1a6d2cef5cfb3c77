/*
 * Tests MemoryStorage over a borrowed buffer and in growable mode. The borrowed fixture fills ten
 * bytes with 1 to 10, so each byte's value is its offset plus one. It checks reads, seeks and
 * writes against those bounds, including the error that sticks after a short read and a borrowed
 * buffer that never grows. The growable tests pin down the growth rule: a step rounds the needed
 * size up, and a factor multiplies the size until the write fits. A fixed size, a buffer with
 * neither step nor factor, or an empty buffer with only a factor cannot grow, so a write keeps
 * only what fits.
 */
#include "gp/src/Storage/MemoryStorage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <numeric>

using KV::GP::IStorage;
using KV::GP::MemoryStorage;

namespace {

struct StorageMemoryBorrowed : ::testing::Test
{
    void SetUp() override
    {
        // bytes[i] == i + 1, so for example offset 8 holds 9.
        std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
        ASSERT_TRUE(storage.init(IStorage::kAccessReadWrite, bytes.data(), bytes.size()));
    }

    std::array<std::uint8_t, 10> bytes{};
    MemoryStorage storage;
};

TEST_F(StorageMemoryBorrowed, ReadsStopAtTheEndAndTheShortReadIsAnError)
{
    std::uint8_t out[4] = {};
    EXPECT_EQ(storage.read(out, 4), 4u);
    EXPECT_EQ(storage.getState(), IStorage::kStateGood);
    EXPECT_EQ(storage.read(out, 4), 4u);
    // The third read starts at offset 8 and can take only 9 and 10. The short read sets Error and
    // leaves the position at the size, 10.
    EXPECT_EQ(storage.read(out, 4), 2u);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(storage.getState(), IStorage::kStateError);
    EXPECT_EQ(storage.getPos64(), 10);

    // The error sticks: nothing is read and relative seeks are refused until an absolute seek.
    EXPECT_FALSE(storage.seek64(-2, IStorage::kSeekCurrent));
    EXPECT_EQ(storage.read(out, 1), 0u);
    // 10 - 1 = 9. This absolute seek clears the error, and reading that last byte then gives
    // AtEnd.
    EXPECT_TRUE(storage.seek64(-1, IStorage::kSeekEnd));
    EXPECT_EQ(storage.getState(), IStorage::kStateGood);
    EXPECT_EQ(storage.read(out, 1), 1u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(storage.getState(), IStorage::kStateAtEnd);
}

TEST_F(StorageMemoryBorrowed, SeekToTheSizeIsAtEndAndBeyondItKeepsThePosition)
{
    ASSERT_TRUE(storage.seek64(3, IStorage::kSeekStart));
    // The 32-bit seek and getPos share their position with the 64-bit forms.
    EXPECT_TRUE(storage.seek(10, IStorage::kSeekStart));
    EXPECT_EQ(storage.getState(), IStorage::kStateAtEnd);
    EXPECT_EQ(storage.getPos(), 10);

    ASSERT_TRUE(storage.seek64(3, IStorage::kSeekStart));
    // 11 is past the size of 10, so the seek is refused, the state becomes Error and the position
    // stays at 3.
    EXPECT_FALSE(storage.seek64(11, IStorage::kSeekStart));
    EXPECT_EQ(storage.getState(), IStorage::kStateError);
    EXPECT_EQ(storage.getPos64(), 3);

    // Offsets that would wrap a 64-bit sum are outside too.
    ASSERT_TRUE(storage.seek64(3, IStorage::kSeekStart));
    EXPECT_FALSE(storage.seek64(std::numeric_limits<std::int64_t>::max(), IStorage::kSeekCurrent));
    EXPECT_FALSE(storage.seek64(std::numeric_limits<std::int64_t>::min(), IStorage::kSeekEnd));
    // A negative offset from the start is refused as well.
    EXPECT_FALSE(storage.seek64(-1, IStorage::kSeekStart));
    EXPECT_EQ(storage.getPos64(), 3);
}

TEST_F(StorageMemoryBorrowed, WritePastTheEndWritesWhatFitsAndErrs)
{
    ASSERT_TRUE(storage.seek64(8, IStorage::kSeekStart));
    const std::uint8_t five[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    // From offset 8 only 2 of the 5 bytes fit in 10. They land at offsets 8 and 9, and byte 7
    // keeps its value 8.
    EXPECT_EQ(storage.write(five, 5), 2u);
    EXPECT_EQ(storage.getState(), IStorage::kStateError);
    EXPECT_EQ(bytes[7], 8);
    EXPECT_EQ(bytes[8], 0xA1);
    EXPECT_EQ(bytes[9], 0xA2);
    EXPECT_EQ(storage.getSize(), 10u); // a borrowed buffer never grows
}

TEST(StorageMemory, ReadOnlyStorageRefusesWrites)
{
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    MemoryStorage storage;
    ASSERT_TRUE(storage.init(IStorage::kAccessRead, bytes, sizeof bytes));
    const std::uint8_t value = 9;
    // A read-only storage writes nothing, sets Error and leaves the buffer untouched.
    EXPECT_EQ(storage.write(&value, 1), 0u);
    EXPECT_EQ(storage.getState(), IStorage::kStateError);
    EXPECT_EQ(bytes[0], 1);
}

TEST(StorageMemory, NullBufferWithALengthIsRefused)
{
    MemoryStorage storage;
    // A null pointer with a non-zero length is refused, and the storage stays closed with position
    // -1.
    EXPECT_FALSE(storage.init(IStorage::kAccessRead, nullptr, 16));
    EXPECT_FALSE(storage.isOpen());
    EXPECT_EQ(storage.getPos64(), -1);
}

TEST(StorageMemory, FactorGrowthMultipliesUntilTheWriteFits)
{
    MemoryStorage storage;
    // Starts at 100 bytes with a step of 0 and a factor of 0.5.
    ASSERT_TRUE(storage.initGrowable(IStorage::kAccessReadWrite, 100, 0, 0.5f));
    std::array<std::uint8_t, 180> data{};
    std::iota(data.begin(), data.end(), std::uint8_t{0});
    ASSERT_EQ(storage.write(data.data(), 90), 90u);
    // The position is 90 and 180 bytes are needed. 100 grows to 150, which is still short, and
    // then to 225.
    EXPECT_EQ(storage.write(data.data() + 90, 90), 90u);
    EXPECT_EQ(storage.getSize(), 225u); // 100, 150, 225
    EXPECT_EQ(storage.getState(), IStorage::kStateGood);
    EXPECT_EQ(storage.getPos64(), 180);
    // The bytes before the write position survive the move to the new buffer.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), storage.getBuffer()));
}

TEST(StorageMemory, StepGrowthRoundsUpToTheStep)
{
    MemoryStorage storage;
    ASSERT_TRUE(storage.initGrowable(IStorage::kAccessReadWrite, 0, 64, 0.0f));
    const std::uint8_t data[70] = {};
    // A need of 70 rounds up to the next multiple of 64, which is 128.
    EXPECT_EQ(storage.write(data, 70), 70u);
    EXPECT_EQ(storage.getSize(), 128u);
}

// A factor too small to add a whole byte must still reach the needed size, and an empty
// buffer that may only grow by a factor must fail rather than spin.
TEST(StorageMemory, FactorGrowthAlwaysTerminates)
{
    struct Case
    {
        std::size_t initial;
        float factor;
        std::size_t written;
        std::size_t expected;
    };
    // When the factor adds no whole byte, the size becomes exactly the needed size (1 with 0.5
    // gives 4, and 1e-9 gives 100). In the third case 3 x 1.5 = 4.5 truncates to 4, then 6, 9 and
    // 13.5 truncated to 13.
    const Case cases[] = {
        {1, 0.5f, 4, 4}, // 1 x 0.5 truncates to 0
        {1, 1e-9f, 100, 100},
        {3, 0.5f, 10, 13}, // 3, 4, 6, 9, 13
        {0, 0.5f, 4, 0},   // cannot grow at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "initial " << c.initial << " factor " << c.factor);
        MemoryStorage storage;
        ASSERT_TRUE(storage.initGrowable(IStorage::kAccessReadWrite, c.initial, 0, c.factor));
        const std::uint8_t data[100] = {};
        const std::size_t written = storage.write(data, c.written);
        // An expected size of 0 marks the case where the write must fail entirely.
        if (c.expected == 0) {
            EXPECT_EQ(written, 0u);
            EXPECT_EQ(storage.getState(), IStorage::kStateError);
            EXPECT_EQ(storage.getSize(), 0u);
        } else {
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(storage.getSize(), c.expected);
            // A write that ends at the buffer's end may leave AtEnd, so the check is only for no
            // Error.
            EXPECT_NE(storage.getState(), IStorage::kStateError);
        }
    }
}

TEST(StorageMemory, FixedOrStepAndFactorlessBufferDoesNotGrow)
{
    MemoryStorage fixed;
    ASSERT_TRUE(fixed.initGrowable(IStorage::kAccessReadWrite, 4, 16, 0.0f));
    // Fixing the size stops growth even though a step of 16 was given.
    fixed.setFixedSize(true);
    MemoryStorage noGrowth;
    ASSERT_TRUE(noGrowth.initGrowable(IStorage::kAccessReadWrite, 4, 0, 0.0f));
    for (MemoryStorage* storage : {&fixed, &noGrowth}) {
        const std::uint8_t data[6] = {1, 2, 3, 4, 5, 6};
        // Six bytes go into four, so the first four are written and the state becomes Error.
        EXPECT_EQ(storage->write(data, 6), 4u);
        EXPECT_EQ(storage->getState(), IStorage::kStateError);
        EXPECT_EQ(storage->getSize(), 4u);
    }
}

// position + length must not wrap into a small "needed size": the write would then copy far
// more bytes than the grown buffer or the caller's buffer hold.
TEST(StorageMemory, HugeWriteLengthDoesNotWrapTheNeededSize)
{
    MemoryStorage storage;
    ASSERT_TRUE(storage.initGrowable(IStorage::kAccessReadWrite, 8, 16, 0.0f));
    ASSERT_TRUE(storage.seek64(4, IStorage::kSeekStart));
    const std::uint8_t tail[4] = {7, 7, 7, 7};
    // 4 plus the maximum size_t wraps to 3. Instead of growing, the storage writes only the 4
    // bytes up to its existing end of 8 and sets Error.
    EXPECT_EQ(storage.write(tail, std::numeric_limits<std::size_t>::max()), 4u);
    EXPECT_EQ(storage.getState(), IStorage::kStateError);
    EXPECT_EQ(storage.getSize(), 8u);
}

} // namespace
