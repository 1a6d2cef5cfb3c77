// The audio-interface client's queued requests, on the emulated bus: wire form, order, stale
// poll values, faults with their callback counts, and a main loop that keeps running while
// the interface makes it wait.

#include "EmulatedBusFixture.h"

#include "drv/audioclient/AudioClientDevice.h"

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace KV;
using namespace KV::HDL2;
using namespace std::chrono_literals;
using Client = DRV::AudioClient::Device;
using Firmware = Emulator::FirmwareEmulator;
using eResult = Client::eResult;

namespace {

// Every result a callback was given, so a count other than one shows.
struct tResults
{
    // Every result delivered, in order; tests compare the whole vector, so a missing or second
    // call fails the comparison.
    std::vector<eResult> seen;
    Client::ResultCallback callback()
    {
        // Captures this, so the tResults must outlive delivery; each test keeps it on the stack
        // until after settle() has drained the main loop.
        return [this](eResult r) { seen.push_back(r); };
    }
};

struct tPolls
{
    // Whole poll results, so a test can check each channel's values, per-read results and stale
    // flag.
    std::vector<Client::tPollResult> seen;
    Client::PollCallback callback()
    {
        return [this](const Client::tPollResult& r) { seen.push_back(r); };
    }
};

// A 40 ms timer on the main loop, as a window's animation would have.
class Ticker
{
public:
    Ticker()
    {
        // Added to the default main context, so the count rises only while that loop is iterated;
        // a non-zero count seen inside a callback shows the loop kept running while the request
        // waited.
        m_id = g_timeout_add(
            40,
            [](gpointer data) -> gboolean {
                // data is &m_ticks; G_SOURCE_CONTINUE keeps the timer repeating every 40 ms until
                // it is removed.
                ++*static_cast<int*>(data);
                return G_SOURCE_CONTINUE;
            },
            &m_ticks);
    }
    // Removing the source first keeps the timer from writing into m_ticks after the Ticker is
    // gone.
    ~Ticker() { g_source_remove(m_id); }
    int ticks() const { return m_ticks; }

private:
    guint m_id = 0;
    int m_ticks = 0;
};

// Each test starts with one emulated deck plugged in, the client connected to it and an empty
// transfer log.
class AudioClientAsyncTest : public HDL2::Test::EmulatedBusFixture
{
protected:
    void SetUp() override
    {
        EmulatedBusFixture::SetUp();
        // A fatal failure in the base SetUp leaves no bus to add a device to, so stop here.
        if (HasFatalFailure())
            return;
        m_deck = bus().addDevice();
        m_client = std::make_unique<Client>();
        // The deck is already plugged, so connect succeeds at once; the status callback has run
        // once when SetUp returns.
        ASSERT_TRUE(m_client->connect([this] { ++m_statusCalls; }));
        // Drops the transfers connect made, so each test's log holds only the requests it queued.
        deck().clearTransferLog();
    }

    void TearDown() override
    {
        // The client goes before the fixture's own teardown; in tests that already reset m_client
        // this is a no-op.
        m_client.reset();
        EmulatedBusFixture::TearDown();
    }

    Client& client() { return *m_client; }
    Firmware& deck() { return firmware(m_deck); }
    // Runs the main loop until every request has come back and nothing is left to call.
    bool settle()
    {
        const bool done =
            waitFor([this] { return (!m_client || !m_client->hasPending()) && USBDevice::asyncRequestsAlive() == 0; });
        // After the wait, runs up to 100 already-ready main-loop events without blocking, so
        // callbacks posted as the last request ended are delivered before the test checks them.
        for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
        // Only the wait's outcome is reported; the drain stops on its own when nothing is ready.
        return done;
    }

    // mode3/thru3 go to channels[0] and mode5/thru5 to channels[1]; for example configuration(1,
    // true, 0, false) gives channel 3 mode 1 with Direct Thru on and channel 5 mode 0 with it off.
    static Firmware::tConfiguration configuration(std::uint8_t mode3, bool thru3, std::uint8_t mode5, bool thru5)
    {
        Firmware::tConfiguration c;
        c.channels[0] = {mode3, thru3};
        c.channels[1] = {mode5, thru5};
        return c;
    }

