#include "app/ControlPanelApp.h"

#include "app/ControlPanelWindow.h"
#include "app/StartupManager.h"
#include "drv/audioclient/AudioClientDevice.h"
#include "drv/gui/DeviceLink.h"

#include <algorithm>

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
    // The one audio-interface client: it watches the bus and tells of arrival and removal.
    m_pDevice = std::make_unique<DRV::AudioClient::Device>();
    m_pDeviceLink = std::make_unique<DRV::GUI::DeviceLink>(m_pDevice.get());
    m_pDevice->connect([this] { onDeviceStatusChanged(); });
    UIA::LifecycleLog::line("application: audio-interface client");
    // Still to come with the part it needs: after the help documents, the menu bar.
    findHelpDocuments();
    parseCommandLine(m_cmdLnInfo);
    // The main window with the control panel on the start tab, laid out before it shows.
    // Still to come: the status-bar menu. Without a display the program runs with nothing
    // on screen.
    m_pMainWindow = ControlPanelWindow::createMain(m_pDeviceLink.get(), m_cmdLnInfo.m_strStartTab);
    if (m_pMainWindow != nullptr) {
        StartupManager& startup = StartupManager::get();
        m_pMainWindow->getPanel()->getHelpManager().enableToolTips(startup.getShowTooltips());
        if (!startup.getStartMinimized())
            m_pMainWindow->showPanel(true);
        UIA::LifecycleLog::line("application: main window");
    }
    UIA::LifecycleLog::line("application: ready");
    return true;
}

void ControlPanelApp::deInit(bool initSucceeded)
{
    UIA::LifecycleLog::line("stop: application");
    // Destroying the window takes back an unsaved startup edit before anything else goes.
    // (Its close box may have destroyed it already: then it is no longer listed.)
    if (m_pMainWindow != nullptr) {
        UIA::WindowBase* window = m_pMainWindow;
        m_pMainWindow = nullptr;
        const auto& windows = getWindows();
        if (std::find(windows.begin(), windows.end(), window) != windows.end())
            window->destroy();
    }
    // Then the client: pending requests are told eGone, to no one any more.
    if (m_pDevice != nullptr)
        m_pDevice->disconnect();
    m_pDeviceLink.reset();
    m_pDevice.reset();
    // The audio-interface client is disconnected and deleted here once it exists; a
    // second call then finds none.
    UIA::Application::deInit(initSucceeded);
}

void ControlPanelApp::onDeviceStatusChanged()
{
    if (m_pMainWindow != nullptr && m_pMainWindow->getPanel() != nullptr)
        m_pMainWindow->getPanel()->updateValues();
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
        // The check marks of auto start (40000), start hidden (40001) and tooltips (40028)
        // come from the start-up preferences, which are not part of the program yet.
        return UIA::Application::onEvent(id, data);
    case UIA::kEvAppActivated:
        if (m_bFirstActivation) {
            m_bFirstActivation = false;
            UIA::LifecycleLog::line("activation: first (launch)");
        } else {
            UIA::LifecycleLog::line("activation");
            if (m_pMainWindow != nullptr)
                m_pMainWindow->showPanel(true);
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
    case kCmdShowPanel:
        if (m_pMainWindow != nullptr)
            m_pMainWindow->showPanel(true);
        return true;
    case kCmdHidePanel:
        if (m_pMainWindow != nullptr)
            m_pMainWindow->showPanel(false);
        return true;
    default:
        break;
    }
    // Auto start, start hidden and tooltips (the start-up preferences), show and hide
    // (the main window), the status-bar menu and the about screen join this table with
    // the parts they act on; until then they go to the base class like unknown ids.
    if (commandId >= kCmdOpenDocumentBase && commandId < kCmdShowPanel) {
        const std::size_t k = std::size_t(commandId - kCmdOpenDocumentBase);
        if (k < m_helpDocuments.size() && module != nullptr)
            module->openDoc(m_helpDocuments[k]);
    }
    return false;
}

} // namespace KV
