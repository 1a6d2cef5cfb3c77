#pragma once
// The main window: the control panel in a framed window of the panel's own size. Its close
// box hides the program to the tray when a tray shows the tray item, and quits otherwise
// (there would be no way back); either way an unsaved startup edit is taken back first.

#include "drv/gui/ControlPanel.h"
#include "drv/audioclient/DeviceSettings.h"
#include "drv/gui/PanelHost.h"

#include "swl/src/Window/Window.h"
#include "uia/src/Menus/StatusBarMenu.h"
#include "uia/src/Windows/Window.h"

namespace KV {

class ControlPanelWindow : public SWL::Window<UIA::StandaloneWindow>, public DRV::GUI::PanelHost
{
public:
    // Makes the window hidden, lays the panel out and sizes the window to it, so that it
    // maps at its final size. Null when no window can be made (no display).
    static ControlPanelWindow* createMain(DRV::AudioClient::DeviceSettings* settings, const GP::String& startTab);

    DRV::GUI::ControlPanel* getPanel() const noexcept { return m_pPanel; }
    void showPanel(bool visible);
    bool isPanelMeantToShow() const noexcept { return m_bShowing; }

    // The tray item with its menu (show or hide, quit). Without a tray on the desktop the
    // item is still made, so that one appearing later picks it up.
    void showSystemTray(bool show);
    // Rebuilds the tray menu's items from whether the panel is meant to show.
    void updateSystemTray();
    UIA::StatusBarMenu* getSystemTray() const noexcept { return m_pStatusMenu; }
    // A tray on the desktop shows the tray item now: hiding the window leaves a way back.
    bool isTrayShowing() const;

    bool onEvent(unsigned int id, UIA::EventData* data) override;

    bool isApplicationVisible() const override;
    void setContentSize(GP::Point size) override;
    GP::String getVersionText() const override;
    GP::String getProductTitle() const override;

private:
    ControlPanelWindow() = default;

    DRV::GUI::ControlPanel* m_pPanel = nullptr;
    UIA::StatusBarMenu* m_pStatusMenu = nullptr;
    bool m_bShowing = false;
};

} // namespace KV
