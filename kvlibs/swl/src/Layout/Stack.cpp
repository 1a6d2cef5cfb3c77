/*
 * Shows one child at a time: onAlign fills the content area with the top child and activates it
 * while deactivating the other non-free children, and setSizeToTop works the other way round,
 * sizing the stack from the top child.
 */
#include "swl/src/Layout/Stack.h"
#include "swl/src/Painting/PanelDrawer.h"

namespace KV::SWL {

const GP::String& Stack::getClassStatic()
{
    static const GP::String s_id(u"Stack");
    return s_id;
}

const GP::String& Stack::getClass() const
{
    return getClassStatic();
}

void Stack::style(const char* styleName)
{
    setInvalid();
    setPaintFunction(makePanelPainter<Stack>());
    styleDefault(styleName);
}

void Stack::setTop(int index)
{
    if (index == m_nTop)
        return;
    m_nTop = index;
    setAlign();
}

Widget* Stack::getTopWidget() const noexcept
{
    // A negative index returns null without consulting getChild.
    return m_nTop < 0 ? nullptr : getChild(std::size_t(m_nTop));
}

void Stack::setSizeToTop()
{
    const Widget* top = getTopWidget();
    if (top == nullptr)
        return;
    const Margin& outer = top->getOuterMargin();
    const Margin& inner = getMargin();
    // A top child of 100 by 50 with outer margins 2 on each side and inner margins 5 on each side
    // gives 114 by 64.
    setSize(top->getWidth() + outer.horizontal() + inner.horizontal(),
            top->getHeight() + outer.vertical() + inner.vertical());
}

void Stack::onAlign()
{
    // By index: activating a child may reach back into the tree.
    for (std::size_t i = 0; i < getChildCount(); ++i) {
        Widget* child = getChild(i);
        // Free children are passed over, so their active state is left as it is, even when one
        // sits at the top index.
        if (child == nullptr || child->isFree())
            continue;
        if (m_nTop >= 0 && i == std::size_t(m_nTop)) {
            const Margin& outer = child->getOuterMargin();
            child->setPos({outer.left, outer.top});
            child->setSize(getContentWidth() - outer.horizontal(), getContentHeight() - outer.vertical());
            child->setActive(true);
        } else {
            child->setActive(false);
        }
    }
}

} // namespace KV::SWL
