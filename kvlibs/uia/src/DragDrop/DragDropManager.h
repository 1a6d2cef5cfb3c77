#pragma once
// Drag and drop: platform drags over a window become kEvDragRequest, kEvDragReceive and
// kEvDragLeave for the event target that accepts them. The manager keeps the one current
// target of the drag under way; the platform layer attaches it to a window's drawing widget.

#include "uia/src/Application/EventData.h"
#include "uia/src/Clipboard/ClipBoardFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KV::UIA {

class EventTarget;
class WindowBase;

enum eDropEffect : std::uint32_t
{
    kDropEffectNone = 0,
    kDropEffectCopy = 1,
    kDropEffectMove = 2,
    kDropEffectLink = 4,
    // Not part of the effect: set by a receiver that wants the effect kept as it is.
    kDropEffectFlag = 0x80000000u,
};

// What a drag carries, asked format by format.
class ExchangeData
{
public:
    virtual ~ExchangeData() = default;
    // Whether the drag carries the format; when it does, the format gets the data.
    virtual bool getFormat(ClipBoardFormat& format) = 0;
};

// The part common to the drag records.
struct DragEventData : EventData
{
    ExchangeData* exchange = nullptr;
    int x = 0; // content coordinates
    int y = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t allowedEffects = 0; // what the source permits
    std::uint32_t dropEffect = 0;     // requested, or the one the target chose
    bool getFormat(ClipBoardFormat& format) const { return exchange != nullptr && exchange->getFormat(format); }
};

struct DragDropRequestEventData : DragEventData
{
    EventTarget* target = nullptr; // set by the receiver that accepts the drag
};

struct DragDropReceiveEventData : DragEventData
{};

struct DragDropLeavedEventData : DragEventData
{};

class DragDropManager
{
public:
    // A drag moves over `window`: the request goes to it, and the target it names becomes
    // current. A drag that started in another window of this process is refused. A previous
    // target that is no longer current gets kEvDragLeave. Returns the current effect (0:
    // refused).
    static std::uint32_t handleDragRequestEvent(EventTarget* window, DragDropRequestEventData& data,
                                                const WindowBase* owner);
    // The drag left the window: the current target gets kEvDragLeave.
    static void handleDragLeavedEvent(EventTarget* window, DragDropLeavedEventData& data);
    // The drag was dropped: the current target receives it when its effect is not 0, then
    // gets kEvDragLeave. Returns the effect used (0: nothing was dropped).
    static std::uint32_t handleDragReceiveEvent(EventTarget* window, DragDropReceiveEventData& data);

    static EventTarget* getCurrentDragTarget() noexcept { return s_pCurrentDragTarget; }
    static std::uint32_t getCurrentDropEffect() noexcept { return s_eCurrentDropEffect; }
    // A target that goes away stops being the drag's target.
    static void forgetTarget(const EventTarget* target) noexcept;

    // Makes `widget` (a GtkWidget*, the window's drawing widget) a drop site whose drags
    // are delivered to `window`; `owner` is the window it belongs to (compared with a
    // drag's source window). Undone when the widget goes.
    static void attachDropTarget(void* widget, EventTarget* window, const WindowBase* owner);
    // Starts a drag from `widget` with these formats (plus the internal format naming the
    // source object and window), for the effects allowed. The press that began it must be
    // the current event. False when the platform did not start one.
    static bool startDrag(void* widget, std::vector<std::unique_ptr<ClipBoardFormat>> formats,
                          std::uint32_t allowedEffects, const void* sourceObject, const WindowBase* sourceWindow);

    static EventTarget* s_pCurrentDragTarget;
    static std::uint32_t s_eCurrentDropEffect;
};

namespace DETAIL {
// The platform's drop sites stop delivering to a window that goes.
void forgetDropSiteWindow(const EventTarget* target) noexcept;
} // namespace DETAIL

} // namespace KV::UIA
