/*
 * Maps window positions onto an underlying storage and derives the window's own state from what
 * that storage reports after each call. Reads and writes clamp the requested length to the bytes
 * left before a bounded window's end, then the transferred count and the inner state decide
 * whether the window is good, at its end or in error. Seeks turn a window offset into an
 * underlying position, refuse any target outside the window, and read the state back the same way.
 * With no underlying storage, transfers return 0 and getPos64 gives -1; deInit clears every field
 * and leaves the window closed.
 */
#include "gp/src/Storage/RangeLimitingStorage.h"

#include <limits>

namespace KV::GP {

namespace {
constexpr std::int64_t kMaxPos = std::numeric_limits<std::int64_t>::max();

// base + offset when it neither wraps nor goes below 0, else -1.
std::int64_t addOffset(std::int64_t base, std::int64_t offset) noexcept
{
    // The check comes before the addition, so a sum beyond the largest position gives -1 instead
    // of overflowing: base 100 with offset kMaxPos is refused.
    if (offset > 0 && base > kMaxPos - offset)
        return -1;
    const std::int64_t target = base + offset; // base >= 0, so a negative offset cannot wrap
    return target < 0 ? -1 : target;
}
} // namespace

RangeLimitingStorage::~RangeLimitingStorage()
{
    deInit();
}

bool RangeLimitingStorage::init(std::int64_t start, std::int64_t length, IStorage* storage, bool ownsStorage)
{
    // When handed the storage it already wraps, the window does not destroy it first, so
    // re-initialising over an owned storage keeps that storage alive.
    if (storage != m_pStorage)
        deInit();
    m_pStorage = storage;
    m_bOwnsStorage = ownsStorage;
    m_iStart = start;
    m_bBounded = length != kUnbounded;
    m_iLength = m_bBounded ? length : 0;

    // start <= kMaxPos - length keeps end() from overflowing; a null storage or negative start or
    // length fails.
    bool valid = storage != nullptr && start >= 0;
    if (valid && m_bBounded)
        valid = length >= 0 && start <= kMaxPos - length;
    if (valid) {
        m_eAccessMode = storage->getAccessMode();
        m_eState = kStateGood;
        // The underlying position is not moved: init fails when it lies before start or past a
        // bounded end, and the end itself counts as inside.
        valid = storage->isOpen() && contains(storage->getPos64());
    }
    // Every failure clears the fields just set, and an owned storage is destroyed even though init
    // failed.
    if (!valid) {
        deInit();
        return false;
    }
    return true;
}

void RangeLimitingStorage::deInit()
{
    if (m_bOwnsStorage)
        delete m_pStorage;
    m_pStorage = nullptr;
    m_bOwnsStorage = false;
    m_bBounded = false;
    m_iStart = 0;
    m_iLength = 0;
    m_eAccessMode = kAccessNone;
    m_eState = kStateClosed;
}

bool RangeLimitingStorage::contains(std::int64_t underlyingPos) const noexcept
{
    if (underlyingPos < m_iStart)
        return false;
    // Inclusive of the end: a window with start 100 and length 10 contains 100 through 110, where
    // 110 is the at-end position.
    return !m_bBounded || underlyingPos <= end();
}

bool RangeLimitingStorage::clampToWindow(std::size_t length, std::size_t& allowed) const noexcept
{
    const std::int64_t pos = m_pStorage->getPos64();
    if (pos < 0 || !contains(pos))
        return false;
    allowed = length;
    if (m_bBounded) {
        // Window 100..110 with the underlying at 106: remaining is 4, so a request of 8 is clamped
        // to 4.
        const auto remaining = static_cast<std::uint64_t>(end() - pos);
        if (allowed > remaining)
            allowed = static_cast<std::size_t>(remaining);
    }
    return true;
}

void RangeLimitingStorage::takeStateAfterTransfer(bool complete) noexcept
{
    const eState inner = m_pStorage->getState();
    // A short count, or an inner error or closed state, makes the window fail; otherwise reaching
    // a bounded window's end is at-end.
    if (!complete || inner == kStateError || inner == kStateClosed)
        m_eState = kStateError;
    else if (inner == kStateAtEnd || (m_bBounded && m_pStorage->getPos64() == end()))
        m_eState = kStateAtEnd;
    else
        m_eState = kStateGood;
}

template <class Transfer>
std::size_t RangeLimitingStorage::transferInWindow(std::size_t length, Transfer transfer)
{
    if (m_pStorage == nullptr || !canTransfer() || length == 0)
        return 0;
    std::size_t allowed = 0;
    if (!clampToWindow(length, allowed)) {
        m_eState = kStateError;
        return 0;
    }
    // With no room left, as with the underlying at the window's end, the transfer is not attempted
    // and a count of 0 puts the window in error.
    const std::size_t count = allowed != 0 ? transfer(allowed) : 0;
    // Asking for more than the window holds is a failure even when the bytes before its end
    // were transferred: otherwise a value cut at the window's end would pass as read.
    takeStateAfterTransfer(count == length);
    return count;
}

std::size_t RangeLimitingStorage::read(void* buffer, std::size_t length)
{
    return transferInWindow(length, [&](std::size_t n) { return m_pStorage->read(buffer, n); });
}

std::size_t RangeLimitingStorage::write(const void* buffer, std::size_t length)
{
    // A bounded window never writes over the bytes after its end: they belong to someone else.
    return transferInWindow(length, [&](std::size_t n) { return m_pStorage->write(buffer, n); });
}

std::int64_t RangeLimitingStorage::getPos64() const
{
    if (m_pStorage == nullptr || m_eState == kStateClosed)
        return -1;
    const std::int64_t pos = m_pStorage->getPos64();
    if (pos < 0 || !contains(pos))
        return -1;
    // Positions are relative to the start: underlying 106 in a window starting at 100 gives 6.
    return pos - m_iStart;
}

bool RangeLimitingStorage::takeStateAfterSeek() noexcept
{
    const eState inner = m_pStorage->getState();
    if (inner == kStateError || inner == kStateClosed) {
        m_eState = kStateError;
        return false;
    }
    // A healthy inner state can still leave the underlying outside the window, as after an
    // unbounded seek from the end, so the position is checked too.
    const std::int64_t pos = m_pStorage->getPos64();
    if (pos < 0 || !contains(pos))
        m_eState = kStateError;
    else if (inner == kStateAtEnd || (m_bBounded && pos == end()))
        m_eState = kStateAtEnd;
    else
        m_eState = kStateGood;
    return m_eState != kStateError;
}

bool RangeLimitingStorage::seek64(std::int64_t offset, eSeekMode mode)
{
    if (m_pStorage == nullptr || m_eState == kStateClosed)
        return false;

    std::int64_t target = -1;
    switch (mode) {
    case kSeekStart:
        // A negative offset from the start leaves target at -1, which fails below.
        if (offset >= 0)
            target = addOffset(m_iStart, offset);
        break;
    case kSeekCurrent: {
        if (!canTransfer())
            return false;
        const std::int64_t pos = m_pStorage->getPos64();
        if (pos >= 0)
            target = addOffset(pos, offset);
        break;
    }
    case kSeekEnd:
        if (m_bBounded) {
            // With start 100 and length 10, offset -4 targets 106, while offset 1 targets 111 and
            // fails.
            target = addOffset(end(), offset);
            break;
        }
        {
            // Only the underlying storage knows where an unbounded window ends; a target
            // before the window's start puts the old position back.
            const std::int64_t oldPos = m_pStorage->getPos64();
            m_pStorage->seek64(offset, kSeekEnd);
            if (takeStateAfterSeek())
                return true;
            // The old position is restored only when it was known and the inner storage reports no
            // error; the window ends in error either way.
            if (oldPos >= 0 && m_pStorage->getState() != kStateError)
                m_pStorage->seek64(oldPos, kSeekStart);
            m_eState = kStateError;
            return false;
        }
    default:
        return canTransfer();
    }

    // A target outside the window fails and leaves the position where it was.
    if (target < 0 || !contains(target)) {
        m_eState = kStateError;
        return false;
    }
    // The result of the inner seek is not used: takeStateAfterSeek reads the inner state and
    // position afterwards.
    m_pStorage->seek64(target, kSeekStart);
    return takeStateAfterSeek();
}

} // namespace KV::GP
