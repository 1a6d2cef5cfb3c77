#include "tools/emulator/EmulatedBus.h"

#include <umockdev.h>

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <condition_variable>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The emulated bus needs umockdev's preload library in front of every other library, while
// AddressSanitizer wants its runtime first. Both work together; only the order check has to
// be told. Options in ASAN_OPTIONS still apply on top of this.
extern "C" const char* __asan_default_options()
{
    return "verify_asan_link_order=0";
}
#endif

namespace KV::Emulator {

namespace {

constexpr const char* kPreloadLibrary = "libumockdev-preload.so.0";
constexpr const char* kReexecMarker = "KV_EMULATED_BUS_REEXEC";
constexpr int kBusNumber = 1;
constexpr std::size_t kSetupSize = 8;

// What the bus knows about one URB the host has submitted and not yet reaped.
struct tPendingUrb
{
    // The opened node (one per open file) that submitted it: only that one may reap or
    // discard it, as with the kernel, where each usbfs file has its own URB list.
    const UMockdevIoctlClient* opener = nullptr;
    UMockdevIoctlData* urb = nullptr;    // the client's struct usbdevfs_urb (our reference)
    UMockdevIoctlData* buffer = nullptr; // its buffer (child of urb)
    bool ready = false;                  // may be reaped
    std::uint64_t serial = 0;            // tells a reused client address from the URB before
    int status = 0;
    int actualLength = 0;
};

std::string hexUpper(const std::vector<std::uint8_t>& bytes)
{
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

// A sysfs attribute value in a device record: one line, no characters that the record
// format would misread.
std::string attributeText(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\n' && c != '\\')
            out += c;
    return out;
}

} // namespace

struct EmulatedBus::tImpl
{
    struct tDevice
    {
        std::unique_ptr<FirmwareEmulator> firmware;
        tDeviceId id = 0;
        int port = 0;
        bool plugged = false;
        int address = 0;
        std::string sysfsPath;
        std::string deviceNode;
    };

    // One plugged-in life of a device: its node, its handler and its URBs. A replug makes a
    // new one, so handles opened on the old node keep failing with ENODEV as on real hardware.
    struct tAttachment
    {
        tImpl* bus = nullptr;
        tDeviceId id = 0;
        bool gone = false;
        UMockdevIoctlBase* handler = nullptr;
        // The node it answers for, while umockdev routes that node's ioctls to it.
        std::string node;
        bool attached = false;
        // By the opener and the client's URB address: two opens of one node may use the same
        // address for different URBs.
        std::map<std::pair<const UMockdevIoctlClient*, gulong>, tPendingUrb> urbs;
        // Our end of the device node. The host polls the node for "writable" to learn that a
        // URB can be reaped, as with the kernel's usbfs. A plain file would always be ready
        // and make every event loop spin, so the node is a FIFO kept full while nothing is
        // ready and drained when something is.
        int pipeFd = -1;
        bool signalled = false;

        void signalReady()
        {
            if (pipeFd < 0 || signalled)
                return;
            signalled = true;
            char sink[4096];
            while (read(pipeFd, sink, sizeof sink) > 0) {
            }
        }

        void clearReady()
        {
            if (pipeFd < 0 || !signalled)
                return;
            signalled = false;
            static const char kFill[4096] = {};
            while (write(pipeFd, kFill, sizeof kFill) > 0) {
            }
        }

        void updateReady()
        {
            for (const auto& [addr, u] : urbs)
                if (u.ready) {
                    signalReady();
                    return;
                }
            clearReady();
        }
    };

    UMockdevTestbed* testbed = nullptr;
    std::recursive_mutex lock; // testbed, devices and attachments
    std::vector<std::unique_ptr<tDevice>> devices;
    std::vector<std::unique_ptr<tAttachment>> attachments;
    int nextAddress = 2; // 1 is the root hub's
    std::uint64_t nextSerial = 1;

