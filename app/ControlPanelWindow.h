#pragma once
// The main window: the control panel in a framed window of the panel's own size. Its close
// box hides the program to the tray when a tray shows the tray item, and quits otherwise
// (there would be no way back); either way an unsaved startup edit is taken back first.

#include "drv/gui/ControlPanel.h"
#include "drv/gui/PanelDevice.h"
#include "drv/gui/PanelHost.h"

#include "swl/src/Window/Window.h"
#include "uia/src/Windows/Window.h"

namespace KV {

class ControlPanelWindow : public SWL::Window<UIA::StandaloneWindow>, public DRV::GUI::PanelHost
{
public:
    // Makes the window hidden, lays the panel out and sizes the window to it, so that it
    // maps at its final size. Null when no window can be made (no display).
    static ControlPanelWindow* createMain(DRV::GUI::PanelDevice* device, const GP::String& startTab);

    DRV::GUI::ControlPanel* getPanel() const noexcept { return m_pPanel; }
    void showPanel(bool visible);

    bool onEvent(unsigned int id, UIA::EventData* data) override;

    bool isApplicationVisible() const override;
    void setContentSize(GP::Point size) override;
    GP::String getVersionText() const override;

private:
    ControlPanelWindow() = default;

    DRV::GUI::ControlPanel* m_pPanel = nullptr;
};

} // namespace KV
