#pragma once
// Handles on the application's menus. On Linux the menu bar is a GtkMenuBar that the main
// window packs above its content; a popup menu is a GtkMenu.
//
// A handle does not own what it names in the C++ sense: copies name the same platform menu.
// The platform menu keeps one reference of ours from create() until destroy(), so a window
// may pack and unpack it in between.

#include "gp/src/Strings/String.h"

#include <cstdint>

namespace KV::UIA {

class Application;
class EventTarget;

class HMenu
{
public:
    // Item flags of insertCommandAt.
    enum : unsigned int
    {
        kItemDisabled = 1u << 0,
        kItemChecked = 1u << 1,
    };

    HMenu() = default;
    // Wraps a platform menu without taking a reference (for the menu records of events).
    HMenu(void* osMenu, bool menuBar) noexcept : m_bMenuBar(menuBar), m_osMenu(osMenu) {}
    virtual ~HMenu() = default;
    HMenu(const HMenu&) = default;
    HMenu& operator=(const HMenu&) = default;

    bool isMenuBar() const noexcept { return m_bMenuBar; }
    // The platform menu: a GtkMenuBar* for the menu bar, a GtkMenu* for a popup menu; null
    // before creation and after destroy.
    void* getOSHandle() const noexcept { return m_osMenu; }
    bool isValid() const noexcept { return m_osMenu != nullptr; }

    // Inserts a command item at `index` (-1 appends) and returns its index. The first '&'
    // of the title marks the mnemonic; flags: kItemDisabled, kItemChecked. The key
    // equivalent is a key code with modifier flags (0 for none); Command and Control both
    // mean the Ctrl key here, Option means Alt.
    int insertCommandAt(int index, const GP::String& title, int commandId, unsigned int flags = 0,
                        std::uint32_t keyEquivalent = 0);
    int insertSeparatorAt(int index);
    int insertSubMenuAt(int index, const GP::String& title, const class HPopupMenu& subMenu);
    // Sets or clears the check mark of the first item with that command id (this menu's
    // items first, then its submenus). Never sends the item's command. Unknown ids: nothing.
    void checkItemId(int commandId, bool check);
    // Whether the first item with that command id carries a check mark (false when none).
    bool isItemChecked(int commandId) const;
    void enableItemId(int commandId, bool enable);
    int getItemCount() const;

    // The menu bar goes as a whole; a popup menu takes, when recursive, its submenus with
    // it (depth first). The handle is null afterwards; other copies must not be used.
    void destroy(bool recursive);

    // The window object of a platform window (a GtkWindow*) that shows a menu bar: the bar's
    // commands, item updates and opening notices go to it first and to the application when
    // it does not handle them, and it gets kEvLoseCapture when one of its menus opens. Null
    // forgets the window; a window object that is deleted is forgotten by itself.
    static void setWindowTarget(void* platformWindow, EventTarget* window);
    static EventTarget* getWindowTarget(const void* platformWindow) noexcept;
    static void forgetWindowTarget(const EventTarget* window) noexcept;
    static bool globalInit();
    static void globalDeinit();
    // The accelerators of every menu's key equivalents (a GtkAccelGroup*); the window that
    // shows the menu bar adds it to itself so that the keys work while the menus are shut.
    static void* getAccelGroup() noexcept;

    static bool s_bInit;

protected:
    bool m_bMenuBar = false;
    void* m_osMenu = nullptr;
};

class HMenuBar : public HMenu
{
public:
    // A new, empty menu bar; a bar this handle named before is disposed first.
    bool create();
};

class HPopupMenu : public HMenu
{
public:
    // An empty menu with a platform menu id derived from `menuId` (see allocateMenuId).
    bool create(int menuId);
    int getMenuId() const noexcept { return m_iMenuId; }

    // The id a new menu asking for `requested` gets: the request when no live menu has
    // it; else the first free id after the last one handed out, up to 15999; else the
    // request as it is. Not while s_bIsTempPopUp is set: then the request stands.
    static int allocateMenuId(int requested);
    static bool isMenuIdInUse(int menuId);

    static int s_iLastMenuID;
    static bool s_bIsTempPopUp;

private:
    int m_iMenuId = 0;
};

namespace DETAIL {

// The GTK form of a title: the first '&' becomes the mnemonic marker (or goes when nothing
// follows it), literal underscores are doubled, and units that are not valid UTF-16 are
// shown as U+FFFD.
std::string menuLabel(const GP::String& title);

// Where the menu bar's commands, updates and opening notices go; set by
// Application::setMenu, cleared when that application goes.
void setMenuApplication(Application* app) noexcept;
Application* getMenuApplication() noexcept;

} // namespace DETAIL

} // namespace KV::UIA
