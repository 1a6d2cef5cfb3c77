/*
 * Round-trip and robustness tests for the container format. Folders are packed into a container by
 * an external tool run as a child process, or containers are assembled byte by byte with Builder.
 * Items are then read back through FileContainerStorage, FileContainerItemStorage and FileManager
 * using "<"-separated subpaths, by name or by "<#id>", and by revision through
 * getContentInfoOfItem. The damaged-input test expects malformed headers, counts, offsets, missing
 * parts and over-deep nesting to be refused, and expects random corruption never to stop a lookup
 * from returning.
 */
#include "gp/src/FileContainer/FileContainer.h"
#include "gp/src/FileContainer/FileContainerItemStorage.h"
#include "gp/src/FileContainer/FileContainerStorage.h"
#include "gp/src/Files/FileManager.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using KV::GP::FileContainer;
using KV::GP::FileContainerParser;
using KV::GP::FileContainerStorage;
using KV::GP::FileContentRange;
using KV::GP::FileName;
using KV::GP::IStorage;
using KV::GP::String;

namespace {

FileName nameOf(const std::string& path)
{
    return FileName(KV::GP::StringUTF8(KV::GP::CharSequence<char>(path)));
}

std::string readAll(IStorage& storage)
{
    std::string bytes;
    char buffer[97]; // odd on purpose: reads cross part boundaries mid-buffer
    for (;;) {
        // A read shorter than the buffer ends the loop. An empty item therefore returns at once
        // with no bytes, and an item of exactly 97 bytes needs one more read that returns 0.
        const std::size_t n = storage.read(buffer, sizeof buffer);
        bytes.append(buffer, n);
        if (n < sizeof buffer)
            return bytes;
    }
}

// The item's bytes, or "<refused>" when the path does not open.
std::string itemText(const std::string& path)
{
    FileContainerStorage storage;
    if (!storage.open(nameOf(path), IStorage::kAccessRead))
        return "<refused>";
    return readAll(storage);
}

// A file with its folders.
void put(const KV::Test::TempFolder& temp, const std::string& relative, const std::string& content)
{
    // The folders above the file are made first, so nested relatives such as
    // v1/pictures/icons/lock.png can be written.
    std::filesystem::create_directories(std::filesystem::path(temp.path(relative)).parent_path());
    temp.writeFile(relative, content);
}

int pack(const std::vector<std::string>& arguments)
{
    // Runs the packing program named by KV_PACK_CONTAINER with the given options and paths and
    // yields its exit code, which the tests require to be 0.
    KV::Test::ChildProcess tool(KV_PACK_CONTAINER, arguments);
    return tool.waitExit();
}

std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    // Letters whose run does not repeat every 26 bytes, so a read from a wrong offset shows. i = 0
    // gives 'a', i = 1 gives (7 + 0) % 26 = 7, 'h', and i = 26 gives (182 + 1) % 26 = 1, 'b'
    // rather than 'a' again.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

// Each parameter is a set of packing options; the same two source folders are packed under every
// set, and every expectation must hold whatever the layout.
class FileContainerRoundTrip : public ::testing::TestWithParam<std::vector<std::string>>
{
protected:
    void SetUp() override
    {
        // v1 and v2 both hold style.txt, so packing them in that order gives it revisions 1 and 2.
        // v2/empty gives an item of zero bytes, and big.bin is large enough to cross part
        // boundaries when split at 300 bytes.
        put(m_temp, "v1/logo.png", "LOGO-1");
        put(m_temp, "v1/style.txt", "STYLE-1");
        std::filesystem::create_directories(m_temp.path("v1/pictures/icons"));
        put(m_temp, "v1/pictures/x.png", "X-1");
        put(m_temp, "v1/pictures/icons/lock.png", "LOCK-1");
        put(m_temp, "v1/big.bin", pattern(1000));
        put(m_temp, "v2/style.txt", "STYLE-2");
        put(m_temp, "v2/empty", "");
    }
    KV::Test::TempFolder m_temp;
};

TEST_P(FileContainerRoundTrip, ItemsByNameIdRevisionAndNesting)
{
    std::vector<std::string> arguments = GetParam();
    const std::string container = m_temp.path("pack.kvc");
    // Options come first, then the container path, then the source folders in revision order.
    arguments.insert(arguments.end(), {container, m_temp.path("v1"), m_temp.path("v2")});
    ASSERT_EQ(pack(arguments), 0);
    ASSERT_TRUE(FileContainer::isContainerFile(nameOf(container)));

    // Ids by sorted name over both folders: big.bin 1, empty 2, logo.png 3, pictures 4, style.txt 5.
    const std::pair<const char*, std::string> cases[] = {
        {"<style.txt", "STYLE-2"}, // the newer revision wins
        {"<logo.png", "LOGO-1"},
        {"<#3>", "LOGO-1"},
        {"<#5>", "STYLE-2"},
        {"<pictures<x.png", "X-1"},
        {"<pictures<icons<lock.png", "LOCK-1"},
        {"<#4><#1><#1>", "LOCK-1"}, // pictures: icons 1, x.png 2; icons: lock.png 1
        {"<big.bin", pattern(1000)},
        {"<empty", ""},
        {"<missing", "<refused>"},
        {"<#99>", "<refused>"},
        {"<#>", "<refused>"},
        {"<#3", "<refused>"},
        {"<#3x>", "<refused>"},
        {"<logo.png<inner", "<refused>"}, // not a container
        {"<pictures<", "<refused>"},
    };
    // Each subpath goes through a fresh storage, so a refusal in one case cannot affect the next;
    // the streamed subpath names the failing case.
    for (const auto& [subpath, expected] : cases)
        EXPECT_EQ(itemText(container + subpath), expected) << subpath;

    FileContainerStorage storage;
    ASSERT_TRUE(storage.open(nameOf(container + "<pictures<icons<lock.png"), IStorage::kAccessRead));
    String full;
    String parent;
    storage.getContentFullSubpath(full);
    storage.getContentParentSubpath(parent);
    EXPECT_EQ(full, String(u"<pictures<icons<lock.png"));
    EXPECT_EQ(parent, String(u"<pictures<icons"));

    // An older revision is still there when asked for by number.
    ASSERT_TRUE(storage.open(nameOf(container), IStorage::kAccessRead));
    FileContainerParser::tContentParseInfo info;
    // Revision 1 is the v1 copy of style.txt, whose 7 bytes are "STYLE-1". Revision -1 asks for
    // the newest, and revision 3 was never packed.
    ASSERT_TRUE(storage.getContentInfoOfItem(String(u"style.txt"), 1, info));
    EXPECT_EQ(info.revision, 1u);
    EXPECT_EQ(info.size, 7);
    ASSERT_TRUE(storage.getContentInfoOfItem(5, -1, info));
    EXPECT_EQ(info.revision, 2u);
    EXPECT_EQ(info.name, String(u"style.txt"));
    EXPECT_FALSE(storage.getContentInfoOfItem(5, 3, info));

    KV::GP::FileContainerItemStorage item;
    // The item is opened directly, and readAll's 97-byte reads must cross any part boundaries
    // inside it.
    ASSERT_TRUE(item.open(nameOf(container + "<big.bin")));
    EXPECT_EQ(readAll(item), pattern(1000));

    // The file manager sees items as files of their own.
    EXPECT_TRUE(KV::GP::FileManager::existsFile(nameOf(container + "<pictures<x.png")));
    EXPECT_FALSE(KV::GP::FileManager::existsFile(nameOf(container + "<pictures<y.png")));
    // A missing item reports size 0 rather than failing.
    EXPECT_EQ(KV::GP::FileManager::getFileSize(nameOf(container + "<big.bin")), 1000u);
    EXPECT_EQ(KV::GP::FileManager::getFileSize(nameOf(container + "<nothing")), 0u);
}

// The sets are: the default layout, table of contents version 1 with a mapping, a mapping with
// 300-byte parts, and version 1 with 1024-byte parts.
INSTANTIATE_TEST_SUITE_P(Layouts, FileContainerRoundTrip,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--toc-version", "1", "--mapping"},
                                           std::vector<std::string>{"--mapping", "--split", "300"},
                                           std::vector<std::string>{"--toc-version", "1", "--split", "1024"}));

