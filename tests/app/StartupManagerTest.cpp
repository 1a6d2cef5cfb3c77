// The start-up preferences on real files: the login entry in a temporary XDG_CONFIG_HOME
// (and a temporary system folder), checked with the desktop's own validator and started the
// way the session starts it, through GLib's desktop-entry reader and launcher.

#include "app/StartupManager.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace KV::Test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEntryName = "com.velmora.CorvidDeckPanel.desktop";

// Where the session looks, both under this test's folder.
class LoginEntryTest : public ::testing::Test
{
protected:
    LoginEntryTest()
    {
        m_env.set("XDG_CONFIG_HOME", m_dir.path("config"));
        m_env.set("XDG_CONFIG_DIRS", m_dir.path("etc-xdg") + ":relative/ignored");
    }

    std::string userEntry() const { return m_dir.path("config/autostart/") + kEntryName; }
    std::string systemEntry() const { return m_dir.path("etc-xdg/autostart/") + kEntryName; }
    std::vector<std::string> userFolder() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& item : fs::directory_iterator(m_dir.path("config/autostart"), ignored))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A stand-in for the installed program: it records the path it was started as.
    std::string installProgram(const std::string& folder)
    {
        const std::string program = folder + "/corvid-deck-panel";
        fs::create_directories(folder);
        m_dir.writeFile(fs::relative(program, m_dir.root()).string(),
                        "#!/bin/sh\nprintf '%s' \"$0\" > \"$KV_TEST_STARTED_AS\"\n");
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    TempFolder m_dir;
    ScopedEnvironment m_env;
};

// What tells a rewritten file from an untouched one: an atomic write makes a new inode.
struct tFileState
{
    ino_t inode = 0;
    std::string content;
    bool operator==(const tFileState&) const = default;
};
tFileState fileState(const std::string& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_ino, readFile(path)};
}

struct tToolResult
{
    int status = -1;
    std::string output;
};
tToolResult runTool(const TempFolder& dir, const std::string& program, std::vector<std::string> args)
{
    ChildProcess child(program, std::move(args), {.out = dir.dir() / "tool.out", .err = dir.dir() / "tool.out"});
    tToolResult result;
    result.status = child.waitExit();
    result.output = readFile(dir.dir() / "tool.out");
    return result;
}

// The value of one key of the entry as GLib's reader gives it, or "<missing>".
std::string entryValue(const std::string& path, const char* key)
{
    GKeyFile* file = g_key_file_new();
    std::string value = "<missing>";
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        if (gchar* v = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr)) {
            value = v;
            g_free(v);
        }
    }
    g_key_file_free(file);
    return value;
}

std::vector<std::string> stderrLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST_F(LoginEntryTest, EnableAndDisableTwiceKeepOneEntryWriteOnlyOnChangeAndLeaveOthersAlone)
{
    const std::string other = m_dir.path("config/autostart/org.example.Other.desktop");
    fs::create_directories(m_dir.path("config/autostart"));
    m_dir.writeFile("config/autostart/org.example.Other.desktop",
                    "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n");
    const tFileState otherBefore = fileState(other);

    StartupManager manager(nullptr, installProgram(m_dir.path("opt/deck")));
    EXPECT_FALSE(manager.getAutostart());

    ASSERT_TRUE(manager.setAutostart(true));
    EXPECT_TRUE(manager.getAutostart());
    EXPECT_EQ(userFolder(), (std::vector<std::string>{kEntryName, "org.example.Other.desktop"}));
    const tFileState enabled = fileState(userEntry());

    ASSERT_TRUE(manager.setAutostart(true));
    EXPECT_TRUE(manager.getAutostart());
    EXPECT_EQ(fileState(userEntry()), enabled) << "enabling again rewrote the entry";
    EXPECT_EQ(userFolder().size(), 2u);

    ASSERT_TRUE(manager.setAutostart(false));
    EXPECT_FALSE(manager.getAutostart());
    EXPECT_EQ(userFolder(), std::vector<std::string>{"org.example.Other.desktop"});

    ASSERT_TRUE(manager.setAutostart(false));
    EXPECT_FALSE(manager.getAutostart());
    EXPECT_EQ(userFolder(), std::vector<std::string>{"org.example.Other.desktop"});

    EXPECT_EQ(fileState(other), otherBefore);
}

