/*
 * Keeps the verbose switch and the program name in atomics, so any thread may set or read them,
 * and writes each trace line to stderr only while verbose is on.
 */
#include "uia/src/Application/LifecycleLog.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace KV::UIA {

namespace {
std::atomic<bool> s_bVerbose{false};
std::atomic<const char*> s_program{"kv"};
} // namespace

void LifecycleLog::setVerbose(bool verbose, const char* program) noexcept
{
    if (program != nullptr)
        s_program = program;
    s_bVerbose = verbose;
}

bool LifecycleLog::isVerbose() noexcept
{
    return s_bVerbose;
}

const char* LifecycleLog::programName() noexcept
{
    return s_program.load();
}

void LifecycleLog::line(std::string_view text) noexcept
{
    if (!s_bVerbose)
        return;
    try {
        std::string out(s_program.load());
        out += ": ";
        out += text;
        out += '\n';
        // The loop is there because write may take only part of the buffer; a failed or
        // zero-length write ends the line instead of retrying forever.
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
    } catch (...) {
        // A trace line is never worth ending the program for.
    }
}

} // namespace KV::UIA
