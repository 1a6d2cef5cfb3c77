/*
 * Gives the widget and pane tests a Probe widget that appends "name:event" strings to a shared log
 * and counts its align and paint calls, plus a TestPane that counts key-focus requests instead of
 * acting on them. The fixtures start the foundation library (AppFixture also the user-interface
 * library and an application) in SetUp and stop them in reverse order in TearDown. The free
 * helpers build mouse records and hand them straight to Pane::onMouse, so tests drive a pane
 * without a window. updateOnce runs Pane::update into a fresh region and returns what it gathered.
 */
#pragma once
// Shared by the widget and pane tests: a probe widget that writes what reaches it into a
// log, a pane without a window, and the foundation library started around each test (the
// regions need its node pool).

#include "gp/src/Common/Init_GP.h"
#include "swl/src/Pane/Pane.h"
#include "swl/src/Widget/Widget.h"
#include "uia/src/Application/Application.h"
#include "uia/src/Common/Init_UIA.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KV::SWL::Test {

using Log = std::vector<std::string>;

// A widget mouse event as the log reads it ("press left", "click left", "enter"), so
// expectations name what happened rather than event numbers.
inline std::string mouseEventName(unsigned int id)
{
    unsigned int base = 0;
    eMouseButton button = eMouseButton::eNone;
    // When the id is not a widget mouse id, splitWidgetMouseId returns false and the plain window
    // events below are tried instead.
    if (splitWidgetMouseId(id, base, button)) {
        // Any base other than the four named ones is logged as "drag".
        const char* kind = base == kEvWidgetPress            ? "press"
                           : base == kEvWidgetReleaseOutside ? "release-outside"
                           : base == kEvWidgetClick          ? "click"
                           : base == kEvWidgetDoublePress    ? "double-press"
                                                             : "drag";
        // Any button other than left or right, eNone included, reads as "middle".
        const char* which = button == eMouseButton::eLeft    ? "left"
                            : button == eMouseButton::eRight ? "right"
                                                             : "middle";
        return std::string(kind) + " " + which;
    }
    switch (id) {
    case UIA::kEvMouseEnter:
        return "enter";
    case UIA::kEvMouseLeave:
        return "leave";
    case UIA::kEvMouseMove:
        return "move";
    default:
        // Unknown ids are logged as their number, so id 42 gives "42".
        return std::to_string(id);
    }
}

class Probe : public Widget
{
public:
    // The rect defaults to empty, so a probe built without one sits at 0,0 with zero size until a
    // test moves or sizes it.
    Probe(std::string name, Log* log, GP::Rect rect = {}) : m_name(std::move(name)), m_pLog(log)
    {
        setPos({rect.left, rect.top});
        setSize({rect.width(), rect.height()});
    }

    const GP::String& getClass() const override
    {
        // Built once on first call, so every Probe returns the same string object.
        static const GP::String s_class(u"Probe");
        return s_class;
    }

    void onMouse(unsigned int id, UIA::MouseEventData* data) override
    {
        // Copied before the callback runs because the callback may delete the widget; data must
        // not be null.
        lastMouse = *data;
        record(mouseEventName(id));
        if (onMouseFn)
            onMouseFn(id, *data); // may delete this widget: nothing after it
    }
    bool onKey(unsigned int id, UIA::KeyEventData*) override
    {
        record("key" + std::to_string(id));
        // Whatever a test stores in keyResult is the answer the pane receives from this widget.
        return keyResult;
    }
    void onWheel(UIA::MouseWheelEventData* data) override
    {
        // A delta of 120 at 5,7 logs "wheel120@5,7"; the base handler still runs afterwards.
        record("wheel" + std::to_string(data->delta) + "@" + std::to_string(data->x) + "," + std::to_string(data->y));
        Widget::onWheel(data);
    }
    void onTimer() override
    {
        record("timer");
        if (onTimerFn)
            onTimerFn();
    }
    // Logs the input state as it is when the call arrives, "input+" or "input-".
    void onInput() override { record(isInput() ? "input+" : "input-"); }
    void onAlign() override
    {
        // Counted before the callback, so a callback that asks for another alignment still has
        // every pass counted.
        ++alignCount;
        if (onAlignFn)
            onAlignFn();
    }
    void onPaint(PaintContext& context) override
    {
        ++paintCount;
        // Keeps only the bounding rect of the area asked for, enough for tests to check how far a
        // repaint reached.
        paintedArea = context.getArea().getBoundingRect();
        // A fill of 0 paints nothing; otherwise the whole widget is filled in its own coordinates
        // from 0,0.
        if (fill != 0)
            context.fillRect({0, 0, getWidth(), getHeight()}, fill);
    }

