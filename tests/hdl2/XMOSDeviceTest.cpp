// The vendor request channel on one device object: results, the out byte, time-outs and
// the back-off after them.

#include "EmulatedBusFixture.h"

#include "hdl2/src/USBDeviceDB.h"
#include "hdl2/src/XMOSDevice.h"

using namespace KV;
using namespace KV::HDL2;
using Firmware = Emulator::FirmwareEmulator;

namespace {

class XMOSDeviceTest : public HDL2::Test::EmulatedBusFixture
{
protected:
    void SetUp() override
    {
        EmulatedBusFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_deck = bus().addDevice();
        m_log.attach(m_factory);
        ASSERT_TRUE(m_factory.initWithDeviceFilter(USBDeviceDB::CorvidDeck, true));
        ASSERT_EQ(m_log.added.size(), 1u);
    }

    bool connect(XMOSDevice& device) { return device.connect(m_log.added.at(0)); }
    Firmware& deck() { return firmware(m_deck); }

private:
    Emulator::EmulatedBus::tDeviceId m_deck = 0;
    USBDeviceFactory m_factory;
    HDL2::Test::DiscoveryLog m_log;
};

} // namespace

TEST_F(XMOSDeviceTest, WriteSucceedsWithoutDataStageReadOnlyWithItsByteAndAStallIsSaid)
{
    XMOSDevice device;
    ASSERT_TRUE(connect(device));
    EXPECT_EQ(device.getDeviceType(), eUSBDeviceTypeXMOS);
    // libusb answers a write without data stage with 0 bytes moved: that is success.
    EXPECT_EQ(device.simpleVendorWriteRequest(1, 0x0003, 1), eRequestResult::eOk);
    unsigned char byte = 0;
    ASSERT_EQ(device.simpleVendorReadRequest(1, 0x0003, byte), eRequestResult::eOk);
    EXPECT_EQ(byte, 1);

    // A stalled read fails and leaves the out byte alone.
    deck().stallNext(1);
    byte = 0x5A;
    EXPECT_EQ(device.simpleVendorReadRequest(1, 0x0003, byte), eRequestResult::eStall);
    EXPECT_EQ(byte, 0x5A);
    // So does a read that delivers nothing.
    deck().queueReadAnswer({});
    EXPECT_EQ(device.simpleVendorReadRequest(1, 0x0003, byte), eRequestResult::eFailed);
    EXPECT_EQ(byte, 0x5A);
    deck().stallNext(1);
    EXPECT_EQ(device.simpleVendorWriteRequest(2, 0x0005, 1), eRequestResult::eStall);

    std::string text;
    ASSERT_TRUE(device.getDescriptorString(2, text));
    EXPECT_EQ(text, "Corvid Deck");
}

TEST_F(XMOSDeviceTest, HungDeviceTimesOutOnceThenIsLeftAloneDuringTheBackOff)
{
    XMOSDevice device;
    ASSERT_TRUE(connect(device));
    deck().clearTransferLog();
    deck().hangNext(Firmware::kForever);

    unsigned char byte = 0x33;
    EXPECT_EQ(device.simpleVendorReadRequest(2, 0x0005, byte), eRequestResult::eTimeout);
    EXPECT_EQ(byte, 0x33);
    ASSERT_EQ(deck().transferLog().size(), 1u);
    EXPECT_EQ(deck().transferLog()[0].outcome, Firmware::eOutcome::eHung);

    // The next transfers are refused without going to the device.
    USBDeviceRequest request = USBDeviceRequest::vendorRead(2, 0x0003, &byte);
    EXPECT_EQ(device.deviceRequest(request), eRequestResult::eBackoff);
    EXPECT_EQ(device.simpleVendorWriteRequest(1, 0x0003, 1), eRequestResult::eBackoff);
    EXPECT_EQ(device.simpleVendorReadRequest(1, 0x0003, byte), eRequestResult::eBackoff);
    EXPECT_EQ(deck().transferLog().size(), 1u);

    // A new connection starts afresh.
    deck().hangNext(0);
    device.disconnect();
    ASSERT_TRUE(connect(device));
    EXPECT_EQ(device.simpleVendorWriteRequest(1, 0x0003, 1), eRequestResult::eOk);
}

