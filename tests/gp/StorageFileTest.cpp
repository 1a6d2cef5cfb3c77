/*
 * Tests FileStorage, FileStream and a RangeLimitingStorage laid over a file, all against real
 * files in a temporary folder. The fixture turns leaf names into paths under that folder and can
 * ask FileTypeManager to set their type. It also reads and writes files directly, so a test can
 * check what the storage calls left on disk. The tests cover write opens that are refused and must
 * create nothing, reading and update modes, size counting while writing, seek bounds with the
 * error state that sticks, a window over part of a file, and the close-on-exec flag of the open
 * descriptor.
 */
#include "gp/src/Files/FileName.h"
#include "gp/src/Files/FileTypeManager.h"
#include "gp/src/Storage/FileStorage.h"
#include "gp/src/Storage/FileStream.h"
#include "gp/src/Storage/RangeLimitingStorage.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using KV::GP::FileName;
using KV::GP::FileStorage;
using KV::GP::FileStream;
using KV::GP::FileTypeManager;
using KV::GP::IStorage;
using KV::GP::RangeLimitingStorage;

namespace {

class StorageFile : public ::testing::Test
{
protected:
    std::string pathOf(const std::string& leaf) const { return folder.path(leaf); }
    // Calls determineType so the name carries a type. The untyped case below shows that a write
    // open refuses a name without this step.
    FileName typedName(const std::string& leaf) const
    {
        FileName name = FileName::fromSystemPath(pathOf(leaf));
        FileTypeManager::determineType(name);
        return name;
    }
    void put(const std::string& leaf, const std::string& content) const { folder.writeFile(leaf, content); }
    std::string contentOf(const std::string& leaf) const { return folder.readFile(leaf); }
    // Checked after each refused open, to prove that no file or subfolder was created.
    bool folderIsEmpty() const { return std::filesystem::is_empty(folder.root()); }

