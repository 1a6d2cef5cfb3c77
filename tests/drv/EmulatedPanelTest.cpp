// The control panel on the real client over the emulated bus: the firmware emulator's
// transfer log shows what the panel sends for what the user does. These run under
// umockdev's preload library (their own CTest entry, drv_emulated_panel); elsewhere they are
// skipped.

#include "PanelTestSupport.h"

#include "tests/hdl2/EmulatedBusFixture.h"

namespace KV::DRV::GUI::Test {
namespace {

using Firmware = Emulator::FirmwareEmulator;

class EmulatedPanel : public HDL2::Test::EmulatedBusFixture
{
protected:
    void SetUp() override
    {
        if (!Emulator::EmulatedBus::isPreloaded())
            GTEST_SKIP() << "runs under umockdev-wrapper (CTest entry drv_emulated_panel)";
        ASSERT_TRUE(GP::Lib::init(0x4B565454, u"drv emulated tests"));
        EmulatedBusFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_deck = bus().addDevice();
        m_client = std::make_unique<AudioClient::Device>();
        m_settings = std::make_unique<AudioClient::DeviceSettings>(m_client.get());
        ASSERT_TRUE(m_client->connect([this] { m_settings->onDeviceStatusChanged(); }));
        m_settings->onDeviceStatusChanged();
        panel = new ControlPanel(&host, m_settings.get());
        pane.setSize({1000, 700});
        pane.setRoot(panel, GP::String(u"RootPanel"));
        panel->init();
        align();
        ASSERT_TRUE(settle());
        align();
    }
    void TearDown() override
    {
        pane.setRoot(nullptr);
        panel = nullptr;
        m_settings.reset();
        m_client.reset();
        if (Emulator::EmulatedBus::isPreloaded()) {
            EmulatedBusFixture::TearDown();
            GP::Lib::deInit();
        }
    }

    bool settle()
    {
        const bool done = waitFor([this] { return !m_client->hasPending(); });
        for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
        return done;
    }
    void align()
    {
        GP::Region r;
        pane.update(r);
    }
    void click(SWL::Widget& w)
    {
        align();
        clickInPane(pane, w);
        align();
    }
    Firmware& deck() { return firmware(m_deck); }
    static SWL::Widget& find(SWL::Widget& root, const char16_t* id)
    {
        SWL::Widget* w = PanelFixture::findId(root, GP::String(id));
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // "OUT 2 wIndex 0003" for each vendor write the firmware received.
    std::vector<std::string> vendorWrites()
    {
        std::vector<std::string> out;
        char line[48];
        for (const auto& t : deck().vendorTransferLog())
            if ((t.bmRequestType & 0x80) == 0) {
                std::snprintf(line, sizeof line, "OUT %u wIndex %04X", unsigned(t.bRequest), unsigned(t.wIndex));
                out.push_back(line);
            }
        return out;
    }

    // What the shown page's switches say, deck by deck: "on phono | off line"; "?" where a
    // value is shown as unknown.
    std::string shownPage()
    {
        align();
        std::string out;
        for (unsigned i = 0; i < 2; ++i) {
            ChannelSetupPanel& p = *panel->getChannelSetupTab()->getPanel(i);
            const auto unknown = [](SWL::Switcher* sw) { return sw->getAttribute("unknown")->toUTF8() == "true"; };
            out += i == 0 ? "" : " | ";
            out += unknown(p.getDirectThruSwitch()) ? "?" : p.getDirectThruSwitch()->getValue() ? "on" : "off";
            out += " ";
            out += unknown(p.getPhonoSwitch()) ? "?" : p.getPhonoSwitch()->getValue() ? "phono" : "line";
        }
        return out;
    }
    // The same for the emulated interface's configuration of the shown page.
    std::string emulatorPage()
    {
        const bool startup = panel->getChannelSetupTab()->getPage() == ChannelSetupTab::ePageStartup;
        const Firmware::tConfiguration c = startup ? deck().startup() : deck().current();
        std::string out;
        for (unsigned i = 0; i < 2; ++i) {
            out += i == 0 ? "" : " | ";
            out += c.channels[i].directThru ? "on " : "off ";
            out += c.channels[i].inputMode == 1 ? "phono" : "line";
        }
        return out;
    }
    bool showsEmulator() { return shownPage() == emulatorPage(); }
    InfoBar::eMessageID message() const { return panel->getInfoBar()->getMessage(); }
    std::string statusWord() const { return panel->getStatusWordLabel()->getText().toUTF8(); }
    // Runs the main loop for a while and says whether `invariant` held all along (for
    // "this lasts as long as the fault does", not for timing).
    bool holdsFor(std::chrono::milliseconds span, const std::function<bool()>& invariant)
    {
        bool held = true;
        waitFor(
            [&] {
                held = held && invariant();
                return false;
            },
            span);
        return held;
    }
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = Emulator::EmulatedBus::kDefaultWait)
    {
        return Emulator::EmulatedBus::waitUntil(condition, timeout);
    }
    ChannelSetupTab& tab() { return *panel->getChannelSetupTab(); }
    void unlockStartup()
    {
        click(*tab().getStartupButton());
        ASSERT_TRUE(waitFor([&] { return tab().isLocked() && showsEmulator(); }));
        click(find(*panel->getInfoBar(), u"btnLock"));
        ASSERT_TRUE(tab().isEditingStartup());
        ASSERT_TRUE(settle());
    }

