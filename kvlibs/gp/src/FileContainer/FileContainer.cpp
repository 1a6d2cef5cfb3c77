/*
 * Recognises container files and names their part files. A file counts as a container in two ways.
 * It may begin with one or more marked meta header blocks, chained by skip counts. Or its first
 * record may carry a version and table-of-contents markers at fixed offsets. Numbers in both
 * layouts are little-endian; the four helpers read and write them byte by byte, whatever the
 * host's byte order.
 */
#include "gp/src/FileContainer/FileContainer.h"

#include "gp/src/FileContainer/FileContainerStorage.h"
#include "gp/src/Storage/FileStorage.h"

namespace KV::GP {

// Example: the bytes 01 02 03 04 read as 0x04030201.
std::uint32_t FileContainer::readU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint64_t FileContainer::readU64(const unsigned char* p)
{
    return std::uint64_t(readU32(p)) | std::uint64_t(readU32(p + 4)) << 32;
}

void FileContainer::writeU32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

void FileContainer::writeU64(unsigned char* p, std::uint64_t value)
{
    writeU32(p, std::uint32_t(value));
    writeU32(p + 4, std::uint32_t(value >> 32));
}

bool FileContainer::tMetaHeader::hasMarker() const
{
    // The marker is the first 16 bytes, compared as two 64-bit little-endian halves.
    return readU64(bytes.data()) == s_uMetaMarkerPartA && readU64(bytes.data() + 8) == s_uMetaMarkerPartB;
}

std::uint32_t FileContainer::tMetaHeader::kind() const
{
    return readU32(bytes.data() + 132);
}

std::uint32_t FileContainer::tMetaHeader::partCount() const
{
    return readU32(bytes.data() + 144);
}

std::int32_t FileContainer::tMetaHeader::skipCount() const
{
    return static_cast<std::int32_t>(readU32(bytes.data() + 148));
}

FileContainer::tMetaHeader FileContainer::tMetaHeader::makeParts(std::uint32_t partCount)
{
    tMetaHeader header;
    writeU64(header.bytes.data(), s_uMetaMarkerPartA);
    writeU64(header.bytes.data() + 8, s_uMetaMarkerPartB);
    writeU32(header.bytes.data() + 132, kMetaKindParts);
    writeU32(header.bytes.data() + 144, partCount);
    return header;
}

bool FileContainer::isContainerFile(const FileName& name, std::vector<tMetaHeader>* headers)
{
    FileStorage file;
    if (!file.open(FileName::fromSystemPath(name.getSystemPath()), IStorage::kAccessRead))
        return false;
    tMetaHeader block;
    std::size_t found = 0;
    for (;;) {
        // A short read or a block without the marker ends the chain.
        if (file.read(block.bytes.data(), kMetaHeaderSize) != kMetaHeaderSize || !block.hasMarker())
            break;
        // With no list wanted, the first marked block is enough.
        if (headers == nullptr)
            return true;
        headers->push_back(block);
        ++found;
        // A negative count would step backwards, over and over; such a file is no container.
        if (block.skipCount() < 0 || found >= kMaxMetaHeaders)
            return false;
        // A positive skip count jumps that many bytes past the block to the next one.
        if (block.skipCount() > 0 && !file.seek64(block.skipCount(), IStorage::kSeekCurrent))
            return false;
    }
    if (found > 0)
        return true;
    unsigned char header[kLargeRecordSize];
    // Seeks back to the start, because the meta header loop has already consumed bytes. The buffer
    // is sized for the larger record.
    if (!file.seek64(0, IStorage::kSeekStart) || file.read(header, kRecordSize) != kRecordSize)
        return false;
    const std::uint64_t version = readU64(header);
    // A version 1 record is longer, so its remainder must be read too.
    if (version == 1 &&
        file.read(header + kRecordSize, kLargeRecordSize - kRecordSize) != kLargeRecordSize - kRecordSize)
        return false;
    // The upper 32 bits of the version must be 0, and all three markers must match.
    return (version >> 32) == 0 && readU64(header + 8) == s_uTocMarkerStart &&
           readU64(header + 32) == s_uTocMarkerPartA && readU64(header + 40) == s_uTocMarkerPartB;
}

bool FileContainer::isContainerFileContent(const FileName& name, const String& subpath)
{
    FileContainerStorage storage;
    // True only when the subpath can be opened inside the container.
    return storage.openWithSubpath(name, subpath);
}

std::string FileContainer::partFileName(const std::string& base, const std::string& extension, std::uint32_t index)
{
    // Examples: ("data", "bin", 0) gives "data.bin" and ("data", "", 0) gives "data"; ("data",
    // "bin", 2) gives "data.part2", without the extension.
    if (index == 0)
        return extension.empty() ? base : base + "." + extension;
    return base + ".part" + std::to_string(index);
}

void FileContainer::splitPartName(const std::string& path, std::string& base, std::string& extension)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // The extension is whatever follows the last dot of the final path component, unless that dot
    // starts the component. With no slash, slash + 1 wraps from npos to 0, so ".hidden" keeps no
    // extension. "dir/name.tar.gz" gives "dir/name.tar" and "gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) {
        base = path;
        extension.clear();
    } else {
        base = path.substr(0, dot);
        extension = path.substr(dot + 1);
    }
}

} // namespace KV::GP
