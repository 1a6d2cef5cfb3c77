// What the window would feel: how long the main loop stands still while the panel talks to
// the interface, for the synchronous calls and the queued asynchronous ones side by side;
// and how many queued reads per second the asynchronous path carries against bare
// libusb_control_transfer calls on the same emulated device.

#include "BenchBus.h"
#include "BenchTiming.h"

#include "drv/audioclient/AudioClientDevice.h"
#include "hdl2/src/USBDevice.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace KV;
using namespace std::chrono_literals;
using Client = DRV::AudioClient::Device;
using Clock = std::chrono::steady_clock;

namespace {

enum class ePath
{
    eSync,
    eAsync
};

enum class eCase
{
    eNoDeviceWork,   // the floor: what the machine's load alone does to the ticks
    eHealthyPolling, // a poll of both channels every 200 ms
    eHungInterface,  // the same while the interface never answers
    eSlowFlashStore  // one flash store that the interface answers after 1,500 ms
};

// Runs the default main loop with a 40 ms tick until `finished` holds; `work` is called
// from a timer every `period`. Returns the longest gap between two ticks in milliseconds.
double longestTickGap(std::chrono::milliseconds period, const std::function<void()>& work,
                      const std::function<bool()>& finished)
{
    struct tState
    {
        Clock::time_point last = Clock::now();
        double longest = 0;
        const std::function<void()>* work = nullptr;
    } state;
    state.work = &work;
    const guint tick = g_timeout_add(
        40,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<tState*>(data);
            const auto now = Clock::now();
            s->longest = std::max(s->longest, std::chrono::duration<double, std::milli>(now - s->last).count());
            s->last = now;
            return G_SOURCE_CONTINUE;
        },
        &state);
    const guint job = g_timeout_add(
        static_cast<guint>(period.count()),
        [](gpointer data) -> gboolean {
            (*static_cast<tState*>(data)->work)();
            return G_SOURCE_CONTINUE;
        },
        &state);
    while (!finished())
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(job);
    g_source_remove(tick);
    // The time from the last tick to the end counts too: a stall at the end is a stall.
    return std::max(state.longest, std::chrono::duration<double, std::milli>(Clock::now() - state.last).count());
}

// Lets every request that is still on its way come back before the next case.
void drain(Client& client)
{
    const auto until = Clock::now() + 5s;
    while ((client.hasPending() || HDL2::USBDevice::asyncRequestsAlive() > 0) && Clock::now() < until)
        g_main_context_iteration(nullptr, TRUE);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

void pollSync(Client& client)
{
    for (unsigned char channel : {3, 5}) {
        Client::eInputMode mode = Client::eInputModeLine;
        bool on = false;
        client.getInputMode(Client::eSettingCurrent, channel, mode);
        client.getDirectThru(Client::eSettingCurrent, channel, on);
        benchmark::DoNotOptimize(on);
    }
}

void runStall(benchmark::State& state, eCase scenario, ePath path)
{
    auto& firmware = Bench::deck();
    firmware.clearFaults();
    double longest = 0;
    for (auto _ : state) {
        Client client;
        if (!client.connect(nullptr)) {
            state.SkipWithError("the emulated Corvid Deck was not found");
            return;
        }
        auto token = std::make_shared<int>(0);
        const auto start = Clock::now();
        bool stored = false;
        bool storeStarted = false;
        std::function<void()> work;
        std::function<bool()> finished = [&] { return Clock::now() - start >= 1200ms; };
        switch (scenario) {
        case eCase::eNoDeviceWork:
            work = [] {};
            break;
        case eCase::eHealthyPolling:
        case eCase::eHungInterface:
            if (scenario == eCase::eHungInterface)
                firmware.hangNext(Emulator::FirmwareEmulator::kForever);
            work = [&] {
                if (path == ePath::eSync)
                    pollSync(client);
                else if (!client.hasPending())
                    client.pollAsync(
                        Client::eSettingCurrent, {3, 5}, [](const Client::tPollResult&) {}, token);
            };
            break;
        case eCase::eSlowFlashStore:
            firmware.setAnswerDelay(1500ms);
            work = [&] {
                if (storeStarted)
                    return;
                storeStarted = true;
                if (path == ePath::eSync)
                    stored = client.writeSettingsToFlashMemory(0) == Client::eResult::eOk;
                else
                    client.writeSettingsToFlashMemoryAsync(
                        [&](Client::eResult r) { stored = r == Client::eResult::eOk; }, token);
            };
            finished = [&] { return storeStarted && !client.hasPending() && Clock::now() - start >= 1700ms; };
            break;
        }
        const auto period = scenario == eCase::eSlowFlashStore ? 100ms : 200ms;
        longest = longestTickGap(period, work, finished);
        if (scenario == eCase::eSlowFlashStore && !stored)
            state.SkipWithError("the flash store failed");
        firmware.clearFaults();
        drain(client);
    }
    state.counters["longest_gap_ms"] = longest;
}

} // namespace

