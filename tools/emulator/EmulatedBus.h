#pragma once
// An emulated USB bus for tests and the simulator: a umockdev testbed whose USB devices are
// answered by FirmwareEmulator objects. Real libusb (and so our device layer) runs on top of
// it unchanged: it enumerates the devices from the testbed's sysfs, gets hotplug arrivals and
// removals as uevents, and its control transfers (usbdevfs URBs) reach the emulator through
// umockdev's ioctl emulation.
//
// ---------------------------------------------------------------------------------------
// How a test binary must run
// ---------------------------------------------------------------------------------------
// The process that owns the testbed must itself run with umockdev's preload library
// (LD_PRELOAD=libumockdev-preload.so.0), or uevents fail and libusb sees the real /sys.
// In CMake, give the test target the wrapper as its emulator; then gtest_discover_tests and
// ctest both start the binary through it:
//
//     set_property(TARGET hdl2_tests PROPERTY CROSSCOMPILING_EMULATOR umockdev-wrapper)
//     target_link_libraries(hdl2_tests PRIVATE kv_emulator ...)
//
// By hand: `umockdev-wrapper build-emu/tests/hdl2/hdl2_tests --gtest_filter=...`.
// A program that cannot be started through the wrapper may call
// EmulatedBus::reexecUnderPreload(argv) first thing in main (the simulator does this).
// EmulatedBus::isPreloaded() tells whether the preload is active; a fixture should fail (not
// skip) when it is not, so a missing wrapper never passes silently.
//
// ---------------------------------------------------------------------------------------
// How a test uses it
// ---------------------------------------------------------------------------------------
//     KV::Emulator::EmulatedBus bus;             // 1. before any libusb_init in the test
//     auto deck = bus.addDevice();               //    a Corvid Deck, plugged in
//     auto other = bus.addDevice(identity, false);  // another device, not plugged yet
//     ... libusb_init / HDL2 discovery ...       // 2. the device layer sees the bus
//     bus.plug(other); bus.unplug(deck);         //    uevents "add" / "remove"
//     bus.powerCycle(deck);                      //    unplug, firmware power-up, plug
//     bus.firmware(deck).stallNext(2);           //    fault injection: see FirmwareEmulator
//     bus.firmware(deck).hangNext(1);            //    the client's transfer times out
//     bus.firmware(deck).setAnswerDelay(1000ms); //    vendor requests answered 1 s late
//     bus.firmware(deck).unplugDuringNextTransfer();
//     auto log = bus.firmware(deck).vendorTransferLog();  // what arrived, field by field
//     EXPECT_TRUE(EmulatedBus::waitUntil([&] { return arrived; }));  // 3. poll, no sleeps
//     ... libusb_exit / device layer destroyed ...   // 4. before the bus goes
//
// Rules:
// - The bus must outlive every libusb context that has seen it: create it first, destroy it
//   last. Only one EmulatedBus may exist at a time in a process (umockdev's environment is
//   process-wide); a test fixture member is the natural owner.
// - Transfers are answered on the bus's own thread, so a synchronous libusb_control_transfer
//   on the test's main thread works without running any main loop. Hotplug callbacks of
//   libusb need libusb's event handling to run: with the device layer's GLib source that is
//   the main context, which waitUntil iterates; a bare libusb test calls
//   libusb_handle_events_timeout inside its condition.
// - Plug and unplug return once the uevent has been sent; libusb receives it asynchronously,
//   so always waitUntil the effect (callback seen, device list changed).
// - Each plug gives the device a new address (devnum), as a real bus does, so a replugged
//   device is a new libusb_device.
// - A hung transfer is never completed by the bus: libusb's own time-out cancels it
//   (USBDEVFS_DISCARDURB) and the transfer ends with LIBUSB_ERROR_TIMEOUT. Use a finite
//   time-out in the client, always.
// - A late answer (setAnswerDelay) is made reapable by a timer thread of the bus when its
//   time comes; a host that times out first discards it, and the transfer ends with
//   LIBUSB_ERROR_TIMEOUT as for a hung one.
// - Each open of a device node has its own URBs, as with the kernel's usbfs: a handle reaps
//   and discards only what it submitted, and closing it drops what it left. Several
//   transfers may be in flight on one handle.
// - Unplug during a transfer: the in-flight URB ends with status -ESHUTDOWN
//   (LIBUSB_ERROR_NO_DEVICE for a synchronous transfer), the device's uevent "remove" is sent
//   and later ioctls on the old handle fail with ENODEV.
// - The device node polls like the kernel's usbfs node: "writable" only while a URB can be
//   reaped, so an event loop that watches libusb's descriptors sleeps while nothing happens.
// - AddressSanitizer builds: kv_emulator tells the ASan runtime not to insist on coming first
//   in the library list (the preload library does), so a test binary linking kv_emulator runs
//   under the wrapper as is. A separate program started under the preload (as the simulator
//   does with the panel) needs ASAN_OPTIONS=verify_asan_link_order=0; corvid-deck-sim sets it.
// - All operations are for the thread that made the bus (the test's main thread), except
//   firmware(id), whose emulator is thread-safe.

