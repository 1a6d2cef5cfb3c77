#pragma once
// A notice that newer firmware is available. Nothing in the program shows it yet: it is
// built, laid out and styled so that a firmware check can show it with setActive (true).

#include "swl/src/Controls/Label.h"
#include "swl/src/Controls/Switcher.h"
#include "swl/src/Layout/Bar.h"

#include <functional>

namespace KV::DRV::GUI {

class FWNotificationOverlay : public SWL::Bar
{
public:
    FWNotificationOverlay();

    void onOK();

    SWL::Label* getCurrentVersionLabel() const noexcept { return m_pCurrentVersion; }
    SWL::Label* getNewVersionLabel() const noexcept { return m_pNewVersion; }
    SWL::Switcher* getSuppressSwitch() const noexcept { return m_pSuppress; }

    std::function<void()> m_fnOK;

private:
    SWL::Label* m_pCurrentVersion = nullptr;
    SWL::Label* m_pNewVersion = nullptr;
    SWL::Switcher* m_pSuppress = nullptr;
};

} // namespace KV::DRV::GUI
