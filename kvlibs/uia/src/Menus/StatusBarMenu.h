#pragma once
// The status-bar menu: an icon in the desktop's tray with its own menu, one per process.
// Its items form a small tree that the platform menu is rebuilt from after every change;
// choosing an item sends kEvCommand to the target, and to the application when the target
// does not handle it.

#include "gp/src/Strings/String.h"

#include <string>
#include <vector>

namespace KV::UIA {

class EventTarget;

namespace DETAIL {
class StatusBarMenuImpl;
}

class StatusBarMenu
{
public:
    // Item flags.
    enum : unsigned int
    {
        kItemDisabled = 1u << 0,
        kItemChecked = 1u << 1,
    };

    struct tMenuItem
    {
        GP::String title;
        int commandId = 0;
        unsigned int flags = 0;
        bool separator = false;
        std::vector<tMenuItem> children; // an item with children opens a submenu
    };

    // The process-wide instance, made on first use.
    static StatusBarMenu* get();
    // The instance when one exists, without making it.
    static StatusBarMenu* peek() noexcept { return s_pInstance; }
    // Deletes the instance (and its tray item); library shut-down calls it.
    static void releaseInstance();

    // Shows the tray item. The image name is a picture of the bundle's "Resources/pictures"
    // (a missing or unreadable one gives a default icon and one line on stderr). False when
    // the platform item could not be made; the menu then stays empty and silent.
    bool init(EventTarget* target, const GP::WChar* imageName, const GP::WChar* toolTip);
    // Either may be null and is then left as it is.
    void change(const GP::WChar* imageName, const GP::WChar* toolTip);

    // Inserts into the top level (parent 0) or into the children of the first item (depth
    // first) with the parent command id; an unknown parent means the top level. Index -1
    // (or past the end) appends. Returns the index used.
    int insertCommandAt(int index, const GP::String& title, int commandId, unsigned int flags, int parentCommandId = 0);
    int insertSeparatorAt(int index, int parentCommandId = 0);
    void removeAllItems();
    const std::vector<tMenuItem>& getItems() const noexcept { return m_items; }

    void setDefaultCommandID(int commandId) noexcept { m_defaultCommand = commandId; }
    int getDefaultCommandID() const noexcept { return m_defaultCommand; }
    // The command sent just before the menu opens (0: none).
    void setAboutToShowCommandID(int commandId) noexcept { m_aboutToShowCommand = commandId; }
    int getAboutToShowCommandID() const noexcept { return m_aboutToShowCommand; }

    // Releases the tray item and forgets the target.
    void destroy();
    bool isCreated() const noexcept { return m_pImpl != nullptr; }
    // Whether a tray really shows the item: registered with a StatusNotifierWatcher, or
    // embedded in an XEmbed tray. Without one, hiding the program would leave no way back.
    bool isShownByTray() const;

    // Sends kEvCommand {id} to the target, then to the application when unhandled. Id 0
    // sends nothing. True when someone handled it.
    bool sendCommand(int commandId);
    // The platform calls this just before the menu shows: the about-to-show command goes
    // out first, and the menu is rebuilt once from whatever it changed.
    void onAboutToShow();

    // A target that goes away is forgotten, so that a late command never reaches it.
    static void forgetTarget(const EventTarget* target) noexcept;
    // Where the pictures are looked up; empty means the bundle's "Resources/pictures".
    static void setPicturesFolder(const std::string& folder);
    static std::string getPicturesFolder();

private:
    StatusBarMenu() = default;
    ~StatusBarMenu();
    StatusBarMenu(const StatusBarMenu&) = delete;
    StatusBarMenu& operator=(const StatusBarMenu&) = delete;

    std::vector<tMenuItem>& siblingsFor(int parentCommandId);
    int insertItem(int index, tMenuItem&& item, int parentCommandId);
    void rebuild();

    std::vector<tMenuItem> m_items;
    EventTarget* m_pTarget = nullptr;
    int m_defaultCommand = 0;
    int m_aboutToShowCommand = 0;
    DETAIL::StatusBarMenuImpl* m_pImpl = nullptr;
    int m_batchDepth = 0;
    bool m_bRebuildPending = false;

    static StatusBarMenu* s_pInstance;
};

namespace DETAIL {

// The platform part: the tray item and its menu.
class StatusBarMenuImpl
{
public:
    explicit StatusBarMenuImpl(StatusBarMenu& owner);
    ~StatusBarMenuImpl();
    StatusBarMenuImpl(const StatusBarMenuImpl&) = delete;
    StatusBarMenuImpl& operator=(const StatusBarMenuImpl&) = delete;

    bool init(const GP::String& imageName, const GP::String& toolTip);
    void setImage(const GP::String& imageName);
    void setToolTip(const GP::String& toolTip);
    void rebuild(const std::vector<StatusBarMenu::tMenuItem>& items);
    bool isShownByTray() const;

    struct tPlatform;

private:
    tPlatform* m_pPlatform = nullptr;
};

} // namespace DETAIL

} // namespace KV::UIA
