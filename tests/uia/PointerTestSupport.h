#pragma once
// Real pointer input for tests under the test X server: xdotool moves and clicks like a
// person while the main loop keeps serving GTK, so the widgets answer what arrives.

#include <gtest/gtest.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace KV::UIA::Test {

// Lets GTK handle what is pending, a few times over with short pauses between.
inline void pumpEvents(int rounds = 50)
{
    for (int i = 0; i < rounds; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
}

// Runs xdotool with these arguments, serving the loop until it ends and a little after.
inline void xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    pumpEvents(20);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace KV::UIA::Test
