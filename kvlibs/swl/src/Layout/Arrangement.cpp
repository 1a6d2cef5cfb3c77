/*
 * Whole-list helpers over the layout records: a one-shot arrangement through Arranger, the length
 * left for a flexible child, and the extent and largest breadth of a row of items. They read spans
 * of plain records, touch no widgets, and clamp nothing, so a crowded container can yield a
 * negative length.
 */
#include "swl/src/Layout/Arrangement.h"

#include <algorithm>

namespace KV::SWL::LAYOUT {

bool arrange(unsigned alignment, const tContainer& container, int spacing, std::span<const tItem> items,
             std::span<tPlacement> out) noexcept
{
    Arranger arranger(alignment, container, spacing);
    if (!arranger.isArranging() || out.size() < items.size())
        return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items that are not laid out get no placement and do not move the cursor, so the next
        // laid-out item takes their place.
        if (items[i].laidOut)
            out[i] = arranger.place(items[i]);
    }
    return true;
}

int flexibleLength(unsigned alignment, const tContainer& container, const tEdges& flexOuterMargin,
                   int othersLength) noexcept
{
    // Width 300, inner margins 10 and 10, flex outer margins 2 and 2, othersLength 100:
    // 300-2-2-10-10-100 = 176.
    if (isHorizontal(alignment))
        return container.size.x - flexOuterMargin.left - flexOuterMargin.right - container.margin.left -
               container.margin.right - othersLength;
    return container.size.y - flexOuterMargin.top - flexOuterMargin.bottom - container.margin.top -
           container.margin.bottom - othersLength;
}

int othersLength(unsigned alignment, int spacing, std::span<const tItem> items, std::size_t flexIndex) noexcept
{
    int sum = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Invisible children count here as long as they are laid out, unlike in extent; n other
        // children bring n spacings, which are exactly the gaps when the flexible child is laid
        // out too.
        if (i != flexIndex && items[i].laidOut)
            sum += outerLength(alignment, items[i]) + spacing;
    }
    return sum;
}

int extent(unsigned alignment, const tContainer& container, int spacing, std::span<const tItem> items,
           bool withMargins) noexcept
{
    if (!isArranging(alignment))
        return 0;
    // Starting at -spacing leaves one gap fewer than children: heights 20, 30, 10 with spacing 4
    // give -4+24+34+14 = 68. With no visible laid-out child the result is -spacing.
    int length = -spacing;
    for (const tItem& item : items) {
        if (item.laidOut && item.visible)
            length += outerLength(alignment, item) + spacing;
    }
    if (withMargins)
        length += isHorizontal(alignment) ? container.margin.left + container.margin.right
                                          : container.margin.top + container.margin.bottom;
    return length;
}

int breadthMax(unsigned alignment, std::span<const tItem> items) noexcept
{
    // Starting at 0 keeps the result non-negative and makes an empty list give 0.
    int breadth = 0;
    for (const tItem& item : items)
        breadth = std::max(breadth, outerBreadth(alignment, item));
    return breadth;
}

} // namespace KV::SWL::LAYOUT
