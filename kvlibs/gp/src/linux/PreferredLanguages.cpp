// The user's languages as GLib reads them from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, with
// the variants it derives ("de_AT.UTF-8", "de_AT", "de", ... "C").

#include "gp/src/Translation/GetTextLoader.h"

#include <glib.h>

namespace KV::GP {

std::vector<std::string> GetTextLoader::getPreferredLanguages()
{
    std::vector<std::string> languages;
    for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr; ++name)
        languages.emplace_back(*name);
    return languages;
}

} // namespace KV::GP
