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

class CatalogueReader
{
public:
    explicit CatalogueReader(std::string_view bytes) : m_bytes(bytes) {}

    bool readHeader()
    {
        std::uint32_t magic = 0;
        if (!word(0, magic))
            return false;
        if (magic == kMagicSwapped)
            m_bBigEndian = true;
        else if (magic != kMagic)
            return false;
        std::uint32_t revision = 0;
        return word(4, revision) && revision == 0 && word(8, m_uCount) && word(12, m_uSources) &&
               word(16, m_uTranslations) && tableFits(m_uSources) && tableFits(m_uTranslations);
    }

    std::uint32_t count() const noexcept { return m_uCount; }

    // String i of a table, up to its first 0 byte. False when it does not lie in the file.
    bool text(std::uint32_t table, std::uint32_t i, std::string_view& out) const
    {
        std::uint32_t length = 0;
        std::uint32_t offset = 0;
        const std::uint64_t entry = std::uint64_t(table) + 8u * std::uint64_t(i);
        if (!word(entry, length) || !word(entry + 4, offset))
            return false;
        // The format ends every string with a 0 byte that its length leaves out; a string
        // without it was cut off.
        if (std::uint64_t(offset) + length >= m_bytes.size() || m_bytes[std::size_t(offset) + length] != '\0')
            return false;
        out = m_bytes.substr(offset, length);
        out = out.substr(0, out.find('\0'));
        return true;
    }

    std::uint32_t sources() const noexcept { return m_uSources; }
    std::uint32_t translations() const noexcept { return m_uTranslations; }

private:
    bool word(std::uint64_t at, std::uint32_t& value) const
    {
        if (at > m_bytes.size() || m_bytes.size() - at < 4)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + at);
        value = m_bBigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                             : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        return true;
    }

    bool tableFits(std::uint32_t table) const
    {
        return std::uint64_t(table) + 8u * std::uint64_t(m_uCount) <= m_bytes.size();
    }

    std::string_view m_bytes;
    bool m_bBigEndian = false;
    std::uint32_t m_uCount = 0;
    std::uint32_t m_uSources = 0;
    std::uint32_t m_uTranslations = 0;
};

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

bool GetTextLoader::loadCatalogue(std::string_view bytes)
{
    CatalogueReader reader(bytes);
    if (!reader.readHeader())
        return false;
    std::map<std::string, std::string, std::less<>> texts;
    for (std::uint32_t i = 0; i < reader.count(); ++i) {
        std::string_view source;
        std::string_view translation;
        if (!reader.text(reader.sources(), i, source) || !reader.text(reader.translations(), i, translation))
            return false;
        // The header entry (empty source) is not a text of the program, and an empty
        // translation would blank a text out instead of leaving it in English.
        if (source.empty() || translation.empty())
            continue;
        texts.insert_or_assign(std::string(source), std::string(translation));
    }
    // A later catalogue's translation of the same text replaces the earlier one.
    for (auto& [source, translation] : texts)
        m_texts.insert_or_assign(source, std::move(translation));
    return true;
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
    std::string bytes;
    if (!DETAIL::PlatformFiles::readSmallFile(path, kMaxCatalogueSize, bytes))
        return false;  // no catalogue for this language: the texts stay in English
    if (!loadCatalogue(bytes)) {
        std::fprintf(stderr, "translations: %s is not a valid catalogue; texts stay in English\n", path.c_str());
        return false;
    }
    return true;
}

CharSequence<char> GetTextLoader::getLoadedText(std::string_view text) const
{
    const auto found = m_texts.find(text);
    if (found == m_texts.end())
        return {text.data(), text.size()};
    return {found->second.data(), found->second.size()};
}

CharSequence<char> GetTextLoader::getLoadedText(const char* text) const
{
    return getLoadedText(std::string_view(text != nullptr ? text : ""));
}

} // namespace KV::GP
