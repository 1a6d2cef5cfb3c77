// Discovery on real libusb over the emulated bus. Reports of "nothing happened" are checked
// after a later event that discovery must see, so that a late report would have arrived.

#include "EmulatedBusFixture.h"

#include "hdl2/src/DeviceIds.h"
#include "hdl2/src/USBDeviceDB.h"

using namespace KV;
using namespace KV::HDL2;
using HDL2::Test::DiscoveryLog;

namespace {

class DiscoveryTest : public HDL2::Test::EmulatedBusFixture
{};

constexpr unsigned short kOtherProductId = 0x0BAD;

} // namespace

TEST_F(DiscoveryTest, PresentDeviceReportedOnceThenArrivalAndRemoval)
{
    const auto present = bus().addDevice();
    const auto later = bus().addDevice(identityWith(kCorvidDeckProductId, "VCD-0002"), false);

    USBDeviceFactory factory;
    DiscoveryLog log;
    log.attach(factory);
    ASSERT_TRUE(factory.initWithDeviceFilter(USBDeviceDB::CorvidDeck, true));
    // Devices already present are reported from inside the call.
    ASSERT_EQ(log.added.size(), 1u);
    EXPECT_TRUE(isDevice(log.added[0], present));
    EXPECT_EQ(log.filters[0], USBDeviceDB::CorvidDeck);

    ASSERT_TRUE(bus().plug(later));
    ASSERT_TRUE(waitFor([&] { return log.added.size() >= 2; }));
    EXPECT_TRUE(isDevice(log.added[1], later));
    const USBDeviceOSHandle laterHandle = log.added[1];

    ASSERT_TRUE(bus().unplug(later));
    ASSERT_TRUE(waitFor([&] { return !log.removed.empty(); }));
    EXPECT_EQ(log.removed[0], laterHandle);

    // The device present at the start was reported exactly once.
    EXPECT_EQ(log.added.size(), 2u);
    EXPECT_EQ(log.removed.size(), 1u);
    EXPECT_EQ(factory.trackedDeviceCount(), 1u);
}

TEST_F(DiscoveryTest, OtherProductIsTrackedButNeverReported)
{
    const auto otherPresent = bus().addDevice(identityWith(kOtherProductId, "OTHER-1"));
    const auto otherLater = bus().addDevice(identityWith(kOtherProductId, "OTHER-2"), false);
    const auto deck = bus().addDevice(Emulator::FirmwareEmulator::tIdentity(), false);

    USBDeviceFactory factory;
    DiscoveryLog log;
    log.attach(factory);
    ASSERT_TRUE(factory.initWithDeviceFilter(USBDeviceDB::CorvidDeck, true));
    EXPECT_TRUE(log.added.empty());
    EXPECT_EQ(factory.trackedDeviceCount(), 1u);

    ASSERT_TRUE(bus().plug(otherLater));
    ASSERT_TRUE(bus().unplug(otherPresent));
    ASSERT_TRUE(bus().plug(deck));
    ASSERT_TRUE(waitFor([&] { return !log.added.empty(); }));
    ASSERT_TRUE(bus().unplug(deck));
    ASSERT_TRUE(waitFor([&] { return !log.removed.empty(); }));

    // Only the deck came and went; the other product's arrival and removal stayed silent.
    ASSERT_EQ(log.added.size(), 1u);
    ASSERT_EQ(log.removed.size(), 1u);
    EXPECT_EQ(log.added[0], log.removed[0]);
    EXPECT_EQ(factory.trackedDeviceCount(), 1u); // the other device still plugged
}

TEST_F(DiscoveryTest, WithoutKeepWatchingOnlyPresentDevicesAreReported)
{
    const auto present = bus().addDevice();
    const auto later = bus().addDevice(identityWith(kCorvidDeckProductId, "VCD-0002"), false);

    USBDeviceFactory once;
    DiscoveryLog onceLog;
    onceLog.attach(once);
    ASSERT_TRUE(once.initWithDeviceFilter(USBDeviceDB::CorvidDeck, false));
    ASSERT_EQ(onceLog.added.size(), 1u);
    EXPECT_TRUE(isDevice(onceLog.added[0], present));
    EXPECT_EQ(once.trackedDeviceCount(), 0u);

    // A second factory that keeps watching tells when the bus events have been delivered.
    USBDeviceFactory watcher;
    DiscoveryLog watcherLog;
    watcherLog.attach(watcher);
    ASSERT_TRUE(watcher.initWithDeviceFilter(USBDeviceDB::CorvidDeck, true));
    ASSERT_TRUE(bus().plug(later));
    ASSERT_TRUE(bus().unplug(present));
    ASSERT_TRUE(waitFor([&] { return watcherLog.added.size() == 2 && watcherLog.removed.size() == 1; }));

    EXPECT_EQ(onceLog.added.size(), 1u);
    EXPECT_TRUE(onceLog.removed.empty());
}

