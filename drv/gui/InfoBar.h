#pragma once
// The strip at the bottom of the tab page: one message from a fixed table, an icon and a
// background chosen by a small state number, and the lock, "SAVE" and "CANCEL" buttons.
// The buttons only call the callbacks their owner connects.

#include "swl/src/Controls/Button.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"

#include "gp/src/Strings/String.h"

#include <functional>
#include <map>

namespace KV::DRV::GUI {

class InfoBar : public SWL::Bar
{
public:
    enum eState : int
    {
        eStateOk = 0,       // icon "ok"
        eStateError = 1,    // icon "error"
        eStateInfo = 2,     // no icon
        eStateLocked = 3,   // the lock button, not selected
        eStateUnlocked = 4, // the lock button selected, SAVE and CANCEL
    };

    enum eMessageID : int
    {
        eMsgConnected = 0,
        eMsgNotFound = 1,
        eMsgCurrentPage = 4,
        eMsgStartupLocked = 5,
        eMsgStartupUnlocked = 6,
        // What the device traffic of the panel reports.
        eMsgAccessDenied = 15,
        eMsgWriteFailed = 16,
        eMsgStoring = 17,
        eMsgStored = 18,
        eMsgStoreFailed = 19,
        eMsgNoAnswer = 20,
        eMsgRestoreFailed = 21,
        // A notice of the program's own (showNotice): the text is given, not from the table.
        eMsgNotice = 22,
        // Settings files; %1% is the detail given with the message.
        eMsgSettingsSaved = 23,
        eMsgSettingsUnknown = 24,
        eMsgSettingsWriteFailed = 25,
        eMsgSettingsRefused = 26,
        eMsgSettingsLoaded = 27,
        eMsgSettingsLoadedStartup = 28,
        eMsgSettingsNotLoaded = 29,
    };

    using tCallback = std::function<void()>;

    // The message table, built on first use and kept until exit.
    static const std::map<int, GP::String>& messages();

    InfoBar();

    const GP::String& getClass() const override;

    // A duration above 0 (ticks of 40 ms) shows the message for duration + 1 ticks and
    // then returns to what was shown before it. `detail` (a file name, a reader's complaint)
    // takes the place of %1% in the message's text.
    void setState(eState state, eMessageID message, unsigned int duration, const GP::String& detail = {});
    // Drops a running timed message so that what is shown now stays.
    void endTimedMessage();
    // Shows a text of the program's own (what went wrong outside the interface: a broken
    // skin, a link no program opens, a setting that cannot be saved) as an error for
    // `duration` ticks. Meanwhile a repeat of the state it covers does not wipe it; a new
    // state does.
    void showNotice(const GP::String& text, unsigned int duration);
    const GP::String& getNotice() const noexcept { return m_strNotice; }
    void update();

    eState getState() const noexcept { return m_eState; }
    eMessageID getMessage() const noexcept { return m_eMessage; }
    // The text shown now.
    GP::String getMessageText() const;
    bool isTimedMessageRunning() const noexcept { return m_uDuration != 0; }

    void onTimer() override;

    // SAVE takes clicks only while storing would keep known values.
    void setSaveEnabled(bool enabled);
    bool isSaveEnabled() const;

    void onBtnLock();
    void onBtnSave();
    void onBtnCancel();

    tCallback m_fnLock;
    tCallback m_fnSave;
    tCallback m_fnCancel;

private:
    SWL::Button* m_pBtnLock = nullptr;
    SWL::Button* m_pBtnSave = nullptr;
    SWL::Button* m_pBtnCancel = nullptr;
    SWL::Label* m_pIcon = nullptr;
    SWL::Label* m_pMessage = nullptr;
    // The bar shows the table's first entry until told otherwise, so the first timed
    // message has a real state to return to.
    eState m_eState = eStateOk;
    eMessageID m_eMessage = eMsgConnected;
    eState m_eSavedState = eStateOk;
    eMessageID m_eSavedMessage = eMsgConnected;
    GP::String m_strDetail;
    GP::String m_strSavedDetail;
    unsigned int m_uDuration = 0;
    GP::String m_strNotice;
};

} // namespace KV::DRV::GUI
