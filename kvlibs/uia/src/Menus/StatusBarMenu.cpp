/*
 * Keeps one tray menu per process, with its items held as a tree in m_items. Every insert or clear
 * edits that tree and then asks the platform part to rebuild its menu from it. Until init has made
 * m_pImpl, rebuild and change do nothing, but items still collect and are pushed out when init
 * succeeds. A chosen command goes to the target first and then to an application. While the
 * about-to-show command runs, rebuilds are held back and done once afterwards.
 */
#include "uia/src/Menus/StatusBarMenu.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Application/EventData.h"

#include "gp/src/Files/FileManager.h"

namespace KV::UIA {

StatusBarMenu* StatusBarMenu::s_pInstance = nullptr;

namespace {

// A function-local static, made on first call. An empty value means getPicturesFolder falls back
// to the bundle's resources.
std::string& picturesFolderOverride()
{
    static std::string folder;
    return folder;
}

// Depth first: an item is tested before its children, and an earlier sibling's whole subtree
// before later siblings. Separators never match. Example: looking for 7 in [A(3) with child B(7),
// C(7)] returns B.
StatusBarMenu::tMenuItem* findItem(std::vector<StatusBarMenu::tMenuItem>& items, int commandId)
{
    for (auto& item : items) {
        if (!item.separator && item.commandId == commandId)
            return &item;
        if (auto* found = findItem(item.children, commandId))
            return found;
    }
    return nullptr;
}

} // namespace

// Made lazily and kept until releaseInstance. The destructor is private, so nothing else deletes
// it.
StatusBarMenu* StatusBarMenu::get()
{
    if (s_pInstance == nullptr)
        s_pInstance = new StatusBarMenu;
    return s_pInstance;
}

void StatusBarMenu::releaseInstance()
{
    // The destructor destroys the platform item. Resetting the pointer lets a later get() make a
    // fresh instance.
    delete s_pInstance;
    s_pInstance = nullptr;
}

StatusBarMenu::~StatusBarMenu()
{
    destroy();
}

bool StatusBarMenu::init(EventTarget* target, const GP::WChar* imageName, const GP::WChar* toolTip)
{
    // Calling init again drops the previous tray item first, so only one exists.
    destroy();
    m_pTarget = target;
    auto* impl = new DETAIL::StatusBarMenuImpl(*this);
    // The impl is kept only when its own init succeeds. On failure m_pImpl stays null, but
    // m_pTarget keeps the new target.
    if (!impl->init(GP::String(imageName), GP::String(toolTip))) {
        delete impl;
        return false;
    }
    m_pImpl = impl;
    // Pushes items inserted before init into the new platform menu.
    rebuild();
    return true;
}

void StatusBarMenu::change(const GP::WChar* imageName, const GP::WChar* toolTip)
{
    if (m_pImpl == nullptr)
        return;
    if (toolTip != nullptr)
        m_pImpl->setToolTip(GP::String(toolTip));
    if (imageName != nullptr)
        m_pImpl->setImage(GP::String(imageName));
}

std::vector<StatusBarMenu::tMenuItem>& StatusBarMenu::siblingsFor(int parentCommandId)
{
    // Id 0 always means the top level, so an item whose commandId is 0 can never be a parent. An
    // id that matches nothing also falls back to the top level.
    if (parentCommandId != 0)
        if (tMenuItem* parent = findItem(m_items, parentCommandId))
            return parent->children;
    return m_items;
}

int StatusBarMenu::insertItem(int index, tMenuItem&& item, int parentCommandId)
{
    std::vector<tMenuItem>& siblings = siblingsFor(parentCommandId);
    const int count = int(siblings.size());
    // With 3 siblings, index 1 inserts at 1, while index -1 or 5 appends at 3.
    const int pos = index < 0 || index > count ? count : index;
    siblings.insert(siblings.begin() + pos, std::move(item));
    rebuild();
    return pos;
}

int StatusBarMenu::insertCommandAt(int index, const GP::String& title, int commandId, unsigned int flags,
                                   int parentCommandId)
{
    tMenuItem item;
    item.title = title;
    item.commandId = commandId;
    item.flags = flags;
    return insertItem(index, std::move(item), parentCommandId);
}

int StatusBarMenu::insertSeparatorAt(int index, int parentCommandId)
{
    tMenuItem item;
    item.separator = true;
    return insertItem(index, std::move(item), parentCommandId);
}

void StatusBarMenu::removeAllItems()
{
    m_items.clear();
    rebuild();
}

void StatusBarMenu::rebuild()
{
    if (m_pImpl == nullptr)
        return;
    // Inside the about-to-show command the shell empties and refills the menu item by
    // item; the platform menu is rebuilt once afterwards instead of after every step.
    if (m_batchDepth > 0) {
        // Remembered so that onAboutToShow does exactly one rebuild afterwards.
        m_bRebuildPending = true;
        return;
    }
    m_pImpl->rebuild(m_items);
}

void StatusBarMenu::destroy()
{
    // m_items is left as it is, so a later init shows the same items again.
    delete m_pImpl;
    m_pImpl = nullptr;
    m_pTarget = nullptr;
}

bool StatusBarMenu::isShownByTray() const
{
    return m_pImpl != nullptr && m_pImpl->isShownByTray();
}

bool StatusBarMenu::sendCommand(int commandId)
{
    if (commandId == 0)
        return false;
    CommandEventData data;
    data.commandId = commandId;
    // Falls through to the application when there is no target or the target did not handle the
    // event.
    if (m_pTarget != nullptr && m_pTarget->sendEvent(kEvCommand, &data))
        return true;
    Application* app = Application::getApplication();
    if (app == nullptr)
        app = Application::getTimerOwner();
    return app != nullptr && app->sendEvent(kEvCommand, &data);
}

void StatusBarMenu::onAboutToShow()
{
    if (m_aboutToShowCommand == 0)
        return;
    // A depth counter rather than a flag, so a nested onAboutToShow during the command still
    // defers. Only the outermost call rebuilds.
    ++m_batchDepth;
    sendCommand(m_aboutToShowCommand);
    --m_batchDepth;
    if (m_batchDepth == 0 && m_bRebuildPending) {
        m_bRebuildPending = false;
        rebuild();
    }
}

void StatusBarMenu::forgetTarget(const EventTarget* target) noexcept
{
    // Static, so a target can be forgotten without creating the instance. Only the matching target
    // is cleared.
    if (s_pInstance != nullptr && s_pInstance->m_pTarget == target)
        s_pInstance->m_pTarget = nullptr;
}

void StatusBarMenu::setPicturesFolder(const std::string& folder)
{
    picturesFolderOverride() = folder;
}

std::string StatusBarMenu::getPicturesFolder()
{
    std::string folder = picturesFolderOverride();
    // Example: resources at "/app/Resources" give "/app/Resources/pictures". A trailing '/' is not
    // doubled, and a failed lookup returns an empty string.
    if (folder.empty()) {
        GP::FileName resources;
        if (!GP::FileManager::getResourcesDir(resources))
            return {};
        folder = resources.getSystemPath();
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        folder += "pictures";
    }
    return folder;
}

} // namespace KV::UIA
