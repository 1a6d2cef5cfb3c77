// The window adapter: frames on demand (what asks for one, what a frame paints and what it
// invalidates), resizes, the platform timer that exists only while a widget timer runs
// (hidden windows, deletion without the destroyed event), modal dialogs on the real X
// server, and the context-help notifications.

#include "tests/swl/PaneTestSupport.h"

#include "swl/src/Controls/Button.h"
#include "swl/src/Window/Dialog.h"
#include "swl/src/Pane/HelpManager.h"
#include "swl/src/Window/Window.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Common/Init_UIA.h"
#include "uia/src/Windows/Window.h"

#include "tests/support/XSession.h"

#include <memory>
#include <string>
#include <vector>

namespace KV::SWL::Test {
namespace {

using KV::Test::pumpFor;
using KV::Test::pumpUntil;

// A window that is only what the adapter asks of it, so that the adapter's own steps can be
// watched: sizes the test sets (0 included, which no real window reports) and every
// invalidation it receives.
class FakeWindow : public UIA::WindowBase
{
public:
    GP::Point getSize(bool) const { return size; }
    bool isVisible() const { return visible; }
    void invalidate() { ++fullInvalidations; }
    void requestFrame() { ++frameRequests; }
    void invalidateRegion(const GP::Region& region)
    {
        invalidated.push_back(region.getBoundingRect());
        invalidatedArea += region.getBoundingRect().width() * region.getBoundingRect().height();
    }

    GP::Point size{120, 80};
    bool visible = true;
    int fullInvalidations = 0;
    int frameRequests = 0;
    std::vector<GP::Rect> invalidated;
    int invalidatedArea = 0;
};

using FakeAdapter = Window<FakeWindow>;

class AdapterFixture : public AppFixture
{
protected:
    // A root filling the window and one child, created and painted once.
    void build(FakeAdapter& w)
    {
        root = new Probe("root", nullptr);
        root->fill = 0xFF202020;
        w.setRoot(root);
        child = new Probe("child", nullptr, {10, 10, 30, 20});
        child->fill = 0xFF00FF00;
        root->insert(*child);
        UIA::EmptyEventData none;
        w.sendEvent(UIA::kEvWindowCreated, &none);
        frame(w);
        resetCounts(w);
    }
    static void frame(FakeAdapter& w)
    {
        UIA::EmptyEventData none;
        w.sendEvent(UIA::kEvWindowFrame, &none);
    }
    void resetCounts(FakeAdapter& w)
    {
        root->paintCount = child->paintCount = 0;
        w.invalidated.clear();
        w.invalidatedArea = 0;
        w.fullInvalidations = 0;
        w.frameRequests = 0;
    }

    Probe* root = nullptr;
    Probe* child = nullptr;
};

TEST_F(AdapterFixture, InvalidationAsksForOneFrameWhichPaintsOnlyWhatChanged)
{
    FakeAdapter w;
    build(w);
    EXPECT_FALSE(w.hasWindowTimer()); // nothing needs time

    // A frame with nothing to paint paints and invalidates nothing, and asks for no other.
    frame(w);
    EXPECT_EQ(root->paintCount + child->paintCount, 0);
    EXPECT_TRUE(w.invalidated.empty());
    EXPECT_EQ(w.fullInvalidations, 0);
    EXPECT_EQ(w.frameRequests, 0);

    // Many invalidations before the frame: one request, one repaint of that area.
    child->setInvalid();
    child->setInvalid();
    child->setAlign();
    EXPECT_EQ(w.frameRequests, 1);
    EXPECT_EQ(child->paintCount, 0); // nothing is painted before the frame
    frame(w);
    EXPECT_EQ(child->paintCount, 1);
    ASSERT_EQ(w.invalidated.size(), 1u);
    EXPECT_EQ(w.invalidated[0], (GP::Rect{10, 10, 30, 20}));
    EXPECT_EQ(w.getCanvas().getPixel(15, 15), 0xFF00FF00u);
    EXPECT_EQ(w.frameRequests, 1); // and none after it

    // After the frame the next change asks again.
    child->setInvalid();
    EXPECT_EQ(w.frameRequests, 2);
}

TEST_F(AdapterFixture, WidgetTimerFiresFirstAndItsChangeIsAlignedThenPaintedInTheFrame)
{
    FakeAdapter w;
    build(w);
    std::vector<std::string> order;
    child->onAlignFn = [&] { order.push_back("align:" + std::to_string(child->paintCount)); };
    child->onTimerFn = [&] {
        order.push_back("timer");
        child->setAlign();
    };
    child->setTimer(1);
    ASSERT_TRUE(w.hasWindowTimer());
    app->processTimer(); // the platform timer's one tick
    EXPECT_EQ(order, (std::vector<std::string>{"timer"}));
    EXPECT_EQ(w.frameRequests, 1);
    EXPECT_FALSE(w.hasWindowTimer()); // the handler did not start it again
    EXPECT_EQ(child->paintCount, 0);
    frame(w);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "align:0"})); // aligned before painted
    EXPECT_EQ(child->paintCount, 1);
}

