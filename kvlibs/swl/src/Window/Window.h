#pragma once
// A widget tree in a platform window: the adapter is at once the window W (a standalone
// window or a modal dialog) and the pane that routes its events. Frames come on demand: a
// change that needs painting asks the window for one frame, which runs the update cycle
// (styling and alignment, painting the collected region into the back buffer) and shows
// it; the platform's paint request only shows that buffer. Nothing runs while nothing
// changes: the window has a timer only while a widget timer runs (counted in ticks of
// kTimerPeriod), timed to the soonest one due, and none while the window is off screen,
// so a program hidden in the tray sleeps.

#include "swl/src/Pane/Pane.h"
#include "uia/src/Application/EventData.h"
#include "uia/src/Drawing/DeviceContext.h"
#include "uia/src/Pictures/Picture.h"

#include "gp/src/Region/Region.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace KV::SWL {

template <class W>
class Window : public W, public Pane
{
public:
    static constexpr int kTimerPeriod = 40;
    static constexpr int kTimerPriority = -10;

    // The window's size (content or frame) and the pane's size differ in their arguments;
    // both stay callable on the adapter.
    using Pane::getSize;
    using Pane::setSize;
    using Pane::update;
    using W::getSize;
    using W::setSize;
    using W::update;

    // The back buffer is a picture: the panel drawing puts its pictures only into pictures.
    Window() : m_pCanvas(std::make_unique<UIA::Picture>())
    {
        // Moves with a pressed button arrive as drags, which the pane's press tracking needs.
        W::setWantDragEvents(true);
        setupCursor([this](void* cursor) { W::setCursor(cursor); }, [this] { W::resetCursor(); });
    }

    // The timer goes here too: a window deleted without ever hearing that its platform
    // window went away must not leave a timer that ticks into freed memory.
    ~Window() override
    {
        W::setAccessibleContent(nullptr);
        stopTimer();
        m_updateRegion.clear();
    }

    bool onEvent(unsigned int id, UIA::EventData* data) override
    {
        const bool result = W::onEvent(id, data);
        switch (id) {
        case UIA::kEvTimer:
            if (data == nullptr || static_cast<UIA::TimerEventData*>(data)->timer != m_hTimer)
                return result;
            onTimerDue();
            return true;
        case UIA::kEvWindowFrame:
            onFrame();
            return true;
        case UIA::kEvWindowCreated:
            W::setAccessibleContent(this);
            W::invalidate();
            m_bShown = W::isVisible();
            onSized();
            retime();
            return true;
        case UIA::kEvWindowShown:
            // Nothing was painted while hidden: everything is shown anew.
            m_bShown = true;
            onSized();
            W::invalidate();
            retime();
            return true;
        case UIA::kEvWindowHidden:
            m_bShown = false;
            stopTimer();
            return true;
        case UIA::kEvWindowSized:
            onSized();
            return true;
        case UIA::kEvWindowScaleChanged:
            // On another monitor: everything is drawn anew for it.
            onSized();
            W::invalidate();
            return true;
        case UIA::kEvWindowDestroyed:
            m_bShown = false;
            stopTimer();
            return true;
        case UIA::kEvWindowPaint:
            if (data != nullptr && static_cast<UIA::PaintEventData*>(data)->dc != nullptr)
                static_cast<UIA::PaintEventData*>(data)->dc->updateFromPicture(*m_pCanvas);
            return true;
        case UIA::kEvLoseCapture:
            onLoseCapture();
            return true;
        case UIA::kEvKillFocus:
            onKillFocus();
            return true;
        case UIA::kEvQuerySizeLimits: {
            auto* limits = static_cast<UIA::SizeLimitsEventData*>(data);
            GP::Point minimum;
            GP::Point maximum;
            bool given = false;
            if (limits != nullptr && getMinSize(minimum)) {
                limits->flags |= UIA::SizeLimitsEventData::kMinimumGiven;
                limits->minWidth = minimum.x;
                limits->minHeight = minimum.y;
                given = true;
            }
            if (limits != nullptr && getMaxSize(maximum)) {
                limits->flags |= UIA::SizeLimitsEventData::kMaximumGiven;
                limits->maxWidth = maximum.x;
                limits->maxHeight = maximum.y;
                given = true;
            }
            return given || result;
        }
        case UIA::kEvQueryIdealSize: {
            auto* ideal = static_cast<UIA::IdealSizeEventData*>(data);
            GP::Point size;
            if (ideal != nullptr && getIdealSize(size)) {
                ideal->width = size.x;
                ideal->height = size.y;
                return true;
            }
            return result;
        }
        default:
            return Pane::onEvent(id, data) || result;
        }
    }

