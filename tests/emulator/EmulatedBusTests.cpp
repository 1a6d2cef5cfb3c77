// The emulated bus under a bare libusb client: what the device layer will see.
#include "tools/emulator/EmulatedBus.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <cstring>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using KV::Emulator::EmulatedBus;
using KV::Emulator::FirmwareEmulator;

namespace {

// Used for every transfer except the hung one, which passes its own shorter timeout.
constexpr unsigned kTimeoutMs = 500;
constexpr std::uint16_t kVendorId = KV::HDL2::kVelmoraVendorId;
constexpr std::uint16_t kProductId = KV::HDL2::kCorvidDeckProductId;

class EmulatedBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EmulatedBus::isPreloaded()) << "run this binary under umockdev-wrapper";
        ASSERT_TRUE(m_bus.isUsable());
        // Added before libusb_init, so the new context finds the deck on its first enumeration.
        m_deck = m_bus.addDevice();
        ASSERT_EQ(0, libusb_init(&m_ctx));
    }

    // Teardown runs in reverse order of creation: the callback and the handle belong to the
    // context, so both go before libusb_exit. Zero or null means nothing was made.
    void TearDown() override
    {
        if (m_hotplug)
            libusb_hotplug_deregister_callback(m_ctx, m_hotplug);
        if (m_handle)
            libusb_close(m_handle);
        if (m_ctx)
            libusb_exit(m_ctx);
    }

    // Libusb's events are only handled when asked; waitUntil polls them.
    bool waitFor(const std::function<bool()>& condition)
    {
        // A zero timeval makes libusb handle only events already waiting, so each poll returns at
        // once. Hotplug callbacks run only inside this call, which is why tests wait for them
        // through waitFor.
        return EmulatedBus::waitUntil([&] {
            timeval zero{0, 0};
            libusb_handle_events_timeout_completed(m_ctx, &zero, nullptr);
            return condition();
        });
    }

    libusb_device_handle* openDeck()
    {
        // Kept in m_handle so TearDown closes it; the result is nullptr when no device with these
        // ids is present.
        m_handle = libusb_open_device_with_vid_pid(m_ctx, kVendorId, kProductId);
        return m_handle;
    }

    int vendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index)
    {
        // 0x40 is a vendor request from host to device, sent to the device, with no data stage.
        // The result is 0 on success or a negative libusb error.
        return libusb_control_transfer(m_handle, 0x40, request, value, index, nullptr, 0, kTimeoutMs);
    }

    int vendorRead(std::uint8_t request, std::uint16_t index, std::uint8_t& out)
    {
        // 0xC0 is a vendor request from device to host; the result is 1 when the byte arrives. On
        // failure out keeps its old value, which the tests check with 0x5A.
        return libusb_control_transfer(m_handle, 0xC0, request, 0, index, &out, 1, kTimeoutMs);
    }

    EmulatedBus m_bus;
    EmulatedBus::tDeviceId m_deck = 0;
    libusb_context* m_ctx = nullptr;
    libusb_device_handle* m_handle = nullptr;
    libusb_hotplug_callback_handle m_hotplug = 0;
};

TEST_F(EmulatedBusTest, EnumeratesTheDeckWithItsDescriptors)
{
    libusb_device** list = nullptr;
    // Only the deck is on the bus, so the list has exactly one entry.
    ASSERT_EQ(1, libusb_get_device_list(m_ctx, &list));
    libusb_device_descriptor dd{};
    ASSERT_EQ(0, libusb_get_device_descriptor(list[0], &dd));
    EXPECT_EQ(kVendorId, dd.idVendor);
    EXPECT_EQ(kProductId, dd.idProduct);
    EXPECT_EQ(FirmwareEmulator::kDefaultFirmwareVersion, dd.bcdDevice);
    EXPECT_EQ(m_bus.deviceAddress(m_deck), libusb_get_device_address(list[0]));
    libusb_free_device_list(list, 1);

    ASSERT_NE(nullptr, openDeck());
    // Strings go over the control pipe, as the device layer reads them.
    unsigned char text[64] = {};
    ASSERT_GT(libusb_get_string_descriptor_ascii(m_handle, dd.iManufacturer, text, sizeof text), 0);
    EXPECT_STREQ("Velmora", reinterpret_cast<char*>(text));
    ASSERT_GT(libusb_get_string_descriptor_ascii(m_handle, dd.iProduct, text, sizeof text), 0);
    EXPECT_STREQ("Corvid Deck", reinterpret_cast<char*>(text));

    // The raw device descriptor over the control pipe, asked for with more room than it has.
    unsigned char raw[256] = {};
    // Standard GET_DESCRIPTOR (request 6) for descriptor type 1, index 0. A device descriptor is
    // 18 bytes, so 18 come back although 256 were offered.
    ASSERT_EQ(18, libusb_control_transfer(m_handle, 0x80, 6, 0x0100, 0, raw, sizeof raw, kTimeoutMs));
    // Bytes 8 and 9 of a device descriptor are idVendor, low byte first.
    EXPECT_EQ(0x71, raw[8]);
    EXPECT_EQ(0x3E, raw[9]);
}

