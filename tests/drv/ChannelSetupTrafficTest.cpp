// The channel setup against a scripted interface: what the panel asks of the interface
// for each thing the user does, and what it shows for each answer.

#include "PanelTestSupport.h"

namespace KV::DRV::GUI::Test {
namespace {

using Strings = std::vector<std::string>;

// Tests drive the panel through the fixture's click, panelTick and windowTicks and answer its
// requests with device.deliver(). Logged requests read "mode|dt <page> <channel> <value>", where
// page 0 is the current configuration (device.config[0]) and page 1 is the startup one
// (device.config[1], stored by "store" into device.flash).
class ChannelSetupTraffic : public PanelFixture
{
protected:
    // Started with the interface, first answers in.
    void startConnected()
    {
        start();
        // Lets the interface answer the first reads, so the switches show its values before a test
        // looks.
        device.deliver();
        align();
    }
    void unlockStartup()
    {
        click(*tab().getStartupButton());
        device.deliver();
        click(find(infoBar(), u"btnLock"));
        device.deliver();
        // Clearing the log leaves only the traffic caused by the test's own steps.
        device.log.clear();
    }
};

TEST_F(ChannelSetupTraffic, StartWithTheInterfaceReadsBothChannelsEveryTickAndWritesNothing)
{
    // Each value is {directThru, line}, so {true, false} is shown as "on phono".
    device.config[0][3] = {true, false};
    device.config[0][5] = {false, true};
    startConnected();
    EXPECT_EQ(tab().getPage(), ChannelSetupTab::ePageCurrent);
    EXPECT_FALSE(tab().isLocked());
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgCurrentPage);
    EXPECT_EQ(shown(0), "on phono");
    EXPECT_EQ(shown(1), "off line");
    for (int i = 0; i < 3; ++i) {
        panelTick();
        device.deliver();
    }
    // One poll at start and one for each of the three ticks, because each tick's read is answered
    // before the next tick.
    EXPECT_EQ(device.polls(), 4);
    EXPECT_TRUE(device.writes().empty()) << device.writes().front();
}

TEST_F(ChannelSetupTraffic, EachSwitchOnTheCurrentPageWritesOneRequest)
{
    device.config[0][3] = {false, true};
    device.config[0][5] = {true, false};
    startConnected();
    struct Case
    {
        unsigned panel;
        const char* which;
        const char* request;
    };
    // Cases run in order on the same panel, so each click starts from the state the previous one
    // left. Channel 3 goes from off/line through phono back to line and then Direct Thru on.
    // Channel 5 goes from on/phono through line back to phono and then Direct Thru off.
    const Case cases[] = {
        {0, "phono", "mode 0 3 phono"},
        {0, "line", "mode 0 3 line"},
        {1, "line", "mode 0 5 line"},
        {1, "phono", "mode 0 5 phono"},
        {0, "dt", "dt 0 3 on"},
        {1, "dt", "dt 0 5 off"},
        // The chosen segment clicked again selects it again and says so to the interface.
        {1, "phono", "mode 0 5 phono"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        device.log.clear();
        ChannelSetupPanel& p = channel(c.panel);
        // Maps the case's name to the switch on the chosen deck's panel.
        SWL::Switcher* sw = std::string(c.which) == "dt"      ? p.getDirectThruSwitch()
                            : std::string(c.which) == "phono" ? p.getPhonoSwitch()
                                                              : p.getLineSwitch();
        click(*sw);
        EXPECT_EQ(device.log, Strings{c.request});
        device.deliver();
    }
    EXPECT_EQ(shown(0), "on line");
    EXPECT_EQ(shown(1), "off phono");
    // The current configuration is not kept over a restart of the interface.
    device.powerCycle();
    EXPECT_FALSE(device.config[0][3].directThru);
}

TEST_F(ChannelSetupTraffic, ReadsOnlyFollowTheInterfaceAndNeverWriteBack)
{
    device.config[0][3] = {false, false}; // phono
    startConnected();
    ASSERT_EQ(shown(0), "off phono");
    device.log.clear();

    // The interface changed by itself: the switches follow without a write.
    device.config[0][3] = {true, true};
    panelTick();
    device.deliver();
    EXPECT_EQ(shown(0), "on line");
    EXPECT_TRUE(device.writes().empty());
}

TEST_F(ChannelSetupTraffic, ReadOlderThanAQueuedWriteIsNotShown)
{
    startConnected();
    // The read is answered after the write is sent, but it reports a state from before the write,
    // so the panel keeps the written phono value instead of that stale answer.
    panelTick();                         // a read is queued ...
    click(*channel(1).getPhonoSwitch()); // ... and a write after it
    device.deliver();
    EXPECT_EQ(shown(1), "off phono");
    EXPECT_EQ(device.config[0][5].line, false);
}

TEST_F(ChannelSetupTraffic, SlowInterfaceGetsNoPileOfReads)
{
    startConnected();
    const int before = device.polls();
    // While a read is unanswered, further ticks ask nothing more, so five ticks add a single poll.
    for (int i = 0; i < 5; ++i)
        panelTick();
    EXPECT_EQ(device.polls(), before + 1);
}

TEST_F(ChannelSetupTraffic, PendingWriteIsMarkedAndARefusedOneShowsUnknownUntilRead)
{
    startConnected();
    SWL::Switcher& sw = *channel(0).getDirectThruSwitch();
    // Scripts the result of the next write: the interface refuses it.
    device.writeResults = {eResult::eStall};
    click(sw);
    // The asked-for value, marked as not yet confirmed.
    EXPECT_EQ(shown(0), "on line");
    EXPECT_EQ(sw.getAttribute("pending")->toUTF8(), "true");
    device.deliver();
    align();
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgWriteFailed);
    EXPECT_EQ(infoBar().getState(), InfoBar::eStateError);
    // Neither on nor off, and no clicks on a value nobody knows.
    EXPECT_EQ(shown(0), "off line");
    EXPECT_EQ(sw.getAttribute("unknown")->toUTF8(), "true");
    EXPECT_FALSE(sw.isEnabled());
    // The next successful read clears both marks and enables the switch again.
    panelTick();
    device.deliver();
    EXPECT_EQ(shown(0), "off line");
    EXPECT_EQ(sw.getAttribute("unknown")->toUTF8(), "false");
    EXPECT_EQ(sw.getAttribute("pending")->toUTF8(), "false");
    EXPECT_TRUE(sw.isEnabled());
    // The report is timed and gives way to the page's message.
    windowTicks(ControlPanel::kTimedMessageTicks + 1);
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgCurrentPage);
}

