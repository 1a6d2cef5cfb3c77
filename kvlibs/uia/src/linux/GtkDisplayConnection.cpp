// GTK is initialised here, once: the display stays open for the life of the process, as
// GTK cannot be shut down again.

#include "uia/src/Application/DisplayConnection.h"

#include "uia/src/Application/LifecycleLog.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace KV::UIA::DETAIL {

namespace {
bool s_bOpen = false;
}

bool DisplayConnection::open()
{
    if (s_bOpen)
        return true;
    if (gtk_init_check(nullptr, nullptr)) {
        s_bOpen = true;
        return true;
    }
    const char* prg = LifecycleLog::programName();
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == 0) && (wayland == nullptr || *wayland == 0))
        std::fprintf(stderr, "%s: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n", prg);
    else
        std::fprintf(stderr, "%s: cannot open display \"%s\"\n", prg,
                     x11 != nullptr && *x11 != 0 ? x11 : wayland);
    return false;
}

bool DisplayConnection::isOpen() noexcept
{
    return s_bOpen;
}

} // namespace KV::UIA::DETAIL
