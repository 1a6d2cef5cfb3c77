#pragma once
// The parse state of one container level: the byte range it occupies in the whole (possibly
// multi-part) storage and the tables of contents found there.

#include "gp/src/FileContainer/FileContainer.h"
#include "gp/src/Storage/IStorage.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace KV::GP {

class MultiPartStorage;

struct FileContentRange
{
    std::size_t firstPart = 0;
    std::int64_t sizeInFirstPart = 0;
    std::int64_t offsetInFirstPart = 0;
    std::size_t lastPart = 0;
    std::int64_t position = 0; // in the whole storage
    std::int64_t size = 0;
};

class FileContainerParser
{
public:
    struct tTocTableInfo
    {
        std::int64_t headerPosition = 0;
        std::uint32_t entryCount = 0;
        std::uint64_t dataSize = 0;
        // (entry index, item id) pairs sorted by item id; none when the TOC has no mapping.
        std::shared_ptr<std::vector<std::pair<std::uint32_t, std::uint32_t>>> mapping;
        std::uint64_t version = 0;

        std::size_t recordSize() const
        {
            return version == 1 ? FileContainer::kLargeRecordSize : FileContainer::kRecordSize;
        }
        std::int64_t dataStart() const;
    };

    struct tContentParseInfo
    {
        String name;
        std::uint32_t itemId = 0;
        std::uint32_t revision = 0;
        std::uint64_t value1 = 0; // entry bytes 16-23, carried along
        std::uint64_t value2 = 0; // entry bytes 24-31
        std::size_t part = 0;
        std::int64_t position = 0;
        std::int64_t size = 0;
    };

    // A level over [start, start + size) of `storage`.
    void setRange(std::int64_t start, std::int64_t size);
    std::int64_t getRangeStart() const noexcept { return m_iRangeStart; }
    std::int64_t getRangeSize() const noexcept { return m_iRangeSize; }

    // Finds the TOCs of this level (once). False when the level is damaged: a TOC or a
    // meta block that claims more bytes than the level has, a negative skip count, a failed read.
    bool getAvailableContentTocs(IStorage& storage);
    const std::vector<tTocTableInfo>& getTocs() const noexcept { return m_tocs; }

    // The newest entry with the id (revision -1) or the entry with exactly that revision.
    bool getContentInfoOfItem(IStorage& storage, std::uint32_t itemId, std::int32_t revision, tContentParseInfo& info);
    bool getContentInfoOfItem(IStorage& storage, const String& name, std::int32_t revision, tContentParseInfo& info);
    // Every TOC's data area lies inside the level.
    bool queryDataIntegrity(IStorage& storage);

    // Where an item's bytes lie among the parts.
    static bool getContentRangeOfContentInfo(const MultiPartStorage& parts, const tContentParseInfo& info,
                                             FileContentRange& range);

private:
    bool findEntry(IStorage& storage, std::int32_t revision, tContentParseInfo& info, const std::uint32_t* itemId,
                   const String* name);
    bool readEntry(IStorage& storage, const tTocTableInfo& toc, std::uint32_t index, tContentParseInfo& info,
                   bool withContent);

    std::int64_t m_iRangeStart = 0;
    std::int64_t m_iRangeSize = 0;
    bool m_bTocsFound = false;
    std::vector<tTocTableInfo> m_tocs;
};

} // namespace KV::GP
