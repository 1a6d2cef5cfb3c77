#pragma once
// Told about devices and volumes that come and go. Calls arrive on the main loop.

namespace KV::GP {

class DeviceNotificationListener
{
public:
    enum eState
    {
        kArrived = 0, // mounted
        kRemoved = 1, // unmounted
    };

    virtual ~DeviceNotificationListener() = default;
    virtual void onDeviceChanged(eState) {}
    virtual void onDeviceChangedDetail(eState, void*) {}
    // `volumeRefNum` names the volume while it is mounted; see DeviceNotification::getVolumeName.
    virtual void onVolumeChanged(eState state, short volumeRefNum) = 0;
};

} // namespace KV::GP