    // Answers that the firmware gives late (FirmwareEmulator::setAnswerDelay): a thread of
    // their own makes each URB reapable when its time comes, so the bus thread never sleeps.
    struct tDelayed
    {
        tAttachment* attachment = nullptr;
        std::pair<const UMockdevIoctlClient*, gulong> key;
        std::uint64_t serial = 0;
        std::chrono::steady_clock::time_point due;
    };
    std::mutex delayLock; // taken after `lock`, never before it
    std::condition_variable delayWake;
    std::vector<tDelayed> delayed;
    std::thread delayThread;
    bool stopping = false;

    void answerLater(tAttachment& a, std::pair<const UMockdevIoctlClient*, gulong> key, std::uint64_t serial,
                     std::chrono::milliseconds delay)
    {
        std::lock_guard<std::mutex> guard(delayLock);
        delayed.push_back({&a, key, serial, std::chrono::steady_clock::now() + delay});
        if (!delayThread.joinable())
            delayThread = std::thread([this] { runDelays(); });
        delayWake.notify_one();
    }

    void runDelays()
    {
        std::unique_lock<std::mutex> guard(delayLock);
        while (!stopping) {
            const auto now = std::chrono::steady_clock::now();
            std::vector<tDelayed> due;
            auto next = std::chrono::steady_clock::time_point::max();
            for (auto it = delayed.begin(); it != delayed.end();) {
                if (it->due <= now) {
                    due.push_back(*it);
                    it = delayed.erase(it);
                } else {
                    next = std::min(next, it->due);
                    ++it;
                }
            }
            if (!due.empty()) {
                guard.unlock();
                std::lock_guard<std::recursive_mutex> busGuard(lock);
                for (const tDelayed& d : due) {
                    auto it = d.attachment->urbs.find(d.key);
                    // Discarded (the host timed out), unplugged or replaced meanwhile: nothing
                    // left to answer.
                    if (it == d.attachment->urbs.end() || it->second.ready || it->second.serial != d.serial)
                        continue;
                    it->second.ready = true;
                    d.attachment->updateReady();
                }
                guard.lock();
                continue;
            }
            if (next == std::chrono::steady_clock::time_point::max())
                delayWake.wait(guard);
            else
                delayWake.wait_until(guard, next);
        }
    }

    ~tImpl()
    {
        {
            std::lock_guard<std::mutex> guard(delayLock);
            stopping = true;
            delayWake.notify_all();
        }
        if (delayThread.joinable())
            delayThread.join();
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (auto& a : attachments) {
            for (auto& [addr, u] : a->urbs)
                releaseUrb(u);
            a->urbs.clear();
            if (a->handler) {
                g_signal_handlers_disconnect_by_data(a->handler, a.get());
                g_object_unref(a->handler);
            }
            if (a->pipeFd >= 0)
                close(a->pipeFd);
        }
        if (testbed)
            g_object_unref(testbed);
    }

    static void releaseUrb(tPendingUrb& u)
    {
        if (u.buffer)
            g_object_unref(u.buffer);
        if (u.urb)
            g_object_unref(u.urb);
        u.buffer = nullptr;
        u.urb = nullptr;
    }

    tDevice* device(tDeviceId id) const { return id < devices.size() ? devices[id].get() : nullptr; }

