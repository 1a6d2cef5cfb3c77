#pragma once
// A test on the emulated USB bus: the bus is made before and destroyed after everything
// the test body makes, as the device layer's libusb context must not outlive it.

#include "hdl2/src/USBDevice.h"
#include "hdl2/src/USBDeviceFactory.h"
#include "hdl2/src/USBDeviceFilter.h"
#include "hdl2/src/USBDeviceOSHandle.h"
#include "tools/emulator/EmulatedBus.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <functional>
#include <memory>
#include <vector>

namespace KV::HDL2::Test {

class EmulatedBusFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Emulator::EmulatedBus::isPreloaded()) << "the device-layer tests must run under umockdev-wrapper";
        m_bus = std::make_unique<Emulator::EmulatedBus>();
        ASSERT_TRUE(m_bus->isUsable());
    }

    void TearDown() override
    {
        // Transfers cancelled at the end of a test come back, and release the libusb context
        // they keep, from the main loop: let them, before the bus goes.
        EXPECT_TRUE(waitFor([] { return USBDevice::asyncRequestsAlive() == 0; }));
        for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    }

    Emulator::EmulatedBus& bus() { return *m_bus; }
    Emulator::FirmwareEmulator& firmware(Emulator::EmulatedBus::tDeviceId id) { return m_bus->firmware(id); }

    // Runs the main loop until the condition holds (a guard against hanging, not a timing
    // check).
    static bool waitFor(const std::function<bool()>& condition) { return Emulator::EmulatedBus::waitUntil(condition); }

    // Whether the handle is the emulated device `id` as it is plugged now.
    bool isDevice(const USBDeviceOSHandle& handle, Emulator::EmulatedBus::tDeviceId id)
    {
        return handle.device() && libusb_get_device_address(handle.device()) == m_bus->deviceAddress(id);
    }

    static Emulator::FirmwareEmulator::tIdentity identityWith(unsigned short productId, const char* serial)
    {
        Emulator::FirmwareEmulator::tIdentity identity;
        identity.productId = productId;
        identity.serial = serial;
        return identity;
    }

private:
    std::unique_ptr<Emulator::EmulatedBus> m_bus;
};

// What a factory reported, in order.
struct DiscoveryLog
{
    std::vector<USBDeviceOSHandle> added;
    std::vector<USBDeviceOSHandle> removed;
    std::vector<USBDeviceFilter> filters;

    void attach(USBDeviceFactory& factory)
    {
        factory.setCallbacks(
            [this](const USBDeviceOSHandle& h, const USBDeviceFilter& f) {
                added.push_back(h);
                filters.push_back(f);
            },
            [this](const USBDeviceOSHandle& h, const USBDeviceFilter&) { removed.push_back(h); });
    }
};

} // namespace KV::HDL2::Test