TEST_F(AdapterFixture, PlatformTimerRunsOnlyWhileAWidgetAskedForTimeAndForTheSoonest)
{
    FakeAdapter w;
    build(w);
    EXPECT_FALSE(w.hasWindowTimer());
    EXPECT_FALSE(app->hasMasterTimer());

    child->setTimer(20); // a poll
    ASSERT_TRUE(w.hasWindowTimer());
    EXPECT_EQ(w.getTimerTicks(), 20);
    EXPECT_EQ(app->getTimerPeriods(), (std::vector<unsigned int>{20 * FakeAdapter::kTimerPeriod}));
    root->setTimer(3); // a tooltip's delay: the timer comes for it first
    EXPECT_EQ(w.getTimerTicks(), 3);
    root->setTimer(0);
    EXPECT_EQ(w.getTimerTicks(), 20);
    child->setTimer(0);
    EXPECT_FALSE(w.hasWindowTimer());
    EXPECT_FALSE(app->hasMasterTimer()); // the loop has nothing to wake up for
}

TEST_F(AdapterFixture, ResizeRepaintsWholeTreeButNothingAtZeroSize)
{
    FakeAdapter w;
    build(w);
    UIA::WindowSizedEventData sized;

    w.size = {0, 80};
    w.sendEvent(UIA::kEvWindowSized, &sized);
    EXPECT_EQ(root->paintCount + child->paintCount, 0);
    EXPECT_EQ(w.getSize(), (GP::Point{0, 80}));
    EXPECT_TRUE(w.getCanvas().isEmpty());
    app->processTimer();
    EXPECT_EQ(root->paintCount + child->paintCount, 0);

    w.size = {60, 40};
    w.sendEvent(UIA::kEvWindowSized, &sized);
    EXPECT_GT(root->paintCount, 0);
    EXPECT_EQ(w.getCanvas().getWidth(), 60);
    EXPECT_EQ(w.getCanvas().getHeight(), 40);
    EXPECT_EQ(w.getCanvas().getPixel(50, 30), 0xFF202020u);
}

TEST_F(AdapterFixture, HiddenWindowAsksForNoFramesAndRunsNoTimerAndTheAdapterTakesItsTimerAlong)
{
    auto w = std::make_unique<FakeAdapter>();
    build(*w);
    child->setTimer(20);
    ASSERT_TRUE(app->hasMasterTimer());

    UIA::EmptyEventData none;
    w->sendEvent(UIA::kEvWindowHidden, &none);
    EXPECT_FALSE(w->hasWindowTimer());
    EXPECT_FALSE(app->hasMasterTimer());
    child->setInvalid();
    child->setTimer(5);
    EXPECT_EQ(w->frameRequests, 0);
    EXPECT_FALSE(w->hasWindowTimer());

    w->sendEvent(UIA::kEvWindowShown, &none);
    EXPECT_TRUE(w->hasWindowTimer());
    EXPECT_GT(root->paintCount, 0); // shown again: painted in full
    EXPECT_GT(w->fullInvalidations, 0);

    // Deleted while its platform window never reported going away.
    w.reset();
    EXPECT_TRUE(app->getTimerPeriods().empty());
    EXPECT_FALSE(app->hasMasterTimer());
    app->processTimer(); // the sanitizer build reports a tick into freed memory
}

