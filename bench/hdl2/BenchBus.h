#pragma once
// The emulated bus that every benchmark of this binary talks to; main makes it before the
// benchmarks run and destroys it after them.

#include "tools/emulator/EmulatedBus.h"

namespace KV::Bench {

void setBus(Emulator::EmulatedBus& bus, Emulator::EmulatedBus::tDeviceId deck);
Emulator::EmulatedBus& bus();
Emulator::FirmwareEmulator& deck();

} // namespace KV::Bench

struct libusb_context;
struct libusb_device_handle;

namespace KV::Bench {

// The anchor's side: a libusb context of its own with the emulated Corvid Deck opened, as a
// program that calls libusb directly would have it.
class BareDeck
{
public:
    BareDeck();
    ~BareDeck();
    BareDeck(const BareDeck&) = delete;
    BareDeck& operator=(const BareDeck&) = delete;

    bool isOpen() const noexcept { return m_handle != nullptr; }
    // One vendor read of one byte with the ordinary time-out; true when the byte came.
    bool read(unsigned char request, unsigned short index, unsigned char& byte);

private:
    libusb_context* m_context = nullptr;
    libusb_device_handle* m_handle = nullptr;
};

} // namespace KV::Bench
