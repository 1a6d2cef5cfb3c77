// The wire form of the request builders and the back-off after a time-out.

#include "hdl2/src/ControlTransferTiming.h"
#include "hdl2/src/USBDeviceRequest.h"

#include "drv/audioclient/AudioClientDevice.h"

#include <gtest/gtest.h>

using namespace KV;
using HDL2::USBDeviceRequest;

TEST(USBDeviceRequestTest, VendorWriteAndReadWireForm)
{
    // The second argument becomes wIndex and the third wValue. 0x40 means host-to-device, vendor
    // type, device recipient. No data stage, and the default time-out unless one is passed.
    const auto write = USBDeviceRequest::vendorWrite(2, 0x0105, 1);
    EXPECT_EQ(write.bmRequestType, 0x40);
    EXPECT_EQ(write.bRequest, 2);
    EXPECT_EQ(write.wValue, 1);
    EXPECT_EQ(write.wIndex, 0x0105);
    EXPECT_EQ(write.wLength, 0);
    EXPECT_EQ(write.pData, nullptr);
    EXPECT_EQ(write.timeout, HDL2::kControlTransferTimeout);
    EXPECT_EQ(USBDeviceRequest::vendorWrite(16, 0, 0, HDL2::kSlowControlTransferTimeout).timeout,
              HDL2::kSlowControlTransferTimeout);

    std::uint8_t byte = 0;
    const auto read = USBDeviceRequest::vendorRead(1, 0x0003, &byte);
    // 0xC0 is the device-to-host form of the vendor request; wLength is 1, for the single byte at
    // pData.
    EXPECT_EQ(read.bmRequestType, 0xC0);
    EXPECT_EQ(read.bRequest, 1);
    EXPECT_EQ(read.wValue, 0);
    EXPECT_EQ(read.wIndex, 0x0003);
    EXPECT_EQ(read.wLength, 1);
    EXPECT_EQ(read.pData, &byte);

    std::uint8_t buffer[512];
    const auto string = USBDeviceRequest::getDescriptor(USBDeviceRequest::kDescriptorString, 3, buffer, 512);
    EXPECT_EQ(string.bmRequestType, 0x80);
    EXPECT_EQ(string.bRequest, 6);
    // The descriptor type sits in the high byte and the index in the low byte: string type 3 and
    // index 3 give 0x0303. wIndex is 0 unless a language ID such as 0x0407 is passed.
    EXPECT_EQ(string.wValue, 0x0303);
    EXPECT_EQ(string.wIndex, 0);
    EXPECT_EQ(string.wLength, 512);
    EXPECT_EQ(USBDeviceRequest::getDescriptor(USBDeviceRequest::kDescriptorString, 2, buffer, 512, 0x0407).wIndex,
              0x0407);
}

TEST(USBDeviceRequestTest, SettingAndChannelFormTheIndex)
{
    using Device = DRV::AudioClient::Device;
    // The setting goes in the high byte (startup 1, current 0) and the channel in the low byte:
    // startup with channel 5 gives 0x0105.
    EXPECT_EQ(Device::requestIndex(Device::eSettingStartup, 5), 0x0105);
    EXPECT_EQ(Device::requestIndex(Device::eSettingCurrent, 3), 0x0003);
    EXPECT_EQ(Device::requestIndex(Device::eSettingStartup, 0xFF), 0x01FF);
}

TEST(TransferBackOffTest, RefusesForTheBackOffAfterATimeOutThenTriesAgain)
{
    using Clock = HDL2::TransferBackOff::Clock;
    // Every time is passed in, so no real clock is read; t0 is one hour after the clock's epoch.
    const auto t0 = Clock::time_point() + std::chrono::hours(1);
    HDL2::TransferBackOff backOff(std::chrono::milliseconds(2000));
    EXPECT_TRUE(backOff.mayTransfer(t0));

    backOff.noteTimedOut(t0);
    EXPECT_FALSE(backOff.mayTransfer(t0));
    EXPECT_FALSE(backOff.mayTransfer(t0 + std::chrono::milliseconds(1999)));
    // The back-off lasts exactly 2000 ms from the time-out: refused at 1999 ms, allowed again at
    // 2000 ms.
    EXPECT_TRUE(backOff.mayTransfer(t0 + std::chrono::milliseconds(2000)));

    // The retry times out again: a new back-off from that moment.
    const auto t1 = t0 + std::chrono::milliseconds(2300);
    backOff.noteTimedOut(t1);
    // A second time-out at t1 = t0 + 2300 ms starts a new 2000 ms window from t1, so t1 + 1000 ms
    // is refused.
    EXPECT_FALSE(backOff.mayTransfer(t1 + std::chrono::milliseconds(1000)));
    // An answer ends it at once; so does a new connection.
    backOff.noteAnswered();
    EXPECT_TRUE(backOff.mayTransfer(t1));
    backOff.noteTimedOut(t1);
    backOff.reset();
    EXPECT_TRUE(backOff.mayTransfer(t1));
}
