/*
 * Parses one level of a container: the meta blocks at the start of the level are skipped, then
 * consecutive TOCs are read and checked against the bytes left in the level, and the result is
 * cached until setRange is called again. Lookups go through the cached TOCs, read only the header
 * part of each candidate entry and keep the highest matching revision. Only the winner's offsets
 * are read to get its absolute position and size. A nested level is another parser over a narrower
 * range of the same storage.
 */
#include "gp/src/FileContainer/FileContainerParser.h"

#include "gp/src/FileContainer/MultiPartStorage.h"

#include <algorithm>

namespace KV::GP {

namespace {

// Seeks and reads in one step; a short read counts as failure, so callers never parse a partly
// filled buffer.
bool readAt(IStorage& storage, std::int64_t position, void* buffer, std::size_t length)
{
    return storage.seek64(position, IStorage::kSeekStart) && storage.read(buffer, length) == length;
}

} // namespace

// The data area follows the header, the optional 8-byte-per-entry mapping table and entryCount + 1
// records (the entries plus the closing record). For example, version 0 with 3 entries and a
// mapping gives headerPosition + 160 + 24 + 4 * 160 = headerPosition + 824.
std::int64_t FileContainerParser::tTocTableInfo::dataStart() const
{
    // Bounded when the TOC was accepted: the whole TOC lies inside its level.
    const std::int64_t r = std::int64_t(recordSize());
    return headerPosition + r + (mapping ? 8 * std::int64_t(entryCount) : 0) + (std::int64_t(entryCount) + 1) * r;
}

// Clearing the cache makes the next query read the TOCs of the new range.
void FileContainerParser::setRange(std::int64_t start, std::int64_t size)
{
    m_iRangeStart = start;
    m_iRangeSize = size;
    m_bTocsFound = false;
    m_tocs.clear();
}

bool FileContainerParser::getAvailableContentTocs(IStorage& storage)
{
    // Only success is cached, so after a failed read the next call scans again from the start of
    // the level.
    if (m_bTocsFound)
        return true;
    m_tocs.clear();
    const std::int64_t end = m_iRangeStart + m_iRangeSize;
    std::int64_t position = m_iRangeStart;

    FileContainer::tMetaHeader meta;
    // Meta blocks are skipped until fewer than 256 bytes remain or a block lacks the marker; the
    // TOCs start at that position.
    for (std::size_t count = 0; end - position >= std::int64_t(FileContainer::kMetaHeaderSize); ++count) {
        if (!readAt(storage, position, meta.bytes.data(), meta.bytes.size()))
            return false;
        if (!meta.hasMarker())
            break;
        // A damaged or endless run of meta blocks fails the level instead of being treated as the
        // end of the blocks.
        if (meta.skipCount() < 0 || count >= FileContainer::kMaxMetaHeaders)
            return false;
        // A block plus the bytes it says follow it: a skip count of 0 advances 256 bytes, 100
        // advances 356.
        const std::int64_t skip = std::int64_t(FileContainer::kMetaHeaderSize) + meta.skipCount();
        if (skip > end - position)
            return false;
        position += skip;
    }

    unsigned char header[FileContainer::kRecordSize];
    // TOCs follow one another, each right after the previous one's data area; the first header
    // without the marks ends the scan, and a level with no TOC still counts as parsed.
    while (end - position >= std::int64_t(FileContainer::kRecordSize)) {
        if (!readAt(storage, position, header, sizeof header))
            return false;
        tTocTableInfo toc;
        toc.version = FileContainer::readU64(header);
        // A version with its upper 32 bits set is not a TOC; version 1 selects 640-byte records
        // and every other version 160-byte ones.
        if ((toc.version >> 32) != 0 || FileContainer::readU64(header + 8) != FileContainer::s_uTocMarkerStart ||
            FileContainer::readU64(header + 32) != FileContainer::s_uTocMarkerPartA ||
            FileContainer::readU64(header + 40) != FileContainer::s_uTocMarkerPartB)
            break;
        // The low 32 bits are the entry count; bit 32 says a mapping table follows the header.
        const std::uint64_t countField = FileContainer::readU64(header + 16);
        toc.entryCount = std::uint32_t(countField);
        toc.dataSize = FileContainer::readU64(header + 24);
        toc.headerPosition = position;
        const bool mapped = (countField & FileContainer::s_uTocMappingFlagMask) != 0;

        // Everything this TOC claims must fit in what is left of the level; the terms are
        // below 2^43 each, only the data size needs care.
        const std::uint64_t r = toc.recordSize();
        // With version 0, 2 entries and no mapping: 160 + 3 * 160 = 640 bytes before the data
        // area.
        const std::uint64_t fixed =
            r + (mapped ? 8 * std::uint64_t(toc.entryCount) : 0) + (std::uint64_t(toc.entryCount) + 1) * r;
        const std::uint64_t room = std::uint64_t(end - position);
        // The subtraction runs only once fixed <= room is known, so it cannot wrap.
        if (fixed > room || toc.dataSize > room - fixed)
            return false;
        if (mapped) {
            // Held through a shared pointer, so copies of the TOC info refer to one table.
            toc.mapping = std::make_shared<std::vector<std::pair<std::uint32_t, std::uint32_t>>>(toc.entryCount);
            std::vector<unsigned char> table(8 * std::size_t(toc.entryCount));
            // A TOC with no entries has an empty table and reads nothing.
            if (!table.empty() && !readAt(storage, position + std::int64_t(r), table.data(), table.size()))
                return false;
            // Each pair is the entry index from the first 4 bytes and the item id from the next 4;
            // findEntry's binary search depends on the order in which the file lists them.
            for (std::uint32_t i = 0; i < toc.entryCount; ++i)
                (*toc.mapping)[i] = {FileContainer::readU32(&table[8 * i]), FileContainer::readU32(&table[8 * i + 4])};
        }
        // Cannot pass end, because fixed + dataSize <= room was checked above.
        position += std::int64_t(fixed + toc.dataSize);
        m_tocs.push_back(std::move(toc));
    }
    m_bTocsFound = true;
    return true;
}

// Record layout: bytes 0-7 the item's offset in the data area, 8-11 id, 12-15 revision, 16-31 two
// values carried along, then a zero-terminated UTF-16LE name.
bool FileContainerParser::readEntry(IStorage& storage, const tTocTableInfo& toc, std::uint32_t index,
                                    tContentParseInfo& info, bool withContent)
{
    const std::size_t r = toc.recordSize();
    // The entry records start after the header and the mapping table.
    const std::int64_t records =
        toc.headerPosition + std::int64_t(r) + (toc.mapping ? 8 * std::int64_t(toc.entryCount) : 0);
    std::vector<unsigned char> record(r);
    if (!readAt(storage, records + std::int64_t(index) * std::int64_t(r), record.data(), r))
        return false;
    info.itemId = FileContainer::readU32(&record[8]);
    info.revision = FileContainer::readU32(&record[12]);
    info.value1 = FileContainer::readU64(&record[16]);
    info.value2 = FileContainer::readU64(&record[24]);
    std::u16string name;
    // The last code unit of the record is always left unread, so a name has at most 63 units in a
    // 160-byte record and 303 in a 640-byte one, even with no terminator.
    const std::size_t maxUnits = (r - 32) / 2 - 1;
    for (std::size_t u = 0; u < maxUnits; ++u) {
        const char16_t unit = char16_t(record[32 + 2 * u] | record[33 + 2 * u] << 8);
        if (unit == 0)
            break;
        name.push_back(unit);
    }
    info.name = String(std::move(name));
    if (!withContent)
        return true;

    // An item ends where the next record's offset begins, which is why a TOC carries a closing
    // record after its last entry.
    std::vector<unsigned char> next(8);
    if (!readAt(storage, records + std::int64_t(index + 1) * std::int64_t(r), next.data(), 8))
        return false;
    const std::uint64_t offset = FileContainer::readU64(&record[0]);
    std::uint64_t endOffset = FileContainer::readU64(next.data());
    // Only the closing record's 0 stands for the end of the data area; a following entry's 0 is
    // a real offset (an empty first item), not "everything".
    if (endOffset == 0 && index + 1 == toc.entryCount)
        endOffset = toc.dataSize;
    // An item lies inside its TOC's data area and does not end before it starts.
    if (offset > endOffset || endOffset > toc.dataSize)
        return false;
    // For example, offset 100 and a next offset of 150 give 50 bytes starting at dataStart() +
    // 100.
    info.position = toc.dataStart() + std::int64_t(offset);
    info.size = std::int64_t(endOffset - offset);
    return true;
}

// Exactly one of itemId and name is expected to be non-null. Revision -1 accepts any revision, any
// other value only that one; among matches in all TOCs the highest revision wins, and on equal
// revisions the first one found stays.
bool FileContainerParser::findEntry(IStorage& storage, std::int32_t revision, tContentParseInfo& info,
                                    const std::uint32_t* itemId, const String* name)
{
    if (!getAvailableContentTocs(storage) || m_tocs.empty())
        return false;
    bool found = false;
    tContentParseInfo best;
    const std::tuple<const tTocTableInfo*, std::uint32_t> none{nullptr, 0};
    std::tuple<const tTocTableInfo*, std::uint32_t> bestAt = none;
    auto consider = [&](const tTocTableInfo& toc, std::uint32_t index, const tContentParseInfo& candidate) {
        if (revision != -1 && candidate.revision != std::uint32_t(revision))
            return;
        if (found && candidate.revision <= best.revision)
            return;
        best = candidate;
        bestAt = {&toc, index};
        found = true;
    };
    for (const tTocTableInfo& toc : m_tocs) {
        tContentParseInfo candidate;
        // The mapping table is used only for id lookups; name lookups and TOCs without a table
        // scan every entry.
        if (toc.mapping && itemId != nullptr) {
            const auto& mapping = *toc.mapping;
            const auto it = std::lower_bound(mapping.begin(), mapping.end(), *itemId,
                                             [](const auto& pair, std::uint32_t id) { return pair.second < id; });
            // Several entries may carry the same id (revisions in one TOC): look at each.
            for (auto at = it; at != mapping.end() && at->second == *itemId; ++at) {
                // An index outside the TOC fails the whole lookup rather than reading another
                // TOC's records.
                if (at->first >= toc.entryCount)
                    return false;
                if (!readEntry(storage, toc, at->first, candidate, false))
                    return false;
                // The record's own id is checked as well, so a mapping pair that disagrees with
                // its record is ignored.
                if (candidate.itemId == *itemId)
                    consider(toc, at->first, candidate);
            }
            continue;
        }
        for (std::uint32_t i = 0; i < toc.entryCount; ++i) {
            if (!readEntry(storage, toc, i, candidate, false))
                return false;
            const bool matches = itemId != nullptr ? candidate.itemId == *itemId : candidate.name == *name;
            if (matches)
                consider(toc, i, candidate);
        }
    }
    if (!found)
        return false;
    // Only the winning entry has its offsets read and its bounds checked.
    const auto [toc, index] = bestAt;
    if (!readEntry(storage, *toc, index, info, true))
        return false;
    info.part = 0;
    // The part holding the item's first byte is reported only when the storage is multi-part;
    // otherwise it stays 0.
    if (auto* parts = dynamic_cast<MultiPartStorage*>(&storage)) {
        std::int64_t offsetInPart = 0;
        parts->getPartIndexForPosition(info.position, info.part, offsetInPart);
    }
    // Nested levels: the item must lie inside this level.
    return info.position >= m_iRangeStart && info.size <= m_iRangeStart + m_iRangeSize - info.position;
}

bool FileContainerParser::getContentInfoOfItem(IStorage& storage, std::uint32_t itemId, std::int32_t revision,
                                               tContentParseInfo& info)
{
    return findEntry(storage, revision, info, &itemId, nullptr);
}

bool FileContainerParser::getContentInfoOfItem(IStorage& storage, const String& name, std::int32_t revision,
                                               tContentParseInfo& info)
{
    return findEntry(storage, revision, info, nullptr, &name);
}

// Seeks to each data area's start and then forward over dataSize, so the result depends on the
// storage refusing seeks past its end.
bool FileContainerParser::queryDataIntegrity(IStorage& storage)
{
    if (!getAvailableContentTocs(storage))
        return false;
    const std::int64_t saved = storage.getPos64();
    bool good = true;
    for (const tTocTableInfo& toc : m_tocs) {
        const std::int64_t start = toc.dataStart();
        good = good && storage.seek64(start, IStorage::kSeekStart) &&
               storage.seek64(std::int64_t(toc.dataSize), IStorage::kSeekCurrent);
    }
    // The caller's position is restored whether or not the check passed.
    if (saved >= 0)
        storage.seek64(saved, IStorage::kSeekStart);
    return good;
}

// Example: when position 1500 lies in part 1 at offset 500 and part 1 holds 1000 bytes, an item of
// 800 bytes has 500 bytes in part 1 and continues in the part holding position 2299.
bool FileContainerParser::getContentRangeOfContentInfo(const MultiPartStorage& parts, const tContentParseInfo& info,
                                                       FileContentRange& range)
{
    std::size_t first = 0;
    std::int64_t offset = 0;
    if (!parts.getPartIndexForPosition(info.position, first, offset))
        return false;
    range.firstPart = first;
    range.offsetInFirstPart = offset;
    range.position = info.position;
    range.size = info.size;
    const std::int64_t restOfPart = parts.getPartSize(first) - offset;
    // An empty item, or one that fits in the rest of its first part, ends in that part.
    if (info.size <= restOfPart) {
        range.sizeInFirstPart = info.size;
        range.lastPart = first;
        return true;
    }
    range.sizeInFirstPart = restOfPart;
    std::int64_t lastOffset = 0;
    // The last byte's position (size - 1) is used so that an item ending exactly at a part
    // boundary is not assigned to the following part.
    return parts.getPartIndexForPosition(info.position + info.size - 1, range.lastPart, lastOffset);
}

} // namespace KV::GP
