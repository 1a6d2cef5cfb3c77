#pragma once
// A styled text.

#include "swl/src/Controls/TextPanel.h"

namespace KV::SWL {

class Label : public TextPanel<Label>
{
public:
    Label() = default;

    static const GP::String& getClassStatic();
    const GP::String& getClass() const override;

    // Invalidates, sets the text and applies the style name. The text panel drawing is
    // installed by the painting code.
    void style(const GP::String& text, const char* styleName = nullptr);

    UIA::eAccRole getAccessibleRole() const override { return UIA::eAccRole::kLabel; }
};

} // namespace KV::SWL
