#pragma once
// The state behind every recursive lock of the library: CriticalSection takes one from a
// process-wide pool, each pool embeds one of its own. The waiter count is the only value a
// thread changes while it does not hold the lock; the semaphore is touched only when a
// second thread arrives while the lock is held.

#include <atomic>
#include <semaphore.h>
#include <thread>

namespace KV::GP::DETAIL {

struct LockRecord
{
    sem_t semaphore;
    // Read by every thread that enters, written only by the holder: atomic so that the read
    // is not a data race; std::thread::id compares through the platform's own equality.
    std::atomic<std::thread::id> owner{};
    int recursion = 0;
    std::atomic<int> waiters{0};
    bool created = false;

    // Semaphore with count 0, no owner. False when the platform refuses the semaphore.
    bool create() noexcept;
    void destroy() noexcept;

    void enter() noexcept;
    // False, changing nothing, when the calling thread does not hold the lock.
    bool leave() noexcept;
    bool isHeldByCaller() const noexcept { return owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
};

} // namespace KV::GP::DETAIL
