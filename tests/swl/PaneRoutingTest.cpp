// Mouse and key routing of the pane over a small fixture tree:
//
//   root 400x300
//   ├─ A   (0,0)-(100,100)    left button, hover
//   │  └─ A1 (10,10)-(40,40)  left button
//   ├─ B   (200,0)-(300,100)  left button, hover, shows up when dragged off
//   ├─ H   (0,200)-(50,250)   hidden
//   └─ D   (100,200)-(150,250) disabled
//      └─ D1 (0,0)-(20,20)    left button

#include "tests/swl/PaneTestSupport.h"

#include <algorithm>
#include <memory>

namespace KV::SWL::Test {
namespace {

class PaneRouting : public LibFixture
{
protected:
    void SetUp() override
    {
        LibFixture::SetUp();
        pane.setSize({400, 300});
        root = new Probe("root", &log);
        pane.setRoot(root);
        a = add(root, "A", {0, 0, 100, 100}, Widget::kFlagLeftButton | Widget::kFlagCanOver);
        a1 = add(a, "A1", {10, 10, 40, 40}, Widget::kFlagLeftButton);
        b = add(root, "B", {200, 0, 300, 100},
                Widget::kFlagLeftButton | Widget::kFlagCanOver | Widget::kFlagUpWhenDraggedOff);
        h = add(root, "H", {0, 200, 50, 250}, Widget::kFlagLeftButton);
        d = add(root, "D", {100, 200, 150, 250}, Widget::kFlagLeftButton);
        d1 = add(d, "D1", {0, 0, 20, 20}, Widget::kFlagLeftButton);
        h->setVisible(false);
        d->setEnabled(false);
        updateOnce(pane);
        log.clear();
    }
    void TearDown() override
    {
        pane.setRoot(nullptr); // the widgets' regions go back to the pool before it stops
        LibFixture::TearDown();
    }

    Probe* add(Widget* parent, const char* name, GP::Rect rect, std::uint32_t flags)
    {
        auto* p = new Probe(name, &log, rect);
        p->setFlags(flags, true);
        parent->insert(*p);
        return p;
    }

    // The log entries of one widget, without its name.
    Log of(const std::string& name) const
    {
        Log out;
        for (const auto& e : log) {
            if (e.compare(0, name.size() + 1, name + ":") == 0)
                out.push_back(e.substr(name.size() + 1));
        }
        return out;
    }
    // Only its button events (press, release, click, double press, drag).
    Log buttonsOf(const std::string& name) const
    {
        Log out;
        for (const auto& e : of(name)) {
            if (e.ends_with(" left") || e.ends_with(" right") || e.ends_with(" middle"))
                out.push_back(e);
        }
        return out;
    }