TEST_F(ChannelSetupTraffic, PageChosenDuringAReportKeepsItsOwnMessageAfterIt)
{
    startConnected();
    device.writeResults = {eResult::eStall};
    click(*channel(0).getDirectThruSwitch());
    device.deliver();
    align();
    ASSERT_EQ(infoBar().getMessage(), InfoBar::eMsgWriteFailed);
    // The user goes to the startup page while the report shows.
    click(*tab().getStartupButton());
    device.deliver();
    // After the report expires, the bar falls back to the message of the page chosen meanwhile
    // (startup, locked), not to that of the page where the report began.
    windowTicks(ControlPanel::kTimedMessageTicks + 1);
    EXPECT_EQ(tab().getPage(), ChannelSetupTab::ePageStartup);
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgStartupLocked);
    EXPECT_TRUE(find(infoBar(), u"btnLock").isActive());
}

TEST_F(ChannelSetupTraffic, SilentInterfaceIsSaidForAsLongAsItLastsWithNothingShownAsLive)
{
    startConnected();
    // Four failed reads in a row. Each pass waits past the timed-message length to show that the
    // no-answer state is not a timed report and stays while the silence lasts.
    device.readResults = {eResult::eTimeout, eResult::eBackoff, eResult::eBackoff, eResult::eTimeout};
    for (int i = 0; i < 4; ++i) {
        panelTick();
        device.deliver();
        align();
        windowTicks(ControlPanel::kTimedMessageTicks + 1);
        EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgNoAnswer);
        // An empty mode text means neither phono nor line is shown as live.
        EXPECT_EQ(shown(0), "off ");
        EXPECT_FALSE(channel(0).getLineSwitch()->isEnabled());
        EXPECT_EQ(panel->getStatusWordLabel()->getText().toUTF8(), "Not responding");
    }
    // It answers again: everything is read and shown in one poll, and the page speaks again.
    device.config[0][3] = {true, false};
    panelTick();
    device.deliver();
    align();
    EXPECT_EQ(shown(0), "on phono");
    EXPECT_TRUE(channel(0).getLineSwitch()->isEnabled());
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgCurrentPage);
    EXPECT_EQ(panel->getStatusWordLabel()->getText().toUTF8(), "Connected");
    EXPECT_TRUE(device.writes().empty());
}

