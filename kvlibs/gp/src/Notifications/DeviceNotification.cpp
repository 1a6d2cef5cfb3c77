#include "gp/src/Notifications/DeviceNotification.h"

#include "gp/src/Common/Init_GP.h"
#include "gp/src/Files/MountTable.h"

#include <algorithm>
#include <map>

namespace KV::GP {

std::recursive_mutex DeviceNotification::s_aListenerCS;
std::vector<DeviceNotificationListener*> DeviceNotification::m_collListeners;

namespace {

// Reference numbers are 16 bits wide, mount ids are not: numbers are handed out in turn and
// remembered per mount, with the mount point, so a name can still be told after the unmount.
struct tReferences
{
    std::mutex lock;
    std::map<unsigned int, short> byMount;
    std::map<short, String> names;
    short next = 1;
};

tReferences& references()
{
    static tReferences s_references;
    return s_references;
}

} // namespace

short DeviceNotification::getVolumeRefNum(unsigned int mountId)
{
    tReferences& refs = references();
    std::lock_guard<std::mutex> guard(refs.lock);
    const auto found = refs.byMount.find(mountId);
    if (found != refs.byMount.end())
        return found->second;
    // After 32767 mounts the numbers wrap; a number still held by a present mount is skipped.
    for (int tries = 0; tries < 32767; ++tries) {
        const short candidate = refs.next;
        refs.next = refs.next == 32767 ? short(1) : short(refs.next + 1);
        const bool inUse = std::any_of(refs.byMount.begin(), refs.byMount.end(),
                                       [&](const auto& pair) { return pair.second == candidate; });
        if (!inUse) {
            refs.byMount.emplace(mountId, candidate);
            return candidate;
        }
    }
    return 0;
}

String DeviceNotification::getVolumeName(short volumeRefNum)
{
    tReferences& refs = references();
    std::lock_guard<std::mutex> guard(refs.lock);
    const auto found = refs.names.find(volumeRefNum);
    return found != refs.names.end() ? found->second : String();
}

void DeviceNotification::addListener(DeviceNotificationListener* listener)
{
    if (!Lib::s_bInitializeDeviceNotifications || listener == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(s_aListenerCS);
    if (std::find(m_collListeners.begin(), m_collListeners.end(), listener) == m_collListeners.end())
        m_collListeners.push_back(listener);
}

void DeviceNotification::removeListener(DeviceNotificationListener* listener)
{
    if (!Lib::s_bInitializeDeviceNotifications)
        return;
    std::lock_guard<std::recursive_mutex> guard(s_aListenerCS);
    std::erase(m_collListeners, listener);
}

void DeviceNotification::notifyVolumeChanged(DeviceNotificationListener::eState state, short volumeRefNum)
{
    std::lock_guard<std::recursive_mutex> guard(s_aListenerCS);
    // A listener that removes itself (or another) must not break the walk: walk a copy and
    // skip those that left meanwhile.
    const std::vector<DeviceNotificationListener*> listeners = m_collListeners;
    for (DeviceNotificationListener* listener : listeners)
        if (std::find(m_collListeners.begin(), m_collListeners.end(), listener) != m_collListeners.end())
            listener->onVolumeChanged(state, volumeRefNum);
}

void DeviceNotification::dispatchMountTableChange(std::string_view before, std::string_view after)
{
    const MountTable::tMountEntries old = MountTable::parseMountEntries(before);
    const MountTable::tMountEntries now = MountTable::parseMountEntries(after);
    auto has = [](const MountTable::tMountEntries& entries, const MountTable::tMountEntry& entry) {
        return std::any_of(entries.begin(), entries.end(), [&](const MountTable::tMountEntry& e) {
            return e.id == entry.id && e.mountPoint == entry.mountPoint;
        });
    };
    auto remember = [](const MountTable::tMountEntry& entry) {
        const short ref = getVolumeRefNum(entry.id);
        tReferences& refs = references();
        std::lock_guard<std::mutex> guard(refs.lock);
        refs.names[ref] = StringUTF8(CharSequence<char>(entry.mountPoint));
        return ref;
    };
    for (const MountTable::tMountEntry& entry : old) {
        if (has(now, entry))
            continue;
        const short ref = remember(entry);
        notifyVolumeChanged(DeviceNotificationListener::kRemoved, ref);
        tReferences& refs = references();
        std::lock_guard<std::mutex> guard(refs.lock);
        refs.byMount.erase(entry.id); // the kernel may give the id to a later mount
    }
    for (const MountTable::tMountEntry& entry : now)
        if (!has(old, entry))
            notifyVolumeChanged(DeviceNotificationListener::kArrived, remember(entry));
}

} // namespace KV::GP
