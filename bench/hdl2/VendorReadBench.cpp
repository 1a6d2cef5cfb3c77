// One vendor read of the Corvid Deck (Direct Thru of channel 3): through the audio client,
// its device object and our libusb layer, against libusb_control_transfer on a handle of
// its own. Both go to the same emulated device, so the difference is our layer's cost.

#include "BenchBus.h"
#include "BenchReport.h"
#include "BenchTiming.h"

#include "drv/audioclient/AudioClientDevice.h"
#include "hdl2/src/ControlTransferTiming.h"
#include "hdl2/src/DeviceIds.h"
#include "tools/emulator/EmulatedBus.h"

#include <benchmark/benchmark.h>
#include <libusb.h>

#include <cstdio>

using namespace KV;
using Client = DRV::AudioClient::Device;

static void BM_VendorRead_Ours(benchmark::State& state)
{
    Client client;
    if (!client.connect(nullptr))
    {
        state.SkipWithError("the emulated Corvid Deck was not found");
        return;
    }
    bool on = false;
    for (auto _ : state)
    {
        if (!client.getDirectThru(Client::eSettingCurrent, 3, on))
        {
            state.SkipWithError("vendor read failed");
            break;
        }
        benchmark::DoNotOptimize(on);
    }
}
BENCHMARK(BM_VendorRead_Ours);

static void BM_VendorRead_Anchor_Libusb(benchmark::State& state)
{
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS)
    {
        state.SkipWithError("libusb_init failed");
        return;
    }
    libusb_device_handle* handle =
        libusb_open_device_with_vid_pid(context, HDL2::kVelmoraVendorId, HDL2::kCorvidDeckProductId);
    if (!handle)
    {
        state.SkipWithError("the emulated Corvid Deck was not found");
        libusb_exit(context);
        return;
    }
    const auto timeoutMs = static_cast<unsigned int>(HDL2::kControlTransferTimeout.count());
    unsigned char byte = 0;
    for (auto _ : state)
    {
        if (libusb_control_transfer(handle, 0xC0, 1, 0, 0x0003, &byte, 1, timeoutMs) != 1)
        {
            state.SkipWithError("vendor read failed");
            break;
        }
        benchmark::DoNotOptimize(byte);
    }
    libusb_close(handle);
    libusb_exit(context);
}
BENCHMARK(BM_VendorRead_Anchor_Libusb);


// The pair above runs one side after the other, so a change in the machine's load between
// them shows up as a difference of our layer. Here both sides alternate read by read (and
// take turns going first), so the load falls on both alike.
static void BM_VendorRead_Interleaved(benchmark::State& state)
{
    Client client;
    libusb_context* context = nullptr;
    if (!client.connect(nullptr) || libusb_init(&context) != LIBUSB_SUCCESS)
    {
        state.SkipWithError("the emulated Corvid Deck was not found");
        return;
    }
    libusb_device_handle* handle =
        libusb_open_device_with_vid_pid(context, HDL2::kVelmoraVendorId, HDL2::kCorvidDeckProductId);
    if (!handle)
    {
        state.SkipWithError("the emulated Corvid Deck was not found");
        libusb_exit(context);
        return;
    }
    const auto timeoutMs = static_cast<unsigned int>(HDL2::kControlTransferTimeout.count());
    Bench::tSpent ours;
    Bench::tSpent anchor;
    bool on = false;
    unsigned char byte = 0;
    const auto readOurs = [&] { return client.getDirectThru(Client::eSettingCurrent, 3, on); };
    const auto readAnchor = [&] { return libusb_control_transfer(handle, 0xC0, 1, 0, 0x0003, &byte, 1, timeoutMs) == 1; };
    bool oursFirst = true;
    for (auto _ : state)
    {
        const bool ok = oursFirst ? Bench::timed(ours, readOurs) && Bench::timed(anchor, readAnchor)
                                  : Bench::timed(anchor, readAnchor) && Bench::timed(ours, readOurs);
        if (!ok)
        {
            state.SkipWithError("vendor read failed");
            break;
        }
        oursFirst = !oursFirst;
    }
    Bench::reportSpent(state, ours, anchor, 1);
    libusb_close(handle);
    libusb_exit(context);
}
BENCHMARK(BM_VendorRead_Interleaved);

int main(int argc, char** argv)
{
    if (!Emulator::EmulatedBus::reexecUnderPreload(argv))
    {
        std::fprintf(stderr, "hdl2_bench: could not start under umockdev's preload library\n");
        return 1;
    }
    // The bus outlives every libusb context of the benchmarks.
    Emulator::EmulatedBus bus;
    if (!bus.isUsable())
    {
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