    Log log;
    TestPane pane;
    Probe* root = nullptr;
    Probe* a = nullptr;
    Probe* a1 = nullptr;
    Probe* b = nullptr;
    Probe* h = nullptr;
    Probe* d = nullptr;
    Probe* d1 = nullptr;
};

TEST_F(PaneRouting, HoverEntersAndLeavesAcrossSiblingsAndParents)
{
    moveTo(pane, 50, 50);
    EXPECT_EQ(log, (Log{"A:enter"}));
    EXPECT_TRUE(a->isOver());
    EXPECT_EQ(a->lastMouse.x, 50);

    log.clear();
    moveTo(pane, 20, 25); // into the child
    EXPECT_EQ(log, (Log{"A:leave", "A1:enter"}));
    EXPECT_EQ(a1->lastMouse.x, 10); // relative to the receiver
    EXPECT_EQ(a1->lastMouse.y, 15);

    log.clear();
    moveTo(pane, 250, 50); // across to a sibling of the parent
    EXPECT_EQ(log, (Log{"A1:leave", "B:enter"}));
    EXPECT_TRUE(b->isOver());
    EXPECT_FALSE(a->isOver());

    log.clear();
    moveTo(pane, 260, 60); // inside the same widget: nothing new
    EXPECT_TRUE(log.empty());

    log.clear();
    moveTo(pane, 350, 250);
    EXPECT_EQ(log, (Log{"B:leave", "root:enter"}));

    log.clear();
    auto leave = mouseAt(350, 250);
    pane.onMouse(UIA::kEvMouseLeave, &leave);
    EXPECT_EQ(log, (Log{"root:leave"}));
    EXPECT_EQ(pane.getOver(), nullptr);
    EXPECT_EQ(pane.getEntered(), nullptr);
}

TEST_F(PaneRouting, ClickOnlyWhenReleasedOverThePressedWidget)
{
    press(pane, 20, 20);
    EXPECT_TRUE(a1->isDown());
    release(pane, 25, 25);
    EXPECT_EQ(buttonsOf("A1"), (Log{"press left", "click left"}));
    EXPECT_EQ(pane.getDown(), nullptr);

    log.clear();
    press(pane, 20, 20);
    release(pane, 60, 60); // over the parent, not the pressed widget
    EXPECT_EQ(buttonsOf("A1"), (Log{"press left", "release-outside left"}));
    EXPECT_TRUE(of("A").size() >= 1u); // A is entered, but gets no button event
    for (const auto& e : of("A"))
        EXPECT_TRUE(e == "enter" || e == "leave") << e;

    log.clear();
    press(pane, 250, 50);
    release(pane, 380, 280); // outside every button
    EXPECT_EQ(buttonsOf("B"), (Log{"press left", "release-outside left"}));
}

TEST_F(PaneRouting, PressedWidgetCapturesTheMouseWhileDraggedOutside)
{
    press(pane, 250, 50);
    EXPECT_TRUE(b->isDown());

    dragTo(pane, 380, 150); // off the widget
    EXPECT_EQ(of("B"), (Log{"press left", "drag left"}));
    EXPECT_EQ(b->lastMouse.x, 180);
    EXPECT_EQ(b->lastMouse.y, 150);
    EXPECT_FALSE(b->isDown()); // shows up while dragged off
    EXPECT_EQ(pane.getPressedOutside(), b);
    EXPECT_EQ(pane.getOver(), b); // hover does not move while pressed

    dragTo(pane, -30, 500); // off the window: still delivered, relative to B
    EXPECT_EQ(b->lastMouse.x, -230);
    EXPECT_EQ(b->lastMouse.y, 500);
    EXPECT_TRUE(of("A").empty());

    dragTo(pane, 210, 10); // back on it
    EXPECT_TRUE(b->isDown());
    EXPECT_EQ(pane.getPressedOutside(), nullptr);

    dragTo(pane, 380, 150);
    release(pane, 380, 150);
    EXPECT_EQ(of("B").back(), "release-outside left");
    EXPECT_EQ(pane.getDown(), nullptr);
    EXPECT_EQ(pane.getPressedOutside(), nullptr);
    EXPECT_EQ(pane.getOver(), root);
}

TEST_F(PaneRouting, ButtonsMustMatch)
{
    a->setFlags(Widget::kFlagCanFocus, true);
    // Right press on a left-only widget: focus follows, nothing is pressed.
    press(pane, 20, 20, eMouseButton::eRight);
    EXPECT_EQ(pane.getFocus(), a);
    EXPECT_EQ(pane.getDown(), nullptr);
    EXPECT_TRUE(of("A1").empty());

    // A release of another button than the pressed one is ignored.
    press(pane, 20, 20, eMouseButton::eLeft);
    release(pane, 20, 20, eMouseButton::eRight);
    EXPECT_EQ(pane.getDown(), a1);
    release(pane, 20, 20, eMouseButton::eLeft);
    EXPECT_EQ(buttonsOf("A1"), (Log{"press left", "click left"}));
}

TEST_F(PaneRouting, HiddenAndDisabledWidgetsAreSkipped)
{
    moveTo(pane, 20, 220); // over the hidden widget
    press(pane, 20, 220);
    release(pane, 20, 220);
    moveTo(pane, 105, 205); // over the disabled widget's child
    press(pane, 105, 205);
    release(pane, 105, 205);
    EXPECT_TRUE(of("H").empty());
    EXPECT_TRUE(of("D").empty());
    EXPECT_TRUE(of("D1").empty());
    EXPECT_EQ(pane.getOver(), root);

    d->setEnabled(true);
    updateOnce(pane);
    log.clear();
    press(pane, 105, 205);
    release(pane, 105, 205);
    EXPECT_EQ(buttonsOf("D1"), (Log{"press left", "click left"}));
}

TEST_F(PaneRouting, FocusAndInputFollowPressesAndKeysWalkUpTheChains)
{
    a->setFlags(Widget::kFlagCanFocus, true);
    b->setFlags(Widget::kFlagCanFocus, true);
    a1->setFlags(Widget::kFlagCanInput, true);

    press(pane, 20, 20);
    release(pane, 20, 20);
    EXPECT_EQ(pane.getInput(), a1);
    EXPECT_EQ(pane.getFocus(), a); // the nearest widget that can take focus
    EXPECT_TRUE(a->isFocus());
    EXPECT_GT(pane.keyFocusRequests, 0);

    log.clear();
    UIA::KeyEventData key;
    EXPECT_FALSE(pane.onKey(UIA::kEvKeyDown, &key));
    EXPECT_EQ(log, (Log{"A1:key1100", "A:key1100"})); // input chain, then focus chain
    a1->keyResult = true;
    log.clear();
    EXPECT_TRUE(pane.onKey(UIA::kEvKeyDown, &key));
    EXPECT_EQ(log, (Log{"A1:key1100"}));

    log.clear();
    press(pane, 250, 50);
    EXPECT_EQ(pane.getFocus(), b);
    EXPECT_EQ(pane.getPrevFocus(), a);
    EXPECT_EQ(pane.getInput(), nullptr);
    EXPECT_EQ(of("A1"), (Log{"input-"}));
    release(pane, 250, 50);

    // Deactivating the focus widget takes focus and input away.
    b->setActive(false);
    updateOnce(pane);
    EXPECT_EQ(pane.getFocus(), nullptr);
}

TEST_F(PaneRouting, EachClickOfADoubleClickIsSeenOnce)
{
    constexpr auto kDown = eMouseAction::eDown, kUp = eMouseAction::eUp, kDouble = eMouseAction::eDoubleClick;
    const struct
    {
        const char* name;
        std::vector<eMouseAction> actions;
        Log expected;
    } cases[] = {
        // GTK: press, release, press, double press, release.
        {"gtk", {kDown, kUp, kDown, kDouble, kUp}, {"press left", "click left", "double-press left", "click left"}},
        // One double press for the second click, as other platforms report it.
        {"single", {kDown, kUp, kDouble, kUp}, {"press left", "click left", "double-press left", "click left"}},
        // Two separate clicks.
        {"two", {kDown, kUp, kDown, kUp}, {"press left", "click left", "press left", "click left"}},
        // A stray double press while the button is held presses nothing twice.
        {"held", {kDown, kDouble, kUp}, {"press left", "click left"}},
    };
    for (const auto& c : cases) {
        log.clear();
        for (eMouseAction action : c.actions)
            button(pane, 20, 20, eMouseButton::eLeft, action);
        pane.flushPendingPress();
        EXPECT_EQ(buttonsOf("A1"), c.expected) << c.name;
        EXPECT_EQ(pane.getDown(), nullptr) << c.name;
        moveTo(pane, 350, 250); // the next case starts with no click behind it
        moveTo(pane, 20, 20);
        auto leave = mouseAt(0, 0);
        pane.onMouse(UIA::kEvMouseLeave, &leave);
    }

    // A second press held back as a possible double click reaches the widget on the next
    // tick when nothing else follows.
    log.clear();
    press(pane, 20, 20);
    release(pane, 20, 20);
    press(pane, 20, 20);
    EXPECT_EQ(buttonsOf("A1"), (Log{"press left", "click left"}));
    EXPECT_TRUE(pane.hasPendingPress());
    pane.updateWidgetTimers();
    EXPECT_EQ(buttonsOf("A1"), (Log{"press left", "click left", "press left"}));
    EXPECT_TRUE(a1->isDown());
}

TEST_F(PaneRouting, WheelBubblesUpAndGoesNowhereWhileAButtonIsHeld)
{
    UIA::MouseWheelEventData wheel;
    wheel.x = 20;
    wheel.y = 25;
    wheel.delta = 3;
    pane.onWheel(&wheel);
    EXPECT_EQ(log, (Log{"A1:wheel-3@10,15", "A:wheel-3@20,25", "root:wheel-3@20,25"}));

    log.clear();
    press(pane, 250, 50);
    pane.onWheel(&wheel);
    EXPECT_TRUE(log.size() == 1u && log[0] == "B:press left");
}

TEST_F(PaneRouting, WidgetTimersPauseWhileInactiveAndSurviveDeletingHandlers)
{
    a1->setTimer(5);
    pane.updateWidgetTimers();
    pane.updateWidgetTimers();
    a->setActive(false); // the parent: the child is no longer effectively active
    updateOnce(pane);
    for (int i = 0; i < 10; ++i)
        pane.updateWidgetTimers();
    EXPECT_TRUE(of("A1").empty());
    a->setActive(true);
    updateOnce(pane);
    pane.updateWidgetTimers();
    pane.updateWidgetTimers();
    EXPECT_TRUE(of("A1").empty());
    pane.updateWidgetTimers();
    EXPECT_EQ(of("A1"), (Log{"timer"}));
    pane.updateWidgetTimers();
    EXPECT_EQ(pane.getTimerCount(), 0u); // not restarted: removed on the next tick

    // A handler that deletes other widgets with timers due in the same tick.
    log.clear();
    b->setTimer(1);
    d1->setTimer(2);
    h->setTimer(2);
    d->setEnabled(true);
    h->setVisible(true);
    updateOnce(pane);
    b->onTimerFn = [&] {
        delete d;
        d = d1 = nullptr;
        delete h;
        h = nullptr;
    };
    a1->onTimerFn = [&] { a1->setTimer(2); }; // restarting from the handler
    a1->setTimer(1);
    pane.updateWidgetTimers();
    EXPECT_EQ(of("D1"), Log{});
    EXPECT_EQ(of("H"), Log{});
    EXPECT_EQ(pane.getTimer(*a1), 2);
}

// ---- Widgets deleted or removed in the middle of routing ---------------------------

TEST_F(PaneRouting, ClickHandlerDeletingItsOwnWidget)
{
    a1->onMouseFn = [&](unsigned int id, const UIA::MouseEventData&) {
        if (id == widgetMouseId(kEvWidgetClick, eMouseButton::eLeft)) {
            // The handler's own storage goes with the widget: nothing is touched after.
            Probe* self = a1;
            a1 = nullptr;
            delete self;
        }
    };
    moveTo(pane, 20, 20);
    press(pane, 20, 20);
    release(pane, 20, 20);
    EXPECT_EQ(a1, nullptr);
    EXPECT_EQ(a->getChildCount(), 0u);
    EXPECT_EQ(pane.getDown(), nullptr);
    EXPECT_EQ(pane.getOver(), nullptr); // over had moved to the deleted widget...
    updateOnce(pane);                   // ...and the next pass finds the live one below
    EXPECT_EQ(pane.getOver(), a);
    moveTo(pane, 22, 22);
    EXPECT_EQ(pane.getEntered(), a);
}

TEST_F(PaneRouting, HandlersDeletingAParentOrTheRoot)
{
    // A press handler deleting the parent: focus and input handling still run after it.
    a->setFlags(Widget::kFlagCanFocus, true);
    a1->setFlags(Widget::kFlagCanInput, true);
    a1->onMouseFn = [&](unsigned int id, const UIA::MouseEventData&) {
        if (id == widgetMouseId(kEvWidgetPress, eMouseButton::eLeft)) {
            Probe* parent = a;
            a = a1 = nullptr;
            delete parent;
        }
    };
    moveTo(pane, 20, 20);
    press(pane, 20, 20);
    dragTo(pane, 30, 30);
    release(pane, 30, 30);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(pane.getDown(), nullptr);
    EXPECT_EQ(pane.getFocus(), nullptr);
    EXPECT_EQ(pane.getInput(), nullptr);
    EXPECT_EQ(root->getChildCount(), 3u);

    // A leave handler deleting the widget about to be entered.
    b->setFlags(Widget::kFlagCanOver, true);
    moveTo(pane, 250, 50);
    auto* c = new Probe("C", &log, {300, 0, 400, 100});
    root->insert(*c);
    updateOnce(pane);
    b->onMouseFn = [&](unsigned int id, const UIA::MouseEventData&) {
        if (id == UIA::kEvMouseLeave) {
            delete c;
            c = nullptr;
        }
    };
    moveTo(pane, 350, 50);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(pane.getEntered(), nullptr);
    moveTo(pane, 350, 60);
    EXPECT_EQ(pane.getEntered(), root);

    // A click handler deleting the root the pane owns.
    b->onMouseFn = [&](unsigned int id, const UIA::MouseEventData&) {
        if (id == widgetMouseId(kEvWidgetClick, eMouseButton::eLeft))
            delete root;
    };
    press(pane, 250, 50);
    release(pane, 250, 50);
    EXPECT_EQ(pane.getRoot(), nullptr);
    EXPECT_FALSE(pane.onMouse(UIA::kEvMouseMove, std::make_unique<UIA::MouseEventData>().get()));
    updateOnce(pane);
}

TEST_F(PaneRouting, RemovingAWidgetThatHoldsHoverPressCaptureAndFocus)
{
    enum eHow
    {
        kRemove,
        kDelete,
        kMoveToDetachedTree,
        kDeleteParentNotOwned
    };
    for (eHow how : {kRemove, kDelete, kMoveToDetachedTree, kDeleteParentNotOwned}) {
        auto* holder = new Probe("X", &log, {0, 120, 100, 180});
        auto* w = new Probe("W", &log, {0, 0, 100, 60});
        w->setFlags(Widget::kFlagLeftButton | Widget::kFlagCanOver | Widget::kFlagCanFocus | Widget::kFlagCanInput |
                        Widget::kFlagUpWhenDraggedOff,
                    true);
        root->insert(*holder);
        holder->insert(*w, {}, how != kDeleteParentNotOwned);
        updateOnce(pane);
        moveTo(pane, 50, 150);
        press(pane, 50, 150);
        dragTo(pane, 150, 150); // dragged off: pressed outside
        w->setTimer(3);
        ASSERT_EQ(pane.getDown(), w);
        ASSERT_EQ(pane.getPressedOutside(), w);
        ASSERT_EQ(pane.getFocus(), w);
        ASSERT_EQ(pane.getInput(), w);
        ASSERT_EQ(pane.getEntered(), w);

        Probe detached("detached", &log);
        switch (how) {
        case kRemove:
            holder->remove(*w);
            break;
        case kDelete:
            delete w;
            w = nullptr;
            break;
        case kMoveToDetachedTree:
            detached.insert(*w);
            break;
        case kDeleteParentNotOwned:
            delete holder;
            holder = nullptr;
            break;
        }
        EXPECT_EQ(pane.getDown(), nullptr) << how;
        EXPECT_EQ(pane.getPressedOutside(), nullptr) << how;
        EXPECT_EQ(pane.getOver(), nullptr) << how;
        EXPECT_EQ(pane.getFocus(), nullptr) << how;
        EXPECT_EQ(pane.getInput(), nullptr) << how;
        EXPECT_EQ(pane.getEntered(), nullptr) << how;
        EXPECT_EQ(pane.getTimerCount(), 0u) << how;

        // Nothing more reaches the widget from this pane.
        log.clear();
        dragTo(pane, 60, 150);
        release(pane, 60, 150);
        for (int i = 0; i < 4; ++i)
            pane.updateWidgetTimers();
        updateOnce(pane);
        EXPECT_TRUE(of("W").empty()) << how;
        if (w != nullptr) {
            EXPECT_EQ(w->getPane(), nullptr) << how;
            if (how == kMoveToDetachedTree)
                detached.remove(*w);
            delete w;
        }
        delete holder;
        moveTo(pane, 390, 290);
    }
}

} // namespace
} // namespace KV::SWL::Test
