#pragma once
// A clickable text panel: press, click, double-click, hover and auto-repeat signals, and
// Return and Tab from the keyboard. A signal that is empty is not called. Without a key
// mode or a Tab signal those keys go on to the pane, which moves the focus (Tab) or
// clicks the focused button (Return, Space).
//
// Every signal may delete the button or one of its ancestors: the button then returns at
// once without touching itself again.

#include "swl/src/Controls/ControlKeys.h"
#include "swl/src/Controls/TextPanel.h"

#include <cstdint>
#include <functional>

namespace KV::SWL {

class Button : public TextPanel<Button>
{
public:
    struct tSignalData
    {
        std::uint32_t modifiers = 0; // the event's kMod... flags
        bool firstPress = true;      // mouse: always; keys: false for an automatic repeat
        bool doubleClick = false;    // the press began as a double click
    };
    using tSignal = std::function<void(const tSignalData*)>;
    using tTabSignal = std::function<void(bool shift)>;

    // What Return does (setKeyMode).
    enum eKeyMode : int
    {
        eKeyNone = 0,
        eKeyClick = 1,
        eKeyDoubleClick = 2,
    };

    Button() = default;

    static const GP::String& getClassStatic();
    const GP::String& getClass() const override;

    // Accepts the left button, shows hover, stops showing as down when dragged off;
    // invalidates, applies the style name, then sets the text.
    void style(const GP::String& text, const char* styleName = nullptr);

    void setPressSignal(tSignal fn) { m_fnPress = std::move(fn); }
    void setClickSignal(tSignal fn) { m_fnClick = std::move(fn); }
    void setDoubleClickSignal(tSignal fn) { m_fnDoubleClick = std::move(fn); }
    void setEnterSignal(tVoidSignal fn) { m_fnEnter = std::move(fn); }
    void setRightClickSignal(tMouseSignal fn) { m_fnRightClick = std::move(fn); }
    void setTabSignal(tTabSignal fn) { m_fnTab = std::move(fn); }
    // Fires after the pane's wait ticks of holding the left button, then every repeat tick.
    void setRepeatSignal(tVoidSignal fn) { m_fnRepeat = std::move(fn); }
    // Fires when the mouse rested the hover delay on the button, or at the press or release
    // that ends a shorter rest.
    void setHoverSignal(tVoidSignal fn) { m_fnHover = std::move(fn); }
    void setLeaveSignal(tVoidSignal fn) { m_fnLeave = std::move(fn); }

    void setKeyMode(int mode) noexcept { m_nKeyMode = mode; }
    int getKeyMode() const noexcept { return m_nKeyMode; }
    // Ticks of 40 ms; 0 switches hover timing off.
    void setHoverDelay(int ticks) noexcept { m_nHoverDelay = ticks; }
    int getHoverDelay() const noexcept { return m_nHoverDelay; }

    bool isDoubleClick() const noexcept { return m_bDoubleClick; }
    bool isHoverPending() const noexcept { return m_bHoverPending; }

    // A button of a choice (page buttons, one of them selected) is a radio button, checked
    // and selected while it is the selected one; any other is a push button.
    UIA::eAccRole getAccessibleRole() const override
    {
        return getChoiceGroup() != nullptr ? UIA::eAccRole::kRadioButton : UIA::eAccRole::kPushButton;
    }
    void describeAccessible(UIA::AccessibleInfo& info) const override;
    bool doAccessibleAction(int index) override;

    void onMouse(unsigned int id, UIA::MouseEventData* data) override;
    bool onKey(unsigned int id, UIA::KeyEventData* data) override;
    void onTimer() override;

private:
    // Tells the pane's help manager that this button was used.
    void notifyClicked();
    // Ends a pending hover with the hover signal. False when the button is gone.
    bool endHover();
    // Press and double press share this; false when the button is gone.
    bool press(const UIA::MouseEventData& data);
    // Release inside or outside: hover ends, the countdown stops, the double-click flag is
    // cleared. False when the button is gone.
    bool release();

    tSignal m_fnPress;
    tSignal m_fnClick;
    tSignal m_fnDoubleClick;
    tVoidSignal m_fnEnter;
    tMouseSignal m_fnRightClick;
    tTabSignal m_fnTab;
    tVoidSignal m_fnRepeat;
    tVoidSignal m_fnHover;
    tVoidSignal m_fnLeave;
    int m_nKeyMode = eKeyNone;
    int m_nHoverDelay = 0;
    bool m_bDoubleClick = false;
    bool m_bHoverPending = false;
};

} // namespace KV::SWL
