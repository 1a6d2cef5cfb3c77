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
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

    // The translation, or the text itself when the catalogue has none. A text loaded later
    // wins over the same text of an earlier catalogue.
    CharSequence<char> getLoadedText(const char* text) const;
    CharSequence<char> getLoadedText(std::string_view text) const;
    // The number of translations loaded (the header entry and empty translations not counted).
    std::size_t size() const noexcept { return m_uSize; }

    // Catalogues larger than this are refused rather than read into memory.
    static constexpr std::size_t kMaxCatalogueSize = 64u << 20;

private:
    // One validated catalogue. Its tables are checked whole when it loads; lookups then go
    // through the catalogue's own hash table, or a map made at load when it has none.
    struct tCatalogue
    {
        std::shared_ptr<const void> holder; // keeps the bytes alive (a mapping or a copy)
        std::string_view bytes;
        bool swapped = false; // written in the other byte order than ours
        std::uint32_t count = 0;
        std::uint32_t sources = 0;
        std::uint32_t translations = 0;
        std::uint32_t hashSize = 0;
        std::uint32_t hashTable = 0;
        std::map<std::string_view, std::string_view, std::less<>> texts; // without a hash table

        std::uint32_t word(std::uint64_t at) const; // `at` was checked to lie inside
        std::string_view string(std::uint32_t table, std::uint32_t i) const;
        bool find(std::string_view text, std::string_view& translation) const;
    };

    bool addCatalogue(std::shared_ptr<const void> holder, std::string_view bytes);

    std::vector<tCatalogue> m_catalogues; // the newest last
    std::size_t m_uSize = 0;
};

} // namespace KV::GP
