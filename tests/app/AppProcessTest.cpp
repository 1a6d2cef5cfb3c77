// The real program as a process under the test run's X server: start, single instance,
// quit on SIGTERM, and what it does without a display. The order of start-up and
// shut-down is read from the trace it writes with --verbose.

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace KV::Test {
namespace {

namespace fs = std::filesystem;

const std::string kExe = KV_APP_EXECUTABLE;

// How long a program may take to get somewhere, and how often to look.
constexpr std::chrono::seconds kLimit{30};
constexpr std::chrono::milliseconds kStep{20};

using TempDir = KV::Test::TempFolder;

// The environment of the program under test: this process's own, without a display when
// asked.
ChildEnvironment programEnvironment(bool withDisplay)
{
    ChildEnvironment env = withDisplay ? ChildEnvironment() : ChildEnvironment({"DISPLAY=", "WAYLAND_DISPLAY="});
    // In a sanitizer build the toolkit's own start-up leaks are told apart from ours by
    // their full stacks.
    env.append("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
    env.append("LSAN_OPTIONS", "suppressions=" KV_APP_LSAN_SUPPRESSIONS);
    return env;
}

// A started process with stdout and stderr in files; killed and reaped if still running.
class Program : public ChildProcess
{
public:
    Program(const std::string& exe, std::vector<std::string> args, const fs::path& out, const fs::path& err,
            bool withDisplay = true)
        : Program(exe, std::move(args), out, err, programEnvironment(withDisplay))
    {}
    Program(const std::string& exe, std::vector<std::string> args, const fs::path& out, const fs::path& err,
            ChildEnvironment environment)
        : ChildProcess(exe, std::move(args), {.out = out, .err = err, .environment = std::move(environment)}),
          m_err(err)
    {}
    std::string err() const { return readFile(m_err); }
    bool errHas(const std::string& text) const { return err().find(text) != std::string::npos; }

private:
    fs::path m_err;
};

std::vector<std::string> traceLines(const std::string& err)
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    const std::string prefix = "corvid-deck-panel: ";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

// The lines of `wanted` appear in `lines` in this order.
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    std::size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w)
            ++at;
        if (at == lines.size())
            return false;
        ++at;
    }
    return true;
}

TEST(AppProcess, VersionAndHelpNeedNoDisplay)
{
    TempDir dir;
    for (const char* flag : {"--version", "--help"}) {
        Program p(kExe, {flag}, dir.dir() / "out", dir.dir() / "err", false);
        ASSERT_GT(p.pid(), 0);
        EXPECT_EQ(p.waitExit(kLimit, kStep), 0) << flag;
        EXPECT_NE(
            readFile(dir.dir() / "out")
                .find(flag == std::string("--version") ? "Corvid Deck Control Panel 0." : "Usage: corvid-deck-panel"),
            std::string::npos)
            << flag;
    }
}

TEST(AppProcess, WithoutADisplayItSaysSoAndFails)
{
    TempDir dir;
    Program p(kExe, {}, dir.dir() / "out", dir.dir() / "err", false);
    ASSERT_GT(p.pid(), 0);
    const int status = p.waitExit(kLimit, kStep);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1);
    EXPECT_TRUE(p.errHas("display")) << p.err();
}

