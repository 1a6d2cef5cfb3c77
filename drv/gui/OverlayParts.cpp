#include "drv/gui/OverlayParts.h"

namespace KV::DRV::GUI::Overlay {

namespace {
constexpr const char16_t* kTextDeviceName = u"Corvid Deck";
}

SWL::Bar& addBar(SWL::Widget& parent, const char16_t* id, const char* styleName, SWL::eWidgetAlignment alignment,
                 bool breadthMaxAndLengthByExtent)
{
    SWL::Bar* bar = nullptr;
    SWL::Widget::create(bar).style(alignment, styleName);
    if (breadthMaxAndLengthByExtent)
        bar->styleBreathMaxAndLengthByExtent();
    parent.insert(*bar, id);
    return *bar;
}

SWL::Label& addLabel(SWL::Widget& parent, const char16_t* id, const char16_t* text, const char* styleName)
{
    SWL::Label* label = nullptr;
    SWL::Widget::create(label).style(text, styleName);
    label->setFitToText(true);
    parent.insert(*label, id);
    return *label;
}

SWL::Button& addButton(SWL::Widget& parent, const char16_t* id, const char16_t* text)
{
    SWL::Button* button = nullptr;
    SWL::Widget::create(button).style(text);
    button->setFitToText(true);
    parent.insert(*button, id);
    return *button;
}

SWL::Bar& addContent(SWL::Widget& overlay, const char16_t* headline)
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
    common.currentVersion = &addLabel(version, u"FWCurrent", u"", "VersionLabel");
    common.newVersion = &addLabel(version, u"FWNew", u"", "VersionLabel");
    common.content = &content;
}

} // namespace KV::DRV::GUI::Overlay
