#pragma once
// The emulated bus that every benchmark of this binary talks to; main makes it before the
// benchmarks run and destroys it after them.

#include "tools/emulator/EmulatedBus.h"

namespace KV::Bench {

void setBus(Emulator::EmulatedBus& bus, Emulator::EmulatedBus::tDeviceId deck);
Emulator::EmulatedBus& bus();
Emulator::FirmwareEmulator& deck();

} // namespace KV::Bench
