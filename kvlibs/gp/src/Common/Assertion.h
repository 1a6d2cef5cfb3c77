#pragma once
// The single end of every failed consistency check: the message "Error <file>:<line>"
// (with the text below it when one is given) reaches the user, then the process ends.

namespace KV::GP {

class Assertion
{
public:
    using tHook = void (*)();

    // Never returns. `file` names the source the way the message shows it, e.g.
    // "kvlibs/gp/src/Common/Init_GP"; `text` may be null.
    [[noreturn]] static void DoFail(const char* file, int line, const char* text = nullptr) noexcept;

    // Called before the message is shown and after it, e.g. to save what can be saved.
    // Null removes a hook. Each returns the hook it replaces.
    static tHook setPreFailureHook(tHook hook) noexcept;
    static tHook setPostFailureHook(tHook hook) noexcept;
};

} // namespace KV::GP
