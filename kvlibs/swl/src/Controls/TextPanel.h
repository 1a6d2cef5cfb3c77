#pragma once
// The common base of the text widgets (Label, Button, Switcher): one text, optionally
// fitted to, and the widget's panel drawer with its animation-index adjuster and string
// cropper.

#include "swl/src/Controls/Lifeline.h"
#include "swl/src/Controls/TextFit.h"
#include "swl/src/Painting/PanelDrawer.h"
#include "swl/src/Widget/Widget.h"

#include "gp/src/Strings/String.h"
#include "uia/src/Fonts/Font.h"
#include "uia/src/Text/StringCropper.h"

#include <functional>

namespace KV::SWL {

template <class T>
class TextPanel : public WidgetTemplate<T>
{
public:
    using tAnimationIndexAdjuster = std::function<void(int&)>;

    // Unchanged text: nothing. Otherwise stored, everything invalidated and, when the
    // panel fits itself to its text, resized.
    void setText(const GP::String& text)
    {
        if (text == m_strText)
            return;
        m_strText = text;
        this->setInvalid();
        fitToText();
    }
    const GP::String& getText() const noexcept { return m_strText; }

    // The panel takes the size of its text (plus its inner margins) at every text change
    // and restyle.
    void setFitToText(bool fit) noexcept { m_bFitToText = fit; }
    bool isFitToText() const noexcept { return m_bFitToText; }

    // Changes the picture frame the panel drawer shows (the switcher adds its value).
    const tAnimationIndexAdjuster& getAnimationIndexAdjuster() const noexcept { return m_fnAnimationIndexAdjuster; }
    // The cropper every text of the panel is drawn through.
    UIA::StringCropper& getStringCropper() noexcept { return m_drawer.getStringCropper(); }

    // The paint function of the text widgets: panel, then text.
    void paintTextPanel(PaintContext& context) const
    {
        m_drawer.drawTextPanelItem(static_cast<const T&>(*this), context);
    }

    void onStyleSheetChanged() override
    {
        Widget::onStyleSheetChanged();
        fitToText();
    }

    // A name set on the widget wins; otherwise the text it shows names it.
    void describeAccessible(UIA::AccessibleInfo& info) const override
    {
        WidgetTemplate<T>::describeAccessible(info);
        if (this->getAccessibleName().empty() && !m_strText.empty())
            info.name = m_strText.toUTF8();
    }

protected:
    TextPanel()
    {
        // Through the member, which a subclass may replace at any time.
        m_drawer.setAnimationIndexAdjuster([this](int& index) {
            if (m_fnAnimationIndexAdjuster)
                m_fnAnimationIndexAdjuster(index);
        });
    }

    void fitToText()
    {
        if (!m_bFitToText)
            return;
        // Without any font there is nothing to measure with; the size stays as it is.
        const UIA::Font* font = this->getFontProperty();
        if (font == nullptr)
            return;
        this->setSize(fitTextSize(m_strText, this->getMargin(), *font));
    }

    GP::String m_strText;
    bool m_bFitToText = false;
    tAnimationIndexAdjuster m_fnAnimationIndexAdjuster;
    // Painting is const; the drawer's cache is painting state, not widget state.
    mutable PanelDrawer m_drawer;
    Lifeline m_Lifeline;
};

} // namespace KV::SWL
