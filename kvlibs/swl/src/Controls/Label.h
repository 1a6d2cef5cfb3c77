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

    // A label without text is decoration (a picture, a spacer): nothing to read. So is one
    // made decorative, whose text only draws what a word beside it says (a coloured mark).
    UIA::eAccRole getAccessibleRole() const override
    {
        return m_bDecorative || (getText().empty() && getAccessibleName().empty()) ? UIA::eAccRole::kNone
                                                                                   : UIA::eAccRole::kLabel;
    }
    void setDecorative(bool decorative) noexcept { m_bDecorative = decorative; }

    // The caption of a control: clicking the text acts as clicking the control (through
    // the pane's click, so a locked control stays locked), and assistive technologies see
    // the label naming it. The control may go first: the label then takes no clicks.
    void setLabelFor(Widget& control);
    Widget* getLabelFor() const;

    void onMouse(unsigned int id, UIA::MouseEventData* data) override;

private:
    std::weak_ptr<WidgetAccessible> m_control;
    bool m_bDecorative = false;
};

} // namespace KV::SWL