TEST(FileContainerTest, AnItemAcrossPartsHasARangeOverBothParts)
{
    KV::Test::TempFolder temp;
    put(temp, "in/big.bin", pattern(1000));
    ASSERT_EQ(pack({"--split", "500", temp.path("pack.kvc"), temp.path("in")}), 0);
    // 256 bytes of part record + 160 header + 2 x 160 records + 1000 data = 1736 bytes.
    EXPECT_EQ(std::filesystem::file_size(temp.path("pack.kvc")), 500u);
    EXPECT_EQ(std::filesystem::file_size(temp.path("pack.part1")), 500u);
    EXPECT_EQ(std::filesystem::file_size(temp.path("pack.part3")), 236u);

    FileContainerStorage storage;
    ASSERT_TRUE(storage.open(nameOf(temp.path("pack.kvc")), IStorage::kAccessRead));
    // The count includes the container file itself, so parts 0 to 3 make 4.
    EXPECT_EQ(storage.getParts().getPartCount(), 4u);
    FileContentRange range;
    ASSERT_TRUE(storage.getContentRangeOfItem(String(u"big.bin"), -1, range));
    // Data starts after 736 bytes of records, which is offset 736 - 500 = 236 in part 1. That part
    // holds 500 - 236 = 264 bytes of the item, and the remaining 736 fill part 2 and the 236 bytes
    // of part 3.
    EXPECT_EQ(range.position, 736);
    EXPECT_EQ(range.size, 1000);
    EXPECT_EQ(range.firstPart, 1u);
    EXPECT_EQ(range.offsetInFirstPart, 236);
    EXPECT_EQ(range.sizeInFirstPart, 264);
    EXPECT_EQ(range.lastPart, 3u);
    EXPECT_EQ(itemText(temp.path("pack.kvc<big.bin")), pattern(1000));

    // A missing part: nothing opens.
    std::filesystem::remove(temp.path("pack.part2"));
    EXPECT_EQ(itemText(temp.path("pack.kvc<big.bin")), "<refused>");
}

