// The menus on GTK: the bar is a GtkMenuBar, popup menus are GtkMenus, every command item is
// a GtkCheckMenuItem (any item may get a check mark later from kEvCommandUpdate) carrying
// its command id. To assistive technologies an item is a plain menu item until it takes
// part in marking, a check menu item from then on. Key equivalents are accelerators in one
// group that the window adds.

#include "uia/src/Menus/HMenu.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Application/EventData.h"

#include "uia/src/linux/GtkChildren.h"

#include <gtk/gtk.h>
#include <gtk/gtk-a11y.h>

#include <string>
#include <vector>

namespace KV::UIA {

namespace DETAIL {
void registerMenuId(int menuId);
void releaseMenuId(int menuId);
} // namespace DETAIL

namespace {

using DETAIL::childrenOf;

constexpr const char* kCommandKey = "kv-command-id";
constexpr const char* kMenuIdKey = "kv-menu-id";
// Set on a popup menu while a handle of ours holds a reference on it.
constexpr const char* kHandleRefKey = "kv-handle-ref";

GtkAccelGroup* s_accelGroup = nullptr;

bool commandOf(GtkWidget* item, int& commandId)
{
    const auto* id = static_cast<const int*>(g_object_get_data(G_OBJECT(item), kCommandKey));
    if (id == nullptr)
        return false;
    commandId = *id;
    return true;
}

// The window object showing the bar that `widget` belongs to: up through the menus' attach
// widgets to the bar, then to its toplevel.
EventTarget* windowTargetOf(GtkWidget* widget)
{
    while (widget != nullptr) {
        if (GTK_IS_MENU(widget)) {
            widget = gtk_menu_get_attach_widget(GTK_MENU(widget));
            continue;
        }
        if (EventTarget* target = HMenu::getWindowTarget(widget))
            return target;
        widget = gtk_widget_get_parent(widget);
    }
    return nullptr;
}

// The window first, then the application when the window leaves it.
bool deliver(Application& app, GtkWidget* from, unsigned int id, EventData* data)
{
    if (EventTarget* window = windowTargetOf(from))
        if (window->sendEvent(id, data))
            return true;
    return !app.isQuitting() && app.sendEvent(id, data);
}

void onItemActivate(GtkMenuItem* item, gpointer)
{
    Application* app = DETAIL::getMenuApplication();
    int commandId = 0;
    // While quitting every menu event is swallowed: the window that would answer may be
    // half gone.
    if (app == nullptr || app->isQuitting() || !commandOf(GTK_WIDGET(item), commandId))
        return;
    CommandEventData data;
    data.commandId = commandId;
    deliver(*app, GTK_WIDGET(item), kEvCommand, &data);
}

void onMenuShow(GtkWidget* menu, gpointer)
{
    Application* app = DETAIL::getMenuApplication();
    if (app == nullptr || app->isQuitting())
        return;
    // Whatever the window was tracking (a pressed widget, a drag) ends when a menu opens.
    if (EventTarget* window = windowTargetOf(menu)) {
        EmptyEventData lose;
        window->sendEvent(kEvLoseCapture, &lose);
    }
    HMenu handle(menu, false);
    CommandUpdateEventData opening;
    opening.commandId = -1;
    opening.menu = &handle;
    // A receiver that handles the opening has set up every item itself.
    if (deliver(*app, menu, kEvMenuOpening, &opening))
        return;
    for (GtkWidget* item : childrenOf(menu)) {
        int commandId = 0;
        if (!commandOf(item, commandId))
            continue;
        CommandUpdateEventData update;
        update.commandId = commandId;
        update.menu = &handle;
        deliver(*app, menu, kEvCommandUpdate, &update);
        if (app->isQuitting())
            return;
    }
}

GtkWidget* findItem(GtkWidget* shell, int commandId)
{
    const std::vector<GtkWidget*> items = childrenOf(shell);
    for (GtkWidget* item : items) {
        int id = 0;
        if (commandOf(item, id) && id == commandId)
            return item;
    }
    for (GtkWidget* item : items) {
        if (!GTK_IS_MENU_ITEM(item))
            continue;
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
        if (sub != nullptr)
            if (GtkWidget* found = findItem(sub, commandId))
                return found;
    }
    return nullptr;
}

int insertAt(void* osMenu, GtkWidget* item, int index)
{
    GtkMenuShell* shell = GTK_MENU_SHELL(osMenu);
    const int count = int(childrenOf(GTK_WIDGET(shell)).size());
    const int pos = index < 0 || index > count ? count : index;
    gtk_widget_show(item);
    gtk_menu_shell_insert(shell, item, pos);
    return pos;
}

guint keyvalOf(std::uint32_t key)
{
    constexpr std::uint32_t kFunction = 0x10000;
    constexpr std::uint32_t kKeypad = 0x800000;
    const std::uint32_t code = key & 0xFFFF;
    if (key & kFunction)
        return code >= 1 && code <= 12 ? GDK_KEY_F1 + (code - 1) : 0;
    if (key & kKeypad) {
        switch (code) {
        case 5:
            return GDK_KEY_KP_Enter;
        case '/':
            return GDK_KEY_KP_Divide;
        case '*':
            return GDK_KEY_KP_Multiply;
        case '-':
            return GDK_KEY_KP_Subtract;
        case '+':
            return GDK_KEY_KP_Add;
        case '=':
            return GDK_KEY_KP_Equal;
        case ',':
            return GDK_KEY_KP_Decimal;
        default:
            return code >= '0' && code <= '9' ? GDK_KEY_KP_0 + (code - '0') : 0;
        }
    }
    switch (code) {
    case 1:
        return GDK_KEY_Escape;
    case 2:
        return GDK_KEY_BackSpace;
    case 3:
        return GDK_KEY_Tab;
    case 5:
        return GDK_KEY_Return;
    case 9:
        return GDK_KEY_Delete;
    case 10:
        return GDK_KEY_Home;
    case 11:
        return GDK_KEY_End;
    case 12:
        return GDK_KEY_Page_Up;
    case 13:
        return GDK_KEY_Page_Down;
    case 14:
        return GDK_KEY_Up;
    case 15:
        return GDK_KEY_Down;
    case 16:
        return GDK_KEY_Left;
    case 17:
        return GDK_KEY_Right;
    case 18:
        return GDK_KEY_Clear;
    default:
        break;
    }
    if (code < 32)
        return 0;
    // Letters arrive as capitals; the accelerator names the unshifted key.
    return gdk_unicode_to_keyval(g_unichar_tolower(gunichar(code)));
}

GdkModifierType modifiersOf(std::uint32_t key)
{
    unsigned int mods = 0;
    if (key & (kModCommand | kModControl))
        mods |= GDK_CONTROL_MASK;
    if (key & kModShift)
        mods |= GDK_SHIFT_MASK;
    if (key & kModOption)
        mods |= GDK_MOD1_MASK;
    return GdkModifierType(mods);
}

// Drops the references our handles hold on the submenus below `shell`, after the widgets
// are destroyed; collected first because destroying the tree detaches them.
void collectHandleMenus(GtkWidget* shell, std::vector<GtkWidget*>& out)
{
    for (GtkWidget* item : childrenOf(shell)) {
        if (!GTK_IS_MENU_ITEM(item))
            continue;
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
        if (sub == nullptr)
            continue;
        collectHandleMenus(sub, out);
        if (g_object_get_data(G_OBJECT(sub), kHandleRefKey) != nullptr)
            out.push_back(sub);
    }
}

void releaseHandleMenu(GtkWidget* menu)
{
    if (g_object_get_data(G_OBJECT(menu), kHandleRefKey) == nullptr)
        return;
    g_object_set_data(G_OBJECT(menu), kHandleRefKey, nullptr);
    DETAIL::releaseMenuId(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(menu), kMenuIdKey)));
    gtk_widget_destroy(menu);
    g_object_unref(menu);
}

} // namespace