TEST_F(XMOSDeviceTest, ConnectingToAHungDeviceCostsOneTimeOut)
{
    deck().hangNext(Firmware::kForever);
    deck().clearTransferLog();
    XMOSDevice device;
    // Opening needs no transfer; the identity's texts cannot be read.
    ASSERT_TRUE(connect(device));
    EXPECT_EQ(device.getDeviceInfo().productId, kCorvidDeckProductId);
    EXPECT_TRUE(device.getDeviceInfo().serialNumber.empty());
    // Only the device descriptor was tried; the string reads were refused.
    EXPECT_EQ(deck().transferLog().size(), 1u);
}

TEST_F(XMOSDeviceTest, NotConnectedSendsNothing)
{
    XMOSDevice device;
    unsigned char byte = 7;
    USBDeviceRequest request = USBDeviceRequest::vendorRead(1, 0x0003, &byte);
    EXPECT_EQ(device.deviceRequest(request), eRequestResult::eGone);
    EXPECT_EQ(device.simpleVendorWriteRequest(1, 0x0003, 1), eRequestResult::eGone);
    EXPECT_EQ(device.simpleVendorReadRequest(1, 0x0003, byte), eRequestResult::eGone);
    EXPECT_EQ(byte, 7);
    std::string text = "kept";
    EXPECT_FALSE(device.getDescriptorString(1, text));
    EXPECT_EQ(text, "kept");
    GP::String version(u"kept");
    EXPECT_FALSE(device.getDriverVersion(version));

    // Disconnecting gives the device back: a fresh object can take it.
    ASSERT_TRUE(connect(device));
    device.disconnect();
    EXPECT_FALSE(device.isConnected());
    EXPECT_FALSE(device.getHandle().isValid());
    EXPECT_TRUE(deck().vendorTransferLog().empty());
}

TEST_F(XMOSDeviceTest, RequestsInFlightEndOnceWhenTheObjectLetsGo)
{
    // Disconnecting and destroying the object cancel what is in flight: each callback hears
    // eGone once, from the main loop, and the handle closes after the last transfer is back.
    std::vector<eRequestResult> results;
    unsigned char byte = 0x77;
    {
        XMOSDevice device;
        ASSERT_TRUE(connect(device));
        deck().hangNext(Firmware::kForever);
        device.simpleVendorReadRequestAsync(2, 0x0003, [&](eRequestResult r, unsigned char b) {
            results.push_back(r);
            byte = b;
        });
        device.simpleVendorWriteRequestAsync(1, 0x0005, 1, kControlTransferTimeout,
                                             [&](eRequestResult r) { results.push_back(r); });
        ASSERT_TRUE(waitFor([&] { return deck().vendorTransferLog().size() == 2; }));
        device.disconnect();
        EXPECT_TRUE(results.empty());
        ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
        EXPECT_EQ(results, (std::vector<eRequestResult>{eRequestResult::eGone, eRequestResult::eGone}));
        EXPECT_EQ(byte, 0);

        // Connecting again while the old handle still waits to be closed: the two opens of
        // the device must not see each other's transfers.
        deck().hangNext(0);
        ASSERT_TRUE(connect(device));
        ASSERT_EQ(device.simpleVendorReadRequest(2, 0x0003, byte), eRequestResult::eOk);
        deck().hangNext(Firmware::kForever);
        device.simpleVendorWriteRequestAsync(1, 0x0005, 1, kControlTransferTimeout,
                                             [&](eRequestResult r) { results.push_back(r); });
        ASSERT_TRUE(waitFor([&] { return deck().vendorTransferLog().size() == 4; }));
    }
    ASSERT_TRUE(waitFor([] { return USBDevice::asyncRequestsAlive() == 0; }));
    EXPECT_EQ(results.size(), 3u);
    EXPECT_EQ(results.back(), eRequestResult::eGone);
}
