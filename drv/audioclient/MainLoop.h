#pragma once
// The main loop that the client's answers and the model's poll run on, as this folder uses
// it: a repeating timer, an urgent post, and running the loop for a bounded time. Only the
// platform file behind it names the loop itself.

#include <chrono>
#include <functional>

namespace KV::DRV::AudioClient::MainLoop {

// A timer on the loop; 0 is none.
using tTimer = unsigned int;

// Calls `tick` from the loop every `interval` until removed.
tTimer addRepeating(std::chrono::milliseconds interval, std::function<void()> tick);
void remove(tTimer timer);

// Runs `task` once from the loop, before ordinary work that is already waiting.
void postUrgent(std::function<void()> task);

// Runs the loop until `done` is true or `bound` has passed; false when the time ran out.
// Then dispatches what is ready without waiting, so answers already in are delivered.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);

} // namespace KV::DRV::AudioClient::MainLoop
