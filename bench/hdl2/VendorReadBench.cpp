// One vendor read of the Corvid Deck (Direct Thru of channel 3): through the audio client,
// its device object and our libusb layer, against libusb_control_transfer on a handle of
// its own. Both go to the same emulated device, so the difference is our layer's cost.

#include "BenchBus.h"
#include "BenchReport.h"
#include "BenchTiming.h"

#include "drv/audioclient/AudioClientDevice.h"
#include "tools/emulator/EmulatedBus.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace KV;
using Client = DRV::AudioClient::Device;

static void BM_VendorRead_Ours(benchmark::State& state)
{
    Client client;
    if (!client.connect(nullptr)) {
        state.SkipWithError("the emulated Corvid Deck was not found");
        return;
    }
    bool on = false;
    for (auto _ : state) {
        if (client.getDirectThru(Client::eSettingCurrent, 3, on) != Client::eResult::eOk) {
            state.SkipWithError("vendor read failed");
            break;
        }
        benchmark::DoNotOptimize(on);
    }
}
BENCHMARK(BM_VendorRead_Ours);

static void BM_VendorRead_Anchor_Libusb(benchmark::State& state)
{
    Bench::BareDeck deck;
    if (!deck.isOpen()) {
        state.SkipWithError("the emulated Corvid Deck was not found");
        return;
    }
    unsigned char byte = 0;
    for (auto _ : state) {
        if (!deck.read(1, 0x0003, byte)) {
            state.SkipWithError("vendor read failed");
            break;
        }
        benchmark::DoNotOptimize(byte);
    }
}
BENCHMARK(BM_VendorRead_Anchor_Libusb);


// The pair above runs one side after the other, so a change in the machine's load between
// them shows up as a difference of our layer. Here both sides alternate read by read (and
// take turns going first), so the load falls on both alike.
static void BM_VendorRead_Interleaved(benchmark::State& state)
{
    Client client;
    Bench::BareDeck deck;
    if (!client.connect(nullptr) || !deck.isOpen()) {
        state.SkipWithError("the emulated Corvid Deck was not found");
        return;
    }
    bool on = false;
    unsigned char byte = 0;
    Bench::interleave(
        state, [&] { return client.getDirectThru(Client::eSettingCurrent, 3, on) == Client::eResult::eOk; },
        [&] { return deck.read(1, 0x0003, byte); }, 1);
}
BENCHMARK(BM_VendorRead_Interleaved);

int main(int argc, char** argv)
{
    if (!Emulator::EmulatedBus::reexecUnderPreload(argv)) {
        std::fprintf(stderr, "hdl2_bench: could not start under umockdev's preload library\n");
        return 1;
    }
    // The bus outlives every libusb context of the benchmarks.
    Emulator::EmulatedBus bus;
    if (!bus.isUsable()) {
        std::fprintf(stderr, "hdl2_bench: the emulated USB bus is not usable\n");
        return 1;
    }
    Bench::setBus(bus, bus.addDevice());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Bench::PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
