/*
 * Builds the root panel: a header with About and the device title, a button panel with the tab
 * button and a connection status block, a tab stack holding the channel setup tab and its info
 * bar, an About overlay, two firmware overlays and a free tooltip. Model connection changes arrive
 * in onConnectionChanged, which sets the info bar's connection message, enables the tab and
 * refreshes the status block and any open About screen. Tab messages pass through setInfoBar,
 * which gives way to a connection error; the info bar's lock, SAVE and CANCEL go back to the tab.
 * switchToTab marks a resize, which onChildrenAligned computes and passes to the host.
 */
#include "drv/gui/ControlPanel.h"

#include "drv/gui/PanelSetupParams.h"
#include "gp/src/Strings/Format.h"
#include "gp/src/Translation/GetTextDomain.h"
#include "swl/src/Layout/ArrangeChildren.h"
#include "swl/src/Pane/Pane.h"

#include <cstdio>

namespace KV::DRV::GUI {

namespace {

// The panel's texts in English; shown translated.
constexpr const char* kTextAbout = GP::markText("About");
constexpr const char* kTextChannelSetup = GP::markText("Channel Setup");
constexpr const char* kTextVersion = GP::markText("Version ");
constexpr const char* kTextNoDevice = GP::markText("(no device connected)");
// The firmware's version takes the place of the number.
constexpr const char* kTextFirmwareDevice = GP::markText("Firmware: %d   Device: ");
// The status block's words for the connection.
constexpr const char* kTextConnected = GP::markText("Connected");
constexpr const char* kTextConnecting = GP::markText("Connecting");
constexpr const char* kTextNotResponding = GP::markText("Not responding");
constexpr const char* kTextNotFound = GP::markText("Not found");
constexpr const char* kTextNoAccess = GP::markText("No access");
constexpr const char* kTextFirmware = GP::markText("Firmware");
constexpr const char* kTextSerial = GP::markText("Serial");

using eConnection = AudioClient::DeviceSettings::eConnection;

// Ticks of the panel's timer a tooltip waits before it shows.
constexpr int kToolTipDelay = 2;

// Wraps a char string as a GP::String through StringASCII.
GP::String ascii(const char* text)
{
    return GP::StringASCII(GP::CharSequence<char>(text));
}

} // namespace

// Order matters: createMainPanel creates the info bar, which showConnectionState uses, and
// setSettings must come before onConnectionChanged calls enableControls on the tab.
ControlPanel::ControlPanel(PanelHost* host, AudioClient::DeviceSettings* settings)
    : m_pHost(host), m_pSettings(settings)
{
    style(SWL::eAlignTop, "RootPanel");
    createHeaderPanel();
    createMainPanel();
    createAboutPanel();
    createFWOverlays();

    Widget::create(m_pToolTip).style({}, "ToolTip");
    m_pToolTip->setFlags(kFlagFree, true);
    m_pToolTip->setEnabled(false);
    m_pToolTip->setVisible(false);
    m_pToolTip->setFitToText(true);
    insert(*m_pToolTip, u"labelToolTip");
    m_panelHelp.setToolTipLabel(m_pToolTip, kToolTipDelay);
    // The panel's timer runs only while a tooltip waits for its delay.
    m_panelHelp.setTickRequest([this] { setTimer(kHelpTicks); });

    m_pChannelSetupTab->setSettings(settings);
    if (settings != nullptr)
        m_connectionListener = settings->onConnectionChanged([this] { onConnectionChanged(); });
    // The known connection is recorded first, so `before` in onConnectionChanged equals it and no
    // page message is repeated.
    m_eConnection = settings != nullptr ? settings->connection() : eConnection::eAbsent;
    // Starting in the error state lets onConnectionChanged show "Connected" when the interface is
    // already there.
    showConnectionState(InfoBar::eStateError, InfoBar::eMsgNotFound);
    onConnectionChanged();
    setFlex(1);
}

const GP::String& ControlPanel::getClass() const
{
    static const GP::String s_class(u"ControlPanel");
    return s_class;
}

void ControlPanel::createHeaderPanel()
{
    Widget::create(m_pHeader).style(SWL::eAlignTop);
    insert(*m_pHeader, u"HeaderPanel");

    SWL::Bar* title = nullptr;
    Widget::create(title).style(SWL::eAlignRight);
    m_pHeader->insert(*title, u"barTitleBackground");

    Widget::create(m_pBtnAbout).style(GP::appText(kTextAbout));
    m_pBtnAbout->setFitToText(true);
    m_pBtnAbout->setClickSignal([this](const SWL::Button::tSignalData*) { showAboutScreen(); });
    title->insert(*m_pBtnAbout, u"btnAbout");

    SWL::Label* label = nullptr;
    Widget::create(label).style({});
    // The device name reaches the skin as attribute "device"; the label itself gets no text.
    label->setAttribute("device", ascii(PanelSetupParams::s_strDeviceName));
    title->insert(*label, u"labelTitle");
}

void ControlPanel::createMainPanel()
{
    Widget::create(m_pMainPanel).style(SWL::eAlignLeft);
    insert(*m_pMainPanel, u"MainPanel");
    createButtonPanel();
    createTabPanel();
    m_pMainPanel->setFlex(1);
}

void ControlPanel::createButtonPanel()
{
    Widget::create(m_pButtonPanel).style(SWL::eAlignTop);
    m_pButtonPanel->styleBreadthMax();
    m_pMainPanel->insert(*m_pButtonPanel, u"ButtonPanel");

    Widget::create(m_pBtnChannelSetup).style(GP::appText(kTextChannelSetup), "ButtonPanelButton");
    m_pBtnChannelSetup->setFitToText(true);
    m_pBtnChannelSetup->setAttribute("isTopButton", u"true");
    // The tab button always chooses the channel setup tab.
    m_pBtnChannelSetup->setClickSignal([this](const SWL::Button::tSignalData*) { switchToTab(eTabChannelSetup); });
    m_pButtonPanel->insert(*m_pBtnChannelSetup, u"btnChannelSetup");
    createStatusBlock();
}

void ControlPanel::createStatusBlock()
{
    SWL::Bar* block = nullptr;
    Widget::create(block).style(SWL::eAlignTop, "StatusBlock");
    block->styleBreadthMaxAndLengthByExtent();
    m_pButtonPanel->insert(*block, u"barStatus");

    SWL::Bar* row = nullptr;
    Widget::create(row).style(SWL::eAlignLeft);
    row->styleBreadthMaxAndLengthByExtent();
    block->insert(*row, u"barConnection");
    // A mark in the connection's colour, beside its word: the colour is not the only sign.
    Widget::create(m_pStatusMark).style(GP::String(u"\u25CF"), "StatusMark");
    m_pStatusMark->setFitToText(true);
    // The word beside it is what a screen reader reads; the mark is the word's colour only.
    m_pStatusMark->setDecorative(true);
    row->insert(*m_pStatusMark, u"labelConnectionMark");
    Widget::create(m_pStatusWord).style({}, "StatusWord");
    m_pStatusWord->setFitToText(true);
    row->insert(*m_pStatusWord, u"labelConnection");

    Widget::create(m_pFirmware).style({}, "StatusDetail");
    m_pFirmware->setFitToText(true);
    block->insert(*m_pFirmware, u"labelFirmware");
    Widget::create(m_pSerial).style({}, "StatusDetail");
    m_pSerial->setFitToText(true);
    block->insert(*m_pSerial, u"labelSerial");
}

void ControlPanel::createTabPanel()
{
    Widget::create(m_pTabPanel).style(SWL::eAlignTop);
    m_pTabPanel->styleBreadthMaxAndLengthByExtent();
    m_pMainPanel->insert(*m_pTabPanel, u"TabPanel");

    Widget::create(m_pTabStack).style();
    // The stack starts on page 0 before any tab is created.
    m_pTabStack->setTop(0);
    m_pTabPanel->insert(*m_pTabStack, u"TabStack");
    createChannelSetupTab();
    createInfoBar();
}

void ControlPanel::createChannelSetupTab()
{
    Widget::create(m_pChannelSetupTab).style(SWL::eAlignTop);
    m_pChannelSetupTab->styleBreadthMaxAndLengthByExtent();
    m_pChannelSetupTab->setMessageSignal(
        [this](InfoBar::eState state, InfoBar::eMessageID message, bool timed) { setInfoBar(state, message, timed); });
    m_pChannelSetupTab->setTabSwitchingSignal([this](bool enable) { enableTabSwitching(enable); });
    m_pTabStack->insert(*m_pChannelSetupTab, u"ChannelSetupTab");
}

void ControlPanel::createInfoBar()
{
    Widget::create(m_pInfoBar);
    // The info bar's actions all act on the channel setup tab.
    m_pInfoBar->m_fnLock = [this] { m_pChannelSetupTab->onLock(); };
    m_pInfoBar->m_fnSave = [this] { m_pChannelSetupTab->onSave(); };
    m_pInfoBar->m_fnCancel = [this] { m_pChannelSetupTab->onCancel(); };
    m_pChannelSetupTab->setInfoBar(m_pInfoBar);
    // Until switchToTab moves it into the shown page, the page owns it all the same.
    m_pChannelSetupTab->insert(*m_pInfoBar, u"barInfo");
}

void ControlPanel::createAboutPanel()
{
    Widget::create(m_pAboutPanel).style({});
    m_pAboutPanel->setFlags(kFlagFree, true);
    // Hidden until About is clicked; any click on it closes it again.
    m_pAboutPanel->setActive(false);
    m_pAboutPanel->setClickSignal([this](const SWL::Button::tSignalData*) { m_pAboutPanel->setActive(false); });
    // Escape closes it as a click does; a screen reader announces what it is.
    m_pAboutPanel->setFlags(kFlagCancel, true);
    m_pAboutPanel->setAccessibleName(GP::appText("About"));
    insert(*m_pAboutPanel, u"AboutPanel");

    SWL::Label* label = nullptr;
    Widget::create(label).style({});
    label->setEnabled(false);
    m_pAboutPanel->insert(*label, u"AboutLabel");

    SWL::Bar* bar = nullptr;
    Widget::create(bar).style(SWL::eAlignTop);
    bar->styleBreadthMaxAndLengthByExtent();
    label->insert(*bar, u"AboutLabelBar");

    Widget::create(m_pAboutLine1).style({}, "VersionLabel");
    m_pAboutLine1->setFitToText(true);
    bar->insert(*m_pAboutLine1, u"AboutVersionFirmware");
    Widget::create(m_pAboutLine2).style({}, "VersionLabel");
    m_pAboutLine2->setFitToText(true);
    bar->insert(*m_pAboutLine2, u"AboutSerial");
}

void ControlPanel::createFWOverlays()
{
    Widget::create(m_pNotificationOverlay).style(SWL::eAlignTop, "FWOverlayBgBar");
    insert(*m_pNotificationOverlay, u"FWNotification");
    Widget::create(m_pUpdateOverlay).style(SWL::eAlignTop, "FWOverlayBgBar");
    insert(*m_pUpdateOverlay, u"FWNotification");
}

// ---- Start and tabs -------------------------------------------------------------------

void ControlPanel::setStartupTab(const GP::String& name)
{
    GP::String lower = name;
    lower.toLower();
    // Matches without regard to case, and only "channels"; any other name leaves m_nStartupTab as
    // it was.
    if (lower == GP::String(u"channels"))
        m_nStartupTab = eTabChannelSetup;
}

void ControlPanel::init()
{
    // A negative m_nStartupTab means no startup tab was asked for.
    if (m_nStartupTab < 0) {
        m_pTabStack->setTop(0);
        if (getPane() != nullptr)
            getPane()->forceAlign();
        switchToTab(eTabChannelSetup);
    } else {
        m_pTabStack->setTop(m_nStartupTab);
        if (getPane() != nullptr)
            getPane()->forceAlign();
        // Sized after the forced alignment, so the stack fits the page chosen at start.
        m_pTabStack->setSizeToTop();
        switchToTab(static_cast<eTab>(m_nStartupTab));
    }
    // The tab takes input only while the interface is present.
    m_pChannelSetupTab->enableControls(isDeviceConnected());
    if (m_pAboutPanel->isActive())
        onAboutScreenUpdate();
    // A window made hidden watches nothing until it shows.
    if (m_pHost == nullptr || m_pHost->isApplicationVisible())
        onShow();
}

void ControlPanel::switchToTab(eTab tab)
{
    m_pTabStack->setTop(tab);
    // The one info bar moves into whichever page is on top.
    if (SWL::Widget* page = m_pTabStack->getTopWidget())
        page->insert(*m_pInfoBar, u"barInfo");
    m_eCurrentTab = tab;
    m_pBtnChannelSetup->setSelected(tab == eTabChannelSetup);
    m_pChannelSetupTab->setVisible(tab == eTabChannelSetup);
    if (tab == eTabChannelSetup)
        m_pChannelSetupTab->onTabSelection();
    // The content size is recomputed after the next alignment, which setAlign asks for.
    m_bResizePending = true;
    setAlign();
}

void ControlPanel::enableTabSwitching(bool enable)
{
    // The tab button stays enabled while its own tab is the current one.
    m_pBtnChannelSetup->setEnabled(enable || m_eCurrentTab == eTabChannelSetup);
}

void ControlPanel::onChildrenAligned()
{
    Bar::onChildrenAligned();
    // Runs once for each switchToTab, and only when there is a host to take the size.
    if (m_bResizePending && m_pHost != nullptr) {
        m_bResizePending = false;
        m_pTabStack->setSizeToTop();
        const SWL::Margin& mainOuter = m_pMainPanel->getOuterMargin();
        const SWL::Margin& buttonsOuter = m_pButtonPanel->getOuterMargin();
        const SWL::Margin& tabInner = m_pTabPanel->getMargin();
        const SWL::Margin& stackOuter = m_pTabStack->getOuterMargin();
        const SWL::Margin& headerOuter = m_pHeader->getOuterMargin();
        // Width is the button panel and the tab stack side by side, plus the main panel's outer
        // margins, the tab panel's inner margins and each part's outer margins.
        const int width = mainOuter.left + mainOuter.right + m_pButtonPanel->getWidth() + buttonsOuter.left +
                          buttonsOuter.right + tabInner.left + tabInner.right + m_pTabStack->getWidth() +
                          stackOuter.left + stackOuter.right;
        // Height is the header above the tab stack, with the matching margins; the host gets width
        // and height as the content size.
        const int height = mainOuter.top + mainOuter.bottom + m_pHeader->getHeight() + headerOuter.top +
                           headerOuter.bottom + tabInner.top + tabInner.bottom + m_pTabStack->getHeight() +
                           stackOuter.top + stackOuter.bottom;
        m_pHost->setContentSize({width, height});
        m_panelHelp.setArea(width, height);
    }
    // A shown overlay lies over the whole panel.
    for (SWL::Widget* overlay :
         {static_cast<SWL::Widget*>(m_pNotificationOverlay), static_cast<SWL::Widget*>(m_pUpdateOverlay)}) {
        if (overlay->isActive()) {
            // An active overlay covers the panel from its top-left corner at the panel's full
            // size.
            overlay->setPos({0, 0});
            overlay->setSize(getSize());
        }
    }
    if (m_pAboutPanel->isActive() && m_pAboutPanel->getChildCount() > 0) {
        SWL::Widget& child = *m_pAboutPanel->getChild(0);
        // Centres the About panel's first child: the free space is split into margins. Example:
        // dx=101 with zero child margins gives left 50 and right 51.
        const int dx = m_pAboutPanel->getWidth() - child.getWidth();
        const int dy = m_pAboutPanel->getHeight() - child.getHeight();
        const SWL::Margin& co = child.getOuterMargin();
        SWL::Margin m;
        m.left = dx / 2;
        m.top = dy / 2;
        m.right = dx - co.left - co.right - dx / 2;
        m.bottom = dy - co.top - co.bottom - dy / 2;
        m_pAboutPanel->setMargin(m);
        SWL::arrangeChildren(*m_pAboutPanel, SWL::eAlignLeft, 0);
    }
}

// ---- Timer and connection -------------------------------------------------------------

bool ControlPanel::isApplicationVisible() const
{
    return m_pHost == nullptr || m_pHost->isApplicationVisible();
}

void ControlPanel::onTimer()
{
    // Panel help advances only while the application is visible.
    if (isApplicationVisible())
        m_panelHelp.onTimer();
    // The timer is set again only while a tooltip still waits, so it stops by itself.
    if (m_panelHelp.isPending())
        setTimer(kHelpTicks);
}

bool ControlPanel::isDeviceConnected() const
{
    return m_pSettings != nullptr && m_pSettings->isPresent();
}

void ControlPanel::showConnectionState(InfoBar::eState state, InfoBar::eMessageID message)
{
    // Remembered so that setInfoBar can tell a connection error from the page's messages.
    m_eInfoState = state;
    m_eInfoMessage = message;
    // The connection's word wins over a timed message that would return to an older state.
    m_pInfoBar->endTimedMessage();
    m_pInfoBar->setState(state, message, 0);
}

void ControlPanel::onConnectionChanged()
{
    const eConnection before = m_eConnection;
    m_eConnection = m_pSettings != nullptr ? m_pSettings->connection() : eConnection::eAbsent;
    switch (m_eConnection) {
    case eConnection::eAbsent:
        showConnectionState(InfoBar::eStateError, InfoBar::eMsgNotFound);
        break;
    case eConnection::eAccessDenied:
        // The interface is there but may not be opened: say how to fix that.
        showConnectionState(InfoBar::eStateError, InfoBar::eMsgAccessDenied);
        break;
    case eConnection::eNotResponding:
        // Shown for as long as it lasts: not a timed message.
        showConnectionState(InfoBar::eStateError, InfoBar::eMsgNoAnswer);
        break;
    case eConnection::eOpening:
    case eConnection::eConnected:
        // "Connected" is shown only when leaving an error. Example: Opening and then Connected
        // shows it at Opening; the later call leaves the page message as it is.
        if (m_eInfoState == InfoBar::eStateError) {
            showConnectionState(InfoBar::eStateOk, InfoBar::eMsgConnected);
            // Back from silence with the page as it was: the page says its own message again.
            if (before == eConnection::eNotResponding)
                m_pChannelSetupTab->sayPageMessage();
        }
        break;
    }
    // Called on every change, so the tab's SAVE and lock follow presence.
    m_pChannelSetupTab->enableControls(isDeviceConnected());
    updateStatusBlock();
    if (m_pAboutPanel->isActive())
        onAboutScreenUpdate();
}

void ControlPanel::updateStatusBlock()
{
    // The defaults are those for an absent interface.
    const char* word = kTextNotFound;
    const char16_t* look = u"absent";
    switch (m_eConnection) {
    case eConnection::eAbsent:
        break;
    case eConnection::eAccessDenied:
        word = kTextNoAccess;
        look = u"denied";
        break;
    case eConnection::eNotResponding:
        word = kTextNotResponding;
        look = u"silent";
        break;
    case eConnection::eOpening:
        word = kTextConnecting;
        look = u"opening";
        break;
    case eConnection::eConnected:
        word = kTextConnected;
        look = u"connected";
        break;
    }
    // Mark and word share the "connection" attribute, so the skin can colour them alike.
    m_pStatusMark->setAttribute("connection", look);
    m_pStatusWord->setAttribute("connection", look);
    m_pStatusWord->setText(GP::appText(word));
    GP::String firmware;
    GP::String serial;
    // Details appear only when the model has device info; otherwise both lines are cleared. A
    // blank serial number leaves the serial line empty.
    if (const HDL2::USBDeviceInfo* info = m_pSettings != nullptr ? m_pSettings->deviceInfo() : nullptr) {
        firmware = GP::appText(kTextFirmware);
        firmware.appendChar(' ');
        firmware.append(formatFirmwareVersion(info->releaseNumber));
        if (!info->serialNumber.empty()) {
            serial = GP::appText(kTextSerial);
            serial.appendChar(' ');
            serial.append(info->serialNumber);
        }
    }
    m_pFirmware->setText(firmware);
    m_pSerial->setText(serial);
}

void ControlPanel::setInfoBar(InfoBar::eState state, InfoBar::eMessageID message, bool timed)
{
    setInfoBar(state, message, timed, {});
}

void ControlPanel::setInfoBar(InfoBar::eState state, InfoBar::eMessageID message, bool timed, const GP::String& detail)
{
    // The connection messages stay until the connection changes.
    if (m_eInfoState == InfoBar::eStateError)
        return;
    // A timed message does not become the panel's stored state, so that state stays the page's
    // own.
    if (timed) {
        // A timed message returns to the page's own message; it is not the page's state.
        m_pInfoBar->setState(state, message, kTimedMessageTicks, detail);
        return;
    }
    // An untimed message becomes the state that later timed messages return to.
    m_eInfoState = state;
    m_eInfoMessage = message;
    m_pInfoBar->setState(state, message, 0, detail);
}

void ControlPanel::onShow()
{
    m_pChannelSetupTab->setShown(true);
}

void ControlPanel::onHide()
{
    // Hiding during a startup edit cancels the edit before the watch stops.
    if (m_eCurrentTab == eTabChannelSetup && m_pChannelSetupTab->isEditingStartup())
        m_pChannelSetupTab->onCancel();
    m_pChannelSetupTab->setShown(false);
}

void ControlPanel::onDestroy()
{
    // Destroy does the same as hide: it cancels any edit and stops the watch.
    onHide();
}

// ---- About screen ---------------------------------------------------------------------

GP::String ControlPanel::formatFirmwareVersion(unsigned short bcd)
{
    char text[16];
    // The high byte goes before the dot and the low byte follows as two hex digits: 0x0123 gives
    // "1.23" and 0x1005 gives "10.05"; the longest result, "FF.FF", fits in 16 chars.
    std::snprintf(text, sizeof text, "%X.%02X", static_cast<unsigned>(bcd >> 8), static_cast<unsigned>(bcd & 0xFF));
    return ascii(text);
}

void ControlPanel::showAboutScreen()
{
    // Only one overlay at a time; About does nothing while another is up.
    if (m_pAboutPanel->isActive() || m_pNotificationOverlay->isActive() || m_pUpdateOverlay->isActive())
        return;
    // The texts are filled in before the panel is placed over the whole root panel and shown.
    onAboutScreenUpdate();
    m_pAboutPanel->setPos(getPos());
    m_pAboutPanel->setSize(getSize());
    m_pAboutPanel->setAttribute("isSmall", u"false");
    m_pAboutPanel->setActive(true);
}

void ControlPanel::onAboutScreenUpdate()
{
    GP::String line1;
    // A product title, when there is one, is followed by three spaces before "Version ".
    if (m_pHost != nullptr && !m_pHost->getProductTitle().empty())
        line1 = m_pHost->getProductTitle() + u"   ";
    line1.append(GP::appText(kTextVersion));
    if (m_pHost != nullptr)
        line1.append(m_pHost->getVersionText());
    GP::String line2 = GP::appText(kTextNoDevice);
    if (isDeviceConnected()) {
        if (const HDL2::USBDeviceInfo* info = m_pSettings->deviceInfo()) {
            line2 =
                GP::formatMessage(GP::appText(kTextFirmwareDevice).c_str(), formatFirmwareVersion(info->releaseNumber));
            // The serial number goes after the "Device: " text.
            line2.append(info->serialNumber);
        }
    }
    m_pAboutLine1->setText(line1);
    m_pAboutLine2->setText(line2);
}

const GP::String& ControlPanel::getAboutLine1() const
{
    // Returns the label's text, as last set by onAboutScreenUpdate.
    return m_pAboutLine1->getText();
}

const GP::String& ControlPanel::getAboutLine2() const
{
    return m_pAboutLine2->getText();
}

} // namespace KV::DRV::GUI
