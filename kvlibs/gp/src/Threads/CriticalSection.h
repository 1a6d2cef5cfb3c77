#pragma once
// The recursive lock. An uncontended enter and leave cost one atomic add each; the
// semaphore is touched only when a second thread arrives while the lock is held.

namespace KV::GP {

namespace DETAIL { struct LockRecord; }

class CriticalSection
{
public:
    CriticalSection() = default;
    ~CriticalSection() = default;  // callers call deInit
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    bool init();    // takes a lock record; succeeds at once when it has one
    void enter();
    void leave();
    void deInit();  // gives the record back; the lock is unusable until init again
    bool isInitialized() const noexcept { return m_record != nullptr; }

    // The pool of lock records, started and stopped by the library's start-up.
    static bool initHeap();
    static void deInitHeap();

private:
    DETAIL::LockRecord* m_record = nullptr;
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
