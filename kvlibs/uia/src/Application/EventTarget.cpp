#include "uia/src/Application/EventTarget.h"

#include "uia/src/Application/Application.h"
#include "uia/src/DragDrop/DragDropManager.h"
#include "uia/src/Menus/HMenu.h"
#include "uia/src/Menus/StatusBarMenu.h"

namespace KV::UIA {

EventTarget::~EventTarget()
{
    Application::forgetTimerTarget(this);
    // The tray menu's commands arrive from the loop, possibly after the window they were
    // meant for deleted itself (it does so at quit).
    StatusBarMenu::forgetTarget(this);
    DragDropManager::forgetTarget(this);
    HMenu::forgetWindowTarget(this);
}

bool EventTarget::sendEvent(unsigned int id, EventData* data)
{
    return onEvent(id, data);
}

bool EventTarget::onEvent(unsigned int, EventData*)
{
    return false;
}

unsigned int EventTarget::roundTimerPeriod(int periodMs, int masterPeriodMs) noexcept
{
    const long long m = masterPeriodMs > 0 ? masterPeriodMs : 1;
    const long long p = periodMs;
    if (p <= m)
        return static_cast<unsigned int>(m);
    const long long d = m * (p / m);
    return static_cast<unsigned int>(p > d + m / 2 ? d + m : d);
}

HEventTimer EventTarget::setEventTimer(int periodMs, int priority)
{
    Application* app = Application::getTimerOwner();
    if (app == nullptr)
        return {};
    return app->subscribeEventTimer(this, roundTimerPeriod(periodMs, app->getMasterTimerTimeout()), priority);
}

void EventTarget::killEventTimer(HEventTimer timer)
{
    Application* app = Application::getTimerOwner();
    if (app == nullptr || !timer)
        return;
    // The handle is looked up, never dereferenced: it may name a timer that is gone.
    if (app->getTimerTarget(timer) != this)
        return;
    app->unsubscribeEventTimer(timer);
}

} // namespace KV::UIA
