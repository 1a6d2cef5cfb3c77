// The main window on the test's X server with the real client over the emulated bus: the
// pointer clicks at the widgets' places on screen (XTest), and the firmware emulator's
// transfer log shows what reached the interface. These run under umockdev's preload
// library (their own CTest entry, app_emulated_window); elsewhere they are skipped.

#include "app/ControlPanelWindow.h"
#include "drv/audioclient/AudioClientDevice.h"
#include "drv/audioclient/DeviceSettings.h"
#include "tests/drv/PanelTestSupport.h"
#include "tests/hdl2/EmulatedBusFixture.h"
#include "tests/support/XSession.h"

#include "gp/src/Common/Init_GP.h"
#include "swl/src/Common/Init_SWL.h"
#include "swl/src/Resources/ResourceManager.h"
#include "uia/src/Application/Application.h"
#include "uia/src/Common/Init_UIA.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace KV::Test {
namespace {

using DRV::GUI::InfoBar;
using Firmware = Emulator::FirmwareEmulator;

// Each test builds the full stack on the emulated bus: libraries, bus, one emulated interface, a
// client device, its settings, and the shown main window. Teardown releases them in reverse.
class EmulatedWindow : public HDL2::Test::EmulatedBusFixture
{
protected:
    // The skip comes before any initialisation, so a test that is not preloaded has nothing to
    // undo.
    void SetUp() override
    {
        if (!Emulator::EmulatedBus::isPreloaded())
            GTEST_SKIP() << "runs under umockdev-wrapper (CTest entry app_emulated_window)";
        ASSERT_TRUE(GP::Lib::init(0x4B565454, u"app emulated tests"));
        ASSERT_TRUE(UIA::Lib::init());
        m_app = std::make_unique<UIA::Application>();
        SWL::ResourceManager::setResourcesDir(std::string(KV_BUILD_DIR) + "/CorvidDeckPanel/Resources");
        ASSERT_TRUE(SWL::Lib::init());
        EmulatedBusFixture::SetUp();
        // An ASSERT failing inside the base SetUp only leaves that function, so the check is
        // needed to stop here.
        if (HasFatalFailure())
            return;
        // plugAtStart() decides whether the interface is present when the window starts; the
        // unplugged fixture overrides it.
        m_deck = bus().addDevice(Firmware::tIdentity{}, plugAtStart());
        m_client = std::make_unique<DRV::AudioClient::Device>();
        m_settings = std::make_unique<DRV::AudioClient::DeviceSettings>(m_client.get());
        // Without the interface there is nothing to connect to yet; arrivals are still told.
        m_client->connect([this] { m_settings->onDeviceStatusChanged(); });
        // The callback only fires on a change, so it is called once by hand to bring the settings
        // up to date with the state at start.
        m_settings->onDeviceStatusChanged();
        m_window = ControlPanelWindow::createMain(m_settings.get(), {});
        ASSERT_NE(m_window, nullptr);
        m_window->showPanel(true);
        // Clicks need a mapped, laid-out pane, so setup waits until one is on screen.
        ASSERT_TRUE(pumpUntil([&] { return onScreen(); }));
    }
    void TearDown() override
    {
        // Mirrors the skip in SetUp, which initialised nothing, so there is nothing to release.
        if (!Emulator::EmulatedBus::isPreloaded())
            return;
        // The window goes first while the settings it uses still exist. The client is disconnected
        // before the settings and client are freed, and the bus fixture goes before the libraries.
        if (m_window != nullptr)
            m_window->destroy();
        m_window = nullptr;
        if (m_client != nullptr)
            m_client->disconnect();
        m_settings.reset();
        m_client.reset();
        EmulatedBusFixture::TearDown();
        SWL::Lib::deInit();
        SWL::ResourceManager::setResourcesDir({});
        m_app.reset();
        UIA::Lib::deInit();
        GP::Lib::deInit();
    }
    virtual bool plugAtStart() const { return true; }

    DRV::GUI::ControlPanel& panel() { return *m_window->getPanel(); }
    DRV::GUI::ChannelSetupTab& tab() { return *panel().getChannelSetupTab(); }
    Firmware& deck() { return firmware(m_deck); }
    InfoBar::eMessageID message() { return panel().getInfoBar()->getMessage(); }

