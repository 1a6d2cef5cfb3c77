#pragma once
// Translations of the English texts written in the code, read from GNU gettext message
// catalogues ("MO" files). The language is chosen once per process and is one of six codes:
// "ENG", "DEU", "FRA", "ITA", "SPA", "JPN". A domain's catalogue lives in the bundle at
// Resources/locale/<code>/<domain>.mo.
//
// Catalogues are outside input: every count, offset and length is checked against the file
// before use, and a catalogue with any fault loads nothing, so the English texts stay.

#include "gp/src/Storage/IStorage.h"
#include "gp/src/Strings/CharSequence.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace KV::GP {

class GetTextLoader
{
public:
    // The chosen language; a first byte of 0 or 1 means that no catalogue is loaded.
    static char s_Locale[16];
    // The bundle folder whose Resources/ hold the catalogues; empty: the running program's.
    static std::string s_hInstance;

    // Chooses the language: from `language` when given and not empty, else from the user's
    // preferred languages (the first one we have a code for; English ends the search).
    static void initLocale(const std::string& bundleFolder, const char* language);
    // The code for a language text: only its first two characters count, in either case.
    static const char* mapLanguageCode(std::string_view language);
    // The user's preferred languages, most wanted first (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
    static std::vector<std::string> getPreferredLanguages();

    // Loads Resources/locale/<code>/<name>.mo of the bundle (no code: Resources/<name>.mo).
    bool loadLocaleDomain(const char* name, const char* code);
    // Reads a whole catalogue from the storage's current position.
    bool loadDomain(IStorage& storage);
    // Reads a catalogue from its bytes. True when it was valid; otherwise nothing changes.
    bool loadCatalogue(std::string_view bytes);

    // The translation, or the text itself when the catalogue has none.
    CharSequence<char> getLoadedText(const char* text) const;
    CharSequence<char> getLoadedText(std::string_view text) const;
    std::size_t size() const noexcept { return m_texts.size(); }

    // Catalogues larger than this are refused rather than read into memory.
    static constexpr std::size_t kMaxCatalogueSize = 64u << 20;

private:
    std::map<std::string, std::string, std::less<>> m_texts;
};

} // namespace KV::GP
