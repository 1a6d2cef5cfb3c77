#include "hdl2/src/linux/USBDeviceOSImpl.h"

#include "hdl2/src/USBDescriptors.h"

#include <algorithm>
#include <cstdint>

namespace KV::HDL2 {

USBDevice::OSImpl::~OSImpl()
{
    // Derived parts disconnect in their own destructors; this releases what is left.
    USBDevice::OSImpl::disconnect();
}

void USBDevice::OSImpl::retainHandle(const USBDeviceOSHandle& handle)
{
    if (handle.device())
        libusb_ref_device(handle.device());
    m_handle = handle;
}

void USBDevice::OSImpl::releaseHandle()
{
    if (m_handle.device())
        libusb_unref_device(m_handle.device());
    m_handle = USBDeviceOSHandle();
}

bool USBDevice::OSImpl::connect(const USBDeviceOSHandle& handle)
{
    disconnect();
    m_lastError = eConnectErrorOther;
    if (!handle.device())
        return false;
    m_context = DETAIL::UsbContext::acquire();
    if (!m_context)
        return false;
    libusb_device_handle* opened = nullptr;
    const int result = libusb_open(handle.device(), &opened);
    if (result != LIBUSB_SUCCESS || !opened)
    {
        m_lastError = result == LIBUSB_ERROR_ACCESS      ? eConnectErrorAccessDenied
                      : result == LIBUSB_ERROR_NO_DEVICE ? eConnectErrorNoDevice
                                                         : eConnectErrorOther;
        m_context.reset();
        return false;
    }
    m_deviceHandle = opened;
    retainHandle(handle);
    m_backOff.reset();
    m_lastError = eConnectErrorNone;
    return true;
}

void USBDevice::OSImpl::disconnect()
{
    if (m_deviceHandle)
    {
        libusb_close(m_deviceHandle);
        m_deviceHandle = nullptr;
    }
    releaseHandle();
    m_context.reset();
}

bool USBDevice::OSImpl::readCachedIdentity(libusb_device* device, USBDeviceInfo& info)
{
    libusb_device_descriptor descriptor{};
    if (!device || libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS)
        return false;
    info.vendorId = descriptor.idVendor;
    info.productId = descriptor.idProduct;
    info.releaseNumber = descriptor.bcdDevice;
    return true;
}

bool USBDevice::OSImpl::getDeviceInfo(USBDeviceInfo& info, bool withStrings) const
{
    if (!m_deviceHandle || !readCachedIdentity(libusb_get_device(m_deviceHandle), info))
        return false;
    if (!withStrings)
        return true;

    std::uint8_t buffer[256] = {};
    USBDeviceRequest request =
        USBDeviceRequest::getDescriptor(USBDeviceRequest::kDescriptorDevice, 0, buffer, sizeof buffer);
    if (deviceRequest(request) < 0)
        return false;
    const auto indices = USBDescriptors::decodeDeviceDescriptor(buffer, request.wLenDone);
    if (!indices)
        return false;
    const std::pair<std::uint8_t, GP::String*> texts[] = {{indices->manufacturer, &info.manufacturerName},
                                                          {indices->product, &info.productName},
                                                          {indices->serialNumber, &info.serialNumber}};
    for (const auto& [index, text] : texts)
    {
        if (index == 0)
            *text = GP::String();
        else
            readStringDescriptor(index, *text);  // a failed read leaves the text as it was
    }
    return true;
}

bool USBDevice::OSImpl::getDriverVersion(GP::String&) const
{
    return false;
}

bool USBDevice::OSImpl::getDriverVersion(unsigned int&) const
{
    return false;
}

int USBDevice::OSImpl::deviceRequest(USBDeviceRequest& request) const
{
    request.wLenDone = 0;
    if (!m_deviceHandle)
        return kRequestNotConnected;
    if (request.wLength > 0 && !request.pData)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (!m_backOff.mayTransfer(TransferBackOff::Clock::now()))
        return kRequestRefusedBackingOff;
    // libusb reads a time-out of 0 as "wait for ever", which is exactly what must not happen.
    const auto timeoutMs = static_cast<unsigned int>(std::max<long long>(1, request.timeout.count()));
    const int result = libusb_control_transfer(m_deviceHandle, request.bmRequestType, request.bRequest,
                                               request.wValue, request.wIndex,
                                               static_cast<unsigned char*>(request.pData), request.wLength,
                                               timeoutMs);
    if (result == LIBUSB_ERROR_TIMEOUT)
        m_backOff.noteTimedOut(TransferBackOff::Clock::now());
    else
        m_backOff.noteAnswered();
    if (result > 0)
        request.wLenDone = static_cast<std::uint32_t>(result);
    return result;
}

bool USBDevice::OSImpl::readStringDescriptor(unsigned char index, GP::String& text) const
{
    std::uint8_t buffer[512] = {};
    USBDeviceRequest request =
        USBDeviceRequest::getDescriptor(USBDeviceRequest::kDescriptorString, index, buffer, sizeof buffer);
    if (deviceRequest(request) < 0)
        return false;
    auto decoded = USBDescriptors::decodeStringDescriptor(buffer, request.wLenDone);
    if (!decoded)
        return false;
    text = std::move(*decoded);
    return true;
}

bool USBDevice::OSImpl::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info,
                                                 bool withStrings)
{
    if (!withStrings)
        return readCachedIdentity(handle.device(), info);
    OSImpl reader;
    if (!reader.connect(handle))
        return false;
    const bool ok = reader.getDeviceInfo(info, true);
    reader.disconnect();
    return ok;
}

} // namespace KV::HDL2