namespace {

// A command item is a GtkCheckMenuItem whose accessible acts the way a click does. GTK's own
// menu item action selects the item in its menu and grabs that menu as if it were open; a
// menu that has never been shown has no window yet, and GDK complains on every such
// activation. Here the action closes whatever menu is open and activates the item from the
// main loop, after the client's call has returned, as a chosen item is activated.
struct KvCommandItem
{
    GtkCheckMenuItem parent;
};

struct KvCommandItemClass
{
    GtkCheckMenuItemClass parent_class;
};

struct KvCommandItemAccessible
{
    GtkCheckMenuItemAccessible parent;
};

struct KvCommandItemAccessibleClass
{
    GtkCheckMenuItemAccessibleClass parent_class;
};

GType kv_command_item_accessible_get_type();

gboolean activateItemLater(gpointer data)
{
    auto* item = static_cast<GtkWidget*>(data);
    if (!gtk_widget_in_destruction(item) && gtk_widget_is_sensitive(item) && gtk_widget_get_visible(item))
        gtk_widget_activate(item);
    g_object_unref(item);
    return G_SOURCE_REMOVE;
}

gboolean commandItemDoAction(AtkAction* action, gint index)
{
    GtkWidget* item = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    if (item == nullptr || index != 0 || !gtk_widget_is_sensitive(item) || !gtk_widget_get_visible(item))
        return FALSE;
    // An open menu closes first, as after a click: up through the menus to the bar.
    for (GtkWidget* shell = gtk_widget_get_parent(item); shell != nullptr;) {
        if (!GTK_IS_MENU_SHELL(shell))
            break;
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(shell));
        GtkWidget* attach = GTK_IS_MENU(shell) ? gtk_menu_get_attach_widget(GTK_MENU(shell)) : nullptr;
        shell = attach != nullptr ? gtk_widget_get_parent(attach) : nullptr;
    }
    // At the main loop's default priority: the window's update timer, due every 40 ms on a
    // busy machine, must not keep it waiting.
    g_idle_add_full(G_PRIORITY_DEFAULT, activateItemLater, g_object_ref(item), nullptr);
    return TRUE;
}

