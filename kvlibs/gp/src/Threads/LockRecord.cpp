#include "gp/src/Threads/LockRecord.h"

#include "gp/src/Common/Assertion.h"

#include <cerrno>

namespace KV::GP::DETAIL {

namespace {
constexpr const char* kSource = "kvlibs/gp/src/Threads/LockRecord";
}

bool LockRecord::create() noexcept
{
    if (created)
        return true;
    if (sem_init(&semaphore, 0, 0) != 0)
        return false;
    owner.store(std::thread::id(), std::memory_order_relaxed);
    recursion = 0;
    waiters.store(0, std::memory_order_relaxed);
    created = true;
    return true;
}

void LockRecord::destroy() noexcept
{
    if (!created)
        return;
    sem_destroy(&semaphore);
    created = false;
}

void LockRecord::enter() noexcept
{
    const std::thread::id self = std::this_thread::get_id();
    // Only this thread ever stores its own id here, so a relaxed read cannot mistake
    // another holder for us.
    if (owner.load(std::memory_order_relaxed) == self) {
        ++recursion;
        return;
    }
    if (waiters.fetch_add(1, std::memory_order_acq_rel) > 0) {
        // A signal handler interrupts sem_wait with EINTR; that is no permission to enter.
        while (sem_wait(&semaphore) != 0) {
            if (errno != EINTR)
                Assertion::DoFail(kSource, __LINE__, "waiting on a lock that was never created");
        }
    }
    owner.store(self, std::memory_order_relaxed);
    recursion = 1;
}

bool LockRecord::leave() noexcept
{
    if (!isHeldByCaller())
        return false;
    if (recursion >= 2) {
        --recursion;
        return true;
    }
    recursion = 0;
    owner.store(std::thread::id(), std::memory_order_relaxed);
    if (waiters.fetch_sub(1, std::memory_order_acq_rel) > 1)
        sem_post(&semaphore);
    return true;
}

} // namespace KV::GP::DETAIL