    // Passed as the owner of most requests; it lives as long as the fixture, so callbacks that
    // name it are always eligible for delivery.
    std::shared_ptr<int> m_token = std::make_shared<int>(0);
    std::unique_ptr<Client> m_client;
    Emulator::EmulatedBus::tDeviceId m_deck = 0;
    // Becomes 1 in SetUp; later rises only on removal or arrival of the deck.
    int m_statusCalls = 0;
};

// Expected fields of one control transfer's setup packet, compared one by one with the firmware's
// log.
struct tWire
{
    std::uint8_t bmRequestType;
    std::uint8_t bRequest;
    std::uint16_t wValue;
    std::uint16_t wIndex;
    std::uint16_t wLength;
};

struct tAsyncWireCase
{
    const char* name;
    // Queues the operation; its callback stores eOk when everything it did succeeded.
    std::function<void(Client&, tResults&, std::weak_ptr<void>)> queue;
    // Every transfer the operation should cause, in order; the log must have exactly this many.
    std::vector<tWire> wire;
};

} // namespace

TEST_F(AudioClientAsyncTest, EachOperationSendsItsWireForm)
{
    using S = Client;
    // Folds a poll result into one eResult so poll cases share the tResults check: eOk only if
    // there is at least one channel and every mode and Direct Thru read of every channel came back
    // eOk.
    const auto allOk = [](tResults& results) {
        // Holds results by reference; the tResults lives in the loop body until the checks after
        // settle() are done.
        return [&results](const S::tPollResult& r) {
            bool ok = !r.channels.empty();
            for (const auto& c : r.channels)
                ok = ok && c.inputModeResult == eResult::eOk && c.directThruResult == eResult::eOk;
            results.seen.push_back(ok ? eResult::eOk : eResult::eFailed);
        };
    };
    // By USB request type, 0x40 is a vendor request sent to the device and 0xC0 one read from it;
    // in these cases bRequest 2 is the input mode, 1 Direct Thru and 16 the flash store, wValue
    // carries the value written, and wIndex holds the channel with 0x0100 added for the startup
    // setting, e.g. startup channel 5 gives 0x0105; each read asks for one byte.
    const std::vector<tAsyncWireCase> cases = {
        {"set input mode, startup, channel 5, phono",
         [](Client& c, tResults& r, std::weak_ptr<void> o) {
             c.setInputModeAsync(S::eSettingStartup, 5, S::eInputModePhono, r.callback(), o);
         },
         {{0x40, 2, 1, 0x0105, 0}}},
        {"set input mode, current, channel 3, line",
         [](Client& c, tResults& r, std::weak_ptr<void> o) {
             c.setInputModeAsync(S::eSettingCurrent, 3, S::eInputModeLine, r.callback(), o);
         },
         {{0x40, 2, 0, 0x0003, 0}}},
        {"set Direct Thru, current, channel 3, on",
         [](Client& c, tResults& r, std::weak_ptr<void> o) {
             c.setDirectThruAsync(S::eSettingCurrent, 3, true, r.callback(), o);
         },
         {{0x40, 1, 1, 0x0003, 0}}},
        {"set Direct Thru, startup, channel 5, off",
         [](Client& c, tResults& r, std::weak_ptr<void> o) {
             c.setDirectThruAsync(S::eSettingStartup, 5, false, r.callback(), o);
         },
         {{0x40, 1, 0, 0x0105, 0}}},
        {"store to flash",
         [](Client& c, tResults& r, std::weak_ptr<void> o) { c.writeSettingsToFlashMemoryAsync(r.callback(), o); },
         {{0x40, 16, 0, 0x0000, 0}}},
        {"poll startup, channels 3 and 5: mode then Direct Thru of each",
         [&](Client& c, tResults& r, std::weak_ptr<void> o) {
             // Captured by reference because the lambda uses allOk, which outlives the table.
             c.pollAsync(S::eSettingStartup, {3, 5}, allOk(r), o);
         },
         {{0xC0, 2, 0, 0x0103, 1}, {0xC0, 1, 0, 0x0103, 1}, {0xC0, 2, 0, 0x0105, 1}, {0xC0, 1, 0, 0x0105, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deck().clearTransferLog();
        tResults results;
        // m_token converts to the weak_ptr<void> owner the queue functions take.
        c.queue(client(), results, m_token);
        // Never called from inside the call that queued it.
        EXPECT_TRUE(results.seen.empty());
        // Waits for the first delivery; settle() then gives a second, wrong delivery time to
        // arrive before the count is checked.
        ASSERT_TRUE(waitFor([&] { return !results.seen.empty(); }));
        ASSERT_TRUE(settle());
        EXPECT_EQ(results.seen, std::vector<eResult>{eResult::eOk});
        const auto log = deck().transferLog();
        // A poll of two channels reads mode then Direct Thru per channel, so four transfers; every
        // other case sends one.
        ASSERT_EQ(log.size(), c.wire.size());
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].bmRequestType, c.wire[i].bmRequestType) << i;
            EXPECT_EQ(log[i].bRequest, c.wire[i].bRequest) << i;
            EXPECT_EQ(log[i].wValue, c.wire[i].wValue) << i;
            EXPECT_EQ(log[i].wIndex, c.wire[i].wIndex) << i;
            EXPECT_EQ(log[i].wLength, c.wire[i].wLength) << i;
            EXPECT_EQ(log[i].outcome, Firmware::eOutcome::eAnswered) << i;
        }
    }
}

