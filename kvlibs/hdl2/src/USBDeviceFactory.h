#pragma once
// Watches the USB bus for devices of one kind (a USBDeviceFilter) and reports their arrival
// and removal through two callbacks. Devices already present when watching starts are
// reported synchronously from inside initWithDeviceFilter; later arrivals and removals are
// reported from the GLib main loop of the main thread, never from inside libusb.

#include "hdl2/src/USBDeviceFilter.h"
#include "hdl2/src/USBDeviceOSHandle.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace KV::HDL2 {

class USBDeviceFactory
{
public:
    using tCallback = std::function<void(const USBDeviceOSHandle&, const USBDeviceFilter&)>;
    class OSImpl;

    USBDeviceFactory();
    virtual ~USBDeviceFactory();
    USBDeviceFactory(const USBDeviceFactory&) = delete;
    USBDeviceFactory& operator=(const USBDeviceFactory&) = delete;

    // Either callback may be empty.
    void setCallbacks(tCallback added, tCallback removed);
    // Starts discovery for the filter (restarting a running one). With keepWatching false
    // only the devices present now are reported, and watching stops again at once. False
    // when the filter names no class or libusb cannot watch the bus.
    bool initWithDeviceFilter(const USBDeviceFilter& filter, bool keepWatching);
    // Stops discovery and forgets every device; no callback is made.
    void deInit();
    bool isInitialised() const noexcept { return m_initialised; }
    // Devices that matched the filter's class and are being tracked (reported or not).
    std::size_t trackedDeviceCount() const;

private:
    std::unique_ptr<OSImpl> m_impl;
    bool m_initialised = false;
    tCallback m_added;
    tCallback m_removed;
};

} // namespace KV::HDL2
