// Volume kinds by file-system type, and local media told apart by what sysfs says about the
// block device under the mount: /sys/dev/block/<major>:<minor> links to the device; a
// partition's disk is the folder above it; "removable" is 1 for media that can be taken out;
// SCSI CD-ROM drives ("sr*", major 11) hold optical discs.

#include "gp/src/Notifications/VolumeManager.h"

#include "gp/src/Files/PlatformFiles.h"

#include <array>
#include <climits>
#include <cstdlib>

namespace KV::GP {

namespace {

bool isOneOf(std::string_view type, std::initializer_list<std::string_view> types)
{
    for (std::string_view t : types)
        if (type == t)
            return true;
    return false;
}

std::string readAttribute(const std::string& path)
{
    std::string text;
    PlatformFiles::readSmallFile(path, 64, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::uint32_t classifyMedium(const MountTable::tMountEntry& entry, const std::string& sysfsRoot)
{
    if (entry.major == 11)
        return VolumeInfo::kVolumeOptical;
    const std::string device =
        sysfsRoot + "/dev/block/" + std::to_string(entry.major) + ":" + std::to_string(entry.minor);
    char resolved[PATH_MAX];
    if (::realpath(device.c_str(), resolved) == nullptr)
        return 0; // no block device (a bind of a folder, a loop file): a plain local volume
    std::string disk = resolved;
    if (PlatformFiles::getItemKind(disk + "/partition") == PlatformFiles::kItemFile)
        disk = disk.substr(0, disk.rfind('/'));
    const std::string name = disk.substr(disk.rfind('/') + 1);
    if (name.starts_with("sr"))
        return VolumeInfo::kVolumeOptical;
    return readAttribute(disk + "/removable") == "1" ? std::uint32_t(VolumeInfo::kVolumeRemovable) : 0u;
}

} // namespace

std::uint32_t VolumeManager::classify(const MountTable::tMountEntry& entry, const std::string& sysfsRoot)
{
    const std::string_view type = entry.fileSystemType;
    if (isOneOf(type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "afpfs"}))
        return VolumeInfo::kVolumeNetwork;
    if (isOneOf(type, {"iso9660", "udf"}))
        return VolumeInfo::kVolumeOptical;
    if (type == "cddafs")
        return VolumeInfo::kVolumeAudioDisc;
    if (isOneOf(type, {"ext2", "ext3", "ext4", "btrfs", "xfs", "vfat", "msdos", "exfat", "ntfs", "ntfs3", "hfs",
                       "hfsplus", "ufs", "f2fs"}))
        return VolumeInfo::kVolumeLocal | classifyMedium(entry, sysfsRoot);
    return 0;
}

} // namespace KV::GP
