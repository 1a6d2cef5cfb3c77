#pragma once
// The style sheets of the running library. The first sheet is the default one: it starts
// with the built-in basic rules and is replaced as a whole by loadDefault. A skin's sheet that
// does not parse gives way to the installed one, and an installed one that does not parse to
// the program's own fallback sheet (when it gave one), so widgets always keep a usable look;
// every error is reported once on stderr as FILE:LINE:COLUMN and kept for the program to show.

#include "swl/src/Style/StyleSheet.h"

#include "gp/src/Strings/CharSequence.h"

#include <list>
#include <string>
#include <vector>

namespace KV::SWL {

class ResourceManager;

class StyleSheetManager
{
public:
    struct tNamedSheet
    {
        std::string strName;
        StyleSheet sheet;
    };

    // Makes the default sheet (with the basic rules) the one StyleSheet::getDefault() serves.
    explicit StyleSheetManager(ResourceManager& container);
    ~StyleSheetManager();
    StyleSheetManager(const StyleSheetManager&) = delete;
    StyleSheetManager& operator=(const StyleSheetManager&) = delete;

    // The running library's manager; null outside init/deInit.
    static StyleSheetManager* get();

    // Loads "stylesheets/<name>" into the default sheet, unless that name is loaded already.
    // True when the sheet now holds that file's rules.
    bool loadDefault(const std::string& name);

    // A small sheet of the program's own, used when no sheet of the name parses: it should
    // show every text and control plainly. Without one the basic rules stay.
    void setFallbackStyleSheet(const char* text) noexcept { m_pFallback = text; }

    // Where the last loadDefault's sheet came from, and why earlier places were passed over.
    enum eSource
    {
        kSourceNone,      // nothing loaded: the basic rules (or nothing was asked yet)
        kSourceFirst,     // the first place that holds the sheet (a skin's or the installed one)
        kSourceInstalled, // the installed sheet, because the skin's was broken
        kSourceFallback,  // the program's fallback sheet, because no file parsed
    };
    eSource getDefaultSource() const noexcept { return m_eSource; }
    // One line per sheet passed over, as on stderr ("FILE:LINE:COLUMN: message").
    const std::vector<std::string>& getLoadProblems() const noexcept { return m_problems; }

    const StyleSheet& getDefaultStyleSheet() const noexcept { return m_sheets.front().sheet; }
    const std::string& getDefaultStyleSheetName() const noexcept { return m_sheets.front().strName; }
    const std::list<tNamedSheet>& getStyleSheets() const noexcept { return m_sheets; }

private:
    ResourceManager& m_container;
    std::list<tNamedSheet> m_sheets; // never empty; the first is the default sheet
    bool m_bDefaultLoaded = false;   // the default sheet holds its named file's rules
    const char* m_pFallback = nullptr;
    eSource m_eSource = kSourceNone;
    std::vector<std::string> m_problems;
};

} // namespace KV::SWL
