// The settings model on a scripted interface: what each element says after reads, writes,
// failures and silence, what an abandoned startup edit writes back, and when it polls.

#include "PanelTestSupport.h"

#include <glib.h>

#include <algorithm>

namespace KV::DRV::GUI::Test {
namespace {

using AudioClient::DeviceSettings;
using AudioClient::eSettingKind;
using AudioClient::SettingElement;
using Strings = std::vector<std::string>;
using eConnection = DeviceSettings::eConnection;

// Fixture for the settings model on a scripted interface. Requests are logged when sent and
// answered only by device.deliver(), so each test decides exactly when answers arrive. SetUp
// reports the interface's status once, which leaves the connection opening and nothing read.
class Settings : public ::testing::Test
{
protected:
    void SetUp() override { settings.onDeviceStatusChanged(); }

    SettingElement& el(int configuration, int channel, eSettingKind kind)
    {
        // Configuration 0 is the current one and 1 the startup one. The same numbers appear in the
        // write log (as in "dt 1 3 off") and in device.config.
        return *settings.element(static_cast<AudioClient::eSetting>(configuration), static_cast<unsigned char>(channel),
                                 kind);
    }
    SettingElement& thru(int configuration, int channel)
    {
        return el(configuration, channel, eSettingKind::eDirectThru);
    }
    SettingElement& mode(int configuration, int channel)
    {
        return el(configuration, channel, eSettingKind::eInputMode);
    }
    // "on", "off", "?" (unknown), with "*" while pending.
    static std::string state(const SettingElement& e)
    {
        // A known off element with a pending write of on reads "off*on". An unknown element with
        // nothing pending reads "?".
        std::string s = !e.isKnown() ? "?" : e.value() != 0 ? "on" : "off";
        if (e.isPending())
            s += e.pendingValue() != 0 ? "*on" : "*off";
        return s;
    }
    void readAll(int configuration)
    {
        // Queues the read and answers it at once.
        settings.read(static_cast<AudioClient::eSetting>(configuration));
        device.deliver();
    }

