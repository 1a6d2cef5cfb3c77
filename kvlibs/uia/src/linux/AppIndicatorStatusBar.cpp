// The tray item on Linux: a StatusNotifierItem made by libayatana-appindicator, which the
// library itself replaces by an XEmbed GtkStatusIcon while no StatusNotifierWatcher is on the
// session bus. The menu is one GtkMenu whose items are remade from the item tree.
//
// The menu learns that it is about to open in two ways: over D-Bus the host asks the
// exported root item (dbusmenu "about-to-show"); on the XEmbed path GTK shows the GtkMenu
// itself. Each notice is taken only on its own path so that the command is sent once.

#include "uia/src/Menus/StatusBarMenu.h"

#include "uia/src/Text/DisplayText.h"
#include "uia/src/linux/GtkChildren.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <cstdio>
#include <filesystem>
#include <vector>

// A thin subclass of the indicator: the library builds and drops its fallback status icon
// through these two class functions, and we need the icon to know whether a tray embeds it.
struct KvTrayIndicator
{
    AppIndicator parent;
};
struct KvTrayIndicatorClass
{
    AppIndicatorClass parent_class;
};

G_BEGIN_DECLS
GType kv_tray_indicator_get_type();
G_END_DECLS

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
G_DEFINE_TYPE(KvTrayIndicator, kv_tray_indicator, APP_INDICATOR_TYPE)
G_GNUC_END_IGNORE_DEPRECATIONS