// ---- On the X server -------------------------------------------------------------------

class TreeWindow : public Window<UIA::StandaloneWindow>
{};

class TreeDialog : public Dialog
{
public:
    bool onEvent(unsigned int id, UIA::EventData* data) override
    {
        if (id == UIA::kEvTimer)
            ++ticks;
        if (id == UIA::kEvWindowFrame)
            ++frames;
        return Dialog::onEvent(id, data);
    }
    int ticks = 0;
    int frames = 0;
};

TEST_F(AdapterFixture, HiddenStandaloneWindowRunsNoTimerAndRepaintsInFullWhenShown)
{
    auto* w = new TreeWindow;
    w->setAutoDelete(true);
    UIA::Window::CreateData data;
    data.creationFlags = UIA::Window::CreateData::kUseSize | UIA::Window::CreateData::kContentSize;
    data.rect = {0, 0, 160, 90};
    ASSERT_TRUE(w->create(data));
    root = new Probe("root", nullptr);
    root->fill = 0xFF303030;
    w->setRoot(root);
    root->setTimer(50);
    EXPECT_FALSE(w->hasWindowTimer()); // made hidden

    w->show(true);
    ASSERT_TRUE(pumpUntil([&] { return w->hasWindowTimer() && root->paintCount > 0; }));
    EXPECT_EQ(w->getSize(true), (GP::Point{160, 90}));

    // A change on screen asks the frame clock for a frame, which paints it.
    const unsigned int painted = w->getPaintedFrameCount();
    root->paintCount = 0;
    root->setInvalid();
    ASSERT_TRUE(pumpUntil([&] { return w->getPaintedFrameCount() > painted && root->paintCount > 0; }));
    // With nothing changing no more frames come.
    pumpFor(std::chrono::milliseconds(150));
    const unsigned int frames = w->getFrameCount();
    pumpFor(std::chrono::milliseconds(150));
    EXPECT_EQ(w->getFrameCount(), frames);

    w->show(false);
    ASSERT_TRUE(pumpUntil([&] { return !w->hasWindowTimer(); }));
    EXPECT_FALSE(app->hasMasterTimer());
    root->paintCount = 0;
    w->show(true);
    ASSERT_TRUE(pumpUntil([&] { return w->hasWindowTimer() && root->paintCount > 0; }));
    w->destroy(); // auto-delete: gone with its platform window
}

TEST_F(AdapterFixture, ModalDialogReturnsEndDialogResultWhileItsUpdateCycleRuns)
{
    TreeDialog dialog;
    root = new Probe("root", nullptr);
    root->fill = 0xFF404040;
    dialog.setRoot(root); // no size yet: the dialog opens at 400 x 100
    GP::Point sizeWhileOpen;
    int paintsWhileOpen = 0;
    // A widget timer of three ticks, then it ends the dialog.
    root->setTimer(3);
    root->onTimerFn = [&] {
        sizeWhileOpen = dialog.getSize(true);
        paintsWhileOpen = root->paintCount;
        dialog.endDialog(7);
    };
    UIA::Dialog::CreateData data;
    data.creationFlags = UIA::Dialog::CreateData::kUsePosition;
    data.rect = {20, 30, 0, 0};
    EXPECT_EQ(dialog.doDialog(data), 7);
    EXPECT_EQ(dialog.ticks, 1); // one platform timer for the three ticks
    EXPECT_GT(paintsWhileOpen, 0);
    EXPECT_EQ(sizeWhileOpen, (GP::Point{400, 100}));
    EXPECT_EQ(dialog.getImpl(), nullptr);
    pumpFor(std::chrono::milliseconds(50));
}