TEST_F(AudioClientAsyncTest, WritesChangeTheInterfaceAndPollsReadItBack)
{
    deck().setCurrent(configuration(1, true, 0, false));
    // The firmware answers 0 or 1; anything else is no value at all, for a mode and a switch.
    deck().queueReadAnswer({0xFE}); // mode of channel 3
    deck().queueReadAnswer({0x02}); // Direct Thru of channel 3
    tPolls polls;
    // The two queued answers serve channel 3's reads, as neither is 0 or 1; channel 5 is read from
    // the configuration set above.
    client().pollAsync(Client::eSettingCurrent, {3, 5}, polls.callback(), m_token);
    tResults results;
    client().setInputModeAsync(Client::eSettingCurrent, 5, Client::eInputModePhono, results.callback(), m_token);
    client().setDirectThruAsync(Client::eSettingCurrent, 5, true, results.callback(), m_token);
    // Queued after both writes to channel 5, so it must read their effect.
    client().pollAsync(Client::eSettingCurrent, {5}, polls.callback(), m_token);
    ASSERT_TRUE(settle());

    EXPECT_EQ(results.seen, (std::vector<eResult>{eResult::eOk, eResult::eOk}));
    ASSERT_EQ(polls.seen.size(), 2u);
    const auto& first = polls.seen[0];
    EXPECT_EQ(first.setting, Client::eSettingCurrent);
    ASSERT_EQ(first.channels.size(), 2u);
    EXPECT_EQ(first.channels[0].channel, 3);
    // The transfer itself was answered; the out-of-range byte alone turns the read into eFailed.
    EXPECT_EQ(first.channels[0].inputModeResult, eResult::eFailed);
    EXPECT_EQ(first.channels[0].directThruResult, eResult::eFailed);
    EXPECT_EQ(first.channels[1].inputModeResult, eResult::eOk);
    EXPECT_EQ(first.channels[1].channel, 5);
    // Channel 5 was configured with mode 0, which reads back as line.
    EXPECT_EQ(first.channels[1].inputMode, Client::eInputModeLine);
    EXPECT_FALSE(first.channels[1].directThru);
    // The second poll was queued after the writes, so it reads their effect.
    ASSERT_EQ(polls.seen[1].channels.size(), 1u);
    EXPECT_EQ(polls.seen[1].channels[0].inputMode, Client::eInputModePhono);
    EXPECT_TRUE(polls.seen[1].channels[0].directThru);
    EXPECT_FALSE(polls.seen[1].channels[0].stale);
    // Channel 3 keeps 1/true: the queued odd bytes changed only what was read, not the stored
    // configuration.
    EXPECT_EQ(deck().current(), configuration(1, true, 1, true));
}

