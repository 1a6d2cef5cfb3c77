// Anchor for idle cost: a bare GLib loop with one 40 ms timeout, the wake-up rate of a
// user interface that ticks its timers. Prints "loop: running" on stderr from the loop's
// first turn, so that its idle time is sampled from the same point as the panel's; quits
// on SIGTERM.

#include "ReadyLine.h"

#include <glib-unix.h>
#include <glib.h>

int main()
{
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(
        40, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer p) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(p));
            return G_SOURCE_REMOVE;
        },
        loop);
    announceReadyOnFirstTurn();
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
