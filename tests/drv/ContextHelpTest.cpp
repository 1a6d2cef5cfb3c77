// Tooltips: the texts, where the label goes near each edge of the window, the delay, and
// switching them off.

#include "PanelTestSupport.h"

namespace KV::DRV::GUI::Test {
namespace {

// Fixture for the tooltip tests. The tooltip label is fixed at 100 x 20 with margins of 4, and the
// help area is 400 x 300, so each expected position below is plain arithmetic on the control's
// rectangle. The target is a label flagged free and inserted under the id "target", and placeAt
// moves it and sizes it directly.
class ContextHelp : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        start();
        // The help object and the tooltip label both come from the started panel, so start() has
        // to run before these two lines.
        help = &panel->getPanelHelp();
        tip = panel->getToolTipLabel();
        // A known label size and margins, as the skin would give them.
        tip->setFitToText(false);
        tip->setSize(100, 20);
        tip->setOuterMargin({4, 4, 4, 4});
        help->setArea(400, 300);
        target = new SWL::Label;
        target->setFlags(SWL::Widget::kFlagFree, true);
        panel->insert(*target, u"target");
    }
    // Puts the control at (x, y) with size w x h and rests the mouse on it.
    GP::Point placeAt(int x, int y, int w, int h)
    {
        target->setPos({x, y});
        target->setMinSize({0, 0});
        target->setSize(w, h);
        align();
        // The reset comes first because a placement that is still pending wins over any later one
        // (see FirstPlacementWinsWhilePending). Without it, every case after the first would get
        // the first case's position.
        help->resetContextHelpAction();
        help->performContextHelpAction(target, GP::String(u"Some help"));
        // The position is already set when performContextHelpAction returns, before any tick makes
        // the label visible.
        return tip->getPos();
    }

    PanelHelp* help = nullptr;
    SWL::Label* tip = nullptr;
    SWL::Label* target = nullptr;
};

// Worked case "middle": the control spans x 100..140, so x = 100 + 40*3/4 + 4 = 134, and it sits
// above at y = 100 - 20 - 4 = 76. At the top edge, above would give 10 - 24 = -14, so the label
// goes below at 30 + 4 = 34.
TEST_F(ContextHelp, TooltipStaysInsideTheWindowOnEverySide)
{
    struct Case
    {
        const char* where;
        GP::Rect control;
        GP::Point expected;
    };
    // Label 100 x 20 with margins of 4, window 400 x 300.
    const Case cases[] = {
        {"middle: above, at three quarters", {100, 100, 140, 120}, {100 + 30 + 4, 100 - 20 - 4}},
        {"top edge: below", {100, 10, 140, 30}, {134, 30 + 4}},
        {"right edge: shifted left", {360, 100, 400, 120}, {400 - 4 - 100, 76}},
        {"left edge outside: held at the margin", {-60, 100, -20, 120}, {4, 76}},
        {"bottom right corner", {380, 290, 400, 300}, {296, 266}},
        // Neither above nor below fits: beside it, never on the control it explains.
        {"tall control at the top: beside it", {10, 0, 30, 300}, {30 + 4, 300 - 4 - 20}},
        {"tall control at the right edge: left of it", {370, 0, 400, 300}, {370 - 4 - 100, 300 - 4 - 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const GP::Point p = placeAt(c.control.left, c.control.top, c.control.width(), c.control.height());
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.x + 100, 400);
        EXPECT_LE(p.y + 20, 300);
        // Two rectangles overlap only when their x ranges and their y ranges both overlap. The
        // label must never hide the control it explains.
        const bool covers =
            p.x < c.control.right && p.x + 100 > c.control.left && p.y < c.control.bottom && p.y + 20 > c.control.top;
        EXPECT_FALSE(covers);
    }
}

// The text is set at once but stays hidden for one help tick and appears on the second. A reset
// hides it again.
TEST_F(ContextHelp, ShownAfterTwoPanelTicksAndHiddenByAReset)
{
    placeAt(100, 100, 40, 20);
    EXPECT_EQ(tip->getText().toUTF8(), "Some help");
    EXPECT_FALSE(tip->isVisible());
    helpTick();
    EXPECT_FALSE(tip->isVisible());
    helpTick();
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(tip->isEnabled());
    help->resetContextHelpAction();
    EXPECT_FALSE(tip->isVisible());
}

// Help string 15 exists but is empty (see TextsOfTheControls). Passing it hides a tooltip that is
// already shown and shows nothing on later ticks.
TEST_F(ContextHelp, EmptyTextShowsNothingAndHidesAShownTooltip)
{
    placeAt(100, 100, 40, 20);
    helpTick();
    helpTick();
    ASSERT_TRUE(tip->isVisible());
    help->performContextHelpAction(target, *help->findHelpString(15));
    EXPECT_FALSE(tip->isVisible());
    helpTick();
    helpTick();
    EXPECT_FALSE(tip->isVisible());
}

// The second request names a different control and text while the first is still pending. Neither
// the position nor the text changes.
TEST_F(ContextHelp, FirstPlacementWinsWhilePending)
{
    placeAt(100, 100, 40, 20);
    const GP::Point first = tip->getPos();
    help->performContextHelpAction(channel(0).getPhonoSwitch(), GP::String(u"Other"));
    EXPECT_EQ(tip->getPos(), first);
    EXPECT_EQ(tip->getText().toUTF8(), "Some help");
}

// Switching tooltips off also drops the one already pending. Switching them back on takes effect
// for the next request without restarting the panel.
TEST_F(ContextHelp, SwitchedOffNothingAppearsNotEvenAPendingOne)
{
    placeAt(100, 100, 40, 20);
    help->enableToolTips(false);
    helpTick();
    helpTick();
    EXPECT_FALSE(tip->isVisible());
    help->performContextHelpAction(target, GP::String(u"Some help"));
    helpTick();
    helpTick();
    EXPECT_FALSE(tip->isVisible());
    // Back on without a restart.
    help->enableToolTips(true);
    help->performContextHelpAction(target, GP::String(u"Some help"));
    helpTick();
    helpTick();
    EXPECT_TRUE(tip->isVisible());
}

TEST_F(ContextHelp, HiddenApplicationKeepsAPendingTooltipHidden)
{
    placeAt(100, 100, 40, 20);
    // With the host reported hidden, four ticks (twice the delay) still leave the pending tooltip
    // invisible.
    host.visible = false;
    for (int i = 0; i < 4; ++i)
        helpTick();
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(ContextHelp, TextsOfTheControls)
{
    const std::pair<unsigned, const char*> texts[] = {
        {10, "Current Configuration: Sets the current (temporary) configuration of the interface."},
        {11, "Startup Configuration: Sets the startup configuration of the interface used when no computer is "
             "connected."},
        {14, "Line Input sensitivity: Select this option if a CD player is connected to this channel."},
        {15, ""},
    };
    for (const auto& [id, text] : texts) {
        const GP::String* found = help->findHelpString(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found->toUTF8(), text);
    }
    // An id with no entry gives a null pointer, unlike id 15, whose entry is present and empty.
    EXPECT_EQ(help->findHelpString(33), nullptr);
}

} // namespace
} // namespace KV::DRV::GUI::Test
