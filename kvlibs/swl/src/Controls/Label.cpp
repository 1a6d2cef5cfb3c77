/*
 * Labels can caption another widget. setLabelFor links the two through accessibility relations and
 * keeps only a weak reference to the control's accessible node; a left click on the label then
 * goes to the pane's click of that control.
 */
#include "swl/src/Controls/Label.h"
#include "swl/src/Painting/PanelDrawer.h"

#include "swl/src/Accessibility/WidgetAccessible.h"
#include "swl/src/Pane/Pane.h"

namespace KV::SWL {

const GP::String& Label::getClassStatic()
{
    static const GP::String s_id(u"Label");
    return s_id;
}

const GP::String& Label::getClass() const
{
    return getClassStatic();
}

void Label::style(const GP::String& text, const char* styleName)
{
    setInvalid();
    setText(text);
    setPaintFunction(makeTextPanelPainter<Label>());
    styleDefault(styleName);
}

void Label::setLabelFor(Widget& control)
{
    // The reference is weak, so if the control is destroyed first, getLabelFor returns null and
    // clicks do nothing.
    m_control = control.getAccessible();
    setFlags(kFlagLeftButton, true);
    addAccessibleRelation(UIA::eAccRelation::kLabelFor, control);
    control.addAccessibleRelation(UIA::eAccRelation::kLabelledBy, *this);
}

Widget* Label::getLabelFor() const
{
    const std::shared_ptr<WidgetAccessible> node = m_control.lock();
    return node != nullptr ? node->getWidget() : nullptr;
}

void Label::onMouse(unsigned int id, UIA::MouseEventData* data)
{
    (void)data;
    if (id != widgetMouseId(kEvWidgetClick, eMouseButton::eLeft))
        return;
    Widget* control = getLabelFor();
    // The control is clicked only while it sits in the label's own pane.
    if (control != nullptr && control->getPane() != nullptr && control->getPane() == getPane())
        control->getPane()->clickWidget(*control);
}

} // namespace KV::SWL
