#include "app/ControlPanelWindow.h"

#include "app/ControlPanelApp.h"
#include "gp/src/Translation/GetTextDomain.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Menus/StatusBarMenu.h"
#include "uia/src/Module/AppModule.h"

namespace KV {

namespace {
// The window's icon pictures in the bundle (Resources/pictures/icons/1-<size>.png).
constexpr int kWindowIconId = 1;
} // namespace

ControlPanelWindow* ControlPanelWindow::createMain(DRV::AudioClient::DeviceSettings* settings,
                                                   const GP::String& startTab)
{
    auto* window = new ControlPanelWindow;
    window->setAutoDelete(true);
    UIA::Window::CreateData data;
    data.creationFlags =
        UIA::Window::CreateData::kUseSize | UIA::Window::CreateData::kContentSize | UIA::Window::CreateData::kHasTitle;
    // The panel's layout is fixed: a frame that could be resized would only clip it or show
    // empty space around it.
    data.styleFlags = UIA::Window::CreateData::kStyleFixedSize;
    data.rect = {0, 0, 640, 420};
    data.setTitle(ControlPanelApp::kApplicationTitle);
    if (!window->create(data)) {
        delete window;
        return nullptr;
    }
    window->setWindowIcon(UIA::AppModule::getCurrentModule(), kWindowIconId);
    window->m_pPanel = new DRV::GUI::ControlPanel(window, settings);
    window->setRoot(window->m_pPanel, GP::String(u"RootPanel"));
    // The sheet the application loaded, with its pictures; a broken one leaves the basic look.
    window->loadDefaultStyleSheet("DefaultStyles.txt");
    window->m_pPanel->setStartupTab(startTab);
    window->m_pPanel->init();
    // One layout now: the panel tells the window its size before the window is shown.
    window->forceAlign();
    // The pane asks the panel's help manager on every mouse move, so the tooltips of the
    // real window are the panel's own.
    window->setHelpManager(&window->m_pPanel->getPanelHelp());
    return window;
}

void ControlPanelWindow::showPanel(bool visible)
{
    m_bShowing = visible;
    if (!visible && m_pPanel != nullptr)
        m_pPanel->onHide();
    show(visible);
    if (visible && m_pPanel != nullptr)
        m_pPanel->onShow();
    if (visible)
        activate();
    // Some trays never say the menu is about to open: keep the item right all the time.
    updateSystemTray();
}

void ControlPanelWindow::showSystemTray(bool show)
{
    if (show) {
        if (m_pStatusMenu != nullptr)
            return;
        UIA::StatusBarMenu* menu = UIA::StatusBarMenu::get();
        // The first image is only a placeholder until the panel's own picture is set; a tray
        // that cannot be made leaves the menu silent, and the close box then quits.
        menu->init(this, u"CDK", u"CDK");
        m_pStatusMenu = menu;
        menu->change(u"cpl.icns", ControlPanelApp::kApplicationTitle);
        updateSystemTray();
    } else if (m_pStatusMenu != nullptr) {
        m_pStatusMenu->destroy();
        m_pStatusMenu = nullptr;
    }
}

void ControlPanelWindow::updateSystemTray()
{
    if (m_pStatusMenu == nullptr)
        return;
    m_pStatusMenu->removeAllItems();
    if (m_bShowing)
        m_pStatusMenu->insertCommandAt(-1, GP::appText("Hide Control Panel"), ControlPanelApp::kCmdHidePanel, 0);
    else
        m_pStatusMenu->insertCommandAt(-1, GP::appText("Show Control Panel"), ControlPanelApp::kCmdShowPanel, 0);
    m_pStatusMenu->insertSeparatorAt(-1);
    m_pStatusMenu->insertCommandAt(-1, GP::appText("Quit"), ControlPanelApp::kCmdQuitPanel, 0);
    m_pStatusMenu->setDefaultCommandID(ControlPanelApp::kCmdShowPanel);
    m_pStatusMenu->setAboutToShowCommandID(ControlPanelApp::kCmdStatusMenuOpening);
}

bool ControlPanelWindow::onEvent(unsigned int id, UIA::EventData* data)
{
    switch (id) {
    case UIA::kEvQueryClose: {
        if (m_pPanel != nullptr)
            m_pPanel->onHide();
        if (isTrayShowing()) {
            // Hidden, not closed: the tray item brings it back.
            if (data != nullptr)
                static_cast<UIA::QueryEventData*>(data)->ok = false;
            showPanel(false);
            return true;
        }
        break;
    }
    case UIA::kEvCommand:
        // Just before the tray menu opens: its first item offers the opposite of now.
        if (data != nullptr &&
            static_cast<UIA::CommandEventData*>(data)->commandId == ControlPanelApp::kCmdStatusMenuOpening) {
            updateSystemTray();
            return true;
        }
        break;
    case UIA::kEvWindowDestroyed:
        if (m_pPanel != nullptr)
            m_pPanel->onDestroy();
        // The tray item goes with the window: its commands have no one left to act on.
        showSystemTray(false);
        break;
    default:
        break;
    }
    return SWL::Window<UIA::StandaloneWindow>::onEvent(id, data);
}

bool ControlPanelWindow::isTrayShowing() const
{
    return m_pStatusMenu != nullptr && m_pStatusMenu->isCreated() && m_pStatusMenu->isShownByTray();
}

bool ControlPanelWindow::isApplicationVisible() const
{
    if (UIA::Application* app = UIA::Application::getApplication())
        return app->isApplicationVisible();
    return isVisible();
}

void ControlPanelWindow::setContentSize(GP::Point size)
{
    UIA::StandaloneWindow::setSize(size, true);
}

GP::String ControlPanelWindow::getProductTitle() const
{
    return GP::String(ControlPanelApp::kApplicationTitle);
}

GP::String ControlPanelWindow::getVersionText() const
{
    std::string version;
    UIA::Application* app = UIA::Application::getApplication();
    if (app == nullptr || app->getModule() == nullptr || !app->getModule()->getVersionInfo(version))
        return {};
    return GP::StringASCII(GP::CharSequence<char>(version.c_str()));
}

} // namespace KV
