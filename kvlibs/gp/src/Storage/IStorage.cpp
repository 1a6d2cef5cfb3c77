/*
 * Shared behaviour of storages: the open test, and 32-bit position and seek wrappers over the
 * 64-bit virtuals. It also holds two helpers for derived storages, one for those that keep their
 * own position and one for those that refuse writes. Every failure is reported through m_eState,
 * never by throwing.
 */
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
    // A position of 2^31 or more gives -1 instead of a wrapped negative value.
    if (pos < 0 || pos > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(pos);
}

bool IStorage::seek(int offset, eSeekMode mode)
{
    return seek64(static_cast<std::int64_t>(offset), mode);
}

bool IStorage::seekInRange(std::int64_t& position, std::int64_t size, std::int64_t offset, eSeekMode mode) noexcept
{
    if (m_eState == kStateClosed)
        return false;
    std::int64_t base = 0;
    if (mode == kSeekCurrent) {
        if (!canTransfer())
            return false;
        base = position;
    } else if (mode == kSeekEnd) {
        base = size;
    } else if (mode != kSeekStart) {
        // An unknown mode moves nothing and only reports whether the storage is usable.
        return canTransfer();
    }
    // Compared before adding, so nothing wraps: the target must lie in [0, size].
    if ((offset < 0 && -(offset + 1) >= base) || (offset > 0 && offset > size - base)) {
        // Example: base 10, offset -11 gives -(offset+1) = 10 >= 10, an error, while offset -10
        // gives 9 and lands at 0. Writing -(offset+1) never negates INT64_MIN.
        m_eState = kStateError;
        return false;
    }
    position = base + offset;
    m_eState = position == size ? kStateAtEnd : kStateGood;
    return true;
}

std::size_t IStorage::refuseWrite() noexcept
{
    // A closed storage stays closed, and one already in error stays in error.
    if (canTransfer())
        m_eState = kStateError;
    return 0;
}

} // namespace KV::GP
