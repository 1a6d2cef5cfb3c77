#pragma once
// The one application object: the main event loop, the application events, the quit
// sequence and the UI timer list.

#include "gp/src/Files/FileName.h"
#include "gp/src/Strings/String.h"
#include "uia/src/Application/EventTarget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KV::UIA {

class AppModule;
class CommandLineInfo;
class HMenuBar;
class MainWindow;
class WindowBase;

namespace DETAIL {
class ImplApplication;
class EventTimerSubscription;
} // namespace DETAIL

class Application : public EventTarget
{
public:
    Application();
    // Deletes every remaining UI timer and the platform part.
    ~Application() override;

    // Remembers the quit flag, then hands the event to onWndEvent with the main window.
    bool sendEvent(unsigned int id, EventData* data) override;
    // kEvCommand with kCmdQuit runs the quit query; everything else is not handled here.
    bool onEvent(unsigned int id, EventData* data) override;
    virtual bool init();
    // May run more than once (after a failed init and again when the application is
    // destroyed); every call after the first finds nothing left to release.
    virtual void deInit(bool initSucceeded);
    virtual void preprocessURL(std::string& url);
    virtual void preprocessCommandLine(GP::String& commandLine);
    virtual bool onWndEvent(unsigned int id, EventData* data, const WndEventExtra& extra);

    // Runs the loop until the application quits. Returns at once when it already quit.
    void run();
    // Sets the quit flag (once) and ends the loop as soon as control returns to it.
    void quit();
    bool isQuitting() const noexcept { return m_bQuit; }
    // Queues kEvCommand {kCmdQuit} so that the quit runs from the loop, not inside the caller.
    void postQuit();

    // The application's menu bar (not owned); the main window shows it above its content.
    // From now on the bar's commands, item updates and opening notices come to this
    // application; null stops that.
    void setMenu(HMenuBar* menuBar) noexcept;
    HMenuBar* getMenu() const noexcept { return m_pMenuBar; }
    void setMainWindow(MainWindow* window) noexcept;
    MainWindow* getMainWindow() const noexcept { return m_pMainWindow; }
    void setApplicationTitle(const GP::WChar* title);
    const GP::String& getApplicationTitle() const noexcept { return m_strTitle; }
    int getMasterTimerTimeout() const noexcept { return m_masterTimerPeriod; }
    AppModule* getModule() const noexcept { return m_pModule; }
    void setModule(AppModule* module) noexcept { m_pModule = module; }

    bool isApplicationActive() const;
    bool isApplicationVisible() const;
    void hideApplication();
    void showApplication(bool bringToFront);

    bool sendWndEvent(unsigned int id, EventData* data, const WndEventExtra& extra);

    // True when no other instance of this program runs for this user. Otherwise the oldest
    // other instance is asked to come to the front and false is returned. Instances are
    // recognised by their executable.
    bool forceSingletonMode();
    void parseCommandLine(CommandLineInfo& info);

    // UI timers (main thread only).
    HEventTimer subscribeEventTimer(EventTarget* target, unsigned int periodMs, int priority);
    void unsubscribeEventTimer(HEventTimer timer);
    void processTimer();
    // The target of a live timer, null for a handle that names no timer (any more).
    EventTarget* getTimerTarget(HEventTimer timer) const noexcept;
    bool hasMasterTimer() const noexcept;
    // Time until the soonest UI timer is due: the master timer's next step.
    unsigned int nextTimerStep() const noexcept;
    // The subscriptions' periods in list order (for diagnostics and tests).
    std::vector<unsigned int> getTimerPeriods() const;
    std::vector<int> getTimerPriorities() const;

    // The platform part reports here.
    void onPlatformActivated();
    void onPlatformDeactivated();
    // Quit requested by the system (SIGTERM, SIGINT, SIGHUP): runs the same quit as the
    // "Quit" command. False when the application refused.
    bool onPlatformQuitRequest(const char* reason);
    // Another instance asked us to come to the front. The base shows what hideApplication hid
    // and brings it to the front; an application whose windows hide in other ways (to a
    // tray) shows them here itself.
    virtual void onFrontRequest();
    // The loop started: delivers the launch activation when none came yet.
    void onLoopStarted();
    DETAIL::ImplApplication& impl() noexcept { return *m_pImpl; }

    // The application attached to the current module's main module, or null.
    static Application* getApplication();
    // The live application object that drives UI timers (there is one per program).
    static Application* getTimerOwner() noexcept { return s_pLive; }
    static void forgetTimerTarget(EventTarget* target) noexcept;

    // Arguments already widened to UTF-16 by the caller; argv[0] is the program.
    static void setCommandLineArguments(int argc, const GP::WChar* const* argv);
    static const std::vector<GP::String>& getCommandLineArguments() noexcept { return s_arguments; }
    // File arguments stand for the open-document request a program gets at launch: the
    // first argument that is not a flag and names an existing file becomes the
    // command-line file, before the loop runs.
    static void checkForOpenDocumentEvents();
    static void setCommandLineFile(const GP::FileName& file) { s_commandLineFile = file; }
    static const GP::FileName& getCommandLineFile() noexcept { return s_commandLineFile; }
    static bool isLoopStarted() noexcept { return s_bLoopStarted; }

    static void addWindow(WindowBase* window);
    static void removeWindow(WindowBase* window);
    static const std::vector<WindowBase*>& getWindows() noexcept { return s_windows; }

    static bool s_bProcessCommandLineArguments;

private:
    // The one place the timer list shrinks, so the master timer runs exactly while the list
    // is not empty.
    void unlinkAndDelete(DETAIL::EventTimerSubscription* s) noexcept;
    DETAIL::EventTimerSubscription* findTimer(HEventTimer timer) const noexcept;
    void deleteAllTimers() noexcept;

    DETAIL::ImplApplication* m_pImpl;
    AppModule* m_pModule = nullptr;
    GP::String m_strTitle;
    int m_masterTimerPeriod = 40;
    bool m_bInTimerPass = false;
    MainWindow* m_pMainWindow = nullptr;
    HMenuBar* m_pMenuBar = nullptr;
    bool m_bQuit = false;
    bool m_bActivationDelivered = false;
    DETAIL::EventTimerSubscription* m_pTimerHead = nullptr;
    DETAIL::EventTimerSubscription* m_pTimerTail = nullptr;
    std::uint64_t m_nextTimerSerial = 0;

    static Application* s_pLive;
    static std::vector<GP::String> s_arguments;
    static GP::FileName s_commandLineFile;
    static bool s_bLoopStarted;
    static std::vector<WindowBase*> s_windows;
};

} // namespace KV::UIA
