// Anchor for start-up while the panel opens no window: the least a GTK 3 program does to
// connect to the display and run its loop, without a window. Prints "loop: running" on
// stderr from the loop's first turn, as the panel does with --verbose, and quits on SIGTERM.

#include "ReadyLine.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    g_unix_signal_add(SIGTERM, [](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    announceReadyOnFirstTurn();
    gtk_main();
    return 0;
}
