/*
 * Paints a widget's panel, text and focus ring from the drawing cache the drawer keeps. Every draw
 * call first goes through initDrawingCache, so a drawer moved to another widget, or a cache built
 * for an older sheet, is replaced or rebuilt before any value is read. The background role draws
 * the panel picture, inset by the margins unless the sheet says otherwise and shifted by the
 * picture displacement, and then the role's fill and border. Text takes its colour, font and
 * displacement from the cache, and goes through the cropper only when the cropper's mode can
 * shorten it.
 */
#include "swl/src/Painting/PanelDrawer.h"

#include "swl/src/Widget/Widget.h"

#include <algorithm>

namespace KV::SWL {

DrawingCache& PanelDrawer::initDrawingCache(const Widget& widget)
{
    // Painting another widget replaces the shared cache. Copies of this drawer that still point at
    // the old cache keep it alive through their own shared pointer.
    if (m_pCache == nullptr || m_pCache->getWidget() != &widget)
        m_pCache = std::make_shared<DrawingCache>(widget);
    // A cache built for another sheet (or never built) would paint a stale look.
    if (!m_pCache->isCurrent())
        m_pCache->rebuildCache();
    return *m_pCache;
}

void PanelDrawer::drawPanelItem(const Widget& widget, PaintContext& context)
{
    drawPanelRect(widget, {0, 0, widget.getWidth(), widget.getHeight()}, eRoleBackground, context);
}

void PanelDrawer::drawPanelRect(const Widget& widget, const GP::Rect& rect, eRole role, PaintContext& context)
{
    const DrawingCache& cache = initDrawingCache(widget);
    if (role == eRoleBackground) {
        if (const UIA::Picture* picture = cache.getPanelPicture()) {
            GP::Rect dest = rect;
            if (!cache.getPictureIncludesMargin()) {
                const Margin& m = widget.getMargin();
                // The margins shrink the destination on each side. For example, rect {0,0,100,40}
                // with a margin of 4 on every side gives {4,4,96,36}.
                dest = {rect.left + m.left, rect.top + m.top, rect.right - m.right, rect.bottom - m.bottom};
            }
            int frame = cache.getAnimationIndex();
            // The adjuster gets the cache's frame index by reference and may replace it before the
            // picture is drawn.
            if (m_fnAdjuster)
                m_fnAdjuster(frame);
            const GP::Point& d = cache.getPictureDisplacement();
            context.drawPicture(dest.translated(d.x, d.y), picture, frame);
        }
    }
    // Fill and border are looked up for every role and drawn after the picture. When both are
    // zero, nothing is drawn.
    const std::uint32_t fill = cache.getColor(role, false);
    const std::uint32_t border = cache.getColor(role, true);
    if (fill != 0 || border != 0)
        context.drawFillRect(rect, fill, border);
}

void PanelDrawer::drawFocusRing(const Widget& widget, PaintContext& context)
{
    if (!widget.isFocusShown())
        return;
    const DrawingCache& cache = initDrawingCache(widget);
    const std::uint32_t colour = cache.getFocusRingColor();
    // Only the top byte of the colour is tested. A ring colour with a zero top byte draws nothing,
    // even when its other bytes are set.
    if ((colour >> 24) == 0)
        return;
    const int inset = cache.getFocusRingInset();
    const GP::Rect rect{inset, inset, widget.getWidth() - inset, widget.getHeight() - inset};
    // The corner radius shrinks by the inset and is clamped at zero. For example, radius 6 with
    // inset 2 gives 4, and inset 8 gives 0.
    context.drawRing(rect, cache.getFocusRingWidth(), std::max(cache.getFocusRingRadius() - inset, 0), colour);
}

void PanelDrawer::drawTextItem(const Widget& widget, const GP::String& text, PaintContext& context)
{
    const DrawingCache& cache = initDrawingCache(widget);
    const Margin& m = widget.getMargin();
    // The inner rect excludes the margins. For example, a 100×40 widget with margins of 4 gives
    // {4,4,96,36}.
    const GP::Rect inner{m.left, m.top, widget.getWidth() - m.right, widget.getHeight() - m.bottom};
    drawTextItemInRect(widget, text, inner, context, cache.getTextAlignment());
}

void PanelDrawer::drawTextItemInRect(const Widget& widget, const GP::String& text, GP::Rect rect, PaintContext& context,
                                     int alignment)
{
    const DrawingCache& cache = initDrawingCache(widget);
    const std::uint32_t colour = cache.getColor(eRoleForeground, false);
    // A foreground colour of exactly zero means no text. Here the whole value is tested, not only
    // its top byte as for the focus ring.
    if (colour == 0)
        return;
    const UIA::Font* font = cache.getFont();
    if (font == nullptr)
        return;
    const GP::Point& d = cache.getTextDisplacement();
    const GP::Rect target = rect.translated(d.x, d.y);
    // The modes that leave a text whole skip the cropper, so painting copies no text.
    if (!m_cropper.cropsText()) {
        context.drawText(text, target, *font, colour, alignment);
        return;
    }
    // The text is cropped to the width of the rect before translation. The displacement moves the
    // text but does not change the width it must fit.
    const GP::String cropped = m_cropper.cropString(text, *font, rect.width());
    context.drawText(cropped, target, *font, colour, alignment);
}

} // namespace KV::SWL