TEST_F(EmulatedBusTest, VendorRequestsReachTheFirmwareFieldByField)
{
    ASSERT_NE(nullptr, openDeck());
    // In wIndex 0x0105 the high byte picks the startup configuration and the low byte channel 5,
    // as the last two checks bear out; wValue 1 is the new input mode.
    ASSERT_EQ(0, vendorWrite(FirmwareEmulator::kRequestInputMode, 1, 0x0105));
    std::uint8_t byte = 0xAA;
    ASSERT_EQ(1, vendorRead(FirmwareEmulator::kRequestInputMode, 0x0105, byte));
    EXPECT_EQ(1, byte);

    const auto log = m_bus.firmware(m_deck).vendorTransferLog();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(0x40, log[0].bmRequestType);
    EXPECT_EQ(2, log[0].bRequest);
    EXPECT_EQ(1, log[0].wValue);
    EXPECT_EQ(0x0105, log[0].wIndex);
    EXPECT_EQ(0, log[0].wLength);
    EXPECT_EQ(0xC0, log[1].bmRequestType);
    EXPECT_EQ(1, log[1].wLength);
    EXPECT_EQ(std::vector<std::uint8_t>{1}, log[1].dataIn);
    EXPECT_EQ(1, m_bus.firmware(m_deck).startup().forChannel(5)->inputMode);
    // The current configuration keeps channel 5 at 0, so a write to the startup side does not
    // reach it.
    EXPECT_EQ(0, m_bus.firmware(m_deck).current().forChannel(5)->inputMode);
}

TEST_F(EmulatedBusTest, StallsReachLibusbAsPipeErrors)
{
    ASSERT_NE(nullptr, openDeck());
    std::uint8_t byte = 0x5A;
    // Request 7 is unknown and channel 4 is not served; both stall. Libusb reports a stall as
    // LIBUSB_ERROR_PIPE and leaves the buffer untouched.
    EXPECT_EQ(LIBUSB_ERROR_PIPE, vendorRead(7, 0x0003, byte)) << "unknown request";
    EXPECT_EQ(LIBUSB_ERROR_PIPE, vendorRead(FirmwareEmulator::kRequestDirectThru, 0x0004, byte)) << "channel 4";
    EXPECT_EQ(0x5A, byte);

    // Exactly the next two transfers stall; the third is carried out, so a retry reaches the
    // firmware.
    m_bus.firmware(m_deck).stallNext(2);
    EXPECT_EQ(LIBUSB_ERROR_PIPE, vendorWrite(FirmwareEmulator::kRequestDirectThru, 1, 0x0003));
    EXPECT_EQ(LIBUSB_ERROR_PIPE, vendorWrite(FirmwareEmulator::kRequestDirectThru, 1, 0x0003));
    EXPECT_EQ(0, vendorWrite(FirmwareEmulator::kRequestDirectThru, 1, 0x0003));
    EXPECT_TRUE(m_bus.firmware(m_deck).current().forChannel(3)->directThru);
}

TEST_F(EmulatedBusTest, HungTransferTimesOutAndTheNextOneIsAnswered)
{
    ASSERT_NE(nullptr, openDeck());
    m_bus.firmware(m_deck).hangNext(1);
    std::uint8_t byte = 0x5A;
    EXPECT_EQ(LIBUSB_ERROR_TIMEOUT,
              libusb_control_transfer(m_handle, 0xC0, FirmwareEmulator::kRequestInputMode, 0, 0x0003, &byte, 1, 200));
    EXPECT_EQ(0x5A, byte);
    EXPECT_EQ(1, vendorRead(FirmwareEmulator::kRequestInputMode, 0x0003, byte));
    EXPECT_EQ(0, byte);
    const auto log = m_bus.firmware(m_deck).vendorTransferLog();
    ASSERT_EQ(2u, log.size());
    // The log keeps the hung transfer with its outcome, so both attempts appear.
    EXPECT_EQ(FirmwareEmulator::eOutcome::eHung, log[0].outcome);
    EXPECT_EQ(FirmwareEmulator::eOutcome::eAnswered, log[1].outcome);
}

int countEvent(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* data)
{
    // data is the events vector passed at registration. Returning 0 keeps the callback registered;
    // libusb deregisters a callback that returns nonzero.
    auto* events = static_cast<std::vector<std::pair<libusb_hotplug_event, int>>*>(data);
    events->emplace_back(event, libusb_get_device_address(device));
    return 0;
}