    RecordingHost host;
    SWL::Pane pane;
    ControlPanel* panel = nullptr;
    std::unique_ptr<AudioClient::Device> m_client;
    std::unique_ptr<AudioClient::DeviceSettings> m_settings;
    Emulator::EmulatedBus::tDeviceId m_deck = 0;
};

TEST_F(EmulatedPanel, StartReadsAndWritesNothingThenEachSwitchSendsItsOneRequest)
{
    EXPECT_EQ(panel->getInfoBar()->getMessage(), InfoBar::eMsgCurrentPage);
    EXPECT_FALSE(deck().vendorTransferLog().empty());
    EXPECT_TRUE(vendorWrites().empty());

    ChannelSetupTab& tab = *panel->getChannelSetupTab();
    deck().clearTransferLog();
    click(*tab.getPanel(0)->getPhonoSwitch());
    ASSERT_TRUE(settle());
    click(*tab.getPanel(1)->getDirectThruSwitch());
    ASSERT_TRUE(settle());
    // Input mode (2) and Direct Thru (1) of the current configuration (high byte 0).
    EXPECT_EQ(vendorWrites(), (std::vector<std::string>{"OUT 2 wIndex 0003", "OUT 1 wIndex 0005"}));

    // Unplugged: the error message, and no more traffic.
    ASSERT_TRUE(bus().unplug(m_deck));
    ASSERT_TRUE(waitFor([&] { return panel->getInfoBar()->getMessage() == InfoBar::eMsgNotFound; }));
}

TEST_F(EmulatedPanel, StartupEditSavedSurvivesAPowerCycle)
{
    ChannelSetupTab& tab = *panel->getChannelSetupTab();
    click(*tab.getStartupButton());
    ASSERT_TRUE(settle());
    click(find(*panel->getInfoBar(), u"btnLock"));
    ASSERT_TRUE(settle());
    deck().clearTransferLog();
    click(*tab.getPanel(0)->getDirectThruSwitch());
    ASSERT_TRUE(settle());
    click(find(*panel->getInfoBar(), u"btnSaveSettings"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(vendorWrites(), (std::vector<std::string>{"OUT 1 wIndex 0103", "OUT 16 wIndex 0000"}));
    EXPECT_EQ(tab.getPage(), ChannelSetupTab::ePageCurrent);
    EXPECT_TRUE(deck().flash().channels[0].directThru);
    ASSERT_TRUE(bus().powerCycle(m_deck));
    EXPECT_TRUE(deck().startup().channels[0].directThru);
}

// What the screen shows against what the emulated interface has, under each fault: it is
// either the interface's value or plainly unknown, never a stale value shown as live.
TEST_F(EmulatedPanel, FaultScenarios)
{
    Firmware::tConfiguration base;
    base.channels[0] = {0, false}; // Deck A: line, Direct Thru off
    base.channels[1] = {1, false}; // Deck B: phono, off
    const auto allUnknown = [&] { return shownPage() == "? ? | ? ?"; };
    struct Scenario
    {
        const char* name;
        std::function<void()> run;
    };
    const Scenario scenarios[] = {
        {"hang while idle: said for as long as it lasts",
         [&] {
             deck().hangNext(Firmware::kForever);
             ASSERT_TRUE(waitFor([&] { return message() == InfoBar::eMsgNoAnswer; }));
             // Beyond the back-off and the timed messages' life: still said, nothing live.
             EXPECT_TRUE(holdsFor(std::chrono::milliseconds(9000), [&] {
                 return message() == InfoBar::eMsgNoAnswer && allUnknown() && statusWord() == "Not responding";
             }));
             deck().hangNext(0);
         }},
        {"hang, then a click on Deck B's Direct Thru",
         [&] {
             deck().hangNext(Firmware::kForever);
             click(*tab().getPanel(1)->getDirectThruSwitch());
             ASSERT_TRUE(waitFor([&] { return message() == InfoBar::eMsgNoAnswer; }));
             EXPECT_TRUE(allUnknown()) << shownPage();
             deck().hangNext(0);
         }},
        {"slow 1500, then a click on Deck A's Phono: the late write is found by the next read",
         [&] {
             deck().setAnswerDelay(std::chrono::milliseconds(1500));
             click(*tab().getPanel(0)->getPhonoSwitch());
             ASSERT_TRUE(waitFor([&] { return message() == InfoBar::eMsgNoAnswer; }));
             EXPECT_TRUE(allUnknown()) << shownPage();
             deck().setAnswerDelay(std::chrono::milliseconds(0));
             ASSERT_TRUE(waitFor([&] { return showsEmulator(); })) << shownPage();
             EXPECT_EQ(deck().current().channels[0].inputMode, 1);
             EXPECT_EQ(shownPage().substr(0, 9), "off phono");
         }},
        {"stall during SAVE: the store fails, the edit stays, the flash is untouched",
         [&] {
             unlockStartup();
             click(*tab().getPanel(0)->getDirectThruSwitch());
             ASSERT_TRUE(settle());
             deck().stallNext(1);
             click(find(*panel->getInfoBar(), u"btnSaveSettings"));
             ASSERT_TRUE(waitFor([&] { return message() == InfoBar::eMsgStoreFailed; }));
             EXPECT_TRUE(tab().isEditingStartup());
             EXPECT_EQ(deck().flash(), base);
             click(find(*panel->getInfoBar(), u"btnSaveSettings"));
             ASSERT_TRUE(waitFor([&] { return message() == InfoBar::eMsgStored; }));
             EXPECT_TRUE(deck().flash().channels[0].directThru);
             EXPECT_EQ(tab().getPage(), ChannelSetupTab::ePageCurrent);
         }},
        {"values changed behind the program's back are shown and never written",
         [&] {
             deck().clearTransferLog();
             Firmware::tConfiguration changed = base;
             changed.channels[0] = {1, true};
             deck().setCurrent(changed);
             ASSERT_TRUE(waitFor([&] { return showsEmulator(); })) << shownPage();
             EXPECT_EQ(shownPage(), "on phono | off phono");
             EXPECT_TRUE(vendorWrites().empty());
         }},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        deck().clearFaults();
        deck().setCurrent(base);
        deck().setStartup(base);
        deck().setFlash(base);
        ASSERT_TRUE(waitFor([&] { return tab().getPage() == ChannelSetupTab::ePageCurrent && showsEmulator(); }))
            << shownPage();
        s.run();
        if (HasFatalFailure())
            return;
        deck().clearFaults();
        // Once the fault is over, the screen is the interface's again and says so.
        ASSERT_TRUE(waitFor([&] {
            return showsEmulator() && statusWord() == "Connected" &&
                   (message() == InfoBar::eMsgCurrentPage || message() == InfoBar::eMsgStored);
        })) << shownPage()
            << " / " << emulatorPage();
        EXPECT_EQ(deck().startup(), deck().flash());
    }
}

// Unplugged in the middle of a startup edit and plugged in again, many times: the panel
// never stays on "not found", and the interface never keeps the abandoned edit.
TEST_F(EmulatedPanel, UnplugDuringAnEditThenPlugNeverSticks)
{
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        unlockStartup();
        click(*tab().getPanel(round % 2)->getDirectThruSwitch());
        ASSERT_TRUE(settle());
        ASSERT_NE(deck().startup(), deck().flash());
        ASSERT_TRUE(bus().unplug(m_deck));
        ASSERT_TRUE(waitFor([&] { return message() == InfoBar::eMsgNotFound; }));
        EXPECT_EQ(statusWord(), "Not found");
        ASSERT_TRUE(bus().plug(m_deck));
        ASSERT_TRUE(waitFor([&] {
            return statusWord() == "Connected" && tab().getPage() == ChannelSetupTab::ePageCurrent &&
                   message() == InfoBar::eMsgCurrentPage && showsEmulator() && !m_client->hasPending();
        })) << statusWord()
            << " " << shownPage();
        EXPECT_EQ(deck().startup(), deck().flash());
    }
}

// Clicks still on their way when the interface restarts or is replugged, also while it holds
// its answers back: the queue goes on with the interface that comes back, and the panel reads
// it again.
TEST_F(EmulatedPanel, PowerCycleAmongClicksLeavesNoRequestBehind)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 4 >= 2)
            deck().setAnswerDelay(std::chrono::milliseconds(50));
        click(*tab().getPanel(0)->getDirectThruSwitch());
        click(*tab().getPanel(1)->getPhonoSwitch());
        click(*tab().getPanel(1)->getLineSwitch());
        if (round % 2 == 0)
            ASSERT_TRUE(bus().powerCycle(m_deck));
        else {
            ASSERT_TRUE(bus().unplug(m_deck));
            click(*tab().getPanel(0)->getLineSwitch());
            ASSERT_TRUE(bus().plug(m_deck));
        }
        deck().setAnswerDelay(std::chrono::milliseconds(0));
        click(*tab().getPanel(0)->getPhonoSwitch());
        ASSERT_TRUE(waitFor([&] { return statusWord() == "Connected" && showsEmulator() && !m_client->hasPending(); }))
            << statusWord() << " " << shownPage() << " / " << emulatorPage();
    }
}

} // namespace
} // namespace KV::DRV::GUI::Test
