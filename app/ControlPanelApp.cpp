#include "app/ControlPanelApp.h"

#include "app/AutostartEntry.h"

#include "app/ControlPanelMenuBar.h"
#include "app/ControlPanelWindow.h"
#include "app/FallbackStyleSheet.h"
#include "app/StartupManager.h"
#include "drv/audioclient/AudioClientDevice.h"

#include <algorithm>
#include <cstdio>

#include "gp/src/Files/FileManager.h"
#include "gp/src/Files/FileSearch.h"
#include "gp/src/Files/FileTypeManager.h"
#include "gp/src/Registry/Registry2.h"
#include "gp/src/Strings/Format.h"
#include "gp/src/Translation/GetTextDomain.h"
#include "uia/src/Application/LifecycleLog.h"
#include "uia/src/Module/AppModule.h"

#include "swl/src/Resources/StyleSheetManager.h"

namespace KV {

using GP::markText;

namespace {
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

    if (!forceSingletonMode()) {
        UIA::LifecycleLog::line("application: another instance runs; this one ends");
        return false;
    }

    // A missing or broken sheet is reported once on stderr with its place and the built-in
    // basic styles stay in use, so start-up goes on whatever the result.
    // A broken skin gives way to the installed sheet, and that to the plain look built in.
    if (SWL::StyleSheetManager* styles = SWL::StyleSheetManager::get()) {
        styles->setFallbackStyleSheet(kFallbackStyleSheet);
        styles->loadDefault(kDefaultStyleSheet);
        UIA::LifecycleLog::line("application: style sheet");
    }
    // The one audio-interface client: it watches the bus and tells of arrival and removal.
    m_pDevice = std::make_unique<DRV::AudioClient::Device>();
    m_pSettings = std::make_unique<DRV::AudioClient::DeviceSettings>(m_pDevice.get());
    m_pDevice->connect([this] { onDeviceStatusChanged(); });
    m_pSettings->onDeviceStatusChanged();
    UIA::LifecycleLog::line("application: audio-interface client");
    findHelpDocuments();
    // Before the window: it packs the application's bar when it is made. Without a bar the
    // program still runs; the window shows no menus.
    if (buildControlPanelMenuBar(m_menuBar, m_helpDocuments))
        setMenu(&m_menuBar);
    parseCommandLine(m_cmdLnInfo);
    // The main window with the control panel on the start tab, laid out before it shows,
    // and its tray item. Without a display the program runs with nothing on screen.
    m_pMainWindow = ControlPanelWindow::createMain(m_pSettings.get(), m_cmdLnInfo.m_strStartTab);
    if (m_pMainWindow != nullptr) {
        m_pMainWindow->showSystemTray(true);
        StartupManager& startup = StartupManager::get();
        m_pMainWindow->getPanel()->getPanelHelp().enableToolTips(startup.getShowTooltips());
        // Hidden only where a tray shows the tray item: without one the program would run
        // with nothing on screen and nothing to click. The tray answers after the loop runs.
        if (!startup.getStartMinimized())
            m_pMainWindow->showPanel(true);
        else
            m_trayWait = subscribeEventTimer(this, kTrayWaitPeriodMs, 0);
        showStyleSheetProblems();
        UIA::LifecycleLog::line("application: main window");
    }
    UIA::LifecycleLog::line("application: ready");
    return true;
}

ControlPanelWindow* ControlPanelApp::mainWindow() const
{
    // Its close box may have destroyed it (a quit asked by the system closes it before the
    // loop ends): then it is no longer listed, and nothing may reach it through the pointer.
    if (m_pMainWindow == nullptr)
        return nullptr;
    const auto& windows = getWindows();
    return std::find(windows.begin(), windows.end(), m_pMainWindow) != windows.end() ? m_pMainWindow : nullptr;
}

void ControlPanelApp::deInit(bool initSucceeded)
{
    UIA::LifecycleLog::line("stop: application");
    // An open file dialog closes without an answer: there is no panel left to take it.
    m_pFileChooser.reset();
    m_pSettingsFileCommands.reset();
    // Destroying the window takes back an unsaved startup edit before anything else goes.
    if (ControlPanelWindow* window = mainWindow())
        window->destroy();
    m_pMainWindow = nullptr;
    // The window took back an unsaved startup edit: let the interface have those writes
    // before the client goes, or the next start would find the abandoned edit in place.
    if (m_pSettings != nullptr && !m_pSettings->drain(kRestoreBound))
        UIA::LifecycleLog::line("stop: the interface did not answer every request before quitting");
    // Then the client: pending requests are told eGone, to no one any more.
    if (m_pDevice != nullptr)
        m_pDevice->disconnect();
    m_pSettings.reset();
    m_pDevice.reset();
    // A second call finds none of these left.
    if (m_menuBar.isValid()) {
        setMenu(nullptr);
        m_menuBar.destroy(true);
    }
    UIA::Application::deInit(initSucceeded);
}

void ControlPanelApp::onDeviceStatusChanged()
{
    if (m_pSettings != nullptr)
        m_pSettings->onDeviceStatusChanged();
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
    const GP::FileTypeHandle pdf =
        GP::FileTypeManager::registerType(registration, GP::String(u"PDF Document"), GP::String(u"PDF Documents"),
                                          {GP::String(u"pdf")}, {GP::FileTypeManager::makeTypeCode("????")});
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
            if (ControlPanelWindow* window = mainWindow())
                window->showPanel(true);
        }
        return UIA::Application::onEvent(id, data);
    case UIA::kEvCommand:
        if (data != nullptr && onCommand(static_cast<UIA::CommandEventData*>(data)->commandId))
            return true;
        return UIA::Application::onEvent(id, data);
    case UIA::kEvTimer:
        if (data != nullptr && m_trayWait && static_cast<UIA::TimerEventData*>(data)->timer == m_trayWait) {
            onTrayWaitTick();
            return true;
        }
        return UIA::Application::onEvent(id, data);
    default:
        return UIA::Application::onEvent(id, data);
    }
}