TEST_F(AudioClientAsyncTest, AWriteQueuedAfterAPollGoesAfterItsReadsAndMarksItStale)
{
    deck().setCurrent(configuration(0, false, 0, false));
    tPolls polls;
    tResults results;
    client().pollAsync(Client::eSettingCurrent, {3, 5}, polls.callback(), m_token);
    // Same setting and channel the poll reads, so this write can change a value the poll has
    // already taken.
    client().setDirectThruAsync(Client::eSettingCurrent, 3, true, results.callback(), m_token);
    // Another setting's value of channel 5 is not the one the poll read.
    client().setDirectThruAsync(Client::eSettingStartup, 5, true, results.callback(), m_token);
    ASSERT_TRUE(settle());

    // Vendor transfers only: four reads of the poll and the two writes make six.
    const auto log = deck().vendorTransferLog();
    ASSERT_EQ(log.size(), 6u);
    // All four reads come first, although the writes were queued while the poll was still pending.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(log[i].bmRequestType, 0xC0) << i;
    // Writes go in the order queued: current channel 3, then startup channel 5 (wIndex 0x0105).
    EXPECT_EQ(log[4].wIndex, 0x0003);
    EXPECT_EQ(log[4].bmRequestType, 0x40);
    EXPECT_EQ(log[5].wIndex, 0x0105);

    ASSERT_EQ(polls.seen.size(), 1u);
    const auto& channels = polls.seen[0].channels;
    ASSERT_EQ(channels.size(), 2u);
    // Read before the write landed: the value is the old one, and marked so.
    EXPECT_EQ(channels[0].directThruResult, eResult::eOk);
    EXPECT_FALSE(channels[0].directThru);
    // The write queued after the poll changed channel 3's current Direct Thru, so the old value
    // read is flagged; channel 5's write was to the startup setting, so its current read stays
    // fresh.
    EXPECT_TRUE(channels[0].stale);
    EXPECT_FALSE(channels[1].stale);
    EXPECT_EQ(results.seen, (std::vector<eResult>{eResult::eOk, eResult::eOk}));
}

TEST_F(AudioClientAsyncTest, StallAndShortAnswerFailOnlyTheirRequest)
{
    // Only the very next transfer, the channel 3 mode write, is stalled.
    deck().stallNext(1);
    tResults results;
    client().setInputModeAsync(Client::eSettingCurrent, 3, Client::eInputModePhono, results.callback(), m_token);
    // An empty answer means the transfer completes with no data; only that read fails, and channel
    // 5's Direct Thru read still succeeds.
    deck().queueReadAnswer({}); // the mode read of channel 5 completes without its byte
    tPolls polls;
    client().pollAsync(Client::eSettingCurrent, {5}, polls.callback(), m_token);
    // The firmware has no input 4, so it stalls this request, which does not stop the write queued
    // after it.
    client().setDirectThruAsync(Client::eSettingCurrent, 4, true, results.callback(), m_token); // no such input
    client().setDirectThruAsync(Client::eSettingCurrent, 3, true, results.callback(), m_token);
    ASSERT_TRUE(settle());

    // Order follows the queue: stalled write, stalled channel 4 write, then the channel 3 write
    // that went through.
    EXPECT_EQ(results.seen, (std::vector<eResult>{eResult::eStall, eResult::eStall, eResult::eOk}));
    ASSERT_EQ(polls.seen.size(), 1u);
    EXPECT_EQ(polls.seen[0].channels[0].inputModeResult, eResult::eFailed);
    EXPECT_EQ(polls.seen[0].channels[0].directThruResult, eResult::eOk);
    // Still one: neither a stall nor a short read made the client drop the device.
    EXPECT_EQ(m_statusCalls, 1);
}

