#pragma once
// Monotonic nanosecond ticks and their conversion to milliseconds.

#include <cstdint>

namespace KV::GP {

class Timer
{
public:
    Timer() = default;

    // Nanoseconds on the monotonic clock (time since start-up; never set back).
    static std::uint64_t getCurrentTicks() noexcept;

    std::uint64_t doStart() noexcept { return m_start = getCurrentTicks(); }
    std::uint64_t doStop() noexcept { return m_stop = getCurrentTicks(); }
    std::uint64_t startTicks() const noexcept { return m_start; }
    std::uint64_t stopTicks() const noexcept { return m_stop; }

    // Whole milliseconds, rounded down. Divides instead of multiplying first, so that spans
    // of months (and the whole 64-bit range) convert without wrapping.
    static constexpr std::uint64_t convertTicksToMS(std::uint64_t ticks) noexcept { return ticks / 1'000'000u; }
    static constexpr std::uint64_t getShortDurationAsMS(std::uint64_t start, std::uint64_t end) noexcept
    {
        return convertTicksToMS(end - start);
    }

private:
    std::uint64_t m_start = 0;
    std::uint64_t m_stop = 0;
};

} // namespace KV::GP
