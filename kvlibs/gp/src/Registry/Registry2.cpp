/*
 * Keeps the flag behind Registry2's start and stop, and implements tKey by building its platform
 * part in place inside the key's own 256-byte buffer. Every call forwards to that part only while
 * m_bHasData says it exists. open builds the part on demand. A missing part or a null key name
 * makes reads and writes return false without reaching the platform code.
 */
#include "gp/src/Registry/Registry2.h"

#include "gp/src/Registry/Registry2KeyImpl.h"

#include <atomic>
#include <cstring>
#include <new>

namespace KV::GP {

namespace {
std::atomic<bool> s_bInited{false};
}

// Compilation fails if the platform part outgrows tKey::m_data, the buffer createData constructs
// it into.
static_assert(sizeof(DETAIL::Registry2KeyImpl) <= 256, "a key's platform part must fit its storage area");

void Registry2::init()
{
    s_bInited = true;
}

void Registry2::deInit()
{
    s_bInited = false;
}

bool Registry2::isInitialized() noexcept
{
    return s_bInited;
}

void Registry2::tKey::createData()
{
    // An existing part is destroyed first, so a second call never constructs over a live object.
    if (m_bHasData)
        disposeData();
    new (m_data) DETAIL::Registry2KeyImpl;
    m_bHasData = true;
}

void Registry2::tKey::disposeData()
{
    if (m_bHasData)
        impl().~Registry2KeyImpl();
    // After disposal the flag, not the buffer's bytes, tells whether a part exists.
    std::memset(m_data, 0, sizeof m_data);
    m_bHasData = false;
}

DETAIL::Registry2KeyImpl& Registry2::tKey::impl() const
{
    // launder is needed because the object was created by placement new in m_data; callers check
    // m_bHasData first.
    return *std::launder(reinterpret_cast<DETAIL::Registry2KeyImpl*>(m_data));
}

bool Registry2::tKey::open(const String& domain, unsigned int mode)
{
    // A key whose part was disposed gets a fresh one, so open still works after disposeData.
    if (!m_bHasData)
        createData();
    return impl().open(domain, mode);
}

bool Registry2::tKey::isOpen() const
{
    return m_bHasData && impl().isOpen();
}

bool Registry2::tKey::getValue(const char* key, int& value) const
{
    return m_bHasData && key != nullptr && impl().getValue(StringUTF8(CharSequence<char>(key)), value);
}

bool Registry2::tKey::getValueBool(const char* key, bool& value) const
{
    int stored = 0;
    if (!getValue(key, stored))
        return false;
    // Any nonzero integer reads as true, e.g. a stored 2 gives true.
    value = stored != 0;
    return true;
}

bool Registry2::tKey::setValue(const char* key, int value) const
{
    return m_bHasData && key != nullptr && impl().setValue(StringUTF8(CharSequence<char>(key)), value);
}

bool Registry2::tKey::setValueBool(const char* key, bool value) const
{
    return setValue(key, value ? 1 : 0);
}

bool Registry2::tKey::removeValue(const char* key) const
{
    return m_bHasData && key != nullptr && impl().removeValue(StringUTF8(CharSequence<char>(key)));
}

void Registry2::tKey::flush() const
{
    if (m_bHasData)
        impl().flush();
}

} // namespace KV::GP
