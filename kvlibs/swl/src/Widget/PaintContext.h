#pragma once
// What one widget's paint hook works with: the back buffer, the part of the window being
// repainted (window coordinates) and the widget's clip rectangle. While the hook runs the
// canvas origin is the widget's absolute position and the canvas clip is the bounds of
// (area intersected with clip), so even a painter that uses the canvas directly cannot
// draw outside its widget; the primitives here go further and touch only the area's own
// rectangles.

#include "gp/src/Common/Rect.h"
#include "gp/src/Region/Region.h"
#include "uia/src/Drawing/DeviceContext.h"

#include "gp/src/Strings/String.h"

namespace KV::UIA {
class Font;
class Picture;
} // namespace KV::UIA

namespace KV::SWL {

class PaintContext
{
public:
    PaintContext(UIA::DeviceContext& canvas, const GP::Region& area, const GP::Rect& clip) noexcept
        : m_canvas(canvas), m_area(area), m_clip(clip)
    {}

    UIA::DeviceContext& getCanvas() const noexcept { return m_canvas; }
    const GP::Region& getArea() const noexcept { return m_area; }
    const GP::Rect& getClip() const noexcept { return m_clip; }

    // Fills `rect` (widget coordinates) where it meets both the area and the clip rectangle.
    void fillRect(const GP::Rect& rect, UIA::Colour colour) const;

    // The primitives of the panel drawer; rectangles in widget coordinates, each drawn once
    // per piece of the area it meets, clipped to that piece.
    // A colour whose alpha byte is 0 draws nothing: no fill, no border.
    void drawFillRect(const GP::Rect& rect, UIA::Colour fill, UIA::Colour border) const;
    // Stretched (nine-part) when the picture is resizable, else put at the top-left. Only
    // a canvas that is a UIA::Picture can take pictures; on any other nothing is drawn.
    void drawPicture(const GP::Rect& rect, const UIA::Picture* picture, int frame) const;
    // A ring `width` pixels wide along the inside of `rect`, its corners rounded with
    // `radius` (the outer edge's), the curved edges antialiased.
    void drawRing(const GP::Rect& rect, int width, int radius, UIA::Colour colour) const;
    // alignment: eTextAlignment bits (the font's alignment bits are the same).
    void drawText(const GP::String& text, const GP::Rect& rect, const UIA::Font& font, UIA::Colour colour,
                  int alignment) const;

    // Calls fn(piece) for every rectangle of the area that meets the clip rectangle and
    // `rect` (widget coordinates); each piece is given back in widget coordinates.
    template <class Fn>
    void forEachPiece(const GP::Rect& rect, Fn&& fn) const
    {
        const GP::Point o = m_canvas.getOrigin();
        const GP::Rect target = rect.translated(o.x, o.y).intersected(m_clip);
        if (target.isEmpty())
            return;
        for (const GP::Region::Node* n = m_area.getNextIntersectingRect(nullptr, target); n != nullptr;
             n = m_area.getNextIntersectingRect(n, target)) {
            const GP::Rect piece = n->rect.intersected(target);
            if (!piece.isEmpty())
                fn(piece.translated(-o.x, -o.y));
        }
    }

private:
    UIA::DeviceContext& m_canvas;
    const GP::Region& m_area;
    const GP::Rect& m_clip;
};

} // namespace KV::SWL
