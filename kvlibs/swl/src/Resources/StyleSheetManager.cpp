#include "swl/src/Resources/StyleSheetManager.h"

#include "swl/src/Resources/ManagerContainer.h"

namespace KV::SWL {

StyleSheetManager::StyleSheetManager(ManagerContainer& container) : m_container(container)
{
    m_sheets.emplace_back();
    StyleSheet& sheet = m_sheets.front().sheet;
    // The resolver first: the basic rules' derived fonts and pictures come from it.
    sheet.setResourceResolver(&container);
    sheet.createDirect(StyleSheet::s_pBasicStyleSheet, false);
    StyleSheet::setDefault(&sheet);
}

StyleSheetManager::~StyleSheetManager()
{
    if (StyleSheet::getDefault() == &m_sheets.front().sheet)
        StyleSheet::setDefault(nullptr);
}

StyleSheetManager* StyleSheetManager::get()
{
    ManagerContainer* container = ManagerContainer::get();
    return container != nullptr ? &container->getStyleSheetManager() : nullptr;
}

bool StyleSheetManager::loadDefault(const std::string& name)
{
    tNamedSheet& entry = m_sheets.front();
    if (entry.strName == name)
        return m_bDefaultLoaded;
    // The name is taken even when loading fails, so a broken sheet is parsed and reported
    // once, not on every call.
    entry.strName = name;
    m_bDefaultLoaded = false;

    const std::string path = m_container.findResource(name, ManagerContainer::kStyleSheets);
    std::shared_ptr<GP::FileStream> stream = ManagerContainer::openFound(path);
    if (!stream) {
        m_container.reportOnce(std::string(ManagerContainer::s_pResTypePath[ManagerContainer::kStyleSheets]) + "/" +
                               name + ": style sheet not found; the built-in styles stay in use");
        return false;
    }
    // Parse on the side: a failed parse must not empty the sheet widgets are styled by.
    StyleParser parser;
    if (!parser.processStream(*stream)) {
        const StyleParser::tDiagnostic& error = parser.getError();
        m_container.reportOnce(path + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " +
                               error.message);
        return false;
    }
    entry.sheet.clear();
    entry.sheet.addParsedRules(parser);
    m_bDefaultLoaded = true;
    return true;
}

} // namespace KV::SWL
