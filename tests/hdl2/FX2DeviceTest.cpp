// FX2 devices through a stand-in for the maker's kernel driver (which does not exist on
// Linux), and the device database.

#include "hdl2/src/FX2Device.h"
#include "hdl2/src/FX2UserClient.h"
#include "hdl2/src/HIDDevice.h"
#include "hdl2/src/USBDeviceDB.h"
#include "hdl2/src/XMOSDevice.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KV;
using namespace KV::HDL2;

namespace {

struct tDriverState
{
    bool infoWorks = true;
    bool capabilitiesWork = true;
    std::optional<std::string> version = std::string("2.1.7");
    int opened = 0;
    int closed = 0;
};

// Each instance counts itself into the shared tDriverState, adding to opened when made and to
// closed when destroyed, so a test can check that every user client it opened was released. Only
// the info and capability selectors are answered, with fixed records; every other call fails.
class FakeUserClient : public FX2UserClient
{
public:
    explicit FakeUserClient(tDriverState& state) : m_state(state) { ++m_state.opened; }
    ~FakeUserClient() override { ++m_state.closed; }

    bool callMethod(std::uint32_t selector, void* output, std::size_t& size) override
    {
        // The caller passes in the room it has through `size` and gets back the length written, so
        // a buffer shorter than a whole record gets no answer.
        if (selector == kMethodGetInfo && m_state.infoWorks && size >= FX2Device::kInfoRecordSize) {
            std::uint8_t r[FX2Device::kInfoRecordSize] = {};
            // Numbers are little-endian: 0x71, 0x3E give vendor 0x3E71; 0x02, 0xF2 give product
            // 0xF202; 0x10 at 104 with a zero at 105 gives release 0x0010. The bytes at 108 and
            // 109 come back as getInfoFlag(0) true and getInfoFlag(1) false.
            r[0] = 0x71;
            r[1] = 0x3E;
            r[2] = 0x02;
            r[3] = 0xF2;
            std::memcpy(r + 4, "FX2-77", 6);
            std::memcpy(r + 37, "Raven FX", 8);
            std::memcpy(r + 70, "Velmora", 7);
            r[104] = 0x10;
            r[108] = 1;
            r[109] = 0;
            std::memcpy(output, r, sizeof r);
            size = sizeof r;
            return true;
        }
        if (selector == kMethodGetCapabilities && m_state.capabilitiesWork &&
            size >= FX2Device::kCapabilityRecordSize) {
            // Read back as 6 input channels, min buffer 32 frames (bytes 4..5), max buffer 4096
            // (bytes 6..7 as 0x1000), and sample-rate mask 0x000F (bytes 10..11).
            const std::uint8_t r[FX2Device::kCapabilityRecordSize] = {6, 4, 1, 1, 32, 0, 0, 16, 0, 1, 0x0F, 0, 9, 0};
            std::memcpy(output, r, sizeof r);
            size = sizeof r;
            return true;
        }
        return false;
    }
    std::optional<std::string> driverVersion() override { return m_state.version; }
    // No memory can be mapped through this client.
    void* mapMemory(std::uint32_t, std::size_t& size) override
    {
        size = 0;
        return nullptr;
    }

private:
    tDriverState& m_state;
};

class FX2DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every FX2Device connect in these tests gets a fake bound to m_driver, so a test steers
        // the driver by changing m_driver's fields before it connects.
        m_previous = FX2UserClient::setOpener(
            [this](const USBDeviceOSHandle&) { return std::make_unique<FakeUserClient>(m_driver); });
    }
    // Puts back the opener that was installed before, so tests outside this fixture see the
    // default again.
    void TearDown() override { FX2UserClient::setOpener(m_previous); }

    tDriverState m_driver;

private:
    FX2UserClient::tOpener m_previous;
};

} // namespace

// Without the fixture the default opener is used; the connect fails with eConnectErrorOther, and
// the failed queries leave `info` and `version` exactly as they were.
TEST(FX2DevicePlatformTest, OpeningTheUserClientFailsCleanly)
{
    FX2Device device;
    EXPECT_FALSE(device.connect(USBDeviceOSHandle()));
    EXPECT_FALSE(device.isConnected());
    EXPECT_EQ(device.getLastConnectError(), eConnectErrorOther);
    USBDeviceInfo info;
    EXPECT_FALSE(FX2Device::getDeviceInfoForOSHandle(USBDeviceOSHandle(), info, true));
    EXPECT_EQ(info, USBDeviceInfo());
    GP::String version(u"kept");
    EXPECT_FALSE(device.getDriverVersion(version));
    EXPECT_EQ(version, GP::String(u"kept"));
}