// ---- Context help ----------------------------------------------------------------------

class RecordingHelp : public HelpManager
{
public:
    void onGUIEvent(eGUIEvent event) override { log.push_back("gui" + std::to_string(int(event))); }
    void performContextHelpAction(const Widget* widget, const GP::String& text) override
    {
        const auto* probe = dynamic_cast<const Probe*>(widget);
        log.push_back((probe != nullptr ? probe->m_name : std::string("widget")) + ":" + GP::wstrToUTF8(text));
    }
    void resetContextHelpAction() override { log.push_back("reset"); }
    std::vector<std::string> log;
};

class ContextHelp : public LibFixture
{
protected:
    void SetUp() override
    {
        LibFixture::SetUp();
        pane.setSize({200, 100});
        root = new Probe("root", nullptr);
        pane.setRoot(root);
        outer = new Probe("outer", nullptr, {0, 0, 200, 100});
        root->insert(*outer);
        panel = new Probe("panel", nullptr, {10, 10, 110, 60});
        outer->insert(*panel);
        label = new Probe("label", nullptr, {5, 5, 45, 25});
        panel->insert(*label);
        outer->setHelpId(3);
        panel->setHelpId(12);
        help.addHelpString(3, GP::String(u"outer text"));
        updateOnce(pane);
        pane.setHelpManager(&help);
    }
    void TearDown() override
    {
        pane.setRoot(nullptr);
        LibFixture::TearDown();
    }

    TestPane pane;
    RecordingHelp help;
    Probe* root = nullptr;
    Probe* outer = nullptr;
    Probe* panel = nullptr;
    Probe* label = nullptr;
};

TEST_F(ContextHelp, WidgetUnderTheMouseWithTheFirstHelpIdFoundGoingUp)
{
    // Id 12 has no text yet: reset, although the outer widget's id has one.
    moveTo(pane, 20, 20);
    help.addHelpString(12, GP::String(u"panel text"));
    moveTo(pane, 21, 20);
    moveTo(pane, 150, 80); // only the outer widget's id on the way
    label->setHelpId(-1);
    root->setHelpId(-1);
    auto leave = mouseAt(150, 80);
    pane.onMouse(UIA::kEvMouseLeave, &leave);
    EXPECT_EQ(help.log, (std::vector<std::string>{"reset", "label:panel text", "outer:outer text", "reset"}));

    // Without a help manager nothing is told, and nothing breaks.
    pane.setHelpManager(nullptr);
    help.log.clear();
    moveTo(pane, 20, 20);
    pane.onMouse(UIA::kEvMouseLeave, &leave);
    EXPECT_TRUE(help.log.empty());
}

TEST_F(ContextHelp, ButtonClickTellsTheHelpManagerBeforeItsSignal)
{
    auto* button = new Button;
    outer->insert(*button);
    button->style(GP::String(), nullptr);
    button->setPos({120, 10});
    button->setSize({40, 20});
    updateOnce(pane);
    button->setClickSignal([&](const Button::tSignalData*) { help.log.push_back("click"); });
    moveTo(pane, 130, 15);
    help.log.clear();
    press(pane, 130, 15);
    release(pane, 130, 15);
    EXPECT_EQ(help.log, (std::vector<std::string>{"gui0", "click"}));

    pane.setHelpManager(nullptr);
    help.log.clear();
    pane.flushPendingPress();
    press(pane, 130, 15);
    release(pane, 130, 15);
    pane.flushPendingPress();
    EXPECT_EQ(help.log, (std::vector<std::string>{"click"}));
}

} // namespace
} // namespace KV::SWL::Test
