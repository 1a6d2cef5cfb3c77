#pragma once
// The children of a GTK container as a vector: the menus walk and rebuild them by position.

#include <gtk/gtk.h>

#include <vector>

namespace KV::UIA::DETAIL {

inline std::vector<GtkWidget*> childrenOf(GtkWidget* container)
{
    std::vector<GtkWidget*> out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = list; l != nullptr; l = l->next)
        out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

} // namespace KV::UIA::DETAIL
