#pragma once
// The panels' view of the audio-interface client: its connection, identity and queued
// requests, passed straight through. A null client is an interface that is never there.

#include "drv/gui/PanelDevice.h"

namespace KV::DRV::GUI {

class DeviceLink final : public PanelDevice
{
public:
    explicit DeviceLink(AudioClient::Device* client) noexcept : m_pClient(client) {}
    ~DeviceLink() = default;

    bool isConnected() const override;
    bool isAccessDenied() const override;
    const HDL2::USBDeviceInfo* getDeviceInfo() const override;

    void pollAsync(eSetting setting, std::vector<unsigned char> channels, PollCallback done,
                   std::weak_ptr<void> owner) override;
    void setInputModeAsync(eSetting setting, unsigned char channel, eInputMode mode, ResultCallback done,
                           std::weak_ptr<void> owner) override;
    void setDirectThruAsync(eSetting setting, unsigned char channel, bool on, ResultCallback done,
                            std::weak_ptr<void> owner) override;
    void writeSettingsToFlashMemoryAsync(ResultCallback done, std::weak_ptr<void> owner) override;
    void cancelPending() override;
    bool hasPending() const override;

private:
    AudioClient::Device* m_pClient;
};

} // namespace KV::DRV::GUI
