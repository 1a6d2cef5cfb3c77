#pragma once
// The recursive lock. An uncontended enter and leave cost one atomic add each; the
// semaphore is touched only when a second thread arrives while the lock is held.

#include <cstddef>

namespace KV::GP {

namespace DETAIL {
struct LockRecord;
}
namespace DA {
class RegularAllocator;
}

class CriticalSection
{
public:
    CriticalSection() = default;
    ~CriticalSection() = default; // callers call deInit
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    bool init(); // takes a lock record; succeeds at once when it has one
    void enter();
    void leave();
    void deInit(); // gives the record back; the lock is unusable until init again
    bool isInitialized() const noexcept { return m_record != nullptr; }

    // The pool of lock records, started and stopped by the library's start-up.
    static bool initHeap();
    static void deInitHeap();

private:
    DETAIL::LockRecord* m_record = nullptr;

    // The pool of lock records. A pointer, so that it exists exactly from initHeap to the
    // deInitHeap that finds no record in use; init starts it when a lock is made before
    // the library (a static object, a test). Guarded, together with s_liveRecords, by a
    // process-wide mutex; the pool's own lock guards its packets.
    static DA::RegularAllocator* s_heap;
    static std::size_t s_liveRecords;
    static bool startHeapLocked();
};

// Enters in the constructor, leaves in the destructor.
class CriticalSectionLock
{
public:
    explicit CriticalSectionLock(CriticalSection& cs) : m_cs(cs) { m_cs.enter(); }
    ~CriticalSectionLock() { m_cs.leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& m_cs;
};

} // namespace KV::GP
