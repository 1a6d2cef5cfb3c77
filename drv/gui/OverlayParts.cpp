/*
 * Builds the parts that the firmware overlays share. Each helper creates a control with
 * SWL::Widget::create, styles it, inserts it into the parent under the given id and returns a
 * reference, so callers can keep pointers to it. addContent makes the top-aligned content bar and
 * its left-aligned header with the headline. addVersionBlock takes that bar, appends the
 * device-name and version bars, and records the bar and the two empty version labels in tCommon so
 * they can be filled later.
 */
#include "drv/gui/OverlayParts.h"

#include "gp/src/Translation/GetTextDomain.h"

namespace KV::DRV::GUI::Overlay {

namespace {
constexpr const char* kTextDeviceName = "Corvid Deck";
}

SWL::Bar& addBar(SWL::Widget& parent, const char16_t* id, const char* styleName, SWL::eWidgetAlignment alignment,
                 bool breadthMaxAndLengthByExtent)
{
    SWL::Bar* bar = nullptr;
    SWL::Widget::create(bar).style(alignment, styleName);
    // Only when asked does the bar take full breadth and size its length to its content;
    // addContent's bars pass false.
    if (breadthMaxAndLengthByExtent)
        bar->styleBreadthMaxAndLengthByExtent();
    parent.insert(*bar, id);
    return *bar;
}

SWL::Label& addLabel(SWL::Widget& parent, const char16_t* id, const char* english, const char* styleName)
{
    SWL::Label* label = nullptr;
    // An empty english string gives an empty label instead of a translation lookup, for labels
    // that are filled later.
    SWL::Widget::create(label).style(*english != 0 ? GP::appText(english) : GP::String(), styleName);
    label->setFitToText(true);
    parent.insert(*label, id);
    return *label;
}

SWL::Button& addButton(SWL::Widget& parent, const char16_t* id, const char* english)
{
    SWL::Button* button = nullptr;
    SWL::Widget::create(button).style(GP::appText(english));
    button->setFitToText(true);
    parent.insert(*button, id);
    return *button;
}

SWL::Bar& addContent(SWL::Widget& overlay, const char* headline)
{
    SWL::Bar& content = addBar(overlay, u"FWOverlayContent", "FWOverlayContentBar", SWL::eAlignTop, false);
    content.styleLengthByExtent();
    SWL::Bar& header = addBar(content, u"Header", "HeaderBar", SWL::eAlignLeft, false);
    addLabel(header, u"Headline", headline, "HeadlineLabel");
    return content;
}

void addVersionBlock(SWL::Bar& content, tCommon& common)
{
    SWL::Bar& info2 = addBar(content, u"Info2", "InfoBar", SWL::eAlignTop, true);
    SWL::Bar& name = addBar(info2, u"DeviceName", "DeviceNameBar", SWL::eAlignRight, true);
    addLabel(name, u"labelDeviceName", kTextDeviceName, "DeviceLabel");
    SWL::Bar& version = addBar(info2, u"Version", "BarVersion", SWL::eAlignLeft, true);
    // Both version labels start empty; their texts are set later through tCommon.
    common.currentVersion = &addLabel(version, u"FWCurrent", "", "VersionLabel");
    common.newVersion = &addLabel(version, u"FWNew", "", "VersionLabel");
    common.content = &content;
}

} // namespace KV::DRV::GUI::Overlay