    GtkWidget* area() { return KV::Test::findDrawingArea(GTK_WIDGET(m_window->getOSHandle())); }
    bool onScreen()
    {
        GtkWidget* a = area();
        // A hit at pane point (1,1) shows that the pane has laid out its widgets, not just that
        // the area is mapped.
        return a != nullptr && gtk_widget_get_mapped(a) && panel().locate({1, 1}) != nullptr;
    }
    // Where a pane point is on the screen.
    GP::Point screenPoint(GP::Point p)
    {
        GtkWidget* a = area();
        GtkWidget* top = gtk_widget_get_toplevel(a);
        int x = 0, y = 0, ox = 0, oy = 0;
        gtk_widget_translate_coordinates(a, top, p.x, p.y, &x, &y);
        gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
        return {ox + x, oy + y};
    }
    // Moves the real pointer to the middle of the widget and clicks, as a person would.
    void click(SWL::Widget& w)
    {
        // Laid out, shown and enabled: the widget itself (or a part of it) is what is there.
        ASSERT_TRUE(pumpUntil([&] {
            // Walking up from the hit widget accepts a click on any part of w, and rejects a point
            // covered by another widget.
            for (SWL::Widget* hit = panel().locate(centre(w)); hit != nullptr; hit = hit->getParent())
                if (hit == &w)
                    return true;
            return false;
        }));
        const GP::Point p = screenPoint(centre(w));
        // The real pointer moves and clicks button 1 through XTest, so the event arrives the way a
        // person's click would.
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}));
    }
    static GP::Point centre(const SWL::Widget& w)
    {
        // Integer division rounds down: a rect with left 10 and right 21 gives x 15.
        const GP::Rect r = w.getAbsRect();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // "OUT 2 wIndex 0003" for each vendor write, "IN 2 wIndex 0003" for each read.
    std::vector<std::string> vendor(bool writes)
    {
        std::vector<std::string> out;
        char line[48];
        for (const auto& t : deck().vendorTransferLog())
            if (((t.bmRequestType & 0x80) == 0) == writes) {
                // %04X pads wIndex to four hex digits, so 3 prints as 0003. The 48-byte buffer
                // holds the longest line this format can produce.
                std::snprintf(line, sizeof line, "%s %u wIndex %04X", writes ? "OUT" : "IN", unsigned(t.bRequest),
                              unsigned(t.wIndex));
                out.push_back(line);
            }
        return out;
    }
    // The window's pixels as the server shows them.
    std::vector<std::uint32_t> screen()
    {
        // The size comes from the window itself, so the capture covers exactly its client area.
        GtkWidget* top = GTK_WIDGET(m_window->getOSHandle());
        const GP::Point size = m_window->getSize(true);
        return screenPixels(gtk_widget_get_window(top), size.x, size.y);
    }

    std::unique_ptr<UIA::Application> m_app;
    Emulator::EmulatedBus::tDeviceId m_deck = 0;
    std::unique_ptr<DRV::AudioClient::Device> m_client;
    std::unique_ptr<DRV::AudioClient::DeviceSettings> m_settings;
    ControlPanelWindow* m_window = nullptr;
};

