#pragma once
// The event vocabulary shared by the application, windows, menus and widgets: numeric ids
// and the records that travel with them. A record belongs to the sender and lives on its
// stack for the duration of the call; receivers answer in/out records by writing into them
// and never keep the pointer.

#include "gp/src/Files/FileName.h"
#include "gp/src/Strings/String.h"
#include "uia/src/Timers/HEventTimer.h"

#include <cstdint>

namespace KV::UIA {

class HMenu;
class DeviceContext;
class WindowBase;

// Four-character codes, the first character in the high byte.
constexpr int makeFourCharCode(const char (&code)[5]) noexcept
{
    return int((std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
               (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3])));
}

constexpr int kCmdQuit = makeFourCharCode("quit");

enum : unsigned int
{
    kEvTimer = 2,
    kEvMouseButton = 1000,
    kEvMouseDrag = 1001,
    kEvMouseMove = 1002,
    kEvMouseWheel = 1003,
    kEvMouseEnter = 1004,
    kEvMouseLeave = 1005,
    kEvKeyDown = 1100,
    kEvKeyUp = 1101,
    kEvTextInput = 1102,
    kEvCommand = 1200,
    kEvCommandUpdate = 1201,
    kEvMenuOpening = 1202,
    kEvDragRequest = 1300,
    kEvDragReceive = 1301,
    kEvDragLeave = 1303,
    kEvAppActivated = 10000,
    kEvAppDeactivated = 10001,
    kEvQueryQuit = 10002,
    kEvOpenDocument = 10003,
    kEvWindowCreated = 1000000,
    kEvWindowDestroyed = 1000001,
    kEvWindowPaint = 1000002,
    kEvWindowSized = 1000003,
    kEvWindowActivated = 1000005,
    kEvWindowDeactivated = 1000006,
    kEvLoseCapture = 1000007,
    kEvKillFocus = 1000008,
    kEvQuerySizeLimits = 1000009,
    kEvQueryIdealSize = 1000010,
    kEvQueryClose = 1000011,
    kEvQueryCancel = 1000012,
    // The window was mapped on screen or taken off it (hidden, minimised to nothing, or its
    // application hidden): receivers stop work nobody can see.
    kEvWindowShown = 1000013,
    kEvWindowHidden = 1000014,
    // A frame asked for with requestFrame is being made: the receiver brings its content up
    // to date and invalidates what changed, which is shown in the same frame.
    kEvWindowFrame = 1000015,
    // The window's scale (device pixels per unit) changed, for example on another monitor.
    kEvWindowScaleChanged = 1000016,
};

// Modifier flags, the same in key codes and mouse records.
enum : std::uint32_t
{
    kModShift = 0x10000000u,
    kModCommand = 0x20000000u,
    kModControl = 0x40000000u,
    kModOption = 0x80000000u,
};

struct EventData
{};

// Events that carry nothing still get a record, so that a receiver never meets a null one
// where it expects data (cross-thread posts use it too).
struct EmptyEventData : EventData
{};

// The in/out answer of the query events (kEvQueryQuit, kEvQueryClose, kEvQueryCancel):
// true on entry, a receiver sets false to refuse.
struct QueryEventData : EventData
{
    bool ok = true;
};

struct TimerEventData : EventData
{
    HEventTimer timer;
    unsigned int period = 0;
};

// The numbers are the record's (int-sized, as the record always was); a button's number is
// also its bit, so widgets can say which buttons they take in one word.
enum class eMouseButton : int
{
    eNone = 0,
    eLeft = 1,
    eRight = 2,
    eMiddle = 4,
};

enum class eMouseAction : int
{
    eNone = 0, // moves, drags and the crossing events
    eDown = 1,
    eUp = 2,
    eDoubleClick = 3, // the second press of a double click
};

struct MouseEventData : EventData
{
    int x = 0;
    int y = 0;
    std::uint32_t modifiers = 0;
    eMouseButton button = eMouseButton::eNone;
    eMouseAction action = eMouseAction::eNone;
};

struct MouseWheelEventData : EventData
{
    int x = 0;
    int y = 0;
    std::uint32_t modifiers = 0;
    int delta = 0;
    bool vertical = true;
    static constexpr int getDeltaUnit() noexcept { return 1; }
};

struct KeyEventData : EventData
{
    std::uint32_t key = 0;
    std::uint32_t scanKey = 0;
    bool firstPress = false;
};

struct TextInputEventData : EventData
{
    GP::String text;
};

struct CommandEventData : EventData
{
    int commandId = 0;
};

struct CommandUpdateEventData : EventData
{
    int commandId = 0;
    HMenu* menu = nullptr; // the menu that holds the item; not owned
    // Sets or clears the item's check mark in that menu without sending its command.
    void checkItem(bool check);
};

struct PaintEventData : EventData
{
    DeviceContext* dc = nullptr;
};

struct WindowSizedEventData : EventData
{
    int reserved = 0;
};

struct SizeLimitsEventData : EventData
{
    enum : std::uint32_t
    {
        kMinimumGiven = 1u << 0,
        kMaximumGiven = 1u << 1,
    };
    std::uint32_t flags = 0;
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
};

struct IdealSizeEventData : EventData
{
    int width = 0;
    int height = 0;
};

struct OpenDocumentEventData : EventData
{
    GP::FileName* fileName = nullptr;
};

struct WndEventExtra
{
    WindowBase* sourceWindow = nullptr;
};

} // namespace KV::UIA
