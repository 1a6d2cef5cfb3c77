#pragma once
// A widget tree in a modal dialog. Without a size in the creation record the dialog takes
// its root widget's size (400 x 100 for a root that has none yet).

#include "swl/src/Window/Window.h"
#include "uia/src/Windows/Dialog.h"

namespace KV::SWL {

class Dialog : public Window<UIA::Dialog>
{
public:
    static constexpr int kDefaultWidth = 400;
    static constexpr int kDefaultHeight = 100;

    // Restyles and realigns the whole tree on the next tick.
    virtual void refresh();
    // Runs the dialog modally and returns what endDialog was given.
    int doDialog(const UIA::Dialog::CreateData& data) override;
};

} // namespace KV::SWL
