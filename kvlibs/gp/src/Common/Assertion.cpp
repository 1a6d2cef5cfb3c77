#include "gp/src/Common/Assertion.h"

#include "gp/src/Common/Debugger.h"
#include "gp/src/Common/Message.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace KV::GP {

namespace {

std::atomic<int> s_failGate{1};
std::atomic<Assertion::tHook> s_preHook{nullptr};
std::atomic<Assertion::tHook> s_postHook{nullptr};

} // namespace

Assertion::tHook Assertion::setPreFailureHook(tHook hook) noexcept
{
    return s_preHook.exchange(hook);
}

Assertion::tHook Assertion::setPostFailureHook(tHook hook) noexcept
{
    return s_postHook.exchange(hook);
}

void Assertion::DoFail(const char* file, int line, const char* text) noexcept
{
    if (file == nullptr)
        file = "?";

    if (s_failGate.fetch_sub(1) - 1 < 0) {
        // A second failure while the first is being reported (from the dialog itself or
        // from another thread): no second dialog, which could fail again; the plain text
        // still reaches stderr before the process ends.
        s_failGate.fetch_add(1);
        InvokeDebugger();
        char buffer[512];
        const int n = std::snprintf(buffer, sizeof buffer, "Error %s:%d (while reporting another error)\n", file, line);
        if (n > 0)
            Message::writeToStderr(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
        std::abort();
    }

    if (tHook pre = s_preHook.load())
        pre();

    // The file name and text are bytes; each becomes one UTF-16 unit.
    std::u16string message;
    try {
        const int n = text != nullptr ? std::snprintf(nullptr, 0, "Error %s:%d\n\n%s", file, line, text)
                                      : std::snprintf(nullptr, 0, "Error %s:%d", file, line);
        std::string bytes(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
        if (n > 0) {
            if (text != nullptr)
                std::snprintf(bytes.data(), bytes.size() + 1, "Error %s:%d\n\n%s", file, line, text);
            else
                std::snprintf(bytes.data(), bytes.size() + 1, "Error %s:%d", file, line);
        }
        message.reserve(bytes.size());
        for (char c : bytes)
            message.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        Message::show(CharSequence<WChar>(message.data(), message.size()), Message::kTypeError, Message::kButtonOK, 0);
    } catch (...) {
        // Out of memory while formatting: the bare location must still get out.
        Message::writeToStderr("Error ", 6);
        Message::writeToStderr(file, std::char_traits<char>::length(file));
        Message::writeToStderr("\n", 1);
    }

    if (tHook post = s_postHook.load())
        post();

    // abort rather than exit: no static destructor runs over state that has just been
    // found inconsistent, and the core dump shows where the check failed.
    std::abort();
}

} // namespace KV::GP
