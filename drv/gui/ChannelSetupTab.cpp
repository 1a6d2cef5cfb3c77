/*
 * Builds the page buttons, up to four channel panels and, when there are fewer than four channels,
 * a filler that keeps the bar four panels wide. setSettings connects to the model's events and to
 * the startup elements, binds the panels to the configuration of the chosen page, and starts
 * watching that configuration if the page is shown. switchChannelSetupPage rebinds the panels and
 * moves the watch; lockChannelSetupPage locks the panels, begins a startup edit when the startup
 * page is unlocked, and tells the host whether tabs may switch. SAVE calls storeStartup and sets
 * m_bSaving, which stays set until a store event arrives or the interface leaves.
 */
#include "drv/gui/ChannelSetupTab.h"

#include "drv/gui/PanelHelp.h"
#include "gp/src/Strings/Format.h"
#include "gp/src/Translation/GetTextDomain.h"
#include "swl/src/Widget/ChoiceGroup.h"

#include <string>

namespace KV::DRV::GUI {

namespace {

// The page's texts in English; shown translated.
constexpr const char* kTextCurrent = GP::markText("Current");
constexpr const char* kTextStartup = GP::markText("Startup");
// Child ids by panel index 0 to 3.
constexpr const char16_t* kPanelIds[] = {u"barChannelSettingsA", u"barChannelSettingsB", u"barChannelSettingsC",
                                         u"barChannelSettingsD"};

using eEvent = AudioClient::DeviceSettings::eEvent;

} // namespace

ChannelSetupTab::ChannelSetupTab()
{
    Widget::create(m_pButtonBar).style(SWL::eAlignLeft);
    m_pButtonBar->styleBreadthMaxAndLengthByExtent();
    insert(*m_pButtonBar, u"barButtons");

    Widget::create(m_pBtnCurrent).style(GP::appText(kTextCurrent), "btnChannelSetup");
    m_pBtnCurrent->setHelpId(PanelHelp::kHelpCurrent);
    m_pBtnCurrent->setClickSignal([this](const SWL::Button::tSignalData*) { switchChannelSetupPage(ePageCurrent); });
    m_pButtonBar->insert(*m_pBtnCurrent, u"btnCurrent");

    Widget::create(m_pBtnStartup).style(GP::appText(kTextStartup), "btnChannelSetup");
    m_pBtnStartup->setHelpId(PanelHelp::kHelpStartup);
    m_pBtnStartup->setClickSignal([this](const SWL::Button::tSignalData*) { switchChannelSetupPage(ePageStartup); });
    m_pButtonBar->insert(*m_pBtnStartup, u"btnStartup");
    // The page buttons choose one of two pages: a radio group that says which is chosen.
    const std::shared_ptr<SWL::ChoiceGroup> pages = SWL::ChoiceGroup::make();
    pages->add(*m_pBtnCurrent);
    pages->add(*m_pBtnStartup);

    Widget::create(m_pChannelBar).style(SWL::eAlignLeft);
    m_pChannelBar->styleBreadthMaxAndLengthByExtent();
    insert(*m_pChannelBar, u"barChannels");

    // Bounded by both the channel count and the four slots of m_panels.
    for (unsigned int i = 0; i < PanelSetupParams::s_uNumChannels && i < m_panels.size(); ++i) {
        ChannelSetupPanel& panel = Widget::create(m_panels[i]);
        m_pChannelBar->insert(panel, kPanelIds[i]);
        // The strip's title is a picture ("DECK A", "IN 3|4"): a screen reader hears the
        // same in words.
        const unsigned int input = PanelSetupParams::channelOfPanel(i);
        panel.setAccessibleName(
            GP::formatMessage(GP::appText("Deck %1%, inputs %2% and %3%").c_str(), char('A' + i), input, input + 1));
    }
    // At construction there is no model yet, so "editing" starts as "false" even though the page
    // starts on startup and unlocked.
    updateEditingAttribute();
    // A filler is needed only when fewer than four panels exist; onChildrenAligned sizes it.
    if (PanelSetupParams::s_uNumChannels < 4) {
        Widget::create(m_pFiller).style({}, "DummyPanel");
        m_pChannelBar->insert(*m_pFiller, u"labelDummyPanel");
    }
}

const GP::String& ChannelSetupTab::getClass() const
{
    static const GP::String s_class(u"ChannelSetupTab");
    return s_class;
}

void ChannelSetupTab::onChildrenAligned()
{
    Bar::onChildrenAligned();
    // Nothing to size without a filler, or without a first panel to measure.
    if (m_pFiller == nullptr || m_panels[0] == nullptr)
        return;
    // The channel bar always takes the width of four panels.
    const int s = m_pChannelBar->getSpacing();
    const int r = m_panels[0]->getOuterMargin().right;
    const int w = m_panels[0]->getWidth();
    const int missing = 4 - static_cast<int>(PanelSetupParams::s_uNumChannels);
    // Each missing panel takes spacing plus right margin plus width, minus the trailing spacing
    // and margin. Example: s=10, r=5, w=200 and two panels missing gives 215*2-15 = 415.
    m_pFiller->setSize((s + r + w) * missing - s - r, m_panels[0]->getHeight());
}

ChannelSetupTab::~ChannelSetupTab()
{
    // Ends any watch, so the model does not go on reading for a page that is gone.
    watchPage(false);
}

void ChannelSetupTab::setSettings(AudioClient::DeviceSettings* settings)
{
    // Unwatch through the old model before the pointer changes, because watchPage calls through
    // m_pSettings.
    watchPage(false);
    m_pSettings = settings;
    m_eventListener = settings != nullptr ? settings->onEvent([this](eEvent e) { onModelEvent(e); })
                                          : AudioClient::Signal<eEvent>::Connection();
    // Four listeners over two channels: even i watches input mode, odd i watches Direct Thru of
    // channel kChannels[i / 2]; i=3 gives Direct Thru of kChannels[1]. Any change updates SAVE.
    for (unsigned int i = 0; i < m_startupListeners.size(); ++i) {
        AudioClient::SettingElement* e =
            settings == nullptr
                ? nullptr
                : settings->element(AudioClient::eSettingStartup, AudioClient::DeviceSettings::kChannels[i / 2],
                                    i % 2 == 0 ? AudioClient::eSettingKind::eInputMode
                                               : AudioClient::eSettingKind::eDirectThru);
        m_startupListeners[i] =
            e != nullptr ? e->listen([this] { updateSaveButton(); }) : AudioClient::Signal<>::Connection();
    }
    bindPanels();
    // Watching resumes only while the page is shown.
    watchPage(m_bShown);
    updateSaveButton();
}

void ChannelSetupTab::say(InfoBar::eState state, InfoBar::eMessageID message, bool timed) const
{
    // With no message signal set, the message is dropped.
    if (m_fnMessage)
        m_fnMessage(state, message, timed);
}

void ChannelSetupTab::bindPanels()
{
    for (unsigned int i = 0; i < PanelSetupParams::s_uNumChannels && i < m_panels.size(); ++i)
        if (m_panels[i] != nullptr)
            m_panels[i]->bind(m_pSettings, configuration(), PanelSetupParams::channelOfPanel(i));
}

void ChannelSetupTab::setShown(bool shown)
{
    m_bShown = shown;
    watchPage(shown);
}

// Keeps at most one configuration watched, and pairs every watch(x, true) with a watch(x, false).
// Example: watching startup, then the page turns to current while shown: the first block unwatches
// startup and the second watches current.
void ChannelSetupTab::watchPage(bool on)
{
    if (m_pSettings == nullptr)
        return;
    if (m_bWatching && (!on || m_eWatched != configuration())) {
        m_pSettings->watch(m_eWatched, false);
        m_bWatching = false;
    }
    if (on && !m_bWatching) {
        m_eWatched = configuration();
        m_bWatching = true;
        m_pSettings->watch(m_eWatched, true);
    }
}

void ChannelSetupTab::updateSaveButton()
{
    // Storing while a value is unknown would keep in flash what nobody has seen.
    if (m_pInfoBar != nullptr)
        m_pInfoBar->setSaveEnabled(isPresent() && m_pSettings->isStartupKnown() && !m_bSaving);
}

void ChannelSetupTab::onModelEvent(eEvent event)
{
    switch (event) {
    case eEvent::eWriteFailed:
        // Failed writes and restores show a timed error, so the page's own message comes back
        // afterwards.
        say(InfoBar::eStateError, InfoBar::eMsgWriteFailed, true);
        break;
    case eEvent::eRestoreFailed:
        say(InfoBar::eStateError, InfoBar::eMsgRestoreFailed, true);
        break;
    case eEvent::eStored:
        m_bSaving = false;
        // Locking first ends the edit even if the switch below returns early for a missing
        // interface; the switch then shows the current page.
        if (isEditingStartup()) {
            lockChannelSetupPage(true);
            switchChannelSetupPage(ePageCurrent);
        }
        say(InfoBar::eStateOk, InfoBar::eMsgStored, true);
        break;
    case eEvent::eStoreFailed:
        // A failed store clears m_bSaving, so SAVE can be pressed again.
        m_bSaving = false;
        // Still unlocked: the user may try again or cancel.
        if (isEditingStartup())
            say(InfoBar::eStateUnlocked, InfoBar::eMsgStoreFailed, false);
        break;
    }
    // Any event may change whether SAVE may be pressed.
    updateSaveButton();
}

// ---- Pages and the lock ---------------------------------------------------------------

void ChannelSetupTab::switchChannelSetupPage(ePage page)
{
    // Choosing the page already shown only repeats the current page's message and the attribute.
    if (page != m_ePage) {
        m_ePage = page;
        m_pBtnCurrent->setSelected(page == ePageCurrent);
        m_pBtnStartup->setSelected(page == ePageStartup);
        bindPanels();
        watchPage(m_bShown);
        // Without an interface the lock stays as it is; only the buttons, bindings and watch
        // follow the page.
        if (!isPresent()) {
            updateEditingAttribute();
            return;
        }
        // The startup page opens locked; the current page opens unlocked, and its panels edit the
        // current configuration directly.
        lockChannelSetupPage(page == ePageStartup);
    }
    if (page == ePageCurrent)
        say(InfoBar::eStateInfo, InfoBar::eMsgCurrentPage, false);
    updateEditingAttribute();
}

void ChannelSetupTab::updateEditingAttribute()
{
    setAttribute("editing", isEditingStartup() && isPresent() ? u"true" : u"false");
}

void ChannelSetupTab::lockChannelSetupPage(bool lock)
{
    // Read before m_bLocked changes: an edit begins only on a change from locked to unlocked while
    // the startup page is shown, never when the current page unlocks.
    const bool startsEditing = !lock && m_bLocked && m_ePage == ePageStartup;
    if (lock)
        say(InfoBar::eStateLocked, InfoBar::eMsgStartupLocked, false);
    else
        say(InfoBar::eStateUnlocked, InfoBar::eMsgStartupUnlocked, false);
    for (unsigned int i = 0; i < PanelSetupParams::s_uNumChannels; ++i)
        if (m_panels[i] != nullptr)
            m_panels[i]->lockControls(lock);
    m_bLocked = lock;
    // The edit begins only after the panels are unlocked and m_bLocked is set.
    if (startsEditing && m_pSettings != nullptr)
        m_pSettings->beginStartupEdit();

    // Leaving is allowed when locked or on the current page. During a startup edit, Current is
    // disabled and the host is told not to switch tabs; Startup stays enabled.
    const bool free = m_bLocked || m_ePage == ePageCurrent;
    m_pBtnCurrent->setEnabled(free);
    m_pBtnStartup->setEnabled(true);
    if (m_fnTabSwitching)
        m_fnTabSwitching(free);
    updateEditingAttribute();
    updateSaveButton();
}

void ChannelSetupTab::onLock()
{
    // The lock does not change while a store is running.
    if (m_bSaving)
        return;
    // Locking again abandons the edit like CANCEL does.
    if (isEditingStartup() && m_pSettings != nullptr)
        m_pSettings->abandonStartupEdit();
    // Example: on the startup page while locked, this unlocks and begins an edit. While editing,
    // it abandons the edit, locks, and then shows the current page.
    lockChannelSetupPage(!m_bLocked);
    if (m_bLocked)
        switchChannelSetupPage(ePageCurrent);
}

void ChannelSetupTab::onSave()
{
    // No store without an interface, during a store, or while any startup value is unknown.
    if (!isPresent() || m_bSaving || !m_pSettings->isStartupKnown())
        return;
    // Queued behind the edits, so the store takes all of them.
    if (!m_pSettings->storeStartup())
        return;
    m_bSaving = true;
    say(InfoBar::eStateInfo, InfoBar::eMsgStoring, false);
    updateSaveButton();
}

void ChannelSetupTab::onCancel()
{
    // Cancel acts only while unlocked and not storing.
    if (m_bLocked || m_bSaving)
        return;
    // Only an edit of the startup page has anything to abandon.
    if (m_ePage == ePageStartup && m_pSettings != nullptr)
        m_pSettings->abandonStartupEdit();
    // Locks first, so the page switch below finds no edit going on.
    lockChannelSetupPage(true);
    switchChannelSetupPage(ePageCurrent);
}

void ChannelSetupTab::sayPageMessage()
{
    if (m_ePage == ePageCurrent)
        say(InfoBar::eStateInfo, InfoBar::eMsgCurrentPage, false);
    else if (m_bLocked)
        say(InfoBar::eStateLocked, InfoBar::eMsgStartupLocked, false);
    else
        say(InfoBar::eStateUnlocked, InfoBar::eMsgStartupUnlocked, false);
}

void ChannelSetupTab::onTabSelection()
{
    // Whenever the tab is chosen with an interface present, it opens on the current page.
    if (isPresent())
        switchChannelSetupPage(ePageCurrent);
}

void ChannelSetupTab::enableControls(bool enable)
{
    // SAVE is updated even when enable is unchanged, because presence and knowledge may have
    // changed.
    updateSaveButton();
    if (enable == m_bControlsEnabled)
        return;
    m_bControlsEnabled = enable;
    m_pButtonBar->setEnabled(enable);
    m_pChannelBar->setEnabled(enable);
    if (enable) {
        // When the interface returns, a visible tab goes back to the current page.
        if (isVisible())
            switchChannelSetupPage(ePageCurrent);
        return;
    }
    // The model ended an edit when the interface left (and writes it back if it returns):
    // the page is locked again, so that nothing looks editable meanwhile.
    if (isEditingStartup())
        lockChannelSetupPage(true);
    // A store in progress cannot finish once the interface is gone, so the saving state ends here.
    m_bSaving = false;
    updateEditingAttribute();
}

} // namespace KV::DRV::GUI
