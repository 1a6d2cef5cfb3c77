#pragma once
// The mounted file systems, as far as path parsing needs them: a FileName's volume is the
// mount point that holds the path. Mount points are kept as the kernel reports them (UTF-8
// bytes, absolute, no trailing slash except for the root "/").

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace KV::GP {

class MountTable
{
public:
    using tMountPoints = std::vector<std::string>;

    // One line of the kernel's table, as far as volume listing needs it.
    struct tMountEntry
    {
        unsigned int id = 0;    // unique among the mounts present at one time
        unsigned int major = 0; // the device that holds the file system
        unsigned int minor = 0;
        std::string mountPoint;     // unescaped, absolute, no trailing slash except "/"
        std::string fileSystemType; // "ext4", "nfs4", "fuse.sshfs", ...
        std::string source;         // "/dev/sdb1", "server:/share", ...
    };
    using tMountEntries = std::vector<tMountEntry>;

    // The mount points that are folders, as of the last mount or unmount; "/" is always
    // among them. Safe to call from any thread.
    static tMountPoints getMountPoints();

    // Parses the text of the kernel's mount information table. Lines that do not have the
    // expected shape, or whose mount point is not an absolute path after unescaping, are
    // skipped. Duplicates (stacked mounts) appear once. Returns false when no line was usable.
    static bool parseMountInfo(std::string_view text, tMountPoints& mountPoints);
    // Every usable line in table order, stacked mounts included. `rejected` counts the
    // non-empty lines that were skipped.
    static tMountEntries parseMountEntries(std::string_view text, std::size_t* rejected = nullptr);
    // The kernel's table of this process (/proc/self/mountinfo); empty when unreadable.
    static std::string readMountInfo();

    // The length of the longest mount point that holds `path` (an absolute path with single
    // slashes) on a component boundary; 1 for the root, 0 for a relative path.
    static std::size_t findVolume(std::string_view path, const tMountPoints& mountPoints);
};

} // namespace KV::GP
