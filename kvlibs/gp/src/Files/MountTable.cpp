#include "gp/src/Files/MountTable.h"

namespace KV::GP {

std::size_t MountTable::findVolume(std::string_view path, const tMountPoints& mountPoints)
{
    if (path.empty() || path.front() != '/')
        return 0;
    std::size_t best = 1; // the root holds every absolute path
    for (const std::string& mount : mountPoints) {
        if (mount.size() <= best || mount.front() != '/' || !path.starts_with(mount))
            continue;
        // "/media/disk" holds "/media/disk" and "/media/disk/x", not "/media/disk2".
        if (path.size() == mount.size() || path[mount.size()] == '/')
            best = mount.size();
    }
    return best;
}

} // namespace KV::GP
