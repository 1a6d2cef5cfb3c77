// libFuzzer target: file containers. The input is read as one container level over a memory
// storage: the TOC scan, the integrity check and item lookups by id and by name, descending
// into items that are containers themselves. Everything found must lie inside its level.
#include "gp/src/FileContainer/FileContainerParser.h"
#include "gp/src/Storage/MemoryStorage.h"

#include <cstdint>
#include <cstdlib>

namespace {

void explore(KV::GP::IStorage& storage, std::int64_t start, std::int64_t size, int depth)
{
    KV::GP::FileContainerParser level;
    level.setRange(start, size);
    if (!level.getAvailableContentTocs(storage))
        return;
    level.queryDataIntegrity(storage);
    for (std::uint32_t id = 0; id < 6; ++id) {
        KV::GP::FileContainerParser::tContentParseInfo info;
        if (!level.getContentInfoOfItem(storage, id, -1, info))
            continue;
        if (info.position < start || info.size < 0 || info.size > start + size - info.position)
            std::abort();
        KV::GP::FileContainerParser::tContentParseInfo byName;
        level.getContentInfoOfItem(storage, info.name, std::int32_t(info.revision), byName);
        if (depth < 4)
            explore(storage, info.position, info.size, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KV::GP::MemoryStorage storage;
    if (!storage.init(KV::GP::IStorage::kAccessRead, const_cast<std::uint8_t*>(data), size))
        return 0;
    explore(storage, 0, std::int64_t(size), 0);
    return 0;
}
