#pragma once
// The arrangement shared by the layout containers: places a container's laid-out children
// one after the other along an axis and stretches each across it.

#include "swl/src/Layout/Arrangement.h"

#include <vector>

namespace KV::SWL {

class Widget;

// A child takes part in its container's layout when it is active, effectively active and
// not free.
bool isLaidOut(const Widget& child) noexcept;

// The numbers the arrangement needs of a container and of a child.
LAYOUT::tContainer layoutContainerOf(const Widget& container) noexcept;
LAYOUT::tItem layoutItemOf(const Widget& child) noexcept;
// The items of every child, in child order (what the arithmetic of Arrangement.h takes).
std::vector<LAYOUT::tItem> layoutItemsOf(const Widget& container);

// Positions the laid-out children of `container` in order from the edge `alignment` names,
// `spacing` apart, relative to the container's content origin, and offers each the
// content breadth less its outer margins through setArrangedWidth / setArrangedHeight
// (which a child may refuse). An alignment that is not one of the four arranges nothing.
void arrangeChildren(Widget& container, unsigned alignment, int spacing);

} // namespace KV::SWL
