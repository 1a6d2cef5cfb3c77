#pragma once

namespace KV::GP {

// Breaks into an attached debugger; without one it does nothing (a trap signal would end
// the process).
void InvokeDebugger() noexcept;

// True when a debugger (any tracer) is attached to this process.
bool isDebuggerAttached() noexcept;

} // namespace KV::GP
