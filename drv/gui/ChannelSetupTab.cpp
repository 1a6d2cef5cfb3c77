#include "drv/gui/ChannelSetupTab.h"

#include "drv/gui/ControlPanel.h"
#include "drv/gui/HelpManager.h"
#include "drv/gui/InfoBar.h"
#include "gp/src/Translation/GetTextDomain.h"

#include <string>

namespace KV::DRV::GUI {

namespace {

// The page's texts in English; shown translated.
constexpr const char* kTextCurrent = GP::markText("Current");
constexpr const char* kTextStartup = GP::markText("Startup");
constexpr const char16_t* kPanelIds[] = {u"barChannelSettingsA", u"barChannelSettingsB", u"barChannelSettingsC",
                                         u"barChannelSettingsD"};

using eResult = PanelDevice::eResult;
using eSetting = PanelDevice::eSetting;

bool isReadFailure(eResult r)
{
    return r != eResult::eOk && r != eResult::eGone;
}

} // namespace

ChannelSetupTab::ChannelSetupTab()
{
    Widget::create(m_pButtonBar).style(SWL::eAlignLeft);
    m_pButtonBar->styleBreathMaxAndLengthByExtent();
    insert(*m_pButtonBar, u"barButtons");

    Widget::create(m_pBtnCurrent).style(GP::appText(kTextCurrent), "btnChannelSetup");
    m_pBtnCurrent->setHelpId(HelpManager::kHelpCurrent);
    m_pBtnCurrent->setClickSignal([this](const SWL::Button::tSignalData*) { switchChannelSetupPage(ePageCurrent); });
    m_pButtonBar->insert(*m_pBtnCurrent, u"btnCurrent");

    Widget::create(m_pBtnStartup).style(GP::appText(kTextStartup), "btnChannelSetup");
    m_pBtnStartup->setHelpId(HelpManager::kHelpStartup);
    m_pBtnStartup->setClickSignal([this](const SWL::Button::tSignalData*) { switchChannelSetupPage(ePageStartup); });
    m_pButtonBar->insert(*m_pBtnStartup, u"btnStartup");

    Widget::create(m_pChannelBar).style(SWL::eAlignLeft);
    m_pChannelBar->styleBreathMaxAndLengthByExtent();
    insert(*m_pChannelBar, u"barChannels");

    for (unsigned int i = 0; i < PanelSetupParams::s_uNumChannels && i < m_panels.size(); ++i) {
        ChannelSetupPanel& panel = Widget::create(m_panels[i]);
        panel.m_fnDirectThru = [this, i](bool on) { setDirectThru(i, on); };
        panel.m_fnSensitivity = [this, i](bool line) { setSensitivity(i, line); };
        m_pChannelBar->insert(panel, kPanelIds[i]);
        // The strip's title is a picture: a screen reader learns the channel from the name.
        GP::String name = GP::appText("Channel");
        name.appendChar(' ');
        for (const char digit : std::to_string(PanelSetupParams::channelOfPanel(i)))
            name.appendChar(digit);
        panel.setAccessibleName(name);
    }
    updateEditingAttribute();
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

void ChannelSetupTab::onChildsAligned()
{
    Bar::onChildsAligned();
    if (m_pFiller == nullptr || m_panels[0] == nullptr)
        return;
    // The channel bar always takes the width of four panels.
    const int s = m_pChannelBar->getSpacing();
    const int r = m_panels[0]->getOuterMargin().right;
    const int w = m_panels[0]->getWidth();
    const int missing = 4 - static_cast<int>(PanelSetupParams::s_uNumChannels);
    m_pFiller->setSize((s + r + w) * missing - s - r, m_panels[0]->getHeight());
}

bool ChannelSetupTab::isConnected() const
{
    return m_pControlPanel != nullptr && m_pControlPanel->isDeviceConnected();
}

PanelDevice* ChannelSetupTab::device() const
{
    return m_pControlPanel != nullptr ? m_pControlPanel->getDevice() : nullptr;
}

void ChannelSetupTab::setInfoBar(int state, int message, bool timed) const
{
    if (m_pControlPanel != nullptr)
        m_pControlPanel->setInfoBar(static_cast<InfoBar::eState>(state), static_cast<InfoBar::eMessageID>(message),
                                    timed);
}

std::vector<unsigned char> ChannelSetupTab::channels()
{
    std::vector<unsigned char> list;
    for (unsigned int i = 0; i < PanelSetupParams::s_uNumChannels; ++i)
        list.push_back(PanelSetupParams::channelOfPanel(i));
    return list;
}

int ChannelSetupTab::panelOfChannel(unsigned char channel)
{
    for (unsigned int i = 0; i < PanelSetupParams::s_uNumChannels && i < 4; ++i)
        if (PanelSetupParams::channelOfPanel(i) == channel)
            return static_cast<int>(i);
    return -1;
}

// ---- Writes ---------------------------------------------------------------------------

void ChannelSetupTab::setDirectThru(unsigned int panel, bool on)
{
    if (!isConnected() || panel >= PanelSetupParams::s_uNumChannels)
        return;
    if (isEditingStartup())
        m_changedDirectThru[panel] = true;
    device()->setDirectThruAsync(static_cast<eSetting>(m_ePage), PanelSetupParams::channelOfPanel(panel), on,
                                 [this](eResult r) { onWriteResult(r); }, m_token);
}

void ChannelSetupTab::setSensitivity(unsigned int panel, bool line)
{
    if (!isConnected() || panel >= PanelSetupParams::s_uNumChannels)
        return;
    if (isEditingStartup())
        m_changedMode[panel] = true;
    device()->setInputModeAsync(static_cast<eSetting>(m_ePage), PanelSetupParams::channelOfPanel(panel),
                                line ? AudioClient::Device::eInputModeLine : AudioClient::Device::eInputModePhono,
                                [this](eResult r) { onWriteResult(r); }, m_token);
}

void ChannelSetupTab::onWriteResult(eResult result)
{
    // A vanished interface is the connection message's business.
    if (result == eResult::eOk || result == eResult::eGone)
        return;
    setInfoBar(InfoBar::eStateError,
               result == eResult::eAccessDenied ? InfoBar::eMsgAccessDenied : InfoBar::eMsgWriteFailed, true);
    // The switch shows what the user asked for, not what the interface has: read it back,
    // also while the startup page is being edited.
    m_bRefreshOnce = true;
}

// ---- Reads ----------------------------------------------------------------------------

void ChannelSetupTab::updateControls()
{
    if (!isConnected() || !m_pControlPanel->isApplicationVisible())
        return;
    if (isEditingStartup() && !m_bRefreshOnce)
        return;
    // A slow interface must not pile up reads behind each other.
    if (m_bPollInFlight)
        return;
    m_bPollInFlight = true;
    const bool refresh = m_bRefreshOnce;
    m_bRefreshOnce = false;
    const unsigned int generation = m_uGeneration;
    device()->pollAsync(
        static_cast<eSetting>(m_ePage), channels(),
        [this, generation, refresh](const PanelDevice::tPollResult& r) { onPollResult(r, generation, refresh); },
        m_token);
}

void ChannelSetupTab::onPollResult(const PanelDevice::tPollResult& result, unsigned int generation, bool refresh)
{
    m_bPollInFlight = false;
    if (generation != m_uGeneration || static_cast<int>(result.setting) != m_ePage || !isConnected())
        return;
    if (isEditingStartup() && !refresh)
        return;
    const bool lockedStartup = m_ePage == ePageStartup && m_bLocked;
    bool failed = false;
    bool denied = false;
    for (const auto& ch : result.channels) {
        const int i = panelOfChannel(ch.channel);
        if (i < 0 || m_panels[i] == nullptr)
            continue;
        failed = failed || isReadFailure(ch.directThruResult) || isReadFailure(ch.inputModeResult);
        denied = denied || ch.directThruResult == eResult::eAccessDenied || ch.inputModeResult == eResult::eAccessDenied;
        if (ch.stale)
            continue;
        if (ch.directThruResult == eResult::eOk) {
            m_panels[i]->showDirectThru(ch.directThru);
            if (lockedStartup)
                m_lastStartup[i].directThruKnown = true, m_lastStartup[i].directThru = ch.directThru;
        }
        if (ch.inputModeResult == eResult::eOk) {
            const bool line = ch.inputMode == AudioClient::Device::eInputModeLine;
            m_panels[i]->showSensitivity(line);
            if (lockedStartup)
                m_lastStartup[i].modeKnown = true, m_lastStartup[i].line = line;
        }
    }
    // Said once per run of failures: a silent interface would otherwise renew it forever.
    if (failed && !m_bReadFailureShown)
        setInfoBar(InfoBar::eStateError, denied ? InfoBar::eMsgAccessDenied : InfoBar::eMsgNoAnswer, true);
    m_bReadFailureShown = failed;
}

void ChannelSetupTab::rememberStartup()
{
    m_remembered = m_lastStartup;
    m_changedDirectThru.fill(false);
    m_changedMode.fill(false);
    if (!isConnected())
        return;
    // Queued before any edit can be, so it reads the values from before the edits.
    device()->pollAsync(
        AudioClient::Device::eSettingStartup, channels(),
        [this](const PanelDevice::tPollResult& r) {
            for (const auto& ch : r.channels) {
                const int i = panelOfChannel(ch.channel);
                if (i < 0)
                    continue;
                if (ch.directThruResult == eResult::eOk)
                    m_remembered[i].directThruKnown = true, m_remembered[i].directThru = ch.directThru;
                if (ch.inputModeResult == eResult::eOk)
                    m_remembered[i].modeKnown = true,
                    m_remembered[i].line = ch.inputMode == AudioClient::Device::eInputModeLine;
            }
        },
        m_token);
}

void ChannelSetupTab::restoreStartup()
{
    const bool connected = isConnected();
    for (unsigned int i = 0; i < PanelSetupParams::s_uNumChannels && i < 4; ++i) {
        const tValues& v = m_remembered[i];
        const unsigned char ch = PanelSetupParams::channelOfPanel(i);
        auto done = [this](eResult r) {
            if (r != eResult::eOk && r != eResult::eGone)
                setInfoBar(InfoBar::eStateError, InfoBar::eMsgRestoreFailed, true);
        };
        if (connected && m_changedDirectThru[i] && v.directThruKnown)
            device()->setDirectThruAsync(AudioClient::Device::eSettingStartup, ch, v.directThru, done, m_token);
        if (connected && m_changedMode[i] && v.modeKnown)
            device()->setInputModeAsync(AudioClient::Device::eSettingStartup, ch,
                                        v.line ? AudioClient::Device::eInputModeLine
                                               : AudioClient::Device::eInputModePhono,
                                        done, m_token);
    }
    m_changedDirectThru.fill(false);
    m_changedMode.fill(false);
}

// ---- Pages and the lock ---------------------------------------------------------------

void ChannelSetupTab::switchChannelSetupPage(ePage page)
{
    if (page != m_ePage) {
        m_ePage = page;
        ++m_uGeneration;
        m_pBtnCurrent->setSelected(page == ePageCurrent);
        m_pBtnStartup->setSelected(page == ePageStartup);
        if (!isConnected())
            return;
        lockChannelSetupPage(page == ePageStartup);
        updateControls();
    }
    if (page == ePageCurrent)
        setInfoBar(InfoBar::eStateInfo, InfoBar::eMsgCurrentPage, false);
    updateEditingAttribute();
}

void ChannelSetupTab::updateEditingAttribute()
{
    setAttribute("editing", isEditingStartup() && isConnected() ? u"true" : u"false");
}

void ChannelSetupTab::lockChannelSetupPage(bool lock)
{
    const bool startsEditing = !lock && m_bLocked && m_ePage == ePageStartup;
    ++m_uGeneration;
    if (lock)
        setInfoBar(InfoBar::eStateLocked, InfoBar::eMsgStartupLocked, false);
    else
        setInfoBar(InfoBar::eStateUnlocked, InfoBar::eMsgStartupUnlocked, false);
    for (unsigned int i = 0; i < PanelSetupParams::s_uNumChannels; ++i)
        if (m_panels[i] != nullptr)
            m_panels[i]->lockControls(lock);
    m_bLocked = lock;
    if (startsEditing)
        rememberStartup();

    const bool free = m_bLocked || m_ePage == ePageCurrent;
    m_pBtnCurrent->setEnabled(free);
    m_pBtnStartup->setEnabled(true);
    if (m_pControlPanel != nullptr)
        m_pControlPanel->enableTabSwitching(free);
    updateEditingAttribute();
}

void ChannelSetupTab::onLock()
{
    if (m_bSaving)
        return;
    // Locking again abandons the edit like CANCEL does.
    if (isEditingStartup())
        restoreStartup();
    lockChannelSetupPage(!m_bLocked);
    if (m_bLocked)
        switchChannelSetupPage(ePageCurrent);
}

void ChannelSetupTab::onSave()
{
    if (!isConnected() || m_bSaving)
        return;
    m_bSaving = true;
    setInfoBar(InfoBar::eStateInfo, InfoBar::eMsgStoring, false);
    // Queued behind the edits, so the store takes all of them.
    device()->writeSettingsToFlashMemoryAsync(
        [this](eResult r) {
            m_bSaving = false;
            if (r != eResult::eOk) {
                // Still unlocked: the user may try again or cancel.
                if (isEditingStartup())
                    setInfoBar(InfoBar::eStateUnlocked, InfoBar::eMsgStoreFailed, false);
                return;
            }
            m_changedDirectThru.fill(false);
            m_changedMode.fill(false);
            if (!m_bLocked) {
                lockChannelSetupPage(true);
                switchChannelSetupPage(ePageCurrent);
            }
            setInfoBar(InfoBar::eStateOk, InfoBar::eMsgStored, true);
        },
        m_token);
}

void ChannelSetupTab::onCancel()
{
    if (m_bLocked || m_bSaving)
        return;
    if (m_ePage == ePageStartup)
        restoreStartup();
    lockChannelSetupPage(true);
    switchChannelSetupPage(ePageCurrent);
}

void ChannelSetupTab::onTabSelection()
{
    if (isConnected())
        switchChannelSetupPage(ePageCurrent);
}

void ChannelSetupTab::enableControls(bool enable)
{
    if (enable == m_pButtonBar->isEnabled())
        return;
    m_pButtonBar->setEnabled(enable);
    m_pChannelBar->setEnabled(enable);
    if (enable) {
        if (m_pControlPanel != nullptr && m_pControlPanel->getCurrentTab() == 0)
            switchChannelSetupPage(ePageCurrent);
        return;
    }
    for (unsigned int i = 0; i < PanelSetupParams::s_uNumChannels; ++i)
        if (m_panels[i] != nullptr)
            m_panels[i]->clearValues();
    // What was in flight answers for an interface that is gone.
    ++m_uGeneration;
    m_bPollInFlight = false;
    m_bRefreshOnce = false;
    m_bSaving = false;
    m_bReadFailureShown = false;
    updateEditingAttribute();
}

} // namespace KV::DRV::GUI
