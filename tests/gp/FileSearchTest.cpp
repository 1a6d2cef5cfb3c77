/*
 * Tests FileSearch, which walks one folder and hands back its entries one at a time through
 * findNext. The fixture fills a temporary folder with files, a folder, a hidden file and two
 * symbolic links. Each test builds searches over that folder and compares the names listAll
 * collects against an expected order. The PDF test must start FileTypeManager and register its
 * type before searching, and unregister it afterwards.
 */
#include "gp/src/Files/FileSearch.h"
#include "gp/src/Files/FileTypeManager.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace KV::GP {
namespace {

using KV::Test::TempFolder;

// Drains the search until findNext returns false. Files are recorded by bare name and extension,
// anything else by full path, and when kinds is given it receives the kind reported with each
// item, in the same order.
std::vector<std::string> listAll(FileSearch& search, std::vector<int>* kinds = nullptr)
{
    std::vector<std::string> names;
    FileName item;
    int kind = -1;
    while (search.findNext(item, &kind)) {
        names.push_back((item.isFile() ? item.getNameExt() : item.getFullPath()).toUTF8());
        if (kinds)
            kinds->push_back(kind);
    }
    return names;
}

class FileSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made in an order unlike the sorted one.
        for (const char* name : {"e.txt", "C.pdf", "b.pdf", ".hidden.pdf", "a.pdf", "B.PDF"})
            m_folder.writeFile(name, "x");
        // A folder whose name ends in .pdf, so a type search has to tell it apart from files with
        // that extension.
        std::filesystem::create_directory(m_folder.path("d.pdf"));
        // A link to a real file; the tests expect it to be listed as a file.
        std::filesystem::create_symlink(m_folder.path("a.pdf"), m_folder.path("linked.pdf"));
        // A link whose target does not exist; no listing below expects it.
        std::filesystem::create_symlink(m_folder.path("nowhere.pdf"), m_folder.path("dangling.pdf"));
        m_folderName = FileName::fromSystemPath(m_folder.path());
        // The searches take this name as the place to look, so it must come out as a folder.
        ASSERT_TRUE(m_folderName.isFolder());
    }

    TempFolder m_folder;
    FileName m_folderName;
};

TEST_F(FileSearchTest, FindsFilesOfOneTypeSortedByName)
{
    ASSERT_TRUE(FileTypeManager::init());
    const auto reg = FileTypeManager::beginRegister();
    const FileTypeHandle pdf = FileTypeManager::registerType(reg, String(u"PDF Document"), String(u"PDF Documents"),
                                                             {String(u"pdf")}, {FileTypeManager::makeTypeCode("????")});
    FileTypeManager::endRegister(reg);

    // Flag 0 keeps hidden entries, so .hidden.pdf comes first. The expected order puts B.PDF just
    // before b.pdf and leaves out d.pdf, which is a folder.
    FileSearch search(pdf, m_folderName, 0);
    EXPECT_TRUE(search.isValid());
    std::vector<int> kinds;
    EXPECT_EQ(listAll(search, &kinds),
              (std::vector<std::string>{".hidden.pdf", "a.pdf", "B.PDF", "b.pdf", "C.pdf", "linked.pdf"}));
    EXPECT_EQ(kinds, std::vector<int>(6, FileName::kFile));

    // The items are usable names of the folder's files.
    FileSearch again(pdf, m_folderName, FileSearch::kOptionSkipHidden);
    FileName first;
    ASSERT_TRUE(again.findNext(first));
    EXPECT_EQ(first.getSystemPath(), m_folder.path("a.pdf"));
    EXPECT_EQ(first.getType(), pdf);

    // Unregistering and stopping the manager undoes what the start of this test set up.
    FileTypeManager::unregister(reg);
    FileTypeManager::deInit();
}

TEST_F(FileSearchTest, WithoutTypeListsFilesAndFolders)
{
    // A null type matches every entry, folders included. The folder is listed fifth by its full
    // path with a trailing slash.
    FileSearch all(nullptr, m_folderName, FileSearch::kOptionSkipHidden);
    std::vector<int> kinds;
    const std::string folderText = m_folderName.getFullPath().toUTF8();
    EXPECT_EQ(listAll(all, &kinds), (std::vector<std::string>{"a.pdf", "B.PDF", "b.pdf", "C.pdf", folderText + "d.pdf/",
                                                              "e.txt", "linked.pdf"}));
    EXPECT_EQ(kinds[4], FileName::kFolder);

    // The unknown standard type together with kOptionFilesOnly drops d.pdf, leaving the six
    // visible files, e.txt and the link among them.
    FileSearch filesOnly(FileTypeManager::getStdType(FileTypeManager::kFileTypeUnknown), m_folderName,
                         FileSearch::kOptionSkipHidden | FileSearch::kOptionFilesOnly);
    EXPECT_EQ(listAll(filesOnly).size(), 6u);

    // A folder that does not exist gives an invalid search, whose first findNext already fails.
    FileSearch missing(nullptr, FileName::fromSystemPath(m_folder.path("none/")), 0);
    FileName item;
    EXPECT_FALSE(missing.isValid());
    EXPECT_FALSE(missing.findNext(item));
}

} // namespace
} // namespace KV::GP
