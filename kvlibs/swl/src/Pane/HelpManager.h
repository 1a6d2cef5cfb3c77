#pragma once
// Where the pane and the buttons report where the mouse rests and when a button was used;
// the program's tooltips implement it. A help manager is a member of the object that makes
// it, and the pane only points at it, so it has no virtual destructor.

#include "gp/src/Strings/String.h"

#include <map>

namespace KV::SWL {

class Widget;

class HelpManager
{
public:
    enum eGUIEvent
    {
        eButtonClicked = 0
    };

    // Inserts the text under the id, or replaces the text the id already has.
    void addHelpString(unsigned int id, const GP::String& text) { m_helpTexts[id] = text; }
    // Null when the id has no text.
    const GP::String* findHelpString(unsigned int id) const
    {
        auto it = m_helpTexts.find(id);
        return it == m_helpTexts.end() ? nullptr : &it->second;
    }

    virtual void onGUIEvent(eGUIEvent) {}
    // The widget under the mouse (which may be a descendant of the one that carries the
    // help id) and the text of that id.
    virtual void performContextHelpAction(const Widget* widget, const GP::String& text) = 0;
    virtual void resetContextHelpAction() = 0;

protected:
    HelpManager() = default;
    ~HelpManager() = default;

    std::map<unsigned int, GP::String> m_helpTexts;
};

} // namespace KV::SWL
