#include "swl/src/Widget/PaintContext.h"

namespace KV::SWL {

void PaintContext::fillRect(const GP::Rect& rect, UIA::Colour colour) const
{
    forEachPiece(rect, [&](const GP::Rect& piece) {
        m_canvas.fillArea(piece.left, piece.top, piece.width(), piece.height(), colour);
    });
}

} // namespace KV::SWL
