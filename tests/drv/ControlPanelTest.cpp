// The control panel: the connection as the info bar and the controls show it, reads only
// while the application is visible, the start tab, the about screen and the overlays.

#include "PanelTestSupport.h"

#include "gp/src/Translation/GetTextLoader.h"

#include <filesystem>

namespace KV::DRV::GUI::Test {
namespace {

// The interface is reported missing before start(), so the three panel ticks must send nothing.
// The info bar shows the not-found error with the "error" background, and the controls are
// disabled.
TEST_F(PanelFixture, WithoutTheInterfaceNothingIsAskedAndTheErrorIsShown)
{
    device.connected = false;
    start();
    for (int i = 0; i < 3; ++i)
        panelTick();
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(infoBar().getState(), InfoBar::eStateError);
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgNotFound);
    EXPECT_EQ(infoBar().getAttribute("background")->toUTF8(), "error");
    EXPECT_FALSE(channel(0).getPhonoSwitch()->isEnabled());
    EXPECT_FALSE(tab().getCurrentButton()->isEnabled());
    EXPECT_EQ(shown(0), "off ");
    // The page's own messages do not cover the connection problem.
    tab().lockChannelSetupPage(true);
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgNotFound);
}

TEST_F(PanelFixture, PlugAndUnplugChangeMessageControlsAndSwitches)
{
    device.connected = false;
    // Configuration 0 (current), interface channel 3: Direct Thru on, line off (phono). Panel
    // channel 0 shows it as "on phono" once it is read.
    device.config[0][3] = {true, false};
    start();

    plug(true);
    EXPECT_EQ(tab().getPage(), ChannelSetupTab::ePageCurrent);
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgCurrentPage);
    // Plugging in queues exactly one poll of configuration 0. The switches change only after
    // deliver() answers it and align() lays out again.
    EXPECT_EQ(device.log, std::vector<std::string>{"poll 0"});
    device.deliver();
    align();
    EXPECT_TRUE(channel(0).getPhonoSwitch()->isEnabled());
    EXPECT_EQ(shown(0), "on phono");

    EXPECT_EQ(panel->getStatusWordLabel()->getText().toUTF8(), "Connected");
    EXPECT_EQ(panel->getFirmwareLabel()->getText().toUTF8(), "Firmware 1.04");
    EXPECT_EQ(panel->getSerialLabel()->getText().toUTF8(), "Serial CD-00042");

    // Unplugging clears the firmware label to empty and disables the switches again.
    plug(false);
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgNotFound);
    EXPECT_EQ(panel->getStatusWordLabel()->getText().toUTF8(), "Not found");
    EXPECT_EQ(panel->getFirmwareLabel()->getText().toUTF8(), "");
    EXPECT_FALSE(channel(0).getPhonoSwitch()->isEnabled());
    EXPECT_EQ(shown(0), "off ");
}

TEST_F(PanelFixture, InterfaceWithoutAccessRightsSaysHowToFixIt)
{
    device.connected = false;
    // The interface counts as not connected but access-denied. The message must include the
    // install-udev make target that fixes the rule.
    device.accessDenied = true;
    start();
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgAccessDenied);
    const std::string text = InfoBar::messages().at(InfoBar::eMsgAccessDenied).toUTF8();
    EXPECT_NE(text.find("make install-udev"), std::string::npos) << text;
    // Once the rule is in place and the interface replugged, it is simply missing.
    EXPECT_EQ(panel->getStatusWordLabel()->getText().toUTF8(), "No access");
    device.accessDenied = false;
    // Clearing the flag and signalling a status change moves the message to not-found, since the
    // interface is still not connected.
    settings.onDeviceStatusChanged();
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgNotFound);
}

TEST_F(PanelFixture, NoReadsWhileThePanelIsHidden)
{
    start();
    device.deliver();
    // Once the panel is hidden, panel ticks poll nothing and the model stops polling. The log is
    // cleared after onHide so that only later traffic counts.
    panel->onHide();
    device.log.clear();
    for (int i = 0; i < 3; ++i)
        panelTick();
    EXPECT_TRUE(device.log.empty());
    EXPECT_FALSE(settings.isPolling());

    // Also not when the interface arrives meanwhile.
    plug(false);
    // A plug event while hidden must not start a read either.
    plug(true);
    panelTick();
    EXPECT_TRUE(device.log.empty());

    // Shown again: read at once, not a poll period later.
    panel->onShow();
    // onShow polls immediately, so one poll of configuration 0 is in the log without any tick.
    EXPECT_EQ(device.log, std::vector<std::string>{"poll 0"});
    EXPECT_TRUE(settings.isPolling());
}

