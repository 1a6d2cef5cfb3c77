// The widget tree: ownership and unlinking, refused cycles, size limits, hit testing.

#include "tests/swl/PaneTestSupport.h"

namespace KV::SWL::Test {
namespace {

using WidgetTree = LibFixture;

TEST_F(WidgetTree, DeletingAChildUnlinksItFromItsParent)
{
    Log log;
    Probe parent("P", &log, {0, 0, 100, 100});
    auto* a = new Probe("a", &log, {0, 0, 10, 10});
    auto* b = new Probe("b", &log, {20, 0, 30, 10});
    parent.insert(*a);
    parent.insert(*b);
    delete a;
    ASSERT_EQ(parent.getChildCount(), 1u);
    EXPECT_EQ(parent.getChild(0), b);
    // Walking the children after the delete must meet only live widgets.
    EXPECT_EQ(parent.locate({25, 5}), nullptr); // never aligned: empty clip
    GP::Region r;
    parent.collectInvalidRegions(r);
    // parent's destructor deletes b; a second delete of a would be caught by the sanitizer.
}

TEST_F(WidgetTree, InsertionRefusesCyclesAndMovesReinsertedChildToTheEnd)
{
    Log log;
    Probe a("a", &log);
    auto* b = new Probe("b", &log);
    auto* c = new Probe("c", &log);
    auto* d = new Probe("d", &log);
    ASSERT_EQ(a.insert(*b), 0);
    ASSERT_EQ(b->insert(*c), 0);
    ASSERT_EQ(b->insert(*d), 1);

    EXPECT_EQ(c->insert(a), -1);  // a is c's grandparent
    EXPECT_EQ(c->insert(*b), -1); // b is c's parent
    EXPECT_EQ(b->insert(*b), -1); // itself
    EXPECT_EQ(b->getParent(), &a);
    EXPECT_EQ(c->getParent(), b);
    EXPECT_EQ(c->getChildCount(), 0u);

    EXPECT_EQ(b->insert(*c, u"again"), 1);
    ASSERT_EQ(b->getChildCount(), 2u);
    EXPECT_EQ(b->getChild(0), d);
    EXPECT_EQ(b->getChild(1), c);
    EXPECT_EQ(c->getId(), GP::String(u"again"));

    // Moving a child to another parent takes it out of the first.
    Probe other("o", &log);
    EXPECT_EQ(other.insert(*d, {}, false), 0);
    EXPECT_EQ(b->getChildCount(), 1u);
    EXPECT_EQ(d->getParent(), &other);
    other.remove(*d);
    delete d;
}

TEST_F(WidgetTree, NotOwnedChildSurvivesItsParentWithoutPaneOrParent)
{
    Log log;
    TestPane pane;
    pane.setSize({200, 200});
    auto* root = new Probe("root", &log);
    pane.setRoot(root);
    auto* parent = new Probe("P", &log, {0, 0, 100, 100});
    auto* child = new Probe("C", &log, {0, 0, 50, 50});
    child->setFlags(Widget::kFlagLeftButton | Widget::kFlagCanFocus | Widget::kFlagCanInput, true);
    root->insert(*parent);
    parent->insert(*child, u"c", false);
    updateOnce(pane);
    press(pane, 10, 10);
    child->setTimer(4);
    ASSERT_EQ(pane.getDown(), child);
    ASSERT_EQ(pane.getFocus(), child);
    ASSERT_EQ(pane.getTimer(*child), 4);

    delete parent;

    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getPane(), nullptr);
    EXPECT_EQ(pane.getDown(), nullptr);
    EXPECT_EQ(pane.getOver(), nullptr);
    EXPECT_EQ(pane.getFocus(), nullptr);
    EXPECT_EQ(pane.getInput(), nullptr);
    EXPECT_EQ(pane.getEntered(), nullptr);
    EXPECT_EQ(pane.getTimer(*child), -1);
    EXPECT_EQ(root->getChildCount(), 0u);

