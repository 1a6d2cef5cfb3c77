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
    // Opening the display, GDK looks for GL-capable visuals, which loads libGL, the Mesa
    // driver and LLVM: tens of MiB and much of the start-up, for GL drawing this program
    // never does (its content is a cairo image). GL is turned off for GTK alone: the
    // variable goes again at once, so the programs we launch keep theirs, and a GDK_GL the
    // user set is left as it is.
    const bool glOffHere = g_getenv("GDK_GL") == nullptr && g_setenv("GDK_GL", "disable", FALSE);
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (glOffHere)
        g_unsetenv("GDK_GL");
    if (opened) {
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