// Containers written byte by byte here, from the layout alone.
struct Builder
{
    std::string bytes;
    // Little-endian, lowest byte first, as every integer field of the layout is written.
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char(v >> (8 * i)));
    }
    // Low 32 bits first, then the high 32 bits.
    void u64(std::uint64_t v)
    {
        u32(std::uint32_t(v));
        u32(std::uint32_t(v >> 32));
    }
    void text(const char* t) { bytes.append(t, std::strlen(t)); }
    // Resizes to an absolute length with zero bytes, so fields land at fixed offsets from the
    // record's start.
    void pad(std::size_t size) { bytes.resize(size, '\0'); }
    // Builds a 256-byte meta block: marker text at 0, kind at 132, part count at 144, and at 148
    // the skip count, the number of bytes after the block to jump over before the next record.
    void meta(std::int32_t skip, std::uint32_t kind = 0, std::uint32_t parts = 0)
    {
        const std::size_t at = bytes.size();
        text("/\\ KV FC MTD  /\\");
        pad(at + 132);
        u32(kind);
        pad(at + 144);
        u32(parts);
        u32(std::uint32_t(skip));
        pad(at + 256);
    }
    // Builds a table of contents header: version, a fixed 64-bit pattern, entry count and data
    // area size, then marker text at 32. It fills 640 bytes for version 1 and 160 otherwise.
    void tocHeader(std::uint64_t version, std::uint64_t count, std::uint64_t dataSize)
    {
        const std::size_t at = bytes.size();
        u64(version);
        u64(0xF0F0F0F0F0F0F0F0ull);
        u64(count);
        u64(dataSize);
        text("/\\ KV FC TOC  /\\");
        pad(at + (version == 1 ? 640 : 160));
    }
    // Builds an entry record of r bytes: data offset, id, revision and two zero 64-bit fields,
    // then the name as UTF-16 little-endian, which is why each ASCII character is followed by a
    // zero byte.
    void entry(std::uint64_t offset, std::uint32_t id, std::uint32_t revision, const char* name, std::size_t r = 160)
    {
        const std::size_t at = bytes.size();
        u64(offset);
        u32(id);
        u32(revision);
        u64(0);
        u64(0);
        for (const char* c = name; *c; ++c) {
            bytes.push_back(*c);
            bytes.push_back(0);
        }
        pad(at + r);
    }
    // Builds the record after the last entry; end is the data offset where the last entry stops,
    // with 0 meaning the end of the data area.
    void closing(std::uint64_t end, std::size_t r = 160)
    {
        const std::size_t at = bytes.size();
        u64(end);
        pad(at + r);
    }
};

