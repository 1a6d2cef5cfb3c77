// The real program as a process under the test run's X server: start, single instance,
// quit on SIGTERM, and what it does without a display. The order of start-up and
// shut-down is read from the trace it writes with --verbose.

#include "tests/support/TempFolder.h"
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace KV::Test {
namespace {

namespace fs = std::filesystem;

const std::string kExe = KV_APP_EXECUTABLE;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <class F>
bool waitFor(F condition, int seconds = 30)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

using TempDir = KV::Test::TempFolder;

// A started process with stdout and stderr in files; killed and reaped if still running.
class Program
{
public:
    Program(const std::string& exe, std::vector<std::string> args, const fs::path& out, const fs::path& err,
            bool withDisplay = true)
        : m_err(err)
    {
        std::vector<std::string> env;
        std::string asan = "ASAN_OPTIONS=", lsan = "LSAN_OPTIONS=";
        for (char** e = environ; *e != nullptr; ++e) {
            std::string_view v(*e);
            if (!withDisplay && (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=")))
                continue;
            if (v.starts_with("ASAN_OPTIONS="))
                asan = std::string(v) + ":";
            else if (v.starts_with("LSAN_OPTIONS="))
                lsan = std::string(v) + ":";
            else
                env.emplace_back(v);
        }
        // In a sanitizer build the toolkit's own start-up leaks are told apart from ours by
        // their full stacks.
        env.push_back(asan + "fast_unwind_on_malloc=0");
        env.push_back(lsan + "suppressions=" KV_APP_LSAN_SUPPRESSIONS);
        std::vector<char*> envp;
        for (auto& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (m_pid > 0 && !m_bReaped) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    std::string err() const { return readFile(m_err); }
    bool errHas(const std::string& text) const { return err().find(text) != std::string::npos; }
    // The exit status, or -1 for a process that did not exit normally within the time.
    int waitExit(int seconds = 30)
    {
        int status = 0;
        const bool done = waitFor([&] {
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            return r == m_pid;
        }, seconds);
        if (!done)
            return -1;
        m_bReaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = 0;
    fs::path m_err;
    bool m_bReaped = false;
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
        EXPECT_EQ(p.waitExit(), 0) << flag;
        EXPECT_NE(readFile(dir.dir() / "out").find(flag == std::string("--version") ? "Corvid Deck Control Panel 0."
                                                                                     : "Usage: corvid-deck-panel"),
                  std::string::npos)
            << flag;
    }
}

TEST(AppProcess, WithoutADisplayItSaysSoAndFails)
{
    TempDir dir;
    Program p(kExe, {}, dir.dir() / "out", dir.dir() / "err", false);
    ASSERT_GT(p.pid(), 0);
    const int status = p.waitExit();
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
    ASSERT_TRUE(waitFor([&] { return p.errHas("loop: running"); })) << p.err();
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.waitExit(), 0) << p.err();
    const auto lines = traceLines(p.err());
    EXPECT_TRUE(inOrder(lines, {"start: foundation library", "start: user-interface library", "start: widget library",
                                "start: XML library", "start: application", "application: init",
                                "application: style sheet", "application: ready", "loop: running",
                                "quit: requested by the system (SIGTERM)", "quit: query", "loop: ended",
                                "stop: application", "stop: XML library", "stop: widget library",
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
    ASSERT_TRUE(waitFor([&] { return p.errHas("loop: running"); })) << p.err();
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.waitExit(), 0) << p.err();
    const std::string err = p.err();
    const std::string place = broken.string() + ":5:11:";
    const auto first = err.find(place);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(place, first + 1), std::string::npos) << err;
}

// A second start by the same user ends at once with 0 and brings the first to the front.
// A running program whose name merely contains ours does not count as an instance.
TEST(AppProcess, SecondInstanceExitsAndFrontsTheFirst)
{
    TempDir dir;
    const fs::path lookalike = dir.dir() / "corvid-deck-panel-helper";
    fs::copy_file("/bin/sleep", lookalike);
    fs::permissions(lookalike, fs::perms::owner_all);
    Program helper(lookalike.string(), {"60"}, dir.dir() / "hout", dir.dir() / "herr");
    ASSERT_GT(helper.pid(), 0);

    Program first(kExe, {"--verbose"}, dir.dir() / "out1", dir.dir() / "err1");
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(waitFor([&] { return first.errHas("loop: running"); })) << first.err();

    Program second(kExe, {"--verbose"}, dir.dir() / "out2", dir.dir() / "err2");
    ASSERT_GT(second.pid(), 0);
    EXPECT_EQ(second.waitExit(), 0) << second.err();
    EXPECT_FALSE(second.errHas("loop: running")) << second.err();
    EXPECT_TRUE(second.errHas("single instance: another instance runs (pid " + std::to_string(first.pid()) + ")"))
        << second.err();
    EXPECT_TRUE(waitFor([&] { return first.errHas("front: request from another instance"); })) << first.err();

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.waitExit(), 0) << first.err();
}

} // namespace
} // namespace KV::Test
