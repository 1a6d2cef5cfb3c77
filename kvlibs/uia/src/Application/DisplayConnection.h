#pragma once
// The connection to the display server that windows, cursors, the keyboard layout and the
// event loop need. Opened once for the process.

#include <string>

namespace KV::UIA::DETAIL {

class DisplayConnection
{
public:
    // True when a display is open (now or before). Otherwise says on stderr which display
    // could not be opened, and returns false.
    static bool open();
    static bool isOpen() noexcept;

    // How the program names itself to the desktop, given before the display opens: the
    // desktop id (the desktop entry's name without ".desktop", which becomes the window
    // class and the Wayland app id, so docks put the windows under their launcher) and the
    // name people read (task switchers, screen readers). Empty keeps the toolkit's default.
    static void setIdentity(const std::string& desktopId, const std::string& applicationName);
    // The toolkit's own widgets (menu bar, menus, tooltips) in their dark variant, to match
    // a dark skin; applied when the display opens, or at once when it is open.
    static void setPreferDarkTheme(bool dark);
};

} // namespace KV::UIA::DETAIL
