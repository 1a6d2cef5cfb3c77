#pragma once
// One run of corvid-deck-ctl: the same queued client and the same settings model the panel
// uses, so what the tool reports and what the panel shows come from one set of rules. The
// tool only queues requests and runs the GLib main loop until they are answered; what it
// prints is what the model confirmed.

#include "app/ctl/CtlCommandLine.h"

#include "drv/audioclient/AudioClientDevice.h"
#include "drv/audioclient/DeviceSettings.h"
#include "drv/audioclient/SettingsFile.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace KV::Ctl {

class CtlSession
{
public:
    // Long enough for a flash write (the slow transfer time-out) with room to spare; a hung
    // interface ends far sooner, as the client backs off after the first time-out.
    static constexpr std::chrono::milliseconds kAnswerBound{5000};

    explicit CtlSession(const tCtlCommand& command);
    ~CtlSession();
    CtlSession(const CtlSession&) = delete;
    CtlSession& operator=(const CtlSession&) = delete;

    // The exit status.
    int run();

private:
    using Settings = DRV::AudioClient::DeviceSettings;

    int connect();
    int runList();
    int runGet();
    int runSet();
    int runStore();
    int runSave();
    int runLoad();
    int runWatch();

    // Reads a configuration (or both) and waits; eExitOk when every value came.
    int readAndWait(std::optional<DRV::AudioClient::eSetting> configuration);
    // Waits for the queue; then eExitOk unless the interface left or stopped answering
    // (said on stderr when `report`).
    int waitForAnswers(bool report);
    int connectionStatus(bool report) const;
    std::optional<DRV::AudioClient::tConfigurationValues> confirmed(DRV::AudioClient::eSetting configuration) const;
    int notConfirmed(DRV::AudioClient::eSetting configuration) const;
    void printConfiguration(DRV::AudioClient::eSetting configuration,
                            const DRV::AudioClient::tConfigurationValues& values, const char* file) const;
    void printResult(const std::string& text) const;

    const tCtlCommand& m_command;
    std::unique_ptr<DRV::AudioClient::Device> m_device;
    std::unique_ptr<Settings> m_settings;
    // load: the file's values, read before the interface was opened.
    DRV::AudioClient::tConfigurationValues m_fileValues;
};

} // namespace KV::Ctl
