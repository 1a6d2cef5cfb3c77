/*
 * Checks that Timer turns nanosecond tick spans into whole milliseconds, truncating and without
 * overflow even for the largest span. It also checks that its clock never runs backwards while
 * start and stop record their ticks.
 */
#include "gp/src/Threads/Timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using KV::GP::Timer;

namespace {

TEST(ThreadsTimerTest, TicksConvertToWholeMilliseconds)
{
    constexpr std::uint64_t kDay = 86'400'000'000'000ull; // ns
    struct Case
    {
        std::uint64_t start, end, ms;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, 999'999, 0},
        {0, 1'000'000, 1},
        {10, 10 + 1'500'000, 1},
        {5'000'000'000, 7'250'000'000, 2250},
        // 214 days: the span times 1000 no longer fits in 64 bits.
        {123, 123 + 214 * kDay, 214ull * 86'400'000ull},
        {0, std::numeric_limits<std::uint64_t>::max(), 18'446'744'073'709ull},
    };
    for (const Case& c : cases) {
        // The two-point form and the span form must agree; 1,500,000 ticks gives 1 ms, the
        // remainder dropped.
        EXPECT_EQ(Timer::getShortDurationAsMS(c.start, c.end), c.ms) << c.start << ".." << c.end;
        EXPECT_EQ(Timer::convertTicksToMS(c.end - c.start), c.ms);
    }
}

TEST(ThreadsTimerTest, TicksNeverRunBackwardsAndStopIsRecorded)
{
    Timer timer;
    // A timer not yet started reports zero for both ends.
    EXPECT_EQ(timer.startTicks(), 0u);
    EXPECT_EQ(timer.stopTicks(), 0u);
    const std::uint64_t start = timer.doStart();
    std::uint64_t last = start;
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = Timer::getCurrentTicks();
        ASSERT_GE(now, last);
        last = now;
    }
    const std::uint64_t stop = timer.doStop();
    EXPECT_EQ(timer.stopTicks(), stop);
    EXPECT_GE(stop, last);
    EXPECT_GT(start, 0u);
}

} // namespace
