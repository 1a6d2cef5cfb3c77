// The shell services on real processes and files: launching programs without a shell,
// opening URLs in the desktop's default handler, finding other instances, and the command
// line model.

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "tests/uia/AppTestSupport.h"

#include "uia/src/Module/AppModule.h"
#include "uia/src/Module/CommandLineInfo.h"
#include "uia/src/Shell/CommandWords.h"
#include "uia/src/Shell/InstanceFinder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace KV::UIA::Test {
namespace {

namespace fs = std::filesystem;

using TempDir = KV::Test::TempFolder;
using KV::Test::ChildEnvironment;
using KV::Test::ChildProcess;
using KV::Test::readFile;
using KV::Test::waitFor;

// Polls for a condition for up to 20 s; the limit only keeps a broken run from hanging.
constexpr std::chrono::seconds kLimit{20};
constexpr std::chrono::milliseconds kStep{10};

void writeExecutable(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, fs::perms::owner_all);
}

TEST(ShellCommandWords, SplitsWithoutExpanding)
{
    const struct
    {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  a  b\tc\n", {"a", "b", "c"}},
        {"'a b' \"c d\"", {"a b", "c d"}},
        {"it\\'s", {"it's"}},
        {"\"say \\\"hi\\\"\"", {"say \"hi\""}},
        {"$(touch x) `id` ;rm -rf ~ | cat *", {"$(touch", "x)", "`id`", ";rm", "-rf", "~", "|", "cat", "*"}},
        {"a#b #c", {"a#b", "#c"}},
        {"'$HOME'\"$HOME\"", {"$HOME$HOME"}},
        {"'line\nbreak'", {"line\nbreak"}},
        {"''", {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"untouched"};
        ASSERT_TRUE(DETAIL::CommandWords::split(c.text, words)) << c.text;
        EXPECT_EQ(words, c.words) << c.text;
    }
    for (const char* bad : {"'open", "\"open", "trailing\\"}) {
        std::vector<std::string> words{"untouched"};
        EXPECT_FALSE(DETAIL::CommandWords::split(bad, words)) << bad;
        EXPECT_EQ(words, std::vector<std::string>{"untouched"});
    }
}

// Hostile program paths and argument texts reach the program as plain text, and nothing
// they would run in a shell ever runs.
TEST(ShellLaunch, HostilePathsAndArgumentsArePlainText)
{
    TempDir dir;
    ASSERT_FALSE(dir.dir().empty());
    const fs::path pwned = dir.dir() / "pwned";
    const struct
    {
        std::string folder;
        std::u16string arguments;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain", u"one two", {"one", "two"}},
        {"with space", u"'a b' c", {"a b", "c"}},
        {"quote'd", u"\"it's\"", {"it's"}},
        {"semi;colon", u"'; touch pwned; '", {"; touch pwned; "}},
        {"$(touch pwned)", u"$(touch pwned)", {"$(touch", "pwned)"}},
        {"`touch pwned`", u"'`touch pwned`'", {"`touch pwned`"}},
        {"new\nline", u"'x\ny'", {"x\ny"}},
        {"amp&pipe|", u"& | > out < in", {"&", "|", ">", "out", "<", "in"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path folder = dir.dir() / c.folder;
        fs::create_directories(folder);
        const fs::path out = dir.dir() / ("out" + std::to_string(n++));
        // The recorder writes each argument followed by a 0 byte; the output path is in
        // its own text, so no argument decides where it writes.
        const fs::path program = folder / "rec;$(touch pwned)'";
        writeExecutable(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out.string() +
                                     ".tmp' && mv '" + out.string() + ".tmp' '" + out.string() + "'\n");
        const GP::String path = GP::StringUTF8(program.string());
        ASSERT_FALSE(path.empty());
        TestModule module;
        ASSERT_TRUE(module.launchApplication(path.c_str(), reinterpret_cast<const GP::WChar*>(c.arguments.c_str())))
            << c.folder;
        ASSERT_TRUE(waitFor([&] { return fs::exists(out); }, kLimit, kStep)) << c.folder;
        std::vector<std::string> got;
        std::string all = readFile(out);
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t end = all.find('\0', start);
            got.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(got, c.expected) << c.folder;
    }
    EXPECT_FALSE(fs::exists(pwned));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST(ShellLaunch, BadPathsFailWithoutSideEffects)
{
    TempDir dir;
    TestModule module;
    const fs::path notExecutable = dir.dir() / "data";
    std::ofstream(notExecutable) << "#!/bin/sh\ntouch '" << (dir.dir() / "ran").string() << "'\n";
    const std::string missing = (dir.dir() / "missing").string();
    const GP::String cases[] = {GP::String(), GP::StringUTF8(missing), GP::StringUTF8(notExecutable.string()),
                                GP::StringUTF8(dir.dir().string())};
    EXPECT_FALSE(module.launchApplication(nullptr, nullptr));
    for (const GP::String& p : cases)
        EXPECT_FALSE(module.launchApplication(p.c_str(), u"x")) << p.toUTF8();
    // Unbalanced quotes refuse the whole start rather than guessing.
    writeExecutable(dir.dir() / "ok", "#!/bin/sh\ntouch '" + (dir.dir() / "ran").string() + "'\n");
    const GP::String ok = GP::StringUTF8((dir.dir() / "ok").string());
    EXPECT_FALSE(module.launchApplication(ok.c_str(), u"'unbalanced"));
    EXPECT_FALSE(module.openURL(nullptr));
    EXPECT_FALSE(module.openURL("no scheme here"));
    EXPECT_FALSE(module.openDoc(GP::FileName()));
    EXPECT_FALSE(module.openDoc(GP::FileName(GP::StringUTF8(missing))));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a wrongly started program would have run
    EXPECT_FALSE(fs::exists(dir.dir() / "ran"));
}

// The URL goes to the handler the desktop has registered for its scheme. GLib reads the
// user's data folder once per process, so the opening runs in a child process of this test
// binary with XDG_DATA_HOME pointing at a temporary folder.
TEST(ShellOpenURL, ReachesTheRegisteredSchemeHandlerWithTheExactURL)
{
    TempDir dir;
    const fs::path apps = dir.dir() / "data" / "applications";
    fs::create_directories(apps);
    fs::create_directories(dir.dir() / "config");
    const fs::path out = dir.dir() / "url.txt";
    const fs::path handler = dir.dir() / "handler";
    writeExecutable(handler, "#!/bin/sh\nprintf '%s' \"$1\" > '" + out.string() + ".tmp' && mv '" + out.string() +
                                 ".tmp' '" + out.string() + "'\n");
    std::ofstream(apps / "kvtest-handler.desktop") << "[Desktop Entry]\nType=Application\nName=KV test handler\n"
                                                   << "Exec=" << handler.string() << " %u\n"
                                                   << "MimeType=x-scheme-handler/kvtest;\nNoDisplay=true\n";
    const std::string mimeapps = "[Default Applications]\nx-scheme-handler/kvtest=kvtest-handler.desktop\n";
    std::ofstream(apps / "mimeapps.list") << mimeapps;
    std::ofstream(dir.dir() / "config" / "mimeapps.list") << mimeapps;

    const std::string url = "kvtest://panel/open?x=1&y='two words'#frag";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ChildEnvironment env({"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "KV_OPEN_URL="});
    env.add("XDG_DATA_HOME=" + (dir.dir() / "data").string());
    env.add("XDG_CONFIG_HOME=" + (dir.dir() / "config").string());
    env.add("KV_OPEN_URL=" + url);
    ChildProcess child(self, {"--gtest_filter=ShellOpenURLChild.*"}, {.environment = std::move(env)});
    ASSERT_GT(child.pid(), 0);
    const int status = child.waitExit();
    ASSERT_NE(status, -1); // reaped, and exited normally
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(out); }, kLimit, kStep));
    EXPECT_EQ(readFile(out), url);
}

// The child half of the test above; does nothing when run on its own.
TEST(ShellOpenURLChild, OpenTheURLFromTheEnvironment)
{
    const char* url = std::getenv("KV_OPEN_URL");
    if (url == nullptr)
        GTEST_SKIP() << "runs only as the child of ShellOpenURL";
    TestModule module;
    EXPECT_TRUE(module.openURL(url));
}

// ---- other instances --------------------------------------------------------------

bool contains(const std::vector<DETAIL::InstanceFinder::tInstance>& v, pid_t pid)
{
    for (const auto& i : v)
        if (i.pid == pid)
            return true;
    return false;
}

// Instances are recognised by their executable and their user: a process whose name only
// contains ours, or one of another user, does not count.
TEST(ShellInstances, OnlyTheSameExecutableOfTheSameUserCounts)
{
    TempDir dir;
    fs::permissions(dir.dir(), fs::perms::all);
    const fs::path ours = dir.dir() / "corvid-deck-panel";
    const fs::path lookalike = dir.dir() / "corvid-deck-panel-helper";
    fs::copy_file("/bin/sleep", ours);
    fs::copy_file("/bin/sleep", lookalike);
    fs::permissions(ours, fs::perms::all);
    fs::permissions(lookalike, fs::perms::all);

    // Copies of sleep: each runs 30 s unless killed first.
    ChildProcess first(ours.string(), {"30"});
    ChildProcess other(lookalike.string(), {"30"});
    ASSERT_GT(first.pid(), 0);
    ASSERT_GT(other.pid(), 0);
    // The exec has happened once /proc names the copied executable.
    ASSERT_TRUE(
        waitFor([&] { return contains(DETAIL::InstanceFinder::findInstances(ours.string(), ::getuid()), first.pid()); },
                kLimit, kStep));
    const auto found = DETAIL::InstanceFinder::findInstances(ours.string(), ::getuid());
    EXPECT_EQ(found.size(), 1u);
    EXPECT_FALSE(contains(found, other.pid()));
    EXPECT_TRUE(DETAIL::InstanceFinder::findInstances(ours.string(), ::getuid() + 1).empty());

    if (::getuid() == 0) {
        ChildProcess foreign(ours.string(), {"30"}, {.user = 65534});
        ASSERT_GT(foreign.pid(), 0);
        ASSERT_TRUE(waitFor(
            [&] { return contains(DETAIL::InstanceFinder::findInstances(ours.string(), 65534), foreign.pid()); },
            kLimit, kStep));
        EXPECT_FALSE(contains(DETAIL::InstanceFinder::findInstances(ours.string(), ::getuid()), foreign.pid()));
    }
}

// ---- the command line model -------------------------------------------------------

TEST(ShellCommandLine, ParseParamTable)
{
    struct tArg
    {
        std::u16string text;
        bool isFlag;
    };
    const struct
    {
        std::vector<tArg> args;
        std::vector<bool> results;
        int shellCommand;
        std::u16string file, printer, driver, port;
    } cases[] = {
        {{}, {}, 4, u"", u"", u"", u""},
        {{{u"doc.pdf", false}}, {true}, 8, u"doc.pdf", u"", u"", u""},
        {{{u"verbose", true}}, {true}, 0, u"", u"", u"", u""},
        {{{u"pt", true}, {u"prn", false}, {u"drv", false}, {u"port", false}},
         {true, true, true, true},
         36,
         u"",
         u"prn",
         u"drv",
         u"port"},
        {{{u"PT", true}, {u"a", false}, {u"b", false}, {u"c", false}, {u"d", false}},
         {true, true, true, true, false},
         36,
         u"",
         u"a",
         u"b",
         u"c"},
        {{{u"p", true}, {u"x.pdf", false}}, {true, true}, 20, u"x.pdf", u"", u"", u""},
        {{{u"Register", true}, {u"x", false}}, {true, false}, 5, u"", u"", u"", u""},
        {{{u"unregserver", true}}, {true}, 6, u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        CommandLineInfo info;
        std::vector<bool> results;
        for (std::size_t i = 0; i < c.args.size(); ++i)
            results.push_back(info.parseParam(reinterpret_cast<const std::uint16_t*>(c.args[i].text.c_str()),
                                              c.args[i].isFlag, i + 1 == c.args.size()));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(info.m_shellCommand, c.shellCommand);
        EXPECT_EQ(info.m_strFileName.view(), c.file);
        EXPECT_EQ(info.m_strPrinterName.view(), c.printer);
        EXPECT_EQ(info.m_strDriverName.view(), c.driver);
        EXPECT_EQ(info.m_strPortName.view(), c.port);
    }
}

} // namespace
} // namespace KV::UIA::Test
