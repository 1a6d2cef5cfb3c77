// The mount table from /proc/self/mountinfo: the mount namespace of this process, with the
// mount points relative to its root, which is what its paths mean.

#include "gp/src/Files/MountTable.h"

#include "gp/src/Files/PlatformFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV::GP {

namespace {

bool isDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The kernel escapes space, tab, newline and backslash as "\" and three octal digits. Any
// other backslash, and an escaped 0 byte, mean the field is not what we expect.
bool unescapeOctal(std::string_view field, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out.push_back(field[i]);
            continue;
        }
        if (i + 3 >= field.size())
            return false;
        unsigned int value = 0;
        for (std::size_t k = 1; k <= 3; ++k) {
            const char c = field[i + k];
            if (c < '0' || c > '7')
                return false;
            value = value * 8 + unsigned(c - '0');
        }
        if (value == 0 || value > 255)
            return false;
        out.push_back(static_cast<char>(value));
        i += 3;
    }
    return true;
}

std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

bool parseNumber(std::string_view text, unsigned int& value)
{
    if (!isDigits(text) || text.size() > 9)
        return false;
    value = 0;
    for (const char c : text)
        value = value * 10 + unsigned(c - '0');
    return true;
}

bool parseLine(std::string_view line, MountTable::tMountEntry& entry)
{
    const std::vector<std::string_view> fields = splitFields(line);
    // id, parent id, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
    unsigned int parent = 0;
    if (fields.size() < 9 || !parseNumber(fields[0], entry.id) || !parseNumber(fields[1], parent))
        return false;
    const std::size_t colon = fields[2].find(':');
    if (colon == std::string_view::npos || !parseNumber(fields[2].substr(0, colon), entry.major) ||
        !parseNumber(fields[2].substr(colon + 1), entry.minor))
        return false;
    const auto separator = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
    if (separator == fields.end() || fields.end() - separator < 3)
        return false;
    std::string& mountPoint = entry.mountPoint;
    if (!unescapeOctal(fields[4], mountPoint) || mountPoint.empty() || mountPoint.front() != '/')
        return false;
    while (mountPoint.size() > 1 && mountPoint.back() == '/')
        mountPoint.pop_back();
    if (!unescapeOctal(separator[1], entry.fileSystemType) || !unescapeOctal(separator[2], entry.source))
        return false;
    return true;
}

// The mount points that are folders, "/" first.
MountTable::tMountPoints folderMountPoints(std::string_view mountInfo)
{
    MountTable::tMountPoints mountPoints;
    MountTable::parseMountInfo(mountInfo, mountPoints);
    // Files can be mount points too (containers bind-mount /etc/hosts); they are no volumes.
    std::erase_if(mountPoints, [](const std::string& path) {
        struct stat st
        {};
        return path == "/" || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
    });
    mountPoints.insert(mountPoints.begin(), "/");
    return mountPoints;
}

// Every path parse asks for the table, so it is read only when it changed: the kernel
// signals a mount or unmount to each open mountinfo file as POLLPRI|POLLERR. A change
// made between the poll and the read is signalled again, so none is missed.
struct tMountCache
{
    std::mutex lock;
    int fd = -1;
    pid_t owner = 0; // a forked child shares the descriptor, and with it the change signal
    bool valid = false;
    MountTable::tMountPoints mountPoints;

    ~tMountCache()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool changed() const
    {
        pollfd entry{fd, POLLPRI, 0};
        const int ready = ::poll(&entry, 1, 0);
        return ready != 0 && (ready < 0 || (entry.revents & (POLLPRI | POLLERR)) != 0);
    }
};

tMountCache& mountCache()
{
    static tMountCache s_cache;
    return s_cache;
}

} // namespace

MountTable::tMountEntries MountTable::parseMountEntries(std::string_view text, std::size_t* rejected)
{
    tMountEntries entries;
    std::size_t skipped = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        tMountEntry entry;
        if (parseLine(line, entry))
            entries.push_back(std::move(entry));
        else if (!line.empty())
            ++skipped;
        start = end + 1;
    }
    if (rejected != nullptr)
        *rejected = skipped;
    return entries;
}

bool MountTable::parseMountInfo(std::string_view text, tMountPoints& mountPoints)
{
    mountPoints.clear();
    for (tMountEntry& entry : parseMountEntries(text))
        if (std::find(mountPoints.begin(), mountPoints.end(), entry.mountPoint) == mountPoints.end())
            mountPoints.push_back(std::move(entry.mountPoint));
    return !mountPoints.empty();
}

std::string MountTable::readMountInfo()
{
    std::string text;
    PlatformFiles::readSmallFile("/proc/self/mountinfo", std::numeric_limits<std::size_t>::max(), text);
    return text;
}

MountTable::tMountPoints MountTable::getMountPoints()
{
    tMountCache& cache = mountCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const pid_t pid = ::getpid();
    if (cache.fd >= 0 && cache.owner != pid) {
        ::close(cache.fd);
        cache.fd = -1;
    }
    if (cache.fd < 0) {
        cache.valid = false;
        cache.fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        cache.owner = pid;
        if (cache.fd < 0)
            return folderMountPoints({}); // tried again on the next call
    }
    if (!cache.valid || cache.changed()) {
        std::string text;
        cache.valid = ::lseek(cache.fd, 0, SEEK_SET) == 0 &&
                      PlatformFiles::readSmallFile(cache.fd, std::numeric_limits<std::size_t>::max(), text);
        cache.mountPoints = folderMountPoints(text);
    }
    return cache.mountPoints;
}

} // namespace KV::GP
