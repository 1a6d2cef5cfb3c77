/*
 * Ties thread objects to the thread they stand for. Building a MainThread records the calling
 * thread and registers the object as s_pMain, and isMainThread checks whether the caller is that
 * recorded thread.
 */
#include "gp/src/Threads/Thread.h"

namespace KV::GP {

bool Thread::s_bInit = false;
Thread* Thread::s_pMain = nullptr;
Thread* Thread::s_pDefaultMain = nullptr;

Thread::~Thread() = default;

void Thread::recordCallingThread() noexcept
{
    m_handle = pthread_self();
    m_hasHandle = true;
}

bool Thread::isCurrent() const noexcept
{
    return m_hasHandle && pthread_equal(m_handle, pthread_self()) != 0;
}

bool Thread::isMainThread() noexcept
{
    return s_pMain != nullptr && s_pMain->isCurrent();
}

MainThread::MainThread()
{
    recordCallingThread();
    m_state = kStateRunning;
    m_name = "main";
    s_pMain = this;
}

MainThread::~MainThread()
{
    // Only pointers that still name this object are cleared, so a main object registered later
    // stays in place.
    if (s_pMain == this)
        s_pMain = nullptr;
    if (s_pDefaultMain == this)
        s_pDefaultMain = nullptr;
}

} // namespace KV::GP
