/*
 * Tests a per-domain preference store reached through Registry2::tKey and kept as GLib key files.
 * Each test points XDG_CONFIG_HOME at a user folder and XDG_CONFIG_DIRS at a machine folder inside
 * a temporary folder, so values land in <folder>/<domain>.conf. rawValue parses those files with
 * GLib directly, checking the text on disk apart from the key's own reader. The tests cover
 * creation on first use, integer parsing, unusual key names, domain names, corrupt files, scopes
 * and fallback, missing write rights in a forked child, and writers killed in the middle of a
 * write.
 */
#include "gp/src/Registry/Registry2.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using KV::GP::Registry2;
using KV::GP::String;

namespace {

constexpr unsigned int kUserMode = 0x0F; // read, write, create, current user
// The file name is this domain with .conf added, as userFile and machineFile show.
const String kDomain(u"com.velmora.CorvidDeckPanel");

// Every test gets its own configuration folders: the user's and the machine's.
class RegistryPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_env.set("XDG_CONFIG_HOME", m_temp.path("user"));
        // The test's machine folder comes before /etc/xdg in the list.
        m_env.set("XDG_CONFIG_DIRS", m_temp.path("machine") + ":/etc/xdg");
        ::mkdir(m_temp.path("machine").c_str(), 0755);
    }

    std::string userFile() const { return m_temp.path("user/com.velmora.CorvidDeckPanel.conf"); }
    std::string machineFile() const { return m_temp.path("machine/com.velmora.CorvidDeckPanel.conf"); }

    // What GLib itself reads back from the file, independent of our reader.
    static std::string rawValue(const std::string& path, const char* encodedName)
    {
        // "<unreadable>" marks a file that GLib cannot load, and "<missing>" marks a key absent
        // from group Preferences, so a test can tell a broken file from a missing value.
        GKeyFile* file = g_key_file_new();
        std::string result = "<unreadable>";
        if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
            char* value = g_key_file_get_value(file, "Preferences", encodedName, nullptr);
            result = value != nullptr ? value : "<missing>";
            g_free(value);
        }
        g_key_file_free(file);
        return result;
    }

    // Returns 0 when stat fails. A new inode after a write means the file was replaced rather than
    // left as it was.
    static ino_t inodeOf(const std::string& path)
    {
        struct stat st
        {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    KV::Test::TempFolder m_temp;
    KV::Test::ScopedEnvironment m_env;
};

TEST_F(RegistryPreferencesTest, FirstUseCreatesTheFileAndAnUnchangedValueIsNotWrittenAgain)
{
    Registry2::tKey key;
    // No folder and no file yet: the user's first start.
    ASSERT_TRUE(key.open(kDomain, kUserMode));
    bool flag = false;
    // Reading an absent value fails and leaves the output untouched.
    EXPECT_FALSE(key.getValueBool("ShowInMenuBar", flag));
    EXPECT_FALSE(flag);

    ASSERT_TRUE(key.setValueBool("ShowInMenuBar", true));
    EXPECT_EQ(rawValue(userFile(), "ShowInMenuBar"), "1");
    struct stat st
    {};
    ASSERT_EQ(::stat(userFile().c_str(), &st), 0);
    // Only the owner may read and write the new file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const ino_t before = inodeOf(userFile());
    // Writing the value already stored must keep the same inode; a changed value must produce a
    // new one.
    ASSERT_TRUE(key.setValueBool("ShowInMenuBar", true));
    EXPECT_EQ(inodeOf(userFile()), before) << "an unchanged value rewrote the file";

    ASSERT_TRUE(key.setValueBool("ShowInMenuBar", false));
    EXPECT_NE(inodeOf(userFile()), before);
    EXPECT_TRUE(key.getValueBool("ShowInMenuBar", flag));
    EXPECT_FALSE(flag);

    // A second key on the same domain sees what the first wrote.
    Registry2::tKey other;
    // A second key opened with 0x09 reads the stored false as the integer 0.
    ASSERT_TRUE(other.open(kDomain, 0x09));
    int value = 7;
    EXPECT_TRUE(other.getValue("ShowInMenuBar", value));
    EXPECT_EQ(value, 0);
}

TEST_F(RegistryPreferencesTest, OnlyWholeIntegersReadAsValues)
{
    ::mkdir(m_temp.path("user").c_str(), 0700);
    m_temp.writeFile("user/com.velmora.CorvidDeckPanel.conf",
                     "[Preferences]\n"
                     "Small=42\nNegative=-5\nWide=4294967297\nWideNegative=-4294967297\n"
                     "Boolean=true\nText=abc\nFraction=1.5\nEmpty=\nHuge=99999999999999999999\n"
                     "Trailing=12x\n");
    struct Case
    {
        const char* name;
        bool found;
        int value;
    };
    // Only text that is a whole number in 64 bits counts. Booleans, text, fractions, empty values,
    // trailing characters and absent keys are all misses.
    const Case cases[] = {
        {"Small", true, 42},        {"Negative", true, -5}, {"Wide", true, 1}, // 2^32 + 1 keeps its low 32 bits
        {"WideNegative", true, -1},                                            // -(2^32 + 1): low 32 bits 0xFFFFFFFF
        {"Boolean", false, 0},      {"Text", false, 0},     {"Fraction", false, 0},
        {"Empty", false, 0},        {"Huge", false, 0}, // beyond 64 bits: no number type holds it
        {"Trailing", false, 0},     {"Absent", false, 0},
    };
    Registry2::tKey key;
    ASSERT_TRUE(key.open(kDomain, kUserMode));
    for (const Case& c : cases) {
        // The sentinel shows that a miss leaves the caller's variable unchanged.
        int value = 12345;
        EXPECT_EQ(key.getValue(c.name, value), c.found) << c.name;
        EXPECT_EQ(value, c.found ? c.value : 12345) << c.name << ": a failed read changed the value";
    }
}

TEST_F(RegistryPreferencesTest, HostileNamesAreStoredAsPlainText)
{
    // This file could only appear if a name were run by a shell, and it is checked to be absent
    // after the writes.
    const std::string marker = m_temp.path("pwned");
    const std::string names[] = {
        "quote\"inside",
        "dollar$(touch " + marker + ")",
        "back`touch " + marker + "`tick",
        "new\nline",
        "equals=sign",
        "[Group]",
        "semi;colon 'single' \\ back",
        "Umlaut \xC3\xA4",
    };
    Registry2::tKey key;
    ASSERT_TRUE(key.open(kDomain, kUserMode));
    // Each name gets its own value 1..8, so a mix-up between names would show in the read-back.
    int n = 1;
    for (const std::string& name : names)
        ASSERT_TRUE(key.setValue(name.c_str(), n++)) << name;

    Registry2::tKey reader;
    ASSERT_TRUE(reader.open(kDomain, 0x09));
    n = 1;
    for (const std::string& name : names) {
        int value = 0;
        EXPECT_TRUE(reader.getValue(name.c_str(), value)) << name;
        EXPECT_EQ(value, n++) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The file still has exactly one group: no name broke out of its line.
    GKeyFile* file = g_key_file_new();
    // GLib must see one group holding exactly one key per name, so none of the names split a line
    // or opened a group.
    ASSERT_TRUE(g_key_file_load_from_file(file, userFile().c_str(), G_KEY_FILE_NONE, nullptr));
    gsize groups = 0;
    g_strfreev(g_key_file_get_groups(file, &groups));
    gsize keys = 0;
    g_strfreev(g_key_file_get_keys(file, "Preferences", &keys, nullptr));
    g_key_file_free(file);
    EXPECT_EQ(groups, 1u);
    EXPECT_EQ(keys, std::size(names));

    for (const std::string& name : names)
        EXPECT_TRUE(key.removeValue(name.c_str())) << name;
    int value = 0;
    EXPECT_FALSE(reader.getValue(names[0].c_str(), value));
    // Removing what is not there is no failure.
    EXPECT_TRUE(key.removeValue("NeverWritten"));
}

TEST_F(RegistryPreferencesTest, DomainsThatAreNotPlainFileNamesNeverOpen)
{
    // Empty, ".", "..", a path that climbs out, and a path with a slash must all be refused. A key
    // that failed to open must refuse writes too.
    for (const char16_t* domain : {u"", u".", u"..", u"../escape", u"a/b"}) {
        Registry2::tKey key;
        EXPECT_FALSE(key.open(String(domain), kUserMode)) << String(domain).toUTF8();
        EXPECT_FALSE(key.setValue("x", 1));
    }
    // "../escape" must not have created a file beside the user folder.
    EXPECT_FALSE(std::filesystem::exists(m_temp.path("escape.conf")));
}

TEST_F(RegistryPreferencesTest, ClosedKeysAndMissingFilesReadNothing)
{
    // A key that was never opened fails every read, write and removal.
    Registry2::tKey key;
    int value = 3;
    EXPECT_FALSE(key.getValue("x", value));
    EXPECT_FALSE(key.setValue("x", 1));
    EXPECT_FALSE(key.removeValue("x"));
    // Without create, a domain with no file does not open, yet stays selected.
    EXPECT_FALSE(key.open(kDomain, 0x0B));
    EXPECT_FALSE(key.getValue("x", value));
    // A failed open leaves the output value untouched.
    EXPECT_EQ(value, 3);
}

TEST_F(RegistryPreferencesTest, ACorruptFileReadsAsDefaultsAndTheNextWriteReplacesIt)
{
    ::mkdir(m_temp.path("user").c_str(), 0700);
    // The explicit length keeps the embedded zero byte in the string.
    const std::string garbage("\x00\xFF[[[ not a key file\n=5\n", 25);
    m_temp.writeFile("user/com.velmora.CorvidDeckPanel.conf", garbage);
    Registry2::tKey key;
    ASSERT_TRUE(key.open(kDomain, kUserMode));
    int value = 9;
    EXPECT_FALSE(key.getValue("Volume", value));
    EXPECT_EQ(value, 9);
    // The write replaces the unreadable file with a parsable one.
    ASSERT_TRUE(key.setValue("Volume", 4));
    EXPECT_EQ(rawValue(userFile(), "Volume"), "4");
}

TEST_F(RegistryPreferencesTest, TheHomeFolderGivesTheUserFolderWithoutAnyUserName)
{
    // With XDG_CONFIG_HOME and USER unset, the folder must come from HOME as HOME/.config.
    m_env.unset("XDG_CONFIG_HOME");
    m_env.unset("USER");
    m_env.set("HOME", m_temp.root());
    Registry2::tKey key;
    ASSERT_TRUE(key.open(kDomain, kUserMode));
    ASSERT_TRUE(key.setValue("Answer", 42));
    EXPECT_EQ(rawValue(m_temp.path(".config/com.velmora.CorvidDeckPanel.conf"), "Answer"), "42");
}

TEST_F(RegistryPreferencesTest, MachineScopeFallbackAndAdministratorWrites)
{
    m_temp.writeFile("machine/com.velmora.CorvidDeckPanel.conf", "[Preferences]\nSiteDefault=7\nShared=1\n");
    Registry2::tKey user;
    ASSERT_TRUE(user.open(kDomain, kUserMode));
    // The user's own file gets Shared=2, shadowing the machine's Shared=1.
    ASSERT_TRUE(user.setValue("Shared", 2));

    Registry2::tKey withFallback;
    // A key opened with 0x89 falls back to machine values the user file lacks, yet still prefers
    // the user's value.
    ASSERT_TRUE(withFallback.open(kDomain, 0x89));
    int value = 0;
    EXPECT_TRUE(withFallback.getValue("SiteDefault", value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(withFallback.getValue("Shared", value));
    EXPECT_EQ(value, 2) << "the user's own value comes first";
    EXPECT_FALSE(user.getValue("SiteDefault", value)) << "no fallback without the fallback bit";

    Registry2::tKey machine;
    // A key opened with 0x13 reads and writes the machine file; the user file keeps its own value.
    ASSERT_TRUE(machine.open(kDomain, 0x13));
    EXPECT_TRUE(machine.getValue("Shared", value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(machine.setValue("Shared", 5));
    EXPECT_EQ(rawValue(machineFile(), "Shared"), "5");
    EXPECT_EQ(rawValue(userFile(), "Shared"), "2");
}

// Runs `body` in a child that has no rights over other people's files (root drops to
// "nobody"); the child's exit status is the body's result.
template <class F>
int runUnprivileged(F body)
{
    // The child gives up root only when it runs as root, and exits with 99 if that fails. The
    // body's int becomes the exit status, so only 0..255 survives. The parent returns -1 when the
    // child did not exit normally.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistryPreferencesTest, AFolderThatCannotBeWrittenGivesFalseAndKeepsTheOldFile)
{
    Registry2::tKey key;
    ASSERT_TRUE(key.open(kDomain, kUserMode));
    ASSERT_TRUE(key.setValue("Volume", 3));
    const std::string before = m_temp.readFile("user/com.velmora.CorvidDeckPanel.conf");
    ::chmod(m_temp.root().c_str(), 0755);
    ::chmod(m_temp.path("user").c_str(), 0555);
    ::chmod(m_temp.path("machine").c_str(), 0555);
    ::chmod(userFile().c_str(), 0444);

    const int status = runUnprivileged([] {
        Registry2::tKey child;
        child.open(kDomain, kUserMode);
        int old = 0;
        const bool readOld = child.getValue("Volume", old) && old == 3;
        const bool wrote = child.setValue("Volume", 4);
        const bool removed = child.removeValue("Volume");
        // The administrator scope never gains rights it does not have.
        Registry2::tKey admin;
        const bool adminOpened = admin.open(kDomain, 0x23);
        const bool adminWrote = admin.setValue("Volume", 4);
        // Each unexpected outcome sets its own bit, so 0 means the old value was read and every
        // write and open was refused; for example, 2 alone means the write got through.
        return (readOld ? 0 : 1) | (wrote ? 2 : 0) | (removed ? 4 : 0) | (adminOpened ? 8 : 0) | (adminWrote ? 16 : 0);
    });
    ::chmod(m_temp.path("user").c_str(), 0700);
    ::chmod(m_temp.path("machine").c_str(), 0755);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m_temp.readFile("user/com.velmora.CorvidDeckPanel.conf"), before);
    // The refused administrator key must not have created a machine file.
    EXPECT_FALSE(std::filesystem::exists(machineFile()));
}

// A writer killed at random moments, a few hundred times: the file on the disk is always
// a whole file, holding one of the values that were written.
TEST_F(RegistryPreferencesTest, AWriterKilledMidWriteNeverLeavesABrokenFile)
{
    constexpr int kKills = 300;
    {
        Registry2::tKey key;
        ASSERT_TRUE(key.open(kDomain, kUserMode));
        ASSERT_TRUE(key.setValue("Counter", 0));
        // The second value gives the file content that must survive every kill unchanged.
        ASSERT_TRUE(key.setValue("Padding", 123456789));
    }
    std::mt19937 random(12);
    int lastSeen = 0;
    int killedWhileWriting = 0;
    for (int round = 0; round < kKills; ++round) {
        int ready[2];
        // The child writes one byte once it has opened the key and read the counter. The parent
        // blocks on it, so every kill lands after the child has started writing.
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            Registry2::tKey key;
            key.open(kDomain, kUserMode);
            int value = 0;
            key.getValue("Counter", value);
            ::write(ready[1], "x", 1);
            // Each round continues from the value on disk and writes increasing values until
            // killed.
            for (;;)
                key.setValue("Counter", ++value);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::usleep(std::uniform_int_distribution<unsigned>(0, 4000)(random));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Counts children that ended by signal; all kKills are expected to, not to have exited.
        killedWhileWriting += WIFSIGNALED(status) ? 1 : 0;

        const std::string counter = rawValue(userFile(), "Counter");
        // After every kill the file must still parse and still hold Padding.
        ASSERT_NE(counter, "<unreadable>") << "round " << round;
        ASSERT_EQ(rawValue(userFile(), "Padding"), "123456789") << "round " << round;
        const int value = std::stoi(counter);
        // Each writer starts from the value it read, so a decrease would mean a lost or older file
        // won.
        ASSERT_GE(value, lastSeen) << "round " << round << ": a value went back";
        lastSeen = value;
    }
    EXPECT_EQ(killedWhileWriting, kKills);
    EXPECT_GT(lastSeen, 0) << "the writers never got a value to the disk";
}

} // namespace
