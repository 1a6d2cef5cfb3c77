#include "gp/src/Threads/TLS.h"

namespace KV::GP {

pthread_key_t TLS::m_aThreadFlagKey{};
bool TLS::m_bIsInit = false;

bool TLS::init() noexcept
{
    if (m_bIsInit)
        return true;
    // A failed creation leaves no key: 0 is a valid key number, so the flag alone says
    // whether there is one.
    if (pthread_key_create(&m_aThreadFlagKey, nullptr) != 0)
        return false;
    m_bIsInit = true;
    return true;
}

void TLS::deInit() noexcept
{
    if (!m_bIsInit)
        return;
    pthread_key_delete(m_aThreadFlagKey);
    m_bIsInit = false;
}

void* TLS::getThreadFlag() noexcept
{
    return m_bIsInit ? pthread_getspecific(m_aThreadFlagKey) : nullptr;
}

bool TLS::setThreadFlag(void* value) noexcept
{
    return m_bIsInit && pthread_setspecific(m_aThreadFlagKey, value) == 0;
}

} // namespace KV::GP
