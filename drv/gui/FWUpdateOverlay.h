#pragma once
// The panel of a firmware update in progress. Nothing in the program performs an update
// yet: it is built, laid out and styled so that an updater can show it.

#include "swl/src/Controls/Button.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"

namespace KV::DRV::GUI {

class FWUpdateOverlay : public SWL::Bar
{
public:
    FWUpdateOverlay();

    void onCancel();

    SWL::Label* getCurrentVersionLabel() const noexcept { return m_pCurrentVersion; }
    SWL::Label* getNewVersionLabel() const noexcept { return m_pNewVersion; }
    SWL::Label* getProgressLabel() const noexcept { return m_pProgress; }
    SWL::Label* getMessageLabel() const noexcept { return m_pMessage; }
    SWL::Label* getWarningLabel() const noexcept { return m_pWarning; }
    SWL::Button* getCancelButton() const noexcept { return m_pBtnCancel; }
    SWL::Button* getUpgradeButton() const noexcept { return m_pBtnUpgrade; }
    SWL::Button* getExitButton() const noexcept { return m_pBtnExit; }

private:
    SWL::Bar* m_pButtons = nullptr;
    SWL::Bar* m_pProgressBar = nullptr;
    SWL::Bar* m_pMessageBar = nullptr;
    SWL::Bar* m_pWarningBar = nullptr;
    SWL::Label* m_pProgress = nullptr;
    SWL::Label* m_pMessage = nullptr;
    SWL::Label* m_pWarning = nullptr;
    SWL::Label* m_pCurrentVersion = nullptr;
    SWL::Label* m_pNewVersion = nullptr;
    SWL::Button* m_pBtnCancel = nullptr;
    SWL::Button* m_pBtnUpgrade = nullptr;
    SWL::Button* m_pBtnExit = nullptr;
};

} // namespace KV::DRV::GUI
