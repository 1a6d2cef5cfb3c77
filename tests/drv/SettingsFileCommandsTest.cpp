// File > Save Settings / Load Settings on the panel over a scripted interface, with a chooser
// that answers what the test says, and real files in a temporary folder.

#include "PanelTestSupport.h"

#include "drv/audioclient/SettingsFile.h"
#include "drv/gui/SettingsFileCommands.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <fstream>
#include <optional>

namespace KV::DRV::GUI::Test {
namespace {

using Strings = std::vector<std::string>;
using AudioClient::SettingsFile;
using AudioClient::tConfigurationValues;

// The user's side of the dialog: the test says which file was chosen, or that it was
// cancelled, after the command opened it.
class ScriptedChooser : public UIA::FileChooser
{
public:
    // Accepts one dialog at a time: while a request is unanswered it returns false and records
    // nothing. Each accepted request is kept in `requests`, so tests can check the action,
    // extension and starting folder the command asked for.
    bool choose(const tRequest& request, tDone done) override
    {
        if (m_done)
            return false;
        requests.push_back(request);
        m_done = std::move(done);
        return true;
    }
    // The dialog counts as open exactly while a completion callback is held, so only answer()
    // closes it.
    bool isOpen() const override { return static_cast<bool>(m_done); }
    // Finishes the open dialog with a path, or with std::nullopt for a cancel. It must follow an
    // accepted choose(): with no callback held, calling the empty std::function throws
    // std::bad_function_call.
    void answer(std::optional<std::string> path)
    {
        // The callback is taken out and the member cleared before it runs, so the dialog already
        // reads as closed inside it and the command could open its next dialog from there. A
        // moved-from std::function is only valid but unspecified, hence the explicit nullptr.
        tDone done = std::move(m_done);
        m_done = nullptr;
        done(std::move(path));
    }
    std::vector<tRequest> requests;

private:
    tDone m_done;
};

// Serves two purposes: it is the exact text expected when the current page is saved, compared byte
// for byte, and it is the file the load tests read. Its seventh line, channel 3's input mode, is
// the one the refused-file test spoils.
constexpr const char* kGigFile = "# Corvid Deck settings\n"
                                 "[Corvid Deck Settings]\n"
                                 "FormatVersion=1\n"
                                 "Product=Corvid Deck\n"
                                 "\n"
                                 "[Channel 3]\n"
                                 "InputMode=phono\n"
                                 "DirectThru=true\n"
                                 "\n"
                                 "[Channel 5]\n"
                                 "InputMode=line\n"
                                 "DirectThru=false\n";

class SettingsFileMenu : public PanelFixture
{
protected:
    // The delivery answers the interface's first reads, so values are known before the commands
    // are built over the panel.
    void startConnected()
    {
        start();
        device.deliver();
        align();
        commands.emplace(*panel, chooser);
    }
    // The lock is asserted because the load tests rely on it: a load must unlock the page, and a
    // refused one must leave it locked.
    void showStartupPage()
    {
        click(*tab().getStartupButton());
        device.deliver();
        align();
        ASSERT_TRUE(tab().isLocked());
    }
    // The gig file loaded on the startup page, its writes answered: the edit waits for SAVE.
    void loadGigOnTheStartupPage()
    {
        showStartupPage();
        write("gig.corvid", kGigFile);
        loadFrom(dir.path("gig.corvid"));
        device.deliver();
        device.deliver();
        align();
    }
    // If no dialog opens, the fatal assertion returns from this helper before answer() is reached,
    // and the calling test goes on with the failure recorded.
    void saveAs(const std::string& path)
    {
        ASSERT_TRUE(commands->save());
        chooser.answer(path);
        align();
    }
    void loadFrom(const std::string& path)
    {
        ASSERT_TRUE(commands->load());
        chooser.answer(path);
        align();
    }
    // The stream is a temporary, so the file is flushed and closed before the next statement.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir.path(name)) << text; }
    std::string barText() { return infoBar().getMessageText().toUTF8(); }
    // Parses a file the way a load would; only the values are compared, and the error text is
    // discarded.
    static std::optional<tConfigurationValues> read(const std::string& path)
    {
        std::string error;
        return SettingsFile::load(path, error);
    }
    // Channel 3 phono with Direct Thru, channel 5 line without: the file above.
    static tConfigurationValues gig()
    {
        tConfigurationValues v;
        v.channels[0].inputMode = AudioClient::eInputModePhono;
        v.channels[0].directThru = true;
        return v;
    }

