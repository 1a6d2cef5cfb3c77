#pragma once
// Widgets that are one choice (the phono and line switches of a channel, the two page
// buttons): the arrow keys move the choice among them, and assistive technologies see them
// as radio buttons that are members of one group.
//
// A member holds its group; the group holds its members weakly (through their accessible
// nodes), so members and group may go in any order and a member that is gone is skipped.

#include <memory>
#include <vector>

namespace KV::SWL {

class Widget;
class WidgetAccessible;

class ChoiceGroup : public std::enable_shared_from_this<ChoiceGroup>
{
public:
    static std::shared_ptr<ChoiceGroup> make() { return std::shared_ptr<ChoiceGroup>(new ChoiceGroup); }

    // Appends member (in the order the arrow keys go); a member of another group leaves it.
    void add(Widget& member);
    // The members still alive, in order.
    std::vector<Widget*> getMembers() const;
    // The member after `from` (before it when backward), going round, that a click can reach
    // now (shown, enabled, taking the left button); null when there is none but `from`.
    Widget* neighbour(const Widget& from, bool forward) const;

private:
    ChoiceGroup() = default;

    std::vector<std::weak_ptr<WidgetAccessible>> m_members;
};

} // namespace KV::SWL
