#pragma once
// A container that shows exactly one of its children (the top one), filling its content
// area; the others are deactivated, which hides them from layout, painting and hit tests.

#include "swl/src/Widget/Widget.h"

namespace KV::SWL {

class Stack : public WidgetTemplate<Stack>
{
public:
    Stack() = default;

    static const GP::String& getClassStatic();
    const GP::String& getClass() const override;
    // Named, it is a panel (a group a screen reader announces); unnamed, plain filler.
    UIA::eAccRole getAccessibleRole() const override
    {
        return getAccessibleName().empty() ? UIA::eAccRole::kFiller : UIA::eAccRole::kPanel;
    }

    // Invalidates everything and applies the style name. The panel drawing is installed by
    // the painting code.
    void style(const char* styleName = nullptr);

    // -1 (or any index that names no child) shows none.
    void setTop(int index);
    int getTop() const noexcept { return m_nTop; }
    Widget* getTopWidget() const noexcept;

    // The stack's size := the top child's outer size plus the stack's inner margins; does
    // nothing without a top child.
    void setSizeToTop();

    void onAlign() override;

private:
    int m_nTop = -1;
};

} // namespace KV::SWL
