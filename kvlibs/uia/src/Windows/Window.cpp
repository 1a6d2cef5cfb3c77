/*
 * Ties the top-level window classes to the application. A main window's kEvWindowDestroyed clears
 * it as the application's main window, quits and unregisters it. Its kEvQueryClose is answered by
 * the application's kEvQueryQuit. A standalone window makes its platform implementation, registers
 * itself, becomes the main window and then announces itself with kEvWindowCreated.
 */
#include "uia/src/Windows/Window.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Windows/WindowImpl.h"

namespace KV::UIA {

void Window::globalInit() {}

void Window::globalDeinit() {}

bool MainWindow::onEvent(unsigned int id, EventData* data)
{
    Application* app = DETAIL::theApplication();
    switch (id) {
    // The main-window pointer is cleared before quitting, so the application keeps no pointer to a
    // window being torn down.
    case kEvWindowDestroyed:
        if (app != nullptr) {
            if (app->getMainWindow() == this)
                app->setMainWindow(nullptr);
            if (!app->isQuitting())
                app->quit();
        }
        Application::removeWindow(this);
        return false;
    // The application's answer to kEvQueryQuit replaces the window's own; the event is reported
    // handled even without an application or record.
    case kEvQueryClose:
        if (app != nullptr && data != nullptr) {
            QueryEventData query;
            app->sendWndEvent(kEvQueryQuit, &query, WndEventExtra{this});
            static_cast<QueryEventData*>(data)->ok = query.ok;
        }
        return true;
    default:
        if (id >= 1300 && id <= 1399 && app != nullptr)
            return app->sendWndEvent(id, data, WndEventExtra{this});
        return false;
    }
}

StandaloneWindow::~StandaloneWindow()
{
    if (Application* app = DETAIL::theApplication(); app != nullptr && app->getMainWindow() == this)
        app->setMainWindow(nullptr);
}

bool StandaloneWindow::create(const CreateData& data)
{
    // A second create does nothing and answers false.
    if (m_pImpl != nullptr)
        return false;
    DETAIL::WindowImpl* impl = DETAIL::WindowImpl::create(*this, data, false);
    // Null means no platform window could be made; nothing is registered then.
    if (impl == nullptr)
        return false;
    attachImpl(impl, data.parent);
    Application::addWindow(this);
    if (Application* app = DETAIL::theApplication())
        app->setMainWindow(this);
    // Sent only after attachImpl, so the handler runs inside a dispatch scope and every forwarding
    // method reaches the platform window.
    EmptyEventData none;
    sendEvent(kEvWindowCreated, &none);
    return true;
}

} // namespace KV::UIA
