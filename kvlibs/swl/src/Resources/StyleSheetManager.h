#pragma once
// The style sheets of the running library. The first sheet is the default one: it starts
// with the built-in basic rules and is replaced as a whole by loadDefault. A named sheet that
// is missing or does not parse leaves the default sheet as it was, so widgets always keep a
// usable look; the first error is reported once on stderr as FILE:LINE:COLUMN.

#include "swl/src/Style/StyleSheet.h"

#include "gp/src/Strings/CharSequence.h"

#include <list>
#include <string>

namespace KV::SWL {

class ManagerContainer;

class StyleSheetManager
{
public:
    struct tNamedSheet
    {
        std::string strName;
        StyleSheet sheet;
    };

    // Makes the default sheet (with the basic rules) the one StyleSheet::getDefault() serves.
    explicit StyleSheetManager(ManagerContainer& container);
    ~StyleSheetManager();
    StyleSheetManager(const StyleSheetManager&) = delete;
    StyleSheetManager& operator=(const StyleSheetManager&) = delete;

    // The running library's manager; null outside init/deInit.
    static StyleSheetManager* get();

    // Loads "stylesheets/<name>" into the default sheet, unless that name is loaded already.
    // True when the sheet now holds that file's rules.
    bool loadDefault(const std::string& name);

    const StyleSheet& getDefaultStyleSheet() const noexcept { return m_sheets.front().sheet; }
    const std::string& getDefaultStyleSheetName() const noexcept { return m_sheets.front().strName; }
    const std::list<tNamedSheet>& getStyleSheets() const noexcept { return m_sheets; }

private:
    ManagerContainer& m_container;
    std::list<tNamedSheet> m_sheets;  // never empty; the first is the default sheet
    bool m_bDefaultLoaded = false;    // the default sheet holds its named file's rules
};

} // namespace KV::SWL
