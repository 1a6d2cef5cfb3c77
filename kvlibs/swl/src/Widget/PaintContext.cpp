#include "swl/src/Widget/PaintContext.h"

#include "uia/src/Fonts/Font.h"
#include "uia/src/Pictures/Picture.h"

namespace KV::SWL {

namespace {

// Sets the canvas clip to one piece for the length of a primitive and restores the clip
// the canvas had before (Widget::paint leaves one set while a paint hook runs).
class ScopedClip
{
public:
    ScopedClip(UIA::DeviceContext& canvas, const GP::Rect& piece)
        : m_canvas(canvas), m_bHad(canvas.isClipSet()), m_old(canvas.getClipRect())
    {
        m_canvas.setClipRect(m_bHad ? piece.intersected(m_old) : piece);
    }
    ~ScopedClip()
    {
        if (m_bHad)
            m_canvas.setClipRect(m_old);
        else
            m_canvas.resetClipRect();
    }
    ScopedClip(const ScopedClip&) = delete;
    ScopedClip& operator=(const ScopedClip&) = delete;

private:
    UIA::DeviceContext& m_canvas;
    bool m_bHad;
    GP::Rect m_old;
};

constexpr bool isVisible(UIA::Colour c) noexcept
{
    return (c >> 24) != 0;
}

} // namespace

void PaintContext::fillRect(const GP::Rect& rect, UIA::Colour colour) const
{
    forEachPiece(rect, [&](const GP::Rect& piece) {
        m_canvas.fillArea(piece.left, piece.top, piece.width(), piece.height(), colour);
    });
}

void PaintContext::drawFillRect(const GP::Rect& rect, UIA::Colour fill, UIA::Colour border) const
{
    if (!isVisible(fill) && !isVisible(border))
        return;
    forEachPiece(rect, [&](const GP::Rect& piece) {
        if (isVisible(fill)) {
            ScopedClip clip(m_canvas, piece);
            m_canvas.fillArea(piece.left, piece.top, piece.width(), piece.height(), fill);
        }
        if (isVisible(border)) {
            ScopedClip clip(m_canvas, piece);
            m_canvas.drawRectangle(rect.left, rect.top, rect.width(), rect.height(), border);
        }
    });
}

void PaintContext::drawPicture(const GP::Rect& rect, const UIA::Picture* picture, int frame) const
{
    auto* target = dynamic_cast<UIA::Picture*>(&m_canvas);
    if (picture == nullptr || target == nullptr || rect.isEmpty())
        return;
    const unsigned int f = frame < 0 ? 0u : static_cast<unsigned int>(frame);
    forEachPiece(rect, [&](const GP::Rect& piece) {
        ScopedClip clip(m_canvas, piece);
        if (picture->isResizable())
            target->putStretched(rect, *picture, f);
        else
            target->putPicture(rect.left, rect.top, *picture, f);
    });
}

void PaintContext::drawText(const GP::String& text, const GP::Rect& rect, const UIA::Font& font, UIA::Colour colour,
                            int alignment) const
{
    if (!isVisible(colour) || text.length() == 0)
        return;
    forEachPiece(rect, [&](const GP::Rect& piece) {
        ScopedClip clip(m_canvas, piece);
        font.renderTextMultiline(m_canvas, rect, text, colour, static_cast<unsigned>(alignment), 0);
    });
}

} // namespace KV::SWL
