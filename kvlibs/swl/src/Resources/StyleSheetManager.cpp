/*
 * Keeps the library's style sheets: the constructor makes the first sheet, filled with the basic
 * rules, StyleSheet's default, and loadDefault later replaces its rules with a named file's. It
 * tries each place findResourceEverywhere returns, in order, and then the program's fallback text.
 * Each problem goes into m_problems and through the container's reportOnce, and m_eSource records
 * which source won.
 */
#include "swl/src/Resources/StyleSheetManager.h"

#include "swl/src/Resources/ResourceManager.h"

namespace KV::SWL {

StyleSheetManager::StyleSheetManager(ResourceManager& container) : m_container(container)
{
    // The list starts with exactly this one entry, and every other method reaches the default
    // sheet through front().
    m_sheets.emplace_back();
    StyleSheet& sheet = m_sheets.front().sheet;
    // The resolver first: the basic rules' derived fonts and pictures come from it.
    sheet.setResourceResolver(&container);
    sheet.createDirect(StyleSheet::s_pBasicStyleSheet, false);
    StyleSheet::setDefault(&sheet);
}

StyleSheetManager::~StyleSheetManager()
{
    // Cleared only when it still points at this sheet, so a default installed meanwhile elsewhere
    // is left alone.
    if (StyleSheet::getDefault() == &m_sheets.front().sheet)
        StyleSheet::setDefault(nullptr);
}

StyleSheetManager* StyleSheetManager::get()
{
    ResourceManager* container = ResourceManager::get();
    return container != nullptr ? &container->getStyleSheetManager() : nullptr;
}

bool StyleSheetManager::loadDefault(const std::string& name)
{
    tNamedSheet& entry = m_sheets.front();
    // A repeated name answers from the last attempt, without searching or reporting again.
    if (entry.strName == name)
        return m_bDefaultLoaded;
    // The name is taken even when loading fails, so a broken sheet is parsed and reported
    // once, not on every call.
    entry.strName = name;
    m_bDefaultLoaded = false;
    m_eSource = kSourceNone;
    m_problems.clear();

    const auto report = [this](const std::string& line) {
        m_problems.push_back(line);
        m_container.reportOnce(line);
    };
    const std::vector<ResourceManager::tFound> places =
        m_container.findResourceEverywhere(name, ResourceManager::kStyleSheets);
    bool skinFailed = false;
    // A place that cannot be opened or parsed is reported and the next one tried; skinFailed
    // remembers whether any skin copy was passed over.
    for (const ResourceManager::tFound& place : places) {
        std::shared_ptr<GP::FileStream> stream = ResourceManager::openFound(place.path);
        if (!stream) {
            report(place.path + ": cannot be opened");
            skinFailed = skinFailed || place.skin;
            continue;
        }
        // Parse on the side: a failed parse must not empty the sheet widgets are styled by.
        StyleParser parser;
        if (!parser.processStream(*stream)) {
            const StyleParser::tDiagnostic& error = parser.getError();
            report(place.path + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " +
                   error.message);
            skinFailed = skinFailed || place.skin;
            continue;
        }
        entry.sheet.clear();
        entry.sheet.addParsedRules(parser);
        m_bDefaultLoaded = true;
        // With no earlier problem the source is kSourceFirst; a skin copy failing to parse
        // followed by an installed copy that parses gives kSourceInstalled.
        m_eSource = m_problems.empty() ? kSourceFirst : (skinFailed && !place.skin ? kSourceInstalled : kSourceFirst);
        return true;
    }
    if (places.empty())
        report(std::string(ResourceManager::s_pResTypePath[ResourceManager::kStyleSheets]) + "/" + name +
               (m_pFallback != nullptr ? ": style sheet not found"
                                       : ": style sheet not found; the built-in styles stay in use"));
    // Here no place parsed: the sheet keeps what it held unless the fallback parses, and false is
    // returned even then, since the named file is not loaded.
    if (m_pFallback != nullptr) {
        StyleParser parser;
        const char* text = m_pFallback;
        if (parser.processBuffer(text, text + std::char_traits<char>::length(text))) {
            entry.sheet.clear();
            entry.sheet.addParsedRules(parser);
            m_eSource = kSourceFallback;
            m_container.reportOnce("style sheets: the program's plain built-in look is used");
            return false;
        }
    }
    return false;
}

} // namespace KV::SWL