TEST_F(FX2DeviceTest, ConnectKeepsWhatTheDriverReported)
{
    {
        // The device lives in an inner scope so that it is destroyed before the opened and closed
        // counts are compared.
        FX2Device device;
        ASSERT_TRUE(device.connect(USBDeviceOSHandle()));
        EXPECT_EQ(device.getDeviceType(), eUSBDeviceTypeFX2);
        const USBDeviceInfo& info = device.getDeviceInfo();
        EXPECT_EQ(info.vendorId, 0x3E71);
        EXPECT_EQ(info.productId, 0xF202);
        EXPECT_EQ(info.releaseNumber, 0x0010);
        EXPECT_EQ(info.serialNumber, GP::String(u"FX2-77"));
        EXPECT_EQ(info.productName, GP::String(u"Raven FX"));
        EXPECT_EQ(info.manufacturerName, GP::String(u"Velmora"));
        EXPECT_TRUE(device.getInfoFlag(0));
        EXPECT_FALSE(device.getInfoFlag(1));

        GP::String text;
        ASSERT_TRUE(device.getDriverVersion(text));
        EXPECT_EQ(text, GP::String(u"2.1.7"));
        unsigned int number = 0;
        ASSERT_TRUE(device.getDriverVersion(number));
        // "2.1.7" packs one byte per group, with the missing fourth group as zero: 0x02, 0x01,
        // 0x07, 0x00.
        EXPECT_EQ(number, 0x02010700u);

        EXPECT_EQ(device.getCapabilities().inputChannels, 6);
        EXPECT_EQ(device.getCapabilities().minBufferFrames, 32);
        EXPECT_EQ(device.getCapabilities().maxBufferFrames, 4096);
        EXPECT_EQ(device.getCapabilities().sampleRateMask, 0x000F);

        // No USB transfers through the driver's user client.
        std::uint8_t byte = 0;
        USBDeviceRequest request = USBDeviceRequest::vendorRead(1, 3, &byte);
        // A request on an FX2 device reports eGone rather than trying a transfer.
        EXPECT_EQ(device.deviceRequest(request), eRequestResult::eGone);
    }
    EXPECT_EQ(m_driver.opened, m_driver.closed);
}

TEST_F(FX2DeviceTest, MissingVersionAndCapabilitiesFallBack)
{
    m_driver.version.reset();
    m_driver.capabilitiesWork = false;
    FX2Device device;
    ASSERT_TRUE(device.connect(USBDeviceOSHandle()));
    GP::String text;
    ASSERT_TRUE(device.getDriverVersion(text));
    EXPECT_EQ(text, GP::String(u"???"));
    unsigned int number = 0;
    EXPECT_FALSE(device.getDriverVersion(number));
    EXPECT_EQ(device.getCapabilities(), FX2Device::fallbackCapabilities(0xF202));

    // Without the info record the identity cannot be read, but the connection stands.
    m_driver.infoWorks = false;
    FX2Device second;
    ASSERT_TRUE(second.connect(USBDeviceOSHandle()));
    EXPECT_EQ(second.getDeviceInfo(), USBDeviceInfo());
    USBDeviceInfo info;
    EXPECT_FALSE(FX2Device::getDeviceInfoForOSHandle(USBDeviceOSHandle(), info, false));
    // disconnect also releases the user client: the counts match while both devices still exist.
    device.disconnect();
    second.disconnect();
    EXPECT_EQ(m_driver.opened, m_driver.closed);
}

TEST(USBDeviceDBTest, FilterTypeNamesTheDeviceClass)
{
    EXPECT_EQ(USBDeviceDB::createDeviceFor(USBDeviceDB::USBDevices)->getDeviceType(), eUSBDeviceTypeUSB);
    EXPECT_TRUE(dynamic_cast<HIDDevice*>(USBDeviceDB::createDeviceFor(USBDeviceDB::HIDDevices).get()));
    EXPECT_TRUE(dynamic_cast<XMOSDevice*>(USBDeviceDB::createDeviceFor(USBDeviceDB::CorvidDeck).get()));
    // A null GUID is kept as an empty string.
    const USBDeviceFilter fx2(eUSBDeviceTypeFX2, nullptr, kClassNameFX2Driver, 0, 0);
    EXPECT_TRUE(dynamic_cast<FX2Device*>(USBDeviceDB::createDeviceFor(fx2).get()));
    EXPECT_TRUE(fx2.guid.empty());
    // Type 7 names no known device class, so no device is made.
    const USBDeviceFilter unknown(static_cast<eUSBDeviceType>(7), "", kClassNameUSBDevice, 0, 0);
    EXPECT_EQ(USBDeviceDB::createDeviceFor(unknown), nullptr);
}