    std::string record(const tDevice& d) const
    {
        const FirmwareEmulator::tIdentity id = d.firmware->identity();
        std::vector<std::uint8_t> descriptors = d.firmware->deviceDescriptor();
        const std::vector<std::uint8_t> config = d.firmware->configurationDescriptor();
        descriptors.insert(descriptors.end(), config.begin(), config.end());

        // No "N:" line: umockdev would write the node as a plain file, and plug() has made it
        // a FIFO already.
        char numbers[512];
        std::snprintf(numbers, sizeof numbers,
                      "P: %s\n"
                      "E: SUBSYSTEM=usb\n"
                      "E: DEVTYPE=usb_device\n"
                      "E: DRIVER=usb\n"
                      "E: BUSNUM=%03d\n"
                      "E: DEVNUM=%03d\n"
                      "E: DEVNAME=/dev/bus/usb/%03d/%03d\n"
                      "E: PRODUCT=%x/%x/%x\n"
                      "A: busnum=%d\\n\n"
                      "A: devnum=%d\\n\n"
                      "A: speed=480\\n\n"
                      "A: bConfigurationValue=1\\n\n"
                      "A: bNumConfigurations=1\\n\n"
                      "A: idVendor=%04x\\n\n"
                      "A: idProduct=%04x\\n\n"
                      "A: bcdDevice=%04x\\n\n",
                      d.sysfsPath.substr(4).c_str(), kBusNumber, d.address, kBusNumber, d.address, id.vendorId,
                      id.productId, id.firmwareVersion, kBusNumber, d.address, id.vendorId, id.productId,
                      id.firmwareVersion);
        std::string out = numbers;
        if (id.iManufacturer)
            out += "A: manufacturer=" + attributeText(id.manufacturer) + "\\n\n";
        if (id.iProduct)
            out += "A: product=" + attributeText(id.product) + "\\n\n";
        if (id.iSerialNumber)
            out += "A: serial=" + attributeText(id.serial) + "\\n\n";
        out += "H: descriptors=" + hexUpper(descriptors) + "\n";
        return out;
    }

    bool plug(tDevice& d)
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (d.plugged || !testbed)
            return false;
        d.address = nextAddress++;
        if (nextAddress > 127)
            nextAddress = 2;
        char node[64];
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", kBusNumber, d.address);
        d.deviceNode = node;
        char path[96];
        std::snprintf(path, sizeof path, "/sys/devices/pci0000:00/0000:00:14.0/usb%d/%d-%d", kBusNumber, kBusNumber,
                      d.port);
        d.sysfsPath = path;

        // Addresses come round again after 126 plugs; umockdev takes one handler per node,
        // so the life that had this address before lets go of it (its host closed the node
        // long ago, when the device left).
        for (auto& old : attachments)
            if (old->attached && old->node == d.deviceNode) {
                umockdev_testbed_detach_ioctl(testbed, old->node.c_str(), nullptr);
                old->attached = false;
                if (old->pipeFd >= 0)
                    close(old->pipeFd);
                old->pipeFd = -1;
            }

        auto attachment = std::make_unique<tAttachment>();
        attachment->bus = this;
        attachment->id = d.id;
        attachment->node = d.deviceNode;
        attachment->handler = umockdev_ioctl_base_new();
        g_signal_connect_after(attachment->handler, "handle-ioctl", G_CALLBACK(&tImpl::onIoctl), attachment.get());
        g_signal_connect(attachment->handler, "client-vanished", G_CALLBACK(&tImpl::onClientVanished),
                         attachment.get());
        GError* error = nullptr;
        // The handler goes first: the "add" uevent must not reach anyone before the node answers.
        if (!umockdev_testbed_attach_ioctl(testbed, d.deviceNode.c_str(), attachment->handler, &error)) {
            std::fprintf(stderr, "EmulatedBus: cannot attach to %s: %s\n", node, error ? error->message : "?");
            g_clear_error(&error);
            g_signal_handlers_disconnect_by_data(attachment->handler, attachment.get());
            g_object_unref(attachment->handler);
            return false;
        }
        attachment->attached = true;
        attachments.push_back(std::move(attachment));
        // The node is in place before the record: adding the record sends the "add" uevent,
        // and a host that opens the node at once must find the FIFO, not a plain file that
        // would stay "ready" for as long as the host keeps it open.
        if (!makePollableNode(*attachments.back(), d.deviceNode)) {
            umockdev_testbed_detach_ioctl(testbed, d.deviceNode.c_str(), nullptr);
            attachments.back()->attached = false;
            attachments.back()->gone = true;
            return false;
        }
        const std::string text = record(d);
        if (!umockdev_testbed_add_from_string(testbed, text.c_str(), &error)) {
            std::fprintf(stderr, "EmulatedBus: device record refused: %s\n", error ? error->message : "?");
            g_clear_error(&error);
            umockdev_testbed_detach_ioctl(testbed, d.deviceNode.c_str(), nullptr);
            attachments.back()->attached = false;
            attachments.back()->gone = true;
            return false;
        }
        d.plugged = true;
        return true;
    }

