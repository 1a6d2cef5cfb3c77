/*
 * Tests FileManager against the real file system in temporary folders: existence and size through
 * links, file creation rules that depend on a determined type, user folders derived from HOME, XDG
 * variables and a user-dirs file, and the folders around the running program. ScopedEnvironment
 * lets the user-folder test change environment variables for its duration, and nameOf builds names
 * from system paths, with their type determined only on request.
 */
#include "gp/src/Files/FileManager.h"
#include "gp/src/Files/FileTypeManager.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace KV::GP {
namespace {

using KV::Test::ScopedEnvironment;
using KV::Test::TempFolder;

FileName nameOf(const std::string& path, bool determineType = false)
{
    // Types are determined only when asked for, so createFile can be tried both with and without a
    // type.
    FileName name = FileName::fromSystemPath(path);
    if (determineType)
        FileTypeManager::determineType(name);
    return name;
}

TEST(FileManagerTest, ExistsAndSizeInARealFolder)
{
    TempFolder folder;
    folder.writeFile("five.txt", "12345");
    std::filesystem::create_directory(folder.path("sub"));
    // One link points at the 5-byte file and one at a name that never exists, so links are
    // followed and a dangling link is neither a file nor a folder.
    std::filesystem::create_symlink(folder.path("five.txt"), folder.path("link.txt"));
    std::filesystem::create_symlink(folder.path("gone.txt"), folder.path("dangling.txt"));

    const struct
    {
        const char* relative;
        bool isFile;
        bool isDir;
        std::uint64_t size;
    } cases[] = {
        {"five.txt", true, false, 5},       {"sub/", false, true, 0},          {"sub", false, true, 0},
        {"link.txt", true, false, 5},       {"dangling.txt", false, false, 0}, {"missing.txt", false, false, 0},
        {"five.txt<item", false, false, 0}, // a container subpath: not readable yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const FileName name = nameOf(folder.path(c.relative));
        ASSERT_FALSE(name.isEmpty());
        EXPECT_EQ(FileManager::existsFile(name), c.isFile);
        EXPECT_EQ(FileManager::existsDir(name), c.isDir);
        EXPECT_EQ(FileManager::getFileSize(name), c.size);
    }
    // An empty name is not a file and has no size.
    EXPECT_FALSE(FileManager::existsFile(FileName()));
    EXPECT_EQ(FileManager::getFileSize(FileName()), 0u);

    // The resolved system path goes through the link to the canonical item.
    const FileName link = nameOf(folder.path("link.txt"));
    // getSystemPath(true) resolves through the link and keeps a folder's trailing slash; for a
    // missing item it yields an empty string.
    EXPECT_EQ(link.getSystemPath(true), std::filesystem::canonical(folder.path("five.txt")).string());
    EXPECT_EQ(nameOf(folder.path("sub/../sub/")).getSystemPath(true),
              std::filesystem::canonical(folder.path("sub")).string() + "/");
    EXPECT_TRUE(nameOf(folder.path("missing.txt")).getSystemPath(true).empty());
}

TEST(FileManagerTest, CreateFileNeedsAKnownTypeAndNeverReplaces)
{
    TempFolder folder;

    const FileName xml = nameOf(folder.path("new.xml"), true);
    ASSERT_TRUE(FileManager::createFile(xml));
    EXPECT_TRUE(FileManager::existsFile(xml));
    EXPECT_EQ(FileManager::getFileSize(xml), 0u);

    folder.writeFile("kept.xml", "content");
    // An existing file counts as created and keeps its 7 bytes.
    EXPECT_TRUE(FileManager::createFile(nameOf(folder.path("kept.xml"), true)));
    EXPECT_EQ(FileManager::getFileSize(nameOf(folder.path("kept.xml"))), 7u);

    // Refused, and nothing is made: unknown or undetermined type, folders, a folder in the way.
    const FileName unknown = nameOf(folder.path("what.unknownext"), true);
    EXPECT_EQ(unknown.getType(), FileTypeManager::getStdType(FileTypeManager::kFileTypeUnknown));
    EXPECT_FALSE(FileManager::createFile(unknown));
    // Without determineType the name has no type and is refused, even with a known extension.
    EXPECT_FALSE(FileManager::createFile(nameOf(folder.path("undetermined.xml"))));
    EXPECT_FALSE(FileManager::createFile(nameOf(folder.path("folder/"), true)));
    std::filesystem::create_directory(folder.path("taken.xml"));
    EXPECT_FALSE(FileManager::createFile(nameOf(folder.path("taken.xml"), true)));
    EXPECT_FALSE(FileManager::createFile(nameOf(folder.path("nofolder/x.xml"), true)));

    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++count;
    // Only the items the test made are there, so no refused call created anything.
    EXPECT_EQ(count, 3u); // new.xml, kept.xml, taken.xml
}

TEST(FileManagerTest, UserFoldersFollowTheDesktopSettingsSafely)
{
    TempFolder home;
    ScopedEnvironment env;
    // HOME ends in a slash, which must not double in the results. With XDG_CONFIG_HOME unset the
    // settings are read from HOME/.config, and the relative XDG_DATA_HOME gives way to
    // .local/share.
    env.set("HOME", home.path() + "/");
    env.unset("XDG_CONFIG_HOME");
    env.set("XDG_DATA_HOME", "relative/data"); // not absolute: ignored
    std::filesystem::create_directory(home.path(".config"));
    home.writeFile(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                             "XDG_DOCUMENTS_DIR=\"$HOME/Docs Here\"\n"
                                             "XDG_MUSIC_DIR=\"$(touch /tmp/kv-pwned)\"\n"
                                             "XDG_PICTURES_DIR=\"/srv/pic\\\"s\"\n");

    FileName folder;
    ASSERT_TRUE(FileManager::getUserHomeDir(folder));
    EXPECT_EQ(folder.getSystemPath(), home.path());
    ASSERT_TRUE(FileManager::getUserDocumentsDir(folder));
    EXPECT_EQ(folder.getSystemPath(), home.path("Docs Here/"));
    ASSERT_TRUE(FileManager::getUserMusicDir(folder));
    // The music entry holds a command substitution; it is not taken, and the folder falls back to
    // Music under the home folder.
    EXPECT_EQ(folder.getSystemPath(), home.path("Music/"));
    ASSERT_TRUE(FileManager::getUserPicturesDir(folder));
    // The escaped quote in the pictures entry ends up as a plain quote.
    EXPECT_EQ(folder.getSystemPath(), "/srv/pic\"s/");
    ASSERT_TRUE(FileManager::getSharedProgramFilesDir(folder));
    EXPECT_EQ(folder.getSystemPath(), home.path(".local/share/"));

    // The vendor option makes the maker's folder and the subfolder, levels included.
    ASSERT_TRUE(FileManager::getUserDocumentsDir(folder, true, String(u"Presets/Deck")));
    EXPECT_EQ(folder.getSystemPath(), home.path("Docs Here/Velmora/Presets/Deck/"));
    EXPECT_TRUE(FileManager::existsDir(folder));
    ASSERT_TRUE(FileManager::getSharedProgramFilesDir(folder, true));
    EXPECT_EQ(folder.getSystemPath(), home.path(".local/share/Velmora/"));
    EXPECT_TRUE(FileManager::existsDir(folder));

    const FileName before = folder;
    // Subfolders that climb out or are absolute are refused, leave the output name as it was and
    // create nothing.
    EXPECT_FALSE(FileManager::getUserMusicDir(folder, true, String(u"../escape")));
    EXPECT_FALSE(FileManager::getUserMusicDir(folder, true, String(u"/abs")));
    EXPECT_EQ(folder.getFullPath(), before.getFullPath());
    EXPECT_FALSE(std::filesystem::exists(home.path("escape")));

    // An absolute XDG_DATA_HOME replaces the .local/share default.
    env.set("XDG_DATA_HOME", home.path("data"));
    ASSERT_TRUE(FileManager::getSharedProgramFilesDir(folder));
    EXPECT_EQ(folder.getSystemPath(), home.path("data/"));
}

TEST(FileManagerTest, BundleIsTheFolderOfTheRunningProgram)
{
    // The bundle is compared with the running test program's own path, with links resolved.
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
    FileName bundle, resources, documentation;
    ASSERT_TRUE(FileManager::getBundleDir(bundle));
    EXPECT_TRUE(bundle.isFolder() || bundle.isVolume());
    EXPECT_EQ(bundle.getSystemPath(), exe.parent_path().string() + "/");
    FileName self = bundle;
    ASSERT_TRUE(self.setName(StringUTF8(exe.filename().string())));
    EXPECT_TRUE(FileManager::existsFile(self));

    ASSERT_TRUE(FileManager::getResourcesDir(resources));
    // Resources lies inside the program's folder, and Documentation lies one level up from it.
    EXPECT_EQ(resources.getSystemPath(), exe.parent_path().string() + "/Resources/");
    ASSERT_TRUE(FileManager::getDocumentationDir(documentation));
    EXPECT_EQ(documentation.getSystemPath(), exe.parent_path().parent_path().string() + "/Documentation/");
}

} // namespace
} // namespace KV::GP
