#pragma once
// The widget-level mouse events the pane delivers through Widget::sendMouseEvent and a
// widget sees in onMouse. Each kind is a base id plus the button value (1 left, 2 right,
// 4 middle), so 100002 is a left press and 100015 a right click. The record is a
// UIA::MouseEventData whose position is relative to the receiving widget's absolute
// position. Enter, leave and plain moves keep the window ids kEvMouseEnter,
// kEvMouseLeave and kEvMouseMove.

#include "uia/src/Application/EventData.h"

#include <functional>

namespace KV::SWL {

enum : unsigned int
{
    kEvWidgetPress = 100001,          // + button: press; the widget becomes the down widget
    kEvWidgetReleaseOutside = 100007, // + button: release with the mouse off the down widget
    kEvWidgetClick = 100013,          // + button: release over the down widget
    kEvWidgetDoublePress = 100019,    // + button: the press of a double click
    kEvWidgetDrag = 100025,           // + button: move with the button held
};

using UIA::eMouseAction;
using UIA::eMouseButton;

// The widget id of a kind for one button: widgetMouseId(kEvWidgetClick, eMouseButton::eLeft)
// = 100014.
constexpr unsigned int widgetMouseId(unsigned int base, eMouseButton button) noexcept
{
    return base + static_cast<unsigned int>(button);
}

// Splits a widget mouse id into its kind (one of the kEvWidget... bases) and its button.
// False for ids that are not widget button events (enter, leave, moves, anything else).
constexpr bool splitWidgetMouseId(unsigned int id, unsigned int& base, eMouseButton& button) noexcept
{
    constexpr unsigned int kBases[] = {kEvWidgetPress, kEvWidgetReleaseOutside, kEvWidgetClick, kEvWidgetDoublePress,
                                       kEvWidgetDrag};
    for (unsigned int b : kBases) {
        for (eMouseButton candidate : {eMouseButton::eLeft, eMouseButton::eRight, eMouseButton::eMiddle}) {
            if (id == widgetMouseId(b, candidate)) {
                base = b;
                button = candidate;
                return true;
            }
        }
    }
    return false;
}

// Reaction types shared by the controls (bound to member functions with lambdas).
using tVoidSignal = std::function<void()>;
using tMouseSignal = std::function<void(const UIA::MouseEventData&)>;
using tIntSignal = std::function<void(int)>;
using tBoolSignal = std::function<void(bool)>;

} // namespace KV::SWL