    // device is declared before settings, so it is built first and outlives the model that holds
    // its address.
    ScriptedDevice device;
    DeviceSettings settings{&device};
};

TEST_F(Settings, ElementsAreUnknownUntilReadThenFollowTheInterface)
{
    EXPECT_EQ(settings.connection(), eConnection::eOpening);
    EXPECT_EQ(state(thru(0, 3)), "?");
    device.config[0][3].directThru = true;
    readAll(0);
    EXPECT_EQ(settings.connection(), eConnection::eConnected);
    EXPECT_EQ(state(thru(0, 3)), "on");
    EXPECT_EQ(state(thru(0, 5)), "off");
    // The other configuration was not read: still unknown, never a guess.
    EXPECT_EQ(state(thru(1, 3)), "?");
    device.config[0][3].directThru = false;
    readAll(0);
    EXPECT_EQ(state(thru(0, 3)), "off");
}

TEST_F(Settings, ListenersHearEachChangeOnce)
{
    int calls = 0;
    auto listener = thru(0, 3).listen([&] { ++calls; });
    readAll(0); // unknown -> off
    EXPECT_EQ(calls, 1);
    // The same value read again fires no listener.
    readAll(0); // off again: no change
    EXPECT_EQ(calls, 1);
    // The write makes the element pending, which is one change. The acknowledgement sets the value
    // and clears pending in a single further change, so the count goes 2, 3.
    settings.setDirectThru(AudioClient::eSettingCurrent, 3, true); // pending
    EXPECT_EQ(calls, 2);
    device.deliver(); // acknowledged: on, not pending, in one change
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(state(thru(0, 3)), "on");
    // After disconnect, neither the later read nor the later write reaches the counter.
    listener.disconnect();
    readAll(0);
    settings.setDirectThru(AudioClient::eSettingCurrent, 3, false);
    device.deliver();
    EXPECT_EQ(calls, 3);
}

TEST_F(Settings, WriteResultsTable)
{
    // What an element says after a write of "on" (it was off) ended each way, and after the
    // next read of an interface that did (late) or did not carry the write out.
    struct Case
    {
        eResult result;
        bool carriedOut;
        const char* after;
        const char* afterRead;
        bool failureEvent;
    };
    // Only eOk leaves the element known as "on". Every failure leaves it unknown, and the next
    // read shows what the interface really holds; a time-out whose write was carried out late
    // reads "on". Every failure except eGone also raises a failure event.
    const Case cases[] = {
        {eResult::eOk, true, "on", "on", false},     {eResult::eStall, false, "?", "off", true},
        {eResult::eTimeout, true, "?", "on", true},  {eResult::eTimeout, false, "?", "off", true},
        {eResult::eFailed, false, "?", "off", true}, {eResult::eGone, false, "?", "off", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.after) + " " + c.afterRead);
        // Assigning a fresh device keeps the fixture member's address, and the model is local to
        // each case, so no queue or state carries over between cases.
        device = ScriptedDevice();
        DeviceSettings model(&device);
        std::vector<DeviceSettings::eEvent> events;
        auto listener = model.onEvent([&](DeviceSettings::eEvent e) { events.push_back(e); });
        model.read(AudioClient::eSettingCurrent);
        device.deliver();
        SettingElement& e = *model.element(AudioClient::eSettingCurrent, 3, eSettingKind::eDirectThru);
        // writeResults scripts how the next write ends. lateWrites says whether the interface
        // applies the write anyway.
        device.writeResults = {c.result};
        device.lateWrites = c.carriedOut;
        model.setDirectThru(AudioClient::eSettingCurrent, 3, true);
        EXPECT_EQ(state(e), "off*on");
        device.deliver();
        EXPECT_EQ(state(e), c.after);
        EXPECT_EQ(!events.empty(), c.failureEvent);
        // A time-out leaves the interface silent for the model; the next answer ends that.
        model.read(AudioClient::eSettingCurrent);
        device.deliver();
        EXPECT_EQ(state(e), c.afterRead);
        // Whatever the write result, a successful read leaves the model connected.
        EXPECT_EQ(model.connection(), eConnection::eConnected);
    }
}

TEST_F(Settings, ReadQueuedBeforeAWriteDoesNotOverwriteIt)
{
    readAll(0);
    // The read is queued before the write but answered in the same deliver. Its older "off" must
    // not replace the pending "on", and the interface ends with the write applied.
    settings.read(AudioClient::eSettingCurrent);
    settings.setDirectThru(AudioClient::eSettingCurrent, 5, true);
    device.deliver();
    EXPECT_EQ(state(thru(0, 5)), "on");
    EXPECT_TRUE(device.config[0][5].directThru);
}

TEST_F(Settings, SilenceMakesEverythingUnknownUntilTheInterfaceAnswers)
{
    readAll(0);
    readAll(1);
    // One time-out followed by two back-offs. Each failing read leaves the model not responding,
    // and every element of both configurations unknown, including configuration 1, which was read
    // successfully before.
    device.readResults = {eResult::eTimeout, eResult::eBackoff, eResult::eBackoff};
    for (int i = 0; i < 3; ++i) {
        readAll(0);
        EXPECT_EQ(settings.connection(), eConnection::eNotResponding);
        for (int configuration : {0, 1})
            for (int channel : {3, 5})
                EXPECT_EQ(state(thru(configuration, channel)), "?");
    }
    // The interface changes channel 5 to phono while silent. The first good answer has to show the
    // new value, not the one from before the silence.
    device.config[0][5].line = false; // changed meanwhile
    readAll(0);
    EXPECT_EQ(settings.connection(), eConnection::eConnected);
    EXPECT_EQ(mode(0, 5).value(), AudioClient::eInputModePhono);
    EXPECT_TRUE(mode(0, 5).isKnown());
}

TEST_F(Settings, GarbageAnswerMakesOnlyThatElementUnknownAndIsSaidOnce)
{
    readAll(0);
    ::testing::internal::CaptureStderr();
    // Two garbage answers in a row make configuration 0 unknown but keep the connection, since the
    // interface did answer.
    device.readResults = {eResult::eFailed, eResult::eFailed};
    readAll(0);
    readAll(0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(state(thru(0, 3)), "?");
    EXPECT_EQ(settings.connection(), eConnection::eConnected);
    // One line per element for the whole run of bad answers.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
    EXPECT_NE(err.find("Direct Thru of channel 3 (current configuration)"), std::string::npos) << err;
    EXPECT_TRUE(device.writes().empty());
    readAll(0);
    EXPECT_EQ(state(thru(0, 3)), "off");
}

TEST_F(Settings, PollsOnlyWhileWatchedAndPresentAndNeverPilesUp)
{
    EXPECT_FALSE(settings.isPolling());
    // Nothing is watched yet, so pollNow sends nothing.
    settings.pollNow();
    EXPECT_TRUE(device.log.empty());
    settings.watch(AudioClient::eSettingStartup, true);
    EXPECT_TRUE(settings.isPolling());
    // Watching the startup configuration polls configuration 1 at once. Further pollNow calls are
    // skipped while that poll is unanswered, and after deliver the next one goes out.
    EXPECT_EQ(device.log, Strings{"poll 1"}); // at once, not a period later
    settings.pollNow();
    settings.pollNow();
    EXPECT_EQ(device.log, Strings{"poll 1"}); // the first is still on its way
    device.deliver();
    settings.pollNow();
    EXPECT_EQ(device.log, (Strings{"poll 1", "poll 1"}));
    device.deliver();

    device.connected = false;
    // Absence stops polling. Access denied is its own state, and coming back polls at once because
    // configuration 1 is still watched.
    settings.onDeviceStatusChanged();
    EXPECT_FALSE(settings.isPolling());
    EXPECT_EQ(settings.connection(), eConnection::eAbsent);
    device.accessDenied = true;
    settings.onDeviceStatusChanged();
    EXPECT_EQ(settings.connection(), eConnection::eAccessDenied);
    device.log.clear();
    device.accessDenied = false;
    device.connected = true;
    settings.onDeviceStatusChanged();
    EXPECT_EQ(device.log, Strings{"poll 1"});
    // Unwatching the only watched configuration stops polling.
    settings.watch(AudioClient::eSettingStartup, false);
    EXPECT_FALSE(settings.isPolling());
}

TEST_F(Settings, PollTimerRunsOnTheMainLoop)
{
    settings.watch(AudioClient::eSettingCurrent, true);
    device.deliver();
    device.log.clear();
    // Guarded against hanging, not timed: the model's own timer queues the next read.
    GMainContext* context = g_main_context_default();
    // The loop blocks on the default GLib context until the model's timer sends a poll. The
    // 1000-iteration cap only keeps a broken timer from hanging the test.
    for (int i = 0; i < 1000 && device.log.empty(); ++i)
        g_main_context_iteration(context, TRUE);
    EXPECT_EQ(device.log, Strings{"poll 0"});
    settings.watch(AudioClient::eSettingCurrent, false);
}

// The edit of the startup configuration, abandoned in each way the model hears of, writes
// back exactly what it changed, in the order input mode, Direct Thru, channel by channel.
TEST_F(Settings, AbandonedEditRestoresExactlyWhatChanged)
{
    struct Edit
    {
        const char* name;
        bool mode3, thru3, mode5, thru5;
        Strings restores;
    };
    const Edit edits[] = {
        {"input mode of 3", true, false, false, false, {"mode 1 3 line"}},
        {"Direct Thru of 3", false, true, false, false, {"dt 1 3 off"}},
        {"both of 3", true, true, false, false, {"mode 1 3 line", "dt 1 3 off"}},
        {"input mode of 5", false, false, true, false, {"mode 1 5 phono"}},
        {"Direct Thru of 5", false, false, false, true, {"dt 1 5 on"}},
        {"both of 5", false, false, true, true, {"mode 1 5 phono", "dt 1 5 on"}},
        {"everything", true, true, true, true, {"mode 1 3 line", "dt 1 3 off", "mode 1 5 phono", "dt 1 5 on"}},
    };
    const char* ways[] = {"abandon", "unplug and plug"};
    for (const char* way : ways)
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(way) + ": " + edit.name);
            device = ScriptedDevice();
            // Startup configuration: channel 3 has Direct Thru off with line, channel 5 has Direct
            // Thru on with phono. The flash holds the same values, so a full restore makes
            // config[1] equal to flash.
            device.config[1][3] = {false, true}; // off, line
            device.config[1][5] = {true, false}; // on, phono
            device.flash = device.config[1];
            DeviceSettings model(&device);
            model.read(AudioClient::eSettingStartup);
            device.deliver();
            model.beginStartupEdit();
            if (edit.mode3)
                model.setInputMode(AudioClient::eSettingStartup, 3, AudioClient::eInputModePhono);
            if (edit.thru3)
                model.setDirectThru(AudioClient::eSettingStartup, 3, true);
            if (edit.mode5)
                model.setInputMode(AudioClient::eSettingStartup, 5, AudioClient::eInputModeLine);
            if (edit.thru5)
                model.setDirectThru(AudioClient::eSettingStartup, 5, false);
            // The edit's writes are answered and the log cleared, so device.writes() then holds
            // only the write-back.
            device.deliver();
            device.log.clear();
            if (std::string(way) == "abandon") {
                model.abandonStartupEdit();
            } else {
                device.connected = false;
                // Unplugging drops everything queued and must write nothing. The write-back goes
                // out only once the interface is back.
                device.cancelPending();
                model.onDeviceStatusChanged();
                EXPECT_TRUE(device.log.empty());
                device.connected = true;
                model.onDeviceStatusChanged();
            }
            EXPECT_EQ(device.writes(), edit.restores);
            device.deliver();
            // After the write-back is delivered, the startup configuration matches the flash again
            // and the edit has ended.
            EXPECT_EQ(device.config[1], device.flash);
            EXPECT_FALSE(model.isEditingStartup());
        }
}

