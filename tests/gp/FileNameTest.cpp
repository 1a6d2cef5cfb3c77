/*
 * Tests FileName parsing and editing on Linux paths, and MountTable's reading of mount info. Each
 * parse case lists the expected full path, volume, folder path, name, extension, container
 * subpath, mode and incompleteness, and is also checked for a system-path round trip and for
 * copies. Volumes come from the mount table, so someMountPoint adds cases only when a mount point
 * directly below the root exists; the kvtest- names otherwise fall under the root volume.
 */
#include "gp/src/Files/FileName.h"
#include "gp/src/Files/MountTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV::GP {
namespace {

String u8(const std::string& text)
{
    // Test text is UTF-8, converted so it compares with FileName's own strings.
    return StringUTF8(CharSequence<char>(text.data(), text.size()));
}

// A mounted folder right below the root, so that volume parsing meets a real mount point
// and no other mount point lies between the two.
std::string someMountPoint()
{
    // The first such mount point is taken; an empty result skips the mount cases.
    for (const std::string& mount : MountTable::getMountPoints())
        if (mount != "/" && mount.find('/', 1) == std::string::npos)
            return mount;
    return {};
}

// An empty subpath means the name has no container part; incomplete marks names without a volume.
struct tParseCase
{
    std::string input;
    std::string full;
    std::string volume;
    std::string path;
    std::string name;
    std::string extension;
    std::string subpath;
    FileName::eMode mode;
    bool incomplete;
};

TEST(FileNameTest, ParsesPathsIntoTheirParts)
{
    // A trailing slash makes a folder, the extension starts at the last dot, a name whose only dot
    // is its first character has no extension, and repeated slashes collapse. Relative names have
    // an empty volume and are incomplete.
    std::vector<tParseCase> cases = {
        {"", "", "", "", "", "", "", FileName::kEmpty, false},
        {"/", "/", "/", "", "", "", "", FileName::kVolume, false},
        {"/kvtest-a/b/", "/kvtest-a/b/", "/", "/kvtest-a/b/", "", "", "", FileName::kFolder, false},
        {"/kvtest-a/song.wav", "/kvtest-a/song.wav", "/", "/kvtest-a/", "song", ".wav", "", FileName::kFile, false},
        {"/x.txt", "/x.txt", "/", "/", "x", ".txt", "", FileName::kFile, false},
        {"/kvtest-a/README", "/kvtest-a/README", "/", "/kvtest-a/", "README", "", "", FileName::kFile, false},
        {"/kvtest-a/archive.tar.gz", "/kvtest-a/archive.tar.gz", "/", "/kvtest-a/", "archive.tar", ".gz", "",
         FileName::kFile, false},
        {"/kvtest-a/.bashrc", "/kvtest-a/.bashrc", "/", "/kvtest-a/", ".bashrc", "", "", FileName::kFile, false},
        {"/kvtest-a/.config.old", "/kvtest-a/.config.old", "/", "/kvtest-a/", ".config", ".old", "", FileName::kFile,
         false},
        {"//kvtest-a///b//c.txt", "/kvtest-a/b/c.txt", "/", "/kvtest-a/b/", "c", ".txt", "", FileName::kFile, false},
        {"/kvtest-a//b//", "/kvtest-a/b/", "/", "/kvtest-a/b/", "", "", "", FileName::kFolder, false},
        // ":" and "\" are ordinary characters of Linux file names.
        {"/kvtest-a/Vol:Folder\\x.aif", "/kvtest-a/Vol:Folder\\x.aif", "/", "/kvtest-a/", "Vol:Folder\\x", ".aif", "",
         FileName::kFile, false},
        {"/kvtest-a/Müsik ünd.wav", "/kvtest-a/Müsik ünd.wav", "/", "/kvtest-a/", "Müsik ünd", ".wav", "",
         FileName::kFile, false},
        {"/kvtest-a/pack.kvc<pictures<logo.png", "/kvtest-a/pack.kvc<pictures<logo.png", "/", "/kvtest-a/", "pack",
         ".kvc", "<pictures<logo.png", FileName::kFile, false},
        {"rel/a.txt", "rel/a.txt", "", "rel/", "a", ".txt", "", FileName::kFile, true},
        {"a.txt", "a.txt", "", "", "a", ".txt", "", FileName::kFile, true},
    };
    const std::string mount = someMountPoint();
    if (!mount.empty()) {
        // The volume is the mount point itself, and the folder path begins at the slash after it.
        cases.push_back({mount, mount + "/", mount, "", "", "", "", FileName::kVolume, false});
        cases.push_back({mount + "/", mount + "/", mount, "", "", "", "", FileName::kVolume, false});
        cases.push_back({mount + "/kvtest-sub/x.mid", mount + "/kvtest-sub/x.mid", mount, "/kvtest-sub/", "x", ".mid",
                         "", FileName::kFile, false});
        cases.push_back({mount + "/x.mid", mount + "/x.mid", mount, "/", "x", ".mid", "", FileName::kFile, false});
        // Only whole components match: "/proc" does not hold "/procfoo".
        cases.push_back({mount + "kvtest/y.wav", mount + "kvtest/y.wav", "/", mount + "kvtest/", "y", ".wav", "",
                         FileName::kFile, false});
    }

    for (const tParseCase& c : cases) {
        SCOPED_TRACE("input: " + c.input);
        FileName name(u8(c.input));
        EXPECT_EQ(name.getFullPath(), u8(c.full));
        EXPECT_EQ(name.getVolume(), u8(c.volume));
        EXPECT_EQ(name.getPath(), u8(c.path));
        EXPECT_EQ(name.getName(), u8(c.name));
        EXPECT_EQ(name.getExtension(), u8(c.extension));
        EXPECT_EQ(name.getSubpath(), u8(c.subpath));
        EXPECT_EQ(name.getMode(), c.mode);
        EXPECT_EQ(name.isIncomplete(), c.incomplete);

        // The system path is the same item, without the container subpath, and reads back.
        const std::string system = name.getSystemPath();
        // The system path drops only the subpath, so "/kvtest-a/pack.kvc<pictures<logo.png" gives
        // "/kvtest-a/pack.kvc".
        EXPECT_EQ(system, c.full.substr(0, c.full.size() - c.subpath.size()));
        // Empty names and names with a subpath have no system path that rebuilds them, so only the
        // others are round-tripped.
        if (c.mode != FileName::kEmpty && c.subpath.empty()) {
            EXPECT_EQ(FileName::fromSystemPath(system).getFullPath(), name.getFullPath());
        }

        // Copies carry every part.
        const FileName copy = name;
        EXPECT_EQ(copy.getFullPath(), name.getFullPath());
        EXPECT_EQ(copy.getMode(), name.getMode());
        EXPECT_EQ(copy.getType(), name.getType());
    }
}

TEST(FileNameTest, RefusesInvalidTextAndStrictModeRefusesIncompleteNames)
{
    FileName name(String(u"/kvtest-a/b.txt"));
    const WChar withZero[] = {u'/', u'a', 0, u'b'};
    // A zero character fails init and also clears the name held before.
    EXPECT_FALSE(name.init(String(std::u16string_view(withZero, 4))));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_TRUE(name.getFullPath().empty());

    const WChar loneSurrogate[] = {u'/', 0xD800, u'x'};
    EXPECT_FALSE(name.init(String(std::u16string_view(loneSurrogate, 3))));
    EXPECT_TRUE(name.isEmpty());

    EXPECT_FALSE(name.init(String(u"/kvtest-a/<sub"))); // a subpath needs a container file
    // Passing false is the strict mode: relative and empty names are refused, while absolute names
    // and the root are taken.
    EXPECT_FALSE(name.init(String(u"rel/a.txt"), false));
    EXPECT_FALSE(name.init(String(u"a.txt"), false));
    EXPECT_FALSE(name.init(String(), false));
    EXPECT_TRUE(name.init(String(u"/kvtest-a/a.txt"), false));
    EXPECT_TRUE(name.init(String(u"/"), false));

    EXPECT_TRUE(FileName::fromSystemPath("/a\xC3(b.txt").isEmpty()); // not UTF-8
    EXPECT_TRUE(FileName::fromSystemPath(std::string("/a\0b", 4)).isEmpty());
    EXPECT_TRUE(FileName().getSystemPath().empty());
}

TEST(FileNameTest, SettersRebuildTheFullPath)
{
    FileName name(String(u"/kvtest-a/docs/"));
    ASSERT_TRUE(name.isFolder());

    // Naming a folder turns it into a file inside it, and the type determined for the folder no
    // longer applies.
    ASSERT_TRUE(name.setName(String(u"Manual.pdf")));
    EXPECT_EQ(name.getFullPath(), String(u"/kvtest-a/docs/Manual.pdf"));
    EXPECT_TRUE(name.isFile());
    EXPECT_EQ(name.getType(), nullptr); // the folder's type is forgotten

    // The extension is given without its dot; kWithoutExtension replaces the name and keeps
    // ".txt".
    ASSERT_TRUE(name.setExtension(String(u"txt")));
    EXPECT_EQ(name.getFullPath(), String(u"/kvtest-a/docs/Manual.txt"));
    ASSERT_TRUE(name.setName(String(u"Guide"), FileName::kWithoutExtension));
    EXPECT_EQ(name.getFullPath(), String(u"/kvtest-a/docs/Guide.txt"));
    // A slash, an empty name or a multi-part extension is refused, and the full path stays as it
    // was.
    EXPECT_FALSE(name.setName(String(u"a/b.txt")));
    EXPECT_FALSE(name.setName(String()));
    EXPECT_FALSE(name.setExtension(String(u".tar.gz")));
    EXPECT_EQ(name.getFullPath(), String(u"/kvtest-a/docs/Guide.txt"));

    // setPath collapses repeated slashes and supplies the folder path's closing slash.
    ASSERT_TRUE(name.setPath(String(u"/kvtest-b//other")));
    EXPECT_EQ(name.getFullPath(), String(u"/kvtest-b/other/Guide.txt"));
    EXPECT_EQ(name.getPath(), String(u"/kvtest-b/other/"));
    ASSERT_TRUE(name.setPath(String(u"/kvtest-c/"), FileName::kWithoutVolume));
    EXPECT_EQ(name.getFullPath(), String(u"/kvtest-c/Guide.txt"));

    // With determination on, the uppercase JPG extension still maps to the JPEG type.
    ASSERT_TRUE(name.setNameExt(String(u"photo.JPG"), true));
    EXPECT_EQ(name.getType(), FileTypeManager::getStdType(FileTypeManager::kFileTypeJPEG));

    FileName root(String(u"/"));
    ASSERT_TRUE(root.setName(String(u"kvtest.wav")));
    EXPECT_EQ(root.getFullPath(), String(u"/kvtest.wav"));
    EXPECT_EQ(root.getPath(), String(u"/"));

    // Giving the root volume a path turns it into a folder.
    FileName volume(String(u"/"));
    ASSERT_TRUE(volume.setPath(String(u"/kvtest-d/")));
    EXPECT_TRUE(volume.isFolder());
    EXPECT_EQ(volume.getFullPath(), String(u"/kvtest-d/"));

    FileName parent;
    // getParent steps from a file to its folder, from a folder to the one above, and from a top
    // folder to the volume, and it fails at the root.
    ASSERT_TRUE(FileName(String(u"/kvtest-a/b/c.txt")).getParent(parent));
    EXPECT_EQ(parent.getFullPath(), String(u"/kvtest-a/b/"));
    ASSERT_TRUE(FileName(String(u"/kvtest-a/b/")).getParent(parent));
    EXPECT_EQ(parent.getFullPath(), String(u"/kvtest-a/"));
    ASSERT_TRUE(FileName(String(u"/kvtest-a/")).getParent(parent));
    EXPECT_TRUE(parent.isVolume());
    EXPECT_FALSE(FileName(String(u"/")).getParent(parent));
}

TEST(FileNameTest, NormalizeAndStripSubpath)
{
    struct
    {
        const char16_t* input;
        FileName::eMode mode;
        const char16_t* expected;
    } cases[] = {
        {u"//a///b", FileName::kFolder, u"/a/b/"},
        {u"/a/b/", FileName::kFile, u"/a/b"},
        {u"/", FileName::kFile, u"/"},
        {u"", FileName::kFolder, u""},
    };
    // Folder mode collapses slashes and adds a closing one, and file mode drops the closing one
    // except for the root; empty text stays empty.
    for (const auto& c : cases) {
        String text(c.input);
        FileName::normalize(text, c.mode);
        EXPECT_EQ(text, String(c.expected)) << std::string(String(c.input).toUTF8());
    }

    String subpath;
    // The split is taken after the last slash, so the "<" in the folder "r<x" does not start the
    // subpath.
    EXPECT_EQ(FileName::stripSubpath(String(u"/r<x/pack.kvc<a<b"), subpath), String(u"/r<x/pack.kvc"));
    EXPECT_EQ(subpath, String(u"<a<b"));
    EXPECT_EQ(FileName::stripSubpath(String(u"/r/plain.png"), subpath), String(u"/r/plain.png"));
    EXPECT_TRUE(subpath.empty());
}

TEST(FileMountTableTest, ParsesMountInfoStrictly)
{
    // Lines follow the mountinfo layout, with the mount point as the fifth field and the optional
    // fields ended by a lone "-". Octal escapes decode \040 to a space, \011 to a tab and \134 to
    // a backslash.
    const std::string text = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                             "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                             "40 28 8:1 / /media/My\\040Disk rw shared:5 - vfat /dev/sdb1 rw\n"
                             "41 28 8:2 / /media/tab\\011and\\134slash rw - ext4 /dev/sdb2 rw\n"
                             "42 28 8:3 / /media/bad\\x20escape rw - ext4 /dev/sdb3 rw\n"
                             "43 28 8:4 / /media/zero\\000byte rw - ext4 /dev/sdb4 rw\n"
                             "44 28 8:5 / /media/cut\\04 rw - ext4 /dev/sdb5 rw\n"
                             "45 28 8:6 / relative rw - ext4 /dev/sdb6 rw\n"
                             "garbage line\n"
                             "46 28 8:7 / /media/noseparator rw ext4 /dev/sdb7 rw\n"
                             "47 22 0:21 / /proc rw,relatime - proc proc rw\n";
    MountTable::tMountPoints mounts;
    ASSERT_TRUE(MountTable::parseMountInfo(text, mounts));
    // Lines with a non-octal, zero or cut-short escape, a relative mount point, too few fields or
    // no separator are left out, and the second /proc is listed only once.
    EXPECT_EQ(mounts, (MountTable::tMountPoints{"/proc", "/", "/media/My Disk", "/media/tab\tand\\slash"}));

    // With no usable line the parse fails and leaves the output empty.
    EXPECT_FALSE(MountTable::parseMountInfo("nothing useful\n", mounts));
    EXPECT_TRUE(mounts.empty());

    const MountTable::tMountPoints table = {"/", "/media/disk", "/media"};
    // findVolume returns the length of the longest mount point that matches whole components: 11
    // for "/media/disk", 6 for "/media" when the next component is disk2, 1 for the root, and 0
    // for a relative path.
    EXPECT_EQ(MountTable::findVolume("/media/disk/a", table), 11u);
    EXPECT_EQ(MountTable::findVolume("/media/disk", table), 11u);
    EXPECT_EQ(MountTable::findVolume("/media/disk2/a", table), 6u);
    EXPECT_EQ(MountTable::findVolume("/mediax", table), 1u);
    EXPECT_EQ(MountTable::findVolume("relative/a", table), 0u);
}

} // namespace
} // namespace KV::GP
