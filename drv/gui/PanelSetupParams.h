#pragma once
// Constants shared by the panels of the control panel.

namespace KV::DRV::GUI {

struct PanelSetupParams
{
    // Channel panels on the channel setup page; panel i addresses the interface's channel
    // 2i + 3 (its switchable stereo inputs).
    static constexpr unsigned int s_uNumChannels = 2;
    // The value of the "device" attribute the style sheet selects the device title on.
    static constexpr const char* s_strDeviceName = "CDK";
    // The name the messages use for the interface.
    static constexpr const char16_t* s_strProductName = u"Corvid Deck";

    static constexpr unsigned char channelOfPanel(unsigned int panel) noexcept
    {
        return static_cast<unsigned char>(2 * panel + 3);
    }
};

} // namespace KV::DRV::GUI
