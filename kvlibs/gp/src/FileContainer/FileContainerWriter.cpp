/*
 * Serializes the TOCs collected by addToc into one byte string and saves it either as a single
 * file or as consecutive part files. toBytes lays out each TOC in turn: a header record, an
 * optional id mapping table, one record per item, a closing record, and then the items' contents
 * back to back. TOCs appear in the order they were added. write adds a part record at the front
 * only when splitting, cuts the result into equal slices (the last may be shorter) and saves each
 * slice with writeWhole, which writes a temporary file and renames it.
 */
#include "gp/src/FileContainer/FileContainerWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace KV::GP {

namespace {

// Overwrites rather than appends: stores the value at byte `at` of a buffer that the caller must
// already have resized to hold it, in the byte order of FileContainer::writeU64.
void append64(std::string& out, std::size_t at, std::uint64_t value)
{
    FileContainer::writeU64(reinterpret_cast<unsigned char*>(out.data() + at), value);
}

// The 32-bit counterpart of append64, with the same rule that the bytes must already exist.
void append32(std::string& out, std::size_t at, std::uint32_t value)
{
    FileContainer::writeU32(reinterpret_cast<unsigned char*>(out.data() + at), value);
}

// Written to a temporary file beside it and renamed over it, so a reader never sees half a part.
bool writeWhole(const std::string& path, std::string_view bytes)
{
    // The temporary file sits in the target's folder, so the final rename stays within one file
    // system. O_TRUNC empties a .tmp file left over from an earlier attempt.
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "container: cannot create %s: %s\n", temporary.c_str(), std::strerror(errno));
        return false;
    }
    std::size_t done = 0;
    // write may store fewer bytes than asked for, so the loop resumes at `done` until everything
    // is written. A call interrupted by EINTR is simply retried.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return is treated like an error because the loop would otherwise never advance.
        // The partial temporary file is removed so that no .tmp file is left behind.
        if (n <= 0) {
            std::fprintf(stderr, "container: cannot write %s: %s\n", temporary.c_str(), std::strerror(errno));
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        done += std::size_t(n);
    }
    // Because of the short-circuit order, rename is only tried after fsync and close have both
    // succeeded. A failed flush therefore never replaces the existing file at `path`.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "container: cannot save %s: %s\n", path.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

// Rejects the whole TOC when any name would not fit its record. A record has 32 fixed bytes, then
// 2 bytes per UTF-16 unit, with room kept for one zero unit. With 640-byte records that allows
// (640 - 32) / 2 - 1 = 303 units.
bool FileContainerWriter::addToc(std::vector<tItem> items)
{
    // Version 1 selects the large records and every other version uses the standard size; toBytes
    // makes the same choice.
    const std::size_t r = m_options.tocVersion == 1 ? FileContainer::kLargeRecordSize : FileContainer::kRecordSize;
    for (const tItem& item : items)
        if (item.name.size() > (r - 32) / 2 - 1)
            return false;
    m_tocs.push_back(std::move(items));
    return true;
}

