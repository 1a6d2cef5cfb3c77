/*
 * Reports whether a tracer is attached, read from TracerPid in /proc/self/status, and raises
 * SIGTRAP only then, since without a tracer that signal would end the process.
 */
#include "gp/src/Common/Debugger.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace KV::GP {

bool isDebuggerAttached() noexcept
{
    // "TracerPid:" names the process tracing us; 0 when nobody does.
    std::FILE* status = std::fopen("/proc/self/status", "re");
    // An unreadable status file counts as no debugger.
    if (status == nullptr)
        return false;
    bool attached = false;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            long pid = 0;
            attached = std::sscanf(line + 10, "%ld", &pid) == 1 && pid != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

void InvokeDebugger() noexcept
{
    if (isDebuggerAttached())
        std::raise(SIGTRAP);
}

} // namespace KV::GP