TEST_F(AudioClientAsyncTest, HungReadTimesOutThenTheBackOffRefusesWhileTheLoopRuns)
{
    // The next transfer is never answered, so only the client's own time-out ends it.
    deck().hangNext(Firmware::kForever);
    Ticker ticker;
    tPolls polls;
    int ticksWhenAnswered = -1;
    client().pollAsync(
        Client::eSettingCurrent, {3, 5},
        [&](const Client::tPollResult& r) {
            // Taken inside the callback, so it shows whether the loop ran while the read was
            // waiting.
            ticksWhenAnswered = ticker.ticks();
            polls.seen.push_back(r);
        },
        m_token);
    tResults results;
    // Queued behind the hung read; it is refused by the back-off rather than sent.
    client().setDirectThruAsync(Client::eSettingCurrent, 3, true, results.callback(), m_token);
    ASSERT_TRUE(settle());

    // The main loop kept ticking while the read waited for its time-out.
    EXPECT_GT(ticksWhenAnswered, 0);
    ASSERT_EQ(polls.seen.size(), 1u);
    const auto& channels = polls.seen[0].channels;
    // Only the read that hung times out; the three reads after it and the write each get eBackoff.
    EXPECT_EQ(channels[0].inputModeResult, eResult::eTimeout);
    EXPECT_EQ(channels[0].directThruResult, eResult::eBackoff);
    EXPECT_EQ(channels[1].inputModeResult, eResult::eBackoff);
    EXPECT_EQ(channels[1].directThruResult, eResult::eBackoff);
    EXPECT_EQ(results.seen, std::vector<eResult>{eResult::eBackoff});
    // One transfer reached the hung interface; the rest were refused without it.
    EXPECT_EQ(deck().vendorTransferLog().size(), 1u);
}

// The flash store waits far longer than a setting: an interface that needs a second to write
// its flash must see the store succeed, while a read that slow times out.
TEST_F(AudioClientAsyncTest, SlowFlashStoreSucceedsWhereASlowReadTimesOut)
{
    // Every answer waits a second, longer than a setting read may take but within the flash
    // store's wait.
    deck().setAnswerDelay(1000ms);
    // The synchronous store counts as the first flash write.
    EXPECT_EQ(client().writeSettingsToFlashMemory(0), eResult::eOk);
    EXPECT_EQ(deck().flashWrites(), 1u);

    Ticker ticker;
    int ticksWhenStored = -1;
    std::vector<eResult> stored;
    // Queued with the ticker running, so ticksWhenStored > 0 shows the second-long store did not
    // hold up the main loop.
    client().writeSettingsToFlashMemoryAsync(
        [&](eResult r) {
            ticksWhenStored = ticker.ticks();
            stored.push_back(r);
        },
        m_token);
    tPolls polls;
    // The same one-second delay is too long for a read, so this times out after the store
    // succeeds.
    client().pollAsync(Client::eSettingCurrent, {3}, polls.callback(), m_token);
    ASSERT_TRUE(settle());
    EXPECT_EQ(stored, std::vector<eResult>{eResult::eOk});
    EXPECT_GT(ticksWhenStored, 0);
    EXPECT_EQ(deck().flashWrites(), 2u);
    ASSERT_EQ(polls.seen.size(), 1u);
    EXPECT_EQ(polls.seen[0].channels[0].inputModeResult, eResult::eTimeout);

    // The synchronous read times out the same way (a new connection, without the back-off).
    client().disconnect();
    // nullptr: the reconnect is made without a status callback.
    ASSERT_TRUE(client().connect(nullptr));
    bool on = true;
    // Only the result is checked; on is not examined after the time-out.
    EXPECT_EQ(client().getDirectThru(Client::eSettingCurrent, 3, on), eResult::eTimeout);
}

