#pragma once
// Writes file containers: one TOC per call of addToc (later TOCs usually carry newer
// revisions), items with an id, a name, a revision and their bytes (which may be a container
// made by another writer), optionally split into part files of a maximum size.

#include "gp/src/FileContainer/FileContainer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KV::GP {

class FileContainerWriter
{
public:
    struct tItem
    {
        std::uint32_t id = 0;
        std::uint32_t revision = 0;
        std::u16string name; // at most (record size - 32) / 2 - 1 units
        std::string content;
    };

    struct tOptions
    {
        std::uint64_t tocVersion = 0;  // 1: 640-byte records
        bool mapping = false;          // write the id mapping table
        std::uint64_t maxPartSize = 0; // 0: one file
    };

    FileContainerWriter() = default;
    explicit FileContainerWriter(tOptions options) : m_options(options) {}

    // Items of one TOC, written in the given order. False when a name is too long.
    bool addToc(std::vector<tItem> items);
    // The whole container as bytes (one part, with no part record).
    std::string toBytes() const;
    // Writes `path` (and "base.part1", ... when split). Each file is written completely
    // before it replaces anything. False with a message on stderr when that fails.
    bool write(const std::string& path) const;

private:
    tOptions m_options{};
    std::vector<std::vector<tItem>> m_tocs;
};

} // namespace KV::GP