#include "tools/emulator/FirmwareEmulator.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

typedef struct _GMainContext GMainContext;

namespace KV::Emulator {

class EmulatedBus
{
public:
    using tDeviceId = std::size_t;
    static constexpr std::chrono::milliseconds kDefaultWait{10000};

    // Makes the testbed (an empty bus). Requires the preload (isPreloaded); without it the
    // bus is not usable: isUsable() is false and every operation fails or does nothing.
    EmulatedBus();
    ~EmulatedBus();

    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    // Whether this process runs under umockdev's preload library.
    static bool isPreloaded();
    // When not preloaded: execv's the running program (/proc/self/exe) with argv and
    // LD_PRELOAD set; returns only when that failed (false) or was not needed (true).
    static bool reexecUnderPreload(char** argv);
    // Iterates `context` (nullptr: the default main context) until condition() is true or
    // the time-out passes; returns the last value of condition(). Never blocks longer than
    // about 10 ms at a time, so conditions that need no main loop work too.
    static bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kDefaultWait,
                          GMainContext* context = nullptr);

    bool isUsable() const;
    // The testbed's root folder (UMOCKDEV_DIR) that child processes inherit.
    std::string rootDir() const;

    // Adds a device with its firmware. plugged: whether it arrives at once (uevent "add").
    tDeviceId addDevice(const FirmwareEmulator::tIdentity& identity = FirmwareEmulator::tIdentity(),
                        bool plugged = true);
    std::size_t deviceCount() const;
    // The emulator behind a device; valid for the life of the bus.
    FirmwareEmulator& firmware(tDeviceId id);

    // Plug writes the sysfs entries and device node afresh (identity as it is now) and sends
    // "add"; false when already plugged or the id is unknown. Unplug sends "remove" and takes
    // the device out of sysfs; false when not plugged.
    bool plug(tDeviceId id);
    bool unplug(tDeviceId id);
    // Unplug, FirmwareEmulator::powerUp, plug. Works from the unplugged state too (then it
    // only powers up and plugs).
    bool powerCycle(tDeviceId id);
    bool isPlugged(tDeviceId id) const;

    // Where the device is now (valid while plugged): bus number (always 1), address, the
    // sysfs path ("/sys/devices/...") and the device node ("/dev/bus/usb/001/NNN").
    int busNumber(tDeviceId id) const;
    int deviceAddress(tDeviceId id) const;
    std::string sysfsPath(tDeviceId id) const;
    std::string deviceNode(tDeviceId id) const;

private:
    struct tImpl;
    std::unique_ptr<tImpl> m_impl;
};

} // namespace KV::Emulator
