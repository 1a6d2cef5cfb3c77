/*
 * Implements the drawing primitives of PaintContext. Each one asks forEachPiece for the pieces
 * where its rectangle meets both the repainted area and the widget clip, and draws once per piece
 * under a ScopedClip that narrows the canvas clip to that piece and then puts back the clip that
 * was there before. A colour whose top byte is zero is skipped before any work is done. drawRing
 * first builds a one-byte coverage mask the size of the rectangle, exact along the straight edges
 * and supersampled in the corner boxes, and then blends that mask once per piece.
 */
#include "swl/src/Widget/PaintContext.h"

#include "uia/src/Fonts/Font.h"
#include "uia/src/Pictures/Picture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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
        // The piece is met with the clip already set, so it never widens the clip Widget::paint
        // set for the hook; when no clip was set, the piece alone is used.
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
    // The alpha is the top byte of the 32-bit colour; a zero alpha counts as nothing to draw.
    return (c >> 24) != 0;
}

// Whether the point lies in the rectangle (x0, y0)-(x1, y1) with corners rounded by r.
bool insideRounded(float x, float y, float x0, float y0, float x1, float y1, float r) noexcept
{
    if (x < x0 || x > x1 || y < y0 || y > y1)
        return false;
    // The point is clamped to the rectangle shrunk by r; away from the corners it clamps to
    // itself, so dx and dy are 0 and the test passes. Example: r = 4, rectangle 0..20, point (1,
    // 1) clamps to (4, 4); the distance squared is 18, above 16, so the point is outside.
    const float cx = x < x0 + r ? x0 + r : (x > x1 - r ? x1 - r : x);
    const float cy = y < y0 + r ? y0 + r : (y > y1 - r ? y1 - r : y);
    const float dx = x - cx;
    const float dy = y - cy;
    return dx * dx + dy * dy <= r * r;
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
            // The outline uses the whole rectangle, not the piece, so each piece shows only its
            // own part of the border under the scoped clip.
            m_canvas.drawRectangle(rect.left, rect.top, rect.width(), rect.height(), border);
        }
    });
}

void PaintContext::drawPicture(const GP::Rect& rect, const UIA::Picture* picture, int frame) const
{
    auto* target = dynamic_cast<UIA::Picture*>(&m_canvas);
    if (picture == nullptr || target == nullptr || rect.isEmpty())
        return;
    // A negative frame is drawn as frame 0.
    const unsigned int f = frame < 0 ? 0u : static_cast<unsigned int>(frame);
    forEachPiece(rect, [&](const GP::Rect& piece) {
        ScopedClip clip(m_canvas, piece);
        // Both calls take the whole rectangle; the clip is what limits each call to one piece.
        if (picture->isResizable())
            target->putStretched(rect, *picture, f);
        else
            target->putPicture(rect.left, rect.top, *picture, f);
    });
}

void PaintContext::drawRing(const GP::Rect& rect, int width, int radius, UIA::Colour colour) const
{
    const int w = rect.width();
    const int h = rect.height();
    if (!isVisible(colour) || width <= 0 || w <= 0 || h <= 0)
        return;
    // The radius is held to half the shorter side. Example: 30 x 10 with radius 8 gives r = 5.
    const int r = std::clamp(radius, 0, std::min(w, h) / 2);
    const float rf = float(r);
    // The inner curve shares the outer curve's centre, so its radius is the outer radius less the
    // width, never below 0, on a rectangle inset by width on every side.
    const float ri = std::max(rf - float(width), 0.0f);
    const float inner = float(width);
    // Along the straight edges a pixel is either in the band or not; only the r x r corner
    // boxes, where both curves lie (they share a centre), are sampled: 4 x 4 per pixel.
    constexpr int kSub = 4;
    std::vector<std::uint8_t> mask(std::size_t(w) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const bool rowInCorner = y < r || y >= h - r;
        const bool rowInBand = y < width || y >= h - width;
        std::uint8_t* row = mask.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            // Only pixels in the r x r corner boxes take the 16-sample test; a sample counts when
            // it lies inside the outer rounded rectangle and outside the inner one.
            if (rowInCorner && (x < r || x >= w - r)) {
                int hits = 0;
                for (int sy = 0; sy < kSub; ++sy) {
                    for (int sx = 0; sx < kSub; ++sx) {
                        const float px = float(x) + (float(sx) + 0.5f) / kSub;
                        const float py = float(y) + (float(sy) + 0.5f) / kSub;
                        if (insideRounded(px, py, 0, 0, float(w), float(h), rf) &&
                            !insideRounded(px, py, inner, inner, float(w) - inner, float(h) - inner, ri))
                            ++hits;
                    }
                }
                // Coverage is scaled to 0..255. Example: 8 of 16 samples hit gives 8 * 255 / 16 =
                // 127.
                row[x] = std::uint8_t(hits * 255 / (kSub * kSub));
            } else if (rowInBand || x < width || x >= w - width) {
                row[x] = 255;
            } else {
                // The inside of the ring: nothing up to the right corner box or band.
                x = (rowInCorner ? w - std::max(r, width) : w - width) - 1;
            }
        }
    }
    forEachPiece(rect, [&](const GP::Rect& piece) {
        ScopedClip clip(m_canvas, piece);
        // The mask's row stride is w, and it is placed at the rectangle's top-left in widget
        // coordinates; the scoped clip keeps each blend inside its piece.
        m_canvas.blendMask(mask.data(), w, w, h, rect.left, rect.top, colour);
    });
}

void PaintContext::drawText(const GP::String& text, const GP::Rect& rect, const UIA::Font& font, UIA::Colour colour,
                            int alignment) const
{
    if (!isVisible(colour) || text.length() == 0)
        return;
    forEachPiece(rect, [&](const GP::Rect& piece) {
        ScopedClip clip(m_canvas, piece);
        // Text is laid out against the whole rectangle, so line breaks and alignment come out the
        // same in every piece.
        font.renderTextMultiline(m_canvas, rect, text, colour, static_cast<unsigned>(alignment), 0);
    });
}

} // namespace KV::SWL
