/*
 * Reads sizes and margins off a container and its children into plain layout records, then walks
 * the children with one Arranger and applies each placement as a position plus an offered cross
 * size. Children that are not laid out are skipped when placing, but they still appear in
 * layoutItemsOf.
 */
#include "swl/src/Layout/ArrangeChildren.h"

#include "swl/src/Widget/Widget.h"

namespace KV::SWL {

bool isLaidOut(const Widget& child) noexcept
{
    return child.isActiveInTree() && !child.isFree();
}

LAYOUT::tContainer layoutContainerOf(const Widget& container) noexcept
{
    const Margin& m = container.getMargin();
    // The inner margin is copied edge by edge into the layout's left, top, right, bottom order.
    return {container.getSize(), {m.left, m.top, m.right, m.bottom}};
}

LAYOUT::tItem layoutItemOf(const Widget& child) noexcept
{
    const Margin& m = child.getOuterMargin();
    return {child.getSize(), {m.left, m.top, m.right, m.bottom}, isLaidOut(child), child.isVisible()};
}

std::vector<LAYOUT::tItem> layoutItemsOf(const Widget& container)
{
    std::vector<LAYOUT::tItem> items;
    items.reserve(container.getChildCount());
    // Every child goes in, laid out or not, so items[i] describes getChild(i); Bar relies on this
    // when it passes its flex index.
    for (const Widget* child : container.getChildren())
        items.push_back(layoutItemOf(*child));
    return items;
}

void arrangeChildren(Widget& container, unsigned alignment, int spacing)
{
    LAYOUT::Arranger arranger(alignment, layoutContainerOf(container), spacing);
    if (!arranger.isArranging())
        return;
    // Across a horizontal bar the offer is a height, across a vertical one a width.
    const bool horizontal = LAYOUT::isHorizontal(alignment);
    // By index: a child's setArrangedWidth is virtual and may reach back into the tree.
    for (std::size_t i = 0; i < container.getChildCount(); ++i) {
        Widget* child = container.getChild(i);
        if (child == nullptr || !isLaidOut(*child))
            continue;
        const LAYOUT::tPlacement placement = arranger.place(layoutItemOf(*child));
        child->setPos(placement.pos);
        if (horizontal)
            child->setArrangedHeight(placement.crossSize);
        else
            child->setArrangedWidth(placement.crossSize);
    }
}

} // namespace KV::SWL
