#include "hdl2/src/linux/USBDeviceOSImpl.h"
#include "hdl2/src/linux/XMOSDeviceOSImpl.h"

#include "hdl2/src/USBDescriptors.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace KV::HDL2 {

struct LibusbDevice::tOpenHandle
{
    libusb_device_handle* handle = nullptr;
    // Keeps libusb alive for as long as the handle is open.
    std::shared_ptr<DETAIL::UsbContext> context;

    ~tOpenHandle()
    {
        if (handle)
            libusb_close(handle);
    }
};

struct LibusbDevice::tAsyncTransfer
{
    libusb_transfer* transfer = nullptr;
    std::shared_ptr<tOpenHandle> open;
    USBDevice::tRequestDone done;
    // The part that sent it, until that part lets go (disconnect, destruction).
    LibusbDevice* owner = nullptr;
    // Setup packet and data stage, as libusb wants them in one piece.
    std::vector<unsigned char> buffer;
};

namespace {

std::atomic<std::size_t> s_asyncAlive{0};

// libusb's error codes (of a transfer waited for, or of a submit) as our results.
eRequestResult resultOfError(int code) noexcept
{
    switch (code) {
    case LIBUSB_ERROR_TIMEOUT:
        return eRequestResult::eTimeout;
    case LIBUSB_ERROR_PIPE:
        return eRequestResult::eStall;
    case LIBUSB_ERROR_NO_DEVICE:
        return eRequestResult::eGone;
    case LIBUSB_ERROR_ACCESS:
        return eRequestResult::eAccessDenied;
    default:
        return eRequestResult::eFailed;
    }
}

eRequestResult resultOfTransfer(libusb_transfer_status status) noexcept
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return eRequestResult::eOk;
    case LIBUSB_TRANSFER_STALL:
        return eRequestResult::eStall;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return eRequestResult::eTimeout;
    case LIBUSB_TRANSFER_NO_DEVICE:
    case LIBUSB_TRANSFER_CANCELLED:
        return eRequestResult::eGone;
    default:
        return eRequestResult::eFailed;
    }
}

// A request refused before it reached libusb still answers from the main loop: the caller
// may be in the middle of queuing and must not be called back from inside its own call.
void completeLater(USBDevice::tRequestDone done, eRequestResult result)
{
    struct tLater
    {
        USBDevice::tRequestDone done;
        eRequestResult result;
    };
    ++s_asyncAlive;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* later = static_cast<tLater*>(data);
            tRequestOutcome outcome;
            outcome.result = later->result;
            if (later->done)
                later->done(outcome);
            return G_SOURCE_REMOVE;
        },
        new tLater{std::move(done), result},
        [](gpointer data) {
            delete static_cast<tLater*>(data);
            --s_asyncAlive;
        });
}

} // namespace

LibusbDevice::~LibusbDevice()
{
    // Derived parts disconnect in their own destructors; this releases what is left.
    LibusbDevice::disconnect();
}

void LibusbDevice::retainHandle(const USBDeviceOSHandle& handle)
{
    if (handle.device())
        libusb_ref_device(handle.device());
    m_handle = handle;
}

void LibusbDevice::releaseHandle()
{
    if (m_handle.device())
        libusb_unref_device(m_handle.device());
    m_handle = USBDeviceOSHandle();
}

bool LibusbDevice::connect(const USBDeviceOSHandle& handle)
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
    if (result != LIBUSB_SUCCESS || !opened) {
        m_lastError = result == LIBUSB_ERROR_ACCESS      ? eConnectErrorAccessDenied
                      : result == LIBUSB_ERROR_NO_DEVICE ? eConnectErrorNoDevice
                                                         : eConnectErrorOther;
        m_context.reset();
        return false;
    }
    m_deviceHandle = opened;
    m_open = std::make_shared<tOpenHandle>();
    m_open->handle = opened;
    m_open->context = m_context;
    retainHandle(handle);
    m_backOff.reset();
    m_lastError = eConnectErrorNone;
    return true;
}

void LibusbDevice::disconnect()
{
    cancelAsyncRequests();
    // Closes the handle now, or when the last cancelled transfer has come back.
    m_deviceHandle = nullptr;
    m_open.reset();
    releaseHandle();
    m_context.reset();
}

bool LibusbDevice::readCachedIdentity(libusb_device* device, USBDeviceInfo& info)
{
    libusb_device_descriptor descriptor{};
    if (!device || libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS)
        return false;
    info.vendorId = descriptor.idVendor;
    info.productId = descriptor.idProduct;
    info.releaseNumber = descriptor.bcdDevice;
    return true;
}

