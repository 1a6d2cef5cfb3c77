/*
 * Compiles a parsed selector into a subject ClassSelector, a list of ancestor steps nearest first,
 * and the states the subject must be in, then tests widgets against it. doesApply checks the
 * subject, then walks the parent chain through matchAncestors, then the states if asked.
 * doClassIdsApply runs the same subject and ancestor tests with attribute filters turned off.
 * getSpecifity ranks a selector by summing the step weights and adding a weight for each required
 * state.
 */
#include "swl/src/Style/Selector.h"

#include "swl/src/Widget/Widget.h"

namespace KV::SWL {

namespace {

ClassSelector compileStep(const StyleParser::tSimpleSelector& step)
{
    ClassSelector c;
    // The "*" step leaves m_strClass default-constructed, so the step carries no class.
    if (step.typeName != "*")
        c.m_strClass = GP::StringUTF8(step.typeName);
    c.m_strStyle = step.style;
    c.m_strId = GP::StringUTF8(step.id);
    for (const auto& a : step.attributes)
        c.m_attributes.setAttribute(a.name, a.rule, GP::StringUTF8(a.value));
    return c;
}

} // namespace

Selector Selector::create(const StyleParser::tSelector& parsed)
{
    Selector s;
    s.m_nLine = parsed.line;
    const auto& steps = parsed.steps;
    if (steps.empty())
        return s;
    s.m_subject = compileStep(steps.back());
    // The result of setState is dropped, which is how unknown state names are ignored.
    for (const auto& state : steps.back().states)
        s.m_states.setState(state.name, !state.negated);
    s.m_bHasAttributes = !s.m_subject.m_attributes.empty();
    // The parser marks a step whose combinator in front is "::"; that constrains the
    // ancestor to its left to be the immediate parent.
    for (std::size_t i = steps.size() - 1; i-- > 0;) {
        tParentSelector p;
        p.m_class = compileStep(steps[i]);
        p.m_bDirect = steps[i + 1].direct;
        s.m_bHasAttributes = s.m_bHasAttributes || !p.m_class.m_attributes.empty();
        s.m_ancestors.push_back(std::move(p));
    }
    return s;
}

std::uint32_t Selector::getSpecifity() const noexcept
{
    std::uint32_t w = m_subject.getSpecifity();
    for (const auto& a : m_ancestors)
        w += a.m_class.getSpecifity();
    // Each required state adds 256: a subject with ":over:focus" adds 512.
    return w + 256u * static_cast<std::uint32_t>(m_states.getRequiredCount());
}

bool Selector::matchAncestors(const Widget& widget, bool withAttributes) const
{
    if (m_ancestors.empty())
        return true;
    const Widget* start = &widget;
    for (;;) {
        std::size_t step = 0;
        bool stopped = false;
        // Greedy climb: each ancestor that matches the current step advances to the next step, and
        // a non-direct step may skip ancestors that do not match.
        for (const Widget* p = start->getParent(); p != nullptr; p = p->getParent()) {
            const tParentSelector& current = m_ancestors[step];
            if (current.m_class.doesApply(*p, withAttributes)) {
                if (++step == m_ancestors.size())
                    return true;
            } else if (current.m_bDirect) {
                stopped = true;
                break;
            }
        }
        // The climb ran out of parents, or a direct step broke the chain. In the second case, a
        // non-direct first step may still match a farther ancestor, so the walk is retried from
        // one level higher. A direct first step has nowhere else to match.
        if (!stopped || m_ancestors.front().m_bDirect)
            return false;
        start = start->getParent();
        if (start == nullptr)
            return false;
    }
}

bool Selector::doesApply(const Widget& widget, bool withStates) const
{
    if (!m_subject.doesApply(widget, true) || !matchAncestors(widget, true))
        return false;
    return !withStates || m_states.doesApply(widget);
}

bool Selector::doClassIdsApply(const Widget& widget) const
{
    return m_subject.doesApply(widget, false) && matchAncestors(widget, false);
}

} // namespace KV::SWL