// Two items "a" (id 1) and "b" (id 2) over "AAABBBBB" at the given offsets; the closing
// record says 0.
Builder twoItems(std::size_t r = 160, std::uint64_t offsetA = 0, std::uint64_t offsetB = 3)
{
    // A record size of 640 selects version 1 so that header and records agree. The data area is 8
    // bytes, so a is 3 bytes and b runs from 3 to 8.
    Builder b;
    b.tocHeader(r == 640 ? 1 : 0, 2, 8);
    b.entry(offsetA, 1, 3, "a", r);
    b.entry(offsetB, 2, 3, "b", r);
    b.closing(0, r);
    b.text("AAABBBBB");
    return b;
}

TEST(FileContainerTest, HandWrittenLayoutsReadAsTheFormatSays)
{
    KV::Test::TempFolder temp;
    // Every case overwrites the same file, and each read opens it afresh.
    auto check = [&](const std::string& bytes, const char* subpath) {
        temp.writeFile("c.kvc", bytes);
        return itemText(temp.path("c.kvc") + subpath);
    };
    // The last entry runs to the end of the data area when the closing record holds 0.
    EXPECT_EQ(check(twoItems().bytes, "<b"), "BBBBB");
    EXPECT_EQ(check(twoItems().bytes, "<#1>"), "AAA");
    EXPECT_EQ(check(twoItems(640).bytes, "<b"), "BBBBB");

    // Meta blocks first, skipped with their counts.
    Builder withMeta;
    // The skip count of 5 jumps over "12345", so the table of contents is found right after it.
    withMeta.meta(5);
    withMeta.text("12345");
    withMeta.bytes += twoItems().bytes;
    EXPECT_EQ(check(withMeta.bytes, "<a"), "AAA");

    // Two TOCs: revisions 3 (first) and 5 (second) of id 1.
    Builder revisions = twoItems();
    // The second table of contents follows the first one's data and gives id 1 revision 5. The
    // newest revision wins for "<a", while revision 3 still reads its own 3 bytes.
    revisions.tocHeader(0, 1, 2);
    revisions.entry(0, 1, 5, "a");
    revisions.closing(2);
    revisions.text("NEW"); // the data area is 2 bytes: "NE"; the rest is junk after the last TOC
    EXPECT_EQ(check(revisions.bytes, "<a"), "NE");
    temp.writeFile("c.kvc", revisions.bytes);
    FileContainerStorage storage;
    ASSERT_TRUE(storage.open(nameOf(temp.path("c.kvc")), IStorage::kAccessRead));
    FileContainerParser::tContentParseInfo info;
    ASSERT_TRUE(storage.getContentInfoOfItem(1, 3, info));
    EXPECT_EQ(info.size, 3);
    ASSERT_TRUE(storage.getContentInfoOfItem(1, -1, info));
    EXPECT_EQ(info.revision, 5u);

    // Recognising a container from its first bytes.
    struct Case
    {
        std::string bytes;
        bool container;
    };
    // A meta block alone is enough to be recognised, as are a version 0 header of 160 bytes and a
    // version 1 header of 640.
    Builder metaOnly;
    metaOnly.meta(0);
    Builder v1Short;
    v1Short.tocHeader(1, 0, 0);
    // tocHeader padded this to 640; resizing to 400 cuts the version 1 header short, and the
    // result must not be recognised.
    v1Short.pad(400);
    Builder upperHalf;
    // Only the upper 32 bits of the version are set, and this is refused.
    upperHalf.tocHeader(0x100000000ull, 0, 0);
    const Case cases[] = {
        {metaOnly.bytes, true},
        {twoItems().bytes.substr(0, 160), true},
        {twoItems(640).bytes.substr(0, 640), true},
        {v1Short.bytes, false},
        {upperHalf.bytes, false},
        {std::string(300, 'x'), false},
        {"", false},
    };
    for (const Case& c : cases) {
        temp.writeFile("c.kvc", c.bytes);
        EXPECT_EQ(FileContainer::isContainerFile(nameOf(temp.path("c.kvc"))), c.container) << c.bytes.size();
    }
}

