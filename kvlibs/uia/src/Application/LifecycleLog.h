#pragma once
// Lines on stderr that trace the program's life (start-up steps, the loop, quit requests,
// shut-down steps), printed only when the user asked for them (--verbose). People who
// report a hang at start or at quit paste these.

#include <string_view>

namespace KV::UIA {

class LifecycleLog
{
public:
    // `program` prefixes every line; it must outlive the log (a literal).
    static void setVerbose(bool verbose, const char* program = nullptr) noexcept;
    static bool isVerbose() noexcept;
    // The name lines and other messages of the program start with.
    static const char* programName() noexcept;
    // One line "<program>: <text>", written with a single write so that lines of
    // concurrent processes never interleave.
    static void line(std::string_view text) noexcept;
};

} // namespace KV::UIA
