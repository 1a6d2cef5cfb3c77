/*
 * Steps a switcher through its range. A left click advances the value and wraps it to the minimum.
 * Every change goes through setValue, which invalidates the switcher and notifies when asked. The
 * animation index adjuster runs recalcAnimationIndex, which spreads the frames-per-range count
 * evenly over the count values. That count is reread from the animations_for_range style property
 * whenever the style sheet changes.
 */
#include "swl/src/Controls/Switcher.h"
#include "swl/src/Painting/PanelDrawer.h"

#include "swl/src/Pane/Pane.h"

#include <algorithm>

namespace KV::SWL {

Switcher::Switcher()
{
    // The adjuster captures this and is installed again in style.
    m_fnAnimationIndexAdjuster = [this](int& index) { recalcAnimationIndex(index); };
}

const GP::String& Switcher::getClassStatic()
{
    static const GP::String s_id(u"Switcher");
    return s_id;
}

const GP::String& Switcher::getClass() const
{
    return getClassStatic();
}

void Switcher::style(const GP::String& text, int minimum, int count, const char* styleName)
{
    setFlags(kFlagLeftButton, true);
    setCanOver(true);
    setFlags(kFlagUpWhenDraggedOff | kFlagCanFocus, true);
    m_nMinimum = minimum;
    // An empty range would put the maximum below the minimum and let the two clamps below
    // fight; one value is the least a switcher can show.
    m_nCount = std::max(count, 1);
    // The clamp below notifies, and its handler may delete the switcher; the witness tells whether
    // to go on.
    const Lifeline::tWitness witness = watch();
    if (m_nValue < m_nMinimum)
        setValue(m_nMinimum, true);
    else if (m_nValue > m_nMinimum + m_nCount - 1)
        setValue(m_nMinimum + m_nCount - 1, true);
    if (!witness.alive())
        return;
    m_fnAnimationIndexAdjuster = [this](int& index) { recalcAnimationIndex(index); };
    setInvalid();
    setPaintFunction(makeTextPanelPainter<Switcher>());
    styleDefault(styleName);
    setText(text);
}

void Switcher::setValue(int value, bool notify)
{
    if (value == m_nValue)
        return;
    m_nValue = value;
    // Invalidated before anyone hears of it: the handler may delete the switcher.
    setInvalid();
    if (notify)
        callSignal(m_Lifeline, m_fnValueChanged, value);
}

void Switcher::setFramesPerRange(int frames)
{
    if (frames == m_nFramesPerRange)
        return;
    m_nFramesPerRange = frames;
    setInvalid();
}

void Switcher::advance()
{
    // In wider arithmetic: a range ending at INT_MAX must wrap, not overflow.
    const long long next = static_cast<long long>(m_nValue) + 1;
    const long long end = static_cast<long long>(m_nMinimum) + m_nCount;
    // Example: minimum 0, count 3, value 2 gives next 3, which reaches end 3 and wraps to 0.
    setValue(next >= end ? m_nMinimum : static_cast<int>(next), true);
}

void Switcher::recalcAnimationIndex(int& index) const noexcept
{
    // Example: 12 frames per range, minimum 0, count 3, value 2 gives index += 12*2/3 = 8. With no
    // frames per range, the index is left as it is.
    if (m_nFramesPerRange >= 1 && m_nCount > 0)
        index += static_cast<int>(static_cast<long long>(m_nFramesPerRange) *
                                  (static_cast<long long>(m_nValue) - m_nMinimum) / m_nCount);
}

void Switcher::onMouse(unsigned int id, UIA::MouseEventData* data)
{
    static const UIA::MouseEventData kNoData;
    const UIA::MouseEventData& event = data != nullptr ? *data : kNoData;
    switch (id) {
    case widgetMouseId(kEvWidgetClick, eMouseButton::eLeft):
        advance();
        break;
    case widgetMouseId(kEvWidgetDoublePress, eMouseButton::eLeft):
        callSignal(m_Lifeline, m_fnDoubleClick, event);
        break;
    case widgetMouseId(kEvWidgetClick, eMouseButton::eRight):
        callSignal(m_Lifeline, m_fnRightClick, event);
        break;
    default:
        break;
    }
}

void Switcher::describeAccessible(UIA::AccessibleInfo& info) const
{
    TextPanel<Switcher>::describeAccessible(info);
    info.states |= UIA::kAccCheckable;
    // Checked means any value but the minimum, whatever the count.
    if (m_nValue != m_nMinimum)
        info.states |= UIA::kAccChecked;
    // Both names do what a click does: tools ask for either.
    info.actions = {"click", "toggle"};
    info.minimum = m_nMinimum;
    // The accessible maximum is the last value of the range, minimum + count - 1.
    info.maximum = m_nMinimum + m_nCount - 1;
    info.value = m_nValue;
}

bool Switcher::doAccessibleAction(int index)
{
    // Both action indexes click through the pane. Any other index, or no pane, answers false.
    return (index == 0 || index == 1) && getPane() != nullptr && getPane()->clickWidget(*this);
}

void Switcher::onStyleSheetChanged()
{
    // The present count is the default, so a style sheet without the property keeps it.
    m_nFramesPerRange = getStyleProperty<int>("animations_for_range", m_nFramesPerRange);
    TextPanel<Switcher>::onStyleSheetChanged();
}

} // namespace KV::SWL
