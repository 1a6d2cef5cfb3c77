#pragma once
// Runs a function on the main loop's thread, posted from any thread.

namespace KV::UIA::DETAIL {

class MainThreadPost
{
public:
    using tFunction = void (*)(void* data);
    using tDestroy = void (*)(void* data);

    // Queues `function(data)` on the main loop; `destroy(data)` follows it, or runs alone
    // when the loop goes away first. Never runs the function inside the caller, even on
    // the main thread. Safe from any thread.
    static void post(tFunction function, void* data, tDestroy destroy);
};

} // namespace KV::UIA::DETAIL
