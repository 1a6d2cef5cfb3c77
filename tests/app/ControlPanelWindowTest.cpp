// The main window on the test's X server: made hidden at the panel's own size (the size of
// the panel's stored screenshot, made by the panel tests on a pane of their own), shown
// with the skin, and its close box without a tray item letting the close go ahead.

#include <gtest/gtest.h>

#include "app/ControlPanelWindow.h"
#include "tests/drv/PanelTestSupport.h"

#include "gp/src/Common/Init_GP.h"
#include "swl/src/Common/Init_SWL.h"
#include "swl/src/Resources/ResourceManager.h"
#include "uia/src/Application/Application.h"
#include "uia/src/Common/Init_UIA.h"
#include "uia/src/Menus/StatusBarMenu.h"

#include "tests/support/Files.h"
#include "tests/support/XSession.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KV::Test {
namespace {

// Width and height from a PNG file's header.
GP::Point pngSize(const std::string& path)
{
    const std::string bytes = readFile(path);
    if (bytes.size() < 24)
        return {};
    const auto be = [&](std::size_t at) {
        return int((unsigned char)bytes[at]) << 24 | int((unsigned char)bytes[at + 1]) << 16 |
               int((unsigned char)bytes[at + 2]) << 8 | int((unsigned char)bytes[at + 3]);
    };
    return {be(16), be(20)};
}

class ControlPanelWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GP::Lib::init(0x4B565454, u"app tests"));
        ASSERT_TRUE(UIA::Lib::init());
        app = std::make_unique<UIA::Application>();
        SWL::ResourceManager::setResourcesDir(std::string(KV_BUILD_DIR) + "/CorvidDeckPanel/Resources");
        ASSERT_TRUE(SWL::Lib::init());
    }
    void TearDown() override
    {
        SWL::Lib::deInit();
        SWL::ResourceManager::setResourcesDir({});
        app.reset();
        UIA::Lib::deInit();
        GP::Lib::deInit();
    }

    std::unique_ptr<UIA::Application> app;
};

TEST_F(ControlPanelWindowTest, MadeHiddenAtThePanelsSizeThenShown)
{
    ControlPanelWindow* w = ControlPanelWindow::createMain(nullptr, {});
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    const GP::Point expected = pngSize(std::string(KV_SOURCE_DIR) + "/tests/drv/reference/panel-disconnected.png");
    ASSERT_GT(expected.x, 0);

    // The size was asked for before the window shows; the server reports it once mapped.
    w->showPanel(true);
    EXPECT_TRUE(pumpUntil([&] { return w->isVisible() && w->getSize(true) == expected; }))
        << w->getSize(true).x << " x " << w->getSize(true).y;
    EXPECT_EQ(w->getPanel()->getInfoBar()->getMessage(), DRV::GUI::InfoBar::eMsgNotFound);
    w->destroy();
}

TEST_F(ControlPanelWindowTest, CloseBoxWithoutATrayItemLetsTheCloseGoAhead)
{
    ControlPanelWindow* w = ControlPanelWindow::createMain(nullptr, {});
    ASSERT_NE(w, nullptr);
    w->showPanel(true);
    UIA::QueryEventData query;
    w->onEvent(UIA::kEvQueryClose, &query);
    EXPECT_TRUE(query.ok);
    w->destroy();
}

// What the tray menu offers, as the user reads it: title and command of each row.
std::vector<std::pair<std::string, int>> trayRows(const UIA::StatusBarMenu& menu)
{
    std::vector<std::pair<std::string, int>> rows;
    for (const auto& item : menu.getItems())
        rows.emplace_back(item.separator ? std::string("-") : item.title.toUTF8(), item.commandId);
    return rows;
}

TEST_F(ControlPanelWindowTest, TrayMenuOffersTheOppositeOfThePanelAndNoTrayMeansTheCloseBoxQuits)
{
    ControlPanelWindow* w = ControlPanelWindow::createMain(nullptr, {});
    ASSERT_NE(w, nullptr);
    w->showSystemTray(true);
    UIA::StatusBarMenu* tray = w->getSystemTray();
    ASSERT_NE(tray, nullptr);
    using Rows = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(trayRows(*tray), (Rows{{"Show Control Panel", 40025}, {"-", 0}, {"Quit", 40027}}));
    EXPECT_EQ(tray->getDefaultCommandID(), 40025);
    EXPECT_EQ(tray->getAboutToShowCommandID(), 40029);

    w->showPanel(true);
    EXPECT_EQ(trayRows(*tray), (Rows{{"Hide Control Panel", 40026}, {"-", 0}, {"Quit", 40027}}));
    // The menu about to open is rebuilt by the window itself.
    tray->removeAllItems();
    EXPECT_TRUE(tray->sendCommand(40029));
    EXPECT_EQ(trayRows(*tray), (Rows{{"Hide Control Panel", 40026}, {"-", 0}, {"Quit", 40027}}));

    // The test's X server has no tray: hiding would strand the program, so the close goes on.
    ASSERT_FALSE(tray->isShownByTray());
    UIA::QueryEventData query;
    w->onEvent(UIA::kEvQueryClose, &query);
    EXPECT_TRUE(query.ok);
    w->destroy();
    EXPECT_EQ(UIA::StatusBarMenu::peek() == nullptr || !UIA::StatusBarMenu::peek()->isCreated(), true);
}

TEST_F(ControlPanelWindowTest, RestingTheMouseOnAControlShowsItsTooltipUnlessSwitchedOff)
{
    // Controls of a missing interface are disabled and explain nothing: one is connected.
    DRV::GUI::Test::ScriptedDevice device;
    DRV::AudioClient::DeviceSettings settings(&device);
    ControlPanelWindow* w = ControlPanelWindow::createMain(&settings, {});
    ASSERT_NE(w, nullptr);
    w->showPanel(true);
    ASSERT_TRUE(pumpUntil([&] { return w->isVisible(); }));
    DRV::GUI::ControlPanel* panel = w->getPanel();
    SWL::Label* tip = panel->getToolTipLabel();
    SWL::Button* startup = panel->getChannelSetupTab()->getStartupButton();
    ASSERT_TRUE(startup->isEnabled());
    const GP::Rect button = startup->getAbsRect();
    UIA::MouseEventData move;
    move.x = (button.left + button.right) / 2;
    move.y = (button.top + button.bottom) / 2;
    // The pane finds widgets once the shown window has laid them out.
    ASSERT_TRUE(pumpUntil([&] { return panel->locate({move.x, move.y}) != nullptr; }));

    // Through the window's own event path, as the platform delivers a motion; the panel's
    // ticks come from the window's timer.
    w->onEvent(UIA::kEvMouseMove, &move);
    ASSERT_TRUE(pumpUntil([&] { return tip->isVisible(); }));
    EXPECT_EQ(tip->getText().toUTF8().rfind("Startup Configuration:", 0), 0u) << tip->getText().toUTF8();
    UIA::MouseEventData leave;
    w->onEvent(UIA::kEvMouseLeave, &leave);
    EXPECT_FALSE(tip->isVisible());

    panel->getPanelHelp().enableToolTips(false);
    w->onEvent(UIA::kEvMouseMove, &move);
    EXPECT_FALSE(panel->getPanelHelp().isPending());
    EXPECT_FALSE(tip->isVisible());
    w->destroy();
}

} // namespace
} // namespace KV::Test
