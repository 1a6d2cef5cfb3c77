#pragma once
// Two-state switchers that behave as one choice (the phono and line switches of a channel):
// a value change of any member selects that member, whatever its new value was. The chosen
// switcher shows 1 and all others 0, set without notification, and then the selection
// signal tells the index, also when the chosen member was selected already (clicking it
// steps its value, and the group steps it back).
//
// The group takes over its members' value-changed signals. Members and group may be
// destroyed in any order: a member that is gone is skipped, and a member that outlives
// the group no longer reaches it.

#include "swl/src/Controls/Switcher.h"

#include <functional>
#include <memory>
#include <vector>

namespace KV::SWL {

class SwitcherGroup
{
public:
    using tSelectionSignal = std::function<void(int index)>;

    SwitcherGroup();
    ~SwitcherGroup();
    SwitcherGroup(const SwitcherGroup&) = delete;
    SwitcherGroup& operator=(const SwitcherGroup&) = delete;

    // Appends a member and returns its index.
    int add(Switcher& member);
    std::size_t size() const noexcept;

    // Shows index as chosen (1) and the others as not (0), without any signal. An index
    // that names no member chooses none.
    void select(int index);
    // The member that shows 1 when exactly one does, else -1.
    int getSelected() const;

    void setSelectionSignal(tSelectionSignal fn);

private:
    struct tState;
    std::shared_ptr<tState> m_pState;
};

} // namespace KV::SWL