    KV::Test::TempFolder folder;
};

// Every refused write open must leave the folder as it was.
TEST_F(StorageFile, WriteOpenRefusesNamesThatAreNotTypedFilesAndCreatesNothing)
{
    FileName unknownType = FileName::fromSystemPath(pathOf("data.nosuchext"));
    FileTypeManager::determineType(unknownType);
    // Same extension as a name built by typedName, but determineType is never called on it. The
    // missing type step is therefore the only difference.
    FileName untyped = FileName::fromSystemPath(pathOf("picture.png"));
    const FileName cases[] = {
        FileName::fromSystemPath(pathOf("sub/")), // a folder
        unknownType,
        untyped,                       // type not determined
        typedName("archive.png<item"), // an item inside a container
    };
    for (const FileName& name : cases) {
        SCOPED_TRACE(name.getFullPath().toUTF8());
        FileStorage storage;
        EXPECT_FALSE(storage.open(name, IStorage::kAccessWrite));
        EXPECT_FALSE(storage.isOpen());
        EXPECT_TRUE(folderIsEmpty());
    }
    FileStorage storage;
    // Even a properly typed name is refused when the access mode is the raw value 4, and nothing
    // is created.
    EXPECT_FALSE(storage.open(typedName("a.png"), static_cast<IStorage::eAccessMode>(4)));
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(StorageFile, ReadOpenOfAMissingFileFailsAndStaysClosed)
{
    FileStorage storage;
    EXPECT_FALSE(storage.open(typedName("missing.png"), IStorage::kAccessRead));
    EXPECT_FALSE(storage.isOpen());
    // A closed storage reports position -1 and size 0.
    EXPECT_EQ(storage.getPos64(), -1);
    EXPECT_EQ(storage.getFileSize(), 0);
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(StorageFile, UpdateKeepsTheContentAndSwitchesBetweenReadingAndWriting)
{
    put("data.bin", "abcdef");
    FileStorage storage;
    ASSERT_TRUE(storage.open(FileName::fromSystemPath(pathOf("data.bin")), IStorage::kAccessReadWrite));
    EXPECT_EQ(storage.getFileSize(), 6);
    char head[3] = {};
    EXPECT_EQ(storage.read(head, 3), 3u);
    // After reading "abc" the position is 3, so this overwrites "de" and leaves the position at 5.
    // The next read takes 'f', and the write that follows appends "gh", giving "abcXYfgh".
    EXPECT_EQ(storage.write("XY", 2), 2u);
    EXPECT_EQ(storage.getPos64(), 5);
    char rest[1] = {};
    EXPECT_EQ(storage.read(rest, 1), 1u);
    EXPECT_EQ(rest[0], 'f');
    // A read that takes exactly the last byte sets AtEnd, not Error.
    EXPECT_EQ(storage.getState(), IStorage::kStateAtEnd);
    EXPECT_EQ(storage.write("gh", 2), 2u);
    storage.close();
    EXPECT_EQ(contentOf("data.bin"), "abcXYfgh");

    // A missing file is created for update, whatever its type.
    ASSERT_TRUE(storage.open(FileName::fromSystemPath(pathOf("new.bin")), IStorage::kAccessReadWrite));
    EXPECT_EQ(storage.getFileSize(), 0);
    // The file exists on disk right after the open, before anything is written.
    EXPECT_TRUE(std::filesystem::exists(pathOf("new.bin")));
}

TEST_F(StorageFile, SizeInWriteModeCountsBufferedBytes)
{
    FileStorage storage;
    ASSERT_TRUE(storage.open(typedName("out.png"), IStorage::kAccessWrite));
    EXPECT_EQ(storage.write("0123456789", 10), 10u);
    // The ten bytes count toward the size before any flush, so a seek from the end gives 10 - 4 =
    // 6.
    EXPECT_EQ(storage.getFileSize(), 10);
    EXPECT_TRUE(storage.seek64(-4, IStorage::kSeekEnd));
    EXPECT_EQ(storage.getPos64(), 6);
    EXPECT_TRUE(storage.flush());
    storage.close();
    // Once closed, the storage reports size 0, while the file on disk holds all ten bytes.
    EXPECT_EQ(storage.getFileSize(), 0);
    EXPECT_EQ(contentOf("out.png"), "0123456789");
}

TEST_F(StorageFile, SeeksInAReadOnlyFileStayInsideIt)
{
    put("ten.bin", "0123456789");
    FileStorage storage;
    ASSERT_TRUE(storage.open(FileName::fromSystemPath(pathOf("ten.bin")), IStorage::kAccessRead));
    ASSERT_TRUE(storage.seek64(4, IStorage::kSeekStart));
    // Offset 11 lies past the 10-byte file, so the seek is refused, the state becomes Error and
    // the position stays at 4.
    EXPECT_FALSE(storage.seek64(11, IStorage::kSeekStart));
    EXPECT_EQ(storage.getState(), IStorage::kStateError);
    EXPECT_EQ(storage.getPos64(), 4);
    EXPECT_FALSE(storage.seek64(1, IStorage::kSeekCurrent)); // refused while in error
    // 10 - 11 = -1 lies before the start.
    EXPECT_FALSE(storage.seek64(-11, IStorage::kSeekEnd));

    // An absolute seek to exactly the size is allowed, and it clears the Error state.
    EXPECT_TRUE(storage.seek64(10, IStorage::kSeekStart));
    EXPECT_EQ(storage.getState(), IStorage::kStateAtEnd);
    // 10 - 3 = 7.
    EXPECT_TRUE(storage.seek64(-3, IStorage::kSeekCurrent));
    EXPECT_EQ(storage.getState(), IStorage::kStateGood); // away from the end again
    EXPECT_EQ(storage.write("x", 1), 0u);                // a read-only file is not written
    EXPECT_EQ(storage.getState(), IStorage::kStateError);
    EXPECT_EQ(contentOf("ten.bin"), "0123456789");
}

// A window over a file: the way items inside container files are read.
TEST_F(StorageFile, WindowOverAFileEndsAtItsLength)
{
    put("container.bin", "headerITEMtrailer");
    // Allocated with new and handed to init with ownership set to true, so the window is
    // responsible for it and the test never deletes it.
    auto* file = new FileStorage;
    ASSERT_TRUE(file->open(FileName::fromSystemPath(pathOf("container.bin")), IStorage::kAccessRead));
    // The underlying position must lie inside the window for init to succeed, so the file is moved
    // to the window's start first.
    ASSERT_TRUE(file->seek64(6, IStorage::kSeekStart));
    RangeLimitingStorage item;
    // Start 6 and length 4 cover exactly "ITEM" inside "headerITEMtrailer".
    ASSERT_TRUE(item.init(6, 4, file, true));
    char out[8] = {};
    EXPECT_EQ(item.read(out, 8), 4u);
    EXPECT_EQ(std::string(out, 4), "ITEM");
    // Eight bytes were asked for and only four exist, so the short read is an error.
    EXPECT_EQ(item.getState(), IStorage::kStateError);
    // -4 from the window's end is window offset 0. The seek succeeds and clears the error.
    EXPECT_TRUE(item.seek64(-4, IStorage::kSeekEnd));
    EXPECT_EQ(item.read(out, 4), 4u);
    EXPECT_EQ(item.getState(), IStorage::kStateAtEnd);
}

// Programs started by the panel must not inherit its open files.
TEST_F(StorageFile, DescriptorIsClosedOnExec)
{
    put("cloexec.bin", "x");
    FileStream stream;
    ASSERT_TRUE(stream.open(FileName::fromSystemPath(pathOf("cloexec.bin")), IStorage::kAccessRead));
    // canonical resolves any symbolic links in the temporary path, so it can match the targets
    // that /proc/self/fd reports.
    const std::string target = std::filesystem::canonical(pathOf("cloexec.bin")).string();
    int found = 0;
    // On Linux each entry of /proc/self/fd is a symbolic link from a descriptor number to what
    // that descriptor refers to.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        char link[PATH_MAX] = {};
        // readlink does not add a terminating NUL, so only the n bytes it returns are compared.
        const ssize_t n = ::readlink(entry.path().c_str(), link, sizeof link - 1);
        if (n <= 0 || target != std::string(link, static_cast<std::size_t>(n)))
            continue;
        const int fd = std::stoi(entry.path().filename().string());
        // F_GETFD returns the descriptor flags. FD_CLOEXEC set means the descriptor closes when a
        // new program is executed.
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ++found;
    }
    // Exactly one descriptor refers to the file. The iterator's own descriptor points at the
    // /proc/self/fd folder instead.
    EXPECT_EQ(found, 1);
    // The stream still reads normally after the descriptor was inspected.
    EXPECT_EQ(stream.readU8(), 'x');
}

} // namespace
