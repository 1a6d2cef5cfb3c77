/*
 * PairReporter records every run's figures as the runs pass on to the console, and printSummary
 * reads them back once all benchmarks have finished, so it must be called after
 * RunSpecifiedBenchmarks. All three summary sections read the one map, m_figures, keyed by the
 * full run name. The first section pairs runs by name, the second pairs the stall cases, and the
 * third reads counters that the interleaved benchmarks set themselves.
 */
#pragma once
// Console output plus a summary at the end: for each pair BM_<Case>_Ours /
// BM_<Case>_Anchor_<What>, what our layer adds over the anchor in wall time and in CPU time
// (medians when repeated); and for the main-loop stall cases (BM_Stall_<Case>_<Path>) the
// longest gap between ticks, both paths side by side; and interleaved pairs that report
// their own per-call figures (counters ours_/anchor_ wall_us and cpu_us).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace KV::Bench {

class PairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Failed or skipped runs leave no figures, so they and their partners drop out of the
            // summary.
            if (run.error_occurred)
                continue;
            // Aggregates come after the single runs: a median replaces them.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // Arguments are kept in the key, so BM_IdleTick_Ours/100 and BM_IdleTick_Ours/1000
            // stay apart.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            tFigures& f = m_figures[name];
            // Once a median is stored, no later single run replaces it. Without repetitions, the
            // last single run's figures stay.
            if (run.run_type == Run::RT_Iteration && f.median)
                continue;
            f.median = run.run_type == Run::RT_Aggregate;
            f.wall = run.GetAdjustedRealTime();
            f.cpu = run.GetAdjustedCPUTime();
            for (const auto& [key, counter] : run.counters)
                f.counters[key] = counter.value;
        }
        // The console output itself is unchanged.
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const
    {
        std::printf("\n== our layer against its anchor (anchor / ours; 1.00 = no cost, 0.95 = 5%% added)\n");
        for (const auto& [name, ours] : m_figures) {
            const std::size_t at = name.find("_Ours");
            if (at == std::string::npos)
                continue;
            // For BM_VendorRead_Ours the prefix is BM_VendorRead_Anchor_ and the rest is empty, so
            // BM_VendorRead_Anchor_Libusb matches. For BM_X_Ours/100 an anchor must also end in
            // /100. The printed label drops BM_ and _Ours, giving VendorRead.
            const std::string prefix = name.substr(0, at) + "_Anchor_";
            const std::string rest = name.substr(at + 5);
            for (const auto& [other, anchor] : m_figures)
                if (other.compare(0, prefix.size(), prefix) == 0 && other.size() >= rest.size() &&
                    other.compare(other.size() - rest.size(), rest.size(), rest) == 0 && ours.wall > 0 && ours.cpu > 0)
                    std::printf("%-34s wall %5.3f (adds %+5.1f%%)   CPU %5.3f (adds %+5.1f%%)\n",
                                (name.substr(3, at - 3) + rest).c_str(), anchor.wall / ours.wall,
                                (ours.wall / anchor.wall - 1) * 100, anchor.cpu / ours.cpu,
                                (ours.cpu / anchor.cpu - 1) * 100);
        }
        bool header = false;
        for (const auto& [name, f] : m_figures) {
            if (name.rfind("BM_Stall_", 0) != 0 || name.size() < 5 || name.compare(name.size() - 5, 5, "_Sync") != 0)
                continue;
            // Strips the 9 characters of BM_Stall_ and the 5 of _Sync, so
            // BM_Stall_HungInterface_Sync gives HungInterface.
            const std::string scenario = name.substr(9, name.size() - 14);
            const auto async = m_figures.find("BM_Stall_" + scenario + "_Async");
            if (!header) {
                std::printf("\n== longest gap between 40 ms main-loop ticks (ms)\n%-24s %10s %10s\n", "case", "sync",
                            "async");
                header = true;
            }
            // A missing async run or a missing counter prints as -1.
            std::printf("%-24s %10.0f %10.0f\n", scenario.c_str(), f.counter("longest_gap_ms"),
                        async == m_figures.end() ? -1.0 : async->second.counter("longest_gap_ms"));
        }
        for (const auto& [name, f] : m_figures) {
            const double oursWall = f.counter("ours_wall_us");
            const double oursCpu = f.counter("ours_cpu_us");
            // counter gives -1 when absent, so only runs that set positive ours_ counters are
            // reported here.
            if (oursWall <= 0 || oursCpu <= 0)
                continue;
            const double anchorWall = f.counter("anchor_wall_us");
            const double anchorCpu = f.counter("anchor_cpu_us");
            // The +3 skips the BM_ of the name.
            std::printf("\n== %s, read by read: ours %.1f us wall / %.1f us CPU, anchor %.1f / %.1f\n"
                        "   wall %5.3f (adds %+5.1f%%)   CPU %5.3f (adds %+5.1f%%)\n",
                        name.c_str() + 3, oursWall, oursCpu, anchorWall, anchorCpu, anchorWall / oursWall,
                        (oursWall / anchorWall - 1) * 100, anchorCpu / oursCpu, (oursCpu / anchorCpu - 1) * 100);
        }
    }

private:
    struct tFigures
    {
        double wall = 0;
        double cpu = 0;
        std::map<std::string, double> counters;
        bool median = false;
        // -1 marks a counter the run never set.
        double counter(const char* key) const
        {
            const auto it = counters.find(key);
            return it == counters.end() ? -1.0 : it->second;
        }
    };
    std::map<std::string, tFigures> m_figures;
};

} // namespace KV::Bench
