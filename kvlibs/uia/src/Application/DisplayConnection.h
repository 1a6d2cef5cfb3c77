#pragma once
// The connection to the display server that windows, cursors, the keyboard layout and the
// event loop need. Opened once for the process.

namespace KV::UIA::DETAIL {

class DisplayConnection
{
public:
    // True when a display is open (now or before). Otherwise says on stderr which display
    // could not be opened, and returns false.
    static bool open();
    static bool isOpen() noexcept;
};

} // namespace KV::UIA::DETAIL
