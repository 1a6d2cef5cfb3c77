/*
 * Keeps an ordered list of widgets, held weakly through their accessible nodes, and moves the
 * arrow-key choice among them. add takes a widget out of any other group, points it at this group
 * and appends it while dropping dead, defunct or duplicate entries; getMembers turns the live
 * nodes back into widgets, and neighbour walks that list round from a given member.
 */
#include "swl/src/Widget/ChoiceGroup.h"

#include "swl/src/Accessibility/WidgetAccessible.h"
#include "swl/src/Widget/Widget.h"

#include <algorithm>

namespace KV::SWL {

void ChoiceGroup::add(Widget& member)
{
    // A widget already listed by another group is erased from that group's list, so one widget is
    // never listed in two groups.
    if (const std::shared_ptr<ChoiceGroup>& old = member.getChoiceGroup(); old != nullptr && old.get() != this) {
        const std::shared_ptr<WidgetAccessible> node = member.getAccessible();
        std::erase_if(old->m_members, [&](const std::weak_ptr<WidgetAccessible>& m) { return m.lock() == node; });
    }
    // shared_from_this needs the group to be owned by a shared_ptr, which make() and the private
    // constructor ensure.
    member.setChoiceGroup(shared_from_this());
    const std::shared_ptr<WidgetAccessible> node = member.getAccessible();
    // Members that went are dropped here, so a group whose members come and go stays small.
    std::erase_if(m_members, [&](const std::weak_ptr<WidgetAccessible>& m) {
        const std::shared_ptr<WidgetAccessible> n = m.lock();
        // Matching the widget's own node drops an earlier entry for it, so adding a member twice
        // moves it to the end instead of listing it twice.
        return n == nullptr || n->isDefunct() || n == node;
    });
    m_members.push_back(node);
}

std::vector<Widget*> ChoiceGroup::getMembers() const
{
    std::vector<Widget*> out;
    for (const std::weak_ptr<WidgetAccessible>& m : m_members) {
        if (const std::shared_ptr<WidgetAccessible> node = m.lock(); node != nullptr && node->getWidget() != nullptr)
            out.push_back(node->getWidget());
    }
    return out;
}

Widget* ChoiceGroup::neighbour(const Widget& from, bool forward) const
{
    const std::vector<Widget*> members = getMembers();
    const auto it = std::find(members.begin(), members.end(), &from);
    if (it == members.end())
        return nullptr;
    const std::size_t count = members.size();
    std::size_t at = std::size_t(it - members.begin());
    for (std::size_t step = 1; step < count; ++step) {
        // Example: 4 members, from at index 0, backward: the loop visits 3, 2, 1 and stops after
        // count - 1 steps, so from itself is never returned.
        at = forward ? (at + 1) % count : (at + count - 1) % count;
        Widget* w = members[at];
        if (w->isShownForAccessibility() && w->isEnabled() && w->hasFlags(Widget::kFlagLeftButton))
            return w;
    }
    return nullptr;
}

} // namespace KV::SWL
