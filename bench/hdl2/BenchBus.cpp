#include "BenchBus.h"

namespace KV::Bench {

namespace {
Emulator::EmulatedBus* s_bus = nullptr;
Emulator::EmulatedBus::tDeviceId s_deck = 0;
} // namespace

void setBus(Emulator::EmulatedBus& bus, Emulator::EmulatedBus::tDeviceId deck)
{
    s_bus = &bus;
    s_deck = deck;
}

Emulator::EmulatedBus& bus()
{
    return *s_bus;
}

Emulator::FirmwareEmulator& deck()
{
    return s_bus->firmware(s_deck);
}

} // namespace KV::Bench
