// Mount and unmount events: the kernel marks an open /proc/self/mountinfo readable with
// POLLPRI|POLLERR whenever the mount table of this namespace changes. The descriptor is
// watched from the GLib default main context, so listeners run on the main loop.

#include "gp/src/Notifications/DeviceNotification.h"

#include "gp/src/Files/PlatformFiles.h"

#include <cstdio>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <limits>
#include <unistd.h>

namespace KV::GP {

namespace {

struct tWatch
{
    int fd = -1;
    guint source = 0;
    std::string table; // the table as last seen
};

tWatch s_watch;
std::mutex s_watchLock;

bool readTable(int fd, std::string& text)
{
    return ::lseek(fd, 0, SEEK_SET) == 0 &&
           PlatformFiles::readSmallFile(fd, std::numeric_limits<std::size_t>::max(), text);
}

gboolean onMountTableChanged(gint fd, GIOCondition, gpointer)
{
    std::string before;
    std::string after;
    {
        std::lock_guard<std::mutex> guard(s_watchLock);
        if (fd != s_watch.fd || !readTable(fd, after))
            return G_SOURCE_CONTINUE;
        before = std::move(s_watch.table);
        s_watch.table = after;
    }
    DeviceNotification::dispatchMountTableChange(before, after);
    return G_SOURCE_CONTINUE;
}

} // namespace

bool DeviceNotification::initOS()
{
    std::lock_guard<std::mutex> guard(s_watchLock);
    if (s_watch.source != 0)
        return true;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("volume notifications: /proc/self/mountinfo");
        return false;
    }
    std::string table;
    if (!readTable(fd, table)) {
        std::fprintf(stderr, "volume notifications: /proc/self/mountinfo cannot be read\n");
        ::close(fd);
        return false;
    }
    s_watch.fd = fd;
    s_watch.table = std::move(table);
    s_watch.source = g_unix_fd_add(fd, GIOCondition(G_IO_PRI | G_IO_ERR), onMountTableChanged, nullptr);
    return true;
}

void DeviceNotification::deInitOS()
{
    std::lock_guard<std::mutex> guard(s_watchLock);
    if (s_watch.source != 0)
        g_source_remove(s_watch.source);
    if (s_watch.fd >= 0)
        ::close(s_watch.fd);
    s_watch = tWatch();
}

bool DeviceNotification::isInitialized() noexcept
{
    std::lock_guard<std::mutex> guard(s_watchLock);
    return s_watch.source != 0;
}

} // namespace KV::GP