DRV::GUI::SettingsFileCommands* ControlPanelApp::settingsFileCommands()
{
    ControlPanelWindow* window = mainWindow();
    if (window == nullptr)
        return nullptr;
    if (m_pSettingsFileCommands == nullptr) {
        m_pFileChooser = UIA::FileChooser::createNative();
        m_pSettingsFileCommands =
            std::make_unique<DRV::GUI::SettingsFileCommands>(*window->getPanel(), *m_pFileChooser);
    }
    m_pSettingsFileCommands->setParentWindow(window->getOSHandle());
    return m_pSettingsFileCommands.get();
}

void ControlPanelApp::showNotice(const GP::String& text)
{
    ControlPanelWindow* window = mainWindow();
    if (window != nullptr && window->getPanel() != nullptr)
        if (DRV::GUI::InfoBar* bar = window->getPanel()->getInfoBar())
            bar->showNotice(text, kNoticeTicks);
}

void ControlPanelApp::showStyleSheetProblems()
{
    const SWL::StyleSheetManager* styles = SWL::StyleSheetManager::get();
    if (styles == nullptr || styles->getLoadProblems().empty())
        return;
    // The first problem is the one the user made or can fix; stderr has them all.
    const GP::String where = GP::StringUTF8(GP::CharSequence<char>(styles->getLoadProblems().front().c_str()));
    const char* text = nullptr;
    switch (styles->getDefaultSource()) {
    case SWL::StyleSheetManager::kSourceInstalled:
        text = markText("The skin's style sheet has an error, so the installed look is used:\n%1%");
        break;
    case SWL::StyleSheetManager::kSourceFallback:
        text = markText("The style sheet has an error, so a plain built-in look is used:\n%1%");
        break;
    default:
        return;
    }
    showNotice(GP::formatMessage(GP::appText(text).c_str(), where));
}

void ControlPanelApp::openLink(const char* url)
{
    UIA::AppModule* module = getModule();
    if (module != nullptr && module->openURL(url))
        return;
    std::fprintf(stderr, "%s: no program opens web links; %s was not opened\n", UIA::LifecycleLog::programName(), url);
    showNotice(GP::formatMessage(
        GP::appText(markText("No web browser is set up on this computer, so %1% could not be opened.")).c_str(),
        GP::StringUTF8(GP::CharSequence<char>(url))));
}

