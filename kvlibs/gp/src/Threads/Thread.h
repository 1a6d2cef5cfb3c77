#pragma once
// Thread objects. The program starts no threads of its own; the one object that matters is
// the MainThread, which stands for the thread that started the library.

#include <pthread.h>
#include <string>

namespace KV::GP {

class ThreadDefinitions
{
public:
    enum eState
    {
        kStateIdle = 0,
        kStateRunning = 1,
        kStateEnded = 2,
    };
    static constexpr int kDefaultPriority = 31;
};

class Thread : public ThreadDefinitions
{
public:
    Thread() = default;
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    pthread_t handle() const noexcept { return m_handle; }
    bool hasHandle() const noexcept { return m_hasHandle; }
    // True when called on the thread this object stands for.
    bool isCurrent() const noexcept;
    int state() const noexcept { return m_state; }
    int priority() const noexcept { return m_priority; }
    const std::string& name() const noexcept { return m_name; }

    static Thread* main() noexcept { return s_pMain; }
    // True on the main thread; false when no main thread object exists.
    static bool isMainThread() noexcept;

    static bool s_bInit;
    static Thread* s_pMain;
    static Thread* s_pDefaultMain;

protected:
    void recordCallingThread() noexcept;

    int m_state = kStateIdle;
    int m_priority = kDefaultPriority;
    pthread_t m_handle{};
    bool m_hasHandle = false;
    unsigned int m_flags = 0;
    std::string m_name;
};

class MainThread : public Thread
{
public:
    // Records the calling thread and becomes Thread::s_pMain.
    MainThread();
    ~MainThread() override;
    virtual void run() {}
};

} // namespace KV::GP
