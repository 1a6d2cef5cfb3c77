#pragma once
// Base of everything that receives events: the application, windows, widgets.

#include "uia/src/Application/EventData.h"
#include "uia/src/Timers/HEventTimer.h"

namespace KV::UIA {

class EventTarget
{
public:
    EventTarget() = default;
    // A target that goes away takes its UI timers with it, so that no tick ever reaches a
    // deleted object.
    virtual ~EventTarget();
    EventTarget(const EventTarget&) = delete;
    EventTarget& operator=(const EventTarget&) = delete;

    // True when some receiver handled the event. The base hands it to onEvent.
    virtual bool sendEvent(unsigned int id, EventData* data);
    virtual bool onEvent(unsigned int id, EventData* data);

    // A UI timer delivering kEvTimer to this target. The period is rounded to whole master
    // ticks (see roundTimerPeriod). Null when there is no application to drive it.
    HEventTimer setEventTimer(int periodMs, int priority);
    // Does nothing for a null handle, a handle of a timer that is already gone, or a
    // timer of another target.
    void killEventTimer(HEventTimer timer);

    // A period not above the master period becomes the master period; a longer one the
    // nearest multiple of it, halves rounding down.
    static unsigned int roundTimerPeriod(int periodMs, int masterPeriodMs) noexcept;
};

} // namespace KV::UIA
