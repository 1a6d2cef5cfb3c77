/*
 * Counts one timer subscription down by each master-timer tick and sends its kEvTimer event when
 * the time runs out.
 */
#include "uia/src/Timers/EventTimerSubscription.h"

#include "uia/src/Application/EventTarget.h"

namespace KV::UIA::DETAIL {

void EventTimerSubscription::tick(unsigned int elapsed)
{
    ++m_busy;
    m_remaining -= int(elapsed);
    if (m_remaining <= 0) {
        // An overshoot above half the tick skips the event: with remaining 5 and elapsed 20,
        // remaining drops to -15, which is over 10, so period 100 leaves 85.
        if (-m_remaining > int(elapsed / 2)) {
            m_remaining += int(m_period);
            if (m_remaining == 0)
                m_remaining = int(m_period);
        } else {
            m_remaining = int(m_period);
            if (m_pTarget != nullptr && !m_bUnsubscribe) {
                TimerEventData data;
                data.timer = m_handle;
                data.period = m_period;
                m_pTarget->sendEvent(kEvTimer, &data);
            }
        }
    }
    --m_busy;
}

} // namespace KV::UIA::DETAIL