    KV::Test::TempFolder dir;
    ScriptedChooser chooser;
    // Empty until the panel exists: it is built over *panel after start(), in startConnected or by
    // the test itself.
    std::optional<SettingsFileCommands> commands;
};

TEST_F(SettingsFileMenu, SaveWritesTheConfigurationOfTheShownPage)
{
    // Different on every page, so a file of the wrong configuration shows.
    device.config[0][3] = {true, false}; // current: 3 phono + thru, 5 line
    device.config[1][5] = {true, false}; // startup: 3 line, 5 phono + thru
    // The stored startup values equal the startup configuration the interface holds, so the two
    // agree at start.
    device.flash = device.config[1];
    startConnected();

    // The current page is shown first, so this file must equal kGigFile exactly, and the bar names
    // the file without its folder.
    saveAs(dir.path("current.corvid"));
    EXPECT_EQ(chooser.requests.back().action, UIA::FileChooser::eAction::eSave);
    EXPECT_EQ(chooser.requests.back().extension, "corvid");
    EXPECT_EQ(KV::Test::readFile(dir.path("current.corvid")), kGigFile);
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgSettingsSaved);
    EXPECT_EQ(barText(), "Settings saved to current.corvid.");

    showStartupPage();
    // The startup file is read back rather than compared as text; channels[1] holds channel 5, the
    // file's second channel section.
    saveAs(dir.path("startup.corvid"));
    tConfigurationValues startup;
    startup.channels[1].inputMode = AudioClient::eInputModePhono;
    startup.channels[1].directThru = true;
    EXPECT_EQ(read(dir.path("startup.corvid")), startup);
    // Saving reads nothing new and writes nothing to the interface.
    EXPECT_TRUE(device.writes().empty());
    EXPECT_TRUE(tab().isLocked());
}

TEST_F(SettingsFileMenu, SaveWithAnUnknownValueWritesNothing)
{
    start(); // nothing answered yet: every value is unknown
    // Built by hand because startConnected would deliver the answers and make the values known.
    commands.emplace(*panel, chooser);
    write("old.corvid", "keep me");
    saveAs(dir.path("old.corvid"));
    EXPECT_EQ(KV::Test::readFile(dir.path("old.corvid")), "keep me");
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgSettingsUnknown);

    // One value left unknown by a failed write is enough.
    device.deliver();
    device.writeResults.push_back(eResult::eStall);
    settings.setDirectThru(AudioClient::eSettingCurrent, 5, true);
    device.deliver();
    saveAs(dir.path("new.corvid"));
    // Refused before any file is opened: the path is not even created.
    EXPECT_FALSE(std::filesystem::exists(dir.path("new.corvid")));
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgSettingsUnknown);
}

TEST_F(SettingsFileMenu, FailedWriteIsSaidWithTheFileName)
{
    startConnected();
    // The folder does not exist, so writing fails; the bar must still name the file.
    saveAs(dir.path("no-such-folder/gig.corvid"));
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgSettingsWriteFailed);
    EXPECT_EQ(infoBar().getState(), InfoBar::eStateError);
    EXPECT_NE(barText().find("gig.corvid"), std::string::npos) << barText();
}

TEST_F(SettingsFileMenu, LoadOnTheCurrentPageAppliesTheFileAtOnce)
{
    startConnected();
    write("gig.corvid", kGigFile);
    loadFrom(dir.path("gig.corvid"));
    EXPECT_EQ(chooser.requests.back().action, UIA::FileChooser::eAction::eOpen);
    // One mode write and one Direct Thru write per file section, in file order, all to
    // configuration 0, the current page, before any answer comes back.
    EXPECT_EQ(device.writes(), (Strings{"mode 0 3 phono", "dt 0 3 on", "mode 0 5 line", "dt 0 5 off"}));
    const auto* thru3 = settings.element(AudioClient::eSettingCurrent, 3, AudioClient::eSettingKind::eDirectThru);
    EXPECT_TRUE(thru3->isPending());
    // While a write is pending, value() still holds the last confirmed state, not the loaded one.
    EXPECT_EQ(thru3->value(), 0) << "shown as confirmed before the interface took it";
    EXPECT_EQ(barText(), "Settings loaded from gig.corvid.");

    device.deliver();
    align();
    EXPECT_FALSE(thru3->isPending());
    EXPECT_EQ(shown(0), "on phono");
    EXPECT_EQ(shown(1), "off line");
    EXPECT_EQ((ScriptedDevice::tChannelState{true, false}), device.config[0][3]);
    // A load on the current page never touches the stored startup configuration.
    EXPECT_EQ(device.flash, device.config[1]) << "the startup configuration stays as it was";
}

TEST_F(SettingsFileMenu, LoadOnTheStartupPageUnlocksItAndCancelTakesItBack)
{
    startConnected();
    showStartupPage();
    // Snapshot taken so the test can check that CANCEL brings the startup configuration back to
    // it.
    const auto before = device.config[1];
    write("gig.corvid", kGigFile);
    loadFrom(dir.path("gig.corvid"));
    EXPECT_TRUE(tab().isEditingStartup());
    EXPECT_EQ(infoBar().getState(), InfoBar::eStateUnlocked) << "SAVE and CANCEL stay within reach";
    device.deliver();
    device.deliver();
    align();
    EXPECT_EQ(shown(0), "on phono");
    // The loaded values go to the live startup configuration at once; flash waits for SAVE.
    EXPECT_EQ((ScriptedDevice::tChannelState{true, false}), device.config[1][3]);
    EXPECT_EQ(device.flash, before) << "nothing stored before SAVE";

    tab().onCancel();
    device.deliver();
    device.deliver();
    align();
    EXPECT_EQ(device.config[1], before);
    EXPECT_FALSE(tab().isEditingStartup());
}