TEST_F(AudioClientAsyncTest, UnplugInTheMiddleOfAQueueEndsEveryRequestOnce)
{
    // Long enough that the unplug lands while the first write is still waiting for its answer.
    deck().setAnswerDelay(200ms);
    tResults results;
    tPolls polls;
    client().setDirectThruAsync(Client::eSettingCurrent, 3, true, results.callback(), m_token);
    client().pollAsync(Client::eSettingCurrent, {3, 5}, polls.callback(), m_token);
    client().setInputModeAsync(Client::eSettingCurrent, 5, Client::eInputModePhono, results.callback(), m_token);
    client().writeSettingsToFlashMemoryAsync(results.callback(), m_token);
    // The unplug is made only once the first write has reached the firmware, so one request is in
    // flight and three are queued.
    ASSERT_TRUE(waitFor([&] { return deck().vendorTransferLog().size() == 1; }));
    ASSERT_TRUE(bus().unplug(m_deck));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(waitFor([&] { return !client().isConnected(); }));

    // The two writes and the store, each told eGone exactly once, in queue order.
    EXPECT_EQ(results.seen, (std::vector<eResult>{eResult::eGone, eResult::eGone, eResult::eGone}));
    ASSERT_EQ(polls.seen.size(), 1u);
    for (const auto& c : polls.seen[0].channels) {
        EXPECT_EQ(c.inputModeResult, eResult::eGone);
        EXPECT_EQ(c.directThruResult, eResult::eGone);
    }
    // Nothing queued after the in-flight write was sent once the deck was gone.
    EXPECT_EQ(deck().vendorTransferLog().size(), 1u);
    // Connect in SetUp plus the removal.
    EXPECT_EQ(m_statusCalls, 2);

    // Requests made while the interface is away end the same way; when it is back they work.
    client().setDirectThruAsync(Client::eSettingCurrent, 3, true, results.callback(), m_token);
    // A request made while the deck is away is answered eGone without a transfer.
    ASSERT_TRUE(settle());
    EXPECT_EQ(results.seen.back(), eResult::eGone);
    // Reset before replugging so the last request answers without the 200 ms wait.
    deck().setAnswerDelay(0ms);
    ASSERT_TRUE(bus().plug(m_deck));
    ASSERT_TRUE(waitFor([&] { return client().isConnected(); }));
    client().setDirectThruAsync(Client::eSettingCurrent, 3, true, results.callback(), m_token);
    ASSERT_TRUE(settle());
    // Five: three from the unplug, one while away, one after the deck came back.
    EXPECT_EQ(results.seen.size(), 5u);
    EXPECT_EQ(results.seen.back(), eResult::eOk);
}

TEST_F(AudioClientAsyncTest, CancelTellsEachPendingCallbackGoneOnceAndTheQueueGoesOn)
{
    // Keeps the first write in flight long enough to be cancelled.
    deck().setAnswerDelay(100ms);
    tResults results;
    tPolls polls;
    client().setDirectThruAsync(Client::eSettingCurrent, 3, true, results.callback(), m_token);
    client().pollAsync(Client::eSettingCurrent, {3}, polls.callback(), m_token);
    ASSERT_TRUE(client().hasPending());
    // Empties the queue at once, but the eGone callbacks are not run inside this call; they come
    // later from the main loop.
    client().cancelPending();
    EXPECT_FALSE(client().hasPending());
    EXPECT_TRUE(results.seen.empty());
    deck().setAnswerDelay(0ms);
    // Queued after the cancel, with no delay, to show the queue still works.
    client().setDirectThruAsync(Client::eSettingCurrent, 5, true, results.callback(), m_token);
    ASSERT_TRUE(settle());

    // The cancelled write's late completion is not delivered a second time.
    EXPECT_EQ(results.seen, (std::vector<eResult>{eResult::eGone, eResult::eOk}));
    ASSERT_EQ(polls.seen.size(), 1u);
    EXPECT_EQ(polls.seen[0].channels[0].inputModeResult, eResult::eGone);
    // The post-cancel write reached the deck's current configuration.
    EXPECT_TRUE(deck().current().forChannel(5)->directThru);
}

