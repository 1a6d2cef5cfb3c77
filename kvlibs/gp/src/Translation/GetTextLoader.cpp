#include "gp/src/Translation/GetTextLoader.h"

#include "gp/src/Files/FileManager.h"
#include "gp/src/Files/PlatformFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>

namespace KV::GP {

char GetTextLoader::s_Locale[16] = {};
std::string GetTextLoader::s_hInstance;

namespace {

constexpr std::uint32_t kMagic = 0x950412DE;
constexpr std::uint32_t kMagicSwapped = 0xDE120495;

// Letters only in ASCII: the C library's toupper is undefined for the bytes of UTF-8.
char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// A word of the catalogue at `p`, which the caller checked to lie inside. Read whole and
// swapped when the file's byte order is not ours, so the table checks below compile to plain
// loads the compiler can vectorise.
template <bool kSwap>
inline std::uint32_t loadWord(const char* p) noexcept
{
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    if constexpr (kSwap)
        value = __builtin_bswap32(value);
    return value;
}

inline std::uint32_t readWord(std::string_view bytes, std::uint64_t at, bool swapped) noexcept
{
    return swapped ? loadWord<true>(bytes.data() + at) : loadWord<false>(bytes.data() + at);
}

// A table entry as one number: its length in the low half, its offset in the high half.
template <bool kSwap>
inline std::uint64_t loadEntry(const char* p) noexcept
{
    return std::uint64_t(loadWord<kSwap>(p)) | std::uint64_t(loadWord<kSwap>(p + 4)) << 32;
}

// The catalogue's tables, checked in one pass without a branch per entry, which the compiler
// turns into a few vector instructions per entry: a bad catalogue is rare, and refusing it may
// cost as much as accepting a good one. Every string lies inside the file with room for the 0
// byte that ends it (a catalogue cut short loses that first); `usable` counts the entries with
// both a source and a translation. Every hash slot is empty or names an entry; `hashUsable`
// says whether they all do.
//
// The comparisons are subtractions in 64 bits, where no sum of 32-bit words can wrap: the top
// bit of `limit - x` is set exactly when x > limit, so OR-ing them all tells whether any was.
struct tTableCheck
{
    bool stringsInside = false;
    bool hashUsable = false;
    std::size_t usable = 0;
};

template <bool kSwap>
tTableCheck checkTables(std::string_view bytes, std::uint32_t count, std::uint32_t sources, std::uint32_t translations,
                        std::uint32_t hashSize, std::uint32_t hashTable)
{
    constexpr std::uint64_t kLow = 0xFFFFFFFFu;
    tTableCheck result;
    const std::uint64_t lastByte = bytes.size() - 1;
    const char* const s = bytes.data() + sources;
    const char* const t = bytes.data() + translations;
    std::uint64_t over = 0;
    std::uint64_t empty = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t source = loadEntry<kSwap>(s + 8 * i);
        const std::uint64_t translation = loadEntry<kSwap>(t + 8 * i);
        over |=
            (lastByte - ((source & kLow) + (source >> 32))) | (lastByte - ((translation & kLow) + (translation >> 32)));
        empty += (((source & kLow) - 1) | ((translation & kLow) - 1)) >> 63;
    }
    result.stringsInside = over >> 63 == 0;
    result.usable = std::size_t(count - empty);
    if (hashSize > 2 && count > 0 && std::uint64_t(hashTable) + 4u * std::uint64_t(hashSize) <= bytes.size()) {
        const char* const h = bytes.data() + hashTable;
        std::uint64_t beyond = 0;
        for (std::size_t slot = 0; slot < hashSize; ++slot)
            beyond |= std::uint64_t(count) - loadWord<kSwap>(h + 4 * slot);
        result.hashUsable = beyond >> 63 == 0;
    }
    return result;
}

// The hash function of GNU gettext's catalogue tables.
std::uint32_t hashText(std::string_view text)
{
    std::uint32_t value = 0;
    for (const unsigned char c : text) {
        value = (value << 4) + c;
        const std::uint32_t high = value & 0xF0000000u;
        if (high != 0) {
            value ^= high >> 24;
            value ^= high;
        }
    }
    return value;
}

} // namespace