TEST_F(EmulatedBusTest, PlugAndUnplugReachTheHotplugCallback)
{
    ASSERT_TRUE(libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG));
    std::vector<std::pair<libusb_hotplug_event, int>> events;
    ASSERT_EQ(0,
              libusb_hotplug_register_callback(m_ctx,
                                               static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                                                 LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                                               LIBUSB_HOTPLUG_ENUMERATE, kVendorId, kProductId,
                                               LIBUSB_HOTPLUG_MATCH_ANY, countEvent, &events, &m_hotplug));
    // LIBUSB_HOTPLUG_ENUMERATE reports devices already attached as arrivals during registration,
    // so one event is there before any plug.
    ASSERT_EQ(1u, events.size());
    const int firstAddress = m_bus.deviceAddress(m_deck);
    EXPECT_EQ(firstAddress, events[0].second);

    ASSERT_TRUE(m_bus.unplug(m_deck));
    ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
    EXPECT_EQ(LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, events[1].first);
    EXPECT_EQ(firstAddress, events[1].second);

    ASSERT_TRUE(m_bus.plug(m_deck));
    ASSERT_TRUE(waitFor([&] { return events.size() == 3; }));
    EXPECT_EQ(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, events[2].first);
    EXPECT_NE(firstAddress, events[2].second) << "a replugged device gets a new address";
    EXPECT_EQ(m_bus.deviceAddress(m_deck), events[2].second);

    // The replugged device answers.
    ASSERT_NE(nullptr, openDeck());
    EXPECT_EQ(0, vendorWrite(FirmwareEmulator::kRequestDirectThru, 1, 0x0005));
}

