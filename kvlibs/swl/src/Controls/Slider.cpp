/*
 * Keeps an integer value clamped into its range and maps a pointer position along the content area
 * to a value. Press, double press and drag each set the value from valueAt and notify through
 * callSignal.
 */
#include "swl/src/Controls/Slider.h"
#include "swl/src/Painting/PanelDrawer.h"

#include <algorithm>

namespace KV::SWL {

const GP::String& Slider::getClassStatic()
{
    static const GP::String s_id(u"Slider");
    return s_id;
}

const GP::String& Slider::getClass() const
{
    return getClassStatic();
}

void Slider::style(bool horizontal, const char* styleName)
{
    setFlags(kFlagLeftButton, true);
    setCanOver(true);
    setHorizontal(horizontal);
    setInvalid();
    setPaintFunction(makePanelPainter<Slider>());
    styleDefault(styleName);
}

void Slider::setHorizontal(bool horizontal)
{
    if (horizontal == m_bHorizontal)
        return;
    m_bHorizontal = horizontal;
    // "isHorizontal" is an attribute style rules may test.
    setStyleSheetChanged();
}

void Slider::setRange(int minimum, int maximum)
{
    m_nMinimum = minimum;
    m_nMaximum = std::max(minimum, maximum);
    setInvalid();
    // Reuses setValue to clamp the current value into the new range; it notifies only when the
    // clamp changed it.
    setValue(m_nValue, true);
}

void Slider::setValue(int value, bool notify)
{
    value = std::clamp(value, m_nMinimum, m_nMaximum);
    if (value == m_nValue)
        return;
    m_nValue = value;
    setInvalid();
    if (notify)
        callSignal(m_Lifeline, m_fnValueChanged, value);
}

int Slider::valueAt(GP::Point pos) const noexcept
{
    const Margin& m = getMargin();
    const long long offset = m_bHorizontal ? pos.x - m.left : pos.y - m.top;
    const long long last = (m_bHorizontal ? getContentWidth() : getContentHeight()) - 1;
    // Positions at or before the content's first pixel give the minimum, as does any content area
    // one pixel wide or less.
    if (offset <= 0 || last <= 0)
        return m_nMinimum;
    if (offset >= last)
        return m_nMaximum;
    // The span is computed in long long because maximum minus minimum can exceed int. The result
    // is minimum + offset*span/last, rounded half up. Example: range 0..100, content 201 px wide
    // (last 200), offset 51: (51*100*2 + 200) / 400 = 26, from an exact 25.5.
    const long long span = static_cast<long long>(m_nMaximum) - m_nMinimum;
    // Rounded to the nearest value.
    return static_cast<int>(m_nMinimum + (offset * span * 2 + last) / (last * 2));
}

void Slider::onMouse(unsigned int id, UIA::MouseEventData* data)
{
    if (data == nullptr)
        return;
    switch (id) {
    case widgetMouseId(kEvWidgetPress, eMouseButton::eLeft):
    case widgetMouseId(kEvWidgetDoublePress, eMouseButton::eLeft):
    case widgetMouseId(kEvWidgetDrag, eMouseButton::eLeft):
        setValue(valueAt({data->x, data->y}), true);
        break;
    default:
        break;
    }
}

} // namespace KV::SWL