void commandItemActionInit(AtkActionIface* iface)
{
    // The name and count of GTK's menu item action stay ("click"); only doing it differs.
    iface->do_action = commandItemDoAction;
}

G_DEFINE_TYPE_WITH_CODE(KvCommandItemAccessible, kv_command_item_accessible, GTK_TYPE_CHECK_MENU_ITEM_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, commandItemActionInit))

void kv_command_item_accessible_class_init(KvCommandItemAccessibleClass*) {}
void kv_command_item_accessible_init(KvCommandItemAccessible*) {}

G_DEFINE_TYPE(KvCommandItem, kv_command_item, GTK_TYPE_CHECK_MENU_ITEM)

void kv_command_item_class_init(KvCommandItemClass* klass)
{
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), kv_command_item_accessible_get_type());
}

void kv_command_item_init(KvCommandItem*) {}

GtkWidget* newCommandItem(const std::string& label)
{
    return GTK_WIDGET(g_object_new(kv_command_item_get_type(), "label", label.c_str(), "use-underline", TRUE, nullptr));
}

// Every command item can carry a mark, but an item that has never been marked or unmarked
// (a plain command such as "Quit") should not show an empty box: its indicator keeps its
// place, so labels stay aligned, and is drawn only once the item takes part in marking.
constexpr const char* kNoMarkClass = "kv-no-mark";

// A screen reader says "check menu item, not checked" for a check item: for "Quit" that
// is wrong, so an item without a mark is a plain menu item to it.
void setMarkable(GtkWidget* item, bool markable)
{
    GtkStyleContext* style = gtk_widget_get_style_context(item);
    if (markable)
        gtk_style_context_remove_class(style, kNoMarkClass);
    else
        gtk_style_context_add_class(style, kNoMarkClass);
    if (AtkObject* accessible = gtk_widget_get_accessible(item);
        accessible != nullptr &&
        atk_object_get_role(accessible) != (markable ? ATK_ROLE_CHECK_MENU_ITEM : ATK_ROLE_MENU_ITEM))
        atk_object_set_role(accessible, markable ? ATK_ROLE_CHECK_MENU_ITEM : ATK_ROLE_MENU_ITEM);
}

void installNoMarkStyle()
{
    static bool installed = false;
    GdkScreen* screen = gdk_screen_get_default();
    if (installed || screen == nullptr)
        return;
    GtkCssProvider* css = gtk_css_provider_new();
    // Themes draw the box as an image, a border or a background: all of them go.
    gtk_css_provider_load_from_data(css,
                                    "menuitem.kv-no-mark > check { -gtk-icon-source: none; background-image: none;"
                                    " border-color: transparent; background-color: transparent; box-shadow: none;"
                                    " color: transparent; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    installed = true;
}

} // namespace

bool HMenu::globalInit()
{
    installNoMarkStyle();
    if (s_accelGroup == nullptr)
        s_accelGroup = gtk_accel_group_new();
    s_bInit = true;
    return true;
}

void HMenu::globalDeinit()
{
    if (s_accelGroup != nullptr) {
        g_object_unref(s_accelGroup);
        s_accelGroup = nullptr;
    }
    s_bInit = false;
}

void* HMenu::getAccelGroup() noexcept
{
    if (s_accelGroup == nullptr)
        s_accelGroup = gtk_accel_group_new();
    return s_accelGroup;
}