// The "add" uevent goes out while plug() is still running, and a host may open the node the
// moment it hears of it. Whatever it opens must be the pollable FIFO for the whole life of the
// device: a plain file standing in for it at first would poll "ready" for as long as the host
// keeps it open, and its event loop would spin on it even after the device has gone.
TEST_F(EmulatedBusTest, ReplugPublishesTheNodeOnceAndAsAFifo)
{
    // The watch starts after the unplug, so it records only what plug() does in the folder.
    ASSERT_TRUE(m_bus.unplug(m_deck));
    const std::string folder = m_bus.rootDir() + "/dev/bus/usb/001";
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM), 0);

    ASSERT_TRUE(m_bus.plug(m_deck));
    char name[4];
    // Addresses are zero padded to three digits; four bytes leave room for the terminating NUL.
    std::snprintf(name, sizeof name, "%03d", m_bus.deviceAddress(m_deck));
    std::vector<std::string> changes; // of the node's own name only
    alignas(inotify_event) char buffer[4096];
    ssize_t n = 0;
    // The watch is nonblocking, so read returns -1 once every queued event has been taken, and the
    // loop ends.
    while ((n = read(watch, buffer, sizeof buffer)) > 0)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0 && std::strcmp(e->name, name) == 0)
                changes.push_back((e->mask & (IN_CREATE | IN_MOVED_TO)) ? "made" : "removed");
            // Each record is a fixed header followed by e->len bytes of padded name; the next
            // record starts after both.
            p += sizeof(inotify_event) + e->len;
        }
    close(watch);
    EXPECT_EQ(std::vector<std::string>{"made"}, changes) << "the node at address " << name << " was replaced";

    struct stat st
    {};
    ASSERT_EQ(0, stat((folder + "/" + name).c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_NE(nullptr, openDeck());
    EXPECT_EQ(0, vendorWrite(FirmwareEmulator::kRequestDirectThru, 1, 0x0005));
}

// A long session plugs the device more often than there are addresses on a bus.
TEST_F(EmulatedBusTest, AddressesComeRoundAgainAfterEveryOneWasUsed)
{
    const int first = m_bus.deviceAddress(m_deck);
    bool wrapped = false;
    // 130 replugs exceed the 127 addresses (1 to 127) a USB bus can assign, so a used address must
    // come round again; wrapped records whether the first one did.
    for (int i = 0; i < 130; ++i) {
        ASSERT_TRUE(m_bus.unplug(m_deck));
        ASSERT_TRUE(m_bus.plug(m_deck)) << "plug " << i + 1;
        wrapped = wrapped || m_bus.deviceAddress(m_deck) == first;
    }
    EXPECT_TRUE(wrapped);
    ASSERT_NE(nullptr, openDeck());
    EXPECT_EQ(0, vendorWrite(FirmwareEmulator::kRequestDirectThru, 1, 0x0005));
}

TEST_F(EmulatedBusTest, UnplugDuringATransferFailsItAndRemovesTheDevice)
{
    std::vector<std::pair<libusb_hotplug_event, int>> events;
    // No ENUMERATE flag, so the only event counted is the departure the transfer causes.
    ASSERT_EQ(0, libusb_hotplug_register_callback(m_ctx, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
                                                  static_cast<libusb_hotplug_flag>(0), kVendorId, kProductId,
                                                  LIBUSB_HOTPLUG_MATCH_ANY, countEvent, &events, &m_hotplug));
    ASSERT_NE(nullptr, openDeck());
    // The next transfer unplugs the device instead of being answered, so libusb returns
    // LIBUSB_ERROR_NO_DEVICE and the byte stays 0x5A.
    m_bus.firmware(m_deck).unplugDuringNextTransfer();
    std::uint8_t byte = 0x5A;
    EXPECT_EQ(LIBUSB_ERROR_NO_DEVICE, vendorRead(FirmwareEmulator::kRequestInputMode, 0x0003, byte));
    EXPECT_EQ(0x5A, byte);
    EXPECT_FALSE(m_bus.isPlugged(m_deck));
    ASSERT_TRUE(waitFor([&] { return events.size() == 1; }));
    // The old handle stays dead even after the device comes back.
    EXPECT_EQ(LIBUSB_ERROR_NO_DEVICE, vendorWrite(FirmwareEmulator::kRequestDirectThru, 1, 0x0003));
    ASSERT_TRUE(m_bus.plug(m_deck));
    EXPECT_EQ(LIBUSB_ERROR_NO_DEVICE, vendorWrite(FirmwareEmulator::kRequestDirectThru, 1, 0x0003));
}

TEST_F(EmulatedBusTest, PowerCycleLoadsTheStoredStartupConfiguration)
{
    ASSERT_NE(nullptr, openDeck());
    // Channel 3's startup input mode and channel 5's startup Direct Thru are set to 1, then kept
    // by the store request.
    ASSERT_EQ(0, vendorWrite(FirmwareEmulator::kRequestInputMode, 1, 0x0103));
    ASSERT_EQ(0, vendorWrite(FirmwareEmulator::kRequestDirectThru, 1, 0x0105));
    ASSERT_EQ(0, vendorWrite(FirmwareEmulator::kRequestStoreStartup, 0, 0));
    // This change to startup channel 3 comes after the store, so the power cycle must lose it.
    ASSERT_EQ(0, vendorWrite(FirmwareEmulator::kRequestInputMode, 0, 0x0103)); // not stored
    // Closed by hand and cleared so TearDown does not close it a second time.
    libusb_close(m_handle);
    m_handle = nullptr;

    ASSERT_TRUE(m_bus.powerCycle(m_deck));
    // The device returns asynchronously, so opening is retried until it succeeds; only a
    // successful handle replaces m_handle.
    ASSERT_TRUE(waitFor([&] {
        libusb_device_handle* h = libusb_open_device_with_vid_pid(m_ctx, kVendorId, kProductId);
        if (h)
            m_handle = h;
        return h != nullptr;
    }));
    std::uint8_t mode = 0, thru = 0;
    // Index 0x0003 and 0x0005 read the current configuration. Both read 1 because the power cycle
    // loaded the stored values, not the later change to 0.
    ASSERT_EQ(1, vendorRead(FirmwareEmulator::kRequestInputMode, 0x0003, mode));
    ASSERT_EQ(1, vendorRead(FirmwareEmulator::kRequestDirectThru, 0x0005, thru));
    EXPECT_EQ(1, mode);
    EXPECT_EQ(1, thru);
}

TEST_F(EmulatedBusTest, DevicesOfOtherProductsShareTheBus)
{
    FirmwareEmulator::tIdentity other;
    other.productId = 0x0042;
    other.product = "Something Else";
    const auto otherId = m_bus.addDevice(other);
    EXPECT_NE(m_bus.deviceAddress(m_deck), m_bus.deviceAddress(otherId));
    libusb_device** list = nullptr;
    // The second device may show up in libusb's list later, so enumeration repeats until both are
    // present; each list is freed at once.
    ASSERT_TRUE(waitFor([&] {
        const ssize_t n = libusb_get_device_list(m_ctx, &list);
        libusb_free_device_list(list, 1);
        return n == 2;
    }));
    libusb_device_handle* h = libusb_open_device_with_vid_pid(m_ctx, kVendorId, 0x0042);
    ASSERT_NE(nullptr, h);
    // The other device's firmware stalls the unknown request 99, which reaches libusb as
    // LIBUSB_ERROR_PIPE.
    EXPECT_EQ(LIBUSB_ERROR_PIPE, libusb_control_transfer(h, 0x40, 99, 0, 0, nullptr, 0, kTimeoutMs));
    libusb_close(h);
    // Transfers are routed by device: the other firmware logged the one transfer, and the deck's
    // log stays empty.
    EXPECT_EQ(1u, m_bus.firmware(otherId).transferLog().size());
    EXPECT_TRUE(m_bus.firmware(m_deck).transferLog().empty());
}

} // namespace
