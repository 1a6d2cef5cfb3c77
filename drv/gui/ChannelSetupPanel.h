#pragma once
// One input channel's controls: Direct Thru on/off and the input sensitivity, phono or
// line, shown as two switches that act as one choice.

#include "swl/src/Controls/Label.h"
#include "swl/src/Controls/Switcher.h"
#include "swl/src/Layout/Bar.h"

#include <functional>

namespace KV::DRV::GUI {

class ChannelSetupPanel : public SWL::Bar
{
public:
    using tBoolCallback = std::function<void(bool)>;

    ChannelSetupPanel();

    const GP::String& getClass() const override;

    // The Direct Thru switch's value goes to the Direct Thru callback.
    void setDirectThru();
    // Selects line (true) or phono without notification, then tells the sensitivity
    // callback.
    void setSensitivity(bool line);
    // Shows values read from the interface; nothing is written back.
    void showValues(bool directThru, bool line);
    void showDirectThru(bool on);
    void showSensitivity(bool line);
    void clearValues();
    void lockControls(bool lock);

    SWL::Label* getTitleLabel() const noexcept { return m_pTitle; }
    SWL::Switcher* getDirectThruSwitch() const noexcept { return m_pDirectThru; }
    SWL::Switcher* getPhonoSwitch() const noexcept { return m_pPhono; }
    SWL::Switcher* getLineSwitch() const noexcept { return m_pLine; }

    tBoolCallback m_fnDirectThru;
    tBoolCallback m_fnSensitivity;  // true: line

private:
    SWL::Label* m_pTitle = nullptr;
    SWL::Switcher* m_pDirectThru = nullptr;
    SWL::Switcher* m_pPhono = nullptr;
    SWL::Switcher* m_pLine = nullptr;
};

} // namespace KV::DRV::GUI