const char* GetTextLoader::mapLanguageCode(std::string_view language)
{
    if (language.size() < 2)
        return "ENG";
    const char a = asciiUpper(language[0]);
    const char b = asciiUpper(language[1]);
    if (a == 'J' && (b == 'A' || b == 'P'))
        return "JPN";
    if (a == 'F' && b == 'R')
        return "FRA";
    if (a == 'D' && b == 'E')
        return "DEU";
    if (a == 'I' && b == 'T')
        return "ITA";
    if (a == 'E' && b == 'S')
        return "SPA";
    if (a == 'S' && b == 'P')
        return "SPA";
    return "ENG";
}

void GetTextLoader::initLocale(const std::string& bundleFolder, const char* language)
{
    s_hInstance = bundleFolder;
    const char* code = "ENG";
    if (language != nullptr && language[0] != 0) {
        code = mapLanguageCode(language);
    } else {
        // The first preferred language we translate to wins; English, "C" and "POSIX" mean
        // the user wants the texts as written.
        for (const std::string& preferred : getPreferredLanguages()) {
            if (preferred.starts_with("en") || preferred == "C" || preferred == "POSIX" || preferred.starts_with("C."))
                break;
            const char* mapped = mapLanguageCode(preferred);
            if (std::strcmp(mapped, "ENG") != 0) {
                code = mapped;
                break;
            }
        }
    }
    std::memset(s_Locale, 0, sizeof s_Locale);
    std::strncpy(s_Locale, code, sizeof s_Locale - 1);
    if (s_Locale[0] == 0)
        s_Locale[0] = 1;
}

inline std::uint32_t GetTextLoader::tCatalogue::word(std::uint64_t at) const
{
    return readWord(bytes, at, swapped);
}

// String i of a table, up to its first 0 byte (a plural entry's forms are 0-separated; only
// the first counts). Its place was checked when the catalogue loaded.
std::string_view GetTextLoader::tCatalogue::string(std::uint32_t table, std::uint32_t i) const
{
    const std::uint64_t entry = std::uint64_t(table) + 8u * std::uint64_t(i);
    const std::string_view text = bytes.substr(word(entry + 4), word(entry));
    return text.substr(0, text.find('\0'));
}

bool GetTextLoader::tCatalogue::find(std::string_view text, std::string_view& translation) const
{
    std::uint32_t index = 0;
    if (hashSize == 0) {
        const auto found = texts.find(text);
        if (found == texts.end())
            return false;
        translation = found->second;
        return true;
    }
    const std::uint32_t hash = hashText(text);
    std::uint32_t slot = hash % hashSize;
    const std::uint32_t step = 1 + hash % (hashSize - 2);
    // Every slot once at most, so a table with no empty slot cannot loop.
    for (std::uint32_t probes = 0; probes < hashSize; ++probes) {
        index = word(std::uint64_t(hashTable) + 4u * slot);
        if (index == 0)
            return false;
        --index; // checked below the count at load
        if (string(sources, index) == text) {
            translation = string(translations, index);
            return !translation.empty();
        }
        slot = slot >= hashSize - step ? slot - (hashSize - step) : slot + step;
    }
    return false;
}