bool LibusbDevice::getDeviceInfo(USBDeviceInfo& info, bool withStrings) const
{
    if (!m_deviceHandle || !readCachedIdentity(libusb_get_device(m_deviceHandle), info))
        return false;
    if (!withStrings)
        return true;

    std::uint8_t buffer[256] = {};
    USBDeviceRequest request =
        USBDeviceRequest::getDescriptor(USBDeviceRequest::kDescriptorDevice, 0, buffer, sizeof buffer);
    if (deviceRequest(request) != eRequestResult::eOk)
        return false;
    const auto indices = USBDescriptors::decodeDeviceDescriptor(buffer, request.wLenDone);
    if (!indices)
        return false;
    const std::pair<std::uint8_t, GP::String*> texts[] = {{indices->manufacturer, &info.manufacturerName},
                                                          {indices->product, &info.productName},
                                                          {indices->serialNumber, &info.serialNumber}};
    // Strings are offered in the languages that string 0 lists, and strict firmware stalls
    // a request in any other (wIndex 0 included); the first listed one is asked for, as
    // libusb's own string helper does. Without a language no text can be read.
    std::optional<std::uint16_t> language;
    bool languageRead = false;
    for (const auto& [index, text] : texts) {
        if (index == 0) {
            *text = GP::String();
            continue;
        }
        if (!languageRead) {
            language = readFirstLanguage();
            languageRead = true;
        }
        if (language)
            readStringDescriptor(index, *language, *text); // a failed read leaves the text as it was
    }
    return true;
}

bool LibusbDevice::getDriverVersion(GP::String&) const
{
    return false;
}

bool LibusbDevice::getDriverVersion(unsigned int&) const
{
    return false;
}

eRequestResult LibusbDevice::deviceRequest(USBDeviceRequest& request) const
{
    request.wLenDone = 0;
    if (!m_deviceHandle)
        return eRequestResult::eGone;
    if (request.wLength > 0 && !request.pData)
        return eRequestResult::eFailed;
    if (m_backOff.isArmed() && !m_backOff.mayTransfer(TransferBackOff::Clock::now()))
        return eRequestResult::eBackoff;
    // libusb reads a time-out of 0 as "wait for ever", which is exactly what must not happen.
    const auto timeoutMs = static_cast<unsigned int>(std::max<long long>(1, request.timeout.count()));
    const int result =
        libusb_control_transfer(m_deviceHandle, request.bmRequestType, request.bRequest, request.wValue, request.wIndex,
                                static_cast<unsigned char*>(request.pData), request.wLength, timeoutMs);
    if (result == LIBUSB_ERROR_TIMEOUT)
        m_backOff.noteTimedOut(TransferBackOff::Clock::now());
    else
        m_backOff.noteAnswered();
    if (result < 0)
        return resultOfError(result);
    request.wLenDone = static_cast<std::uint32_t>(result);
    return eRequestResult::eOk;
}

void LibusbDevice::deviceRequestAsync(const USBDeviceRequest& request, USBDevice::tRequestDone done)
{
    if (!m_open)
        return completeLater(std::move(done), eRequestResult::eGone);
    if (request.wLength > 0 && !request.isDeviceToHost() && !request.pData)
        return completeLater(std::move(done), eRequestResult::eFailed);
    if (m_backOff.isArmed() && !m_backOff.mayTransfer(TransferBackOff::Clock::now()))
        return completeLater(std::move(done), eRequestResult::eBackoff);

    auto* a = new tAsyncTransfer;
    ++s_asyncAlive;
    a->buffer.resize(LIBUSB_CONTROL_SETUP_SIZE + request.wLength);
    libusb_fill_control_setup(a->buffer.data(), request.bmRequestType, request.bRequest, request.wValue, request.wIndex,
                              request.wLength);
    if (!request.isDeviceToHost() && request.wLength > 0)
        std::memcpy(a->buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, request.pData, request.wLength);
    a->transfer = libusb_alloc_transfer(0);
    a->open = m_open;
    a->owner = this;
    a->done = std::move(done);
    // As in deviceRequest: a time-out of 0 would mean "wait for ever".
    const auto timeoutMs = static_cast<unsigned int>(std::max<long long>(1, request.timeout.count()));
    int rc = LIBUSB_ERROR_NO_MEM;
    if (a->transfer) {
        libusb_fill_control_transfer(a->transfer, m_open->handle, a->buffer.data(), &LibusbDevice::onTransferDone, a,
                                     timeoutMs);
        rc = libusb_submit_transfer(a->transfer);
    }
    if (rc != LIBUSB_SUCCESS) {
        USBDevice::tRequestDone callback = std::move(a->done);
        destroy(a);
        return completeLater(std::move(callback), resultOfError(rc));
    }
    m_inFlight.push_back(a);
}

