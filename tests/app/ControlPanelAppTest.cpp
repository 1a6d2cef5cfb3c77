// The control panel's application object: command line, help documents and commands.

#include "tests/support/TempFolder.h"
#include "app/ControlPanelApp.h"

#include "gp/src/Common/Init_GP.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace KV::Test {
namespace {

namespace fs = std::filesystem;

TEST(ControlPanelCommandLine, ParseParamTable)
{
    const struct
    {
        std::u16string param;
        bool isFlag;
        bool result;
        std::u16string startTab;
    } cases[] = {
        {u"tab=channels", true, true, u"channels"},
        {u"Tab=channels", true, true, u"before"},
        {u"tab=", true, true, u""},
        {u"tabs", true, true, u"before"},
        {u"verbose", true, true, u"before"},
        {u"tab=channels", false, false, u"before"},
        {u"/home/user/manual.pdf", false, false, u"before"},
    };
    for (const auto& c : cases) {
        ControlPanelApp::tCmdLnInfo info;
        info.m_strStartTab = GP::String(u"before");
        EXPECT_EQ(info.parseParam(reinterpret_cast<const std::uint16_t*>(c.param.c_str()), c.isFlag, true), c.result);
        EXPECT_EQ(info.m_strStartTab.view(), c.startTab);
    }
}

class HelpDocuments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GP::Lib::init(0x4B565454, u"app tests"));
        m_dir = m_temp.dir();
    }
    void TearDown() override { GP::Lib::deInit(); }
    GP::FileName folder() const { return GP::FileName(GP::StringUTF8(m_temp.path())); }
    KV::Test::TempFolder m_temp;
    fs::path m_dir;
};

// Document command ids run from 40005 up to just below Show (40025): the list is cut at 20
// so that no document ever takes the id of Show, Hide or Quit.
TEST_F(HelpDocuments, AtMostTwentyPdfsInNameOrder)
{
    for (int i = 0; i < 25; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Manual %02d.pdf", i);
        std::ofstream(m_dir / name) << "%PDF-1.4\n";
    }
    std::ofstream(m_dir / "notes.txt") << "x";
    fs::create_directory(m_dir / "sub.pdf");
    ControlPanelApp app;
    app.collectHelpDocuments(folder());
    ASSERT_EQ(app.getHelpDocuments().size(), ControlPanelApp::kMaxHelpDocuments);
    EXPECT_EQ(ControlPanelApp::kMaxHelpDocuments, 20u);
    EXPECT_EQ(app.getHelpDocuments().front().getNameExt().view(), u"Manual 00.pdf");
    EXPECT_EQ(app.getHelpDocuments().back().getNameExt().view(), u"Manual 19.pdf");
    for (const auto& doc : app.getHelpDocuments())
        EXPECT_EQ(doc.getType(), nullptr); // no handle of the dropped registration is kept
}

TEST_F(HelpDocuments, MissingFolderLeavesTheListEmpty)
{
    ControlPanelApp app;
    app.collectHelpDocuments(GP::FileName(GP::StringUTF8(m_dir.string() + "/absent/")));
    EXPECT_TRUE(app.getHelpDocuments().empty());
}

// The manual we ship is found where the program looks for it: the Documentation folder
// beside the application folder.
TEST_F(HelpDocuments, TheShippedManualIsAPdf)
{
    ControlPanelApp app;
    app.collectHelpDocuments(GP::FileName(GP::StringUTF8(std::string(KV_APP_DOCUMENTATION_DIR) + "/")));
    ASSERT_FALSE(app.getHelpDocuments().empty());
    std::ifstream in(app.getHelpDocuments().front().getSystemPath(), std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head.substr(0, 5), "%PDF-");
}

// Ids that name no document and unknown ids are left to the base class (not handled).
TEST_F(HelpDocuments, CommandsBeyondTheDocumentsGoToTheBaseClass)
{
    ControlPanelApp app;
    for (int id :
         {int(ControlPanelApp::kCmdOpenDocumentBase), ControlPanelApp::kCmdOpenDocumentBase + 19, 40024, 12345}) {
        UIA::CommandEventData command;
        command.commandId = id;
        EXPECT_FALSE(app.onEvent(UIA::kEvCommand, &command)) << id;
    }
    app.deInit(false);
    app.deInit(false);
}

TEST(ControlPanelActivation, FirstActivationIsSwallowedOnce)
{
    ControlPanelApp app;
    UIA::EmptyEventData none;
    EXPECT_TRUE(app.isFirstActivationPending());
    app.onEvent(UIA::kEvAppActivated, &none);
    EXPECT_FALSE(app.isFirstActivationPending());
    app.onEvent(UIA::kEvAppActivated, &none);
    EXPECT_FALSE(app.isFirstActivationPending());
}

} // namespace
} // namespace KV::Test
