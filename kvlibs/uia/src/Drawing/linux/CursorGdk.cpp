/*
 * Turns a cursor object into a new GDK cursor reference. Theme cursors go through themeName to a
 * CSS cursor name, named cursors pass their own name, and bitmap cursors are rendered to a 16 x 16
 * word table that is repacked byte by byte into a GdkPixbuf with the bitmap's hot spot.
 */
#include "uia/src/Drawing/linux/CursorGdk.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace KV::UIA::DETAIL {

const char* CursorGdk::themeName(int themeCursor) noexcept
{
    switch (themeCursor) {
    case CursorManager::kThemeIBeam:
        return "text";
    case CursorManager::kThemeCross:
        return "crosshair";
    case CursorManager::kThemeWatch:
        return "wait";
    case CursorManager::kThemePointingHand:
        return "pointer";
    case CursorManager::kThemeResizeLeftRight:
        return "ew-resize";
    case CursorManager::kThemeNotAllowed:
        return "not-allowed";
    case CursorManager::kThemeResizeUpDown:
        return "ns-resize";
    default:
        // Theme numbers not listed above fall back to the "default" name.
        return "default";
    }
}

GdkCursor* CursorGdk::create(GdkDisplay* display, const Cursor* cursor)
{
    if (display == nullptr)
        return nullptr;
    if (cursor == nullptr)
        return gdk_cursor_new_from_name(display, "default");
    switch (cursor->getKind()) {
    case Cursor::kKindTheme: {
        GdkCursor* c = gdk_cursor_new_from_name(display, themeName(cursor->getThemeCursor()));
        // A display without a cursor of that CSS name still gets the classic left pointer instead
        // of null.
        return c ? c : gdk_cursor_new_for_display(display, GDK_LEFT_PTR);
    }
    case Cursor::kKindNamed:
        return gdk_cursor_new_from_name(display, cursor->getName().c_str());
    case Cursor::kKindBitmap: {
        std::uint32_t argb[256];
        cursor->renderBitmap(argb);
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
        if (pixbuf == nullptr)
            return nullptr;
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        // A pixbuf row may be padded past 16 x 4 bytes, so rows are addressed by the stride GDK
        // reports.
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const std::uint32_t p = argb[y * 16 + x];
                guchar* out = pixels + y * stride + x * 4;
                // Each word is read as AARRGGBB and stored as the R, G, B, A bytes a pixbuf with
                // alpha expects.
                out[0] = static_cast<guchar>(p >> 16);
                out[1] = static_cast<guchar>(p >> 8);
                out[2] = static_cast<guchar>(p);
                out[3] = static_cast<guchar>(p >> 24);
            }
        }
        const Cursor::tBitmap& b = cursor->getBitmap();
        GdkCursor* c = gdk_cursor_new_from_pixbuf(display, pixbuf, b.hotColumn, b.hotRow);
        // The new cursor does not take over our pixbuf reference, so it is dropped here whether or
        // not a cursor was made.
        g_object_unref(pixbuf);
        return c;
    }
    }
    // Reached only for a kind outside the three handled above.
    return nullptr;
}

} // namespace KV::UIA::DETAIL