#define KV_STALL_CASE(name, scenario)                                                                                  \
    static void BM_Stall_##name##_Sync(benchmark::State& s)                                                            \
    {                                                                                                                  \
        runStall(s, scenario, ePath::eSync);                                                                           \
    }                                                                                                                  \
    BENCHMARK(BM_Stall_##name##_Sync)->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kMillisecond);    \
    static void BM_Stall_##name##_Async(benchmark::State& s)                                                           \
    {                                                                                                                  \
        runStall(s, scenario, ePath::eAsync);                                                                          \
    }                                                                                                                  \
    BENCHMARK(BM_Stall_##name##_Async)->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kMillisecond);

KV_STALL_CASE(NoDeviceWork, eCase::eNoDeviceWork)
KV_STALL_CASE(HealthyPolling, eCase::eHealthyPolling)
KV_STALL_CASE(HungInterface, eCase::eHungInterface)
KV_STALL_CASE(SlowFlashStore, eCase::eSlowFlashStore)

namespace {

constexpr int kQueuedReads = 1000;

// 1,000 reads queued at once (a poll of channel 3, 500 times over: two reads each) and
// carried through the queue, the transfers and the main loop until the poll's answer.
bool queuedReads(Client& client, const std::shared_ptr<int>& token)
{
    static const std::vector<unsigned char> kChannels(kQueuedReads / 2, 3);
    bool answered = false;
    bool allOk = true;
    client.pollAsync(
        Client::eSettingCurrent, kChannels,
        [&](const Client::tPollResult& r) {
            for (const auto& c : r.channels)
                allOk =
                    allOk && c.inputModeResult == Client::eResult::eOk && c.directThruResult == Client::eResult::eOk;
            answered = true;
        },
        token);
    while (!answered)
        g_main_context_iteration(nullptr, TRUE);
    return allOk;
}

// The same 1,000 reads, one libusb_control_transfer each.
bool bareReads(Bench::BareDeck& deck)
{
    unsigned char byte = 0;
    for (int i = 0; i < kQueuedReads; ++i)
        if (!deck.read((i & 1) ? 1 : 2, 0x0003, byte))
            return false;
    return true;
}

} // namespace

static void BM_QueuedReads_Ours(benchmark::State& state)
{
    Bench::deck().clearFaults();
    Client client;
    if (!client.connect(nullptr)) {
        state.SkipWithError("the emulated Corvid Deck was not found");
        return;
    }
    auto token = std::make_shared<int>(0);
    for (auto _ : state)
        if (!queuedReads(client, token)) {
            state.SkipWithError("a queued read failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kQueuedReads);
    drain(client);
}
BENCHMARK(BM_QueuedReads_Ours)->Unit(benchmark::kMillisecond);

static void BM_QueuedReads_Anchor_Libusb(benchmark::State& state)
{
    Bench::BareDeck deck;
    if (!deck.isOpen()) {
        state.SkipWithError("the emulated Corvid Deck was not found");
        return;
    }
    for (auto _ : state)
        if (!bareReads(deck)) {
            state.SkipWithError("vendor read failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kQueuedReads);
}
BENCHMARK(BM_QueuedReads_Anchor_Libusb)->Unit(benchmark::kMillisecond);

// The same two sides taking turns batch by batch, so the machine's load falls on both alike.
static void BM_QueuedReads_Interleaved(benchmark::State& state)
{
    Bench::deck().clearFaults();
    Client client;
    Bench::BareDeck deck;
    if (!client.connect(nullptr) || !deck.isOpen()) {
        state.SkipWithError("the emulated Corvid Deck was not found");
        return;
    }
    auto token = std::make_shared<int>(0);
    Bench::interleave(
        state, [&] { return queuedReads(client, token); }, [&] { return bareReads(deck); }, kQueuedReads);
    drain(client);
}
BENCHMARK(BM_QueuedReads_Interleaved)->Unit(benchmark::kMillisecond);