namespace KV::UIA::DETAIL {

namespace {
constexpr const char* kOwnerKey = "kv-status-menu-impl";
constexpr const char* kDefaultIcon = "audio-card";
} // namespace

struct StatusBarMenuImpl::tPlatform
{
    StatusBarMenu* owner = nullptr;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    GtkStatusIcon* statusIcon = nullptr; // the XEmbed fallback, while it is in use
    std::string currentIcon;             // the picture shown: a file path or an icon name
    DbusmenuMenuitem* root = nullptr;    // the exported root item, for about-to-show
    gulong rootHandler = 0;
    bool connected = false; // registered with a StatusNotifierWatcher
    std::string toolTip;
    std::string wantedImage;
    guint imageSource = 0;           // the idle that applies wantedImage
    std::string reportedImage;       // the last missing picture told on stderr
    guint createSource = 0;          // the idle that makes the indicator
    GCancellable* busWait = nullptr; // while the session bus is being connected
    GDBusConnection* bus = nullptr;  // the session bus, held while the indicator lives
    std::string id;
};

namespace {

StatusBarMenuImpl::tPlatform* platformOf(gpointer indicator)
{
    return static_cast<StatusBarMenuImpl::tPlatform*>(g_object_get_data(G_OBJECT(indicator), kOwnerKey));
}

// The command goes out from the loop, not from inside GTK's or dbusmenu's activation: the
// command usually rebuilds this very menu, which would free the item still emitting. By
// then the tray item may be gone, so the menu is looked up afresh.
gboolean sendLater(gpointer data)
{
    if (StatusBarMenu* menu = StatusBarMenu::peek())
        menu->sendCommand(GPOINTER_TO_INT(data));
    return G_SOURCE_REMOVE;
}

constexpr const char* kCommandKey = "kv-command-id";

void onItemActivate(GtkMenuItem* item, gpointer)
{
    g_idle_add(sendLater, g_object_get_data(G_OBJECT(item), kCommandKey));
}

void onMenuShow(GtkWidget*, gpointer data)
{
    auto* p = static_cast<StatusBarMenuImpl::tPlatform*>(data);
    if (p->statusIcon != nullptr)
        p->owner->onAboutToShow();
}

gboolean onRootAboutToShow(DbusmenuMenuitem*, gpointer data)
{
    auto* p = static_cast<StatusBarMenuImpl::tPlatform*>(data);
    if (p->statusIcon == nullptr)
        p->owner->onAboutToShow();
    return FALSE;
}

void onConnectionChanged(AppIndicator*, gboolean connected, gpointer data)
{
    static_cast<StatusBarMenuImpl::tPlatform*>(data)->connected = connected != FALSE;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// A left click on the XEmbed icon opens the menu, like the right click the library serves.
void onStatusIconActivate(GtkStatusIcon* icon, gpointer data)
{
    auto* p = static_cast<StatusBarMenuImpl::tPlatform*>(data);
    gtk_menu_popup(GTK_MENU(p->menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, 1,
                   gtk_get_current_event_time());
}

void onStatusIconPopup(GtkStatusIcon* icon, guint button, guint time, gpointer data)
{
    auto* p = static_cast<StatusBarMenuImpl::tPlatform*>(data);
    gtk_menu_popup(GTK_MENU(p->menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void showOnStatusIcon(GtkStatusIcon* icon, const std::string& picture)
{
    if (!picture.empty() && picture.front() == '/')
        gtk_status_icon_set_from_file(icon, picture.c_str());
    else
        gtk_status_icon_set_from_icon_name(icon, picture.c_str());
}
G_GNUC_END_IGNORE_DEPRECATIONS

GtkWidget* buildItem(const StatusBarMenu::tMenuItem& item)
{
    if (item.separator)
        return gtk_separator_menu_item_new();
    const std::string label = displayText(item.title);
    GtkWidget* widget = nullptr;
    if (!item.children.empty()) {
        widget = gtk_menu_item_new_with_label(label.c_str());
        GtkWidget* sub = gtk_menu_new();
        for (const auto& child : item.children) {
            GtkWidget* c = buildItem(child);
            gtk_widget_show(c);
            gtk_menu_shell_append(GTK_MENU_SHELL(sub), c);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
    } else {
        if (item.flags & StatusBarMenu::kItemChecked) {
            widget = gtk_check_menu_item_new_with_label(label.c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
        } else {
            widget = gtk_menu_item_new_with_label(label.c_str());
        }
        // Connected after the check mark is set, so building sends nothing.
        g_object_set_data(G_OBJECT(widget), kCommandKey, GINT_TO_POINTER(item.commandId));
        g_signal_connect(widget, "activate", G_CALLBACK(onItemActivate), nullptr);
    }
    gtk_widget_set_sensitive(widget, (item.flags & StatusBarMenu::kItemDisabled) == 0);
    return widget;
}

// Whether the built menu has the same shape as the tree: the same kinds of items (separator,
// plain, checked, submenu) in the same places.
bool sameShape(GtkWidget* shell, const std::vector<StatusBarMenu::tMenuItem>& items)
{
    const std::vector<GtkWidget*> widgets = childrenOf(shell);
    if (widgets.size() != items.size())
        return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        GtkWidget* w = widgets[i];
        if (item.separator != bool(GTK_IS_SEPARATOR_MENU_ITEM(w)))
            return false;
        if (item.separator)
            continue;
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w));
        if (item.children.empty() != (sub == nullptr))
            return false;
        if (sub != nullptr) {
            if (!sameShape(sub, item.children))
                return false;
        } else if (((item.flags & StatusBarMenu::kItemChecked) != 0) != bool(GTK_IS_CHECK_MENU_ITEM(w))) {
            return false;
        }
    }
    return true;
}

// Refreshes a menu of the same shape in place, so that the items keep their identity (and
// their ids on D-Bus) while only texts, states and commands change.
void refresh(GtkWidget* shell, const std::vector<StatusBarMenu::tMenuItem>& items)
{
    const std::vector<GtkWidget*> widgets = childrenOf(shell);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        GtkWidget* w = widgets[i];
        if (item.separator)
            continue;
        const std::string label = displayText(item.title);
        if (g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(w)), label.c_str()) != 0)
            gtk_menu_item_set_label(GTK_MENU_ITEM(w), label.c_str());
        gtk_widget_set_sensitive(w, (item.flags & StatusBarMenu::kItemDisabled) == 0);
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) {
            refresh(sub, item.children);
            continue;
        }
        g_object_set_data(G_OBJECT(w), kCommandKey, GINT_TO_POINTER(item.commandId));
        if (GTK_IS_CHECK_MENU_ITEM(w)) {
            // Setting the state emits "activate"; that is not the user choosing the item.
            g_signal_handlers_block_by_func(w, reinterpret_cast<gpointer>(&onItemActivate), nullptr);
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), TRUE);
            g_signal_handlers_unblock_by_func(w, reinterpret_cast<gpointer>(&onItemActivate), nullptr);
        }
    }
}