bool GetTextLoader::addCatalogue(std::shared_ptr<const void> holder, std::string_view bytes)
{
    tCatalogue catalogue;
    catalogue.holder = std::move(holder);
    catalogue.bytes = bytes;
    if (bytes.size() < 28)
        return false;
    const std::uint32_t magic = readWord(bytes, 0, false);
    if (magic == kMagicSwapped)
        catalogue.swapped = true;
    else if (magic != kMagic)
        return false;
    if (catalogue.word(4) != 0)
        return false;
    catalogue.count = catalogue.word(8);
    catalogue.sources = catalogue.word(12);
    catalogue.translations = catalogue.word(16);
    catalogue.hashSize = catalogue.word(20);
    catalogue.hashTable = catalogue.word(24);
    const std::uint64_t size = bytes.size();
    const std::uint64_t tableBytes = 8u * std::uint64_t(catalogue.count);
    if (std::uint64_t(catalogue.sources) + tableBytes > size ||
        std::uint64_t(catalogue.translations) + tableBytes > size)
        return false;

    // A catalogue without a usable hash table is looked up through a map.
    const tTableCheck check = catalogue.swapped
                                  ? checkTables<true>(bytes, catalogue.count, catalogue.sources, catalogue.translations,
                                                      catalogue.hashSize, catalogue.hashTable)
                                  : checkTables<false>(bytes, catalogue.count, catalogue.sources,
                                                       catalogue.translations, catalogue.hashSize, catalogue.hashTable);
    if (!check.stringsInside)
        return false;
    const bool hashUsable = check.hashUsable;
    const std::size_t usable = check.usable;
    if (!hashUsable) {
        catalogue.hashSize = 0;
        for (std::uint32_t i = 0; i < catalogue.count; ++i) {
            const std::string_view source = catalogue.string(catalogue.sources, i);
            const std::string_view translation = catalogue.string(catalogue.translations, i);
            // The header entry (empty source) is not a text of the program, and an empty
            // translation would blank a text out instead of leaving it in English.
            if (!source.empty() && !translation.empty())
                catalogue.texts.insert_or_assign(source, translation);
        }
    }
    m_uSize += usable;
    m_catalogues.push_back(std::move(catalogue));
    return true;
}

bool GetTextLoader::loadCatalogue(std::string_view bytes)
{
    auto copy = std::make_shared<const std::string>(bytes);
    const std::string_view view = *copy;
    return addCatalogue(std::move(copy), view);
}

bool GetTextLoader::loadDomain(IStorage& storage)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::size_t n = storage.read(buffer, sizeof buffer);
        bytes.append(buffer, n);
        if (bytes.size() > kMaxCatalogueSize)
            return false;
        if (n < sizeof buffer)
            break;
    }
    return !storage.hasError() && loadCatalogue(bytes);
}

bool GetTextLoader::loadLocaleDomain(const char* name, const char* code)
{
    if (name == nullptr || name[0] == 0 || std::strchr(name, '/') != nullptr)
        return false;
    std::string folder = s_hInstance;
    if (folder.empty()) {
        FileName bundle;
        if (!FileManager::getBundleDir(bundle))
            return false;
        folder = bundle.getSystemPath();
    }
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    std::string path = folder + "Resources/";
    if (code != nullptr && code[0] != 0) {
        if (std::strchr(code, '/') != nullptr || std::strcmp(code, "..") == 0 || std::strcmp(code, ".") == 0)
            return false;
        path += std::string("locale/") + code + "/";
    }
    path += std::string(name) + ".mo";
    std::shared_ptr<const void> holder;
    std::string_view bytes;
    if (!PlatformFiles::mapFileReadOnly(path, kMaxCatalogueSize, holder, bytes))
        return false; // no catalogue for this language: the texts stay in English
    if (!addCatalogue(std::move(holder), bytes)) {
        std::fprintf(stderr, "translations: %s is not a valid catalogue; texts stay in English\n", path.c_str());
        return false;
    }
    return true;
}

CharSequence<char> GetTextLoader::getLoadedText(std::string_view text) const
{
    std::string_view translation;
    if (!text.empty())
        for (auto it = m_catalogues.rbegin(); it != m_catalogues.rend(); ++it)
            if (it->find(text, translation))
                return {translation.data(), translation.size()};
    return {text.data(), text.size()};
}

CharSequence<char> GetTextLoader::getLoadedText(const char* text) const
{
    return getLoadedText(std::string_view(text != nullptr ? text : ""));
}

} // namespace KV::GP