TEST_F(Settings, RestoreUsesTheValuesFromBeforeTheEditEvenIfNotYetRead)
{
    // Unlocked before anything was read, edited and abandoned before the answers came:
    // the read queued at the start of the edit supplies the values to write back.
    device.config[1][3] = {true, false};
    device.flash = device.config[1];
    // Beginning the edit queues a read of the startup configuration. Nothing is delivered before
    // abandoning, so only the edit's own write is in the log.
    settings.beginStartupEdit();
    settings.setDirectThru(AudioClient::eSettingStartup, 3, false);
    settings.abandonStartupEdit();
    EXPECT_EQ(device.writes(), Strings{"dt 1 3 off"});
    device.deliver();
    // The first deliver answers the read and the edit's write, which supplies the value from
    // before the edit. The second carries the write-back, "dt 1 3 on".
    device.deliver();
    EXPECT_EQ(device.writes(), (Strings{"dt 1 3 off", "dt 1 3 on"}));
    EXPECT_EQ(device.config[1], device.flash);
}

TEST_F(Settings, ChangedAndChangedBackNeedsNoRestoreAndStoreEndsTheEdit)
{
    readAll(1);
    settings.beginStartupEdit();
    settings.setDirectThru(AudioClient::eSettingStartup, 5, true);
    // On then off again ends where it started, so abandoning writes nothing back.
    settings.setDirectThru(AudioClient::eSettingStartup, 5, false);
    device.deliver();
    device.log.clear();
    settings.abandonStartupEdit();
    EXPECT_TRUE(device.writes().empty());

    settings.beginStartupEdit();
    settings.setDirectThru(AudioClient::eSettingStartup, 5, true);
    // storeStartup accepts the store. Once its answers arrive the edit is over, so a later abandon
    // writes nothing and the flash keeps channel 5's Direct Thru on.
    EXPECT_TRUE(settings.storeStartup());
    device.deliver();
    device.deliver();
    EXPECT_FALSE(settings.isEditingStartup());
    device.log.clear();
    settings.abandonStartupEdit();
    EXPECT_TRUE(device.writes().empty());
    EXPECT_TRUE(device.flash[5].directThru);
}

