#pragma once
// Our cursors as GDK cursors: theme cursors by their CSS names, bitmap cursors from their
// bit tables, named cursors by name.

#include "uia/src/Drawing/CursorManager.h"

#include <gdk/gdk.h>

namespace KV::UIA::DETAIL {

class CursorGdk
{
public:
    // A new reference (the caller unrefs it), or null when the display cannot make it. A
    // null cursor gives the display's default arrow.
    static GdkCursor* create(GdkDisplay* display, const Cursor* cursor);
    // The CSS cursor name GDK knows for a theme cursor number.
    static const char* themeName(int themeCursor) noexcept;
};

} // namespace KV::UIA::DETAIL
