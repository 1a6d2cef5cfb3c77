#pragma once
// Starts a program from an argument vector, never through a shell.

#include <string>
#include <vector>

namespace KV::UIA::DETAIL {

class ProcessLauncher
{
public:
    // argv[0] is the program's path, taken as it stands (no search in PATH). The program
    // runs in a session of its own with default signal handling and no descriptors of ours
    // beyond stdin, stdout and stderr; it is reaped when it ends, so it never lingers as a
    // zombie. False when the path is not an executable file or the start failed.
    static bool spawnDetached(const std::vector<std::string>& argv);
};

} // namespace KV::UIA::DETAIL
