#pragma once
// A compiled selector: the subject step, its ancestor steps (nearest first) and the states
// the subject must be in. Class, style, id and ancestry are fixed facts about a widget in
// its place, so the cascade tests them once per widget (doClassIdsApply); attributes and
// states can change at any time and are tested at every lookup.

#include "swl/src/Style/ClassSelector.h"
#include "swl/src/Style/StateSelector.h"
#include "swl/src/Style/StyleParser.h"

#include <cstdint>
#include <vector>

namespace KV::SWL {

class Widget;

class Selector
{
public:
    struct tParentSelector
    {
        ClassSelector m_class;
        bool m_bDirect = false; // must be the immediate parent of the step to its right
    };

    ClassSelector m_subject;
    std::vector<tParentSelector> m_ancestors; // nearest ancestor first
    StateSelector m_states;
    int m_nLine = 0;
    mutable bool m_bUsed = false;

    // Compiles one parsed selector. Unknown state names are ignored (the parser accepts
    // any name); states on ancestor steps have no meaning and are dropped.
    static Selector create(const StyleParser::tSelector& parsed);

    std::uint32_t getSpecifity() const noexcept;
    bool doesApply(const Widget& widget, bool withStates) const;
    bool doClassIdsApply(const Widget& widget) const;
    // The part of doesApply that can change while the widget stays in place: attributes
    // and states. Only valid for a widget that passed doClassIdsApply.
    bool doesApplyChanging(const Widget& widget) const
    {
        return doAttributesApply(widget) && m_states.doesApply(widget);
    }
    // The attribute part of that, for a widget that passed doClassIdsApply.
    bool doAttributesApply(const Widget& widget) const
    {
        // Without attribute filters the cached class and ancestry test already decided;
        // with them the walk is repeated, as attributes change.
        return !m_bHasAttributes || doesApply(widget, false);
    }

private:
    bool matchAncestors(const Widget& widget, bool withAttributes) const;

    bool m_bHasAttributes = false;
};

} // namespace KV::SWL
