#pragma once
// The process's one libusb context, driven by the GLib main loop: libusb's poll descriptors
// are watched by a GSource on the default main context, so libusb's event handling (and
// with it every hotplug callback) runs on the thread that runs that loop.
//
// Everything that keeps a libusb device or device handle also keeps the context, so the
// context is closed only after the last device reference has been released.

#include <libusb.h>

#include <memory>

typedef struct _GSource GSource;

namespace KV::HDL2::DETAIL {

class UsbContext
{
public:
    // The shared context, made on first use; null when libusb cannot start.
    static std::shared_ptr<UsbContext> acquire();

    ~UsbContext();
    UsbContext(const UsbContext&) = delete;
    UsbContext& operator=(const UsbContext&) = delete;

    libusb_context* get() const noexcept { return m_context; }

    // Marks code that runs inside libusb's event handling (our transfer callbacks, the
    // dispatch of the main-loop source). libusb_exit must not run there, so the last
    // reference to the context let go in such a scope closes it from an idle callback.
    class EventScope
    {
    public:
        EventScope() noexcept;
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;
        static bool isActive() noexcept;
    };

private:
    static void release(UsbContext* context);
    explicit UsbContext(libusb_context* context);
    void addPollFd(int fd, short events);
    void removePollFd(int fd);
    static void onPollFdAdded(int fd, short events, void* user);
    static void onPollFdRemoved(int fd, void* user);

    libusb_context* m_context = nullptr;
    GSource* m_source = nullptr;
};

} // namespace KV::HDL2::DETAIL
