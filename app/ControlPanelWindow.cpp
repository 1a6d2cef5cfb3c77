#include "app/ControlPanelWindow.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Menus/StatusBarMenu.h"
#include "uia/src/Module/AppModule.h"

namespace KV {

namespace {
constexpr const char16_t* kTitle = u"Corvid Deck Control Panel";
}

ControlPanelWindow* ControlPanelWindow::createMain(DRV::GUI::PanelDevice* device, const GP::String& startTab)
{
    auto* window = new ControlPanelWindow;
    window->setAutoDelete(true);
    UIA::Window::CreateData data;
    data.creationFlags = UIA::Window::CreateData::kUseSize | UIA::Window::CreateData::kContentSize |
                         UIA::Window::CreateData::kHasTitle;
    data.rect = {0, 0, 640, 420};
    data.setTitle(kTitle);
    if (!window->create(data)) {
        delete window;
        return nullptr;
    }
    window->m_pPanel = new DRV::GUI::ControlPanel(window, device);
    window->setRoot(window->m_pPanel, GP::String(u"RootPanel"));
    // The sheet the application loaded, with its pictures; a broken one leaves the basic look.
    window->loadDefaultStyleSheet("DefaultStyles.txt");
    window->m_pPanel->setStartupTab(startTab);
    window->m_pPanel->init();
    // One layout now: the panel tells the window its size before the window is shown.
    window->forceAlign();
    return window;
}

void ControlPanelWindow::showPanel(bool visible)
{
    if (!visible && m_pPanel != nullptr)
        m_pPanel->onHide();
    show(visible);
    if (visible)
        activate();
}

bool ControlPanelWindow::onEvent(unsigned int id, UIA::EventData* data)
{
    switch (id) {
    case UIA::kEvQueryClose: {
        if (m_pPanel != nullptr)
            m_pPanel->onHide();
        UIA::StatusBarMenu* tray = UIA::StatusBarMenu::peek();
        if (tray != nullptr && tray->isCreated() && tray->isShownByTray()) {
            // Hidden, not closed: the tray item brings it back.
            if (data != nullptr)
                static_cast<UIA::QueryEventData*>(data)->ok = false;
            show(false);
            return true;
        }
        break;
    }
    case UIA::kEvWindowDestroyed:
        if (m_pPanel != nullptr)
            m_pPanel->onDestroy();
        break;
    default:
        break;
    }
    return SWL::Window<UIA::StandaloneWindow>::onEvent(id, data);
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

GP::String ControlPanelWindow::getVersionText() const
{
    std::string version;
    UIA::Application* app = UIA::Application::getApplication();
    if (app == nullptr || app->getModule() == nullptr || !app->getModule()->getVersionInfo(version))
        return {};
    return GP::StringASCII(GP::CharSequence<char>(version.c_str()));
}

} // namespace KV