// The picture's file in the pictures folder: the name itself, else the same name as PNG or
// SVG (a name may carry the extension of another system's icon format). Empty when no
// readable picture is there.
std::string findPicture(const std::string& name)
{
    const std::filesystem::path folder = StatusBarMenu::getPicturesFolder();
    if (name.empty() || folder.empty() || name.find('/') != std::string::npos)
        return {};
    const std::filesystem::path base = folder / name;
    std::filesystem::path stem = base;
    stem.replace_extension();
    for (const std::filesystem::path& candidate :
         {base, std::filesystem::path(stem.string() + ".png"), std::filesystem::path(stem.string() + ".svg")}) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec))
            continue;
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(candidate.c_str(), &error);
        if (pixbuf != nullptr) {
            g_object_unref(pixbuf);
            return candidate.string();
        }
        g_clear_error(&error);
    }
    return {};
}

gboolean applyImage(gpointer data)
{
    auto* p = static_cast<StatusBarMenuImpl::tPlatform*>(data);
    p->imageSource = 0;
    // Before the indicator exists the picture waits for it (it is applied when it is made).
    if (p->indicator == nullptr)
        return G_SOURCE_REMOVE;
    const std::string& name = p->wantedImage;
    std::string icon = findPicture(name);
    if (icon.empty()) {
        icon = kDefaultIcon;
        if (name != p->reportedImage) {
            std::fprintf(stderr, "%s: tray picture \"%s\" is missing or unreadable in %s; using the default icon\n",
                         g_get_prgname() != nullptr ? g_get_prgname() : "status menu", name.c_str(),
                         StatusBarMenu::getPicturesFolder().c_str());
            p->reportedImage = name;
        }
    }
    p->currentIcon = icon;
    app_indicator_set_icon_full(p->indicator, icon.c_str(), p->toolTip.c_str());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (p->statusIcon != nullptr)
        showOnStatusIcon(p->statusIcon, icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return G_SOURCE_REMOVE;
}

void makeIndicator(StatusBarMenuImpl::tPlatform* p);

// The session bus, then the indicator. The indicator asks for the bus and watches for the
// tray's watcher at once, and when the watcher is reported first (a busy machine) it never
// registers, so no tray shows the item. With the shared connection up before it is made, the
// bus always comes first. Without a bus the indicator is made all the same: it falls back to
// an XEmbed tray icon.
void onSessionBus(GObject*, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return; // the menu went while waiting
    }
    // Without a bus the indicator library says so itself, once it asks for one.
    g_clear_error(&error);
    auto* p = static_cast<StatusBarMenuImpl::tPlatform*>(data);
    g_clear_object(&p->busWait);
    p->bus = bus;
    makeIndicator(p);
}

// Started from the loop, after the window's first frame: the indicator connects to the session
// bus (or tries to start one) and exports the menu there, none of which the first frame needs.
gboolean createIndicator(gpointer data)
{
    auto* p = static_cast<StatusBarMenuImpl::tPlatform*>(data);
    p->createSource = 0;
    p->busWait = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, p->busWait, onSessionBus, p);
    return G_SOURCE_REMOVE;
}