// Whatever the install path holds, the entry validates and the session's launcher starts
// exactly that path. The Exec text is checked by hand where the quoting rules are subtle.
TEST_F(LoginEntryTest, ExecStartsExactlyTheInstalledPathWhateverItHolds)
{
    struct tCase
    {
        std::string folder;
        std::string execFragment; // expected inside the Exec line as written to the file
    };
    const std::vector<tCase> cases = {
        {"plain-folder", "Exec=" + m_dir.path("plain-folder/corvid-deck-panel") + "\n"},
        // The key file's own escaping doubles each backslash the quoting wrote.
        {"My \"Deck\" $HOME `id` 100%", "My \\\\\"Deck\\\\\" \\\\$HOME \\\\`id\\\\` 100%%/corvid-deck-panel\"\n"},
        {"back\\slash", "back\\\\\\\\slash/"},
        {"single 'quoted' %u", "single 'quoted' %%u/"},
        {"semi;colon #hash ~tilde (paren) *?|&<>", ""},
        {"percent%only", "percent%%only/corvid-deck-panel\n"},
    };
    const std::string startedAs = m_dir.path("started-as");
    m_env.set("KV_TEST_STARTED_AS", startedAs);
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string program = installProgram(m_dir.path(c.folder));
        StartupManager manager(nullptr, program);
        // The previous case's entry starts another path: the check mark is off, enabling
        // rewrites it.
        EXPECT_FALSE(manager.getAutostart());
        ASSERT_TRUE(manager.setAutostart(true));
        EXPECT_TRUE(manager.getAutostart());

        const std::string text = readFile(userEntry());
        EXPECT_NE(text.find(c.execFragment), std::string::npos) << text;
        const tToolResult validated = runTool(m_dir, KV_DESKTOP_FILE_VALIDATE, {userEntry()});
        EXPECT_EQ(validated.status, 0) << validated.output;

        // The reader's way: the key file's escapes undone, then the shell's quoting, then
        // "%%" for '%'.
        gint argc = 0;
        gchar** argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(entryValue(userEntry(), "Exec").c_str(), &argc, &argv, nullptr));
        std::string parsed = argv[0];
        g_strfreev(argv);
        EXPECT_EQ(argc, 1);
        for (std::size_t at = parsed.find("%%"); at != std::string::npos; at = parsed.find("%%", at + 1))
            parsed.erase(at, 1);
        EXPECT_EQ(parsed, program);

        // GLib looks for the program before it undoes "%%", so it cannot start a path that
        // holds a '%'; every other path is started the way the session starts it.
        if (program.find('%') != std::string::npos)
            continue;
        fs::remove(startedAs);
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(userEntry().c_str());
        ASSERT_NE(info, nullptr) << text;
        GError* error = nullptr;
        EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(info);
        EXPECT_TRUE(waitFor([&] { return readFile(startedAs) == program; }, std::chrono::seconds(20),
                            std::chrono::milliseconds(10)))
            << "started as [" << readFile(startedAs) << "]";
    }
}

TEST_F(LoginEntryTest, SystemEntryIsHiddenForTheUserNeverDeleted)
{
    const std::string program = installProgram(m_dir.path("opt/deck"));
    fs::create_directories(m_dir.path("etc-xdg/autostart"));
    m_dir.writeFile(std::string("etc-xdg/autostart/") + kEntryName,
                    "[Desktop Entry]\nType=Application\nName=Deck\nExec=" + program + "\n");
    const tFileState system = fileState(systemEntry());
    StartupManager manager(nullptr, program);
    EXPECT_TRUE(manager.getAutostart()) << "the system's entry starts this program";
    ASSERT_TRUE(manager.setAutostart(true));
    EXPECT_FALSE(fs::exists(userEntry())) << "nothing to write while the system's entry is in force";

    ASSERT_TRUE(manager.setAutostart(false));
    EXPECT_FALSE(manager.getAutostart());
    EXPECT_EQ(entryValue(userEntry(), "Hidden"), "true");
    EXPECT_EQ(runTool(m_dir, KV_DESKTOP_FILE_VALIDATE, {userEntry()}).status, 0);

    ASSERT_TRUE(manager.setAutostart(true));
    EXPECT_TRUE(manager.getAutostart());
    EXPECT_EQ(entryValue(userEntry(), "Hidden"), "<missing>");
    EXPECT_EQ(fileState(systemEntry()), system);
}

