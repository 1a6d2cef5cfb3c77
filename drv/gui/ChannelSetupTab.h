#pragma once
// The channel setup page: one panel per switchable input, and the two page buttons that
// choose whether the switches act on the interface's current configuration or on its
// startup configuration. The startup configuration is unlocked with the info bar's lock,
// edited, and then stored in the interface's flash (SAVE) or taken back (CANCEL).
//
// All traffic with the interface is queued and answered later on the main loop, so the
// window keeps painting whatever the interface does. Reading never writes: the switches
// follow what was read without notification, and a failed read, or one older than a
// queued write, leaves them alone.

#include "drv/gui/ChannelSetupPanel.h"
#include "drv/gui/PanelDevice.h"
#include "drv/gui/PanelSetupParams.h"

#include "swl/src/Controls/Button.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"

#include <array>
#include <memory>

namespace KV::DRV::GUI {

class ControlPanel;

class ChannelSetupTab : public SWL::Bar
{
public:
    enum ePage
    {
        ePageCurrent = 0,
        ePageStartup = 1
    };

    ChannelSetupTab();

    const GP::String& getClass() const override;
    void onChildsAligned() override;

    void setControlPanel(ControlPanel* panel) noexcept { m_pControlPanel = panel; }

    void switchChannelSetupPage(ePage page);
    void lockChannelSetupPage(bool lock);
    void onLock();
    void onSave();
    void onCancel();
    void onTabSelection();
    void enableControls(bool enable);
    // Asks the interface for the shown page's values; the answer sets the switches.
    void updateControls();
    void updateEntries() {}
    void setDirectThru(unsigned int panel, bool on);
    void setSensitivity(unsigned int panel, bool line);

    ePage getPage() const noexcept { return m_ePage; }
    bool isLocked() const noexcept { return m_bLocked; }
    bool isEditingStartup() const noexcept { return m_ePage == ePageStartup && !m_bLocked; }
    bool isSaving() const noexcept { return m_bSaving; }
    ChannelSetupPanel* getPanel(unsigned int i) const noexcept { return i < m_panels.size() ? m_panels[i] : nullptr; }
    SWL::Button* getCurrentButton() const noexcept { return m_pBtnCurrent; }
    SWL::Button* getStartupButton() const noexcept { return m_pBtnStartup; }

private:
    struct tValues
    {
        bool directThruKnown = false;
        bool directThru = false;
        bool modeKnown = false;
        bool line = false;
    };

    bool isConnected() const;
    PanelDevice* device() const;
    // "editing" = "true" while the startup configuration is being edited, for the skin.
    void updateEditingAttribute();
    void setInfoBar(int state, int message, bool timed) const;
    void onWriteResult(PanelDevice::eResult result);
    void onPollResult(const PanelDevice::tPollResult& result, unsigned int generation, bool refresh);
    // Reads the startup configuration as it is before the first edit, for CANCEL.
    void rememberStartup();
    // Writes the remembered startup values back wherever an edit changed them.
    void restoreStartup();
    static std::vector<unsigned char> channels();
    static int panelOfChannel(unsigned char channel);

    ControlPanel* m_pControlPanel = nullptr;
    std::array<ChannelSetupPanel*, 4> m_panels{};
    ePage m_ePage = ePageStartup;
    bool m_bLocked = false;
    SWL::Bar* m_pButtonBar = nullptr;
    SWL::Bar* m_pChannelBar = nullptr;
    SWL::Button* m_pBtnCurrent = nullptr;
    SWL::Button* m_pBtnStartup = nullptr;
    SWL::Label* m_pFiller = nullptr;

    // Answers for a page or lock state that has since changed carry an old generation
    // and are dropped.
    unsigned int m_uGeneration = 0;
    bool m_bPollInFlight = false;
    // One read while editing, to bring a switch back after a refused write.
    bool m_bRefreshOnce = false;
    bool m_bSaving = false;
    bool m_bReadFailureShown = false;
    std::array<tValues, 4> m_lastStartup{};
    std::array<tValues, 4> m_remembered{};
    std::array<bool, 4> m_changedDirectThru{};
    std::array<bool, 4> m_changedMode{};
    // Answers addressed to a destroyed page are never delivered.
    std::shared_ptr<int> m_token = std::make_shared<int>(0);
};

} // namespace KV::DRV::GUI
