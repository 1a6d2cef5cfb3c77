#pragma once
// The platform part of the application: the event loop, its signals and the master timer.
// Everything here runs on the main thread.

namespace KV::UIA {

class Application;

namespace DETAIL {

class ImplApplication
{
public:
    explicit ImplApplication(Application& app);
    ~ImplApplication();
    ImplApplication(const ImplApplication&) = delete;
    ImplApplication& operator=(const ImplApplication&) = delete;

    // Runs the loop until quitLoop; returns at once when the loop quit was already asked for.
    void runLoop();
    // Ends the loop as soon as control returns to it; a second call does nothing.
    void quitLoop();
    bool isLoopRunning() const noexcept { return m_bLoopRunning; }
    bool isLoopQuitRequested() const noexcept { return m_bLoopQuitRequested; }

    // Queues a command to the application, executed from the loop like a menu command.
    void postCommand(int commandId);

    // The master timer wakes the loop only when the soonest UI timer is due: its step is
    // the time from one fire to the next, changed with setMasterStep as timers come and go.
    void installMasterTimer(unsigned int periodMs);
    void removeMasterTimer();
    bool hasMasterTimer() const noexcept { return m_masterTimer != 0; }
    unsigned int getMasterStep() const noexcept { return m_masterStep; }
    // The next fire comes stepMs after the last one (at once when that has passed).
    void setMasterStep(unsigned int stepMs);
    // Milliseconds since the last fire (0 without a master timer).
    unsigned int sinceLastMasterFire() const;

    // Our toplevel windows: active = one of them has the toplevel focus; visible = one of
    // them is mapped.
    bool isActive() const;
    bool isVisible() const;
    void hideAll();
    void showAll(bool bringToFront);
    // A toplevel window whose focus decides activation (a GtkWindow*).
    void watchToplevel(void* platformWindow);

    // Removes what run installed.
    void deInit();

private:
    struct tPlatform;
    Application& m_app;
    tPlatform* m_pPlatform;
    unsigned int m_masterTimer = 0;      // GLib source id, 0 when not installed
    unsigned int m_masterGeneration = 0; // fires of a replaced timer are ignored
    void* m_pMasterSource = nullptr;     // GSource*, while installed
    unsigned int m_masterStep = 0;
    long long m_lastMasterFireUs = 0; // monotonic time the last fire was due
    bool m_bLoopRunning = false;
    bool m_bLoopQuitRequested = false;
    bool m_bActive = false;

    friend struct ImplApplicationCallbacks;
};

} // namespace DETAIL
} // namespace KV::UIA