TEST_F(SettingsFileMenu, LoadOnTheStartupPageThenSaveStoresTheFile)
{
    startConnected();
    loadGigOnTheStartupPage();
    tab().onSave();
    device.deliver();
    device.deliver();
    align();
    // Only SAVE moves the loaded values into flash, channel 3 and channel 5 as kGigFile gives
    // them.
    EXPECT_EQ((ScriptedDevice::tChannelState{true, false}), device.flash[3]);
    EXPECT_EQ((ScriptedDevice::tChannelState{false, true}), device.flash[5]);
}

TEST_F(SettingsFileMenu, LoadWhileStoringOrUnpluggedWritesNothingAndTheBarSaysWhy)
{
    startConnected();
    loadGigOnTheStartupPage();
    tab().onSave(); // the store is on its way, not answered yet
    std::string other = kGigFile;
    // Replaces the 14 characters of "InputMode=line", so channel 5 becomes phono. The differing
    // file is what lets the final check tell which file the store holds.
    other.replace(other.find("InputMode=line"), 14, "InputMode=phono");
    write("other.corvid", other);
    // Clearing the log leaves only writes caused by the second load.
    device.log.clear();
    loadFrom(dir.path("other.corvid"));
    EXPECT_TRUE(device.writes().empty());
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgSettingsNotLoaded);
    EXPECT_NE(barText().find("other.corvid"), std::string::npos) << barText();
    device.deliver();
    device.deliver();
    align();
    EXPECT_EQ((ScriptedDevice::tChannelState{false, true}), device.flash[5]) << "the store holds the first file";

    // With the interface gone, the same load is refused again, and the bar gives the missing
    // interface as the reason.
    plug(false);
    device.log.clear();
    loadFrom(dir.path("other.corvid"));
    EXPECT_TRUE(device.writes().empty());
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgNotFound) << "the missing interface is what the bar says";
}

TEST_F(SettingsFileMenu, RefusedFileChangesNothingAndTheBarNamesTheLine)
{
    startConnected();
    std::string bad = kGigFile;
    bad.replace(bad.find("InputMode=phono"), 15, "InputMode=mic");
    write("bad.corvid", bad);
    // The current page runs first because showStartupPage switches the page for the rest of the
    // test; the log is cleared on each pass.
    for (const bool startupPage : {false, true}) {
        SCOPED_TRACE(startupPage ? "startup page" : "current page");
        if (startupPage)
            showStartupPage();
        device.log.clear();
        loadFrom(dir.path("bad.corvid"));
        EXPECT_TRUE(device.writes().empty());
        EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgSettingsRefused);
        EXPECT_NE(barText().find("bad.corvid:7:"), std::string::npos) << barText();
        if (startupPage) {
            EXPECT_TRUE(tab().isLocked()) << "a refused file starts no edit";
        }
    }
}

TEST_F(SettingsFileMenu, CancelledDialogDoesNothingAndOneDialogAtATime)
{
    startConnected();
    ASSERT_TRUE(commands->load());
    // Load's dialog is still unanswered, so save is turned down.
    EXPECT_FALSE(commands->save());
    chooser.answer(std::nullopt);
    EXPECT_TRUE(device.writes().empty());
    EXPECT_EQ(infoBar().getMessage(), InfoBar::eMsgCurrentPage);
    // After the cancel the chooser is free again. Cancelling save as well creates no file, so the
    // temporary folder stays empty.
    EXPECT_TRUE(commands->save());
    chooser.answer(std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir()));
}

TEST_F(SettingsFileMenu, EachDialogStartsInTheFolderOfTheLastChosenFile)
{
    startConnected();
    std::filesystem::create_directory(dir.path("gigs"));
    saveAs(dir.path("gigs/club.corvid"));
    loadFrom(dir.path("other.corvid")); // missing: refused, but its folder was chosen
    ASSERT_TRUE(commands->save());
    chooser.answer(std::nullopt);
    // One request each from the first save, the load and this save; the cancelled load below adds
    // a fourth.
    ASSERT_EQ(chooser.requests.size(), 3u);
    EXPECT_EQ(chooser.requests[0].folder, "") << "the chooser's own default the first time";
    EXPECT_EQ(chooser.requests[1].folder, dir.path("gigs"));
    // The load named a file in the root, so the next dialog starts there even though that file was
    // refused.
    EXPECT_EQ(chooser.requests[2].folder, dir.root());
    ASSERT_TRUE(commands->load());
    EXPECT_EQ(chooser.requests.back().folder, dir.root()) << "a cancelled dialog moves nothing";
    chooser.answer(std::nullopt);
}

} // namespace
} // namespace KV::DRV::GUI::Test
