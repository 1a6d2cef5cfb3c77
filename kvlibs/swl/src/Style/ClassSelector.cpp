/*
 * Matches one selector step's identity parts against a widget and weighs the step for the cascade.
 */
#include "swl/src/Style/ClassSelector.h"

#include "swl/src/Widget/Widget.h"

namespace KV::SWL {

bool ClassSelector::doesApply(const Widget& widget, bool withAttributes) const
{
    if (!m_strId.empty() && m_strId != widget.getId())
        return false;
    if (!m_strStyle.empty() && m_strStyle != widget.getStyle())
        return false;
    if (!doesClassIDapply(widget.getClass()))
        return false;
    return !withAttributes || m_attributes.doesApply(widget);
}

bool ClassSelector::doesClassIDapply(const GP::String& classId) const
{
    if (m_strClass.empty() || m_strClass == classId)
        return true;
    const std::u16string_view id = classId.view();
    const auto angle = id.find(u'<');
    // Class id "Switcher<Foo>" finds '<' at 8, so a selector class "Switcher" matches its prefix.
    return angle != std::u16string_view::npos && id.substr(0, angle) == m_strClass.view();
}

std::uint32_t ClassSelector::getSpecifity() const noexcept
{
    // Each part has its own field: an id, two attribute names and a class give 0x1000000 + 32 + 1
    // = 0x1000021.
    std::uint32_t w = 0;
    if (!m_strId.empty())
        w += 0x1000000u;
    if (!m_strStyle.empty())
        w += 0x10000u;
    w += 16u * static_cast<std::uint32_t>(m_attributes.size());
    if (!m_strClass.empty())
        w += 1u;
    return w;
}

} // namespace KV::SWL