TEST_F(AudioClientAsyncTest, ExpiredOwnersAreNeverCalled)
{
    // The first transfer (the shortLived write) hangs, so every later request is still pending
    // when the owner expires.
    deck().hangNext(Firmware::kForever);
    auto shortLived = std::make_shared<int>(0);
    tResults kept;
    tResults dropped;
    tPolls droppedPolls;
    client().setDirectThruAsync(Client::eSettingCurrent, 3, true, dropped.callback(), shortLived);
    client().pollAsync(Client::eSettingCurrent, {3}, droppedPolls.callback(), shortLived);
    client().setDirectThruAsync(Client::eSettingCurrent, 5, true, kept.callback(), m_token);
    // Drops the only strong reference, expiring the weak owner of the first two requests.
    shortLived.reset();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(dropped.seen.empty());
    EXPECT_TRUE(droppedPolls.seen.empty());
    // Still called because m_token lives; eBackoff because it was queued behind the hung write's
    // time-out.
    EXPECT_EQ(kept.seen, std::vector<eResult>{eResult::eBackoff});
}

TEST_F(AudioClientAsyncTest, DeletingTheClientWithRequestsPendingCallsEachLiveOwnerOnce)
{
    deck().hangNext(Firmware::kForever);
    auto shortLived = std::make_shared<int>(0);
    tResults kept;
    tResults dropped;
    tPolls polls;
    // This write is the one that hangs, so it is in flight when the client is deleted.
    client().setDirectThruAsync(Client::eSettingCurrent, 3, true, kept.callback(), m_token);
    client().pollAsync(Client::eSettingCurrent, {3, 5}, polls.callback(), m_token);
    client().setInputModeAsync(Client::eSettingCurrent, 5, Client::eInputModePhono, dropped.callback(), shortLived);
    // Waits until the hung write reached the firmware before dropping the owner and the client.
    ASSERT_TRUE(waitFor([&] { return deck().vendorTransferLog().size() == 1; }));
    shortLived.reset();
    // Three requests pending; only the two with a live owner are told.
    m_client.reset();
    ASSERT_TRUE(settle());
    EXPECT_EQ(kept.seen, std::vector<eResult>{eResult::eGone});
    ASSERT_EQ(polls.seen.size(), 1u);
    // Even channel 5's Direct Thru read, which never started, ends eGone.
    EXPECT_EQ(polls.seen[0].channels[1].directThruResult, eResult::eGone);
    EXPECT_TRUE(dropped.seen.empty());
}

TEST_F(AudioClientAsyncTest, ACallbackMayDeleteTheClient)
{
    tResults later;
    client().setDirectThruAsync(
        Client::eSettingCurrent, 3, true, [&](eResult) { m_client.reset(); }, m_token);
    client().setDirectThruAsync(Client::eSettingCurrent, 5, true, later.callback(), m_token);
    // Waits on m_client itself; hasPending() cannot be asked once it is gone.
    ASSERT_TRUE(waitFor([&] { return !m_client; }));
    ASSERT_TRUE(settle());
    // The second request was still pending when the client went, so it is told eGone once.
    EXPECT_EQ(later.seen, std::vector<eResult>{eResult::eGone});
}

TEST_F(AudioClientAsyncTest, NotConnectedAnswersGoneFromTheMainLoop)
{
    // Queued requests now find no device.
    client().disconnect();
    tResults results;
    tPolls polls;
    client().setInputModeAsync(Client::eSettingCurrent, 3, Client::eInputModePhono, results.callback(), m_token);
    client().pollAsync(Client::eSettingStartup, {3}, polls.callback(), m_token);
    client().writeSettingsToFlashMemoryAsync(results.callback(), {}); // no owner: always told
    // Nothing is delivered inside the queuing calls, even with no device; results come from the
    // main loop.
    EXPECT_TRUE(results.seen.empty());
    EXPECT_TRUE(polls.seen.empty());
    ASSERT_TRUE(settle());
    EXPECT_EQ(results.seen, (std::vector<eResult>{eResult::eGone, eResult::eGone}));
    ASSERT_EQ(polls.seen.size(), 1u);
    EXPECT_EQ(polls.seen[0].setting, Client::eSettingStartup);
    EXPECT_EQ(polls.seen[0].channels[0].inputModeResult, eResult::eGone);
    // Not one transfer was sent.
    EXPECT_TRUE(deck().transferLog().empty());
}
