// Like-for-like anchor for start-up: a GTK 3 window with what the panel's window shows that
// GTK draws itself, a menu bar of three menus with their items, and one label standing in
// for the drawn content. Prints "loop: running" on stderr from the loop's first turn and
// quits on SIGTERM, as the other anchors do.

#include "ReadyLine.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <initializer_list>

namespace {

GtkWidget* addMenu(GtkWidget* bar, const char* title, std::initializer_list<const char*> items, int checks)
{
    GtkWidget* menu = gtk_menu_new();
    int i = 0;
    for (const char* label : items) {
        GtkWidget* item =
            i++ < checks ? gtk_check_menu_item_new_with_mnemonic(label) : gtk_menu_item_new_with_mnemonic(label);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(title);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    return menu;
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "anchor");
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 420);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkWidget* bar = gtk_menu_bar_new();
    addMenu(bar, "_File", {"Enable auto start on login", "Hide Window on Startup", "_Quit"}, 2);
    addMenu(bar, "_View", {"Show Tooltips"}, 1);
    GtkWidget* help = addMenu(
        bar, "_Help",
        {"Open Manual", "Visit Corvid Deck on the web", "Visit the Knowledge Base", "About Corvid Deck Control Panel"},
        0);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(gtk_container_get_children(GTK_CONTAINER(help))->data), gtk_menu_new());
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Corvid Deck"), TRUE, TRUE, 0);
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