TEST_F(ChannelSetupTraffic, StartupEditSavedToFlashSurvivesAPowerCycle)
{
    startConnected();
    click(*tab().getStartupButton());
    // Opening the startup page reads it at once with a poll of page 1.
    EXPECT_EQ(device.log.back(), "poll 1");
    device.deliver();
    EXPECT_TRUE(tab().isLocked());
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgStartupLocked);
    EXPECT_FALSE(channel(0).getPhonoSwitch()->isEnabled());
    EXPECT_EQ(channel(0).getPhonoSwitch()->getAttribute("isLocked")->toUTF8(), "true");

    click(find(infoBar(), u"btnLock"));
    EXPECT_TRUE(tab().isEditingStartup());
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgStartupUnlocked);
    // Current stays disabled while the startup page is being edited, so the only ways out are
    // save, discard, lock, hide or destroy.
    EXPECT_FALSE(tab().getCurrentButton()->isEnabled());
    device.deliver();
    device.log.clear();

    click(*channel(1).getDirectThruSwitch());
    click(*channel(0).getPhonoSwitch());
    click(find(infoBar(), u"btnSaveSettings"));
    // Each edit is written to the interface as soon as it is clicked; save only adds "store". The
    // page stays in editing until the store is answered.
    EXPECT_EQ(device.log, (Strings{"dt 1 5 on", "mode 1 3 phono", "store"}));
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgStoring);
    EXPECT_TRUE(tab().isEditingStartup());
    device.deliver();

    EXPECT_EQ(tab().getPage(), ChannelSetupTab::ePageCurrent);
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgStored);
    windowTicks(ControlPanel::kTimedMessageTicks + 1);
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgCurrentPage);
    device.powerCycle();
    // After the power cycle, the startup values survive because they came from flash.
    EXPECT_TRUE(device.config[1][5].directThru);
    EXPECT_FALSE(device.config[1][3].line);
}

TEST_F(ChannelSetupTraffic, SaveTakesClicksOnlyWhileEveryStartupValueIsKnown)
{
    startConnected();
    unlockStartup();
    EXPECT_TRUE(infoBar().isSaveEnabled());
    // A timed-out write leaves one startup value unknown, which disables Save.
    device.writeResults = {eResult::eTimeout};
    click(*channel(0).getDirectThruSwitch());
    device.deliver();
    align();
    EXPECT_FALSE(infoBar().isSaveEnabled());
    device.log.clear();
    // Calling the handler directly sends nothing either, so the guard is in onSave and not only on
    // the button.
    tab().onSave();
    EXPECT_TRUE(device.log.empty());
    // A read that answers confirms the value again.
    panelTick();
    device.deliver();
    align();
    EXPECT_TRUE(infoBar().isSaveEnabled());
}

TEST_F(ChannelSetupTraffic, FailedStoreIsShownAndThePageStaysUnlockedForAnotherTry)
{
    startConnected();
    unlockStartup();
    click(*channel(0).getDirectThruSwitch());
    device.deliver();
    // The store fails while the written edit stays on the interface. Flash keeps its old value and
    // the page stays unlocked so Save can be clicked again.
    device.storeResults = {eResult::eStall};
    click(find(infoBar(), u"btnSaveSettings"));
    device.deliver();
    EXPECT_TRUE(tab().isEditingStartup());
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgStoreFailed);
    EXPECT_TRUE(find(infoBar(), u"btnSaveSettings").isActive());
    EXPECT_FALSE(device.flash[3].directThru);

    click(find(infoBar(), u"btnSaveSettings"));
    device.deliver();
    EXPECT_TRUE(device.flash[3].directThru);
    EXPECT_EQ(tab().getPage(), ChannelSetupTab::ePageCurrent);
}