    // The survivor works on its own and reaches no pane.
    child->setTimer(3);
    EXPECT_EQ(child->getPendingTimer(), 3);
    child->setInvalid();
    log.clear();
    release(pane, 10, 10);
    updateOnce(pane);
    pane.updateWidgetTimers();
    for (const auto& e : log)
        EXPECT_NE(e.rfind("C:", 0), 0u) << e;
    delete child;
}

TEST_F(WidgetTree, SizeIsClampedByItsLimitsTheMaximumWinning)
{
    const struct
    {
        GP::Point min, max, request, expected;
    } cases[] = {
        {{40, 0}, {0, 0}, {10, 10}, {40, 10}},  // raised to the minimum, no maximum
        {{40, 0}, {30, 0}, {10, 10}, {30, 10}}, // the maximum wins over the minimum
        {{25, 0}, {25, 0}, {100, 5}, {25, 5}},  // both limits equal: fixed width
        {{0, 0}, {50, 60}, {80, 80}, {50, 60}}, // lowered to the maximum
        {{0, 0}, {-1, 0}, {80, 80}, {80, 80}},  // a maximum below 1 is unlimited
        {{0, 18}, {0, 0}, {-5, -5}, {0, 18}},   // negative requests meet the minimum
    };
    for (const auto& c : cases) {
        Probe w("w", nullptr);
        w.setMinSize(c.min);
        w.setMaxSize(c.max);
        w.setSize(c.request);
        EXPECT_EQ(w.getSize(), c.expected) << c.request.x << "x" << c.request.y;
    }
}

TEST_F(WidgetTree, LocateFindsTheTopmostEnabledVisibleWidget)
{
    Log log;
    TestPane pane;
    pane.setSize({200, 200});
    auto* root = new Probe("root", &log);
    pane.setRoot(root);
    auto* low = new Probe("low", &log, {0, 0, 100, 100});
    auto* high = new Probe("high", &log, {50, 50, 150, 150});
    auto* hidden = new Probe("hidden", &log, {60, 60, 80, 80});
    auto* off = new Probe("off", &log, {0, 150, 50, 200});
    auto* offChild = new Probe("offChild", &log, {0, 0, 10, 10});
    auto* empty = new Probe("empty", &log, {160, 0, 160, 40});
    root->insert(*low);
    root->insert(*high);
    high->insert(*hidden);
    root->insert(*off);
    off->insert(*offChild);
    root->insert(*empty);
    hidden->setVisible(false);
    off->setEnabled(false);
    updateOnce(pane);

    EXPECT_EQ(root->locate({60, 60}), high); // overlapping: the later child
    EXPECT_EQ(root->locate({10, 10}), low);
    EXPECT_EQ(root->locate({65, 65}), high);     // hidden child skipped
    EXPECT_EQ(root->locate({5, 155}), root);     // disabled subtree skipped
    EXPECT_FALSE(offChild->isEnabled());         // parent-enabled cleared by alignment
    EXPECT_EQ(root->locate({160, 10}), root);    // empty widget never hit
    EXPECT_EQ(root->locate({200, 10}), nullptr); // right edge exclusive
    GP::Region opaque;
    EXPECT_FALSE(empty->getOpaqueRegion(opaque));

    off->setEnabled(true);
    updateOnce(pane);
    EXPECT_TRUE(offChild->isEnabled());
    EXPECT_EQ(root->locate({5, 155}), offChild);
}

TEST_F(WidgetTree, UnchangedAttributeRequestsNothing)
{
    TestPane pane;
    pane.setSize({50, 50});
    auto* root = new Probe("root", nullptr);
    pane.setRoot(root);
    root->setAttribute("mode", GP::String(u"on"));
    updateOnce(pane);
    ASSERT_EQ(pane.getRequests(), 0u);

    root->setAttribute("mode", GP::String(u"on"));
    EXPECT_EQ(pane.getRequests(), 0u);
    EXPECT_EQ(root->getInvalidAspects(), 0u);

    root->setAttribute("mode", GP::String(u"off"));
    EXPECT_EQ(pane.getRequests(), unsigned(Pane::kRequestAlign | Pane::kRequestPaint));
    ASSERT_NE(root->getAttribute("mode"), nullptr);
    EXPECT_EQ(*root->getAttribute("mode"), GP::String(u"off"));
    EXPECT_EQ(root->getAttribute("other"), nullptr);
}

} // namespace
} // namespace KV::SWL::Test
