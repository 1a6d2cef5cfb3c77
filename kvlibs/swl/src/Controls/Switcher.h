#pragma once
// A button that steps through a range of values (minimum to minimum + count - 1) and shows
// the current value as a frame of its picture strip.

#include "swl/src/Controls/TextPanel.h"

#include <functional>

namespace KV::SWL {

class Switcher : public TextPanel<Switcher>
{
public:
    using tValueSignal = std::function<void(int)>;

    Switcher();

    static const GP::String& getClassStatic();
    const GP::String& getClass() const override;

    // Accepts the left button, shows hover, stops showing as down when dragged off; stores
    // the range and moves a value outside it to the nearer end (notifying); invalidates,
    // applies the style name, then sets the text. A count below 1 is taken as 1.
    void style(const GP::String& text, int minimum, int count, const char* styleName = nullptr);

    // Unchanged value: nothing. Otherwise stored, invalidated and, with notify, the
    // value-changed signal is called. The value is not checked against the range here.
    void setValue(int value, bool notify);
    int getValue() const noexcept { return m_nValue; }
    int getMinimum() const noexcept { return m_nMinimum; }
    int getCount() const noexcept { return m_nCount; }
    int getFramesPerRange() const noexcept { return m_nFramesPerRange; }
    void setFramesPerRange(int frames);

    // The next value, wrapping from the last one to the minimum; notifies.
    void advance();

    // Adds the frame offset of the current value to a picture frame index.
    void recalcAnimationIndex(int& index) const noexcept;

    void setValueChangedSignal(tValueSignal fn) { m_fnValueChanged = std::move(fn); }
    const tValueSignal& getValueChangedSignal() const noexcept { return m_fnValueChanged; }
    void setDoubleClickSignal(tMouseSignal fn) { m_fnDoubleClick = std::move(fn); }
    void setRightClickSignal(tMouseSignal fn) { m_fnRightClick = std::move(fn); }

    // Whether this switcher still exists after a call out of it.
    Lifeline::tWitness watch() const { return m_Lifeline.watch(); }

    // A switcher of a choice (a group) is a radio button, any other a toggle button; it
    // is checked at any value but its minimum.
    void setAccessibleChoice(bool choice) noexcept { m_bChoice = choice; }
    UIA::eAccRole getAccessibleRole() const override
    {
        return m_bChoice || getChoiceGroup() != nullptr ? UIA::eAccRole::kRadioButton : UIA::eAccRole::kToggleButton;
    }
    void describeAccessible(UIA::AccessibleInfo& info) const override;
    bool doAccessibleAction(int index) override;

    // Return and Space are the pane's: they click the focused switcher once per press.
    void onMouse(unsigned int id, UIA::MouseEventData* data) override;
    void onStyleSheetChanged() override;

private:
    tValueSignal m_fnValueChanged;
    tMouseSignal m_fnDoubleClick;
    tMouseSignal m_fnRightClick;
    int m_nValue = 0;
    int m_nMinimum = 0;
    int m_nCount = 2;
    int m_nFramesPerRange = 0;
    bool m_bChoice = false;
};

} // namespace KV::SWL
