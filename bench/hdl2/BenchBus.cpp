/*
 * Keeps one process-wide pointer to the emulated bus and the deck's id on it, set by setBus before
 * any benchmark runs. bus() and deck() dereference it unchecked, so they need setBus first.
 * BareDeck opens the same device through its own libusb context, bypassing the client layer.
 */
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

#include "hdl2/src/ControlTransferTiming.h"
#include "hdl2/src/DeviceIds.h"

#include <libusb.h>

namespace KV::Bench {

BareDeck::BareDeck()
{
    // On failure the context is nulled so the destructor skips libusb_exit and the handle stays
    // null.
    if (libusb_init(&m_context) != LIBUSB_SUCCESS) {
        m_context = nullptr;
        return;
    }
    m_handle = libusb_open_device_with_vid_pid(m_context, HDL2::kVelmoraVendorId, HDL2::kCorvidDeckProductId);
}

BareDeck::~BareDeck()
{
    if (m_handle)
        libusb_close(m_handle);
    if (m_context)
        libusb_exit(m_context);
}

bool BareDeck::read(unsigned char request, unsigned short index, unsigned char& byte)
{
    static const auto kTimeoutMs = static_cast<unsigned int>(HDL2::kControlTransferTimeout.count());
    // True only when exactly one byte arrived; an error code or a short transfer counts as
    // failure.
    return libusb_control_transfer(m_handle, 0xC0, request, 0, index, &byte, 1, kTimeoutMs) == 1;
}

} // namespace KV::Bench
