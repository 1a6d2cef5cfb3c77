// `corvid-deck-ctl get --json` from spawn to exit, against a minimal C program that opens the
// same emulated Corvid Deck with libusb and makes the same eight reads (anchors/EightReads.c).
// Both are real processes started the same way on the same bus in one run; the time is wall
// time, as a script calling the tool meets it. The binary re-executes itself under umockdev's
// preload library, which the children inherit.

#include "tools/emulator/EmulatedBus.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

std::unique_ptr<KV::Emulator::EmulatedBus> s_bus;

// Runs the program with its output to /dev/null; false unless it exited with 0.
bool runOnce(const std::vector<const char*>& argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    // The bus answers on a thread of its own: nothing here needs to run meanwhile.
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void measure(benchmark::State& state, const std::vector<const char*>& argv)
{
    for (auto _ : state)
        if (!runOnce(argv)) {
            state.SkipWithError("the program failed");
            return;
        }
}

void BM_CtlGet_Ours(benchmark::State& state)
{
    measure(state, {KV_CTL_EXECUTABLE, "get", "--json", nullptr});
}

void BM_CtlGet_Anchor_LibusbEightReads(benchmark::State& state)
{
    measure(state, {KV_CTL_ANCHOR, nullptr});
}

BENCHMARK(BM_CtlGet_Ours)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CtlGet_Anchor_LibusbEightReads)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (!KV::Emulator::EmulatedBus::reexecUnderPreload(argv))
        return 127;
    s_bus = std::make_unique<KV::Emulator::EmulatedBus>();
    if (!s_bus->isUsable())
        return 127;
    s_bus->addDevice();
    setenv("UMOCKDEV_DIR", s_bus->rootDir().c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s_bus.reset();
    return 0;
}
