#pragma once
// The file container format: one file, or several part files read as one, holding items
// found by numeric id or by name, each with a revision (the newest wins). Items may be
// containers themselves. All numbers are little-endian.
//
//   [meta header blocks, 256 bytes each] then TOCs, each:
//   TOC header (R = 160 bytes, 640 for version 1) | mapping table (optional, N x 8) |
//   N entry records of R bytes | closing record of R bytes | data area
//
// Containers are outside input: every count, offset and length is checked against the file
// before use, so a damaged container opens nothing, never reads outside its file and never
// loops.

#include "gp/src/Files/FileName.h"
#include "gp/src/Strings/String.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace KV::GP {

class FileContainer
{
public:
    // The marks as 64-bit little-endian numbers: the bytes "/\ KV FC", " MTD  /\" and so on.
    static constexpr std::uint64_t s_uMetaMarkerPartA = 0x434620564B205C2Full;
    static constexpr std::uint64_t s_uMetaMarkerPartB = 0x5C2F202044544D20ull;
    static constexpr std::uint64_t s_uTocMarkerPartA = 0x434620564B205C2Full;
    static constexpr std::uint64_t s_uTocMarkerPartB = 0x5C2F2020434F5420ull;
    static constexpr std::uint64_t s_uTocMarkerStart = 0xF0F0F0F0F0F0F0F0ull;
    static constexpr std::uint64_t s_uTocMappingFlagMask = 0x100000000ull;
    static constexpr const char16_t* INVALID_ENTRY = u"/\\/\\";

    static constexpr std::size_t kMetaHeaderSize = 256;
    static constexpr std::size_t kRecordSize = 160;
    static constexpr std::size_t kLargeRecordSize = 640; // TOC version 1
    static constexpr std::uint32_t kMetaKindParts = 2;
    // Limits that no container we write comes near; they bound the work a damaged one causes.
    static constexpr std::uint32_t kMaxParts = 1024;
    static constexpr std::size_t kMaxMetaHeaders = 1024;
    static constexpr std::size_t kMaxNesting = 16;

    // One 256-byte metadata block. Bytes 0-15 marker, 132 kind, 144 part count (kind 2),
    // 148 signed count of bytes that follow the block; the rest is carried along.
    struct tMetaHeader
    {
        std::array<unsigned char, kMetaHeaderSize> bytes{};

        bool hasMarker() const;
        std::uint32_t kind() const;
        std::uint32_t partCount() const;
        std::int32_t skipCount() const;
        static tMetaHeader makeParts(std::uint32_t partCount);
    };

    // Whether the file starts as a container does (a meta block, or a TOC header). With
    // `headers`, the meta blocks at its start are collected as well.
    static bool isContainerFile(const FileName& name, std::vector<tMetaHeader>* headers = nullptr);
    // Whether the container file holds the item that `subpath` names.
    static bool isContainerFileContent(const FileName& name, const String& subpath);

    // Part 0 is "base.ext" ("base" without extension); part i is "base.part<i>".
    static std::string partFileName(const std::string& base, const std::string& extension, std::uint32_t index);
    // Splits a POSIX path's last component at its last "." into base and extension.
    static void splitPartName(const std::string& path, std::string& base, std::string& extension);

    static std::uint32_t readU32(const unsigned char* p);
    static std::uint64_t readU64(const unsigned char* p);
    static void writeU32(unsigned char* p, std::uint32_t value);
    static void writeU64(unsigned char* p, std::uint64_t value);
};

} // namespace KV::GP