// Started with a display, the program reaches its loop; SIGTERM runs the quit and the
// shut-down stops everything in the reverse order of the start, and the exit status is 0.
TEST(AppProcess, StartsRunsAndQuitsInReverseOrderOnSigterm)
{
    TempDir dir;
    Program p(kExe, {"--verbose"}, dir.dir() / "out", dir.dir() / "err");
    ASSERT_GT(p.pid(), 0);
    ASSERT_TRUE(waitFor([&] { return p.errHas("loop: running"); }, kLimit, kStep)) << p.err();
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.waitExit(kLimit, kStep), 0) << p.err();
    const auto lines = traceLines(p.err());
    EXPECT_TRUE(inOrder(lines, {"start: foundation library", "start: user-interface library", "start: widget library",
                                "start: application", "application: init", "application: style sheet",
                                "application: ready", "loop: running", "quit: requested by the system (SIGTERM)",
                                "quit: query", "loop: ended", "stop: application", "stop: widget library",
                                "stop: user-interface library", "stop: foundation library"}))
        << p.err();
    // The shipped style sheet parses and its fonts are in the bundle: nothing to complain of.
    EXPECT_FALSE(p.errHas("DefaultStyles.txt")) << p.err();
    EXPECT_FALSE(p.errHas("not found")) << p.err();
}

// A skin author's broken style sheet beside a copy of the program: it is reported once with
// its file, line and column, and the program still starts and quits cleanly.
TEST(AppProcess, BrokenSkinStyleSheetIsReportedOnceAndStartUpGoesOn)
{
    TempDir dir;
    const fs::path bundle = dir.dir() / "CorvidDeckPanel";
    fs::copy(fs::path(kExe).parent_path(), bundle, fs::copy_options::recursive);
    fs::create_directories(bundle / "skin" / "stylesheets");
    const fs::path broken = bundle / "skin" / "stylesheets" / "DefaultStyles.txt";
    std::ofstream(broken) << "Button {\n    background-color: rgb(1, 2, 3);\n}\nLabel {\n    color rgb(1, 2, 3);\n}\n";

    Program p((bundle / fs::path(kExe).filename()).string(), {"--verbose"}, dir.dir() / "out", dir.dir() / "err");
    ASSERT_GT(p.pid(), 0);
    ASSERT_TRUE(waitFor([&] { return p.errHas("loop: running"); }, kLimit, kStep)) << p.err();
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.waitExit(kLimit, kStep), 0) << p.err();
    const std::string err = p.err();
    const std::string place = broken.string() + ":5:11:";
    const auto first = err.find(place);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(place, first + 1), std::string::npos) << err;
}

// A second start by the same user ends at once with 0 and hands its request to the first,
// which receives it and goes on running. The program has no window to bring forward yet,
// so what is observed is the hand-over itself: sent by the second, received by the first.
// A running program whose name merely contains ours does not count as an instance.
TEST(AppProcess, SecondInstanceExitsAndHandsItsRequestToTheFirst)
{
    TempDir dir;
    const fs::path lookalike = dir.dir() / "corvid-deck-panel-helper";
    fs::copy_file("/bin/sleep", lookalike);
    fs::permissions(lookalike, fs::perms::owner_all);
    Program helper(lookalike.string(), {"60"}, dir.dir() / "hout", dir.dir() / "herr");
    ASSERT_GT(helper.pid(), 0);

    Program first(kExe, {"--verbose"}, dir.dir() / "out1", dir.dir() / "err1");
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(waitFor([&] { return first.errHas("loop: running"); }, kLimit, kStep)) << first.err();

    Program second(kExe, {"--verbose"}, dir.dir() / "out2", dir.dir() / "err2");
    ASSERT_GT(second.pid(), 0);
    EXPECT_EQ(second.waitExit(kLimit, kStep), 0) << second.err();
    EXPECT_FALSE(second.errHas("loop: running")) << second.err();
    EXPECT_TRUE(second.errHas("single instance: another instance runs (pid " + std::to_string(first.pid()) + ")"))
        << second.err();
    EXPECT_TRUE(second.errHas("single instance: front request sent")) << second.err();
    EXPECT_TRUE(waitFor([&] { return first.errHas("front: request from another instance"); }, kLimit, kStep))
        << first.err();
    // Receiving it neither ends nor restarts the first.
    EXPECT_EQ(::kill(first.pid(), 0), 0);
    EXPECT_EQ(first.err().find("loop: running"), first.err().rfind("loop: running")) << first.err();
    EXPECT_FALSE(first.errHas("loop: ended")) << first.err();

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.waitExit(kLimit, kStep), 0) << first.err();
}