int HMenu::insertCommandAt(int index, const GP::String& title, int commandId, unsigned int flags,
                           std::uint32_t keyEquivalent)
{
    if (m_osMenu == nullptr)
        return -1;
    GtkWidget* item = newCommandItem(DETAIL::menuLabel(title));
    g_object_set_data_full(G_OBJECT(item), kCommandKey, new int(commandId),
                           [](gpointer p) { delete static_cast<int*>(p); });
    if (flags & kItemChecked)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
    setMarkable(item, (flags & kItemChecked) != 0);
    if (flags & kItemDisabled)
        gtk_widget_set_sensitive(item, FALSE);
    // Connected after the initial state so that setting it sends nothing.
    g_signal_connect(item, "activate", G_CALLBACK(onItemActivate), nullptr);
    if (keyEquivalent != 0) {
        const guint keyval = keyvalOf(keyEquivalent);
        if (keyval != 0)
            gtk_widget_add_accelerator(item, "activate", GTK_ACCEL_GROUP(getAccelGroup()), keyval,
                                       modifiersOf(keyEquivalent), GTK_ACCEL_VISIBLE);
    }
    return insertAt(m_osMenu, item, index);
}

int HMenu::insertSeparatorAt(int index)
{
    if (m_osMenu == nullptr)
        return -1;
    return insertAt(m_osMenu, gtk_separator_menu_item_new(), index);
}

int HMenu::insertSubMenuAt(int index, const GP::String& title, const HPopupMenu& subMenu)
{
    if (m_osMenu == nullptr || subMenu.getOSHandle() == nullptr)
        return -1;
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(DETAIL::menuLabel(title).c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), GTK_WIDGET(subMenu.getOSHandle()));
    return insertAt(m_osMenu, item, index);
}

void HMenu::checkItemId(int commandId, bool check)
{
    if (m_osMenu == nullptr)
        return;
    GtkWidget* item = findItem(GTK_WIDGET(m_osMenu), commandId);
    if (item == nullptr || !GTK_IS_CHECK_MENU_ITEM(item))
        return;
    // GTK emits "activate" when the state changes; that must not reach the application as
    // if the user had chosen the item.
    setMarkable(item, true);
    g_signal_handlers_block_by_func(item, reinterpret_cast<gpointer>(&onItemActivate), nullptr);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), check);
    g_signal_handlers_unblock_by_func(item, reinterpret_cast<gpointer>(&onItemActivate), nullptr);
}

bool HMenu::isItemChecked(int commandId) const
{
    if (m_osMenu == nullptr)
        return false;
    GtkWidget* item = findItem(GTK_WIDGET(m_osMenu), commandId);
    return item != nullptr && GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
}

void HMenu::enableItemId(int commandId, bool enable)
{
    if (m_osMenu == nullptr)
        return;
    if (GtkWidget* item = findItem(GTK_WIDGET(m_osMenu), commandId))
        gtk_widget_set_sensitive(item, enable);
}

int HMenu::getItemCount() const
{
    return m_osMenu != nullptr ? int(childrenOf(GTK_WIDGET(m_osMenu)).size()) : 0;
}

void HMenu::destroy(bool recursive)
{
    if (m_osMenu == nullptr)
        return;
    GtkWidget* menu = GTK_WIDGET(m_osMenu);
    m_osMenu = nullptr;
    std::vector<GtkWidget*> subMenus;
    if (recursive || m_bMenuBar)
        collectHandleMenus(menu, subMenus);
    for (GtkWidget* sub : subMenus)
        releaseHandleMenu(sub);
    if (m_bMenuBar) {
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    } else {
        releaseHandleMenu(menu);
    }
}

bool HMenuBar::create()
{
    destroy(true);
    GtkWidget* bar = gtk_menu_bar_new();
    g_object_ref_sink(bar);
    gtk_widget_show(bar);
    m_osMenu = bar;
    m_bMenuBar = true;
    return true;
}

bool HPopupMenu::create(int menuId)
{
    m_iMenuId = allocateMenuId(menuId);
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    g_object_set_data(G_OBJECT(menu), kHandleRefKey, GINT_TO_POINTER(1));
    g_object_set_data(G_OBJECT(menu), kMenuIdKey, GINT_TO_POINTER(m_iMenuId));
    g_signal_connect(menu, "show", G_CALLBACK(onMenuShow), nullptr);
    DETAIL::registerMenuId(m_iMenuId);
    m_osMenu = menu;
    m_bMenuBar = false;
    return true;
}

} // namespace KV::UIA
