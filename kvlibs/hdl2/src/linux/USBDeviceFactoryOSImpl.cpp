#include "hdl2/src/linux/USBDeviceFactoryOSImpl.h"

#include "hdl2/src/FX2Device.h"
#include "hdl2/src/HIDDevice.h"
#include "hdl2/src/USBDevice.h"
#include "hdl2/src/USBDeviceInfo.h"
#include "hdl2/src/XMOSDevice.h"

#include <glib.h>

namespace KV::HDL2 {

LibusbDeviceFactory::LibusbDeviceFactory(USBDeviceFactory& owner) : m_owner(owner) {}

LibusbDeviceFactory::~LibusbDeviceFactory()
{
    deInit();
}

bool LibusbDeviceFactory::init(const USBDeviceFilter& filter)
{
    ++m_generation;
    if (filter.className.empty())
        return false;
    if (!m_context)
        m_context = DETAIL::UsbContext::acquire();
    if (!m_context || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
        return false;

    m_filter = filter;
    m_checkIds = filter.vendorId != 0 || filter.productId != 0;
    if (m_filter.className == kClassNameHIDDevice)
        m_filter.type = eUSBDeviceTypeHID;
    else if (m_filter.className == kClassNameFX2Driver)
        m_filter.type = eUSBDeviceTypeFX2;
    else if (m_filter.className != kClassNameUSBDevice)
        m_checkIds = false;

    // ENUMERATE makes libusb call onHotplug for every device present, synchronously and
    // before registration returns; those arrivals land in the queue and are handled right
    // below, outside libusb's callback, so the devices present are reported from here.
    const int result = libusb_hotplug_register_callback(
        m_context->get(),
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        &LibusbDeviceFactory::onHotplug, this, &m_hotplug);
    if (result != LIBUSB_SUCCESS)
        return false;
    m_registered = true;
    processPending();
    return true;
}

void LibusbDeviceFactory::deInit()
{
    ++m_generation;
    if (m_registered) {
        libusb_hotplug_deregister_callback(m_context->get(), m_hotplug);
        m_registered = false;
    }
    std::deque<tEvent> dropped;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        dropped.swap(m_pending);
        if (m_idleSource != 0) {
            g_source_remove(m_idleSource);
            m_idleSource = 0;
        }
    }
    for (const tEvent& e : dropped)
        libusb_unref_device(e.device);
    std::map<USBDeviceOSHandle, bool> known;
    known.swap(m_known);
    for (const auto& entry : known)
        libusb_unref_device(entry.first.device());
    // The context stays with the factory until it is destroyed: closing libusb between
    // restarts would make it rescan the bus every time.
}

int LibusbDeviceFactory::onHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* user)
{
    auto* self = static_cast<LibusbDeviceFactory*>(user);
    self->queueEvent(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, device);
    return 0; // stay registered
}

void LibusbDeviceFactory::queueEvent(bool arrived, libusb_device* device)
{
    std::lock_guard<std::mutex> guard(m_pendingLock);
    m_pending.push_back({arrived, libusb_ref_device(device)});
    if (m_idleSource == 0) {
        GSource* idle = g_idle_source_new();
        g_source_set_callback(idle, &LibusbDeviceFactory::onIdle, this, nullptr);
        m_idleSource = g_source_attach(idle, g_main_context_default());
        g_source_unref(idle);
    }
}

int LibusbDeviceFactory::onIdle(void* user)
{
    auto* self = static_cast<LibusbDeviceFactory*>(user);
    {
        std::lock_guard<std::mutex> guard(self->m_pendingLock);
        self->m_idleSource = 0;
    }
    self->processPending();
    return G_SOURCE_REMOVE;
}

void LibusbDeviceFactory::processPending()
{
    const unsigned generation = m_generation;
    for (;;) {
        tEvent event;
        {
            std::lock_guard<std::mutex> guard(m_pendingLock);
            if (m_pending.empty())
                return;
            event = m_pending.front();
            m_pending.pop_front();
        }
        if (event.arrived)
            deviceArrived(event.device, true);
        else
            deviceLeft(event.device, true);
        // A callback stopped or restarted discovery: what is still queued belongs to the
        // new run (or was already released by deInit).
        if (generation != m_generation)
            return;
    }
}

bool LibusbDeviceFactory::matchesClass(libusb_device* device) const
{
    if (m_filter.className == kClassNameUSBDevice)
        return true;
    if (m_filter.className == kClassNameHIDDevice)
        return HIDDevice::hasHIDInterface(USBDeviceOSHandle(device));
    // No other registry class exists on Linux (the FX2 driver among them).
    return false;
}

bool LibusbDeviceFactory::matchesIds(const USBDeviceOSHandle& handle) const
{
    USBDeviceInfo info;
    switch (m_filter.type) {
    case eUSBDeviceTypeUSB:
        USBDevice::getDeviceInfoForOSHandle(handle, info, false);
        break;
    case eUSBDeviceTypeFX2:
        FX2Device::getDeviceInfoForOSHandle(handle, info, false);
        break;
    case eUSBDeviceTypeHID:
        HIDDevice::getDeviceInfoForOSHandle(handle, info, false);
        break;
    case eUSBDeviceTypeXMOS:
        XMOSDevice::getDeviceInfoForOSHandle(handle, info, false);
        break;
    default:
        return false;
    }
    // An identity that could not be read stays 0 and so never matches a non-zero ID.
    if (m_filter.vendorId != 0 && m_filter.vendorId != info.vendorId)
        return false;
    if (m_filter.productId != 0 && m_filter.productId != info.productId)
        return false;
    return true;
}

void LibusbDeviceFactory::deviceArrived(libusb_device* device, bool report)
{
    const USBDeviceOSHandle handle(device);
    if (!matchesClass(device) || m_known.count(handle) != 0) {
        // Not of our class, or already tracked (libusb may announce a device both by the
        // enumeration and by an arrival racing with it): report nothing twice.
        libusb_unref_device(device);
        return;
    }
    bool& reported = m_known[handle]; // the map keeps the event's reference
    reported = false;
    if (m_checkIds && !matchesIds(handle))
        return;
    reported = true;
    if (report) {
        const auto added = addedCallback(m_owner);
        const USBDeviceFilter filter = m_filter;
        if (added)
            added(handle, filter);
    }
}

void LibusbDeviceFactory::deviceLeft(libusb_device* device, bool report)
{
    const USBDeviceOSHandle handle(device);
    auto it = m_known.find(handle);
    if (it != m_known.end()) {
        const bool wasReported = it->second;
        m_known.erase(it);
        if (report && wasReported) {
            const auto removed = removedCallback(m_owner);
            const USBDeviceFilter filter = m_filter;
            if (removed)
                removed(handle, filter);
        }
        libusb_unref_device(device); // the map's reference
    }
    libusb_unref_device(device); // the event's reference
}

std::unique_ptr<USBDeviceFactory::OSImpl> OSSide::makeDeviceFactory(USBDeviceFactory& owner)
{
    return std::make_unique<LibusbDeviceFactory>(owner);
}

} // namespace KV::HDL2
