#pragma once
// A widget tree in a platform window: the adapter is at once the window W (a standalone
// window or a modal dialog) and the pane that routes its events. A 40 ms window timer runs
// the update cycle (widget timers, styling and alignment, painting the collected region
// into the back buffer); the platform's paint request only shows that buffer. The timer
// runs only while the window is on screen, so a program hidden in the tray sleeps.

#include "swl/src/Pane/Pane.h"
#include "uia/src/Application/EventData.h"
#include "uia/src/Drawing/DeviceContext.h"
#include "uia/src/Pictures/Picture.h"
#include "uia/src/Windows/WindowImpl.h"

#include "gp/src/Region/Region.h"

#include <algorithm>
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
    using W::getSize;
    using Pane::getSize;
    using W::setSize;
    using Pane::setSize;
    using W::update;
    using Pane::update;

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
            onTick();
            return true;
        case UIA::kEvWindowCreated:
            W::setAccessibleContent(this);
            W::invalidate();
            if (W::isVisible())
                startTimer();
            onSized();
            return true;
        case UIA::kEvWindowShown:
            // Nothing was painted while hidden: everything is shown anew.
            startTimer();
            onSized();
            W::invalidate();
            return true;
        case UIA::kEvWindowHidden:
            stopTimer();
            return true;
        case UIA::kEvWindowSized:
            onSized();
            return true;
        case UIA::kEvWindowDestroyed:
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
    bool hasWindowTimer() const noexcept { return bool(m_hTimer); }

protected:
    // One tick: widget timers, then alignment and what became invalid, then the window is
    // told which parts change, and only then are they painted into the back buffer (the
    // paint request they cause comes later, through the loop).
    void onTick()
    {
        flushPendingPress();
        updateWidgetTimers();
        Pane::update(m_updateRegion);
        if (m_updateRegion.isEmpty())
            return;
        W::invalidateRegion(m_updateRegion);
        paint(*m_pCanvas, m_updateRegion);
        m_updateRegion.clear();
    }

    void onSized()
    {
        const GP::Point size = W::getSize(true);
        m_pCanvas->setSize(std::max(size.x, 0), std::max(size.y, 0));
        Pane::setSize(size);
        Pane::update(m_updateRegion);
        if (!m_updateRegion.isEmpty())
            W::invalidateRegion(m_updateRegion);
        m_updateRegion.clear();
        if (size.x > 0 && size.y > 0)
            paint(*m_pCanvas, m_updateRegion);
    }

private:
    void startTimer()
    {
        if (!m_hTimer)
            m_hTimer = W::setEventTimer(kTimerPeriod, kTimerPriority);
    }
    void stopTimer()
    {
        if (m_hTimer) {
            W::killEventTimer(m_hTimer);
            m_hTimer = {};
        }
    }

    UIA::HEventTimer m_hTimer{};
    std::unique_ptr<UIA::DeviceContext> m_pCanvas;
    GP::Region m_updateRegion;
};

} // namespace KV::SWL
