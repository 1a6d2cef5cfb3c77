// Anchor for start-up: the least a GTK 3 program does to open a window and run its loop.
// Prints "loop: running" on stderr from the loop's first turn, as the panel does with
// --verbose, and quits on SIGTERM.

#include "ReadyLine.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "anchor");
    gtk_widget_show_all(window);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    announceReadyOnFirstTurn();
    gtk_main();
    return 0;
}
