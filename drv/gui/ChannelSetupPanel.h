#pragma once
// One input channel's controls: Direct Thru on/off and the input sensitivity, phono or
// line, shown as two switches that act as one choice. The switches show the settings model's
// elements of one configuration: the confirmed value; the asked-for value while a write is
// on its way (attribute "pending"); neither value and no input while the value is unknown
// (attribute "unknown"). A click asks the model for the change; it never writes itself.

#include "drv/audioclient/DeviceSettings.h"

#include "swl/src/Controls/Label.h"
#include "swl/src/Controls/Switcher.h"
#include "swl/src/Layout/Bar.h"

namespace KV::DRV::GUI {

class ChannelSetupPanel : public SWL::Bar
{
public:
    ChannelSetupPanel();

    const GP::String& getClass() const override;

    // Shows (and edits) this channel of this configuration; a null model shows nothing known.
    void bind(AudioClient::DeviceSettings* settings, AudioClient::eSetting configuration, unsigned char channel);
    void lockControls(bool lock);
    bool isLocked() const noexcept { return m_bLocked; }

    // The user's choices, as a click makes them.
    void setDirectThru(bool on);
    void setSensitivity(bool line);

    SWL::Label* getTitleLabel() const noexcept { return m_pTitle; }
    SWL::Switcher* getDirectThruSwitch() const noexcept { return m_pDirectThru; }
    SWL::Switcher* getPhonoSwitch() const noexcept { return m_pPhono; }
    SWL::Switcher* getLineSwitch() const noexcept { return m_pLine; }

private:
    // Brings the switches in line with the elements.
    void refresh();

    SWL::Label* m_pTitle = nullptr;
    SWL::Switcher* m_pDirectThru = nullptr;
    SWL::Switcher* m_pPhono = nullptr;
    SWL::Switcher* m_pLine = nullptr;
    bool m_bLocked = false;
    AudioClient::DeviceSettings* m_pSettings = nullptr;
    AudioClient::SettingElement* m_pInputMode = nullptr;
    AudioClient::SettingElement* m_pThru = nullptr;
    AudioClient::Signal<>::Connection m_inputModeListener;
    AudioClient::Signal<>::Connection m_thruListener;
};

} // namespace KV::DRV::GUI
