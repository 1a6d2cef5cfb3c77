#include "gp/src/Threads/CriticalSection.h"

#include "gp/src/Common/Assertion.h"
#include "gp/src/Threads/LockRecord.h"
#include "gp/src/Threads/RegularAllocator.h"

#include <mutex>
#include <new>

namespace KV::GP {

DA::RegularAllocator* CriticalSection::s_heap = nullptr;
std::size_t CriticalSection::s_liveRecords = 0;

namespace {

constexpr const char* kSource = "kvlibs/gp/src/Threads/CriticalSection";

// Records are sized from the record itself (a semaphore, a thread id and two counts), not
// from a fixed byte count: the first packet holds 40 records, a packet at most 20,480 bytes.
constexpr int kFirstPacketRecords = 40;
constexpr int kMaxPacketBytes = 20480;

std::mutex& heapMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

} // namespace

bool CriticalSection::initHeap()
{
    std::lock_guard<std::mutex> guard(heapMutex());
    return startHeapLocked();
}

bool CriticalSection::startHeapLocked()
{
    if (s_heap != nullptr && s_heap->isInitialized())
        return true;
    if (s_heap == nullptr)
        s_heap = new DA::RegularAllocator;
    if (s_heap->init(static_cast<int>(sizeof(DETAIL::LockRecord)), kFirstPacketRecords, kMaxPacketBytes, 0))
        return true;
    delete s_heap;
    s_heap = nullptr;
    return false;
}

void CriticalSection::deInitHeap()
{
    std::lock_guard<std::mutex> guard(heapMutex());
    // A lock that is still initialised keeps its record: giving the pool back under it
    // would leave the lock on freed memory. The pool then lives on until the last record
    // comes back through a later deInitHeap, or until the process ends.
    if (s_heap == nullptr || s_liveRecords != 0)
        return;
    delete s_heap;
    s_heap = nullptr;
}

bool CriticalSection::init()
{
    if (m_record != nullptr)
        return true;
    std::lock_guard<std::mutex> guard(heapMutex());
    if (!startHeapLocked())
        throw std::bad_alloc();
    void* memory = s_heap->allocate(); // throws std::bad_alloc when no packet can be made
    auto* record = new (memory) DETAIL::LockRecord;
    if (!record->create()) {
        record->~LockRecord();
        s_heap->deallocate(memory);
        return false;
    }
    ++s_liveRecords;
    m_record = record;
    return true;
}

void CriticalSection::deInit()
{
    if (m_record == nullptr)
        return;
    m_record->destroy();
    m_record->~LockRecord();
    {
        std::lock_guard<std::mutex> guard(heapMutex());
        s_heap->deallocate(m_record);
        --s_liveRecords;
    }
    m_record = nullptr;
}

void CriticalSection::enter()
{
    if (m_record == nullptr)
        Assertion::DoFail(kSource, __LINE__, "enter on a lock without init");
    m_record->enter();
}

void CriticalSection::leave()
{
    if (m_record == nullptr)
        Assertion::DoFail(kSource, __LINE__, "leave on a lock without init");
    // Leaving a lock one does not hold would let two threads in at once (or signal a
    // semaphore nobody waits for): that is a broken program, not a recoverable state.
    if (!m_record->leave())
        Assertion::DoFail(kSource, __LINE__, "leave by a thread that does not hold the lock");
}

} // namespace KV::GP
