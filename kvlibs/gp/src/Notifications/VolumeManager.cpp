/*
 * Keeps a list of the mounted volumes worth listing, rebuilt from the kernel's mount table. init
 * scans once and, when device notifications are on, registers a helper that turns
 * DeviceNotification events into onVolumeChange calls. Every event rescans the whole table, then
 * passes the volume's fresh entry to the manager's listeners. Separate recursive mutexes guard the
 * volume list and the listener list. Listeners are called on a copy of their list, outside its
 * lock.
 */
#include "gp/src/Notifications/VolumeManager.h"

#include "gp/src/Common/Init_GP.h"
#include "gp/src/Notifications/DeviceNotification.h"

#include <algorithm>

namespace KV::GP {

std::recursive_mutex VolumeManager::m_csVolInfos;
std::vector<VolumeInfo> VolumeManager::m_collVolumeInfos;
std::recursive_mutex VolumeManager::m_csListeners;
std::vector<VolumeManager::Listener*> VolumeManager::m_collListeners;
bool VolumeManager::s_bInitialized = false;

namespace {

// Forwards the platform's volume events to the manager, with the volume's name.
class DeviceNotificationHelper : public DeviceNotificationListener
{
public:
    // getVolumeName still knows the mount point just after an unmount, so a removed volume arrives
    // with its name.
    void onVolumeChanged(eState state, short volumeRefNum) override
    {
        VolumeInfo info;
        info.name = DeviceNotification::getVolumeName(volumeRefNum);
        info.volumeRefNum = volumeRefNum;
        VolumeManager::onVolumeChange(
            state == kArrived ? VolumeManager::kVolumeMounted : VolumeManager::kVolumeUnmounted, info);
    }
};

// The one instance; its address is what addListener and removeListener match on.
DeviceNotificationHelper s_aDeviceNotificationHelper;

} // namespace

std::vector<VolumeInfo> VolumeManager::listVolumes(std::string_view mountInfo, const std::string& sysfsRoot)
{
    std::vector<VolumeInfo> volumes;
    const MountTable::tMountEntries entries = MountTable::parseMountEntries(mountInfo);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MountTable::tMountEntry& entry = entries[i];
        // A later entry on the same mount point is stacked on top. If /mnt appears at indexes 2
        // and 5, entry 2 is hidden and only entry 5 is classified.
        const bool hidden =
            std::any_of(entries.begin() + std::ptrdiff_t(i) + 1, entries.end(),
                        [&](const MountTable::tMountEntry& e) { return e.mountPoint == entry.mountPoint; });
        const std::uint32_t flags = hidden ? 0 : classify(entry, sysfsRoot);
        if (flags == 0)
            continue;
        VolumeInfo info;
        info.name = StringUTF8(CharSequence<char>(entry.mountPoint));
        info.flags = flags;
        // The same number DeviceNotification hands to listeners, so onVolumeChange can match
        // events against this list.
        info.volumeRefNum = DeviceNotification::getVolumeRefNum(entry.id);
        volumes.push_back(std::move(info));
    }
    return volumes;
}

void VolumeManager::_rescan()
{
    // The table is read and parsed without the lock; only the swap happens under it.
    std::vector<VolumeInfo> volumes = listVolumes(MountTable::readMountInfo());
    std::lock_guard<std::recursive_mutex> guard(m_csVolInfos);
    m_collVolumeInfos = std::move(volumes);
}

void VolumeManager::init()
{
    if (s_bInitialized)
        return;
    _rescan();
    s_bInitialized = true;
    if (Lib::s_bInitializeDeviceNotifications)
        DeviceNotification::addListener(&s_aDeviceNotificationHelper);
}

void VolumeManager::deInit()
{
    if (!s_bInitialized)
        return;
    DeviceNotification::removeListener(&s_aDeviceNotificationHelper);
    std::lock_guard<std::recursive_mutex> guard(m_csVolInfos);
    m_collVolumeInfos.clear();
    s_bInitialized = false;
}

std::vector<VolumeInfo> VolumeManager::getVolumes()
{
    std::lock_guard<std::recursive_mutex> guard(m_csVolInfos);
    // Returns a copy, so callers never hold the lock while using the list.
    return m_collVolumeInfos;
}

void VolumeManager::addListener(Listener* listener)
{
    std::lock_guard<std::recursive_mutex> guard(m_csListeners);
    if (listener != nullptr &&
        std::find(m_collListeners.begin(), m_collListeners.end(), listener) == m_collListeners.end())
        m_collListeners.push_back(listener);
}

void VolumeManager::removeListener(Listener* listener)
{
    std::lock_guard<std::recursive_mutex> guard(m_csListeners);
    std::erase(m_collListeners, listener);
}

void VolumeManager::onVolumeChange(eVolumeChange change, const VolumeInfo& volume)
{
    // Both directions rescan: after an unmount the volume must leave the list.
    _rescan();
    // Falls back to the event's own data: after an unmount the volume is no longer in the
    // rescanned list.
    VolumeInfo told = volume;
    {
        std::lock_guard<std::recursive_mutex> guard(m_csVolInfos);
        const auto found = std::find_if(m_collVolumeInfos.begin(), m_collVolumeInfos.end(),
                                        [&](const VolumeInfo& v) { return v.volumeRefNum == volume.volumeRefNum; });
        // A mount that is not in the list is not passed on. An unlisted unmount still is, since
        // the mount it belonged to may have been listed.
        if (found != m_collVolumeInfos.end())
            told = *found;
        else if (change == kVolumeMounted)
            return; // a file system we do not list (tmpfs, proc, ...)
    }
    std::vector<Listener*> listeners;
    {
        std::lock_guard<std::recursive_mutex> guard(m_csListeners);
        // Calling from the copy lets listeners add or remove listeners during the call.
        listeners = m_collListeners;
    }
    for (Listener* listener : listeners)
        listener->onVolumeChange(change, told);
}

} // namespace KV::GP
