/*
 * Keeps the process-wide state behind menu handles. This is the set of live popup menu ids with
 * the id allocator that reads it, a map from platform windows to the window objects that receive
 * their menu bar's events, and the application that gets menu events otherwise. It also converts
 * titles into GTK labels. None of this state has any locking.
 */
#include "uia/src/Menus/HMenu.h"

#include "uia/src/Application/EventData.h"

#include "uia/src/Text/DisplayText.h"

#include "gp/src/Strings/UnicodeConversion.h"

#include <map>
#include <set>

namespace KV::UIA {

bool HMenu::s_bInit = false;
int HPopupMenu::s_iLastMenuID = 0;
bool HPopupMenu::s_bIsTempPopUp = false;

namespace {

constexpr int kLastMenuId = 15999;

// Ids of the popup menus that exist; main thread only, like every menu call.
std::set<int>& liveMenuIds()
{
    static std::set<int> ids;
    return ids;
}

Application* s_pMenuApplication = nullptr;

std::map<const void*, EventTarget*>& windowTargets()
{
    static std::map<const void*, EventTarget*> targets;
    return targets;
}

} // namespace

int HPopupMenu::allocateMenuId(int requested)
{
    if (s_bIsTempPopUp || !isMenuIdInUse(requested))
        return requested;
    // Scanning starts after the last id handed out and never wraps. For example, if 5 is requested
    // and live and the last id was 20, a free 21 is returned and becomes the new last id. This
    // function only reads the set: an id counts as live from registerMenuId until releaseMenuId.
    for (int id = s_iLastMenuID + 1; id > 0 && id <= kLastMenuId; ++id) {
        if (!isMenuIdInUse(id)) {
            s_iLastMenuID = id;
            return id;
        }
    }
    return requested;
}

void HMenu::setWindowTarget(void* platformWindow, EventTarget* window)
{
    if (window != nullptr)
        windowTargets()[platformWindow] = window;
    else
        windowTargets().erase(platformWindow);
}

EventTarget* HMenu::getWindowTarget(const void* platformWindow) noexcept
{
    const auto& targets = windowTargets();
    const auto found = targets.find(platformWindow);
    return found != targets.end() ? found->second : nullptr;
}

void HMenu::forgetWindowTarget(const EventTarget* window) noexcept
{
    auto& targets = windowTargets();
    // Erases every entry naming the window, since one window object may be registered under
    // several platform windows. erase returns the next iterator, so the walk stays valid.
    for (auto it = targets.begin(); it != targets.end();)
        it = it->second == window ? targets.erase(it) : std::next(it);
}

bool HPopupMenu::isMenuIdInUse(int menuId)
{
    return liveMenuIds().count(menuId) != 0;
}

namespace DETAIL {

void registerMenuId(int menuId)
{
    liveMenuIds().insert(menuId);
}

void releaseMenuId(int menuId)
{
    liveMenuIds().erase(menuId);
}

std::string menuLabel(const GP::String& title)
{
    std::string out;
    out.reserve(title.length() + 2);
    bool mnemonicDone = false;
    bool pendingMnemonic = false;
    forEachCodePoint(title.view(), [&](char32_t cp) {
        // Only the first '&' is consumed. Later ones are kept as ordinary text.
        if (cp == U'&' && !mnemonicDone) {
            mnemonicDone = true;
            pendingMnemonic = true;
            return;
        }
        if (pendingMnemonic) {
            pendingMnemonic = false;
            // A marker before an underscore or a blank would underline nothing useful.
            if (cp != U'_' && cp != U' ')
                out += '_';
        }
        // Doubling stops a literal underscore from reading as a mnemonic marker. For example,
        // "Save_As" becomes "Save__As", and "&_x" becomes "__x" because the marker is skipped
        // before the underscore.
        if (cp == U'_')
            out += '_';
        appendUTF8(out, cp);
    });
    return out;
}

void setMenuApplication(Application* app) noexcept
{
    s_pMenuApplication = app;
}

Application* getMenuApplication() noexcept
{
    return s_pMenuApplication;
}

} // namespace DETAIL

void CommandUpdateEventData::checkItem(bool check)
{
    // A record without a menu does nothing.
    if (menu != nullptr)
        menu->checkItemId(commandId, check);
}

} // namespace KV::UIA