TEST_F(DiscoveryTest, RestartReportsPresentDevicesAgain)
{
    bus().addDevice();
    USBDeviceFactory factory;
    DiscoveryLog log;
    log.attach(factory);
    ASSERT_TRUE(factory.initWithDeviceFilter(USBDeviceDB::CorvidDeck, true));
    ASSERT_TRUE(factory.initWithDeviceFilter(USBDeviceDB::CorvidDeck, true));
    ASSERT_EQ(log.added.size(), 2u);
    EXPECT_EQ(log.added[0], log.added[1]);
    EXPECT_EQ(factory.trackedDeviceCount(), 1u);

    // deInit forgets the devices and reports nothing, not even when they leave.
    factory.deInit();
    EXPECT_FALSE(factory.isInitialised());
    EXPECT_EQ(factory.trackedDeviceCount(), 0u);
    EXPECT_TRUE(log.removed.empty());
}

TEST_F(DiscoveryTest, FilterByClassName)
{
    bus().addDevice();
    bus().addDevice(identityWith(kOtherProductId, "OTHER-1"));

    USBDeviceFactory factory;
    DiscoveryLog log;
    log.attach(factory);

    // An empty class name fails at once.
    USBDeviceFilter noClass = USBDeviceDB::CorvidDeck;
    noClass.className.clear();
    EXPECT_FALSE(factory.initWithDeviceFilter(noClass, true));
    EXPECT_FALSE(factory.isInitialised());
    EXPECT_TRUE(log.added.empty());

    // Every USB device, whatever the vendor.
    ASSERT_TRUE(factory.initWithDeviceFilter(USBDeviceDB::USBDevices, false));
    EXPECT_EQ(log.added.size(), 2u);

    // The FX2 driver's class and other unknown classes exist nowhere on Linux: nothing
    // matches, whatever IDs the filter carries.
    log.added.clear();
    const USBDeviceFilter fx2(eUSBDeviceTypeFX2, "", kClassNameFX2Driver, kVelmoraVendorId, 0);
    EXPECT_TRUE(factory.initWithDeviceFilter(fx2, false));
    const USBDeviceFilter unknown(eUSBDeviceTypeUSB, "", "SomeOtherClass", 0, 0);
    EXPECT_TRUE(factory.initWithDeviceFilter(unknown, false));
    // The emulated interface has no HID interface, so the HID class does not match it.
    EXPECT_TRUE(factory.initWithDeviceFilter(USBDeviceDB::KVHIDDevices, false));
    EXPECT_TRUE(log.added.empty());
}

TEST_F(DiscoveryTest, CallbackMayStopDiscoveryWhileEventsAreQueued)
{
    const auto first = bus().addDevice(Emulator::FirmwareEmulator::tIdentity(), false);
    const auto second = bus().addDevice(identityWith(kCorvidDeckProductId, "VCD-0002"), false);

    USBDeviceFactory factory;
    int added = 0;
    factory.setCallbacks(
        [&](const USBDeviceOSHandle&, const USBDeviceFilter&) {
            ++added;
            factory.deInit();
        },
        nullptr);
    ASSERT_TRUE(factory.initWithDeviceFilter(USBDeviceDB::CorvidDeck, true));

    USBDeviceFactory watcher;
    DiscoveryLog seen;
    seen.attach(watcher);
    ASSERT_TRUE(watcher.initWithDeviceFilter(USBDeviceDB::CorvidDeck, true));
    ASSERT_TRUE(bus().plug(first));
    ASSERT_TRUE(bus().plug(second));
    ASSERT_TRUE(waitFor([&] { return seen.added.size() == 2; }));

    // The first arrival stopped discovery; what was queued behind it was dropped (and its
    // references released, which the sanitizer build checks).
    EXPECT_EQ(added, 1);
    EXPECT_FALSE(factory.isInitialised());
    EXPECT_EQ(factory.trackedDeviceCount(), 0u);
}

TEST_F(DiscoveryTest, CallbackMayStopDiscoveryWhilePresentDevicesAreReported)
{
    bus().addDevice();
    const auto later = bus().addDevice(identityWith(kCorvidDeckProductId, "VCD-0002"), false);

    USBDeviceFactory factory;
    int added = 0;
    factory.setCallbacks(
        [&](const USBDeviceOSHandle&, const USBDeviceFilter&) {
            ++added;
            factory.deInit();
        },
        nullptr);
    // Starting succeeded; the callback stopped discovery again from inside the call.
    EXPECT_TRUE(factory.initWithDeviceFilter(USBDeviceDB::CorvidDeck, true));
    EXPECT_EQ(added, 1);
    EXPECT_FALSE(factory.isInitialised());
    EXPECT_EQ(factory.trackedDeviceCount(), 0u);

    USBDeviceFactory watcher;
    DiscoveryLog seen;
    seen.attach(watcher);
    ASSERT_TRUE(watcher.initWithDeviceFilter(USBDeviceDB::CorvidDeck, true));
    ASSERT_TRUE(bus().plug(later));
    ASSERT_TRUE(waitFor([&] { return seen.added.size() == 2; }));

    EXPECT_EQ(added, 1);
    EXPECT_FALSE(factory.isInitialised());
    EXPECT_EQ(factory.trackedDeviceCount(), 0u);
}
