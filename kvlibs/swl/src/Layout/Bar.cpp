/*
 * Lines children up along one axis: onAlign runs an optional pre-arrange hook, gives the flexible
 * child the length the others leave, then hands placement to arrangeChildren. Breadth-max sizing
 * runs as a hook before arranging, length-by-extent after the children were aligned, and the
 * arranged-size overrides keep an extent-sized length when a parent stretches the bar.
 */
#include "swl/src/Layout/Bar.h"
#include "swl/src/Painting/PanelDrawer.h"

#include "swl/src/Layout/ArrangeChildren.h"

#include <algorithm>
#include <vector>

namespace KV::SWL {

const GP::String& Bar::getClassStatic()
{
    static const GP::String s_id(u"Bar");
    return s_id;
}

const GP::String& Bar::getClass() const
{
    return getClassStatic();
}

void Bar::style(eWidgetAlignment alignment, const char* styleName)
{
    setAlignment(alignment);
    setInvalid();
    setPaintFunction(makePanelPainter<Bar>());
    styleDefault(styleName);
}

void Bar::setAlignment(eWidgetAlignment alignment)
{
    // An unchanged value returns before setAlign, so repeated calls request no new alignment;
    // setSpacing and setFlex do the same.
    if (alignment == m_eAlignment)
        return;
    m_eAlignment = alignment;
    setAlign();
}

void Bar::setSpacing(int spacing)
{
    if (spacing == m_nSpacing)
        return;
    m_nSpacing = spacing;
    setAlign();
}

void Bar::setFlex(int index)
{
    if (index == m_nFlex)
        return;
    m_nFlex = index;
    setAlign();
}

void Bar::styleBreadthMax()
{
    // Replaces any hook given through setPreArrangeFunction and requests no alignment itself.
    m_fnPreArrange = [](Bar& bar) { bar.setBreadthMax(); };
}

void Bar::styleLengthByExtent()
{
    m_bLengthByExtent = true;
    // The flag also makes the arranged-size overrides keep the length this function sets.
    setChildrenAlignedFunction([](Bar& bar) { bar.setLengthByExtent(); });
    setAlign();
}

void Bar::styleBreadthMaxAndLengthByExtent()
{
    styleBreadthMax();
    styleLengthByExtent();
}

void Bar::setBreadthMax()
{
    if (!LAYOUT::isArranging(m_eAlignment))
        return;
    // Free and invisible children count here; only inactive ones do not.
    std::vector<LAYOUT::tItem> active;
    for (const Widget* child : getChildren()) {
        if (child->isActiveInTree())
            active.push_back(layoutItemOf(*child));
    }
    const int breadth = LAYOUT::breadthMax(m_eAlignment, active);
    const Margin& m = getMargin();
    // Only the breadth changes: a horizontal bar with children of outer heights 20 and 32 and
    // inner margins 4 and 4 gets a height of 40.
    if (isHorizontal())
        setSize(getWidth(), breadth + m.vertical());
    else
        setSize(breadth + m.horizontal(), getHeight());
}

void Bar::setLengthByExtent()
{
    if (isVertical())
        setSize(getWidth(), getExtent(true));
    else if (isHorizontal())
        setSize(getExtent(true), getHeight());
}

int Bar::getExtent(bool withMargins) const
{
    return LAYOUT::extent(m_eAlignment, layoutContainerOf(*this), m_nSpacing, layoutItemsOf(*this), withMargins);
}

void Bar::onAlign()
{
    if (m_fnPreArrange) {
        // A copy: the hook may be replaced while it runs.
        const tPreArrangeFunction hook = m_fnPreArrange;
        hook(*this);
    }

    // The hook runs first because it may resize the bar, and flexibleLength reads the bar's
    // current size; the flex child is sized before arrangeChildren so the positions after it use
    // the new length.
    if (m_nFlex >= 0 && std::size_t(m_nFlex) < getChildCount() && LAYOUT::isArranging(m_eAlignment)) {
        Widget& flex = *getChild(std::size_t(m_nFlex));
        const int others = LAYOUT::othersLength(m_eAlignment, m_nSpacing, layoutItemsOf(*this), std::size_t(m_nFlex));
        const int length =
            LAYOUT::flexibleLength(m_eAlignment, layoutContainerOf(*this), layoutItemOf(flex).outerMargin, others);
        if (isHorizontal())
            flex.setSize(length, flex.getHeight());
        else
            flex.setSize(flex.getWidth(), length);
    }

    arrangeChildren(*this, m_eAlignment, m_nSpacing);
}

void Bar::onStyleSheetChanged()
{
    // Assigned directly, bypassing setSpacing's check and setAlign; the current spacing is the
    // fallback when the style names none.
    m_nSpacing = getStyleProperty<int>("spacing", m_nSpacing);
    Widget::onStyleSheetChanged();
}

void Bar::setArrangedWidth(int width)
{
    // A horizontal bar's width is its length: with length-by-extent on, the parent's offer is
    // dropped so the extent-sized width stays.
    if (m_bLengthByExtent && isHorizontal())
        return;
    Widget::setArrangedWidth(width);
}

void Bar::setArrangedHeight(int height)
{
    if (m_bLengthByExtent && isVertical())
        return;
    Widget::setArrangedHeight(height);
}

} // namespace KV::SWL
