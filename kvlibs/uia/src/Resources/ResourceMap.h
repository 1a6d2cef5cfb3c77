#pragma once
// Resources held in memory, consulted before the module's resource files: a map from
// resource type (four characters, the first in the high byte) to a map from id to the
// entry's bytes. Entries are borrowed: whoever adds one keeps its bytes alive until clear().
// Main thread only.

#include "gp/src/Storage/MemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace KV::UIA {

class ResourceMap
{
public:
    struct ResEntry
    {
        const void* data = nullptr;
        std::size_t size = 0;
    };

    // Adds or replaces the entry.
    static void add(std::uint32_t type, int id, const void* data, std::size_t size);
    // Null when there is no such entry.
    static const ResEntry* find(std::uint32_t type, int id);
    // A read-only stream over the entry's bytes in place, with the given byte order; null
    // when there is no such entry.
    static std::unique_ptr<GP::MemoryStream> openStream(std::uint32_t type, int id, GP::Endian::eByteOrder order);
    static void clear();
    static bool empty();
};

} // namespace KV::UIA
