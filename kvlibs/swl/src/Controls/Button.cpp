/*
 * Routes the mouse, key and timer events of a clickable text panel into its signals. Each signal
 * goes through callSignal, so a handler that deletes the button stops all further work. One timer
 * serves two purposes in turn: the hover wait started on enter, and the press-and-hold countdown
 * started by press and renewed by onTimer; m_bHoverPending tells which one is running. Press and
 * release both run endHover first, so a pending hover signal fires before the press or click that
 * ends the rest.
 */
#include "swl/src/Controls/Button.h"
#include "swl/src/Painting/PanelDrawer.h"

#include "swl/src/Pane/Pane.h"
#include "swl/src/Pane/HelpManager.h"

namespace KV::SWL {

const GP::String& Button::getClassStatic()
{
    static const GP::String s_id(u"Button");
    return s_id;
}

const GP::String& Button::getClass() const
{
    return getClassStatic();
}

void Button::style(const GP::String& text, const char* styleName)
{
    setFlags(kFlagLeftButton, true);
    setCanOver(true);
    setFlags(kFlagUpWhenDraggedOff | kFlagCanFocus, true);
    setInvalid();
    setPaintFunction(makeTextPanelPainter<Button>());
    styleDefault(styleName);
    setText(text);
}

bool Button::endHover()
{
    // With no hover pending the button counts as alive. The flag is cleared before the call, so a
    // handler that re-enters sees no pending hover.
    if (!m_bHoverPending)
        return true;
    m_bHoverPending = false;
    return callSignal(m_Lifeline, m_fnHover);
}

bool Button::press(const UIA::MouseEventData& data)
{
    if (!endHover())
        return false;
    // Starts the press-and-hold countdown with the wait ticks. When it runs out, onTimer fires the
    // repeat signal if this button is still the pane's down widget.
    setTimer(getWaitTimer());
    // The press signal never carries the double-click flag; that flag only reaches the click
    // signal.
    const tSignalData signal{data.modifiers, true, false};
    return callSignal(m_Lifeline, m_fnPress, &signal);
}

bool Button::release()
{
    if (!endHover())
        return false;
    // Zero stops the countdown. Any hover timer has already been ended above.
    setTimer(0);
    m_bDoubleClick = false;
    return true;
}

void Button::onMouse(unsigned int id, UIA::MouseEventData* data)
{
    // A null pointer is replaced by one shared default-constructed event, so every case below can
    // read modifiers without a check.
    static const UIA::MouseEventData kNoData;
    const UIA::MouseEventData& event = data != nullptr ? *data : kNoData;

    switch (id) {
    case UIA::kEvMouseEnter:
        if (!callSignal(m_Lifeline, m_fnEnter))
            return;
        // A delay of 0 or less skips hover timing entirely: no pending flag and no timer, so the
        // hover signal is never called.
        if (m_nHoverDelay >= 1) {
            m_bHoverPending = true;
            setTimer(m_nHoverDelay);
        }
        break;

    case UIA::kEvMouseLeave:
        if (!callSignal(m_Lifeline, m_fnLeave))
            return;
        m_bDoubleClick = false;
        m_bHoverPending = false;
        // Leaving ends the hover wait and a press-and-hold repetition alike.
        setTimer(0);
        break;

    // A single press clears any flag left by an earlier double press, so the click that follows
    // reports doubleClick as false.
    case widgetMouseId(kEvWidgetPress, eMouseButton::eLeft):
        m_bDoubleClick = false;
        press(event);
        break;

    // A double press first runs the ordinary press (hover, countdown, press signal) and adds the
    // double-click signal only if the button survived. The flag set here is carried into the click
    // that follows.
    case widgetMouseId(kEvWidgetDoublePress, eMouseButton::eLeft): {
        m_bDoubleClick = true;
        if (!press(event))
            return;
        const tSignalData signal{event.modifiers, true, false};
        callSignal(m_Lifeline, m_fnDoubleClick, &signal);
        break;
    }

    // Releasing outside stops the countdown and clears the flag, but fires no click.
    case widgetMouseId(kEvWidgetReleaseOutside, eMouseButton::eLeft):
        release();
        break;

    case widgetMouseId(kEvWidgetClick, eMouseButton::eLeft): {
        // The flag belongs to this click; it is read and cleared before anyone is called.
        const bool doubleClick = m_bDoubleClick;
        if (!release())
            return;
        notifyClicked();
        const tSignalData signal{event.modifiers, true, doubleClick};
        callSignal(m_Lifeline, m_fnClick, &signal);
        break;
    }

    // A right click passes the raw mouse event and leaves hover and the timer as they are.
    case widgetMouseId(kEvWidgetClick, eMouseButton::eRight):
        callSignal(m_Lifeline, m_fnRightClick, event);
        break;

    default:
        break;
    }
}

void Button::notifyClicked()
{
    // Before the click signal: the signal may change the panel or delete this button.
    if (Pane* pane = getPane(); pane != nullptr && pane->getHelpManager() != nullptr)
        pane->getHelpManager()->onGUIEvent(HelpManager::eButtonClicked);
}

bool Button::onKey(unsigned int id, UIA::KeyEventData* data)
{
    if (id != UIA::kEvKeyDown || data == nullptr)
        return false;
    // Only the code bits are compared, so Shift+Return still matches; the modifiers travel in the
    // signal data instead.
    const std::uint32_t code = data->key & kKeyCodeMask;
    if (code == kKeyReturn && m_nKeyMode != eKeyNone) {
        const tSignalData signal{data->key & kKeyModifierMask, data->firstPress, false};
        if (m_nKeyMode == eKeyClick) {
            notifyClicked();
            callSignal(m_Lifeline, m_fnClick, &signal);
        } else if (m_nKeyMode == eKeyDoubleClick)
            callSignal(m_Lifeline, m_fnDoubleClick, &signal);
        // Return is consumed for every key mode other than eKeyNone, even when the matching signal
        // is empty.
        return true;
    }
    if (code == kKeyTab && m_fnTab) {
        callSignal(m_Lifeline, m_fnTab, (data->key & UIA::kModShift) != 0);
        return true;
    }
    return false;
}

void Button::describeAccessible(UIA::AccessibleInfo& info) const
{
    TextPanel<Button>::describeAccessible(info);
    info.actions = {"click"};
    // Only a button in a choice group reports the checkable and checked states, matching its
    // radio-button role.
    if (getChoiceGroup() != nullptr) {
        info.states |= UIA::kAccCheckable;
        if (isSelected())
            info.states |= UIA::kAccChecked | UIA::kAccSelected;
    }
}

bool Button::doAccessibleAction(int index)
{
    // Action 0 goes through the pane's clickWidget and returns its result. Any other index, or no
    // pane, answers false.
    return index == 0 && getPane() != nullptr && getPane()->clickWidget(*this);
}

void Button::onTimer()
{
    // A pending hover takes the tick: the hover signal fires and no repetition happens on this
    // tick.
    if (m_bHoverPending) {
        endHover();
        return;
    }
    // Repetition belongs to a held press. A pane that lost the mouse capture forgets its down
    // widget without a release, and the countdown would otherwise repeat for ever.
    if (getPane() == nullptr || getPane()->getDown() != this)
        return;
    // The countdown is renewed with the repeat ticks only if the button survived. An empty repeat
    // signal counts as alive, so the timer keeps ticking while the button is held.
    if (callSignal(m_Lifeline, m_fnRepeat))
        setTimer(getRepeatTimer());
}

} // namespace KV::SWL