TEST_F(EmulatedWindow, StartsReadingOnlyThenEachClickWritesItsOneRequestAndTheScreenFollows)
{
    // The interface's own configuration, different from the panel's empty look.
    Firmware::tConfiguration current;
    // channels[1] is shown by panel 1, and the pump waits until the panel has read that
    // configuration back.
    current.channels[1].inputMode = 1;
    current.channels[1].directThru = true;
    deck().setCurrent(current);
    ASSERT_TRUE(pumpUntil([&] { return tab().getPanel(1)->getPhonoSwitch()->getValue() == 1; }));
    EXPECT_EQ(message(), InfoBar::eMsgCurrentPage);
    // Reads must have happened, and the writes must be empty, since merely showing the interface's
    // state must not write anything.
    EXPECT_FALSE(vendor(false).empty());
    EXPECT_TRUE(vendor(true).empty()) << "polling wrote to the interface";
    EXPECT_EQ(tab().getPanel(1)->getDirectThruSwitch()->getValue(), 1);
    EXPECT_EQ(tab().getPanel(0)->getLineSwitch()->getValue(), 1);

    // Each switch: one write of the current configuration (high byte 0), and the pixels change.
    struct Case
    {
        const char* what;
        SWL::Widget* widget;
        const char* request;
    };
    // Panel 0 is channel 3 and panel 1 is channel 5, the low byte of wIndex. The input-mode
    // switches send request 2 and Direct Thru sends request 1.
    const Case cases[] = {
        {"channel 3 phono", tab().getPanel(0)->getPhonoSwitch(), "OUT 2 wIndex 0003"},
        {"channel 3 line", tab().getPanel(0)->getLineSwitch(), "OUT 2 wIndex 0003"},
        {"channel 5 Direct Thru off", tab().getPanel(1)->getDirectThruSwitch(), "OUT 1 wIndex 0005"},
        {"channel 5 Direct Thru on", tab().getPanel(1)->getDirectThruSwitch(), "OUT 1 wIndex 0005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is cleared for each case so that only this click's writes count, and the
        // screenshot taken first gives the pixels to compare against.
        deck().clearTransferLog();
        const std::vector<std::uint32_t> before = screen();
        click(*c.widget);
        ASSERT_TRUE(pumpUntil([&] { return !vendor(true).empty(); }));
        ASSERT_TRUE(pumpUntil([&] { return screen() != before; }));
        EXPECT_EQ(vendor(true), std::vector<std::string>{c.request});
    }
    // Phono and then line leave channel 0 back at 0. Off and then on leave Direct Thru on.
    EXPECT_EQ(deck().current().channels[0].inputMode, 0);
    EXPECT_TRUE(deck().current().channels[1].directThru);

    // The current configuration is lost over a power cycle; the panel shows the interface's.
    deck().clearTransferLog();
    // While unplugged the panel must disable its controls and write nothing.
    ASSERT_TRUE(bus().unplug(m_deck));
    ASSERT_TRUE(pumpUntil([&] { return message() == InfoBar::eMsgNotFound; }));
    EXPECT_TRUE(pumpUntil([&] { return !tab().getPanel(0)->getPhonoSwitch()->isEnabled(); }));
    EXPECT_TRUE(vendor(true).empty());
}

TEST_F(EmulatedWindow, StartupEditSavedOnceAndKeptCancelledEditWrittenBack)
{
    click(*tab().getStartupButton());
    // The startup page opens locked; the lock button in the info bar unlocks it for editing.
    ASSERT_TRUE(pumpUntil([&] { return message() == InfoBar::eMsgStartupLocked; }));
    click(*DRV::GUI::Test::PanelFixture::findId(*panel().getInfoBar(), GP::String(u"btnLock")));
    ASSERT_TRUE(pumpUntil([&] { return message() == InfoBar::eMsgStartupUnlocked; }));

    // Cancel: the changed value goes back, nothing is stored.
    deck().clearTransferLog();
    click(*tab().getPanel(0)->getDirectThruSwitch());
    ASSERT_TRUE(pumpUntil([&] { return deck().startup().channels[0].directThru; }));
    click(*DRV::GUI::Test::PanelFixture::findId(*panel().getInfoBar(), GP::String(u"btnDiscardSettings")));
    ASSERT_TRUE(pumpUntil([&] { return !deck().startup().channels[0].directThru; }));
    // Both writes use high byte 1 (startup configuration) for channel 3: one from the click and
    // one from the discard writing back the old value, with nothing stored to flash.
    EXPECT_EQ(vendor(true), (std::vector<std::string>{"OUT 1 wIndex 0103", "OUT 1 wIndex 0103"}));
    EXPECT_EQ(deck().flashWrites(), 0u);

    // Save: one store, kept over a power cycle. Cancel went back to the current page.
    click(*tab().getStartupButton());
    ASSERT_TRUE(pumpUntil([&] { return message() == InfoBar::eMsgStartupLocked; }));
    click(*DRV::GUI::Test::PanelFixture::findId(*panel().getInfoBar(), GP::String(u"btnLock")));
    ASSERT_TRUE(pumpUntil([&] { return message() == InfoBar::eMsgStartupUnlocked; }));
    deck().clearTransferLog();
    click(*tab().getPanel(1)->getPhonoSwitch());
    ASSERT_TRUE(pumpUntil([&] { return deck().startup().channels[1].inputMode == 1; }));
    click(*DRV::GUI::Test::PanelFixture::findId(*panel().getInfoBar(), GP::String(u"btnSaveSettings")));
    ASSERT_TRUE(pumpUntil([&] { return deck().flashWrites() == 1; }));
    // The edit writes request 2 for channel 5 in the startup configuration; the save then sends
    // request 16 once, which is the single flash store.
    EXPECT_EQ(vendor(true), (std::vector<std::string>{"OUT 2 wIndex 0105", "OUT 16 wIndex 0000"}));
    // The saved startup configuration must survive the power cycle.
    ASSERT_TRUE(bus().powerCycle(m_deck));
    EXPECT_EQ(deck().startup().channels[1].inputMode, 1);
}

TEST_F(EmulatedWindow, FaultsWhilePollingKeepTheWindowTickingAndWriteNothing)
{
    ASSERT_TRUE(pumpUntil([&] { return message() == InfoBar::eMsgCurrentPage; }));
    // Each kind of fault is tried in turn: four stalled answers, two hung ones, then a 300 ms
    // answer delay.
    for (const char* fault : {"stall", "hang", "slow"}) {
        SCOPED_TRACE(fault);
        deck().clearTransferLog();
        if (std::string(fault) == "stall")
            deck().stallNext(4);
        else if (std::string(fault) == "hang")
            deck().hangNext(2);
        else
            deck().setAnswerDelay(std::chrono::milliseconds(300));
        // The window keeps working meanwhile: a tooltip needs two ticks of its timer.
        panel().getPanelHelp().performContextHelpAction(tab().getStartupButton(), GP::String(u"tick"));
        ASSERT_TRUE(pumpUntil([&] { return panel().getToolTipLabel()->isVisible(); }));
        panel().getPanelHelp().resetContextHelpAction();
        // Polling goes on past the fault, and nothing was written.
        ASSERT_TRUE(pumpUntil([&] { return vendor(false).size() >= 6; }, std::chrono::seconds(60)));
        // Faults and the delay are cleared so the next kind starts from a healthy interface.
        deck().clearFaults();
        deck().setAnswerDelay(std::chrono::milliseconds(0));
        EXPECT_TRUE(vendor(true).empty());
    }
}

TEST_F(EmulatedWindow, HiddenPanelReadsNothingEvenWhenTheInterfaceArrives)
{
    ASSERT_TRUE(pumpUntil([&] { return message() == InfoBar::eMsgCurrentPage; }));
    ASSERT_TRUE(bus().unplug(m_deck));
    ASSERT_TRUE(pumpUntil([&] { return message() == InfoBar::eMsgNotFound; }));
    m_window->showPanel(false);
    ASSERT_TRUE(pumpUntil([&] { return !m_window->isVisible(); }));
    deck().clearTransferLog();
    ASSERT_TRUE(bus().plug(m_deck));
    // Waiting until the client is connected with nothing pending means any read made because of
    // the arrival would already be in the log.
    ASSERT_TRUE(pumpUntil([&] { return m_client->isConnected() && !m_client->hasPending(); }));
    EXPECT_TRUE(vendor(false).empty()) << "read while hidden";

    // Shown again: polling resumes.
    m_window->showPanel(true);
    // Polling resumes on show, and it still writes nothing.
    ASSERT_TRUE(pumpUntil([&] { return message() == InfoBar::eMsgCurrentPage && !vendor(false).empty(); }));
    EXPECT_TRUE(vendor(true).empty());
}

class EmulatedWindowUnplugged : public EmulatedWindow
{
protected:
    // The interface stays unplugged through SetUp, so the window starts with nothing to connect
    // to.
    bool plugAtStart() const override { return false; }
};

TEST_F(EmulatedWindowUnplugged, NoTransfersUntilPluggedThenConnectedAndPolling)
{
    EXPECT_EQ(message(), InfoBar::eMsgNotFound);
    EXPECT_TRUE(pumpUntil([&] { return !tab().getPanel(0)->getPhonoSwitch()->isEnabled(); }));
    // The whole transfer log is checked, not just vendor requests: nothing at all is sent before
    // the plug.
    EXPECT_TRUE(deck().transferLog().empty());
    ASSERT_TRUE(bus().plug(m_deck));
    ASSERT_TRUE(pumpUntil([&] { return message() == InfoBar::eMsgCurrentPage; }));
    EXPECT_TRUE(pumpUntil([&] { return tab().getPanel(0)->getPhonoSwitch()->isEnabled(); }));
    EXPECT_FALSE(vendor(false).empty());
    EXPECT_TRUE(vendor(true).empty());
}

} // namespace
} // namespace KV::Test