std::string FileContainerWriter::toBytes() const
{
    const std::size_t r = m_options.tocVersion == 1 ? FileContainer::kLargeRecordSize : FileContainer::kRecordSize;
    std::string out;
    for (const std::vector<tItem>& items : m_tocs) {
        const std::size_t n = items.size();
        const std::size_t header = out.size();
        std::uint64_t dataSize = 0;
        for (const tItem& item : items)
            dataSize += item.content.size();
        // Reserves the whole TOC area, zero-filled, in one step: a header record, 8 bytes per item
        // for the mapping when it is enabled, n item records and one closing record. Bytes that
        // are never written, such as name padding, stay zero. With r = 640, n = 2 and mapping on,
        // this is 640 + 16 + 3 * 640 = 2576 bytes.
        out.resize(out.size() + r + (m_options.mapping ? 8 * n : 0) + (n + 1) * r, '\0');
        append64(out, header, m_options.tocVersion);
        append64(out, header + 8, FileContainer::s_uTocMarkerStart);
        // The item count and the mapping flag share one 64-bit word, so the flag must be masked
        // off to recover n.
        append64(out, header + 16, std::uint64_t(n) | (m_options.mapping ? FileContainer::s_uTocMappingFlagMask : 0));
        append64(out, header + 24, dataSize);
        append64(out, header + 32, FileContainer::s_uTocMarkerPartA);
        append64(out, header + 40, FileContainer::s_uTocMarkerPartB);
        std::size_t records = header + r;
        if (m_options.mapping) {
            // Pairs each item's position with its id and orders the pairs by id. stable_sort keeps
            // items that share an id in their given order.
            std::vector<std::pair<std::uint32_t, std::uint32_t>> mapping;
            for (std::uint32_t i = 0; i < n; ++i)
                mapping.emplace_back(i, items[i].id);
            std::stable_sort(mapping.begin(), mapping.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
            for (std::size_t i = 0; i < n; ++i) {
                append32(out, records + 8 * i, mapping[i].first);
                append32(out, records + 8 * i + 4, mapping[i].second);
            }
            records += 8 * n;
        }
        // Offsets are relative to the start of this TOC's content area, not to the file. For
        // contents of 10 and 4 bytes, the item offsets are 0 and 10 and the closing record holds
        // 14.
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = records + i * r;
            append64(out, at, offset);
            append32(out, at + 8, items[i].id);
            append32(out, at + 12, items[i].revision);
            // Each name is stored as UTF-16 units from byte 32 of the record, low byte first.
            // Bytes 16 to 31 of the record stay zero.
            for (std::size_t u = 0; u < items[i].name.size(); ++u) {
                out[at + 32 + 2 * u] = char(items[i].name[u] & 0xFF);
                out[at + 33 + 2 * u] = char(items[i].name[u] >> 8);
            }
            offset += items[i].content.size();
        }
        // The closing record holds the total content size, which is where the last item ends.
        append64(out, records + n * r, offset);
        // The contents follow the records directly, and the next TOC's header starts right after
        // them.
        for (const tItem& item : items)
            out += item.content;
    }
    return out;
}

bool FileContainerWriter::write(const std::string& path) const
{
    std::string body = toBytes();
    if (m_options.maxPartSize == 0)
        return writeWhole(path, body);

    // The part record leads part 0; its count covers the parts the rest is cut into.
    const std::uint64_t partSize = std::max<std::uint64_t>(m_options.maxPartSize, FileContainer::kMetaHeaderSize + 1);
    const std::uint64_t total = FileContainer::kMetaHeaderSize + body.size();
    // Rounds up: 2500 bytes in parts of 1000 gives 3 parts, the last holding 500 bytes.
    const std::uint64_t parts = std::max<std::uint64_t>(1, (total + partSize - 1) / partSize);
    if (parts > FileContainer::kMaxParts) {
        std::fprintf(stderr, "container: %s would need %llu parts (at most %u)\n", path.c_str(),
                     static_cast<unsigned long long>(parts), FileContainer::kMaxParts);
        return false;
    }
    // The part count must be known before slicing, because it is stored in the record that leads
    // part 0.
    const FileContainer::tMetaHeader meta = FileContainer::tMetaHeader::makeParts(std::uint32_t(parts));
    std::string whole(reinterpret_cast<const char*>(meta.bytes.data()), meta.bytes.size());
    whole += body;
    std::string base;
    std::string extension;
    FileContainer::splitPartName(path, base, extension);
    // Part i covers bytes [i * partSize, (i + 1) * partSize) of the combined data, and substr
    // clips the last slice. When one part fails, the parts already written stay on disk.
    for (std::uint64_t i = 0; i < parts; ++i)
        if (!writeWhole(FileContainer::partFileName(base, extension, std::uint32_t(i)),
                        std::string_view(whole).substr(std::size_t(i * partSize), std::size_t(partSize))))
            return false;
    return true;
}

} // namespace KV::GP
