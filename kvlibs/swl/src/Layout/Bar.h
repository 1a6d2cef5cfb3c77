#pragma once
// A container that lines its children up along one axis with a fixed spacing. It can give
// all remaining length to one flexible child, take the breadth of its broadest child, and
// size its length to its content. Every panel of the control panel is a Bar or derives
// from one.

#include "swl/src/Layout/Arrangement.h"
#include "swl/src/Widget/Widget.h"

#include <functional>

namespace KV::SWL {

class Bar : public WidgetTemplate<Bar>
{
public:
    using tPreArrangeFunction = std::function<void(Bar&)>;

    Bar() = default;

    static const GP::String& getClassStatic();
    const GP::String& getClass() const override;
    // Named, it is a panel (a group a screen reader announces); unnamed, plain filler.
    UIA::eAccRole getAccessibleRole() const override
    {
        return getAccessibleName().empty() ? UIA::eAccRole::kFiller : UIA::eAccRole::kPanel;
    }

    // Stores the alignment (requesting alignment when it changed), invalidates everything
    // and applies the style name. The panel drawing is installed by the painting code.
    void style(eWidgetAlignment alignment, const char* styleName = nullptr);
    void setAlignment(eWidgetAlignment alignment);
    eWidgetAlignment getAlignment() const noexcept { return m_eAlignment; }
    bool isHorizontal() const noexcept { return LAYOUT::isHorizontal(m_eAlignment); }
    bool isVertical() const noexcept { return LAYOUT::isVertical(m_eAlignment); }

    // Gap between consecutive laid-out children; the style's "spacing" replaces it at
    // every restyle.
    void setSpacing(int spacing);
    int getSpacing() const noexcept { return m_nSpacing; }

    // The child at index receives all the length the others leave; -1 for none. An index
    // that names no child is kept but ignored.
    void setFlex(int index);
    int getFlex() const noexcept { return m_nFlex; }

    // Take the broadest child's outer breadth before arranging.
    void styleBreadthMax();
    // Size the length to the content after the children were aligned, and keep that length
    // when the parent stretches the bar.
    void styleLengthByExtent();
    void styleBreadthMaxAndLengthByExtent();
    bool isLengthByExtent() const noexcept { return m_bLengthByExtent; }
    void setPreArrangeFunction(tPreArrangeFunction fn) { m_fnPreArrange = std::move(fn); }

    // Breadth := the largest outer breadth of the active children (free and invisible ones
    // included) plus the inner margins across the axis.
    void setBreadthMax();
    // Length := the extent with margins.
    void setLengthByExtent();
    // The length the visible laid-out children need along the axis, spacings between them
    // included; 0 for an alignment that arranges nothing.
    int getExtent(bool withMargins) const;

    void onAlign() override;
    void onStyleSheetChanged() override;
    void setArrangedWidth(int width) override;
    void setArrangedHeight(int height) override;

private:
    eWidgetAlignment m_eAlignment = eAlignTop;
    int m_nSpacing = 0;
    int m_nFlex = -1;
    tPreArrangeFunction m_fnPreArrange;
    bool m_bLengthByExtent = false;
};

} // namespace KV::SWL