    std::string m_name;
    // Not owned and may be null, in which case record drops the entry.
    Log* m_pLog;
    UIA::MouseEventData lastMouse;
    std::function<void(unsigned int, const UIA::MouseEventData&)> onMouseFn;
    std::function<void()> onTimerFn;
    std::function<void()> onAlignFn;
    bool keyResult = false;
    int alignCount = 0;
    int paintCount = 0;
    GP::Rect paintedArea;
    UIA::Colour fill = 0;

private:
    void record(const std::string& what)
    {
        if (m_pLog != nullptr)
            m_pLog->push_back(m_name + ":" + what);
    }
};

class TestPane : public Pane
{
public:
    // Only counted, so tests can check how often the pane asked.
    void onWantKeyFocus() override { ++keyFocusRequests; }
    int keyFocusRequests = 0;
};

class LibFixture : public ::testing::Test
{
protected:
    // ASSERT_TRUE in SetUp ends the test before its body when the library does not start.
    void SetUp() override { ASSERT_TRUE(GP::Lib::init(0x4B565454, u"swl tests")); }
    void TearDown() override { GP::Lib::deInit(); }
};

// The foundation and the user-interface library with an application object, for tests
// with windows.
class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GP::Lib::init(0x4B565454, u"swl tests"));
        ASSERT_TRUE(UIA::Lib::init());
        app = std::make_unique<UIA::Application>();
    }
    void TearDown() override
    {
        // The application is destroyed first, while both libraries are still running.
        app.reset();
        UIA::Lib::deInit();
        GP::Lib::deInit();
    }
    std::unique_ptr<UIA::Application> app;
};

inline UIA::MouseEventData mouseAt(int x, int y, eMouseButton button = eMouseButton::eNone,
                                   eMouseAction action = eMouseAction::eNone)
{
    // Fields not set below keep their defaults.
    UIA::MouseEventData d;
    d.x = x;
    d.y = y;
    d.button = button;
    d.action = action;
    return d;
}

// The window's mouse records, as the adapter passes them on.
inline void moveTo(Pane& pane, int x, int y)
{
    auto d = mouseAt(x, y);
    // A move carries no button, so the record keeps eNone from mouseAt.
    pane.onMouse(UIA::kEvMouseMove, &d);
}
inline void dragTo(Pane& pane, int x, int y)
{
    auto d = mouseAt(x, y);
    pane.onMouse(UIA::kEvMouseDrag, &d);
}
inline void button(Pane& pane, int x, int y, eMouseButton b, eMouseAction action)
{
    auto d = mouseAt(x, y, b, action);
    // One record type serves both press and release; the action field tells them apart.
    pane.onMouse(UIA::kEvMouseButton, &d);
}
inline void press(Pane& pane, int x, int y, eMouseButton b = eMouseButton::eLeft)
{
    button(pane, x, y, b, eMouseAction::eDown);
}
inline void release(Pane& pane, int x, int y, eMouseButton b = eMouseButton::eLeft)
{
    button(pane, x, y, b, eMouseAction::eUp);
}

// Aligns (and collects) as a tick would, without painting.
inline GP::Region updateOnce(Pane& pane)
{
    // A new region per call, so what one tick gathers is not added to an earlier one.
    GP::Region r;
    pane.update(r);
    return r;
}

} // namespace KV::SWL::Test
