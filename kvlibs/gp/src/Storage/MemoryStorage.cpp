/*
 * A storage over a byte buffer, either one the caller lends at a fixed size or one it allocates
 * and enlarges as writes run past the end. m_uPosition stays in [0, m_uSize]. read and write copy
 * at it and then settle the state: a short transfer is an error, and stopping at the size is
 * at-end. init or initGrowable must come before any transfer. deInit frees only an owned buffer
 * and returns every field to closed.
 */
#include "gp/src/Storage/MemoryStorage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace KV::GP {

namespace {
// Limit used to test additions before they are made, so no size or position wraps.
constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();
}

MemoryStorage::~MemoryStorage()
{
    deInit();
}

bool MemoryStorage::init(eAccessMode mode, void* buffer, std::size_t length)
{
    deInit();
    // A null buffer is accepted only with length 0, giving an empty storage that is still open.
    if (buffer == nullptr && length != 0)
        return false;
    // The buffer stays the caller's: it is never freed here and must outlive its use by this
    // storage.
    m_pBuffer = static_cast<std::uint8_t*>(buffer);
    m_uSize = length;
    m_bOwnsBuffer = false;
    m_bFixedSize = true;
    m_eAccessMode = mode;
    m_eState = kStateGood;
    return true;
}

bool MemoryStorage::initGrowable(eAccessMode mode, std::size_t initialSize, std::size_t growthStep, float growthFactor)
{
    deInit();
    std::uint8_t* buffer = nullptr;
    if (initialSize != 0) {
        // The () zero-fills, so bytes never written read as 0.
        buffer = new (std::nothrow) std::uint8_t[initialSize]();
        if (buffer == nullptr)
            return false;
    }
    m_pBuffer = buffer;
    m_uSize = initialSize;
    m_bOwnsBuffer = true;
    m_bFixedSize = false;
    // grow uses the step when it is nonzero, else the factor when positive, else refuses.
    m_uGrowthStep = growthStep;
    m_fGrowthFactor = growthFactor;
    m_eAccessMode = mode;
    m_eState = kStateGood;
    return true;
}

void MemoryStorage::deInit()
{
    // A lent buffer is only forgotten, never deleted.
    if (m_bOwnsBuffer)
        delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_bOwnsBuffer = false;
    m_bFixedSize = false;
    m_uSize = 0;
    m_uGrowthStep = 0;
    m_fGrowthFactor = 0.0f;
    m_uPosition = 0;
    m_eAccessMode = kAccessNone;
    m_eState = kStateClosed;
}

void MemoryStorage::settleAfterTransfer(bool complete) noexcept
{
    if (!complete)
        m_eState = kStateError;
    else
        m_eState = m_uPosition == m_uSize ? kStateAtEnd : kStateGood;
}

std::size_t MemoryStorage::read(void* buffer, std::size_t length)
{
    if (!canRead()) {
        // A closed storage stays closed; an open one without read access moves to error.
        if (canTransfer())
            m_eState = kStateError; // a write-only storage
        return 0;
    }
    if (length == 0)
        return 0;
    // Example: size 10, position 8, length 5 copies 2 bytes, and the short count makes the state
    // error.
    const std::size_t count = std::min(length, m_uSize - m_uPosition);
    if (count != 0)
        std::memcpy(buffer, m_pBuffer + m_uPosition, count);
    m_uPosition += count;
    settleAfterTransfer(count == length);
    return count;
}

std::size_t MemoryStorage::write(const void* buffer, std::size_t length)
{
    if (!canWrite()) {
        if (canTransfer())
            m_eState = kStateError; // a read-only storage: the bytes may not be ours to change
        return 0;
    }
    if (length == 0)
        return 0;
    // Example: size 8, position 4, length 10 asks grow for 14. If growth is refused (lent buffer)
    // or fails, only what fits is copied and the state becomes error.
    if (length > m_uSize - m_uPosition) {
        // position + length can pass the largest size; such a write can never fit.
        if (length <= kMaxSize - m_uPosition)
            grow(m_uPosition + length);
    }
    const std::size_t count = std::min(length, m_uSize - m_uPosition);
    if (count != 0)
        std::memcpy(m_pBuffer + m_uPosition, buffer, count);
    m_uPosition += count;
    settleAfterTransfer(count == length);
    return count;
}

