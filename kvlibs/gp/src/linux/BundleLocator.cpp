// The application's "bundle" on Linux is the folder of its executable, found through the
// kernel's link to it rather than argv[0], which the caller controls.

#include "gp/src/Files/PlatformFiles.h"

#include <unistd.h>

namespace KV::GP {

std::string PlatformFiles::getExecutablePath()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (std::size_t(n) < buffer.size()) {
            buffer.resize(std::size_t(n));
            break;
        }
        if (buffer.size() >= 65536)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    // A replaced executable reads as "<path> (deleted)": then the path no longer names it.
    if (buffer.empty() || buffer.front() != '/' || getItemKind(buffer) != kItemFile)
        return {};
    return buffer;
}

} // namespace KV::GP
