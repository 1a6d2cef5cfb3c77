/*
 * Keeps the members in a shared state that each member's value-changed handler reaches only
 * through a weak pointer, so destroying the group silences the handlers. Each member is stored
 * with a witness of its lifeline, and every walk over the members skips those reported gone.
 * Selection is shown by setting values to 1 and 0 without notification, so showing it does not
 * re-enter the handlers.
 */
#include "swl/src/Controls/SwitcherGroup.h"

#include "swl/src/Widget/ChoiceGroup.h"

namespace KV::SWL {

struct SwitcherGroup::tState
{
    struct tMember
    {
        Switcher* switcher;
        Lifeline::tWitness witness;
    };
    std::vector<tMember> members;
    tSelectionSignal onSelection;
    // The same members as one choice for the keyboard and assistive technologies.
    std::shared_ptr<ChoiceGroup> choice = ChoiceGroup::make();

    void select(int index)
    {
        for (std::size_t i = 0; i < members.size(); ++i) {
            // notify is false, so select never calls these handlers again while it runs.
            if (members[i].witness.alive())
                members[i].switcher->setValue(int(i) == index ? 1 : 0, false);
        }
    }
};

SwitcherGroup::SwitcherGroup() : m_pState(std::make_shared<tState>()) {}

SwitcherGroup::~SwitcherGroup()
{
    // Members that outlive the group keep a handler that finds the state gone; clearing
    // their signals here would need them all alive.
    m_pState->members.clear();
}

int SwitcherGroup::add(Switcher& member)
{
    const int index = int(m_pState->members.size());
    m_pState->members.push_back({&member, member.watch()});
    m_pState->choice->add(member);
    std::weak_ptr<tState> weak = m_pState;
    // The new value is ignored. For example, clicking a selected two-state member advances it from
    // 1 to 0, and select then sets it back to 1.
    member.setValueChangedSignal([weak, index](int) {
        // The locked pointer keeps the state alive through this call, even if the selection signal
        // destroys the group.
        const std::shared_ptr<tState> state = weak.lock();
        if (!state)
            return;
        state->select(index);
        if (state->onSelection) {
            // A copy is called, so a signal that replaces itself through setSelectionSignal keeps
            // running.
            const tSelectionSignal call = state->onSelection;
            call(index);
        }
    });
    return index;
}

std::size_t SwitcherGroup::size() const noexcept
{
    return m_pState->members.size();
}

void SwitcherGroup::select(int index)
{
    m_pState->select(index);
}

int SwitcherGroup::getSelected() const
{
    int selected = -1;
    for (std::size_t i = 0; i < m_pState->members.size(); ++i) {
        const tState::tMember& m = m_pState->members[i];
        if (m.witness.alive() && m.switcher->getValue() == 1) {
            // A second member showing 1 makes the answer -1 at once; if no member shows 1, the
            // answer stays -1.
            if (selected >= 0)
                return -1;
            selected = int(i);
        }
    }
    return selected;
}

void SwitcherGroup::setSelectionSignal(tSelectionSignal fn)
{
    m_pState->onSelection = std::move(fn);
}

} // namespace KV::SWL