// An entry under our name that the session would not start as this program: the check mark
// is off, and enabling writes a good entry over it.
TEST_F(LoginEntryTest, BrokenHiddenOrStaleEntryOfOursIsReplacedOnEnable)
{
    const std::string program = installProgram(m_dir.path("opt/deck"));
    const std::string head = "[Desktop Entry]\nType=Application\nName=Deck\n";
    const std::vector<std::string> contents = {
        "",
        "not a key file \x01\n",
        head + "Exec=\"" + program + "\n",
        head + "Exec=/usr/local/lib/corvid-deck-panel/CorvidDeckPanel/corvid-deck-panel\n",
        head + "Exec=" + program + "\nHidden=true\n",
        head + "Exec=" + program + "\nX-GNOME-Autostart-enabled=false\n",
        "[Desktop Entry]\nType=Link\nName=Deck\nURL=https://www.velmora.com/\n",
        "[Desktop Entry]\nName=Deck\nExec=" + program + "\n",
    };
    fs::create_directories(m_dir.path("config/autostart"));
    StartupManager manager(nullptr, program);
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        m_dir.writeFile(std::string("config/autostart/") + kEntryName, content);
        EXPECT_FALSE(manager.getAutostart());
        ASSERT_TRUE(manager.setAutostart(true));
        EXPECT_TRUE(manager.getAutostart());
        EXPECT_EQ(entryValue(userEntry(), "Exec"), program);
        EXPECT_EQ(entryValue(userEntry(), "Hidden"), "<missing>");
    }
}

// Disabling also takes away an entry of ours that starts another copy of the program: after
// it nothing of ours starts at login.
TEST_F(LoginEntryTest, DisableRemovesOurEntryEvenWhenItStartsAnotherCopy)
{
    fs::create_directories(m_dir.path("config/autostart"));
    m_dir.writeFile(std::string("config/autostart/") + kEntryName,
                    "[Desktop Entry]\nType=Application\nName=Deck\nExec=/opt/old/corvid-deck-panel\n");
    StartupManager manager(nullptr, installProgram(m_dir.path("opt/deck")));
    EXPECT_FALSE(manager.getAutostart());
    ASSERT_TRUE(manager.setAutostart(false));
    EXPECT_FALSE(fs::exists(userEntry()));
}

TEST_F(LoginEntryTest, RefusedChangeSaysWhyOnOneLineAndTheStateStaysTrue)
{
    struct tCase
    {
        const char* what;
        std::string configHome; // a regular file stands where a folder has to be
        std::string program;
    };
    m_dir.writeFile("a-file", "x");
    fs::create_directories(m_dir.path("home"));
    m_dir.writeFile("home/autostart", "x");
    const std::string program = installProgram(m_dir.path("opt/deck"));
    const std::vector<tCase> cases = {
        {"autostart folder is a file", m_dir.path("home"), program},
        {"config home is a file", m_dir.path("a-file"), program},
        {"program path is not UTF-8", m_dir.path("config"), m_dir.path("opt/\xff\xfe/corvid-deck-panel")},
        {"program path is unknown", m_dir.path("config"), ""},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_env.set("XDG_CONFIG_HOME", c.configHome);
        StartupManager manager(nullptr, c.program);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(manager.setAutostart(true));
        const std::vector<std::string> lines = stderrLines(::testing::internal::GetCapturedStderr());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("cannot change the start at login"), std::string::npos) << lines[0];
        EXPECT_FALSE(manager.getAutostart());
    }
}

