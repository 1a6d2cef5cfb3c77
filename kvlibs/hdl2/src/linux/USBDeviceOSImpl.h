#pragma once
// The plain USB device on libusb: one opened libusb_device_handle plus one reference on the
// libusb_device, both released exactly once by disconnect.

#include "hdl2/src/ControlTransferTiming.h"
#include "hdl2/src/OSSide.h"
#include "hdl2/src/linux/UsbContext.h"

#include <libusb.h>

#include <memory>
#include <optional>
#include <vector>

namespace KV::HDL2 {

class LibusbDevice : public USBDevice::OSImpl
{
public:
    LibusbDevice() = default;
    ~LibusbDevice() override;

    bool connect(const USBDeviceOSHandle& handle) override;
    void disconnect() override;
    // The three numbers, and with strings the three texts read from the device.
    bool getDeviceInfo(USBDeviceInfo& info, bool withStrings) const override;
    // A plain USB device has no driver version.
    bool getDriverVersion(GP::String& version) const override;
    bool getDriverVersion(unsigned int& version) const override;

    eRequestResult deviceRequest(USBDeviceRequest& request) const override;
    void deviceRequestAsync(const USBDeviceRequest& request, USBDevice::tRequestDone done) override;
    void cancelAsyncRequests() override;
    static std::size_t asyncRequestsAlive() noexcept;
    // String descriptor `index` in the device's first language (string 0 is read first).
    bool readStringDescriptor(unsigned char index, GP::String& text) const override;
    // The first language id the device lists in string descriptor 0; nothing when it
    // cannot be read or lists none.
    std::optional<std::uint16_t> readFirstLanguage() const;
    bool readStringDescriptor(unsigned char index, std::uint16_t language, GP::String& text) const;
    eConnectError lastConnectError() const noexcept override { return m_lastError; }

    static bool getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings);
    // The numbers of the device descriptor that the system keeps; no transfer.
    static bool readCachedIdentity(libusb_device* device, USBDeviceInfo& info);

    // The opened device, shared by this part and every transfer in flight: libusb must not
    // close a handle that still has transfers, so the last of them closes it.
    struct tOpenHandle;
    struct tAsyncTransfer;

protected:
    static void LIBUSB_CALL onTransferDone(libusb_transfer* transfer);
    static void destroy(tAsyncTransfer* transfer) noexcept;
    static void closeLater(std::shared_ptr<tOpenHandle> open);

    // Takes one reference on the device (when there is one) and remembers the handle.
    void retainHandle(const USBDeviceOSHandle& handle);
    void releaseHandle();

    USBDeviceOSHandle m_handle;
    libusb_device_handle* m_deviceHandle = nullptr;
    std::shared_ptr<tOpenHandle> m_open;
    // Transfers of this part in flight; each one forgets its part when the part lets go.
    std::vector<tAsyncTransfer*> m_inFlight;
    std::shared_ptr<DETAIL::UsbContext> m_context;
    mutable TransferBackOff m_backOff;
    eConnectError m_lastError = eConnectErrorNone;
};

} // namespace KV::HDL2
