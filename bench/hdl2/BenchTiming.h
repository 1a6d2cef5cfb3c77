#pragma once
// Interleaved pairs: our side and the anchor take turns call by call, so a change in the
// machine's load falls on both alike. Each side is timed in wall time and in this thread's
// CPU time (the bus thread's work, the same for both sides, is left out).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace KV::Bench {

struct tSpent
{
    double wallNs = 0;
    double cpuNs = 0;
};

inline double nowNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

template <typename F>
bool timed(tSpent& spent, F&& call)
{
    const double wall = nowNs(CLOCK_MONOTONIC);
    const double cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
    const bool ok = call();
    spent.cpuNs += nowNs(CLOCK_THREAD_CPUTIME_ID) - cpu;
    spent.wallNs += nowNs(CLOCK_MONOTONIC) - wall;
    return ok;
}

// Per request, in microseconds: the counters the summary reads.
inline void reportSpent(benchmark::State& state, const tSpent& ours, const tSpent& anchor, int requestsPerIteration)
{
    const double n =
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())) * requestsPerIteration;
    state.counters["ours_wall_us"] = ours.wallNs / n / 1000;
    state.counters["anchor_wall_us"] = anchor.wallNs / n / 1000;
    state.counters["ours_cpu_us"] = ours.cpuNs / n / 1000;
    state.counters["anchor_cpu_us"] = anchor.cpuNs / n / 1000;
}

// Runs the benchmark's iterations with both sides taking turns (and turns at going first),
// then reports what each spent per request. A failed call skips the benchmark.
template <typename Ours, typename Anchor>
void interleave(benchmark::State& state, Ours&& ours, Anchor&& anchor, int requestsPerIteration)
{
    tSpent spentOurs;
    tSpent spentAnchor;
    bool oursFirst = true;
    for (auto _ : state) {
        const bool ok = oursFirst ? timed(spentOurs, ours) && timed(spentAnchor, anchor)
                                  : timed(spentAnchor, anchor) && timed(spentOurs, ours);
        if (!ok) {
            state.SkipWithError("a request failed");
            return;
        }
        oursFirst = !oursFirst;
    }
    reportSpent(state, spentOurs, spentAnchor, requestsPerIteration);
}

} // namespace KV::Bench
