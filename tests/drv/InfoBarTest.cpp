// The info bar on its own: what each state shows, the message table, and timed messages
// counted in the window's ticks.

#include "PanelTestSupport.h"

#include "drv/gui/InfoBar.h"

namespace KV::DRV::GUI::Test {
namespace {

class InfoBarTest : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        bar = new InfoBar;
        pane.setSize({600, 60});
        pane.setRoot(bar);
        // align() runs a pane update so the bar is laid out before any test reads its children or
        // clicks them by their on-screen rectangles.
        align();
    }
    SWL::Widget& child(const char16_t* id) { return find(*bar, id); }
    std::string text() { return static_cast<SWL::Label&>(child(u"labelInfoMessage")).getText().toUTF8(); }
    // The background attribute names the bar's look, which the tests below expect to be "ok",
    // "error" or "info".
    std::string look() { return bar->getAttribute("background")->toUTF8(); }

    InfoBar* bar = nullptr;
};

TEST_F(InfoBarTest, EachStateShowsItsLookIconAndButtons)
{
    struct Case
    {
        InfoBar::eState state;
        const char* look;
        bool icon, lock, saveCancel;
    };
    // Looks repeat: Info and Locked both use "info", and Unlocked uses "error". Only Unlocked
    // shows save and discard, and only Locked and Unlocked show the lock button.
    const Case cases[] = {
        {InfoBar::eStateOk, "ok", true, false, false},         {InfoBar::eStateError, "error", true, false, false},
        {InfoBar::eStateInfo, "info", false, false, false},    {InfoBar::eStateLocked, "info", false, true, false},
        {InfoBar::eStateUnlocked, "error", false, true, true},
    };
    for (const Case& c : cases) {
        // The trace adds the state's number because the look alone does not tell apart two cases
        // that share "info" or "error".
        SCOPED_TRACE(c.look + std::string(" state ") + std::to_string(c.state));
        // Every case gets the same message and a duration of 0, so only the state changes between
        // cases. The timed tests below use positive durations.
        bar->setState(c.state, InfoBar::eMsgConnected, 0);
        EXPECT_EQ(look(), c.look);
        // The icon attribute is expected to equal the look even in states where the icon itself is
        // inactive.
        EXPECT_EQ(child(u"labelInfoIcon").getAttribute("icon")->toUTF8(), c.look);
        EXPECT_EQ(child(u"labelInfoIcon").isActive(), c.icon);
        EXPECT_EQ(child(u"btnLock").isActive(), c.lock);
        EXPECT_EQ(child(u"btnSaveSettings").isActive(), c.saveCancel);
        EXPECT_EQ(child(u"btnDiscardSettings").isActive(), c.saveCancel);
    }
}

TEST_F(InfoBarTest, LockSelectionFollowsStatesThreeAndFourOnly)
{
    SWL::Widget& lock = child(u"btnLock");
    // Its name says what pressing it does.
    const auto name = [&lock] { return lock.getAccessibleName().toUTF8(); };
    bar->setState(InfoBar::eStateUnlocked, InfoBar::eMsgStartupUnlocked, 0);
    EXPECT_TRUE(lock.isSelected());
    EXPECT_EQ(name(), "Lock startup configuration");
    // Info does not change the selection, so the lock stays selected from the Unlocked state
    // before it. Only Locked clears it.
    bar->setState(InfoBar::eStateInfo, InfoBar::eMsgCurrentPage, 0);
    EXPECT_TRUE(lock.isSelected());
    bar->setState(InfoBar::eStateLocked, InfoBar::eMsgStartupLocked, 0);
    EXPECT_FALSE(lock.isSelected());
    EXPECT_EQ(name(), "Unlock startup configuration");
    EXPECT_FALSE(child(u"btnSaveSettings").isActive());
    // A new message is spoken: the bar is a live region carrying the message.
    EXPECT_TRUE(bar->isAccessibleLive());
    // The spoken description is expected to be the message table's entry for the current message
    // id.
    EXPECT_EQ(bar->getAccessibleDescription(), InfoBar::messages().at(InfoBar::eMsgStartupLocked));
}

TEST_F(InfoBarTest, MessageTableTexts)
{
    bar->setState(InfoBar::eStateError, InfoBar::eMsgNotFound, 0);
    EXPECT_EQ(text(), "No Corvid Deck found. Please make sure that the interface is plugged in.");
    bar->setState(InfoBar::eStateInfo, InfoBar::eMsgCurrentPage, 0);
    EXPECT_EQ(text(),
              "Here you can change the Input Sensitivity and Direct Thru settings. Note that changes made on this tab "
              "will be lost\nafter restarting the device. Please use the Startup tab to set up the default startup "
              "configuration.");
    // An id without a text keeps the text shown.
    bar->setState(InfoBar::eStateOk, static_cast<InfoBar::eMessageID>(99), 0);
    EXPECT_EQ(look(), "ok");
    EXPECT_NE(text().find("Startup tab"), std::string::npos);
    // All twelve ids must have a non-empty entry, and at() throws for any id missing from the
    // table.
    for (InfoBar::eMessageID id :
         {InfoBar::eMsgConnected, InfoBar::eMsgNotFound, InfoBar::eMsgCurrentPage, InfoBar::eMsgStartupLocked,
          InfoBar::eMsgStartupUnlocked, InfoBar::eMsgAccessDenied, InfoBar::eMsgWriteFailed, InfoBar::eMsgStoring,
          InfoBar::eMsgStored, InfoBar::eMsgStoreFailed, InfoBar::eMsgNoAnswer, InfoBar::eMsgRestoreFailed})
        EXPECT_FALSE(InfoBar::messages().at(id).empty()) << id;
}

