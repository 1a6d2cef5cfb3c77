/*
 * Runs the application object: events pass from sendEvent through onWndEvent to onEvent, where the
 * quit command becomes a query, main window teardown and the end of the loop; it also delivers
 * activations, keeps one instance and reads the command line. Arguments stored by
 * setCommandLineArguments feed checkForOpenDocumentEvents, which picks a document only before
 * run(), and parseCommandLine. UI timers are subscriptions in one doubly linked list sorted by
 * descending priority, driven by a single master timer that exists only while the list is
 * non-empty. Through s_pLive the static forgetTimerTarget reaches the live application's list.
 */
#include "uia/src/Application/Application.h"

#include "uia/src/Application/ImplApplication.h"
#include "uia/src/Application/LifecycleLog.h"
#include "uia/src/Menus/HMenu.h"
#include "uia/src/Module/AppModule.h"
#include "uia/src/Module/CommandLineInfo.h"
#include "uia/src/Shell/InstanceFinder.h"
#include "uia/src/Timers/EventTimerSubscription.h"
#include "uia/src/Windows/Window.h"

#include "gp/src/Files/FileManager.h"

#include <algorithm>

namespace KV::UIA {

bool Application::s_bProcessCommandLineArguments = false;
Application* Application::s_pLive = nullptr;
std::vector<GP::String> Application::s_arguments;
GP::FileName Application::s_commandLineFile;
bool Application::s_bLoopStarted = false;
std::vector<WindowBase*> Application::s_windows;

Application::Application() : m_pImpl(new DETAIL::ImplApplication(*this))
{
    // One application per program; a second one (which nothing makes) would not drive timers.
    if (s_pLive == nullptr)
        s_pLive = this;
}

Application::~Application()
{
    // The menu registration is dropped only if it still names this application.
    if (DETAIL::getMenuApplication() == this)
        DETAIL::setMenuApplication(nullptr);
    // Timers go while m_pImpl still exists, because unlinking the last one removes the master
    // timer through it.
    deleteAllTimers();
    delete m_pImpl;
    m_pImpl = nullptr;
    if (s_pLive == this)
        s_pLive = nullptr;
}

bool Application::sendEvent(unsigned int id, EventData* data)
{
    // Taken before dispatch so only a quit flag set during this event ends the loop here.
    const bool wasQuitting = m_bQuit;
    WndEventExtra extra;
    const bool handled = onWndEvent(id, data, extra);
    // quit() already ends the loop; this covers a derived class that set the flag through
    // the base operations while the loop was not yet told.
    if (!wasQuitting && m_bQuit && m_pImpl->isLoopRunning())
        m_pImpl->quitLoop();
    return handled;
}

bool Application::onWndEvent(unsigned int id, EventData* data, const WndEventExtra&)
{
    return onEvent(id, data);
}

bool Application::sendWndEvent(unsigned int id, EventData* data, const WndEventExtra& extra)
{
    return onWndEvent(id, data, extra);
}

bool Application::onEvent(unsigned int id, EventData* data)
{
    // The query goes through the virtual onEvent, so a derived class can clear query.ok to refuse;
    // a repeated quit command while quitting is absorbed.
    if (id == kEvCommand && data != nullptr && static_cast<CommandEventData*>(data)->commandId == kCmdQuit) {
        if (m_bQuit)
            return true;
        LifecycleLog::line("quit: query");
        QueryEventData query;
        onEvent(kEvQueryQuit, &query);
        if (query.ok) {
            // The pointer is cleared before destroy so a re-entering quit command cannot destroy
            // the window again through here.
            if (MainWindow* window = m_pMainWindow) {
                m_pMainWindow = nullptr;
                window->destroy();
            }
            quit();
        } else {
            LifecycleLog::line("quit: refused");
        }
        // Handled whether or not the quit went ahead.
        return true;
    }
    return false;
}

bool Application::init()
{
    return true;
}

void Application::deInit(bool)
{
    // Nothing of the base is released here beyond what the destructor frees; the loop's
    // handlers were removed when the loop ended. Repeating the call is therefore harmless.
}

void Application::preprocessURL(std::string&) {}

void Application::preprocessCommandLine(GP::String&) {}

void Application::run()
{
    // An application that quit before its loop never starts one.
    if (m_bQuit)
        return;
    // Set before the loop so checkForOpenDocumentEvents no longer changes the command-line
    // document once events run.
    s_bLoopStarted = true;
    m_pImpl->runLoop();
    LifecycleLog::line("loop: ended");
    // The bar goes with the loop: nothing may send commands to an application on its way out.
    if (m_bQuit && m_pMenuBar != nullptr)
        m_pMenuBar->destroy(true);
}

void Application::quit()
{
    // Only the first call sets the flag and ends the loop.
    if (m_bQuit)
        return;
    m_bQuit = true;
    // The loop ends at once: waiting for another application event would leave an
    // invisible process behind whenever nothing else is pending.
    m_pImpl->quitLoop();
}

void Application::postQuit()
{
    // Queues kCmdQuit through the implementation instead of quitting at once.
    m_pImpl->postCommand(kCmdQuit);
}

void Application::setMenu(HMenuBar* menuBar) noexcept
{
    // Setting a bar makes this the menu application; clearing drops that registration only when it
    // still names this one.
    m_pMenuBar = menuBar;
    if (menuBar != nullptr)
        DETAIL::setMenuApplication(this);
    else if (DETAIL::getMenuApplication() == this)
        DETAIL::setMenuApplication(nullptr);
}

void Application::setMainWindow(MainWindow* window) noexcept
{
    m_pMainWindow = window;
}

void Application::setApplicationTitle(const GP::WChar* title)
{
    m_strTitle = title != nullptr ? GP::String(title) : GP::String();
}

bool Application::isApplicationActive() const
{
    return m_pImpl->isActive();
}

bool Application::isApplicationVisible() const
{
    return m_pImpl->isVisible();
}

void Application::hideApplication()
{
    m_pImpl->hideAll();
}

void Application::showApplication(bool bringToFront)
{
    m_pImpl->showAll(bringToFront);
}

void Application::onPlatformActivated()
{
    // Marked before sending so onLoopStarted does not add a second activation.
    m_bActivationDelivered = true;
    EmptyEventData data;
    sendEvent(kEvAppActivated, &data);
}

void Application::onPlatformDeactivated()
{
    EmptyEventData data;
    sendEvent(kEvAppDeactivated, &data);
}

void Application::onLoopStarted()
{
    LifecycleLog::line("loop: running");
    // A program started hidden never gets a window focus, yet the application expects
    // one activation at launch: deliver it once unless a real one came first.
    if (!m_bActivationDelivered && !m_bQuit)
        onPlatformActivated();
}

bool Application::onPlatformQuitRequest(const char* reason)
{
    // A null reason is logged as a question mark.
    LifecycleLog::line(std::string("quit: requested by the system (") + (reason ? reason : "?") + ")");
    if (!m_bQuit) {
        CommandEventData command;
        command.commandId = kCmdQuit;
        // The system request takes the same path as any quit command; if the query refuses, false
        // reports the refusal.
        sendEvent(kEvCommand, &command);
        if (!m_bQuit)
            return false;
    }
    // Floating windows are disposed here once windows exist.
    m_pImpl->quitLoop();
    return true;
}

void Application::onFrontRequest()
{
    LifecycleLog::line("front: request from another instance");
    showApplication(true);
}

bool Application::forceSingletonMode()
{
    DETAIL::InstanceFinder::tInstance other;
    // True lets this instance go on when no older one runs; otherwise the older one is asked to
    // come to the front and false tells the caller to stop.
    if (!DETAIL::InstanceFinder::findOlderInstanceOfSelf(other))
        return true;
    LifecycleLog::line("single instance: another instance runs (pid " + std::to_string(other.pid) + ")");
    if (DETAIL::InstanceFinder::requestFront(other))
        LifecycleLog::line("single instance: front request sent");
    return false;
}

void Application::parseCommandLine(CommandLineInfo& info)
{
    // The program name is skipped, a leading - is stripped and marks a flag, and the final
    // argument is flagged as last: prog -p a.txt gives (p, flag, not last) then (a.txt, not flag,
    // last).
    if (s_bProcessCommandLineArguments) {
        const std::size_t n = s_arguments.size();
        for (std::size_t i = 1; i < n; ++i) {
            const GP::String& arg = s_arguments[i];
            const bool isFlag = !arg.empty() && arg[0] == u'-';
            GP::String param = isFlag ? GP::String(arg.view().substr(1)) : arg;
            info.parseParam(reinterpret_cast<const std::uint16_t*>(param.c_str()), isFlag, i + 1 == n);
        }
        return;
    }
    // Without argument processing only the document found by checkForOpenDocumentEvents is passed,
    // as a last non-flag parameter.
    if (!s_commandLineFile.isEmpty())
        info.parseParam(reinterpret_cast<const std::uint16_t*>(s_commandLineFile.getFullPath().c_str()), false, true);
}

Application* Application::getApplication()
{
    // The application of the main module, not of the current one; null when either module is
    // missing.
    AppModule* current = AppModule::getCurrentModule();
    if (current == nullptr)
        return nullptr;
    AppModule* main = current->getMainModule();
    return main != nullptr ? main->getMainApplication() : nullptr;
}

void Application::setCommandLineArguments(int argc, const GP::WChar* const* argv)
{
    // Earlier arguments are always cleared; a null argv leaves the list empty.
    s_arguments.clear();
    for (int i = 0; i < argc && argv != nullptr; ++i)
        s_arguments.emplace_back(argv[i]);
}

void Application::checkForOpenDocumentEvents()
{
    // Works only before the loop and only once: a document already chosen is kept.
    if (s_bLoopStarted || !s_commandLineFile.isEmpty())
        return;
    // The first argument after the program name that is not a flag and names an existing file
    // wins; its type is determined before it is stored.
    for (std::size_t i = 1; i < s_arguments.size(); ++i) {
        const GP::String& arg = s_arguments[i];
        if (arg.empty() || arg[0] == u'-')
            continue;
        GP::FileName file(arg);
        if (file.isFile() && GP::FileManager::existsFile(file)) {
            GP::FileTypeManager::determineType(file);
            s_commandLineFile = file;
            return;
        }
    }
}

void Application::addWindow(WindowBase* window)
{
    // Null and windows already listed are ignored, so the list holds no duplicates.
    if (window != nullptr && std::find(s_windows.begin(), s_windows.end(), window) == s_windows.end())
        s_windows.push_back(window);
}

void Application::removeWindow(WindowBase* window)
{
    // Removes every occurrence; an unlisted window leaves the list unchanged.
    s_windows.erase(std::remove(s_windows.begin(), s_windows.end(), window), s_windows.end());
}

// ---- UI timers -------------------------------------------------------------------------

HEventTimer Application::subscribeEventTimer(EventTarget* target, unsigned int periodMs, int priority)
{
    // Checked before linking: the first subscription installs the master timer instead of
    // adjusting its step.
    const bool wasEmpty = m_pTimerHead == nullptr;
    auto* s = new DETAIL::EventTimerSubscription(HEventTimer(++m_nextTimerSerial), periodMs, priority, target);
    DETAIL::EventTimerSubscription* before = m_pTimerHead;
    // Skips every entry of equal or higher priority, so equal priorities keep subscription order:
    // with 5, 0, -10 listed, a new 0 goes before -10.
    while (before != nullptr && before->priority() >= priority)
        before = before->m_pNext;
    if (before == nullptr) {
        s->m_pPrev = m_pTimerTail;
        if (m_pTimerTail != nullptr)
            m_pTimerTail->m_pNext = s;
        else
            m_pTimerHead = s;
        m_pTimerTail = s;
    } else {
        s->m_pNext = before;
        s->m_pPrev = before->m_pPrev;
        if (before->m_pPrev != nullptr)
            before->m_pPrev->m_pNext = s;
        else
            m_pTimerHead = s;
        before->m_pPrev = s;
    }
    // Made during processTimer, it is not ticked in the running pass if it lies ahead of the
    // current subscription.
    s->m_bSkipPass = m_bInTimerPass;
    if (wasEmpty) {
        m_pImpl->installMasterTimer(unsigned(m_masterTimerPeriod));
    } else if (m_pImpl->hasMasterTimer()) {
        // Every countdown runs from the master timer's last fire: the time since then
        // counts for the new one too, so it is due a whole period from now, and the master
        // timer comes sooner when it is the soonest.
        const unsigned int tick = unsigned(m_masterTimerPeriod);
        const unsigned int step = m_pImpl->getMasterStep();
        unsigned int since = m_pImpl->sinceLastMasterFire();
        // The time since the last fire counts in whole ticks, capped at step minus one tick: tick
        // 40, step 200, since 130 gives 120, so a 100 ms timer starts at 220 and the step stays
        // 200, while a 30 ms one starts at 150 and shortens the step to 150.
        since = std::min(since - since % tick, step > tick ? step - tick : 0u);
        s->setRemaining(int(periodMs + since));
        if (periodMs + since < step)
            m_pImpl->setMasterStep(periodMs + since);
    }
    return s->handle();
}

DETAIL::EventTimerSubscription* Application::findTimer(HEventTimer timer) const noexcept
{
    // An empty handle matches nothing.
    if (!timer)
        return nullptr;
    for (auto* s = m_pTimerHead; s != nullptr; s = s->m_pNext)
        if (s->handle() == timer)
            return s;
    return nullptr;
}

EventTarget* Application::getTimerTarget(HEventTimer timer) const noexcept
{
    const auto* s = findTimer(timer);
    // A subscription waiting for removal reports no target.
    return s != nullptr && !s->isUnsubscribeRequested() ? s->target() : nullptr;
}

void Application::unlinkAndDelete(DETAIL::EventTimerSubscription* s) noexcept
{
    if (s->m_pPrev != nullptr)
        s->m_pPrev->m_pNext = s->m_pNext;
    else
        m_pTimerHead = s->m_pNext;
    if (s->m_pNext != nullptr)
        s->m_pNext->m_pPrev = s->m_pPrev;
    else
        m_pTimerTail = s->m_pPrev;
    delete s;
    // Nothing left to tick: the master timer goes with the last subscription.
    if (m_pTimerHead == nullptr && m_pImpl != nullptr)
        m_pImpl->removeMasterTimer();
}

void Application::unsubscribeEventTimer(HEventTimer timer)
{
    DETAIL::EventTimerSubscription* s = findTimer(timer);
    if (s == nullptr)
        return;
    // A busy subscription is only flagged; processTimer deletes it once it is no longer busy.
    if (s->isBusy())
        s->requestUnsubscribe();
    else
        unlinkAndDelete(s);
}

unsigned int Application::nextTimerStep() const noexcept
{
    // 0 means none found yet, and subscriptions awaiting removal are ignored; the result never
    // falls below the master period: with period 10, remainings 25 and 7 give 10, 25 and 40 give
    // 25, an empty list gives 10.
    int soonest = 0;
    for (auto* s = m_pTimerHead; s != nullptr; s = s->m_pNext)
        if (!s->isUnsubscribeRequested() && (soonest == 0 || s->remaining() < soonest))
            soonest = s->remaining();
    return soonest > m_masterTimerPeriod ? unsigned(soonest) : unsigned(m_masterTimerPeriod);
}

void Application::processTimer()
{
    const unsigned int step = m_pImpl != nullptr ? m_pImpl->getMasterStep() : 0;
    // Each subscription is charged the master step just run, or one master period when there is no
    // step.
    const unsigned int elapsed = step > 0 ? step : unsigned(m_masterTimerPeriod);
    DETAIL::EventTimerSubscription* s = m_pTimerHead;
    m_bInTimerPass = true;
    while (s != nullptr) {
        // A subscription made during this pass keeps its starting countdown once.
        if (s->m_bSkipPass)
            s->m_bSkipPass = false;
        else
            s->tick(elapsed);
        // Taken after the tick: the handler may have removed other subscriptions.
        DETAIL::EventTimerSubscription* next = s->m_pNext;
        // Deferred removals are carried out here, once the subscription is no longer busy.
        if (s->isUnsubscribeRequested() && !s->isBusy())
            unlinkAndDelete(s);
        s = next;
    }
    m_bInTimerPass = false;
    // Made during the pass but placed before the subscription that made it: not skipped,
    // so not to be skipped in the next pass either.
    for (auto* t = m_pTimerHead; t != nullptr; t = t->m_pNext)
        t->m_bSkipPass = false;
}

bool Application::hasMasterTimer() const noexcept
{
    return m_pImpl->hasMasterTimer();
}

std::vector<unsigned int> Application::getTimerPeriods() const
{
    std::vector<unsigned int> out;
    for (auto* s = m_pTimerHead; s != nullptr; s = s->m_pNext)
        if (!s->isUnsubscribeRequested())
            out.push_back(s->period());
    return out;
}

std::vector<int> Application::getTimerPriorities() const
{
    std::vector<int> out;
    for (auto* s = m_pTimerHead; s != nullptr; s = s->m_pNext)
        if (!s->isUnsubscribeRequested())
            out.push_back(s->priority());
    return out;
}

void Application::forgetTimerTarget(EventTarget* target) noexcept
{
    Application* app = s_pLive;
    // Works only on the live application and leaves the application's own subscriptions alone.
    if (app == nullptr || app == target)
        return;
    DETAIL::EventTimerSubscription* s = app->m_pTimerHead;
    while (s != nullptr) {
        // Taken first because the current node may be deleted.
        DETAIL::EventTimerSubscription* next = s->m_pNext;
        if (s->target() == target) {
            // A busy subscription loses its target now and is removed once it is no longer busy.
            if (s->isBusy()) {
                s->dropTarget();
                s->requestUnsubscribe();
            } else {
                app->unlinkAndDelete(s);
            }
        }
        s = next;
    }
}

void Application::deleteAllTimers() noexcept
{
    // Each unlink advances the head; the last one removes the master timer.
    while (m_pTimerHead != nullptr)
        unlinkAndDelete(m_pTimerHead);
}

} // namespace KV::UIA
