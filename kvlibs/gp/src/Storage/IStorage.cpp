#include "gp/src/Storage/IStorage.h"

#include <limits>

namespace KV::GP {

IStorage::~IStorage() = default;

bool IStorage::isOpen() const
{
    return m_eState != kStateClosed;
}

std::int32_t IStorage::getPos() const
{
    const std::int64_t pos = getPos64();
    if (pos < 0 || pos > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(pos);
}

bool IStorage::seek(int offset, eSeekMode mode)
{
    return seek64(static_cast<std::int64_t>(offset), mode);
}

} // namespace KV::GP
