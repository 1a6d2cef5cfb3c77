#pragma once
// The application's menu bar: "File" with the start-up switches and Quit, "View" with the
// tooltip switch, "Help" with the manuals, the maker's web pages and the about screen.

#include "gp/src/Files/FileName.h"
#include "uia/src/Menus/HMenu.h"

#include <vector>

namespace KV {

namespace UIA {
struct CommandUpdateEventData;
}

// Builds the bar into `bar` (a bar it named before is disposed first): one item of the
// manuals submenu per document, in list order, with the ids from the first document command
// up. The submenu is there even without documents. False when a menu could not be made;
// whatever was made is destroyed again.
bool buildControlPanelMenuBar(UIA::HMenuBar& bar, const std::vector<GP::FileName>& helpDocuments);

// The check mark of auto start, start hidden or tooltips, from what is stored now. False
// for any other command.
bool updateStartupCheckMark(UIA::CommandUpdateEventData& update);

} // namespace KV