TEST_F(Settings, StartupIsKnownOnlyWhenEveryElementIs)
{
    EXPECT_FALSE(settings.isStartupKnown());
    readAll(1);
    EXPECT_TRUE(settings.isStartupKnown());
    device.writeResults = {eResult::eTimeout};
    settings.setInputMode(AudioClient::eSettingStartup, 3, AudioClient::eInputModePhono);
    device.deliver();
    // One timed-out write makes its element unknown, and with it the whole startup configuration.
    EXPECT_FALSE(settings.isStartupKnown());
}

TEST_F(Settings, DrainWaitsForTheQueueWithinItsBound)
{
    readAll(1);
    settings.beginStartupEdit();
    device.deliver();
    settings.setDirectThru(AudioClient::eSettingStartup, 3, true);
    device.deliver();
    settings.abandonStartupEdit();
    // Nothing answers the scripted queue from the main loop: the bound ends the wait and
    // the write-back still on its way is named.
    ::testing::internal::CaptureStderr();
    // The write-back is still queued and nothing answers it from the main loop, so the 50 ms bound
    // ends the wait with false and names the pending write on stderr.
    EXPECT_FALSE(settings.drain(std::chrono::milliseconds(50)));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not write back Direct Thru of channel 3 (startup configuration) (off)"),
              std::string::npos)
        << err;
    device.deliver();
    ::testing::internal::CaptureStderr();
    // Once delivered, the queue is empty: drain returns true and prints nothing.
    EXPECT_TRUE(settings.drain(std::chrono::milliseconds(50)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace KV::DRV::GUI::Test
