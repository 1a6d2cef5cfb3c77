/*
 * Reads the monotonic clock as a single nanosecond count: the seconds times a billion, plus the
 * nanosecond part.
 */
#include "gp/src/Threads/Timer.h"

#include <ctime>

namespace KV::GP {

std::uint64_t Timer::getCurrentTicks() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

} // namespace KV::GP
