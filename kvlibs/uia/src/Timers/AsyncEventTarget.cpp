#include "uia/src/Timers/AsyncEventTarget.h"

#include "uia/src/Timers/MainThreadPost.h"

#include "gp/src/Threads/CriticalSection.h"

#include <atomic>
#include <condition_variable>
#include <thread>
#include <unordered_map>

namespace KV::UIA {

namespace {

struct tEntry
{
    EventTarget* target = nullptr;
    int inFlight = 0; // dispatches running for this handle
    bool released = false;
    std::thread::id dispatcher;
};

// What travels through the main loop. The cookie is the full address of this copy's map,
// so a record of another copy of the library in the same process is recognised on any
// word size.
struct tPostedRecord
{
    AsyncEventTargetImpl::Handle handle;
    unsigned int eventId;
    const void* cookie;
};

GP::CriticalSection s_lock;
std::unordered_map<AsyncEventTargetImpl::Handle, tEntry> s_map;
std::condition_variable_any s_dispatchDone;
AsyncEventTargetImpl::Handle s_counter = 0;
std::atomic<bool> s_bRunning{false};

struct tLockAdapter
{
    void lock() { s_lock.enter(); }
    void unlock() { s_lock.leave(); }
};

void dispatchRecord(void* data)
{
    const auto* record = static_cast<const tPostedRecord*>(data);
    // Records still queued when the library stopped are dropped.
    if (!s_bRunning.load())
        return;
    if (record->cookie != static_cast<const void*>(&s_map))
        return;
    AsyncEventTargetImpl::dispatchEvent(record->eventId, record->handle);
}

void deleteRecord(void* data)
{
    delete static_cast<tPostedRecord*>(data);
}

} // namespace

bool AsyncEventTargetImpl::init()
{
    if (s_bRunning.load())
        return true;
    if (!s_lock.init())
        return false;
    s_bRunning = true;
    return true;
}

void AsyncEventTargetImpl::deInit()
{
    if (!s_bRunning.exchange(false))
        return;
    {
        GP::CriticalSectionLock guard(s_lock);
        s_map.clear();
    }
    s_lock.deInit();
}

bool AsyncEventTargetImpl::isInitialized() noexcept
{
    return s_bRunning.load();
}

AsyncEventTargetImpl::Handle AsyncEventTargetImpl::getHandle(EventTarget* target)
{
    if (!s_bRunning.load() || target == nullptr)
        return 0;
    GP::CriticalSectionLock guard(s_lock);
    const Handle handle = ++s_counter;
    s_map[handle].target = target;
    return handle;
}

void AsyncEventTargetImpl::releaseHandle(Handle handle)
{
    if (handle == 0 || !s_bRunning.load())
        return;
    tLockAdapter lock;
    std::unique_lock<tLockAdapter> guard(lock);
    auto it = s_map.find(handle);
    if (it == s_map.end())
        return;
    it->second.released = true;
    // A dispatch running on another thread finishes first; one running on this thread is
    // the caller itself (a target releasing its handle from its own handler).
    s_dispatchDone.wait(guard, [handle] {
        auto found = s_map.find(handle);
        return found == s_map.end() || found->second.inFlight == 0 ||
               found->second.dispatcher == std::this_thread::get_id();
    });
    it = s_map.find(handle);
    if (it != s_map.end() && it->second.inFlight == 0)
        s_map.erase(it);
}

bool AsyncEventTargetImpl::postEvent(Handle handle, unsigned int eventId)
{
    if (handle == 0 || !s_bRunning.load())
        return false;
    auto* record = new tPostedRecord{handle, eventId, static_cast<const void*>(&s_map)};
    DETAIL::MainThreadPost::post(&dispatchRecord, record, &deleteRecord);
    return true;
}

bool AsyncEventTargetImpl::dispatchEvent(unsigned int eventId, Handle handle)
{
    if (!s_bRunning.load())
        return false;
    EventTarget* target = nullptr;
    {
        GP::CriticalSectionLock guard(s_lock);
        auto it = s_map.find(handle);
        if (it == s_map.end() || it->second.released)
            return false;
        ++it->second.inFlight;
        it->second.dispatcher = std::this_thread::get_id();
        target = it->second.target;
    }
    // Handled without the lock: the handler may wait for threads that take or release
    // handles themselves.
    EmptyEventData data;
    const bool handled = target->sendEvent(eventId, &data);
    {
        tLockAdapter lock;
        std::unique_lock<tLockAdapter> guard(lock);
        auto it = s_map.find(handle);
        if (it != s_map.end()) {
            if (--it->second.inFlight == 0) {
                it->second.dispatcher = std::thread::id();
                if (it->second.released)
                    s_map.erase(it);
            }
        }
    }
    s_dispatchDone.notify_all();
    return handled;
}

} // namespace KV::UIA
