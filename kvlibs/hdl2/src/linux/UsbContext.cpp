/*
 * Bridges libusb's event handling into the GLib default main loop. A custom GSource holds the
 * libusb poll descriptors, which libusb reports through its pollfd notifiers, and each dispatch
 * runs libusb's event handler without blocking. acquire hands out one shared context kept through
 * a weak pointer, so a new one is made only after every holder has let go. The release deleter
 * defers libusb_exit to an idle callback when the last holder lets go inside event handling, which
 * EventScope marks with a per-thread depth count.
 */
#include "hdl2/src/linux/UsbContext.h"

#include <glib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace KV::HDL2::DETAIL {

namespace {

struct tLibusbSource
{
    GSource base;
    libusb_context* context;
    // Owned; GLib keeps pointers to the GPollFD records, so they must not move.
    std::vector<GPollFD*>* fds;
};

gboolean sourcePrepare(GSource* source, gint* timeout)
{
    auto* s = reinterpret_cast<tLibusbSource*>(source);
    timeval tv{};
    const int pending = libusb_get_next_timeout(s->context, &tv);
    if (pending == 1) {
        // An already expired libusb timeout makes the source ready at once, so dispatch runs
        // without polling.
        if (tv.tv_sec == 0 && tv.tv_usec == 0) {
            *timeout = 0;
            return TRUE;
        }
        *timeout = static_cast<gint>(tv.tv_sec * 1000 + (tv.tv_usec + 999) / 1000);
    } else
        *timeout = -1;
    return FALSE;
}

gboolean sourceCheck(GSource* source)
{
    auto* s = reinterpret_cast<tLibusbSource*>(source);
    for (const GPollFD* fd : *s->fds)
        if (fd->revents != 0)
            return TRUE;
    timeval tv{};
    // Also ready when no descriptor fired but a libusb timeout has run out, so libusb gets to
    // handle it.
    return libusb_get_next_timeout(s->context, &tv) == 1 && tv.tv_sec == 0 && tv.tv_usec == 0;
}

thread_local int t_eventDepth = 0;

gboolean sourceDispatch(GSource* source, GSourceFunc, gpointer)
{
    // The scope makes a context release inside libusb callbacks wait for an idle callback.
    const UsbContext::EventScope scope;
    auto* s = reinterpret_cast<tLibusbSource*>(source);
    timeval zero{};
    // A zero timeout handles only what is ready, so the main loop is not blocked here.
    libusb_handle_events_timeout_completed(s->context, &zero, nullptr);
    return G_SOURCE_CONTINUE;
}

void sourceFinalize(GSource* source)
{
    auto* s = reinterpret_cast<tLibusbSource*>(source);
    for (GPollFD* fd : *s->fds)
        delete fd;
    delete s->fds;
    s->fds = nullptr;
}

GSourceFuncs s_sourceFuncs = {sourcePrepare, sourceCheck, sourceDispatch, sourceFinalize, nullptr, nullptr};

std::mutex s_lock;
std::weak_ptr<UsbContext> s_shared;

} // namespace

std::shared_ptr<UsbContext> UsbContext::acquire()
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (auto existing = s_shared.lock())
        return existing;
    libusb_context* context = nullptr;
    // Nothing is stored on failure, so the next acquire tries libusb_init again.
    if (libusb_init(&context) != LIBUSB_SUCCESS || !context)
        return nullptr;
    // The deleter is release rather than delete, so a last reference dropped inside event handling
    // defers libusb_exit.
    std::shared_ptr<UsbContext> made(new UsbContext(context), &UsbContext::release);
    s_shared = made;
    return made;
}

UsbContext::UsbContext(libusb_context* context) : m_context(context)
{
    m_source = g_source_new(&s_sourceFuncs, sizeof(tLibusbSource));
    auto* s = reinterpret_cast<tLibusbSource*>(m_source);
    s->context = m_context;
    s->fds = new std::vector<GPollFD*>();
    g_source_set_name(m_source, "libusb events");

    // Descriptors libusb opens or closes later arrive through the notifiers; the ones it holds now
    // are added from the list below.
    libusb_set_pollfd_notifiers(m_context, &UsbContext::onPollFdAdded, &UsbContext::onPollFdRemoved, this);
    if (const libusb_pollfd** fds = libusb_get_pollfds(m_context)) {
        for (const libusb_pollfd** fd = fds; *fd; ++fd)
            addPollFd((*fd)->fd, (*fd)->events);
        libusb_free_pollfds(fds);
    }
    g_source_attach(m_source, g_main_context_default());
}

UsbContext::EventScope::EventScope() noexcept
{
    ++t_eventDepth;
}

UsbContext::EventScope::~EventScope()
{
    --t_eventDepth;
}

bool UsbContext::EventScope::isActive() noexcept
{
    return t_eventDepth > 0;
}

void UsbContext::release(UsbContext* context)
{
    if (!EventScope::isActive()) {
        delete context;
        return;
    }
    // Inside event handling, the delete waits for the next idle moment of the default main
    // context.
    g_idle_add(
        [](gpointer data) -> gboolean {
            delete static_cast<UsbContext*>(data);
            return G_SOURCE_REMOVE;
        },
        context);
}

UsbContext::~UsbContext()
{
    // Notifiers are cleared first, so libusb_exit closing its descriptors does not call back into
    // this object while it is being destroyed.
    libusb_set_pollfd_notifiers(m_context, nullptr, nullptr, nullptr);
    g_source_destroy(m_source);
    g_source_unref(m_source);
    libusb_exit(m_context);
}

void UsbContext::addPollFd(int fd, short events)
{
    auto* s = reinterpret_cast<tLibusbSource*>(m_source);
    // Kept on the heap because g_source_add_poll keeps the pointer; sourceFinalize deletes the
    // records still listed.
    auto* record = new GPollFD{fd, static_cast<gushort>(events), 0};
    s->fds->push_back(record);
    g_source_add_poll(m_source, record);
}

void UsbContext::removePollFd(int fd)
{
    auto* s = reinterpret_cast<tLibusbSource*>(m_source);
    auto it = std::find_if(s->fds->begin(), s->fds->end(), [fd](const GPollFD* p) { return p->fd == fd; });
    // A descriptor that was never added is ignored.
    if (it == s->fds->end())
        return;
    g_source_remove_poll(m_source, *it);
    delete *it;
    s->fds->erase(it);
}

void UsbContext::onPollFdAdded(int fd, short events, void* user)
{
    static_cast<UsbContext*>(user)->addPollFd(fd, events);
}

void UsbContext::onPollFdRemoved(int fd, void* user)
{
    static_cast<UsbContext*>(user)->removePollFd(fd);
}

} // namespace KV::HDL2::DETAIL
