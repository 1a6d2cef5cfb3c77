/*
 * Implements the accessible node over a widget, and the tracker that reports changes of the
 * exposed tree. Every node query goes through the widget pointer and answers empty or false once
 * that pointer is cleared. The tracker keeps the nodes it exposed last for each parent (m_top for
 * the pane, m_lastChildren for each node). Each sync collects the exposed children again, reports
 * removals and additions against that list, then compares each child's fresh describe() with
 * m_last and recurses. Reports go out only once the tracker has started and the node was already
 * known, so newly added subtrees are only recorded.
 */
#include "swl/src/Accessibility/WidgetAccessible.h"

#include "swl/src/Pane/Pane.h"
#include "swl/src/Widget/Widget.h"

#include <algorithm>

namespace KV::SWL {

UIA::AccessibleInfo WidgetAccessible::describe() const
{
    UIA::AccessibleInfo info;
    if (m_pWidget != nullptr)
        m_pWidget->describeAccessible(info);
    return info;
}

std::vector<std::shared_ptr<UIA::AccessibleNode>> WidgetAccessible::getChildren() const
{
    std::vector<std::shared_ptr<UIA::AccessibleNode>> result;
    if (m_pWidget == nullptr)
        return result;
    std::vector<std::shared_ptr<WidgetAccessible>> exposed;
    // Children that are not exposed are replaced by their exposed descendants, matching the tree
    // the tracker reports.
    for (Widget* child : m_pWidget->getChildren())
        collectExposedWidgets(*child, exposed);
    result.assign(exposed.begin(), exposed.end());
    return result;
}

std::shared_ptr<UIA::AccessibleNode> WidgetAccessible::getParentNode() const
{
    if (m_pWidget == nullptr)
        return nullptr;
    for (Widget* w = m_pWidget->getParent(); w != nullptr; w = w->getParent()) {
        // Ancestors without a role are skipped; the nearest one with a role is the parent,
        // mirroring getChildren.
        if (w->getAccessibleRole() != UIA::eAccRole::kNone)
            return w->getAccessible();
    }
    return nullptr;
}

bool WidgetAccessible::doAction(int index)
{
    if (m_pWidget == nullptr || !m_pWidget->isShownForAccessibility())
        return false;
    return m_pWidget->doAccessibleAction(index);
}

bool WidgetAccessible::grabFocus()
{
    // Focus needs a pane to set it on; a widget that is not focusable, disabled or hidden refuses.
    if (m_pWidget == nullptr || m_pWidget->getPane() == nullptr || !m_pWidget->hasFlags(Widget::kFlagCanFocus) ||
        !m_pWidget->isEnabled() || !m_pWidget->isShownForAccessibility())
        return false;
    m_pWidget->getPane()->setFocus(m_pWidget);
    return true;
}

std::vector<UIA::AccessibleRelation> WidgetAccessible::getRelations() const
{
    std::vector<UIA::AccessibleRelation> out;
    if (m_pWidget != nullptr)
        m_pWidget->collectAccessibleRelations(out);
    return out;
}

void collectExposedWidgets(Widget& widget, std::vector<std::shared_ptr<WidgetAccessible>>& out)
{
    // A hidden widget hides its whole subtree, exposed descendants included.
    if (!widget.isShownForAccessibility())
        return;
    if (widget.getAccessibleRole() != UIA::eAccRole::kNone) {
        // An exposed widget stands for its subtree; its own children are reached through its node.
        out.push_back(widget.getAccessible());
        return;
    }
    for (Widget* child : widget.getChildren())
        collectExposedWidgets(*child, out);
}

// ---- Tracker -----------------------------------------------------------------------------

void AccessibleTracker::sync(Pane& pane, UIA::AccessibleSink& sink)
{
    std::vector<std::shared_ptr<WidgetAccessible>> now;
    if (Widget* root = pane.getRoot())
        collectExposedWidgets(*root, now);
    // Read before m_bStarted is set, so the first sync after construction or reset only records.
    const bool report = m_bStarted;
    m_bStarted = true;
    syncChildren(nullptr, m_top, now, &sink, report);
}

void AccessibleTracker::record(Pane& pane)
{
    std::vector<std::shared_ptr<WidgetAccessible>> now;
    if (Widget* root = pane.getRoot())
        collectExposedWidgets(*root, now);
    m_bStarted = true;
    syncChildren(nullptr, m_top, now, nullptr, false);
}

void AccessibleTracker::syncChildren(UIA::AccessibleNode* parent, std::vector<std::shared_ptr<WidgetAccessible>>& last,
                                     std::vector<std::shared_ptr<WidgetAccessible>>& now, UIA::AccessibleSink* sink,
                                     bool report)
{
    // Nodes are compared by pointer; an unchanged list goes straight to the per-node pass.
    if (report && sink != nullptr && last != now) {
        // Removals first, from the back, so that every index is the one the client still
        // has; then additions in their new places.
        for (int i = int(last.size()) - 1; i >= 0; --i) {
            // With last [A,B,C] and now [A,C,D], B is removed at index 1, then D is added at index
            // 2.
            if (std::find(now.begin(), now.end(), last[std::size_t(i)]) == now.end())
                sink->childRemoved(parent, i, *last[std::size_t(i)]);
        }
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (std::find(last.begin(), last.end(), now[i]) == last.end()) {
                // A node that comes back after being hidden starts from a fresh record.
                now[i]->m_bTracked = false;
                sink->childAdded(parent, int(i), *now[i]);
            }
        }
    }
    // After the swap, last holds the current list and the caller's now holds the old one.
    last.swap(now);
    for (const std::shared_ptr<WidgetAccessible>& node : last)
        syncNode(*node, sink, report);
}

void AccessibleTracker::syncNode(WidgetAccessible& node, UIA::AccessibleSink* sink, bool report)
{
    UIA::AccessibleInfo info = node.describe();
    const bool known = node.m_bTracked;
    // Marked before comparing, so only the first visit after an addition stays silent.
    node.m_bTracked = true;
    if (known && report && sink != nullptr) {
        if (info.states != node.m_last.states)
            sink->statesChanged(node, node.m_last.states, info.states);
        if (info.rect != node.m_last.rect)
            sink->boundsChanged(node, info.rect);
        if (info.name != node.m_last.name)
            sink->textChanged(node, true);
        if (info.description != node.m_last.description)
            sink->textChanged(node, false);
        // A live region's new text is spoken: a status line that says the interface went.
        if (info.live && (info.name != node.m_last.name || info.description != node.m_last.description)) {
            // The description is preferred; an empty one falls back to the name.
            const std::string& text = info.description.empty() ? info.name : info.description;
            if (!text.empty())
                sink->announce(node, text);
        }
    }
    node.m_last = std::move(info);
    std::vector<std::shared_ptr<WidgetAccessible>> now;
    if (Widget* w = node.getWidget()) {
        for (Widget* child : w->getChildren())
            collectExposedWidgets(*child, now);
    }
    // Children of a node seen for the first time are recorded without reports, since the client
    // learns them with the node.
    syncChildren(&node, node.m_lastChildren, now, sink, known && report);
}

} // namespace KV::SWL
