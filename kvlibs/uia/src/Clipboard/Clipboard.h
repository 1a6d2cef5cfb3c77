#pragma once
// The desktop's clipboard (the CLIPBOARD selection): put data in several formats at once,
// read one format back. Reading waits for the owner's answer, running the main loop
// meanwhile, as the desktop's own programs do.

#include "uia/src/Clipboard/ClipBoardFormat.h"

#include <memory>
#include <vector>

namespace KV::UIA {

class Clipboard
{
public:
    // Takes the clipboard with these formats; their data are copied at once.
    static bool put(const std::vector<const ClipBoardFormat*>& formats);
    // Whether the clipboard offers the format now.
    static bool hasFormat(const ClipBoardFormat& format);
    // Reads the format from the clipboard; false (and the format untouched) when the
    // clipboard does not offer it.
    static bool get(ClipBoardFormat& format);
};

} // namespace KV::UIA
