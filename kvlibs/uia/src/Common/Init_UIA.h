#pragma once
// Start and stop of the user-interface abstraction. Counted: the first init starts the
// services, nested ones only count; the last deInit stops them in reverse order.

#include <atomic>

namespace KV::UIA {

class Lib
{
public:
    static constexpr int kVersion = 0x04000000;
    static constexpr int kFlavour = 69;

    // Checks the foundation library's identity and this library's (a mismatch is a failed
    // check: the process ends), then opens the display and starts key tables, menus, fonts,
    // windows, cursors and cross-thread events. False, with nothing left started, when a
    // step fails (no display, for instance).
    static bool init(int version = kVersion, int flavour = kFlavour);
    // A deInit without an init does nothing.
    static void deInit();

    static bool isInitialized() noexcept { return s_bInitialized.load(); }
    static int initCount() noexcept;

private:
    static std::atomic<bool> s_bInitialized;
};

} // namespace KV::UIA
