#pragma once
// The command line of corvid-deck-ctl, checked completely before anything touches the
// interface: a mistyped command must never become a write.

#include "drv/audioclient/DeviceSettings.h"

#include <string>
#include <vector>

namespace KV::Ctl {

// The exit statuses scripts test for.
enum eExit : int
{
    eExitOk = 0,
    eExitUsage = 1,       // a wrong command line or a settings file refused
    eExitNoInterface = 2, // none found (or none with the serial asked for)
    eExitNoAccess = 3,    // found, but this user may not open its device node
    eExitDevice = 4       // it did not answer, or refused a write
};

struct tCtlCommand
{
    enum class eVerb
    {
        eList,
        eGet,
        eSet,
        eStore,
        eSave,
        eLoad,
        eWatch,
        eVersion // --version: nothing else is done
    };

    eVerb verb = eVerb::eGet;
    std::string serial; // empty: the first interface found
    bool json = false;
    bool quiet = false;
    bool startup = false; // set / save / load act on the startup configuration
    bool store = false;   // load --startup --store
    // set
    unsigned char channel = 0;
    DRV::AudioClient::eSettingKind kind = DRV::AudioClient::eSettingKind::eInputMode;
    int value = 0;
    // save / load
    std::string file;

    DRV::AudioClient::eSetting configuration() const
    {
        return startup ? DRV::AudioClient::eSettingStartup : DRV::AudioClient::eSettingCurrent;
    }
};

// Parses argv. Returns -1 and fills `command` when the command is to be run; otherwise the
// exit status, with the message written (help on stdout, a usage error as one line on
// stderr).
int parseCtlCommandLine(int argc, char** argv, tCtlCommand& command);

} // namespace KV::Ctl
