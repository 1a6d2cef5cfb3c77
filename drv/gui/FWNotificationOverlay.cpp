/*
 * Builds the firmware notice from the shared overlay parts: a headline, an info text, the current
 * and new version labels, and a row with the suppress switch, its label and OK. The version labels
 * and the switch are kept so their getters can reach them. OK runs m_fnOK if one is set and then
 * hides the overlay.
 */
#include "drv/gui/FWNotificationOverlay.h"

#include "drv/gui/OverlayParts.h"
#include "gp/src/Translation/GetTextDomain.h"

namespace KV::DRV::GUI {

namespace {
// The notice's texts in English; shown translated.
constexpr const char* kTextHeadline = GP::markText("Firmware Update available");
constexpr const char* kTextInfo = GP::markText(
    "A newer firmware for your device is available. To update your device,\nselect the <Update FW> Button inside "
    "the Control Panel\nor ...");
constexpr const char* kTextSuppress = GP::markText("Do not display this message again");
constexpr const char* kTextOK = GP::markText("OK");
} // namespace

FWNotificationOverlay::FWNotificationOverlay()
{
    using namespace Overlay;
    SWL::Bar& content = addContent(*this, kTextHeadline);
    SWL::Bar& info = addBar(content, u"Info", "BarInfo", SWL::eAlignLeft, true);
    addLabel(info, u"InfoText", kTextInfo, "InfoLabel");
    tCommon common;
    addVersionBlock(content, common);
    // addVersionBlock puts the two labels it creates into common, which is local, so their
    // pointers are copied out here.
    m_pCurrentVersion = common.currentVersion;
    m_pNewVersion = common.newVersion;

    SWL::Bar& buttons = addBar(content, u"Buttons", "BarButtons", SWL::eAlignLeft, true);
    Widget::create(m_pSuppress).style({}, 0, 2, "NotificationCheckbox");
    buttons.insert(*m_pSuppress, u"swSuppressNotification");
    addLabel(buttons, u"Label", kTextSuppress, "SwitcherLabel");
    addButton(buttons, u"btnOK", kTextOK).setClickSignal([this](const SWL::Button::tSignalData*) { onOK(); });

    setFlags(kFlagFree, true);
    // Starts hidden; nothing in the constructor shows it.
    setActive(false);
}

void FWNotificationOverlay::onOK()
{
    // The callback runs while the overlay is still active and is skipped when unset.
    if (m_fnOK)
        m_fnOK();
    setActive(false);
}

} // namespace KV::DRV::GUI
