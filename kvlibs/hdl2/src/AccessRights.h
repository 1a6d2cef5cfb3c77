#pragma once
// What the user is told when the interface is plugged in but this user may not open it:
// on Linux the device node belongs to root until our udev rule hands it to the seat's user.

#include "gp/src/Strings/String.h"

#include <string>

namespace KV::HDL2 {

struct AccessRights
{
    static constexpr const char* kUdevRuleFile = "scripts/udev/70-corvid-deck.rules";
    static constexpr const char* kInstallCommand = "make install-udev";

    // The one line written to stderr (without the line end).
    static std::string deniedLogLine(unsigned short vendorId, unsigned short productId);
    // The text the panel shows for the same case.
    static GP::String deniedStatusText();
};

} // namespace KV::HDL2
