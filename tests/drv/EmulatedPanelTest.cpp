// The control panel on the real client over the emulated bus: the firmware emulator's
// transfer log shows what the panel sends for what the user does. These run under
// umockdev's preload library (their own CTest entry, drv_emulated_panel); elsewhere they are
// skipped.

#include "PanelTestSupport.h"

#include "drv/gui/DeviceLink.h"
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
        m_link = std::make_unique<DeviceLink>(m_client.get());
        ASSERT_TRUE(m_client->connect([this] {
            if (panel != nullptr)
                panel->updateValues();
        }));
        panel = new ControlPanel(&host, m_link.get());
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
        m_link.reset();
        m_client.reset();
        if (Emulator::EmulatedBus::isPreloaded()) {
            EmulatedBusFixture::TearDown();
            GP::Lib::deInit();
        }
    }

    bool settle()
    {
        const bool done = waitFor([this] { return !m_client->hasPending(); });
        for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i)
        {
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
        const GP::Rect r = w.getAbsRect();
        UIA::MouseEventData d;
        d.x = (r.left + r.right) / 2;
        d.y = (r.top + r.bottom) / 2;
        pane.onMouse(UIA::kEvMouseMove, &d);
        d.button = SWL::kButtonLeft;
        d.action = 1;
        pane.onMouse(UIA::kEvMouseButton, &d);
        d.action = 2;
        pane.onMouse(UIA::kEvMouseButton, &d);
        pane.flushPendingPress();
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

    RecordingHost host;
    SWL::Pane pane;
    ControlPanel* panel = nullptr;
    std::unique_ptr<AudioClient::Device> m_client;
    std::unique_ptr<DeviceLink> m_link;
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

} // namespace
} // namespace KV::DRV::GUI::Test
