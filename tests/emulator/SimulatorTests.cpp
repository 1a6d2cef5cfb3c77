// corvid-deck-sim end to end: a program in its own process talks to the emulated Deck.
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so the simulator inherits this process's environment.
extern char** environ;

namespace {

// status stays -1 unless the simulator was started and exited normally; output holds only its
// standard output.
struct tRun
{
    int status = -1;
    std::string output;
};

// Runs the simulator with `arguments`, feeding `input` on its standard input.
tRun runSimulator(std::vector<std::string> arguments, const std::string& input)
{
    // The in pipe feeds the child's standard input and the out pipe takes its standard output.
    tRun run;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const KV::Test::ArgumentVector argv(KV_SIMULATOR_PATH, std::move(arguments));
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv.program(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its copies of the child's ends, or read on out[0] would never see end
    // of file after the child exits.
    close(in[0]);
    close(out[1]);
    if (rc == 0) {
        // The whole input is written before any output is read, then in[1] is closed so the child
        // sees end of input.
        if (!input.empty())
            (void)!write(in[1], input.data(), input.size());
        close(in[1]);
        char buffer[1024];
        ssize_t n;
        // Reads until end of file, which comes once every process holding the write end of the out
        // pipe has closed it.
        while ((n = read(out[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        // A child killed by a signal leaves status at -1.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    } else
        close(in[1]);
    close(out[0]);
    return run;
}

TEST(Simulator, RunsTheProgramWithTheDeckPluggedIn)
{
    // The probe client sets startup channel 5 to phono, reads it back and exits 0 when it gets one
    // byte equal to 1.
    const tRun run = runSimulator({"--", KV_PROBE_CLIENT_PATH}, "");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("client: write 0 read 1 mode 1")) << run.output;
    // What the program left in the interface, told after it ended: its write to the startup
    // configuration, which the flash does not have.
    const auto ended = run.output.find("sim: program ended (status 0)\n");
    ASSERT_NE(std::string::npos, ended) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("sim: startup: ch3 line thru off, ch5 phono thru off\n", ended))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find("sim: flash:   ch3 line thru off, ch5 line thru off\n", ended))
        << run.output;
}

TEST(Simulator, UnpluggedStartAndCommandsOnInput)
{
    // The program finds no Deck; its exit status is the simulator's.
    const tRun run = runSimulator({"--unplugged", KV_PROBE_CLIENT_PATH}, "status\nstall 2\nstall\n");
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("client: no Corvid Deck")) << run.output;
}

TEST(Simulator, SlowCommandSetsTheFirmwaresAnswerDelay)
{
    // A program that outlives the commands, so every line is answered while it runs.
    const tRun run = runSimulator({"--", "sleep", "2"}, "slow 1500\nstatus\nslow 15x\nslow -3\nslow 0\nstatus\n");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("answers vendor requests after 1500 ms")) << run.output;
    const auto first = run.output.find("answers after: 1500 ms");
    EXPECT_NE(std::string::npos, first) << run.output;
    std::size_t refused = 0;
    for (auto at = run.output.find("error: slow needs milliseconds"); at != std::string::npos;
         at = run.output.find("error: slow needs milliseconds", at + 1))
        ++refused;
    EXPECT_EQ(2u, refused) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("answers after: 0 ms", first)) << run.output;
}

TEST(Simulator, SetChangesAValueBehindTheProgramAndStateReportsItOnOneLine)
{
    // Three set lines are refused: channel 4, the value maybe and the trailing word now; the
    // others go through while the firmware hangs.
    const tRun run = runSimulator({"--", "sleep", "2"},
                                  "hang\nset startup 5 thru on\nset flash 3 input phono\nset current 4 thru on\n"
                                  "set startup 5 thru maybe\nset startup 5 thru on now\nstate\nunhang\nstate\n");
    EXPECT_EQ(0, run.status) << run.output;
    std::size_t refused = 0;
    for (auto at = run.output.find("error: set needs"); at != std::string::npos;
         at = run.output.find("error: set needs", at + 1))
        ++refused;
    EXPECT_EQ(3u, refused) << run.output;
    const auto first = run.output.find("state t=");
    ASSERT_NE(std::string::npos, first) << run.output;
    const std::string line = run.output.substr(first, run.output.find('\n', first) - first);
    // Each field reads store.channel.field=value; set on flash leaves flash-writes at 0, and the
    // second state line after unhang shows hanging=0.
    for (const char* field : {" plugged=1 ", " hanging=1 ", " startup.5.thru=on", " flash.3.input=phono",
                              " current.3.thru=off", " current.5.input=line", " flash-writes=0 "})
        EXPECT_NE(std::string::npos, line.find(field)) << field << " in " << line;
    EXPECT_NE(std::string::npos, run.output.find(" hanging=0 ", first + 1)) << run.output;
}

TEST(Simulator, WithoutAProgramItSaysHowToUseIt)
{
    // Started with no program, the simulator exits with status 2.
    const tRun run = runSimulator({}, "");
    EXPECT_EQ(2, run.status);
}

} // namespace