bool MemoryStorage::grow(std::size_t neededSize)
{
    if (!m_bOwnsBuffer || m_bFixedSize)
        return false;

    std::size_t newSize = m_uSize;
    if (m_uGrowthStep != 0) {
        // The needed size is rounded up to a multiple of the step: step 16, needed 20 gives rest 4
        // and a new size of 32.
        const std::size_t rest = neededSize % m_uGrowthStep;
        if (rest == 0) {
            newSize = neededSize;
        } else {
            // Refused when rounding up would pass the largest size.
            if (neededSize > kMaxSize - (m_uGrowthStep - rest))
                return false;
            newSize = neededSize + (m_uGrowthStep - rest);
        }
    } else if (m_fGrowthFactor > 0.0f) {
        // An empty buffer never grows by a factor: size x factor stays 0.
        if (m_uSize == 0)
            return false;
        const double factor = m_fGrowthFactor;
        // Example: size 100, factor 0.5, needed 180 grows 100 to 150 to 225.
        while (newSize < neededSize) {
            const double increment = static_cast<double>(newSize) * factor;
            if (increment < 1.0) {
                // The factor no longer adds a whole byte; looping on would never end.
                newSize = neededSize;
                break;
            }
            // An increment at or above 2^64 clamps to kMaxSize instead of being cast.
            const std::size_t step = increment >= 0x1p64 ? kMaxSize : static_cast<std::size_t>(increment);
            // Saturating at kMaxSize guarantees the loop ends.
            newSize = step > kMaxSize - newSize ? kMaxSize : newSize + step;
        }
    } else {
        return false;
    }

    auto* buffer = new (std::nothrow) std::uint8_t[newSize]();
    if (buffer == nullptr)
        return false;
    // Everything from the position on is about to be overwritten.
    if (m_uPosition != 0)
        std::memcpy(buffer, m_pBuffer, m_uPosition);
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_uSize = newSize;
    // The calling write settles the state again after copying.
    m_eState = kStateGood;
    return true;
}

std::int64_t MemoryStorage::getPos64() const
{
    // A closed storage reports -1 as its position.
    if (m_eState == kStateClosed)
        return -1;
    return static_cast<std::int64_t>(m_uPosition);
}

bool MemoryStorage::seek64(std::int64_t offset, eSeekMode mode)
{
    if (m_eState == kStateClosed)
        return false;
    std::size_t base = 0;
    switch (mode) {
    case kSeekStart:
        base = 0;
        break;
    case kSeekCurrent:
        if (!canTransfer())
            return false;
        base = m_uPosition;
        break;
    case kSeekEnd:
        base = m_uSize;
        break;
    default:
        // An unknown mode moves nothing and only reports whether the storage is usable.
        return canTransfer();
    }

    // The target must lie in [0, size]; compare before adding so nothing wraps.
    bool inside = false;
    std::size_t target = 0;
    if (offset < 0) {
        // Negating in unsigned arithmetic is defined even for INT64_MIN; offset -3 gives back 3.
        const std::uint64_t back = 0 - static_cast<std::uint64_t>(offset);
        inside = back <= base;
        if (inside)
            target = base - static_cast<std::size_t>(back);
    } else {
        const std::uint64_t forward = static_cast<std::uint64_t>(offset);
        // base is never above m_uSize, so the subtraction cannot wrap. Example: size 10, base 4,
        // offset 6 lands at 10 (at end), while offset 7 is an error.
        inside = forward <= m_uSize - base;
        if (inside)
            target = base + static_cast<std::size_t>(forward);
    }
    if (!inside) {
        m_eState = kStateError;
        return false;
    }
    m_uPosition = target;
    m_eState = m_uPosition == m_uSize ? kStateAtEnd : kStateGood;
    return true;
}

} // namespace KV::GP
