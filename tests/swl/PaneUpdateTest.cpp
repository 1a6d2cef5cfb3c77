// The update cycle: what is invalid is collected once per tick, merged into one region and
// painted into the back buffer; a tick with nothing invalid paints nothing.

#include "tests/swl/PaneTestSupport.h"

#include "uia/src/Drawing/DeviceContext.h"

namespace KV::SWL::Test {
namespace {

constexpr UIA::Colour kRootColour = 0xFF101010;
constexpr UIA::Colour kOld = 0xFF00FF00;
constexpr UIA::Colour kNew = 0xFFFF0000;

class PaneUpdate : public LibFixture
{
protected:
    void SetUp() override
    {
        LibFixture::SetUp();
        pane.setSize({200, 200});
        root = new Probe("root", nullptr);
        root->fill = kRootColour;
        pane.setRoot(root);
        x = add({10, 10, 40, 40});
        y = add({100, 10, 130, 40});
        z = add({10, 100, 40, 130});
        ASSERT_TRUE(pane.runUpdateCycle(canvas, region)); // the first, full paint
        EXPECT_EQ(region.getBoundingRect(), (GP::Rect{0, 0, 200, 200}));
        resetCounts();
    }
    void TearDown() override
    {
        pane.setRoot(nullptr);
        region.clear();
        LibFixture::TearDown();
    }

    Probe* add(GP::Rect rect)
    {
        auto* p = new Probe("w", nullptr, rect);
        p->fill = kOld;
        root->insert(*p);
        return p;
    }
    void resetCounts()
    {
        for (Probe* p : {root, x, y, z})
            p->paintCount = 0;
    }

    TestPane pane;
    UIA::DeviceContext canvas{200, 200};
    GP::Region region;
    Probe* root = nullptr;
    Probe* x = nullptr;
    Probe* y = nullptr;
    Probe* z = nullptr;
};

TEST_F(PaneUpdate, NothingInvalidPaintsNothing)
{
    canvas.fillArea(0, 0, 200, 200, 0xFF123456);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(pane.runUpdateCycle(canvas, region));
        EXPECT_TRUE(region.isEmpty());
    }
    EXPECT_EQ(root->paintCount + x->paintCount + y->paintCount + z->paintCount, 0);
    EXPECT_EQ(canvas.getPixel(20, 20), 0xFF123456u);
}

TEST_F(PaneUpdate, InvalidationsWithinOneTickMergeIntoOneRegion)
{
    x->setInvalid();
    y->setInvalid();
    x->setInvalid();
    y->addInvalidRect({0, 0, 5, 5});
    x->setSelected(true);

    ASSERT_TRUE(pane.runUpdateCycle(canvas, region));
    GP::Region expected(GP::Rect{10, 10, 40, 40});
    expected.addFast({100, 10, 130, 40});
    EXPECT_EQ(region.getRectCount(), expected.getRectCount());
    EXPECT_EQ(region.testRect({10, 10, 40, 40}), GP::Region::kInside);
    EXPECT_EQ(region.testRect({100, 10, 130, 40}), GP::Region::kInside);
    EXPECT_EQ(region.testRect({40, 10, 100, 40}), GP::Region::kOutside);
    EXPECT_EQ(region.getBoundingRect(), (GP::Rect{10, 10, 130, 40}));
    // One paint per invalid widget (and the root beneath them), none for the rest.
    EXPECT_EQ(x->paintCount, 1);
    EXPECT_EQ(y->paintCount, 1);
    EXPECT_EQ(root->paintCount, 1);
    EXPECT_EQ(z->paintCount, 0);

    resetCounts();
    EXPECT_FALSE(pane.runUpdateCycle(canvas, region));
    EXPECT_EQ(x->paintCount, 0);
}

TEST_F(PaneUpdate, AMovedWidgetRepaintsItsOldAndNewArea)
{
    x->setPos({150, 150});
    ASSERT_TRUE(pane.runUpdateCycle(canvas, region));
    EXPECT_EQ(region.testRect({10, 10, 40, 40}), GP::Region::kInside);
    EXPECT_EQ(region.testRect({150, 150, 180, 180}), GP::Region::kInside);
    EXPECT_EQ(region.testRect({100, 10, 130, 40}), GP::Region::kOutside); // y stays
    EXPECT_EQ(x->getClipRect(), (GP::Rect{150, 150, 180, 180}));
    // The old place shows the root again, the new one the widget.
    EXPECT_EQ(canvas.getPixel(20, 20), kRootColour);
    EXPECT_EQ(canvas.getPixel(160, 160), kOld);
    EXPECT_EQ(y->paintCount, 0);
}

TEST_F(PaneUpdate, PaintingStaysInsideTheUpdateRegion)
{
    // Overlapping widget: only the invalid part of the lower one is repainted, and the
    // upper one is painted over it again where the region meets it.
    y->fill = kNew;
    y->addInvalidRect({0, 0, 10, 30}); // left third of y
    ASSERT_TRUE(pane.runUpdateCycle(canvas, region));
    EXPECT_EQ(region.getBoundingRect(), (GP::Rect{100, 10, 110, 40}));
    EXPECT_EQ(canvas.getPixel(105, 20), kNew);
    EXPECT_EQ(canvas.getPixel(115, 20), kOld); // outside the region: untouched
    EXPECT_EQ(y->paintedArea, (GP::Rect{100, 10, 110, 40}));
}

TEST_F(PaneUpdate, AlignmentThatKeepsAskingStopsAfterFivePassesPerUpdate)
{
    x->onAlignFn = [&] { x->setAlign(); };
    x->setAlign();
    x->alignCount = 0;
    ASSERT_TRUE(pane.runUpdateCycle(canvas, region));
    EXPECT_EQ(x->alignCount, Pane::kMaxAlignPasses);
    EXPECT_EQ(region.testRect({10, 10, 40, 40}), GP::Region::kInside); // still painted
}

TEST_F(PaneUpdate, WidgetTimersRunInTheCycleBeforeAlignmentAndPainting)
{
    x->setTimer(2);
    x->onTimerFn = [&] { x->fill = kNew, x->setInvalid(); };
    EXPECT_FALSE(pane.runUpdateCycle(canvas, region));
    EXPECT_TRUE(pane.runUpdateCycle(canvas, region)); // fired, invalidated, painted
    EXPECT_EQ(canvas.getPixel(20, 20), kNew);
    EXPECT_FALSE(pane.runUpdateCycle(canvas, region));

    // A timer asked for before the widget had a pane starts when it is next aligned.
    Probe* late = new Probe("late", nullptr, {0, 0, 5, 5});
    late->setTimer(1);
    EXPECT_EQ(late->getPendingTimer(), 1);
    root->insert(*late);
    pane.runUpdateCycle(canvas, region);
    EXPECT_EQ(late->getPendingTimer(), 0);
    EXPECT_EQ(pane.getTimer(*late), 1);
}

} // namespace
} // namespace KV::SWL::Test
