/*
 * Keeps every in-memory resource in one static map of maps, keyed by type and then by id. add
 * fills it, find looks up both levels, and openStream wraps a found entry's bytes in a memory
 * stream.
 */
#include "uia/src/Resources/ResourceMap.h"

#include <map>

namespace KV::UIA {

namespace {

// Built on first use, so add works even while other statics are still being initialised.
std::map<std::uint32_t, std::map<int, ResourceMap::ResEntry>>& entries()
{
    static std::map<std::uint32_t, std::map<int, ResourceMap::ResEntry>> map;
    return map;
}

} // namespace

void ResourceMap::add(std::uint32_t type, int id, const void* data, std::size_t size)
{
    // operator[] creates a missing inner map, and a second add for the same type and id overwrites
    // the first.
    entries()[type][id] = ResEntry{data, size};
}

const ResourceMap::ResEntry* ResourceMap::find(std::uint32_t type, int id)
{
    auto& map = entries();
    const auto byType = map.find(type);
    if (byType == map.end())
        return nullptr;
    const auto byId = byType->second.find(id);
    // The pointer stays valid until clear(), since std::map nodes never move when other entries
    // are inserted.
    return byId == byType->second.end() ? nullptr : &byId->second;
}

std::unique_ptr<GP::MemoryStream> ResourceMap::openStream(std::uint32_t type, int id, GP::Endian::eByteOrder order)
{
    const ResEntry* entry = find(type, id);
    if (entry == nullptr)
        return nullptr;
    auto stream = std::make_unique<GP::MemoryStream>();
    // The stream is opened for reading only, so the bytes are never written through it.
    if (!stream->init(GP::IStorage::kAccessRead, const_cast<void*>(entry->data), entry->size))
        return nullptr;
    stream->setByteOrder(order);
    return stream;
}

void ResourceMap::clear()
{
    entries().clear();
}

bool ResourceMap::empty()
{
    return entries().empty();
}

} // namespace KV::UIA
