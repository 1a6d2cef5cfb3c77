#include "gp/src/Translation/GetTextLoader.h"

#include "gp/src/Files/FileManager.h"
#include "gp/src/Files/PlatformFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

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

std::uint32_t readWord(std::string_view bytes, std::uint64_t at, bool bigEndian)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return bigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                     : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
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

std::uint32_t GetTextLoader::tCatalogue::word(std::uint64_t at) const
{
    return readWord(bytes, at, bigEndian);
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
        --index;  // checked below the count at load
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
        catalogue.bigEndian = true;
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
    if (std::uint64_t(catalogue.sources) + tableBytes > size || std::uint64_t(catalogue.translations) + tableBytes > size)
        return false;

    // Every string lies inside the file with room for the 0 byte that ends it (a catalogue
    // cut short loses that first).
    std::size_t usable = 0;
    for (std::uint32_t i = 0; i < catalogue.count; ++i) {
        for (const std::uint32_t table : {catalogue.sources, catalogue.translations}) {
            const std::uint64_t entry = std::uint64_t(table) + 8u * i;
            if (std::uint64_t(catalogue.word(entry + 4)) + catalogue.word(entry) >= size)
                return false;
        }
        if (catalogue.word(std::uint64_t(catalogue.sources) + 8u * i) != 0 &&
            catalogue.word(std::uint64_t(catalogue.translations) + 8u * i) != 0)
            ++usable;
    }

    // The hash table: inside the file, large enough to probe, every slot empty or naming an
    // entry. A catalogue without one (or with one we cannot use) is looked up through a map.
    bool hashUsable = catalogue.hashSize > 2 && catalogue.count > 0 &&
                      std::uint64_t(catalogue.hashTable) + 4u * std::uint64_t(catalogue.hashSize) <= size;
    for (std::uint32_t slot = 0; hashUsable && slot < catalogue.hashSize; ++slot)
        hashUsable = catalogue.word(std::uint64_t(catalogue.hashTable) + 4u * slot) <= catalogue.count;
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
    if (!DETAIL::PlatformFiles::mapFileReadOnly(path, kMaxCatalogueSize, holder, bytes))
        return false;  // no catalogue for this language: the texts stay in English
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
