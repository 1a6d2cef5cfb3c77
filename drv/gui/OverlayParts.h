#pragma once
// Building blocks the two firmware overlays share.

#include "swl/src/Controls/Button.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"

namespace KV::DRV::GUI::Overlay {

SWL::Bar& addBar(SWL::Widget& parent, const char16_t* id, const char* styleName, SWL::eWidgetAlignment alignment,
                 bool breadthMaxAndLengthByExtent);
// english: shown translated; empty for a label filled later.
SWL::Label& addLabel(SWL::Widget& parent, const char16_t* id, const char* english, const char* styleName);
SWL::Button& addButton(SWL::Widget& parent, const char16_t* id, const char* english);

// The header, the device name and the two version labels that both overlays show.
struct tCommon
{
    SWL::Bar* content = nullptr;
    SWL::Label* currentVersion = nullptr;
    SWL::Label* newVersion = nullptr;
};
// The content bar with its header and headline.
SWL::Bar& addContent(SWL::Widget& overlay, const char* headline);
// The device name and the two version labels, appended to the content bar.
void addVersionBlock(SWL::Bar& content, tCommon& common);

} // namespace KV::DRV::GUI::Overlay
