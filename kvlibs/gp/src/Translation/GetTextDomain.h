#pragma once
// The two text domains of the program: "lib" for the foundation library's own texts and
// "application" for everything the application shows. Each is loaded once, on first use,
// for the language GetTextLoader::initLocale chose (a domain first used before that stays
// English for the life of the process).
//
// Code that shows a text writes it in English and passes it through appText:
//     label.setText(appText("Show in Menu Bar"));

#include "gp/src/Strings/String.h"
#include "gp/src/Translation/GetTextLoader.h"

#include <unordered_map>

namespace KV::GP {

class GetTextDomain
{
public:
    explicit GetTextDomain(const char* name);

    // The translation of a text literal. Cached by the literal's address, so give only texts
    // that live as long as the program (string literals). Main thread only.
    const String& translate(const char* literal);
    // Uncached: any text, any thread.
    CharSequence<char> lookup(std::string_view text) const { return m_loader.getLoadedText(text); }
    const GetTextLoader& loader() const noexcept { return m_loader; }

private:
    GetTextLoader m_loader;
    std::unordered_map<const char*, String> m_cache;
};

GetTextDomain& GetLibraryTextDomain();
GetTextDomain& GetApplicationTextDomain();

// Marks an English text for the catalogues where it is written but translated later (tables,
// constants): the catalogue template is extracted from the sources by this name, by appText
// and by libText, so every text the program shows passes one of them where it is written.
constexpr const char* markText(const char* english) noexcept
{
    return english;
}

// The application's text for an English text literal, in the chosen language.
inline const String& appText(const char* english)
{
    return GetApplicationTextDomain().translate(english);
}

} // namespace KV::GP
