#pragma once
// The channel setup page: one panel per switchable input, and the two page buttons that
// choose whether the switches show and change the interface's current configuration or its
// startup configuration. The startup configuration is unlocked with the info bar's lock,
// edited, and then stored in the interface's flash (SAVE) or taken back (CANCEL).
//
// The page keeps only its own state, the page chosen and the lock; what the interface has
// lives in the settings model, which the panels show. What the info bar should say goes out
// through the message signal.

#include "drv/audioclient/DeviceSettings.h"
#include "drv/gui/ChannelSetupPanel.h"
#include "drv/gui/InfoBar.h"
#include "drv/gui/PanelSetupParams.h"

#include "swl/src/Controls/Button.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"

#include <array>
#include <functional>

namespace KV::DRV::GUI {

class ChannelSetupTab : public SWL::Bar
{
public:
    enum ePage
    {
        ePageCurrent = 0,
        ePageStartup = 1
    };

    // state, message, timed (a timed message returns to the page's own after a while).
    using tMessageSignal = std::function<void(InfoBar::eState, InfoBar::eMessageID, bool)>;

    ChannelSetupTab();
    ~ChannelSetupTab() override;

    const GP::String& getClass() const override;
    void onChildrenAligned() override;

    // The model the panels show; null shows an interface that is never there.
    void setSettings(AudioClient::DeviceSettings* settings);
    void setMessageSignal(tMessageSignal fn) { m_fnMessage = std::move(fn); }
    // Whether the panel may leave this tab (not during a startup edit).
    void setTabSwitchingSignal(std::function<void(bool)> fn) { m_fnTabSwitching = std::move(fn); }
    // The info bar whose SAVE follows whether the startup configuration is known.
    void setInfoBar(InfoBar* infoBar) noexcept { m_pInfoBar = infoBar; }
    // The page is on screen: the model reads its configuration while it is.
    void setShown(bool shown);

    void switchChannelSetupPage(ePage page);
    void lockChannelSetupPage(bool lock);
    void onLock();
    void onSave();
    void onCancel();
    void onTabSelection();
    void enableControls(bool enable);
    // Says the page's own message again (after the connection's message has gone).
    void sayPageMessage();

    ePage getPage() const noexcept { return m_ePage; }
    bool isLocked() const noexcept { return m_bLocked; }
    bool isEditingStartup() const noexcept { return m_ePage == ePageStartup && !m_bLocked; }
    bool isShown() const noexcept { return m_bShown; }
    ChannelSetupPanel* getPanel(unsigned int i) const noexcept { return i < m_panels.size() ? m_panels[i] : nullptr; }
    SWL::Button* getCurrentButton() const noexcept { return m_pBtnCurrent; }
    SWL::Button* getStartupButton() const noexcept { return m_pBtnStartup; }

private:
    bool isPresent() const { return m_pSettings != nullptr && m_pSettings->isPresent(); }
    AudioClient::eSetting configuration() const
    {
        return m_ePage == ePageStartup ? AudioClient::eSettingStartup : AudioClient::eSettingCurrent;
    }
    void bindPanels();
    void watchPage(bool on);
    // "editing" = "true" while the startup configuration is being edited, for the skin.
    void updateEditingAttribute();
    void updateSaveButton();
    void say(InfoBar::eState state, InfoBar::eMessageID message, bool timed) const;
    void onModelEvent(AudioClient::DeviceSettings::eEvent event);

    AudioClient::DeviceSettings* m_pSettings = nullptr;
    InfoBar* m_pInfoBar = nullptr;
    tMessageSignal m_fnMessage;
    std::function<void(bool)> m_fnTabSwitching;
    // Starts enabled as the widgets do; the panel disables it until the interface is there.
    bool m_bControlsEnabled = true;
    std::array<ChannelSetupPanel*, 4> m_panels{};
    ePage m_ePage = ePageStartup;
    bool m_bLocked = false;
    bool m_bShown = false;
    // The configuration being watched while shown (the page may change meanwhile).
    bool m_bWatching = false;
    AudioClient::eSetting m_eWatched = AudioClient::eSettingCurrent;
    bool m_bSaving = false;
    SWL::Bar* m_pButtonBar = nullptr;
    SWL::Bar* m_pChannelBar = nullptr;
    SWL::Button* m_pBtnCurrent = nullptr;
    SWL::Button* m_pBtnStartup = nullptr;
    SWL::Label* m_pFiller = nullptr;
    AudioClient::Signal<AudioClient::DeviceSettings::eEvent>::Connection m_eventListener;
    std::array<AudioClient::Signal<>::Connection, 4> m_startupListeners;
};

} // namespace KV::DRV::GUI
