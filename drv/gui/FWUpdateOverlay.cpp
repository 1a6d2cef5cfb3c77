/*
 * Builds the firmware update panel from the shared overlay parts. It holds a headline, the version
 * labels, and three text rows for progress, message and warning, each in a bar of its own. Below
 * them are Cancel, Upgrade and Exit. The progress text is set here, while the message and warning
 * start empty for a caller to fill through the getters. Cancel and Exit both only hide the panel.
 */
#include "drv/gui/FWUpdateOverlay.h"

#include "drv/gui/OverlayParts.h"
#include "gp/src/Translation/GetTextDomain.h"

namespace KV::DRV::GUI {

namespace {
// The panel's texts in English; shown translated.
constexpr const char* kTextHeadline = GP::markText("KV Firmware Flash Tool 1.0");
constexpr const char* kTextProgress = GP::markText("Firmware update in progress...");
constexpr const char* kTextCancel = GP::markText("Cancel");
constexpr const char* kTextUpgrade = GP::markText("Upgrade");
constexpr const char* kTextExit = GP::markText("Exit");
} // namespace

FWUpdateOverlay::FWUpdateOverlay()
{
    using namespace Overlay;
    SWL::Bar& content = addContent(*this, kTextHeadline);
    tCommon common;
    // addVersionBlock puts the two labels it creates into the local common, so their pointers are
    // copied out.
    addVersionBlock(content, common);
    m_pCurrentVersion = common.currentVersion;
    m_pNewVersion = common.newVersion;

    m_pProgressBar = &addBar(content, u"Progress", "BarProgress", SWL::eAlignLeft, true);
    m_pProgress = &addLabel(*m_pProgressBar, u"labelProgress", kTextProgress, "ProgressLabel");
    m_pMessageBar = &addBar(content, u"Message", "BarMessage", SWL::eAlignLeft, true);
    // Empty until a caller sets text through getMessageLabel; the warning label below starts the
    // same way.
    m_pMessage = &addLabel(*m_pMessageBar, u"labelMessage", "", "MessageLabel");
    m_pWarningBar = &addBar(content, u"Warning", "BarWarning", SWL::eAlignLeft, true);
    m_pWarning = &addLabel(*m_pWarningBar, u"labelWarning", "", "WarningLabel");

    m_pButtons = &addBar(content, u"Buttons", "BarButtons", SWL::eAlignLeft, true);
    m_pBtnCancel = &addButton(*m_pButtons, u"btnCancel", kTextCancel);
    m_pBtnCancel->setClickSignal([this](const SWL::Button::tSignalData*) { onCancel(); });
    m_pBtnUpgrade = &addButton(*m_pButtons, u"btnUpgrade", kTextUpgrade);
    m_pBtnExit = &addButton(*m_pButtons, u"btnExit", kTextExit);
    // Exit shares Cancel's handler, so the two buttons differ only in text and name.
    m_pBtnExit->setClickSignal([this](const SWL::Button::tSignalData*) { onCancel(); });

    setFlags(kFlagFree, true);
    setActive(false);
}

void FWUpdateOverlay::onCancel()
{
    // Hiding is all it does.
    setActive(false);
}

} // namespace KV::DRV::GUI