// Runs xdotool with these arguments and returns what it printed, empty when it failed.
std::string xdotool(const TempDir& dir, std::vector<std::string> args)
{
    ChildProcess tool("/usr/bin/xdotool", std::move(args), {.out = dir.dir() / "xdotool.out"});
    if (tool.pid() <= 0 || tool.waitExit(kLimit, kStep) != 0)
        return {};
    return readFile(dir.dir() / "xdotool.out");
}

std::optional<int> storedPreference(const fs::path& config, const std::string& key)
{
    std::ifstream in(config / "com.velmora.CorvidDeckPanel.conf");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            return std::stoi(line.substr(key.size() + 1));
    return std::nullopt;
}

// The two switches chosen from the running program's own menus with the keyboard (the menus'
// mnemonics), stored in the user's settings, and honoured by the next start: hidden, the
// program runs its loop with no window on screen.
TEST(AppProcess, SwitchesChosenFromTheMenusAreStoredAndHonouredByTheNextStart)
{
    TempDir dir;
    const fs::path config = dir.dir() / "config";
    const auto start = [&](const char* name) {
        ChildEnvironment env = programEnvironment(true);
        env.add("XDG_CONFIG_HOME=" + config.string());
        return std::make_unique<Program>(kExe, std::vector<std::string>{"--verbose"},
                                         dir.dir() / (std::string(name) + ".out"),
                                         dir.dir() / (std::string(name) + ".err"), std::move(env));
    };
    {
        auto p = start("first");
        ASSERT_GT(p->pid(), 0);
        ASSERT_TRUE(waitFor([&] { return p->errHas("loop: running"); }, kLimit, kStep)) << p->err();
        std::string window = xdotool(dir, {"search", "--sync", "--onlyvisible", "--pid", std::to_string(p->pid())});
        window = window.substr(0, window.find('\n'));
        ASSERT_FALSE(window.empty()) << "the program shows its window";
        // Alt+F opens File with its first item selected; three down (over the separator) is
        // "Hide Window on Startup". Alt+V opens View at its one item, "Show Tooltips".
        xdotool(dir,
                {"windowfocus", "--sync", window, "key", "--delay", "150", "alt+f", "Down", "Down", "Down", "Return"});
        ASSERT_TRUE(waitFor([&] { return storedPreference(config, "StartMinimized") == 1; }, kLimit, kStep));
        xdotool(dir, {"windowfocus", "--sync", window, "key", "--delay", "150", "alt+v", "Return"});
        ASSERT_TRUE(waitFor([&] { return storedPreference(config, "ShowTooltips") == 0; }, kLimit, kStep));
        EXPECT_FALSE(fs::exists(config / "autostart")) << "no other switch was touched";
        ASSERT_EQ(::kill(p->pid(), SIGTERM), 0);
        EXPECT_EQ(p->waitExit(kLimit, kStep), 0) << p->err();
    }
    auto p = start("second");
    ASSERT_GT(p->pid(), 0);
    ASSERT_TRUE(waitFor([&] { return p->errHas("loop: running"); }, kLimit, kStep)) << p->err();
    EXPECT_TRUE(p->errHas("application: main window")) << p->err();
    // Whatever the toolkit still had queued has long been handled by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The window is made (unmapped), so the search itself works, and none is on screen.
    EXPECT_NE(xdotool(dir, {"search", "--pid", std::to_string(p->pid())}), "");
    EXPECT_EQ(xdotool(dir, {"search", "--onlyvisible", "--pid", std::to_string(p->pid())}), "")
        << "started hidden, the program shows no window";
    ASSERT_EQ(::kill(p->pid(), SIGTERM), 0);
    EXPECT_EQ(p->waitExit(kLimit, kStep), 0) << p->err();
}

} // namespace
} // namespace KV::Test
