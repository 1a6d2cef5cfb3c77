#pragma once
// One UI timer in the application's timer list, counted down by the master timer's ticks.

#include "uia/src/Timers/HEventTimer.h"

namespace KV::UIA {

class EventTarget;

namespace DETAIL {

class EventTimerSubscription
{
public:
    EventTimerSubscription(HEventTimer handle, unsigned int period, int priority, EventTarget* target) noexcept
        : m_handle(handle), m_period(period), m_remaining(int(period)), m_priority(priority), m_pTarget(target)
    {}

    // Counts `elapsed` off the remaining time and sends kEvTimer when it runs out. A tick
    // that comes more than half a tick late skips the event instead of firing twice.
    void tick(unsigned int elapsed);

    HEventTimer handle() const noexcept { return m_handle; }
    unsigned int period() const noexcept { return m_period; }
    int remaining() const noexcept { return m_remaining; }
    void setRemaining(int ms) noexcept { m_remaining = ms; }
    int priority() const noexcept { return m_priority; }
    EventTarget* target() const noexcept { return m_pTarget; }
    // The target went away while the subscription was busy: nothing more is sent.
    void dropTarget() noexcept { m_pTarget = nullptr; }
    bool isBusy() const noexcept { return m_busy > 0; }
    bool isUnsubscribeRequested() const noexcept { return m_bUnsubscribe; }
    void requestUnsubscribe() noexcept { m_bUnsubscribe = true; }

    // Made during a pass of the master timer: that pass's time is not its time.
    bool m_bSkipPass = false;
    EventTimerSubscription* m_pPrev = nullptr;
    EventTimerSubscription* m_pNext = nullptr;

private:
    HEventTimer m_handle;
    unsigned int m_period;
    int m_remaining;
    int m_priority;
    EventTarget* m_pTarget;
    int m_busy = 0;
    bool m_bUnsubscribe = false;
};

} // namespace DETAIL
} // namespace KV::UIA
