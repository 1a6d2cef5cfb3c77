/*
 * Keeps one requirement per state for each selector, with a table that pairs each state's keyword
 * with the Widget query that tests it.
 */
#include "swl/src/Style/StateSelector.h"

#include "swl/src/Widget/Widget.h"

namespace KV::SWL {

const StateSelector::tStateDescriptor StateSelector::s_StateDescriptors[kStateCount] = {
    {"enabled", [](const Widget& w) { return w.isEnabled(); }},
    {"selected", [](const Widget& w) { return w.isSelected(); }},
    {"down", [](const Widget& w) { return w.isDown(); }},
    {"over", [](const Widget& w) { return w.isOver(); }},
    {"focus", [](const Widget& w) { return w.isFocusShown(); }},
    {"input", [](const Widget& w) { return w.isInput(); }},
};

bool StateSelector::setState(std::string_view name, bool required)
{
    for (int i = 0; i < kStateCount; ++i) {
        if (name == s_StateDescriptors[i].name) {
            // A state is counted only the first time it is set; a repeat such as ":over:!over"
            // overwrites the requirement, leaving !over and a count of one.
            m_nRequired += m_required[i] == kAny ? 1 : 0;
            m_required[i] = required ? 1 : 0;
            return true;
        }
    }
    return false;
}

bool StateSelector::testStates(const Widget& widget) const
{
    for (int i = 0; i < kStateCount; ++i) {
        // A requirement of 1 wants the test true, 0 wants it false.
        if (m_required[i] != kAny && s_StateDescriptors[i].test(widget) != (m_required[i] == 1))
            return false;
    }
    return true;
}

} // namespace KV::SWL
