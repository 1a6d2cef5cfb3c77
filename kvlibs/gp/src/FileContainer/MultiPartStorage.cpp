/*
 * Presents a list of part files as a single read-only storage whose bytes are the parts laid end
 * to end. open records each part's start offset and size in the given order. read maps the current
 * position to a part with getPartIndexForPosition, reads up to that part's end and moves on until
 * the request is met. The parts stay open until close or destruction, and write is always refused.
 */
#include "gp/src/FileContainer/MultiPartStorage.h"

#include <algorithm>
#include <limits>

namespace KV::GP {

MultiPartStorage::~MultiPartStorage()
{
    close();
}

bool MultiPartStorage::open(const std::vector<std::string>& partPaths)
{
    // Each open starts from a closed state, so a failure leaves the storage closed rather than
    // mixing parts from two sets.
    close();
    if (partPaths.empty())
        return false;
    for (const std::string& path : partPaths) {
        tPart part;
        part.file = std::make_unique<FileStorage>();
        if (!part.file->open(FileName::fromSystemPath(path), kAccessRead)) {
            close();
            return false;
        }
        part.offset = m_iSize;
        part.size = part.file->getFileSize();
        // A negative size means the part's size could not be obtained. The second check keeps the
        // running total from overflowing int64.
        if (part.size < 0 || part.size > std::numeric_limits<std::int64_t>::max() - m_iSize) {
            close();
            return false;
        }
        m_iSize += part.size;
        m_parts.push_back(std::move(part));
    }
    m_iPosition = 0;
    m_eAccessMode = kAccessRead;
    // When every part is empty, the storage starts at its end.
    m_eState = m_iSize == 0 ? kStateAtEnd : kStateGood;
    return true;
}

void MultiPartStorage::close()
{
    m_parts.clear();
    m_iSize = 0;
    m_iPosition = 0;
    m_eAccessMode = kAccessNone;
    m_eState = kStateClosed;
}

std::int64_t MultiPartStorage::getPartSize(std::size_t part) const
{
    return part < m_parts.size() ? m_parts[part].size : 0;
}

std::int64_t MultiPartStorage::getPartOffset(std::size_t part) const
{
    return part < m_parts.size() ? m_parts[part].offset : 0;
}

bool MultiPartStorage::getPartIndexForPosition(std::int64_t position, std::size_t& part,
                                               std::int64_t& offsetInPart) const
{
    // A position equal to m_iSize is accepted: it is the end of the storage.
    if (m_parts.empty() || position < 0 || position > m_iSize)
        return false;
    // The first part whose end lies beyond the position; the storage's end is in the last.
    const auto found =
        std::upper_bound(m_parts.begin(), m_parts.end(), position,
                         [](std::int64_t p, const tPart& candidate) { return p < candidate.offset + candidate.size; });
    // Offsets ascend and parts lie back to back, so upper_bound finds the first part that ends
    // after the position, and zero-size parts are passed over. With parts of 100 and 50 bytes,
    // position 100 maps to part 1, offset 0. Position 150 matches no part and goes to the last one
    // at offset 50.
    part = found == m_parts.end() ? m_parts.size() - 1 : std::size_t(found - m_parts.begin());
    offsetInPart = position - m_parts[part].offset;
    return true;
}

std::size_t MultiPartStorage::read(void* buffer, std::size_t length)
{
    if (!canRead())
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    // A request that crosses a boundary takes several passes. For example, 30 bytes at position 90
    // with parts of 100 and 50 read 10 bytes from part 0 and then 20 from part 1.
    while (done < length && m_iPosition < m_iSize) {
        std::size_t part = 0;
        std::int64_t offset = 0;
        if (!getPartIndexForPosition(m_iPosition, part, offset)) {
            m_eState = kStateError;
            return done;
        }
        const std::size_t wanted =
            std::size_t(std::min<std::int64_t>(std::int64_t(length - done), m_parts[part].size - offset));
        FileStorage& file = *m_parts[part].file;
        // Each pass seeks the part file explicitly, because that file's own position is wherever
        // the last read of it left it.
        if (!file.seek64(offset, kSeekStart) || file.read(out + done, wanted) != wanted) {
            m_eState = kStateError; // a part shrank under us
            return done;
        }
        done += wanted;
        m_iPosition += std::int64_t(wanted);
    }
    // Reaching the storage's end before `length` bytes were read sets the error state. An exact
    // read that stops on the end sets at-end.
    m_eState = done < length ? kStateError : (m_iPosition == m_iSize ? kStateAtEnd : kStateGood);
    return done;
}

std::size_t MultiPartStorage::write(const void*, std::size_t)
{
    return refuseWrite();
}

std::int64_t MultiPartStorage::getPos64() const
{
    // -1 marks a closed storage, whose position has no meaning.
    return m_eState == kStateClosed ? -1 : m_iPosition;
}

bool MultiPartStorage::seek64(std::int64_t offset, eSeekMode mode)
{
    return seekInRange(m_iPosition, m_iSize, offset, mode);
}

} // namespace KV::GP
