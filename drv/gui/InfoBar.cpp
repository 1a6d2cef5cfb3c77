/*
 * Shows one status message at a time with an icon, a lock button and SAVE and CANCEL buttons. A
 * message can be timed, so that the lasting one before it returns. setState records state and
 * message, saving the lasting ones while a timed message shows. update turns them into skin
 * attributes, the buttons' visibility and the text, and onTimer brings back what was saved. Texts
 * come from a table built once and translated, with the product name already filled into the
 * not-found text; a notice carries its own text. The buttons only call the callbacks set on the
 * bar.
 */
#include "drv/gui/InfoBar.h"

#include "drv/gui/PanelSetupParams.h"
#include "gp/src/Strings/Format.h"
#include "gp/src/Translation/GetTextDomain.h"
#include "hdl2/src/AccessRights.h"

#include <string>
#include <utility>

namespace KV::DRV::GUI {

namespace {

// Every text of the bar in English, translated when the table is built.
std::map<int, GP::String> buildMessages()
{
    // Pairs of message id and English text; appText below translates each one when the table is
    // first built.
    const std::pair<int, const char*> list[] = {
        {InfoBar::eMsgConnected, GP::markText("Interface connected.")},
        {InfoBar::eMsgNotFound, GP::markText("No %1% found. Please make sure that the interface is plugged in.")},
        {InfoBar::eMsgCurrentPage,
         GP::markText(
             "Here you can change the Input Sensitivity and Direct Thru settings. Note that changes made on this tab "
             "will be lost\nafter restarting the device. Please use the Startup tab to set up the default startup "
             "configuration.")},
        {InfoBar::eMsgStartupLocked, GP::markText("Click the lock to make changes.")},
        {InfoBar::eMsgStartupUnlocked, GP::markText("Confirm your new default startup configuration.")},
        {InfoBar::eMsgWriteFailed,
         GP::markText("The interface did not take the change. The switch shows the interface's setting again.")},
        {InfoBar::eMsgStoring, GP::markText("Storing the startup configuration in the interface...")},
        {InfoBar::eMsgStored, GP::markText("The startup configuration is stored in the interface.")},
        {InfoBar::eMsgStoreFailed,
         GP::markText("Storing failed. Check the USB connection, then press SAVE again,\nor CANCEL to keep the stored "
                      "configuration.")},
        {InfoBar::eMsgNoAnswer,
         GP::markText(
             "The interface does not answer. Check the USB cable, or unplug the interface and plug it in again.")},
        {InfoBar::eMsgRestoreFailed,
         GP::markText(
             "The previous startup configuration could not be written back. Please check it on the Startup tab.")},
        {InfoBar::eMsgSettingsSaved, GP::markText("Settings saved to %1%.")},
        {InfoBar::eMsgSettingsUnknown,
         GP::markText(
             "Nothing was saved: a setting of this configuration is unknown.\nSave again once the interface answers.")},
        {InfoBar::eMsgSettingsWriteFailed, GP::markText("The settings file could not be written.\n%1%")},
        {InfoBar::eMsgSettingsRefused, GP::markText("The settings file was refused; nothing was changed.\n%1%")},
        {InfoBar::eMsgSettingsLoaded, GP::markText("Settings loaded from %1%.")},
        {InfoBar::eMsgSettingsLoadedStartup,
         GP::markText("Settings loaded from %1%.\nPress SAVE to make them the startup configuration, or CANCEL.")},
        {InfoBar::eMsgSettingsNotLoaded,
         GP::markText("Nothing was loaded from %1%: the interface is storing its startup configuration.\nLoad the "
                      "file again when it has finished.")},
    };
    std::map<int, GP::String> table;
    for (const auto& [id, english] : list)
        table[id] = GP::appText(english);
    // Filled in once with the product name, so this text does not depend on the detail passed to
    // setState.
    table[InfoBar::eMsgNotFound] =
        GP::formatMessage(table[InfoBar::eMsgNotFound].c_str(), GP::String(PanelSetupParams::s_strProductName));
    // Its text comes from the access-rights module, not from this list, and is not passed through
    // appText here.
    table[InfoBar::eMsgAccessDenied] = HDL2::AccessRights::deniedStatusText();
    return table;
}

} // namespace

const std::map<int, GP::String>& InfoBar::messages()
{
    // Built on first use and kept for the rest of the run; a function-local static is initialised
    // once, even with several threads.
    static const std::map<int, GP::String> s_collMessages = buildMessages();
    return s_collMessages;
}

InfoBar::InfoBar()
{
    style(SWL::eAlignLeft);
    Widget::create(m_pBtnLock).style({});
    // Hidden until update sees a state above eStateInfo.
    m_pBtnLock->setActive(false);
    m_pBtnLock->setClickSignal([this](const SWL::Button::tSignalData*) { onBtnLock(); });
    insert(*m_pBtnLock, u"btnLock");
    setAccessibleName(GP::appText("Information"));
    // A new message (the interface unplugged, a store failed) is spoken as it appears.
    setAccessibleLive(true);

    Widget::create(m_pIcon).style({});
    insert(*m_pIcon, u"labelInfoIcon");

    Widget::create(m_pMessage).style({});
    insert(*m_pMessage, u"labelInfoMessage");

    // Both as wide as their words need, never narrower than the skin asks: "SPEICHERN" and
    // "ENREGISTRER" are longer than "SAVE".
    Widget::create(m_pBtnSave);
    m_pBtnSave->setFitToText(true);
    m_pBtnSave->style(GP::appText("SAVE"));
    m_pBtnSave->setActive(false);
    m_pBtnSave->setClickSignal([this](const SWL::Button::tSignalData*) { onBtnSave(); });
    insert(*m_pBtnSave, u"btnSaveSettings");

    Widget::create(m_pBtnCancel);
    m_pBtnCancel->setFitToText(true);
    m_pBtnCancel->style(GP::appText("CANCEL"));
    m_pBtnCancel->setActive(false);
    m_pBtnCancel->setClickSignal([this](const SWL::Button::tSignalData*) { onBtnCancel(); });
    insert(*m_pBtnCancel, u"btnDiscardSettings");

    setFlex(2);
}

const GP::String& InfoBar::getClass() const
{
    static const GP::String s_class(u"InfoBar");
    return s_class;
}

void InfoBar::setState(eState state, eMessageID message, unsigned int duration, const GP::String& detail)
{
    // The panel says its state again on every change it sees; that must not take a notice
    // away before it was read.
    if (m_uDuration != 0 && m_eMessage == eMsgNotice && duration == 0 && state == m_eSavedState &&
        message == m_eSavedMessage)
        return;
    // Only the state shown before the first timed message is saved. A second timed message over a
    // first keeps that older state, so the timer returns to what lasted. Example: Connected, then
    // a timed Stored (saves Connected), then a timed notice: the saved state is still Connected.
    if (m_uDuration == 0) {
        m_eSavedState = m_eState;
        m_eSavedMessage = m_eMessage;
        m_strSavedDetail = m_strDetail;
    } else if (duration == 0) {
        // A lasting state (the page switched, the lock moved) replaces the timed message for
        // good: were the timer left running, it would bring back the state from before it.
        endTimedMessage();
    }
    m_strDetail = detail;
    if (duration > 0) {
        // One timer for the whole message: nothing ticks while it shows.
        m_uDuration = duration;
        setTimer(static_cast<int>(duration) + 1);
    }
    m_eState = state;
    m_eMessage = message;
    // Only the two startup states move the lock. Any other state leaves its selection as it was,
    // which update reads for the lock's accessible name.
    if (state == eStateUnlocked)
        m_pBtnLock->setSelected(true);
    else if (state == eStateLocked)
        m_pBtnLock->setSelected(false);
    update();
}

void InfoBar::endTimedMessage()
{
    if (m_uDuration != 0)
        setTimer(0);
    m_uDuration = 0;
}

void InfoBar::showNotice(const GP::String& text, unsigned int duration)
{
    // getMessageText returns this text for eMsgNotice instead of a table entry. With duration 0
    // the notice lasts until the next lasting state.
    m_strNotice = text;
    setState(eStateError, eMsgNotice, duration);
}

void InfoBar::update()
{
    // Error and unlocked share the error look and info and locked the info look; every other state
    // is ok.
    const char16_t* look = u"ok";
    if (m_eState == eStateError || m_eState == eStateUnlocked)
        look = u"error";
    else if (m_eState == eStateInfo || m_eState == eStateLocked)
        look = u"info";
    setAttribute("background", look);
    m_pIcon->setAttribute("icon", look);
    // The skin also tells the startup edit and its outcomes apart, which share a look above.
    setAttribute("state", GP::StringASCII(GP::CharSequence<char>(std::to_string(int(m_eState)).c_str())));
    setAttribute("message", GP::StringASCII(GP::CharSequence<char>(std::to_string(int(m_eMessage)).c_str())));

    // The lock's name says what pressing it does.
    m_pBtnLock->setAccessibleName(
        GP::appText(m_pBtnLock->isSelected() ? "Lock startup configuration" : "Unlock startup configuration"));
    // Relies on the enum's order: states below eStateInfo show the icon, those above it show the
    // lock, and eStateInfo itself shows neither.
    m_pIcon->setActive(m_eState < eStateInfo);
    m_pBtnLock->setActive(m_eState > eStateInfo);
    m_pBtnSave->setActive(m_eState == eStateUnlocked);
    m_pBtnCancel->setActive(m_eState == eStateUnlocked);

    // An id with no table entry, other than a notice, leaves the previous text and description in
    // place instead of blanking them.
    if (m_eMessage == eMsgNotice || messages().count(m_eMessage) != 0) {
        const GP::String text = getMessageText();
        m_pMessage->setText(text);
        setAccessibleDescription(text);
    }
}

GP::String InfoBar::getMessageText() const
{
    if (m_eMessage == eMsgNotice)
        return m_strNotice;
    const auto& table = messages();
    const auto it = table.find(m_eMessage);
    // An id without a text gives an empty string.
    if (it == table.end())
        return {};
    // Replaced by hand rather than formatted: a file name or a reader's complaint may hold
    // a percent sign of its own.
    std::u16string text = it->second.units();
    // Only the first %1% is replaced, by the detail exactly as given. Example: "Settings loaded
    // from %1%." with detail a.txt gives "Settings loaded from a.txt.".
    if (const auto at = text.find(u"%1%"); at != std::u16string::npos)
        text.replace(at, 3, m_strDetail.units());
    return GP::String(std::move(text));
}

void InfoBar::onTimer()
{
    // A tick after the timed message ended, or with none, changes nothing.
    if (m_uDuration == 0)
        return;
    // The saved lasting state comes back with its detail. The lock is set again as setState would,
    // since the timed state may have moved it.
    m_eState = m_eSavedState;
    m_eMessage = m_eSavedMessage;
    m_strDetail = m_strSavedDetail;
    m_uDuration = 0;
    if (m_eState == eStateUnlocked)
        m_pBtnLock->setSelected(true);
    else if (m_eState == eStateLocked)
        m_pBtnLock->setSelected(false);
    update();
}

void InfoBar::setSaveEnabled(bool enabled)
{
    // Changes only the enabled flag, which isSaveEnabled reads back; whether the button is active
    // stays with update.
    m_pBtnSave->setEnabled(enabled);
}

bool InfoBar::isSaveEnabled() const
{
    return m_pBtnSave->hasFlags(kFlagEnabled);
}

// Each button does nothing while its callback is unset.
void InfoBar::onBtnLock()
{
    if (m_fnLock)
        m_fnLock();
}

void InfoBar::onBtnSave()
{
    if (m_fnSave)
        m_fnSave();
}

void InfoBar::onBtnCancel()
{
    if (m_fnCancel)
        m_fnCancel();
}

} // namespace KV::DRV::GUI
