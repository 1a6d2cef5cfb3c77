#pragma once
// What the control panel needs of the window that holds it.

#include "gp/src/Common/Rect.h"
#include "gp/src/Strings/String.h"

namespace KV::DRV::GUI {

class PanelHost
{
public:
    // False while the application is hidden: then the panel reads nothing from the
    // interface.
    virtual bool isApplicationVisible() const = 0;
    // The size the window's content area must take to show the whole panel.
    virtual void setContentSize(GP::Point size) = 0;
    // The program's version, for the about screen.
    virtual GP::String getVersionText() const = 0;
    // The program's full name, the same as its window title, heading the about screen.
    virtual GP::String getProductTitle() const { return {}; }

protected:
    ~PanelHost() = default;
};

} // namespace KV::DRV::GUI
