// GTK is initialised here, once: the display stays open for the life of the process, as
// GTK cannot be shut down again.

#include "uia/src/Application/DisplayConnection.h"

#include "uia/src/Application/LifecycleLog.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace KV::UIA {

namespace {
bool s_bOpen = false;
bool s_bPreferDark = false;
std::string s_desktopId;
std::string s_applicationName;

void applyDarkTheme()
{
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-application-prefer-dark-theme", s_bPreferDark ? TRUE : FALSE, nullptr);
}
} // namespace

void DisplayConnection::setIdentity(const std::string& desktopId, const std::string& applicationName)
{
    s_desktopId = desktopId;
    s_applicationName = applicationName;
    // The program name must be set before GTK starts: the window class and the Wayland app
    // id are taken from it when the first window is made.
    if (!s_desktopId.empty())
        g_set_prgname(s_desktopId.c_str());
    if (!s_applicationName.empty())
        g_set_application_name(s_applicationName.c_str());
    if (s_bOpen && !s_desktopId.empty())
        gdk_set_program_class(s_desktopId.c_str());
}

void DisplayConnection::setPreferDarkTheme(bool dark)
{
    s_bPreferDark = dark;
    if (s_bOpen)
        applyDarkTheme();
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
        // GTK makes the class from the program name with its first letter capitalised;
        // the desktop entry's StartupWMClass is the id exactly as written.
        if (!s_desktopId.empty())
            gdk_set_program_class(s_desktopId.c_str());
        // Only asked for: the user's own theme setting stays for a program that has no say.
        if (s_bPreferDark)
            applyDarkTheme();
        return true;
    }
    const char* prg = LifecycleLog::programName();
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == 0) && (wayland == nullptr || *wayland == 0))
        std::fprintf(stderr, "%s: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n", prg);
    else
        std::fprintf(stderr, "%s: cannot open display \"%s\"\n", prg, x11 != nullptr && *x11 != 0 ? x11 : wayland);
    return false;
}

bool DisplayConnection::isOpen() noexcept
{
    return s_bOpen;
}

} // namespace KV::UIA
