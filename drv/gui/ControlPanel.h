#pragma once
// The root of the main window's widget tree: the header with the title and "About", the
// tab button with the interface's status under it, the channel setup page with the info
// bar, the about screen, the firmware overlays and the tooltip label. It shows the settings
// model's connection (status block and info bar), lets the channel setup watch the
// interface while the panel is shown, and tells the window the size its content needs.

#include "drv/audioclient/DeviceSettings.h"
#include "drv/gui/ChannelSetupTab.h"
#include "drv/gui/FWNotificationOverlay.h"
#include "drv/gui/FWUpdateOverlay.h"
#include "drv/gui/PanelHelp.h"
#include "drv/gui/InfoBar.h"
#include "drv/gui/PanelHost.h"

#include "swl/src/Controls/Button.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"
#include "swl/src/Layout/Stack.h"

namespace KV::DRV::GUI {

class ControlPanel : public SWL::Bar
{
public:
    enum eTab
    {
        eTabChannelSetup = 0
    };

    // The preference that would suppress the firmware notice.
    // Ticks of the 40 ms widget timers between two ticks of the tooltips' delay; the timer
    // runs only while a tooltip waits.
    static constexpr int kHelpTicks = 20;
    // Ticks a timed info-bar message stays.
    static constexpr unsigned int kTimedMessageTicks = 200;

    // host and settings may be null (no window yet, no interface ever).
    ControlPanel(PanelHost* host, AudioClient::DeviceSettings* settings);

    const GP::String& getClass() const override;
    void onTimer() override;
    void onChildrenAligned() override;

    void init();
    void setStartupTab(const GP::String& name);
    void switchToTab(eTab tab);
    void enableTabSwitching(bool enable);
    void setInfoBar(InfoBar::eState state, InfoBar::eMessageID message, bool timed);
    // `detail` takes the place of %1% in the message (see InfoBar::setState).
    void setInfoBar(InfoBar::eState state, InfoBar::eMessageID message, bool timed, const GP::String& detail);
    bool isDeviceConnected() const;
    void showAboutScreen();
    void onAboutScreenUpdate();
    // The panel is on screen again: the channel setup watches the interface.
    void onShow();
    // Hidden: an unsaved startup edit is taken back and nothing is read.
    void onHide();
    void onDestroy();

    bool isApplicationVisible() const;
    AudioClient::DeviceSettings* getSettings() const noexcept { return m_pSettings; }
    eTab getCurrentTab() const noexcept { return m_eCurrentTab; }
    int getStartupTab() const noexcept { return m_nStartupTab; }
    PanelHelp& getPanelHelp() noexcept { return m_panelHelp; }
    ChannelSetupTab* getChannelSetupTab() const noexcept { return m_pChannelSetupTab; }
    InfoBar* getInfoBar() const noexcept { return m_pInfoBar; }
    SWL::Button* getAboutPanel() const noexcept { return m_pAboutPanel; }
    SWL::Label* getToolTipLabel() const noexcept { return m_pToolTip; }
    // The status block: the connection's word, the firmware and the serial.
    SWL::Label* getStatusWordLabel() const noexcept { return m_pStatusWord; }
    SWL::Label* getFirmwareLabel() const noexcept { return m_pFirmware; }
    SWL::Label* getSerialLabel() const noexcept { return m_pSerial; }
    FWNotificationOverlay* getNotificationOverlay() const noexcept { return m_pNotificationOverlay; }
    FWUpdateOverlay* getUpdateOverlay() const noexcept { return m_pUpdateOverlay; }
    // The about screen's two lines.
    const GP::String& getAboutLine1() const;
    const GP::String& getAboutLine2() const;

    // The interface's BCD release number as the version it encodes: 0x0104 is "1.04".
    static GP::String formatFirmwareVersion(unsigned short bcd);

private:
    void createHeaderPanel();
    void createMainPanel();
    void createButtonPanel();
    void createTabPanel();
    void createChannelSetupTab();
    void createInfoBar();
    void createAboutPanel();
    void createFWOverlays();
    void createStatusBlock();
    void showConnectionState(InfoBar::eState state, InfoBar::eMessageID message);
    void onConnectionChanged();
    void updateStatusBlock();

    PanelHost* m_pHost;
    AudioClient::DeviceSettings* m_pSettings;
    AudioClient::Signal<>::Connection m_connectionListener;
    InfoBar::eState m_eInfoState = InfoBar::eStateOk;
    InfoBar::eMessageID m_eInfoMessage = InfoBar::eMsgNotFound;
    bool m_bResizePending = false;
    AudioClient::DeviceSettings::eConnection m_eConnection = AudioClient::DeviceSettings::eConnection::eAbsent;
    int m_nStartupTab = -1;
    eTab m_eCurrentTab = eTabChannelSetup;
    SWL::Bar* m_pHeader = nullptr;
    SWL::Bar* m_pMainPanel = nullptr;
    SWL::Bar* m_pButtonPanel = nullptr;
    SWL::Bar* m_pTabPanel = nullptr;
    ChannelSetupTab* m_pChannelSetupTab = nullptr;
    InfoBar* m_pInfoBar = nullptr;
    SWL::Stack* m_pTabStack = nullptr;
    SWL::Button* m_pBtnAbout = nullptr;
    SWL::Button* m_pBtnChannelSetup = nullptr;
    SWL::Label* m_pToolTip = nullptr;
    SWL::Label* m_pStatusMark = nullptr;
    SWL::Label* m_pStatusWord = nullptr;
    SWL::Label* m_pFirmware = nullptr;
    SWL::Label* m_pSerial = nullptr;
    SWL::Button* m_pAboutPanel = nullptr;
    SWL::Label* m_pAboutLine1 = nullptr;
    SWL::Label* m_pAboutLine2 = nullptr;
    FWNotificationOverlay* m_pNotificationOverlay = nullptr;
    FWUpdateOverlay* m_pUpdateOverlay = nullptr;
    PanelHelp m_panelHelp;
};

} // namespace KV::DRV::GUI
