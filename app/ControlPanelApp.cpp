#include "app/ControlPanelApp.h"

#include "app/ControlPanelMenuBar.h"
#include "app/StartupManager.h"

#include "gp/src/Files/FileManager.h"
#include "gp/src/Files/FileSearch.h"
#include "gp/src/Files/FileTypeManager.h"
#include "gp/src/Strings/Format.h"
#include "uia/src/Application/LifecycleLog.h"
#include "uia/src/Module/AppModule.h"

#include "swl/src/Resources/StyleSheetManager.h"

namespace KV {

namespace {
constexpr const GP::WChar* kSingleInstanceFormat = u"%1%-977D93A0-478A-439b-9099-DB73088DE274";
constexpr const GP::WChar* kSingleInstanceTag = u"cdkcpl";
constexpr const char* kDefaultStyleSheet = "DefaultStyles.txt";
} // namespace

bool ControlPanelApp::tCmdLnInfo::parseParam(const std::uint16_t* param, bool isFlag, bool)
{
    if (!isFlag)
        return false;
    const auto* text = reinterpret_cast<const GP::WChar*>(param);
    if (text != nullptr && GP::wstrncmpASCII(text, "tab=", 4) == 0)
        m_strStartTab = GP::String(text + 4);
    return true;
}

bool ControlPanelApp::init()
{
    UIA::LifecycleLog::line("application: init");
    setApplicationTitle(kApplicationTitle);
    if (!UIA::Application::init())
        return false;

    const GP::String identifier = GP::DETAIL::BasicFormatWide(kSingleInstanceFormat, kSingleInstanceTag);
    if (!forceSingletonMode(identifier)) {
        UIA::LifecycleLog::line("application: another instance runs; this one ends");
        return false;
    }

    // A missing or broken sheet is reported once on stderr with its place and the built-in
    // basic styles stay in use, so start-up goes on whatever the result.
    if (SWL::StyleSheetManager* styles = SWL::StyleSheetManager::get()) {
        styles->loadDefault(kDefaultStyleSheet);
        UIA::LifecycleLog::line("application: style sheet");
    }
    // Still to come with the part it needs: the audio-interface client with its status
    // callback (onDeviceStatusChanged).
    findHelpDocuments();
    // Without a bar the program still runs from its tray item; the windows show no menus.
    if (buildControlPanelMenuBar(m_menuBar, m_helpDocuments))
        setMenu(&m_menuBar);
    parseCommandLine(m_cmdLnInfo);
    // Also still to come: the main window with the control panel (on the start tab), the
    // status-bar menu, showing or hiding the panel as the start-up preferences say, and
    // the tooltip switch. Without a window the program runs with nothing on screen.
    UIA::LifecycleLog::line("application: ready");
    return true;
}

void ControlPanelApp::deInit(bool initSucceeded)
{
    UIA::LifecycleLog::line("stop: application");
    // The audio-interface client is disconnected and deleted here once it exists; a
    // second call then finds none.
    if (m_menuBar.isValid()) {
        setMenu(nullptr);
        m_menuBar.destroy(true);
    }
    UIA::Application::deInit(initSucceeded);
}

void ControlPanelApp::onDeviceStatusChanged()
{
    // Without the audio-interface client there is no status to pass on yet.
}

void ControlPanelApp::findHelpDocuments()
{
    GP::FileName folder;
    if (!GP::FileManager::getDocumentationDir(folder))
        return;
    collectHelpDocuments(folder);
}

void ControlPanelApp::collectHelpDocuments(const GP::FileName& folder)
{
    m_helpDocuments.clear();
    if (!GP::FileManager::existsDir(folder))
        return;
    const GP::FileTypeManager::RegistrationHandle registration = GP::FileTypeManager::beginRegister();
    const GP::FileTypeHandle pdf = GP::FileTypeManager::registerType(
        registration, GP::String(u"PDF Document"), GP::String(u"PDF Documents"), {GP::String(u"pdf")},
        {GP::FileTypeManager::makeTypeCode("????")});
    GP::FileTypeManager::endRegister(registration);
    if (pdf != nullptr) {
        GP::FileSearch search(pdf, folder, 0);
        GP::FileName item;
        while (m_helpDocuments.size() < kMaxHelpDocuments && search.findNext(item)) {
            // The type handle dies with the registration below; the list must not keep it.
            item.setType(nullptr);
            m_helpDocuments.push_back(item);
        }
    }
    GP::FileTypeManager::unregister(registration);
}

bool ControlPanelApp::onEvent(unsigned int id, UIA::EventData* data)
{
    switch (id) {
    case UIA::kEvCommandUpdate:
        if (data != nullptr && updateStartupCheckMark(*static_cast<UIA::CommandUpdateEventData*>(data)))
            return true;
        return UIA::Application::onEvent(id, data);
    case UIA::kEvAppActivated:
        if (m_bFirstActivation) {
            m_bFirstActivation = false;
            UIA::LifecycleLog::line("activation: first (launch)");
        } else {
            UIA::LifecycleLog::line("activation");
            // The main window shows the panel here once it exists.
        }
        return UIA::Application::onEvent(id, data);
    case UIA::kEvCommand:
        if (data != nullptr && onCommand(static_cast<UIA::CommandEventData*>(data)->commandId))
            return true;
        return UIA::Application::onEvent(id, data);
    default:
        return UIA::Application::onEvent(id, data);
    }
}

bool ControlPanelApp::onCommand(int commandId)
{
    UIA::AppModule* module = getModule();
    switch (commandId) {
    case kCmdVisitProductPage:
        if (module != nullptr)
            module->openURL(kProductPageURL);
        return true;
    case kCmdVisitKnowledgeBase:
        if (module != nullptr)
            module->openURL(kKnowledgeBaseURL);
        return true;
    case kCmdQuitPanel:
        postQuit();
        return true;
    // Each switch turns what is stored now around, not what the menu last showed: the file
    // may have changed since, in another copy of the program or in the desktop's settings.
    case kCmdToggleAutoStart:
        StartupManager::get().setAutostart(!StartupManager::get().getAutostart());
        return true;
    case kCmdToggleStartHidden:
        StartupManager::get().setStartMinimized(!StartupManager::get().getStartMinimized());
        return true;
    case kCmdToggleTooltips:
        StartupManager::get().setShowTooltips(!StartupManager::get().getShowTooltips());
        return true;
    case kCmdAbout:
        return true;
    default:
        break;
    }
    // Show and hide (the main window) and the status-bar menu join this table with the
    // window they act on; until then they go to the base class like unknown ids.
    if (commandId >= kCmdOpenDocumentBase && commandId < kCmdShowPanel) {
        const std::size_t k = std::size_t(commandId - kCmdOpenDocumentBase);
        if (k < m_helpDocuments.size() && module != nullptr)
            module->openDoc(m_helpDocuments[k]);
    }
    return false;
}

} // namespace KV