TEST_F(PanelFixture, StartupTabName)
{
    // Matching ignores case but must be exact. "channel", the empty name and unknown names all
    // give -1.
    const std::pair<const char16_t*, int> cases[] = {{u"channels", 0}, {u"CHANNELS", 0}, {u"Channels", 0},
                                                     {u"channel", -1}, {u"", -1},        {u"mixer", -1}};
    for (const auto& [name, expected] : cases) {
        // Each case builds a fresh panel on the same host and settings, so an earlier case cannot
        // leave a tab set for the next.
        ControlPanel p(&host, &settings);
        p.setStartupTab(GP::String(name));
        EXPECT_EQ(p.getStartupTab(), expected) << GP::String(name).toUTF8();
    }
}

TEST_F(PanelFixture, WindowGetsTheContentSizeOnceAfterTheLayout)
{
    start();
    // host.sizes records each size the panel asks the window for. There is one after the first
    // layout, none for a plain tick, and one more after switching to the channel setup tab.
    ASSERT_EQ(host.sizes.size(), 1u);
    EXPECT_GT(host.sizes[0].x, 0);
    EXPECT_GT(host.sizes[0].y, 0);
    panelTick();
    EXPECT_EQ(host.sizes.size(), 1u);
    click(find(*panel, u"btnChannelSetup"));
    EXPECT_EQ(host.sizes.size(), 2u);
}

TEST_F(PanelFixture, AboutScreenLines)
{
    struct Case
    {
        bool connected;
        unsigned short release;
        const char* serial;
        const char* line2;
    };
    const Case cases[] = {
        {true, 0x0104, "CD-00042", "Firmware: 1.04   Device: CD-00042"},
        {true, 0x1230, "X", "Firmware: 12.30   Device: X"},
        {true, 0x0009, "", "Firmware: 0.09   Device: "},
        {false, 0x0104, "CD-00042", "(no device connected)"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line2);
        device.connected = c.connected;
        device.info.releaseNumber = c.release;
        // An empty serial leaves nothing after "Device: ", and the trailing space stays.
        device.info.serialNumber = GP::StringASCII(GP::CharSequence<char>(c.serial));
        panel->onAboutScreenUpdate();
        EXPECT_EQ(panel->getAboutLine1().toUTF8(), "Version 2.1.0");
        EXPECT_EQ(panel->getAboutLine2().toUTF8(), c.line2);
    }
}

TEST_F(PanelFixture, AboutScreenOpensOnceNotOverAnOverlayAndClosesOnAClick)
{
    start();
    SWL::Button& about = *panel->getAboutPanel();
    EXPECT_FALSE(about.isActive());
    click(find(*panel, u"btnAbout"));
    EXPECT_TRUE(about.isActive());
    EXPECT_EQ(about.getAttribute("isSmall")->toUTF8(), "false");
    // The about screen is the full size, not the small variant, and a click anywhere on it closes
    // it.
    EXPECT_EQ(about.getSize(), panel->getSize());
    click(about);
    EXPECT_FALSE(about.isActive());

    // While either overlay is active, showAboutScreen must leave the about screen closed. Each
    // overlay is switched off again so the next one is tested alone.
    for (SWL::Widget* overlay : {static_cast<SWL::Widget*>(panel->getNotificationOverlay()),
                                 static_cast<SWL::Widget*>(panel->getUpdateOverlay())}) {
        overlay->setActive(true);
        panel->showAboutScreen();
        EXPECT_FALSE(about.isActive());
        overlay->setActive(false);
    }
}

