#include "hdl2/src/AccessRights.h"

#include "gp/src/Translation/GetTextDomain.h"

#include <cstdio>

namespace KV::HDL2 {

std::string AccessRights::deniedLogLine(unsigned short vendorId, unsigned short productId)
{
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", vendorId, productId);
    return std::string("corvid-deck: no permission to open the Corvid Deck (USB ") + ids + "); install the udev rule " +
           kUdevRuleFile + " with '" + kInstallCommand + "', then unplug and replug the interface";
}

GP::String AccessRights::deniedStatusText()
{
    // Shown in the panel, so in the user's language; the command stays as it is typed.
    return GP::appText("The Corvid Deck is connected, but you have no permission to use it. "
                       "Install the udev rule with \"make install-udev\", then unplug and replug the interface.");
}

} // namespace KV::HDL2
