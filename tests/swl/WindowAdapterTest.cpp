// The window adapter: the update cycle on the window timer (what it paints and what it
// invalidates), resizes, the timer's life (hidden windows, deletion without the destroyed
// event), modal dialogs on the real X server, and the context-help notifications.

#include "tests/swl/PaneTestSupport.h"

#include "swl/src/Controls/Button.h"
#include "swl/src/Window/Dialog.h"
#include "swl/src/Window/HelpManager.h"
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
    void invalidateRegion(const GP::Region& region)
    {
        invalidated.push_back(region.getBoundingRect());
        invalidatedArea += region.getBoundingRect().width() * region.getBoundingRect().height();
    }

    GP::Point size{120, 80};
    bool visible = true;
    int fullInvalidations = 0;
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
        app->processTimer();
        resetCounts(w);
    }
    void resetCounts(FakeAdapter& w)
    {
        root->paintCount = child->paintCount = 0;
        w.invalidated.clear();
        w.invalidatedArea = 0;
        w.fullInvalidations = 0;
    }

    Probe* root = nullptr;
    Probe* child = nullptr;
};

TEST_F(AdapterFixture, TickPaintsOnlyWhatChangedAndInvalidatesThatOnly)
{
    FakeAdapter w;
    build(w);
    ASSERT_TRUE(w.hasWindowTimer());

    // Nothing changed: nothing painted, nothing invalidated, tick after tick.
    for (int i = 0; i < 3; ++i)
        app->processTimer();
    EXPECT_EQ(root->paintCount + child->paintCount, 0);
    EXPECT_TRUE(w.invalidated.empty());
    EXPECT_EQ(w.fullInvalidations, 0);

    // Many invalidations within one tick cost one repaint of that widget's area.
    child->setInvalid();
    child->setInvalid();
    app->processTimer();
    EXPECT_EQ(child->paintCount, 1);
    ASSERT_EQ(w.invalidated.size(), 1u);
    EXPECT_EQ(w.invalidated[0], (GP::Rect{10, 10, 30, 20}));
    EXPECT_EQ(w.getCanvas().getPixel(15, 15), 0xFF00FF00u);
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

TEST_F(AdapterFixture, TimerStopsWhileHiddenAndWithTheAdapterEvenWithoutDestroyedEvent)
{
    auto w = std::make_unique<FakeAdapter>();
    build(*w);
    ASSERT_TRUE(app->hasMasterTimer());

    UIA::EmptyEventData none;
    w->sendEvent(UIA::kEvWindowHidden, &none);
    EXPECT_FALSE(w->hasWindowTimer());
    // The last UI timer gone: the loop has nothing left to wake up for.
    EXPECT_FALSE(app->hasMasterTimer());

    w->sendEvent(UIA::kEvWindowShown, &none);
    EXPECT_TRUE(w->hasWindowTimer());
    EXPECT_GT(root->paintCount, 0);  // shown again: painted in full
    EXPECT_GT(w->fullInvalidations, 0);

    // Deleted while its platform window never reported going away.
    w.reset();
    EXPECT_TRUE(app->getTimerPeriods().empty());
    EXPECT_FALSE(app->hasMasterTimer());
    app->processTimer();  // the sanitizer build reports a tick into freed memory
}

// ---- On the X server -------------------------------------------------------------------

class TreeWindow : public Window<UIA::StandaloneWindow>
{
};

class TreeDialog : public Dialog
{
public:
    bool onEvent(unsigned int id, UIA::EventData* data) override
    {
        if (id == UIA::kEvTimer)
            ++ticks;
        return Dialog::onEvent(id, data);
    }
    int ticks = 0;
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
    EXPECT_FALSE(w->hasWindowTimer());  // made hidden

    w->show(true);
    ASSERT_TRUE(pumpUntil([&] { return w->hasWindowTimer() && root->paintCount > 0; }));
    EXPECT_EQ(w->getSize(true), (GP::Point{160, 90}));

    w->show(false);
    ASSERT_TRUE(pumpUntil([&] { return !w->hasWindowTimer(); }));
    EXPECT_FALSE(app->hasMasterTimer());
    root->paintCount = 0;
    w->show(true);
    ASSERT_TRUE(pumpUntil([&] { return w->hasWindowTimer() && root->paintCount > 0; }));
    w->destroy();  // auto-delete: gone with its platform window
}

TEST_F(AdapterFixture, ModalDialogReturnsEndDialogResultWhileItsUpdateCycleRuns)
{
    TreeDialog dialog;
    root = new Probe("root", nullptr);
    root->fill = 0xFF404040;
    dialog.setRoot(root);  // no size yet: the dialog opens at 400 x 100
    GP::Point sizeWhileOpen;
    int paintsWhileOpen = 0;
    // A widget timer runs only inside the update cycle: three ticks, then it ends the dialog.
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
    EXPECT_GE(dialog.ticks, 3);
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
    moveTo(pane, 150, 80);  // only the outer widget's id on the way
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