void LibusbDevice::cancelAsyncRequests()
{
    // Each one comes back through onTransferDone (as cancelled, or with what it had already
    // got), so every callback still runs exactly once.
    for (tAsyncTransfer* a : m_inFlight) {
        a->owner = nullptr;
        libusb_cancel_transfer(a->transfer);
    }
    m_inFlight.clear();
}

void LIBUSB_CALL LibusbDevice::onTransferDone(libusb_transfer* transfer)
{
    const DETAIL::UsbContext::EventScope scope;
    auto* a = static_cast<tAsyncTransfer*>(transfer->user_data);
    if (LibusbDevice* owner = a->owner) {
        auto& list = owner->m_inFlight;
        list.erase(std::remove(list.begin(), list.end(), a), list.end());
        if (transfer->status == LIBUSB_TRANSFER_TIMED_OUT)
            owner->m_backOff.noteTimedOut(TransferBackOff::Clock::now());
        else if (transfer->status != LIBUSB_TRANSFER_CANCELLED)
            owner->m_backOff.noteAnswered();
        a->owner = nullptr;
    }
    tRequestOutcome outcome;
    outcome.result = resultOfTransfer(transfer->status);
    if (outcome.result == eRequestResult::eOk) {
        outcome.data = libusb_control_transfer_get_data(transfer);
        outcome.length = static_cast<std::uint32_t>(std::max(0, transfer->actual_length));
    }
    // The callback may disconnect or destroy the part; this transfer is already off its list.
    if (a->done)
        a->done(outcome);
    // libusb_close waits for a lock that libusb holds around this callback: when this
    // transfer kept the handle open on its own, close it from the main loop instead.
    if (a->open.use_count() == 1)
        closeLater(std::move(a->open));
    destroy(a);
}

void LibusbDevice::closeLater(std::shared_ptr<tOpenHandle> open)
{
    ++s_asyncAlive;
    g_idle_add_full(
        G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
        new std::shared_ptr<tOpenHandle>(std::move(open)),
        [](gpointer data) {
            delete static_cast<std::shared_ptr<tOpenHandle>*>(data);
            --s_asyncAlive;
        });
}

void LibusbDevice::destroy(tAsyncTransfer* a) noexcept
{
    if (a->transfer)
        libusb_free_transfer(a->transfer);
    delete a;
    --s_asyncAlive;
}

std::size_t LibusbDevice::asyncRequestsAlive() noexcept
{
    return s_asyncAlive.load();
}

std::optional<std::uint16_t> LibusbDevice::readFirstLanguage() const
{
    std::uint8_t buffer[256] = {};
    USBDeviceRequest request =
        USBDeviceRequest::getDescriptor(USBDeviceRequest::kDescriptorString, 0, buffer, sizeof buffer);
    if (deviceRequest(request) != eRequestResult::eOk)
        return std::nullopt;
    return USBDescriptors::decodeFirstLanguage(buffer, request.wLenDone);
}

bool LibusbDevice::readStringDescriptor(unsigned char index, GP::String& text) const
{
    if (index == 0)
        return false; // the language list is not a text
    const std::optional<std::uint16_t> language = readFirstLanguage();
    return language && readStringDescriptor(index, *language, text);
}

bool LibusbDevice::readStringDescriptor(unsigned char index, std::uint16_t language, GP::String& text) const
{
    std::uint8_t buffer[512] = {};
    USBDeviceRequest request =
        USBDeviceRequest::getDescriptor(USBDeviceRequest::kDescriptorString, index, buffer, sizeof buffer, language);
    if (deviceRequest(request) != eRequestResult::eOk)
        return false;
    auto decoded = USBDescriptors::decodeStringDescriptor(buffer, request.wLenDone);
    if (!decoded)
        return false;
    text = std::move(*decoded);
    return true;
}

bool LibusbDevice::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    if (!withStrings)
        return readCachedIdentity(handle.device(), info);
    LibusbDevice reader;
    if (!reader.connect(handle))
        return false;
    const bool ok = reader.getDeviceInfo(info, true);
    reader.disconnect();
    return ok;
}

std::unique_ptr<USBDevice::OSImpl> OSSide::makeUSBDevice()
{
    return std::make_unique<LibusbDevice>();
}

std::unique_ptr<USBDevice::OSImpl> OSSide::makeXMOSDevice()
{
    return std::make_unique<XMOSDevice::OSImpl>();
}

std::size_t OSSide::asyncRequestsAlive() noexcept
{
    return LibusbDevice::asyncRequestsAlive();
}

bool OSSide::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    return LibusbDevice::getDeviceInfoForOSHandle(handle, info, withStrings);
}

} // namespace KV::HDL2
