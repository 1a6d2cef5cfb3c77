#pragma once
// Draws a widget's panel (picture, fill, border) and text from its drawing cache. Copyable:
// copies share one cache, so a drawer can live inside a widget's paint function.

#include "swl/src/Painting/DrawingCache.h"
#include "swl/src/Widget/PaintContext.h"

#include "uia/src/Text/StringCropper.h"

#include "gp/src/Strings/String.h"

#include <functional>
#include <memory>

namespace KV::SWL {

class Widget;

class PanelDrawer
{
public:
    using tAnimationIndexAdjuster = std::function<void(int&)>;

    PanelDrawer() = default;
    explicit PanelDrawer(tAnimationIndexAdjuster adjuster) : m_fnAdjuster(std::move(adjuster)) {}

    // Makes (or reuses) the cache of widget and rebuilds it when it is not current.
    DrawingCache& initDrawingCache(const Widget& widget);
    DrawingCache* getDrawingCache() const noexcept { return m_pCache.get(); }

    void drawPanelItem(const Widget& widget, PaintContext& context);
    void drawPanelRect(const Widget& widget, const GP::Rect& rect, eRole role, PaintContext& context);
    // The text inside the widget's inner margins, with the cache's alignment.
    void drawTextItem(const Widget& widget, const GP::String& text, PaintContext& context);
    void drawTextItemInRect(const Widget& widget, const GP::String& text, GP::Rect rect, PaintContext& context,
                            int alignment);

    // The ring of the style sheet's focus-ring properties, over everything else, while the
    // widget shows the keyboard focus.
    void drawFocusRing(const Widget& widget, PaintContext& context);

    // The paint function of the text widgets (Label, Button, Switcher): panel, text, then
    // the focus ring.
    template <class T>
    void drawTextPanelItem(const T& widget, PaintContext& context)
    {
        drawPanelItem(widget, context);
        drawTextItem(widget, widget.getText(), context);
        drawFocusRing(widget, context);
    }

    void setAnimationIndexAdjuster(tAnimationIndexAdjuster fn) { m_fnAdjuster = std::move(fn); }
    // Every text goes through it; in its default mode texts stay whole and the clip cuts them.
    UIA::StringCropper& getStringCropper() noexcept { return m_cropper; }

private:
    std::shared_ptr<DrawingCache> m_pCache;
    tAnimationIndexAdjuster m_fnAdjuster;
    UIA::StringCropper m_cropper;
};

// Paint functions ready for WidgetTemplate<T>::setPaintFunction.
template <class T>
std::function<void(const T&, PaintContext&)> makePanelPainter()
{
    return [drawer = PanelDrawer()](const T& w, PaintContext& c) mutable { drawer.drawPanelItem(w, c); };
}

// The text widgets keep their drawer as a member (it holds their cropper).
template <class T>
std::function<void(const T&, PaintContext&)> makeTextPanelPainter()
{
    return [](const T& w, PaintContext& c) { w.paintTextPanel(c); };
}

} // namespace KV::SWL
