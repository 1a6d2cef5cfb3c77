// A failed internal check once a display is open: the reason goes to stderr and shows in a
// dialog titled with the program's name; answering it ends the program (by abort, as every
// failed check does). The
// check fails in a child process of this test binary; the parent finds the dialog on the X
// server and presses its default button from the keyboard.

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include "uia/src/Application/DisplayConnection.h"
#include "uia/src/Application/MessageDialog.h"

#include "gp/src/Common/Assertion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace KV::UIA {
namespace {

namespace fs = std::filesystem;
using KV::Test::ChildEnvironment;
using KV::Test::ChildProcess;
using KV::Test::readFile;
using KV::Test::waitFor;

constexpr const char* kTitle = "KV failed check probe";

// The first window whose name is exactly the title, as xdotool reports it; empty when none.
std::string findWindow(const fs::path& folder)
{
    const fs::path out = folder / "windows.txt";
    ChildProcess search("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", std::string("^") + kTitle + "$"},
                        {.out = out});
    if (search.waitExit(std::chrono::seconds(10), std::chrono::milliseconds(20)) != 0)
        return {};
    const std::string ids = readFile(out);
    return ids.substr(0, ids.find('\n'));
}

TEST(MessageDialog, FailedCheckIsShownInADialogAndOnStderrAndEndsWhenAnswered)
{
    KV::Test::TempFolder dir;
    ChildEnvironment env({"KV_FAIL_CHECK="});
    env.add("KV_FAIL_CHECK=1");
    ChildProcess child(fs::read_symlink("/proc/self/exe").string(), {"--gtest_filter=MessageDialogChild.*"},
                       {.err = dir.dir() / "err", .environment = std::move(env)});
    ASSERT_GT(child.pid(), 0);

    std::string window;
    ASSERT_TRUE(waitFor([&] { return !(window = findWindow(dir.dir())).empty(); }, std::chrono::seconds(30),
                        std::chrono::milliseconds(100)))
        << readFile(dir.dir() / "err");
    // The reason is on stderr while the dialog still waits for its answer.
    EXPECT_NE(readFile(dir.dir() / "err").find("Error tests/uia/MessageDialogTest:42\n\nthe probe's check failed"),
              std::string::npos)
        << readFile(dir.dir() / "err");
    // Looked at without reaping it: the child's owner reaps it.
    siginfo_t info{};
    const auto ended = [&] {
        info = {};
        return ::waitid(P_PID, id_t(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == child.pid();
    };
    EXPECT_FALSE(waitFor(ended, std::chrono::seconds(1), std::chrono::milliseconds(50))) << "ended unanswered";

    ChildProcess focus("/usr/bin/xdotool", {"windowfocus", "--sync", window, "key", "--clearmodifiers", "Return"});
    EXPECT_EQ(focus.waitExit(std::chrono::seconds(10), std::chrono::milliseconds(20)), 0);
    ASSERT_TRUE(waitFor(ended, std::chrono::seconds(30), std::chrono::milliseconds(50))) << "the answer did not end it";
    EXPECT_TRUE((info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) && info.si_status == SIGABRT)
        << info.si_code << " " << info.si_status;
}

// The child half of the test above; does nothing when run on its own.
TEST(MessageDialogChild, FailACheck)
{
    if (std::getenv("KV_FAIL_CHECK") == nullptr)
        GTEST_SKIP() << "runs only as the child of MessageDialog";
    DisplayConnection::setIdentity("kv-failed-check-probe", kTitle);
    ASSERT_TRUE(DisplayConnection::open());
    MessageDialog::install();
    GP::Assertion::DoFail("tests/uia/MessageDialogTest", 42, "the probe's check failed");
}

} // namespace
} // namespace KV::UIA
