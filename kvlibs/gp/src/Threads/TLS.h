#pragma once
// The library's one thread-local slot: a pointer-sized value per thread.

#include <pthread.h>

namespace KV::GP {

class TLS
{
public:
    // Once per process; false (and the slot unusable) when the platform has no key left.
    static bool init() noexcept;
    static void deInit() noexcept;
    static bool isInit() noexcept { return m_bIsInit; }

    // The calling thread's value; null until it sets one or when the slot is not running.
    static void* getThreadFlag() noexcept;
    static bool setThreadFlag(void* value) noexcept;

private:
    static pthread_key_t m_aThreadFlagKey;
    static bool m_bIsInit;
};

} // namespace KV::GP
