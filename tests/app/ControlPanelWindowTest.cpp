// The main window on the test's X server: made hidden at the panel's own size (the size of
// the panel's stored screenshot, made by the panel tests on a pane of their own), shown
// with the skin, and its close box without a tray item letting the close go ahead.

#include <gtest/gtest.h>

#include "app/ControlPanelWindow.h"

#include "gp/src/Common/Init_GP.h"
#include "swl/src/Common/Init_SWL.h"
#include "swl/src/Resources/ManagerContainer.h"
#include "uia/src/Application/Application.h"
#include "uia/src/Common/Init_UIA.h"

#include "tests/support/Files.h"
#include "tests/support/XSession.h"

#include <memory>
#include <string>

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
        SWL::ManagerContainer::setResourcesDir(std::string(KV_BUILD_DIR) + "/CorvidDeckPanel/Resources");
        ASSERT_TRUE(SWL::Lib::init());
    }
    void TearDown() override
    {
        SWL::Lib::deInit();
        SWL::ManagerContainer::setResourcesDir({});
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

} // namespace
} // namespace KV::Test
