// The mount table from /proc/self/mountinfo: the mount namespace of this process, with the
// mount points relative to its root, which is what its paths mean.

#include "gp/src/Files/MountTable.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] != '\\')
        {
            out.push_back(field[i]);
            continue;
        }
        if (i + 3 >= field.size())
            return false;
        unsigned int value = 0;
        for (std::size_t k = 1; k <= 3; ++k)
        {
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
    while (start <= line.size())
    {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

bool parseLine(std::string_view line, std::string& mountPoint)
{
    const std::vector<std::string_view> fields = splitFields(line);
    // id, parent id, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
    if (fields.size() < 9 || !isDigits(fields[0]) || !isDigits(fields[1]))
        return false;
    const std::size_t colon = fields[2].find(':');
    if (colon == std::string_view::npos || !isDigits(fields[2].substr(0, colon)) ||
        !isDigits(fields[2].substr(colon + 1)))
        return false;
    if (std::find(fields.begin() + 6, fields.end(), std::string_view("-")) == fields.end())
        return false;
    if (!unescapeOctal(fields[4], mountPoint) || mountPoint.empty() || mountPoint.front() != '/')
        return false;
    while (mountPoint.size() > 1 && mountPoint.back() == '/')
        mountPoint.pop_back();
    return true;
}

} // namespace

bool MountTable::parseMountInfo(std::string_view text, tMountPoints& mountPoints)
{
    mountPoints.clear();
    std::string mountPoint;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (parseLine(text.substr(start, end - start), mountPoint) &&
            std::find(mountPoints.begin(), mountPoints.end(), mountPoint) == mountPoints.end())
            mountPoints.push_back(mountPoint);
        start = end + 1;
    }
    return !mountPoints.empty();
}

MountTable::tMountPoints MountTable::getMountPoints()
{
    std::string text;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        char buffer[8192];
        for (;;)
        {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, std::size_t(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        ::close(fd);
    }

    tMountPoints mountPoints;
    parseMountInfo(text, mountPoints);
    // Files can be mount points too (containers bind-mount /etc/hosts); they are no volumes.
    std::erase_if(mountPoints, [](const std::string& path) {
        struct stat st {};
        return path == "/" || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
    });
    mountPoints.insert(mountPoints.begin(), "/");
    return mountPoints;
}

} // namespace KV::GP
