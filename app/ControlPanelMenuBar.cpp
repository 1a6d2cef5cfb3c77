/*
 * Builds the application's menu bar and answers the check-mark queries for its start-up switches.
 * buildControlPanelMenuBar makes the bar and four popups, fills File, View and Help, and hangs the
 * manuals popup under Help with one command per help document. The command ids it uses come from
 * ControlPanelApp, whose onCommand handles them. updateStartupCheckMark reads StartupManager each
 * time the menu asks, so the marks follow what is stored, not what was last clicked.
 */
#include "app/ControlPanelMenuBar.h"

#include "app/ControlPanelApp.h"
#include "app/StartupManager.h"

#include "gp/src/Strings/Format.h"
#include "gp/src/Translation/GetTextDomain.h"
#include "uia/src/Application/EventData.h"

namespace KV {

namespace {

// The ids handed to each popup's create, one per popup.
enum : int
{
    kFileMenuId = 1,
    kViewMenuId = 2,
    kHelpMenuId = 3,
    kManualsMenuId = 4,
};

constexpr const GP::WChar* kProductName = u"Corvid Deck";
constexpr const GP::WChar* kAboutName = u"Corvid Deck Control Panel";

// A translation whose directives do not fit the argument formats to nothing; the English
// text is then better than an empty item.
GP::String formatted(const char* english, const GP::WChar* name)
{
    GP::String result = GP::formatMessage(GP::appText(english).c_str(), name);
    // An empty result means the translation's directives did not fit the argument; the retry
    // formats the untranslated English text.
    if (result.empty())
        result = GP::formatMessage(GP::StringUTF8(GP::CharSequence<char>(english)).c_str(), name);
    return result;
}

} // namespace

bool buildControlPanelMenuBar(UIA::HMenuBar& bar, const std::vector<GP::FileName>& helpDocuments)
{
    UIA::HPopupMenu file, view, help, manuals;
    // The || chain stops at the first failure, so later menus are never made; the loop destroys
    // only those that are valid, submenus before the bar.
    if (!bar.create() || !file.create(kFileMenuId) || !view.create(kViewMenuId) || !help.create(kHelpMenuId) ||
        !manuals.create(kManualsMenuId)) {
        for (UIA::HMenu* menu :
             {static_cast<UIA::HMenu*>(&manuals), static_cast<UIA::HMenu*>(&help), static_cast<UIA::HMenu*>(&view),
              static_cast<UIA::HMenu*>(&file), static_cast<UIA::HMenu*>(&bar)})
            if (menu->isValid())
                menu->destroy(true);
        return false;
    }

    file.insertCommandAt(-1, GP::appText("Save Settings..."), ControlPanelApp::kCmdSaveSettings);
    file.insertCommandAt(-1, GP::appText("Load Settings..."), ControlPanelApp::kCmdLoadSettings);
    file.insertSeparatorAt(-1);
    file.insertCommandAt(-1, GP::appText("Enable auto start on login"), ControlPanelApp::kCmdToggleAutoStart);
    file.insertCommandAt(-1, GP::appText("Hide Window on Startup"), ControlPanelApp::kCmdToggleStartHidden);
    // No desktop menu offers to quit a program that keeps running in the tray, so the bar does.
    file.insertSeparatorAt(-1);
    // The library's own quit command with a Command-Q shortcut, not kCmdQuitPanel, which the tray
    // menu uses.
    file.insertCommandAt(-1, GP::appText("Quit"), UIA::kCmdQuit, 0, 'Q' | UIA::kModCommand);
    bar.insertSubMenuAt(-1, GP::appText("&File"), file);

    view.insertCommandAt(-1, GP::appText("Show Tooltips"), ControlPanelApp::kCmdToggleTooltips);
    bar.insertSubMenuAt(-1, GP::appText("&View"), view);

    // A file name is whatever the file system holds; the menu shows units that are not
    // valid text replaced.
    int command = ControlPanelApp::kCmdOpenDocumentBase;
    // Ids count up from kCmdOpenDocumentBase in list order, so the third document gets 40005 + 2 =
    // 40007, and onCommand turns 40007 back into index 2.
    for (const GP::FileName& document : helpDocuments)
        manuals.insertCommandAt(-1, document.getNameExt(), command++);
    help.insertSubMenuAt(-1, GP::appText("Open Manual"), manuals);
    help.insertSeparatorAt(-1);
    help.insertCommandAt(-1, formatted(GP::markText("Visit %s on the web"), kProductName),
                         ControlPanelApp::kCmdVisitProductPage);
    help.insertCommandAt(-1, GP::appText("Visit the Knowledge Base"), ControlPanelApp::kCmdVisitKnowledgeBase);
    help.insertCommandAt(-1, formatted(GP::markText("&About %s"), kAboutName), ControlPanelApp::kCmdAbout);
    bar.insertSubMenuAt(-1, GP::appText("&Help"), help);
    return true;
}

bool updateStartupCheckMark(UIA::CommandUpdateEventData& update)
{
    StartupManager& startup = StartupManager::get();
    // True tells the application's onEvent the update is handled; false lets it pass the update to
    // the base class.
    switch (update.commandId) {
    case ControlPanelApp::kCmdToggleAutoStart:
        update.checkItem(startup.getAutostart());
        return true;
    case ControlPanelApp::kCmdToggleStartHidden:
        update.checkItem(startup.getStartMinimized());
        return true;
    case ControlPanelApp::kCmdToggleTooltips:
        update.checkItem(startup.getShowTooltips());
        return true;
    default:
        return false;
    }
}

} // namespace KV