// A store of our own in memory, standing in for the preference domain.
struct tDomainState
{
    std::map<std::string, std::optional<bool>> values; // an empty optional: unreadable
    bool failWrites = false;
    int flushes = 0;
};
class MemoryDomain : public StartupManager::PreferenceDomain
{
public:
    explicit MemoryDomain(std::shared_ptr<tDomainState> state) : m_state(std::move(state)) {}
    std::optional<bool> readBool(const char* key) const override
    {
        const auto it = m_state->values.find(key);
        return it == m_state->values.end() ? std::nullopt : it->second;
    }
    bool writeBool(const char* key, bool value) override
    {
        if (m_state->failWrites)
            return false;
        m_state->values[key] = value;
        return true;
    }
    bool flush() override
    {
        ++m_state->flushes;
        return !m_state->failWrites;
    }

private:
    std::shared_ptr<tDomainState> m_state;
};

TEST(StartupPreferences, ReadFreshWithDefaultsForMissingOrUnreadableValues)
{
    struct tCase
    {
        const char* what;
        std::map<std::string, std::optional<bool>> stored;
        bool startMinimized;
        bool showTooltips;
    };
    const std::vector<tCase> cases = {
        {"nothing stored", {}, false, true},
        {"both stored against the defaults", {{"StartMinimized", true}, {"ShowTooltips", false}}, true, false},
        {"both stored as the defaults", {{"StartMinimized", false}, {"ShowTooltips", true}}, false, true},
        {"both unreadable", {{"StartMinimized", std::nullopt}, {"ShowTooltips", std::nullopt}}, false, true},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto state = std::make_shared<tDomainState>();
        StartupManager manager(std::make_unique<MemoryDomain>(state), "");
        state->values = c.stored;
        EXPECT_TRUE(manager.isValid());
        EXPECT_EQ(manager.getStartMinimized(), c.startMinimized);
        EXPECT_EQ(manager.getShowTooltips(), c.showTooltips);
    }
}

TEST(StartupPreferences, SettersStoreFlushAndReportFailureOnce)
{
    auto state = std::make_shared<tDomainState>();
    {
        StartupManager manager(std::make_unique<MemoryDomain>(state), "");
        EXPECT_TRUE(manager.setStartMinimized(true));
        EXPECT_TRUE(manager.setShowTooltips(false));
        EXPECT_EQ(state->values["StartMinimized"], std::optional<bool>(true));
        EXPECT_EQ(state->values["ShowTooltips"], std::optional<bool>(false));
        EXPECT_EQ(state->flushes, 2);
        // Changed behind the manager's back (another copy of the program): read fresh.
        state->values["StartMinimized"] = false;
        EXPECT_FALSE(manager.getStartMinimized());

        state->failWrites = true;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(manager.setShowTooltips(true));
        const std::vector<std::string> lines = stderrLines(::testing::internal::GetCapturedStderr());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("ShowTooltips"), std::string::npos) << lines[0];
        EXPECT_FALSE(manager.getShowTooltips()) << "the check mark follows what is stored";
        state->failWrites = false;
        state->flushes = 0;
    }
    EXPECT_EQ(state->flushes, 1) << "closing flushes the domain";
}

TEST(StartupPreferences, WithoutADomainDefaultsHoldAndSettersKeepNothing)
{
    StartupManager manager(nullptr, "");
    EXPECT_FALSE(manager.isValid());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.setStartMinimized(true));
    EXPECT_FALSE(manager.setShowTooltips(false));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(manager.getStartMinimized());
    EXPECT_TRUE(manager.getShowTooltips());

    // The shared instance comes back after being shut down, as the module's order needs.
    StartupManager::shutDown();
    EXPECT_FALSE(StartupManager::get().getStartMinimized());
    StartupManager::shutDown();
    EXPECT_TRUE(StartupManager::get().getShowTooltips());
    StartupManager::shutDown();
}

} // namespace
} // namespace KV::Test
