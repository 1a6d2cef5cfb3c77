#pragma once
// The control panel's one connection to the Corvid Deck: finds it on the bus, keeps the
// connection, and turns the panel's questions and commands into the interface's vendor
// requests. Audio settings, streaming parameters, statistics and a driver version are not
// available on this platform; those queries say so.

#include "hdl2/src/AudioDevice.h"
#include "hdl2/src/XMOSDevice.h"

#include "gp/src/Strings/String.h"

#include <cstdint>

namespace KV::DRV::AudioClient {

class Device : public HDL2::AudioDevice
{
public:
    enum eSetting
    {
        eSettingCurrent = 0,  // effective at once, lost when the interface restarts
        eSettingStartup = 1   // used at power-up; kept after writeSettingsToFlashMemory
    };

    enum eInputMode
    {
        eInputModeLine = 0,
        eInputModePhono = 1
    };

    // The interface's vendor requests.
    static constexpr unsigned char kRequestDirectThru = 1;
    static constexpr unsigned char kRequestInputMode = 2;
    static constexpr unsigned char kRequestStoreStartup = 16;

    // The records of the queries that report nothing here. The caller gives them defined
    // values; the queries never touch them.
    struct Settings
    {
        std::uint32_t sampleRate = 0;
        std::uint32_t bufferFrames = 0;
        std::uint32_t clockSource = 0;
    };
    struct StreamingParams
    {
        std::uint32_t inputLatencyFrames = 0;
        std::uint32_t outputLatencyFrames = 0;
        std::uint32_t safetyOffsetFrames = 0;
    };
    struct Statistics
    {
        std::uint32_t dropouts = 0;
        std::uint32_t overloads = 0;
    };

    Device();
    ~Device();

    bool setInputMode(eSetting setting, unsigned char channel, eInputMode mode);
    bool setDirectThru(eSetting setting, unsigned char channel, bool on);
    // Line (0) when the read fails.
    void getInputMode(eSetting setting, unsigned char channel, eInputMode& mode);
    // `on` is false unless the read succeeded and the byte is non-zero; returns whether the
    // read succeeded.
    bool getDirectThru(eSetting setting, unsigned char channel, bool& on);
    // Makes the interface keep its startup configuration across power cycles. The argument
    // is not sent.
    bool writeSettingsToFlashMemory(unsigned int flags);

    bool getDriverVersion(GP::String& version) const;
    bool queryAudioSettings(Settings& settings) const;
    bool queryStreamingParams(StreamingParams& params) const;
    bool getStatistics(Statistics& statistics) const;
    bool queryAudioSettings() const;
    bool queryStreamingParams() const;

    // wIndex of requests 1 and 2: the setting in the high byte, the channel in the low.
    static unsigned short requestIndex(eSetting setting, unsigned char channel) noexcept;

private:
    HDL2::XMOSDevice* xmos() const noexcept;
};

} // namespace KV::DRV::AudioClient
