#pragma once
// Events posted from any thread to a target on the main thread, through a handle.
//
// The handle map lives under one recursive lock, but the lock is never held while a
// target handles an event: a handler may wait for a thread that itself takes or releases
// handles. Instead each entry counts the dispatches running for it, and releaseHandle
// waits for them (unless it is called from inside that very dispatch), so that after it
// returns no event reaches the target any more.

#include "uia/src/Application/EventTarget.h"

#include <cstdint>
#include <utility>

namespace KV::UIA {

class AsyncEventTargetImpl
{
public:
    using Handle = std::uint64_t; // 0 is no handle; handles are never reused

    static bool init();
    static void deInit();
    static bool isInitialized() noexcept;

    static Handle getHandle(EventTarget* target);
    static void releaseHandle(Handle handle);
    // Any thread. False when the library is not running or the handle is 0.
    static bool postEvent(Handle handle, unsigned int eventId);
    // Main thread. False for an unknown (released) handle.
    static bool dispatchEvent(unsigned int eventId, Handle handle);
};

// An event target that receives posted events. It derives from the target class and is
// final, so it is always the most derived part of the object: it takes its handle after
// the whole target is built and gives it back before any part of the target is torn down.
// (A handle released by a base class's destructor would let a post reach an object whose
// derived parts are already gone.)
template <class Target>
class AsyncEventTarget final : public Target
{
public:
    template <class... Args>
    explicit AsyncEventTarget(Args&&... args)
        : Target(std::forward<Args>(args)...), m_handle(AsyncEventTargetImpl::getHandle(this))
    {}
    ~AsyncEventTarget() override { AsyncEventTargetImpl::releaseHandle(m_handle); }

    AsyncEventTargetImpl::Handle getAsyncHandle() const noexcept { return m_handle; }
    // Any thread.
    bool postEvent(unsigned int eventId) const { return AsyncEventTargetImpl::postEvent(m_handle, eventId); }

private:
    const AsyncEventTargetImpl::Handle m_handle;
};

} // namespace KV::UIA
