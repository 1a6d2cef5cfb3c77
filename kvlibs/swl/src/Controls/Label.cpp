#include "swl/src/Controls/Label.h"
#include "swl/src/Painting/PanelDrawer.h"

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

} // namespace KV::SWL