    // Makes the node a full FIFO (see tAttachment), in place of whatever an earlier life at
    // this address left there.
    bool makePollableNode(tAttachment& a, const std::string& node)
    {
        gchar* root = umockdev_testbed_get_root_dir(testbed);
        const std::string path = std::string(root) + node;
        g_free(root);
        gchar* folder = g_path_get_dirname(path.c_str());
        const int made = g_mkdir_with_parents(folder, 0755);
        g_free(folder);
        if (made != 0 || (unlink(path.c_str()) != 0 && errno != ENOENT) || mkfifo(path.c_str(), 0666) != 0) {
            std::fprintf(stderr, "EmulatedBus: cannot make the node %s: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
        a.pipeFd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (a.pipeFd < 0) {
            std::fprintf(stderr, "EmulatedBus: cannot open the node %s: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
        a.signalled = true;
        a.clearReady();
        return true;
    }

    // Takes the device off the bus: every URB in flight ends with -ESHUTDOWN (as the kernel
    // does on disconnect), later ioctls fail with ENODEV, the "remove" uevent goes out.
    bool unplug(tDevice& d)
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!d.plugged)
            return false;
        d.plugged = false;
        for (auto& a : attachments)
            if (a->id == d.id && !a->gone) {
                a->gone = true;
                for (auto& [addr, u] : a->urbs)
                    if (!u.ready) {
                        u.ready = true;
                        u.status = -ESHUTDOWN;
                        u.actualLength = 0;
                    }
                a->updateReady();
            }
        const std::string sysfs = d.sysfsPath;
        umockdev_testbed_uevent(testbed, sysfs.c_str(), "remove");
        umockdev_testbed_remove_device(testbed, sysfs.c_str());
        return true;
    }

    // A closed file takes its URBs with it, as the kernel discards them on close; left in the
    // list, a ready one would keep the node pollable for the other opens for ever.
    static void onClientVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data)
    {
        auto* a = static_cast<tAttachment*>(data);
        std::lock_guard<std::recursive_mutex> guard(a->bus->lock);
        for (auto it = a->urbs.begin(); it != a->urbs.end();) {
            if (it->second.opener == client) {
                releaseUrb(it->second);
                it = a->urbs.erase(it);
            } else
                ++it;
        }
        a->updateReady();
    }

    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data)
    {
        auto* a = static_cast<tAttachment*>(data);
        return a->bus->handleIoctl(*a, client) ? TRUE : FALSE;
    }

    bool handleIoctl(tAttachment& a, UMockdevIoctlClient* client)
    {
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        std::lock_guard<std::recursive_mutex> guard(lock);

        switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            if (a.gone)
                break;
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
            if (!d)
                break;
            guint32 caps =
                USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
            std::memcpy(d->data, &caps, sizeof caps);
            g_object_unref(d);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESET:
        case USBDEVFS_RESETEP:
            if (a.gone)
                break;
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        case USBDEVFS_GETDRIVER:
            umockdev_ioctl_client_complete(client, -1, a.gone ? ENODEV : ENODATA);
            return true;
        case USBDEVFS_SUBMITURB:
            return submitUrb(a, client, arg);
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            return reapUrb(a, client, arg);
        case USBDEVFS_DISCARDURB: {
            gulong address = 0;
            std::memcpy(&address, arg->data, sizeof address);
            auto it = a.urbs.find({client, address});
            if (it == a.urbs.end() || it->second.ready) {
                // Already complete (or unknown): the kernel says EINVAL and the host reaps it.
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return true;
            }
            it->second.ready = true;
            it->second.status = -ENOENT;
            it->second.actualLength = 0;
            a.updateReady();
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        default:
            umockdev_ioctl_client_complete(client, -1, a.gone ? ENODEV : ENOTTY);
            return true;
        }
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }

    bool submitUrb(tAttachment& a, UMockdevIoctlClient* client, UMockdevIoctlData* arg)
    {
        if (a.gone) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return true;
        }
        UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        if (!urbData) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return true;
        }
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < static_cast<int>(kSetupSize)) {
            // The interface has no endpoints besides the control pipe.
            g_object_unref(urbData);
            umockdev_ioctl_client_complete(client, -1, ENOENT);
            return true;
        }
        UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                                                static_cast<gsize>(urb->buffer_length), nullptr);
        if (!buffer) {
            g_object_unref(urbData);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return true;
        }

        const std::uint8_t* raw = buffer->data;
        FirmwareEmulator::tSetup setup;
        setup.bmRequestType = raw[0];
        setup.bRequest = raw[1];
        setup.wValue = static_cast<std::uint16_t>(raw[2] | (raw[3] << 8));
        setup.wIndex = static_cast<std::uint16_t>(raw[4] | (raw[5] << 8));
        setup.wLength = static_cast<std::uint16_t>(raw[6] | (raw[7] << 8));
        const std::size_t room = static_cast<std::size_t>(urb->buffer_length) - kSetupSize;
        std::vector<std::uint8_t> dataOut;
        if (!(setup.bmRequestType & 0x80))
            dataOut.assign(raw + kSetupSize, raw + kSetupSize + std::min<std::size_t>(room, setup.wLength));

        tDevice* d = device(a.id);
        const FirmwareEmulator::tReply reply = d->firmware->handleControl(setup, dataOut);

        tPendingUrb pending;
        pending.urb = urbData;
        pending.buffer = buffer;
        pending.serial = nextSerial++;
        switch (reply.outcome) {
        case FirmwareEmulator::eOutcome::eAnswered: {
            const std::size_t n = std::min(reply.data.size(), room);
            if (n > 0)
                std::memcpy(buffer->data + kSetupSize, reply.data.data(), n);
            pending.ready = reply.delay.count() <= 0;
            pending.actualLength = static_cast<int>((setup.bmRequestType & 0x80) ? n : dataOut.size());
            break;
        }
        case FirmwareEmulator::eOutcome::eStalled:
            pending.ready = true;
            pending.status = -EPIPE;
            break;
        case FirmwareEmulator::eOutcome::eHung:
        case FirmwareEmulator::eOutcome::eUnplugged:
            break;
        }
        const std::pair<const UMockdevIoctlClient*, gulong> key{client, urbData->client_addr};
        pending.opener = client;
        auto old = a.urbs.find(key);
        if (old != a.urbs.end()) {
            releaseUrb(old->second);
            a.urbs.erase(old);
        }
        a.urbs.emplace(key, pending);
        if (reply.outcome == FirmwareEmulator::eOutcome::eAnswered && !pending.ready)
            answerLater(a, key, pending.serial, reply.delay);
        a.updateReady();
        umockdev_ioctl_client_complete(client, 0, 0);

        if (reply.outcome == FirmwareEmulator::eOutcome::eUnplugged)
            unplug(*d);
        return true;
    }

    bool reapUrb(tAttachment& a, UMockdevIoctlClient* client, UMockdevIoctlData* arg)
    {
        for (auto it = a.urbs.begin(); it != a.urbs.end(); ++it) {
            if (!it->second.ready || it->second.opener != client)
                continue;
            tPendingUrb u = it->second;
            a.urbs.erase(it);
            auto* urb = reinterpret_cast<usbdevfs_urb*>(u.urb->data);
            urb->status = u.status;
            urb->actual_length = u.actualLength;
            UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
            if (slot) {
                umockdev_ioctl_data_set_ptr(slot, 0, u.urb);
                g_object_unref(slot);
            }
            a.updateReady();
            umockdev_ioctl_client_complete(client, 0, 0);
            releaseUrb(u);
            return true;
        }
        a.updateReady();
        umockdev_ioctl_client_complete(client, -1, a.gone ? ENODEV : EAGAIN);
        return true;
    }
};