TEST_F(InfoBarTest, TimedMessageReturnsToTheStateBeforeItAfterDurationPlusOneTicks)
{
    bar->setState(InfoBar::eStateLocked, InfoBar::eMsgStartupLocked, 0);
    bar->setState(InfoBar::eStateError, InfoBar::eMsgWriteFailed, 200);
    EXPECT_FALSE(child(u"btnLock").isActive());
    // With a duration of 200, the timed message is still shown after 200 ticks. The 201st tick
    // brings back the lasting state and message set before it, lock button included.
    windowTicks(200);
    EXPECT_EQ(bar->getMessage(), InfoBar::eMsgWriteFailed);
    windowTicks(1);
    EXPECT_EQ(bar->getMessage(), InfoBar::eMsgStartupLocked);
    EXPECT_EQ(bar->getState(), InfoBar::eStateLocked);
    EXPECT_TRUE(child(u"btnLock").isActive());
    EXPECT_FALSE(bar->isTimedMessageRunning());
}

TEST_F(InfoBarTest, LastingStateDuringATimedMessageStaysWhenTheTimeIsUp)
{
    // The startup page's message, a timed report, then the user goes to the current page:
    // the end of the report must not bring back the startup page's message and its lock.
    bar->setState(InfoBar::eStateLocked, InfoBar::eMsgStartupLocked, 0);
    bar->setState(InfoBar::eStateError, InfoBar::eMsgWriteFailed, 200);
    // A lasting state set while a timed message runs stops the timer at once. After 202 ticks,
    // more than 200 + 1, the current page stays.
    bar->setState(InfoBar::eStateInfo, InfoBar::eMsgCurrentPage, 0);
    EXPECT_EQ(bar->getMessage(), InfoBar::eMsgCurrentPage);
    EXPECT_FALSE(bar->isTimedMessageRunning());
    windowTicks(202);
    EXPECT_EQ(bar->getMessage(), InfoBar::eMsgCurrentPage);
    EXPECT_EQ(bar->getState(), InfoBar::eStateInfo);
    EXPECT_FALSE(child(u"btnLock").isActive());
    // A timed message after it returns to it.
    bar->setState(InfoBar::eStateOk, InfoBar::eMsgStored, 3);
    windowTicks(4);
    EXPECT_EQ(bar->getMessage(), InfoBar::eMsgCurrentPage);
}

TEST_F(InfoBarTest, FirstTimedMessageReturnsToTheTablesFirstEntry)
{
    // No lasting state was set before this, so the return goes to state Ok with the table's first
    // entry, eMsgConnected.
    bar->setState(InfoBar::eStateError, InfoBar::eMsgWriteFailed, 3);
    windowTicks(4);
    EXPECT_EQ(bar->getState(), InfoBar::eStateOk);
    EXPECT_EQ(bar->getMessage(), InfoBar::eMsgConnected);
    EXPECT_EQ(text(), "Interface connected.");
}

TEST_F(InfoBarTest, EndedTimedMessageLeavesTheNewStateInPlace)
{
    bar->setState(InfoBar::eStateInfo, InfoBar::eMsgCurrentPage, 0);
    bar->setState(InfoBar::eStateError, InfoBar::eMsgWriteFailed, 5);
    bar->endTimedMessage();
    // Once the timed message has been ended by hand, 10 ticks (more than 5 + 1) leave the new
    // lasting message in place.
    bar->setState(InfoBar::eStateError, InfoBar::eMsgNotFound, 0);
    windowTicks(10);
    EXPECT_EQ(bar->getMessage(), InfoBar::eMsgNotFound);
}

TEST_F(InfoBarTest, ButtonsCallTheirCallbacks)
{
    std::vector<std::string> calls;
    bar->m_fnLock = [&] { calls.push_back("lock"); };
    bar->m_fnSave = [&] { calls.push_back("save"); };
    bar->m_fnCancel = [&] { calls.push_back("cancel"); };
    // Unlocked is the one state where all three buttons are active, so each click reaches its
    // callback. The vector records the calls in click order.
    bar->setState(InfoBar::eStateUnlocked, InfoBar::eMsgStartupUnlocked, 0);
    click(child(u"btnLock"));
    click(child(u"btnSaveSettings"));
    click(child(u"btnDiscardSettings"));
    EXPECT_EQ(calls, (std::vector<std::string>{"lock", "save", "cancel"}));
}

} // namespace
} // namespace KV::DRV::GUI::Test