    UIA::WindowBase* getWindow() override { return this; }
    void onWantKeyFocus() override { W::setKeyFocus(); }
    UIA::AccessibleSink* getAccessibleSink() override { return W::getAccessibleSink(); }

    const UIA::DeviceContext& getCanvas() const noexcept { return *m_pCanvas; }
    // A platform timer exists: only while a widget timer runs and the window is shown.
    bool hasWindowTimer() const noexcept { return bool(m_hTimer); }
    // Ticks the platform timer is set to (0 without one).
    int getTimerTicks() const noexcept { return m_hTimer ? m_nArmedTicks : 0; }
    // The platform window is on screen (mapped), so frames and timers run.
    bool isShownOnScreen() const noexcept { return m_bShown; }
    // Frames that ran the update cycle, and those of them that painted something.
    unsigned int getFrameCount() const noexcept { return m_uFrames; }
    unsigned int getPaintedFrameCount() const noexcept { return m_uPaintedFrames; }

    void onFrameWanted() override
    {
        if (m_bShown)
            W::requestFrame();
    }
    void onTimersChanged() override
    {
        if (!m_bInTimers)
            retime();
    }

protected:
    // One frame: alignment and what became invalid, then the window is told which parts
    // change, and then they are painted into the back buffer, which the platform shows in
    // this same frame.
    void onFrame()
    {
        ++m_uFrames;
        flushPendingPress();
        Pane::update(m_updateRegion);
        if (m_updateRegion.isEmpty())
            return;
        ++m_uPaintedFrames;
        W::invalidateRegion(m_updateRegion);
        paint(*m_pCanvas, m_updateRegion);
        m_updateRegion.clear();
    }

    // The platform timer came: the widget timers are counted down by what it was set to,
    // then it is timed to the next one due. What the handlers invalidate asks for a frame.
    void onTimerDue()
    {
        m_armedAt = Clock::now();
        m_bInTimers = true;
        updateWidgetTimers(m_nArmedTicks);
        m_bInTimers = false;
        retime();
    }

    // The back buffer has the window's device pixels (its size times its scale); the pane,
    // the layout and every event stay in the window's units.
    void onSized()
    {
        const GP::Point size = W::getSize(true);
        const int scale = W::getScale();
        if (scale != m_pCanvas->getScale())
            m_pCanvas->setScale(scale);
        m_pCanvas->setSize(std::max(size.x, 0) * scale, std::max(size.y, 0) * scale);
        Pane::setSize(size);
        Pane::update(m_updateRegion);
        if (!m_updateRegion.isEmpty())
            W::invalidateRegion(m_updateRegion);
        m_updateRegion.clear();
        if (size.x > 0 && size.y > 0)
            paint(*m_pCanvas, m_updateRegion);
    }

private:
    using Clock = std::chrono::steady_clock;

    // Sets the platform timer to the soonest widget timer. What already passed of the
    // running one is counted off first, so a new short timer does not delay a long one.
    void retime()
    {
        if (!m_bShown) {
            stopTimer();
            return;
        }
        if (m_hTimer) {
            const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_armedAt);
            const int ticks = std::clamp(int(passed.count() / kTimerPeriod), 0, m_nArmedTicks - 1);
            if (ticks > 0) {
                chargeTimers(ticks);
                m_armedAt += std::chrono::milliseconds(ticks * kTimerPeriod);
            }
        }
        const int next = getNextTimerTicks();
        if (next == 0) {
            stopTimer();
            return;
        }
        if (m_hTimer && next == m_nArmedTicks)
            return;
        stopTimer();
        m_hTimer = W::setEventTimer(next * kTimerPeriod, kTimerPriority);
        m_nArmedTicks = next;
        m_armedAt = Clock::now();
    }
    void stopTimer()
    {
        if (m_hTimer) {
            W::killEventTimer(m_hTimer);
            m_hTimer = {};
        }
        m_nArmedTicks = 0;
    }

    UIA::HEventTimer m_hTimer{};
    int m_nArmedTicks = 0;
    Clock::time_point m_armedAt{};
    bool m_bShown = false;
    bool m_bInTimers = false;
    unsigned int m_uFrames = 0;
    unsigned int m_uPaintedFrames = 0;
    std::unique_ptr<UIA::DeviceContext> m_pCanvas;
    GP::Region m_updateRegion;
};

} // namespace KV::SWL