EmulatedBus::EmulatedBus() : m_impl(std::make_unique<tImpl>())
{
    if (!isPreloaded()) {
        std::fprintf(stderr,
                     "EmulatedBus: not running under %s; start the program through "
                     "umockdev-wrapper\n",
                     kPreloadLibrary);
        return;
    }
    m_impl->testbed = umockdev_testbed_new();
}

EmulatedBus::~EmulatedBus() = default;

bool EmulatedBus::isPreloaded()
{
    // umockdev_in_mock_environment only says whether a testbed exists (UMOCKDEV_DIR); what
    // matters here is whether the preload library sits in this process.
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

bool EmulatedBus::reexecUnderPreload(char** argv)
{
    if (isPreloaded())
        return true;
    if (std::getenv(kReexecMarker))
        return false;
    std::string preload = kPreloadLibrary;
    if (const char* old = std::getenv("LD_PRELOAD"); old && *old)
        preload = preload + ":" + old;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv(kReexecMarker, "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("EmulatedBus: re-executing under the preload library failed");
    return false;
}

bool EmulatedBus::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                            GMainContext* context)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        // A short timer bounds the blocking iteration, so conditions that no source of this
        // context will ever wake up are still polled.
        GSource* tick = g_timeout_source_new(5);
        g_source_set_callback(
            tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    return true;
}

bool EmulatedBus::isUsable() const
{
    return m_impl->testbed != nullptr;
}

std::string EmulatedBus::rootDir() const
{
    if (!m_impl->testbed)
        return {};
    gchar* dir = umockdev_testbed_get_root_dir(m_impl->testbed);
    std::string out = dir ? dir : "";
    g_free(dir);
    return out;
}

EmulatedBus::tDeviceId EmulatedBus::addDevice(const FirmwareEmulator::tIdentity& identity, bool plugged)
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
    auto d = std::make_unique<tImpl::tDevice>();
    d->firmware = std::make_unique<FirmwareEmulator>(identity);
    d->id = m_impl->devices.size();
    d->port = static_cast<int>(d->id) + 1;
    m_impl->devices.push_back(std::move(d));
    const tDeviceId id = m_impl->devices.size() - 1;
    if (plugged)
        m_impl->plug(*m_impl->devices.back());
    return id;
}

std::size_t EmulatedBus::deviceCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
    return m_impl->devices.size();
}

FirmwareEmulator& EmulatedBus::firmware(tDeviceId id)
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
    return *m_impl->devices.at(id)->firmware;
}

bool EmulatedBus::plug(tDeviceId id)
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
    tImpl::tDevice* d = m_impl->device(id);
    return d && m_impl->plug(*d);
}

bool EmulatedBus::unplug(tDeviceId id)
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
    tImpl::tDevice* d = m_impl->device(id);
    return d && m_impl->unplug(*d);
}

bool EmulatedBus::powerCycle(tDeviceId id)
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
    tImpl::tDevice* d = m_impl->device(id);
    if (!d || !m_impl->testbed)
        return false;
    if (d->plugged)
        m_impl->unplug(*d);
    d->firmware->powerUp();
    return m_impl->plug(*d);
}

bool EmulatedBus::isPlugged(tDeviceId id) const
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
    tImpl::tDevice* d = m_impl->device(id);
    return d && d->plugged;
}

int EmulatedBus::busNumber(tDeviceId id) const
{
    return isPlugged(id) ? kBusNumber : 0;
}

int EmulatedBus::deviceAddress(tDeviceId id) const
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
    tImpl::tDevice* d = m_impl->device(id);
    return d && d->plugged ? d->address : 0;
}

std::string EmulatedBus::sysfsPath(tDeviceId id) const
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
    tImpl::tDevice* d = m_impl->device(id);
    return d && d->plugged ? d->sysfsPath : std::string();
}

std::string EmulatedBus::deviceNode(tDeviceId id) const
{
    std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
    tImpl::tDevice* d = m_impl->device(id);
    return d && d->plugged ? d->deviceNode : std::string();
}

} // namespace KV::Emulator
