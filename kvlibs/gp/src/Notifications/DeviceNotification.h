#pragma once
// Volume mount and unmount events of the platform, passed on to registered listeners in
// registration order, on the main loop. On Linux the events come from the kernel's mount
// table (/proc/self/mountinfo), watched from the GLib main context.

#include "gp/src/Notifications/DeviceNotificationListener.h"
#include "gp/src/Strings/String.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace KV::GP {

class DeviceNotification
{
public:
    // Starts watching; false (and nothing installed) when the platform cannot tell us.
    static bool initOS();
    static void deInitOS();
    static bool isInitialized() noexcept;

    // Nothing happens while device notifications are switched off in the library's start-up.
    static void addListener(DeviceNotificationListener* listener);
    static void removeListener(DeviceNotificationListener* listener);

    // The mount point of a volume reference number handed to listeners (also just after its
    // unmount); empty when unknown.
    static String getVolumeName(short volumeRefNum);
    // The volume reference number of a mount (the kernel's mount id); the same mount always
    // gets the same number.
    static short getVolumeRefNum(unsigned int mountId);

    // Calls every listener, in registration order. Listeners may add or remove listeners.
    static void notifyVolumeChanged(DeviceNotificationListener::eState state, short volumeRefNum);

    // Compares two snapshots of the kernel's mount table and tells the listeners about every
    // mount that came (kArrived) and went (kRemoved). Used by the platform watch; public so
    // that a table file can be fed through the same path.
    static void dispatchMountTableChange(std::string_view before, std::string_view after);

private:
    static std::recursive_mutex s_aListenerCS;
    static std::vector<DeviceNotificationListener*> m_collListeners;
};

} // namespace KV::GP
