#include "gp/src/Translation/GetTextDomain.h"

namespace KV::GP {

GetTextDomain::GetTextDomain(const char* name)
{
    if (static_cast<unsigned char>(GetTextLoader::s_Locale[0]) > 1)
        m_loader.loadLocaleDomain(name, GetTextLoader::s_Locale);
}

const String& GetTextDomain::translate(const char* literal)
{
    const auto cached = m_cache.find(literal);
    if (cached != m_cache.end())
        return cached->second;
    String text = StringUTF8(m_loader.getLoadedText(literal));
    // A translation that is not valid UTF-8 would show as nothing at all; English is better.
    if (text.empty())
        text = StringUTF8(CharSequence<char>(literal));
    return m_cache.emplace(literal, std::move(text)).first->second;
}

GetTextDomain& GetLibraryTextDomain()
{
    // Static locals are built once even when threads race to the first call.
    static GetTextDomain s_domain("lib");
    return s_domain;
}

GetTextDomain& GetApplicationTextDomain()
{
    static GetTextDomain s_domain("application");
    return s_domain;
}

} // namespace KV::GP
