#pragma once
// The discovery of USBDeviceFactory on libusb hotplug.
//
// libusb forbids synchronous transfers inside its hotplug callback, and connecting a device
// reads its descriptors. The callback therefore only queues the event (with a reference on
// the device) and an idle source on the main loop carries it on to the factory's callbacks.

#include "hdl2/src/OSSide.h"
#include "hdl2/src/linux/UsbContext.h"

#include <libusb.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

typedef unsigned int guint;

namespace KV::HDL2 {

class LibusbDeviceFactory : public USBDeviceFactory::OSImpl
{
public:
    explicit LibusbDeviceFactory(USBDeviceFactory& owner);
    ~LibusbDeviceFactory() override;

    bool init(const USBDeviceFilter& filter) override;
    void deInit() override;
    std::size_t trackedDeviceCount() const override { return m_known.size(); }

private:
    struct tEvent
    {
        bool arrived;
        libusb_device* device; // one reference, owned by the event
    };

    static int onHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* user);
    static int onIdle(void* user);
    void queueEvent(bool arrived, libusb_device* device);
    void processPending();
    // Each takes over the reference that comes with the event.
    void deviceArrived(libusb_device* device, bool report);
    void deviceLeft(libusb_device* device, bool report);
    bool matchesClass(libusb_device* device) const;
    bool matchesIds(const USBDeviceOSHandle& handle) const;

    USBDeviceFactory& m_owner;
    USBDeviceFilter m_filter; // the effective filter
    bool m_checkIds = false;
    std::shared_ptr<DETAIL::UsbContext> m_context;
    libusb_hotplug_callback_handle m_hotplug = 0;
    bool m_registered = false;
    // Bumped by every init and deInit, so that an event loop notices when a callback
    // restarted or stopped discovery under it.
    unsigned m_generation = 0;

    std::mutex m_pendingLock;
    std::deque<tEvent> m_pending;
    guint m_idleSource = 0;

    // The reported mark of every tracked device; the map holds one reference on each key.
    std::map<USBDeviceOSHandle, bool> m_known;
};

} // namespace KV::HDL2