void makeIndicator(StatusBarMenuImpl::tPlatform* p)
{
    p->indicator = APP_INDICATOR(
        g_object_new(kv_tray_indicator_get_type(), "id", p->id.c_str(), "category", "ApplicationStatus", nullptr));
    if (p->indicator == nullptr) {
        std::fprintf(stderr, "%s: the tray item could not be made\n",
                     g_get_prgname() != nullptr ? g_get_prgname() : "status menu");
        return;
    }
    g_object_set_data(G_OBJECT(p->indicator), kOwnerKey, p);
    g_signal_connect(p->indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(onConnectionChanged), p);
    app_indicator_set_title(p->indicator, p->toolTip.c_str());
    p->currentIcon = kDefaultIcon;
    app_indicator_set_icon_full(p->indicator, kDefaultIcon, p->toolTip.c_str());
    if (p->imageSource != 0) {
        g_source_remove(p->imageSource);
        p->imageSource = 0;
    }
    applyImage(p);
    app_indicator_set_menu(p->indicator, GTK_MENU(p->menu));
    app_indicator_set_status(p->indicator, APP_INDICATOR_STATUS_ACTIVE);

    // The exported root item tells when a host is about to show the menu.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(p->indicator), "dbus-menu-server") != nullptr) {
        DbusmenuServer* server = nullptr;
        g_object_get(p->indicator, "dbus-menu-server", &server, nullptr);
        if (server != nullptr) {
            g_object_get(server, DBUSMENU_SERVER_PROP_ROOT_NODE, &p->root, nullptr);
            g_object_unref(server);
        }
        if (p->root != nullptr)
            p->rootHandler =
                g_signal_connect(p->root, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW, G_CALLBACK(onRootAboutToShow), p);
    }
}

} // namespace

StatusBarMenuImpl::StatusBarMenuImpl(StatusBarMenu& owner) : m_pPlatform(new tPlatform)
{
    m_pPlatform->owner = &owner;
}

StatusBarMenuImpl::~StatusBarMenuImpl()
{
    tPlatform* p = m_pPlatform;
    if (p->imageSource != 0)
        g_source_remove(p->imageSource);
    if (p->createSource != 0)
        g_source_remove(p->createSource);
    if (p->busWait != nullptr) {
        g_cancellable_cancel(p->busWait);
        g_object_unref(p->busWait);
    }
    if (p->root != nullptr) {
        if (p->rootHandler != 0)
            g_signal_handler_disconnect(p->root, p->rootHandler);
        g_object_unref(p->root);
    }
    if (p->indicator != nullptr) {
        g_signal_handlers_disconnect_by_data(p->indicator, p);
        if (p->statusIcon != nullptr)
            g_signal_handlers_disconnect_by_data(p->statusIcon, p);
        g_object_set_data(G_OBJECT(p->indicator), kOwnerKey, nullptr);
        g_object_unref(p->indicator);
    }
    if (p->menu != nullptr) {
        gtk_widget_destroy(p->menu);
        g_object_unref(p->menu);
    }
    g_clear_object(&p->bus);
    delete p;
}

bool StatusBarMenuImpl::init(const GP::String& imageName, const GP::String& toolTip)
{
    tPlatform* p = m_pPlatform;
    // The item's id names it on the bus (/org/ayatana/NotificationItem/<id>).
    p->id = g_get_prgname() != nullptr ? g_get_prgname() : "kv-status-menu";
    for (char& c : p->id)
        if (!g_ascii_isalnum(c))
            c = '_';
    p->menu = gtk_menu_new();
    g_object_ref_sink(p->menu);
    g_signal_connect(p->menu, "show", G_CALLBACK(onMenuShow), p);
    setToolTip(toolTip);
    setImage(imageName);
    // Below the priority of GTK's drawing: the window is on screen before the tray is made.
    p->createSource = g_idle_add_full(G_PRIORITY_LOW, createIndicator, p, nullptr);
    return true;
}

void StatusBarMenuImpl::setImage(const GP::String& imageName)
{
    // Applied from the loop: a caller that sets a first picture and at once another (the
    // shell does) gets only the last one looked up, and reported when it is missing.
    tPlatform* p = m_pPlatform;
    p->wantedImage = displayText(imageName);
    if (p->imageSource == 0)
        p->imageSource = g_idle_add(applyImage, p);
}

