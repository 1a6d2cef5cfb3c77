/*
 * Connects a HIDDevice by finding the hidraw node of a libusb device and opening it with hidapi.
 * findHidrawPath lists hidapi entries with the device's vendor and product IDs and tells them
 * apart by the bus and address read from sysfs. connect opens that path and keeps a libusb context
 * and a device reference. The identity comes from libusb's cached descriptor and the texts from
 * hidapi. The static info query opens a temporary connection only when texts are wanted.
 */
#include "hdl2/src/linux/HIDDeviceOSImpl.h"

#include <hidapi/hidapi.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <wchar.h>

namespace KV::HDL2 {

namespace {

// The most wide characters read for one text; the buffers hold one more for the terminator.
constexpr std::size_t kMaxHidText = 256;

// The bus and device numbers of the USB device above a hidraw node: the node's "device"
// link names the HID device, whose parent is the USB interface, whose parent is the USB
// device with its busnum and devnum attributes.
bool usbAddressOfHidraw(const char* path, int& bus, int& address)
{
    // Keeps the last path component, so "/dev/hidraw3" gives "hidraw3".
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const std::string link = std::string("/sys/class/hidraw/") + name + "/device";
    char resolved[PATH_MAX];
    // Fails when the node has no sysfs entry.
    if (!realpath(link.c_str(), resolved))
        return false;
    std::string dir(resolved);
    // Each pass strips the last component of the directory.
    for (int up = 0; up < 2; ++up) {
        const auto slash = dir.rfind('/');
        // Reaching the root, or a path without a slash, leaves no parent to climb to.
        if (slash == std::string::npos || slash == 0)
            return false;
        dir.resize(slash);
    }
    std::ifstream busFile(dir + "/busnum");
    std::ifstream devFile(dir + "/devnum");
    // Both numbers must parse.
    return static_cast<bool>(busFile >> bus) && static_cast<bool>(devFile >> address);
}

GP::String fromWide(const wchar_t* text)
{
    GP::String result;
    // A null text gives an empty string.
    if (text)
        result.appendWideString(text, wcsnlen(text, kMaxHidText));
    return result;
}

} // namespace

HIDDevice::OSImpl::~OSImpl()
{
    HIDDevice::OSImpl::disconnect();
}

std::string HIDDevice::OSImpl::findHidrawPath(libusb_device* device)
{
    libusb_device_descriptor descriptor{};
    if (!device || libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS)
        return {};
    const int wantBus = libusb_get_bus_number(device);
    const int wantAddress = libusb_get_device_address(device);
    std::string found;
    // Several devices can share vendor and product IDs, so the bus and address decide which entry
    // matches.
    hid_device_info* list = hid_enumerate(descriptor.idVendor, descriptor.idProduct);
    for (hid_device_info* entry = list; entry && found.empty(); entry = entry->next) {
        int bus = 0;
        int address = 0;
        if (entry->path && usbAddressOfHidraw(entry->path, bus, address) && bus == wantBus && address == wantAddress)
            found = entry->path;
    }
    // The list is freed whether or not an entry matched; found holds its own copy of the path.
    hid_free_enumeration(list);
    return found;
}

bool HIDDevice::OSImpl::connect(const USBDeviceOSHandle& handle)
{
    disconnect();
    m_lastError = eConnectErrorOther;
    // A device without a HID interface is refused before hidapi is searched.
    if (!handle.device() || !hasHIDInterface(handle))
        return false;
    const std::string path = findHidrawPath(handle.device());
    if (path.empty())
        return false;
    m_hid = hid_open_path(path.c_str());
    if (!m_hid)
        return false;
    // Keeps libusb alive for as long as the hidraw node is open.
    m_context = DETAIL::UsbContext::acquire();
    retainHandle(handle);
    m_lastError = eConnectErrorNone;
    return true;
}

void HIDDevice::OSImpl::disconnect()
{
    // Input reports are never started in this program, so there is no reception to stop.
    if (m_hid) {
        // Cleared so that a second disconnect does not close the node again.
        hid_close(m_hid);
        m_hid = nullptr;
    }
    // The base releases the device reference and the context.
    LibusbDevice::disconnect();
}

bool HIDDevice::OSImpl::getDeviceInfo(USBDeviceInfo& info, bool withStrings) const
{
    // The identity is read from libusb's cached descriptor, with no transfer.
    if (!m_hid || !readCachedIdentity(m_handle.device(), info))
        return false;
    if (!withStrings)
        return true;
    wchar_t text[kMaxHidText + 1] = {};
    const std::pair<int (*)(hid_device*, wchar_t*, size_t), GP::String*> reads[] = {
        {hid_get_manufacturer_string, &info.manufacturerName},
        {hid_get_product_string, &info.productName},
        {hid_get_serial_number_string, &info.serialNumber}};
    for (const auto& [read, out] : reads) {
        // Empty before each read, so one text cannot carry over into the next.
        text[0] = 0;
        // On a non-zero return the field keeps the value it already had.
        if (read(m_hid, text, kMaxHidText) == 0) {
            // Forces termination even when hidapi filled the whole buffer.
            text[kMaxHidText] = 0;
            *out = fromWide(text);
        }
    }
    // true even when some or all of the texts could not be read.
    return true;
}

bool HIDDevice::OSImpl::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    // Without texts nothing has to be opened.
    if (!withStrings)
        return hasHIDInterface(handle) && readCachedIdentity(handle.device(), info);
    // A temporary connection, closed again once the texts are read.
    OSImpl reader;
    if (!reader.connect(handle))
        return false;
    const bool ok = reader.getDeviceInfo(info, true);
    reader.disconnect();
    return ok;
}

bool HIDDevice::OSImpl::hasHIDInterface(const USBDeviceOSHandle& handle)
{
    if (!handle.device())
        return false;
    libusb_config_descriptor* config = nullptr;
    // Falls back to configuration 0 when the active one cannot be read.
    if (libusb_get_active_config_descriptor(handle.device(), &config) != LIBUSB_SUCCESS &&
        libusb_get_config_descriptor(handle.device(), 0, &config) != LIBUSB_SUCCESS)
        return false;
    bool found = false;
    // An alternate setting of class HID on any interface is enough.
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface& interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting && !found; ++a)
            found = interface.altsetting[a].bInterfaceClass == LIBUSB_CLASS_HID;
    }
    // Freed on every path that obtained a descriptor.
    libusb_free_config_descriptor(config);
    return found;
}

std::unique_ptr<USBDevice::OSImpl> OSSide::makeHIDDevice()
{
    return std::make_unique<HIDDevice::OSImpl>();
}

bool OSSide::getHIDDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    return HIDDevice::OSImpl::getDeviceInfoForOSHandle(handle, info, withStrings);
}

bool OSSide::hasHIDInterface(const USBDeviceOSHandle& handle)
{
    return HIDDevice::OSImpl::hasHIDInterface(handle);
}

} // namespace KV::HDL2
