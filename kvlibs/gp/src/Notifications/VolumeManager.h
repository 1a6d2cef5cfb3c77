#pragma once
// The mounted volumes worth showing a person (local disks, removable media, optical discs,
// network shares), kept up to date from the mount and unmount events.

#include "gp/src/Files/MountTable.h"
#include "gp/src/Notifications/DeviceNotificationListener.h"
#include "gp/src/Strings/String.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace KV::GP {

struct VolumeInfo
{
    enum eKind : std::uint32_t
    {
        kVolumeLocal = 0x01,     // a disk file system on a local medium
        kVolumeOptical = 0x02,   // a CD or DVD
        kVolumeRemovable = 0x04, // a medium that can be taken out (USB stick, card)
        kVolumeNetwork = 0x10,
        kVolumeAudioDisc = 0x20,
    };

    String name;             // the mount point
    std::uint32_t flags = 0; // eKind bits
    short volumeRefNum = 0;
};

class VolumeManager
{
public:
    enum eVolumeChange
    {
        kVolumeMounted = 0,
        kVolumeUnmounted = 1,
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onVolumeChange(eVolumeChange change, const VolumeInfo& volume) = 0;
    };

    // Builds the list and, when device notifications are on, follows mounts and unmounts.
    static void init();
    static void deInit();

    static std::vector<VolumeInfo> getVolumes();
    static void addListener(Listener* listener);
    static void removeListener(Listener* listener);

    // Rebuilds the list and tells the listeners; on an unmount the volume is gone from the
    // list afterwards.
    static void onVolumeChange(eVolumeChange change, const VolumeInfo& volume);

    // The kind of a mounted file system, 0 for one that is not listed (virtual file systems,
    // tmpfs, overlays, ...). Local file systems are classified further by their medium as
    // sysfs describes it under `sysfsRoot`.
    static std::uint32_t classify(const MountTable::tMountEntry& entry, const std::string& sysfsRoot = "/sys");
    // The volume list of a mount table text (the last mount on a mount point hides the ones
    // below it).
    static std::vector<VolumeInfo> listVolumes(std::string_view mountInfo, const std::string& sysfsRoot = "/sys");

private:
    static void _rescan();

    static std::recursive_mutex m_csVolInfos;
    static std::vector<VolumeInfo> m_collVolumeInfos;
    static std::recursive_mutex m_csListeners;
    static std::vector<Listener*> m_collListeners;
    static bool s_bInitialized;
};

} // namespace KV::GP