TEST_F(PanelFixture, OverlaysStartInactiveAndTheirButtonsCloseThem)
{
    start();
    int both = 0;
    // Both overlays share the id "FWNotification", so the count is 2, not 1.
    for (SWL::Widget* c : panel->getChildren())
        if (c->getId() == GP::String(u"FWNotification")) {
            ++both;
            EXPECT_FALSE(c->isActive());
            EXPECT_EQ(c->getStyle(), "FWOverlayBgBar");
        }
    EXPECT_EQ(both, 2);

    FWNotificationOverlay& notice = *panel->getNotificationOverlay();
    int oks = 0;
    // The OK callback is replaced by a counter, so the test can see that btnOK calls it exactly
    // once.
    notice.m_fnOK = [&] { ++oks; };
    notice.setActive(true);
    // The suppress switch only toggles and must leave the overlay open.
    click(find(notice, u"swSuppressNotification"));
    EXPECT_TRUE(notice.isActive());
    click(find(notice, u"btnOK"));
    EXPECT_FALSE(notice.isActive());
    EXPECT_EQ(oks, 1);

    FWUpdateOverlay& update = *panel->getUpdateOverlay();
    // The upgrade button keeps the update overlay open. Cancel and exit each close it, and the
    // overlay is reopened before each of them.
    for (SWL::Button* b : {update.getCancelButton(), update.getExitButton()}) {
        update.setActive(true);
        click(*update.getUpgradeButton());
        EXPECT_TRUE(update.isActive());
        click(*b);
        EXPECT_FALSE(update.isActive());
    }
}

// The texts come from the application's catalogue of the chosen language. (Each test runs
// in a process of its own, so the language chosen here is this test's alone.)
TEST_F(PanelFixture, TextsInTheChosenLanguage)
{
    // The catalogue bundle is the parent directory of the test resources. initLocale has to run
    // before start() so the widgets are built with the German texts.
    const std::string bundle = std::filesystem::path(KV_TEST_RESOURCES_DIR).parent_path().string();
    GP::GetTextLoader::initLocale(bundle, "de");
    start();
    EXPECT_EQ(static_cast<SWL::Button&>(find(*panel, u"btnChannelSetup")).getText().toUTF8(), "Kan\u00e4le");
    EXPECT_EQ(tab().getCurrentButton()->getText().toUTF8(), "Aktuell");
    panel->onAboutScreenUpdate();
    EXPECT_EQ(panel->getAboutLine2().toUTF8(), "Firmware: 1.04   Ger\u00e4t: CD-00042");
    // Opening the locked startup page and delivering its read makes the info bar show the unlock
    // hint.
    click(*tab().getStartupButton());
    device.deliver();
    const auto& message = static_cast<SWL::Label&>(find(infoBar(), u"labelInfoMessage")).getText();
    EXPECT_EQ(message.toUTF8(), "Klicken Sie auf das Schloss, um \u00c4nderungen vorzunehmen.");
}

// Checks the class names, styles, ids and attributes the skin selects on, with the info bar placed
// inside the tab.
TEST_F(PanelFixture, NamesTheSkinSelectsOn)
{
    start();
    EXPECT_EQ(panel->getClass().toUTF8(), "ControlPanel");
    EXPECT_EQ(panel->getStyle(), "RootPanel");
    EXPECT_EQ(find(*panel, u"labelTitle").getAttribute("device")->toUTF8(), "CDK");
    EXPECT_EQ(find(*panel, u"btnChannelSetup").getAttribute("isTopButton")->toUTF8(), "true");
    EXPECT_EQ(find(*panel, u"btnChannelSetup").getStyle(), "ButtonPanelButton");
    EXPECT_EQ(tab().getClass().toUTF8(), "ChannelSetupTab");
    EXPECT_EQ(channel(1).getClass().toUTF8(), "ChannelSetupPanel");
    EXPECT_EQ(channel(1).getId().toUTF8(), "barChannelSettingsB");
    EXPECT_EQ(channel(1).getStyle(), "ControlPanel");
    EXPECT_EQ(infoBar().getClass().toUTF8(), "InfoBar");
    EXPECT_EQ(infoBar().getParent(), &tab());
    EXPECT_EQ(find(*panel, u"labelToolTip").getStyle(), "ToolTip");
    EXPECT_EQ(find(*panel, u"labelDummyPanel").getStyle(), "DummyPanel");
    // Help ids 10 to 14 are the keys that TextsOfTheControls looks up.
    const std::pair<SWL::Widget*, int> helpIds[] = {
        {tab().getCurrentButton(), 10},    {tab().getStartupButton(), 11},   {channel(0).getDirectThruSwitch(), 12},
        {channel(0).getPhonoSwitch(), 13}, {channel(1).getLineSwitch(), 14},
    };
    for (const auto& [w, id] : helpIds)
        EXPECT_EQ(w->getHelpId(), id);
}

} // namespace
} // namespace KV::DRV::GUI::Test
