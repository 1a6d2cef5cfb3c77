#pragma once
// The panel's tooltips: the help sentences of its controls, and a tooltip label that is
// placed beside the control under the mouse and shown after a short rest.

#include "swl/src/Controls/Label.h"
#include "swl/src/Pane/HelpManager.h"

#include <functional>

namespace KV::DRV::GUI {

class PanelHelp : public SWL::HelpManager
{
public:
    // Help ids of the channel setup's controls.
    enum : int
    {
        kHelpCurrent = 10,
        kHelpStartup = 11,
        kHelpDirectThru = 12,
        kHelpPhono = 13,
        kHelpLine = 14,
    };

    PanelHelp();

    void onGUIEvent(eGUIEvent event) override;
    void performContextHelpAction(const SWL::Widget* widget, const GP::String& text) override;
    void resetContextHelpAction() override;
    // One control-panel tick.
    void onTimer();
    // Called when a tooltip starts waiting for its delay: the owner's timer ticks only then.
    void setTickRequest(std::function<void()> fn) { m_fnTickRequest = std::move(fn); }

    void setToolTipLabel(SWL::Label* label, int delayTicks)
    {
        m_pLabel = label;
        m_nDelay = delayTicks;
    }
    // The window's content size; tooltips stay inside it. A width of 0 means no limit.
    void setArea(int width, int height)
    {
        m_nAreaWidth = width;
        m_nAreaHeight = height;
    }
    // Switching tooltips off also drops one that waits for its delay.
    void enableToolTips(bool enable);
    bool areToolTipsEnabled() const noexcept { return m_bEnabled; }
    bool isPending() const noexcept { return m_bPending; }

private:
    SWL::Label* m_pLabel = nullptr;
    int m_nDelay = 0;
    int m_nAreaWidth = 0;
    int m_nAreaHeight = 0;
    bool m_bEnabled = true;
    bool m_bPending = false;
    int m_nTicks = 0;
    std::function<void()> m_fnTickRequest;
};

} // namespace KV::DRV::GUI
