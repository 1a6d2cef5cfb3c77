#pragma once
// The arithmetic of the layout containers, kept free of widgets so that every rule of
// placement can be checked on plain numbers. The widget glue (Bar, Stack and
// arrangeChildren) reads the numbers off the children, asks these functions and applies the
// answers in child order.
//
// Positions are relative to the container's content origin, which already lies inside the
// container's left and top inner margins.

#include "gp/src/Common/Rect.h"

#include <cstddef>
#include <span>

namespace KV::SWL {

// Direction of a bar; the values are part of the style vocabulary and never change. Any
// other value arranges nothing.
enum eWidgetAlignment : unsigned
{
    eAlignLeft = 0x1,     // from the left content edge, left to right
    eAlignTop = 0x10,     // from the top, downwards
    eAlignBottom = 0x100, // from the bottom, upwards
    eAlignRight = 0x1000, // from the right, right to left
};

namespace LAYOUT {

// Four distances in the order left, top, right, bottom (inner or outer margins).
struct tEdges
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// What the arrangement needs to know of the container.
struct tContainer
{
    GP::Point size; // the container's own (outer) size
    tEdges margin;  // its inner margin
};

// What the arrangement needs to know of one child.
struct tItem
{
    GP::Point size;
    tEdges outerMargin;
    bool laidOut = true; // active, effectively active and not free
    bool visible = true; // counts for the extent
};

// Where one laid-out child goes: its position and the size across the axis that the
// container offers it (a width for a vertical bar, a height for a horizontal one). The
// child may refuse the offer; the positions of later children do not depend on it.
struct tPlacement
{
    GP::Point pos;
    int crossSize = 0;
};

constexpr bool isHorizontal(unsigned alignment) noexcept
{
    return alignment == eAlignLeft || alignment == eAlignRight;
}
constexpr bool isVertical(unsigned alignment) noexcept
{
    return alignment == eAlignTop || alignment == eAlignBottom;
}
constexpr bool isArranging(unsigned alignment) noexcept
{
    return isHorizontal(alignment) || isVertical(alignment);
}

constexpr int contentWidth(const tContainer& c) noexcept
{
    return c.size.x - c.margin.left - c.margin.right;
}
constexpr int contentHeight(const tContainer& c) noexcept
{
    return c.size.y - c.margin.top - c.margin.bottom;
}

constexpr int outerWidth(const tItem& item) noexcept
{
    return item.size.x + item.outerMargin.left + item.outerMargin.right;
}
constexpr int outerHeight(const tItem& item) noexcept
{
    return item.size.y + item.outerMargin.top + item.outerMargin.bottom;
}
// The outer length along the bar's axis, and the outer breadth across it.
constexpr int outerLength(unsigned alignment, const tItem& item) noexcept
{
    return isHorizontal(alignment) ? outerWidth(item) : outerHeight(item);
}
constexpr int outerBreadth(unsigned alignment, const tItem& item) noexcept
{
    return isHorizontal(alignment) ? outerHeight(item) : outerWidth(item);
}

// One walk along a bar: start it with the container, then feed it the laid-out children in
// order. The reversed directions start from the container's outer far edge less one inner
// margin, while positions stay relative to the content origin, which already includes the
// opposite margin: with equal margins the first child ends flush with the outer edge.
class Arranger
{
public:
    Arranger(unsigned alignment, const tContainer& container, int spacing) noexcept
        : m_uAlignment(alignment), m_Container(container), m_nSpacing(spacing)
    {
        if (alignment == eAlignBottom)
            m_nCursor = container.size.y - container.margin.bottom;
        else if (alignment == eAlignRight)
            m_nCursor = container.size.x - container.margin.right;
    }

    bool isArranging() const noexcept { return LAYOUT::isArranging(m_uAlignment); }

    // The placement of the next laid-out child; meaningless unless isArranging().
    tPlacement place(const tItem& item) noexcept
    {
        const tEdges& m = item.outerMargin;
        tPlacement p;
        switch (m_uAlignment) {
        case eAlignTop:
            p.pos = {m.left, m_nCursor + m.top};
            p.crossSize = contentWidth(m_Container) - m.left - m.right;
            m_nCursor += outerHeight(item) + m_nSpacing;
            break;
        case eAlignLeft:
            p.pos = {m_nCursor + m.left, m.top};
            p.crossSize = contentHeight(m_Container) - m.top - m.bottom;
            m_nCursor += outerWidth(item) + m_nSpacing;
            break;
        case eAlignBottom:
            m_nCursor -= outerHeight(item);
            p.pos = {m.left, m_nCursor + m.top};
            p.crossSize = contentWidth(m_Container) - m.left - m.right;
            m_nCursor -= m_nSpacing;
            break;
        case eAlignRight:
            m_nCursor -= outerWidth(item);
            p.pos = {m_nCursor + m.left, m.top};
            p.crossSize = contentHeight(m_Container) - m.top - m.bottom;
            m_nCursor -= m_nSpacing;
            break;
        default:
            break;
        }
        return p;
    }

private:
    unsigned m_uAlignment;
    tContainer m_Container;
    int m_nSpacing;
    int m_nCursor = 0;
};

// The whole arrangement at once: out[i] receives the placement of items[i] when it is laid
// out and is left alone otherwise. Returns false (and places nothing) for an alignment that
// arranges nothing or an output shorter than the input.
bool arrange(unsigned alignment, const tContainer& container, int spacing, std::span<const tItem> items,
             std::span<tPlacement> out) noexcept;

// The length along the axis that the flexible child receives: the container's length less
// its inner margins along the axis, the flexible child's own outer margins along the axis,
// and `othersLength`, the sum of the other laid-out children's outer lengths plus one
// spacing per such child.
int flexibleLength(unsigned alignment, const tContainer& container, const tEdges& flexOuterMargin,
                   int othersLength) noexcept;

// Sum of (outer length + spacing) over the laid-out children other than items[flexIndex];
// this is the `othersLength` of flexibleLength.
int othersLength(unsigned alignment, int spacing, std::span<const tItem> items, std::size_t flexIndex) noexcept;

// The length the children need along the axis: -spacing plus (outer length + spacing) for
// every laid-out and visible child, plus the inner margins along the axis when asked. 0 for
// an alignment that arranges nothing.
int extent(unsigned alignment, const tContainer& container, int spacing, std::span<const tItem> items,
           bool withMargins) noexcept;

// The largest outer size across the axis among the given children, at least 0. The caller
// decides which children count (for a bar: active and effectively active ones, free and
// invisible ones included); `laidOut` and `visible` are not looked at here.
int breadthMax(unsigned alignment, std::span<const tItem> items) noexcept;

} // namespace LAYOUT
} // namespace KV::SWL