TEST(FileContainerTest, DamagedContainersAreRefusedAndNeverHang)
{
    KV::Test::TempFolder temp;
    // Defaults to item a; any result other than the refusal text counts as opened.
    auto opens = [&](const std::string& bytes, const char* subpath = "<a") {
        temp.writeFile("c.kvc", bytes);
        return itemText(temp.path("c.kvc") + subpath) != "<refused>";
    };
    // The undamaged layout must open first, or the refusals below would show nothing.
    ASSERT_TRUE(opens(twoItems().bytes));

    Builder negativeSkip;
    negativeSkip.meta(-256);
    negativeSkip.bytes += twoItems().bytes;
    Builder skipBeyond;
    skipBeyond.meta(1 << 30);
    skipBeyond.bytes += twoItems().bytes;
    Builder manyParts;
    // Kind 2 declares parts. 5000 parts must be refused, and the 3 parts of the next case fail
    // because no part files exist.
    manyParts.meta(0, 2, 5000);
    manyParts.bytes += twoItems().bytes;
    Builder missingParts;
    missingParts.meta(0, 2, 3);
    missingParts.bytes += twoItems().bytes;
    Builder hugeCount;
    hugeCount.tocHeader(0, 0xFFFFFFFFull, 8);
    // The damaged header replaces the first 160 bytes of twoItems, keeping its entries and data.
    hugeCount.bytes += twoItems().bytes.substr(160);
    Builder hugeData;
    hugeData.tocHeader(0, 2, 0xFFFFFFFFFFFFFFF0ull);
    hugeData.bytes += twoItems().bytes.substr(160);
    // a at 9 lies past the 8-byte data area; a at 5 ahead of b at 3 runs backwards.
    const Builder offsetOutside = twoItems(160, 9, 3);
    const Builder backwards = twoItems(160, 5, 3);
    Builder badMapping;
    // The count keeps 2 in its low half with a bit set in the upper half, and four 32-bit words
    // follow. The test expects lookup by id 1 to be refused because these words refer to entry 7
    // while only 2 entries exist.
    badMapping.tocHeader(0, 2 | 0x100000000ull, 8);
    badMapping.u32(7);
    badMapping.u32(1); // entry 7 of 2
    badMapping.u32(1);
    badMapping.u32(2);
    badMapping.entry(0, 1, 1, "a");
    badMapping.entry(3, 2, 1, "b");
    badMapping.closing(0);
    badMapping.text("AAABBBBB");
    Builder truncated = twoItems();
    // Dropping the last data byte leaves 7 bytes where the header promises 8.
    truncated.bytes.pop_back();

    const std::pair<const char*, std::string> cases[] = {
        {"negative skip count", negativeSkip.bytes},
        {"skip beyond the file", skipBeyond.bytes},
        {"5000 parts", manyParts.bytes},
        {"missing part files", missingParts.bytes},
        {"entry count beyond the file", hugeCount.bytes},
        {"data size beyond the file", hugeData.bytes},
        {"offset beyond the data area", offsetOutside.bytes},
        {"offsets going backwards", backwards.bytes},
        {"data area cut short", truncated.bytes},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(opens(bytes)) << what;
    EXPECT_FALSE(opens(badMapping.bytes, "<#1>")) << "mapping to an entry that does not exist";

    // Nesting deeper than any real container: the item is a container holding itself, again and again.
    std::string nested = "X";
    std::string subpath;
    // Each level wraps the previous bytes as the data of a one-entry container named n, so "X"
    // ends up under 20 levels. Since 20 levels are refused while 10 open, the limit allows at
    // least 10 and fewer than 20.
    for (int level = 0; level < 20; ++level) {
        Builder b;
        b.tocHeader(0, 1, nested.size());
        b.entry(0, 1, 1, "n");
        b.closing(0);
        b.bytes += nested;
        nested = b.bytes;
        subpath += "<n";
    }
    EXPECT_FALSE(opens(nested, subpath.c_str()));
    EXPECT_TRUE(opens(nested, "<n<n<n<n<n<n<n<n<n<n"));

    // Random damage to a packed container: every item lookup ends, in bounds.
    put(temp, "in/a.txt", "alpha");
    put(temp, "in/sub/b.txt", "beta");
    ASSERT_EQ(pack({"--mapping", temp.path("good.kvc"), temp.path("in")}), 0);
    const std::string good = temp.readFile("good.kvc");
    // A fixed seed keeps the damage the same on every run; each round overwrites 3 random bytes of
    // the packed container.
    std::mt19937 random(3);
    for (int round = 0; round < 400; ++round) {
        std::string bad = good;
        for (int hit = 0; hit < 3; ++hit)
            bad[random() % bad.size()] = char(random());
        temp.writeFile("c.kvc", bad);
        // Results are ignored: the round passes as long as every lookup returns.
        for (const char* item : {"<a.txt", "<sub<b.txt", "<#1>", "<#2><#1>"})
            itemText(temp.path("c.kvc") + item);
    }
}

} // namespace
