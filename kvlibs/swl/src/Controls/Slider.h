#pragma once
// A value between a minimum and a maximum, set by pressing and dragging with the left
// button along the slider's axis. The value is always inside the range.

#include "swl/src/Controls/Lifeline.h"
#include "swl/src/Widget/Widget.h"

#include <functional>

namespace KV::SWL {

class Slider : public WidgetTemplate<Slider>
{
public:
    using tValueSignal = std::function<void(int)>;

    Slider() = default;

    static const GP::String& getClassStatic();
    const GP::String& getClass() const override;

    // Accepts the left button and shows hover; stores the direction; invalidates and
    // applies the style name.
    void style(bool horizontal, const char* styleName = nullptr);
    bool isHorizontal() const noexcept { return m_bHorizontal; }
    void setHorizontal(bool horizontal);

    // A maximum below the minimum is raised to it. The value is clamped into the new range
    // (notifying when that changes it).
    void setRange(int minimum, int maximum);
    int getMinimum() const noexcept { return m_nMinimum; }
    int getMaximum() const noexcept { return m_nMaximum; }

    // Clamped into the range; unchanged: nothing. Otherwise stored, invalidated and, with
    // notify, the value-changed signal is called.
    void setValue(int value, bool notify);
    int getValue() const noexcept { return m_nValue; }

    // The value at a position (widget coordinates) along the axis: the content area's
    // first pixel is the minimum, its last the maximum; outside it the nearer end.
    int valueAt(GP::Point pos) const noexcept;

    void setValueChangedSignal(tValueSignal fn) { m_fnValueChanged = std::move(fn); }

    UIA::eAccRole getAccessibleRole() const override { return UIA::eAccRole::kSlider; }
    void describeAccessible(UIA::AccessibleInfo& info) const override
    {
        WidgetTemplate<Slider>::describeAccessible(info);
        info.minimum = m_nMinimum;
        info.maximum = m_nMaximum;
        info.value = m_nValue;
    }

    void onMouse(unsigned int id, UIA::MouseEventData* data) override;

private:
    tValueSignal m_fnValueChanged;
    bool m_bHorizontal = true;
    int m_nMinimum = 0;
    int m_nMaximum = 100;
    int m_nValue = 0;
    Lifeline m_Lifeline;
};

} // namespace KV::SWL
