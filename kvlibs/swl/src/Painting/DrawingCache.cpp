/*
 * Caches, per widget, the style values its panel drawer reads: rebuildCache collects, for each
 * property, the rules naming it as (states, value) pairs, and each getter returns the first pair
 * whose states apply to the widget now, or a fixed fallback. A static registry maps each widget to
 * the one cache rebuildFor reaches, and isCurrent tells whether the lists were built against the
 * widget's present style sheet. An unbuilt cache has empty lists, so every getter gives its
 * fallback until rebuildCache has run.
 */
#include "swl/src/Painting/DrawingCache.h"

#include "swl/src/Style/Property.h"
#include "swl/src/Style/StyleSheet.h"
#include "swl/src/Widget/Widget.h"

#include <unordered_map>

namespace KV::SWL {

namespace {

std::unordered_map<const Widget*, DrawingCache*>& registry()
{
    static std::unordered_map<const Widget*, DrawingCache*> s_map;
    return s_map;
}

template <class T>
void collectTyped(const Widget& widget, const char* name, DrawingCache::tList<T>& out,
                  std::vector<const StyleRuleEntry*>& rules)
{
    // Both lists are cleared first; rules is scratch space the caller reuses across properties.
    // The order collectPropertyRules yields is the order pick tries, so it decides precedence.
    out.clear();
    rules.clear();
    widget.collectPropertyRules(name, rules);
    for (const StyleRuleEntry* entry : rules) {
        bool found = false;
        const T value = PropertyValues::read<T>(&entry->property, T{}, found);
        // A value of another kind is skipped so that a less specific rule can still apply.
        if (found)
            out.emplace_back(entry->selector.m_states, value);
    }
}

void collectAlignment(const Widget& widget, const char* name, int (*convert)(const Property*),
                      DrawingCache::tList<int>& out, std::vector<const StyleRuleEntry*>& rules)
{
    out.clear();
    rules.clear();
    widget.collectPropertyRules(name, rules);
    for (const StyleRuleEntry* entry : rules) {
        const Property& p = entry->property;
        // Only identifier values count; an isNo value is stored as 0, anything else goes through
        // convert.
        if (p.getUnit() != Property::eUnitIdentifier)
            continue;
        out.emplace_back(entry->selector.m_states, p.isNo() ? 0 : convert(&p));
    }
}

} // namespace

DrawingCache::DrawingCache(const Widget& widget) : m_pWidget(&widget), m_pDefaultFont(Widget::getDefaultFont())
{
    // A second drawer of the same widget takes over the registry slot; the first one's
    // cache still works, it is only no longer reached by rebuildFor.
    registry()[m_pWidget] = this;
}

DrawingCache::~DrawingCache()
{
    auto& map = registry();
    const auto it = map.find(m_pWidget);
    // Erased only when the slot still holds this cache, so destroying a replaced drawer's cache
    // leaves the newer registration in place.
    if (it != map.end() && it->second == this)
        map.erase(it);
}

DrawingCache* DrawingCache::find(const Widget& widget) noexcept
{
    const auto& map = registry();
    const auto it = map.find(&widget);
    return it != map.end() ? it->second : nullptr;
}

void DrawingCache::rebuildFor(const Widget& widget)
{
    if (DrawingCache* cache = find(widget))
        cache->rebuildCache();
}

bool DrawingCache::isCurrent() const noexcept
{
    // The style sheet is compared by address only.
    return m_bBuilt && m_pBuiltFor == m_pWidget->getStyleSheet();
}

void DrawingCache::rebuildCache()
{
    const Widget& w = *m_pWidget;
    std::vector<const StyleRuleEntry*> rules;
    // m_colors[i] follows the order of the first six s_ColorTags; getColor reads slots 4 and 5 for
    // borders.
    for (int i = 0; i < 6; ++i)
        collectTyped(w, PropertyValues::s_ColorTags[i], m_colors[i], rules);
    collectTyped(w, "font", m_fonts, rules);
    collectAlignment(w, "horizontal-alignment", &PropertyValues::horizontalAlignment, m_hAlign, rules);
    collectAlignment(w, "vertical-alignment", &PropertyValues::verticalAlignment, m_vAlign, rules);
    collectTyped(w, "picture", m_pictures, rules);
    collectTyped(w, "animation-index", m_animationIndex, rules);
    collectTyped(w, "picture-displacement", m_pictureDisplacement, rules);
    collectTyped(w, "text-displacement", m_textDisplacement, rules);
    collectTyped(w, "picture-includes-margin", m_pictureIncludesMargin, rules);
    collectTyped(w, "focus-ring-color", m_focusRingColor, rules);
    collectTyped(w, "focus-ring-width", m_focusRingWidth, rules);
    collectTyped(w, "focus-ring-radius", m_focusRingRadius, rules);
    collectTyped(w, "focus-ring-inset", m_focusRingInset, rules);
    // Recorded after every list is filled, so isCurrent compares against the sheet the lists came
    // from.
    m_pBuiltFor = w.getStyleSheet();
    m_bBuilt = true;
}

template <class T>
const T& DrawingCache::pick(const tList<T>& list, const T& fallback) const
{
    // The first pair whose states apply wins, and an empty list gives the fallback. The fallback
    // is returned by reference, which is why the getters pass statics or members rather than
    // temporaries.
    for (const auto& [states, value] : list)
        if (states.doesApply(*m_pWidget))
            return value;
    return fallback;
}

std::uint32_t DrawingCache::getColor(eRole role, bool border) const
{
    static const std::uint32_t kNone = 0;
    int slot = static_cast<int>(role);
    // A border looks at the role only to test for the background: background maps to slot 4, every
    // other role to 5. Without a border the role is the slot, and one outside 0 to 5 gives 0.
    if (border)
        slot = role == eRoleBackground ? 4 : 5;
    if (slot < 0 || slot >= 6)
        return 0;
    return pick(m_colors[slot], kNone);
}

const UIA::Font* DrawingCache::getFont() const
{
    return pick(m_fonts, m_pDefaultFont);
}

int DrawingCache::getTextAlignment() const
{
    static const int kLeft = eTextLeft;
    static const int kCentre = eTextCenter;
    // Horizontal defaults to left and vertical to centre, and the two are combined with OR; an
    // isNo rule contributes 0, which adds no bits.
    return pick(m_hAlign, kLeft) | pick(m_vAlign, kCentre);
}

const UIA::Picture* DrawingCache::getPanelPicture() const
{
    static const UIA::Picture* const kNone = nullptr;
    return pick(m_pictures, kNone);
}

int DrawingCache::getAnimationIndex() const
{
    static const int kNone = 0;
    return pick(m_animationIndex, kNone);
}

const GP::Point& DrawingCache::getPictureDisplacement() const
{
    static const GP::Point kNone{};
    return pick(m_pictureDisplacement, kNone);
}

const GP::Point& DrawingCache::getTextDisplacement() const
{
    static const GP::Point kNone{};
    return pick(m_textDisplacement, kNone);
}

bool DrawingCache::getPictureIncludesMargin() const
{
    static const bool kNone = false;
    return pick(m_pictureIncludesMargin, kNone);
}

std::uint32_t DrawingCache::getFocusRingColor() const
{
    static const std::uint32_t kNone = 0;
    return pick(m_focusRingColor, kNone);
}

int DrawingCache::getFocusRingWidth() const
{
    // The one getter whose fallback is not zero or empty: a ring is 2 wide unless a rule says
    // otherwise.
    static const int kWidth = 2;
    return pick(m_focusRingWidth, kWidth);
}

int DrawingCache::getFocusRingRadius() const
{
    static const int kNone = 0;
    return pick(m_focusRingRadius, kNone);
}

int DrawingCache::getFocusRingInset() const
{
    static const int kNone = 0;
    return pick(m_focusRingInset, kNone);
}

} // namespace KV::SWL