// Every way of leaving an edit without SAVE (CANCEL, the lock, hiding the window, the
// window destroyed as the program quits), for an edit of the input mode only, Direct Thru
// only, or both, on either deck: exactly the changed values are written back.
TEST_F(ChannelSetupTraffic, AbandonedStartupEditIsWrittenBackExactlyWhereItChanged)
{
    // deck selects the panel (0 is channel 3, 1 is channel 5); mode and thru say which values the
    // edit flips; restores lists the writes expected on leaving. The edit flips Direct Thru before
    // the mode, yet the restores list the mode first.
    struct Edit
    {
        unsigned deck;
        bool mode;
        bool thru;
        Strings restores;
    };
    // Deck A starts on, phono; Deck B off, line.
    const Edit edits[] = {
        {0, true, false, {"mode 1 3 phono"}},
        {0, false, true, {"dt 1 3 on"}},
        {0, true, true, {"mode 1 3 phono", "dt 1 3 on"}},
        {1, true, false, {"mode 1 5 line"}},
        {1, false, true, {"dt 1 5 off"}},
        {1, true, true, {"mode 1 5 line", "dt 1 5 off"}},
    };
    const char* ways[] = {"cancel", "lock", "hide", "quit"};
    for (const char* way : ways)
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(way) + ", deck " + std::to_string(edit.deck) + (edit.mode ? " mode" : "") +
                         (edit.thru ? " thru" : ""));
            // Each run starts from a fresh device and a fresh panel. flash is set equal to the
            // startup values, so a full write-back means config[1] equals flash again.
            device = ScriptedDevice();
            device.config[1][3] = {true, false};
            device.config[1][5] = {false, true};
            device.flash = device.config[1];
            pane.setRoot(nullptr);
            startConnected();
            unlockStartup();
            ChannelSetupPanel& p = channel(edit.deck);
            if (edit.thru)
                click(*p.getDirectThruSwitch());
            if (edit.mode)
                click(p.getLineSwitch()->getValue() ? *p.getPhonoSwitch() : *p.getLineSwitch());
            device.deliver();
            device.log.clear();
            const std::string w = way;
            if (w == "cancel")
                click(find(infoBar(), u"btnDiscardSettings"));
            else if (w == "lock")
                click(find(infoBar(), u"btnLock"));
            else if (w == "hide")
                panel->onHide();
            else
                panel->onDestroy();
            // The write-back is issued by the leaving action itself, before any answer is
            // delivered.
            EXPECT_EQ(device.writes(), edit.restores);
            device.deliver();
            EXPECT_EQ(device.config[1], device.flash);
            EXPECT_EQ(tab().getPage(), ChannelSetupTab::ePageCurrent);
        }
}

TEST_F(ChannelSetupTraffic, SaveAfterAnAbandonedEditStoresNothingOfIt)
{
    device.config[1][3] = {true, false};
    device.flash = device.config[1];
    startConnected();
    unlockStartup();
    click(*channel(0).getDirectThruSwitch());
    click(*channel(0).getLineSwitch());
    device.deliver();
    click(find(infoBar(), u"btnDiscardSettings"));
    device.deliver();
    unlockStartup();
    // Saving now stores the values the discard restored, so after the power cycle channel 3 is
    // back to Direct Thru on, phono.
    click(find(infoBar(), u"btnSaveSettings"));
    device.deliver();
    device.powerCycle();
    EXPECT_TRUE(device.config[1][3].directThru);
    EXPECT_FALSE(device.config[1][3].line);
}

TEST_F(ChannelSetupTraffic, UnplugDuringAnEditLocksThePageAndThePlugWritesTheEditBack)
{
    device.config[1][5] = {false, true};
    device.flash = device.config[1];
    startConnected();
    unlockStartup();
    click(*channel(1).getDirectThruSwitch());
    device.deliver();
    ASSERT_TRUE(device.config[1][5].directThru);
    // Unplugging ends the edit. onSave then sends nothing, since no interface is there.
    plug(false);
    EXPECT_FALSE(tab().isEditingStartup());
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgNotFound);
    EXPECT_EQ(panel->getStatusWordLabel()->getText().toUTF8(), "Not found");
    device.log.clear();
    tab().onSave();
    EXPECT_TRUE(device.log.empty());

    // The same interface, not power-cycled: it still has the edit, which goes back first.
    plug(true);
    // The replugged interface still holds the Direct Thru edit, so plugging writes it back before
    // anything else is shown as live.
    EXPECT_EQ(device.writes(), Strings{"dt 1 5 off"});
    device.deliver();
    align();
    EXPECT_EQ(device.config[1], device.flash);
    EXPECT_EQ(tab().getPage(), ChannelSetupTab::ePageCurrent);
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgCurrentPage);
    EXPECT_TRUE(channel(1).getDirectThruSwitch()->isEnabled());
}

} // namespace
} // namespace KV::DRV::GUI::Test