void StatusBarMenuImpl::setToolTip(const GP::String& toolTip)
{
    tPlatform* p = m_pPlatform;
    p->toolTip = displayText(toolTip);
    if (p->indicator != nullptr)
        app_indicator_set_title(p->indicator, p->toolTip.c_str());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (p->statusIcon != nullptr)
        gtk_status_icon_set_tooltip_text(p->statusIcon, p->toolTip.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void StatusBarMenuImpl::rebuild(const std::vector<StatusBarMenu::tMenuItem>& items)
{
    tPlatform* p = m_pPlatform;
    if (sameShape(p->menu, items)) {
        refresh(p->menu, items);
        return;
    }
    for (GtkWidget* old : childrenOf(p->menu))
        gtk_widget_destroy(old);
    for (const auto& item : items) {
        GtkWidget* widget = buildItem(item);
        gtk_widget_show(widget);
        gtk_menu_shell_append(GTK_MENU_SHELL(p->menu), widget);
    }
}

bool StatusBarMenuImpl::isShownByTray() const
{
    const tPlatform* p = m_pPlatform;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return p->connected || (p->statusIcon != nullptr && gtk_status_icon_is_embedded(p->statusIcon));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

} // namespace KV::UIA::DETAIL

using KV::UIA::DETAIL::StatusBarMenuImpl;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
static GtkStatusIcon* kvTrayFallback(AppIndicator* self)
{
    // An XEmbed tray icon lives on X11 only: elsewhere (Wayland) GTK would make a status icon
    // without a window, which fails on every change of its picture. There the item waits
    // for a StatusNotifierWatcher instead.
    StatusBarMenuImpl::tPlatform* p = KV::UIA::DETAIL::platformOf(self);
    if (p == nullptr || !GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        return nullptr;
    // Made here rather than by the library: it names its icon after the icon is shown, which
    // makes GTK build the embedded window a second time and lose count of its frozen updates
    // (a GDK critical as soon as the tray embeds it). Unnamed, the icon's window carries the
    // program's name, the desktop id; picture and tool tip are given at construction.
    const bool file = !p->currentIcon.empty() && p->currentIcon.front() == '/';
    auto* icon =
        GTK_STATUS_ICON(g_object_new(GTK_TYPE_STATUS_ICON, "title", p->toolTip.c_str(), "tooltip-text",
                                     p->toolTip.c_str(), file ? "file" : "icon-name", p->currentIcon.c_str(), nullptr));
    if (icon == nullptr)
        return nullptr;
    p->statusIcon = icon;
    p->connected = false;
    // A left click opens the menu too, not only a right one.
    g_signal_connect(icon, "activate", G_CALLBACK(KV::UIA::DETAIL::onStatusIconActivate), p);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(KV::UIA::DETAIL::onStatusIconPopup), p);
    return icon;
}

static void kvTrayUnfallback(AppIndicator* self, GtkStatusIcon* icon)
{
    if (StatusBarMenuImpl::tPlatform* p = KV::UIA::DETAIL::platformOf(self); p != nullptr && p->statusIcon == icon)
        p->statusIcon = nullptr;
    if (icon != nullptr) {
        g_signal_handlers_disconnect_matched(icon, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(KV::UIA::DETAIL::onStatusIconActivate),
                                             nullptr);
        g_signal_handlers_disconnect_matched(icon, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(KV::UIA::DETAIL::onStatusIconPopup), nullptr);
        gtk_status_icon_set_visible(icon, FALSE);
        g_object_unref(icon);
    }
}
G_GNUC_END_IGNORE_DEPRECATIONS

static void kv_tray_indicator_class_init(KvTrayIndicatorClass* klass)
{
    AppIndicatorClass* indicatorClass = APP_INDICATOR_CLASS(klass);
    indicatorClass->fallback = kvTrayFallback;
    indicatorClass->unfallback = kvTrayUnfallback;
}

static void kv_tray_indicator_init(KvTrayIndicator*) {}