void ControlPanelApp::showSettingNotSaved(const std::string& why)
{
    // The store has said on stderr which file and why; the window says it too.
    const GP::String reason = why.empty() ? GP::String(u"-") : GP::StringUTF8(GP::CharSequence<char>(why.c_str()));
    showNotice(GP::formatMessage(GP::appText(markText("The setting could not be saved (%1%).")).c_str(), reason));
}

void ControlPanelApp::onTrayWaitTick()
{
    ControlPanelWindow* window = mainWindow();
    if (window == nullptr || window->isPanelMeantToShow() || window->isTrayShowing()) {
        unsubscribeEventTimer(m_trayWait);
        m_trayWait = {};
        return;
    }
    m_trayWaitedMs += kTrayWaitPeriodMs;
    if (m_trayWaitedMs < kTrayWaitMs)
        return;
    unsubscribeEventTimer(m_trayWait);
    m_trayWait = {};
    std::fprintf(stderr,
                 "%s: no tray shows the tray item, so the window is shown although \"Hide Window on "
                 "Startup\" is on\n",
                 UIA::LifecycleLog::programName());
    window->showPanel(true);
}

void ControlPanelApp::onFrontRequest()
{
    UIA::LifecycleLog::line("front: request from another instance");
    if (ControlPanelWindow* window = mainWindow())
        window->showPanel(true);
    else
        UIA::Application::onFrontRequest();
}

bool ControlPanelApp::onCommand(int commandId)
{
    UIA::AppModule* module = getModule();
    switch (commandId) {
    case kCmdVisitProductPage:
        openLink(kProductPageURL);
        return true;
    case kCmdVisitKnowledgeBase:
        openLink(kKnowledgeBaseURL);
        return true;
    case kCmdQuitPanel:
        postQuit();
        return true;
    case kCmdShowPanel:
        if (ControlPanelWindow* window = mainWindow())
            window->showPanel(true);
        return true;
    case kCmdHidePanel:
        if (ControlPanelWindow* window = mainWindow())
            window->showPanel(false);
        return true;
    // Each switch turns what is stored now around, not what the menu last showed: the file
    // may have changed since, in another copy of the program or in the desktop's settings.
    case kCmdToggleAutoStart:
        if (!StartupManager::get().setAutostart(!StartupManager::get().getAutostart()))
            showSettingNotSaved(AutostartEntry::lastError());
        return true;
    case kCmdToggleStartHidden:
        if (!StartupManager::get().setStartMinimized(!StartupManager::get().getStartMinimized()))
            showSettingNotSaved(GP::Registry2::lastWriteError());
        return true;
    case kCmdToggleTooltips:
        if (!StartupManager::get().setShowTooltips(!StartupManager::get().getShowTooltips()))
            showSettingNotSaved(GP::Registry2::lastWriteError());
        // The panel follows what was stored, so a refused write leaves it as it was.
        if (ControlPanelWindow* window = mainWindow())
            window->getPanel()->getPanelHelp().enableToolTips(StartupManager::get().getShowTooltips());
        return true;
    case kCmdAbout:
        if (ControlPanelWindow* window = mainWindow())
            window->getPanel()->showAboutScreen();
        return true;
    case kCmdSaveSettings:
        if (auto* commands = settingsFileCommands())
            commands->save();
        return true;
    case kCmdLoadSettings:
        if (auto* commands = settingsFileCommands())
            commands->load();
        return true;
    default:
        break;
    }
    // Show and hide (the main window) and the status-bar menu join this table with the
    // window they act on; until then they go to the base class like unknown ids.
    if (commandId >= kCmdOpenDocumentBase && commandId < kCmdShowPanel) {
        const std::size_t k = std::size_t(commandId - kCmdOpenDocumentBase);
        if (k < m_helpDocuments.size() && module != nullptr && !module->openDoc(m_helpDocuments[k])) {
            const GP::String name = m_helpDocuments[k].getNameExt();
            std::fprintf(stderr, "%s: no program opens %s\n", UIA::LifecycleLog::programName(),
                         m_helpDocuments[k].getSystemPath().c_str());
            showNotice(GP::formatMessage(
                GP::appText(markText("No program on this computer is set up to open %1%.")).c_str(), name));
        }
    }
    return false;
}

} // namespace KV
