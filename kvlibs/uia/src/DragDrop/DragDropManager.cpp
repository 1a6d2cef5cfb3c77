/*
 * Routes drag notifications from the platform to one current event target, which is kept in static
 * state. A request replaces the current target with whatever the window's handler names. A target
 * that is replaced is parked in s_pLeaveTarget and sent kEvDragLeave afterwards. Leave and receive
 * clear the current target before they notify anyone. forgetTarget clears both slots, so a target
 * that is destroyed while a handler runs is never sent an event.
 */
#include "uia/src/DragDrop/DragDropManager.h"

#include "uia/src/Application/EventTarget.h"

namespace KV::UIA {

EventTarget* DragDropManager::s_pCurrentDragTarget = nullptr;
std::uint32_t DragDropManager::s_eCurrentDropEffect = 0;

namespace {
// The target still owed a kEvDragLeave while a request or a receive runs: an event handler
// may delete it meanwhile, and forgetTarget then clears this too.
EventTarget* s_pLeaveTarget = nullptr;

// The slot is emptied before sendEvent, so a nested drag call or forgetTarget made during the
// handler finds nothing pending.
void sendLeaveToPending(const DragEventData& data)
{
    EventTarget* target = s_pLeaveTarget;
    s_pLeaveTarget = nullptr;
    if (target == nullptr)
        return;
    DragDropLeavedEventData leave;
    // Copies only the common drag fields (exchange, position, modifiers, effects) into the leave
    // record.
    static_cast<DragEventData&>(leave) = data;
    target->sendEvent(kEvDragLeave, &leave);
}
} // namespace

std::uint32_t DragDropManager::handleDragRequestEvent(EventTarget* window, DragDropRequestEventData& data,
                                                      const WindowBase* owner)
{
    // The previous target goes into the leave slot before the handler runs. If the handler deletes
    // it, forgetTarget clears the slot.
    s_pLeaveTarget = s_pCurrentDragTarget;
    s_pCurrentDragTarget = nullptr;
    s_eCurrentDropEffect = 0;

    InternalClipBoardFormat internal;
    // A drag with no internal format comes from outside the process and is let through. Only an
    // internal format naming a different source window refuses the drag.
    const bool fromOtherWindow = data.getFormat(internal) && internal.getSourceWindow() != owner;
    if (!fromOtherWindow && window != nullptr) {
        // Cleared so that a handler which returns true without naming a target does not accept the
        // drag.
        data.target = nullptr;
        if (window->sendEvent(kEvDragRequest, &data) && data.target != nullptr) {
            s_pCurrentDragTarget = data.target;
            // The flag bit is never stored. For example, 0x80000001 is kept as 1 (copy).
            s_eCurrentDropEffect = data.dropEffect & ~std::uint32_t(kDropEffectFlag);
        }
    }
    // The same target accepted again, so it is not told that the drag left.
    if (s_pLeaveTarget == s_pCurrentDragTarget)
        s_pLeaveTarget = nullptr;
    sendLeaveToPending(data);
    return s_pCurrentDragTarget != nullptr ? s_eCurrentDropEffect : 0;
}

void DragDropManager::handleDragLeavedEvent(EventTarget*, DragDropLeavedEventData& data)
{
    // Cleared before the event is sent, so a handler that re-enters sees no current target.
    EventTarget* target = s_pCurrentDragTarget;
    s_pCurrentDragTarget = nullptr;
    if (target != nullptr)
        target->sendEvent(kEvDragLeave, &data);
    s_eCurrentDropEffect = 0;
}

std::uint32_t DragDropManager::handleDragReceiveEvent(EventTarget*, DragDropReceiveEventData& data)
{
    // The drop always ends the drag: the target and the effect are taken out and reset before
    // anything is sent.
    EventTarget* target = s_pCurrentDragTarget;
    const std::uint32_t effect = s_eCurrentDropEffect;
    s_pCurrentDragTarget = nullptr;
    s_eCurrentDropEffect = 0;
    if (target == nullptr)
        return 0;
    // The target is parked in the leave slot for the duration of the receive event. A target with
    // effect 0 gets no kEvDragReceive, but it still gets kEvDragLeave.
    s_pLeaveTarget = target;
    if (effect != 0) {
        data.dropEffect = effect;
        target->sendEvent(kEvDragReceive, &data);
    }
    sendLeaveToPending(data);
    return effect;
}

// Also tells the platform drop sites to stop delivering to this target.
void DragDropManager::forgetTarget(const EventTarget* target) noexcept
{
    if (s_pCurrentDragTarget == target) {
        s_pCurrentDragTarget = nullptr;
        s_eCurrentDropEffect = 0;
    }
    if (s_pLeaveTarget == target)
        s_pLeaveTarget = nullptr;
    DETAIL::forgetDropSiteWindow(target);
}

} // namespace KV::UIA
