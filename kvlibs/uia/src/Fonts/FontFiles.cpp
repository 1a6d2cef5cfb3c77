/*
 * Maps font resource ids and family names to file names through a small constant table, then turns
 * those names into paths inside the fonts folder. The folder is the bundle's resources folder plus
 * "fonts/", unless setFontsDir stored an override. getFontFilePath refuses names that would leave
 * the folder, and openFontFile opens the resulting path for reading. FreeType uses the same path
 * both to read the file and as its cache key.
 */
#include "uia/src/Fonts/FontFiles.h"

#include "gp/src/Files/FileManager.h"

#include <string>

namespace KV::UIA {

namespace {

struct tFontFile
{
    unsigned resourceId;
    const char16_t* family;
    const char16_t* regular;
    const char16_t* bold;
};

// The first entry is the fallback for ids and families not listed.
constexpr tFontFile kFontFiles[] = {
    {1, u"DejaVu Sans", u"DejaVuSans.ttf", u"DejaVuSans-Bold.ttf"},
    {2, u"DejaVu Sans Bold", u"DejaVuSans-Bold.ttf", u"DejaVuSans-Bold.ttf"},
};

// Constructed on the first call. An empty name means no override is set.
GP::FileName& fontsDirOverride()
{
    static GP::FileName s_folder;
    return s_folder;
}

GP::String pick(const tFontFile& entry, unsigned style)
{
    // Only the bold bit chooses the other column. The second entry names the bold file in both
    // columns, so it gives bold whatever the style.
    return GP::String((style & FontFiles::kStyleBold) != 0 ? entry.bold : entry.regular);
}

} // namespace

GP::String FontFiles::getFileForResourceId(unsigned resourceId, unsigned style)
{
    if (resourceId == 0)
        return {};
    for (const tFontFile& entry : kFontFiles)
        if (entry.resourceId == resourceId)
            return pick(entry, style);
    // Any id not in the table gets the first entry's file for the style. For example, id 7 with
    // the bold bit gives the first entry's bold file.
    return pick(kFontFiles[0], style);
}

GP::String FontFiles::getFileForFamily(const GP::String& family, unsigned style)
{
    if (family.empty())
        return {};
    // The length check keeps a name with an embedded NUL from matching by its start.
    for (const tFontFile& entry : kFontFiles)
        if (family.length() == std::char_traits<char16_t>::length(entry.family) &&
            GP::wstrcmpc(family.c_str(), entry.family, false) == 0)
            return pick(entry, style);
    return pick(kFontFiles[0], style);
}

bool FontFiles::getFontsDir(GP::FileName& folder)
{
    if (!fontsDirOverride().isEmpty()) {
        folder = fontsDirOverride();
        return true;
    }
    GP::FileName resources;
    if (!GP::FileManager::getResourcesDir(resources))
        return false;
    GP::FileName fonts = GP::FileName::fromSystemPath(resources.getSystemPath() + "fonts/");
    if (fonts.isEmpty())
        return false;
    folder = fonts;
    return true;
}

void FontFiles::setFontsDir(const GP::FileName& folder)
{
    if (folder.isEmpty()) {
        fontsDirOverride().clear();
        return;
    }
    std::string path = folder.getSystemPath();
    // The stored folder always ends in '/', so a folder given without one still joins cleanly with
    // a file name.
    if (path.empty() || path.back() != '/')
        path += '/';
    fontsDirOverride() = GP::FileName::fromSystemPath(path);
}

std::string FontFiles::getFontFilePath(const GP::String& fileName)
{
    const std::string name = fileName.toUTF8();
    // A name containing '/', or equal to "." or "..", could reach outside the folder, so only
    // plain names pass. For example, "a.ttf" gives the folder's path followed by "a.ttf".
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return {};
    GP::FileName folder;
    if (!getFontsDir(folder))
        return {};
    std::string path = folder.getSystemPath();
    if (path.empty())
        return {};
    if (path.back() != '/')
        path += '/';
    return path + name;
}

bool FontFiles::openFontFile(const std::string& path, GP::FileStream& stream)
{
    if (path.empty())
        return false;
    const GP::FileName file = GP::FileName::fromSystemPath(path);
    return !file.isEmpty() && stream.open(file, GP::IStorage::kAccessRead);
}

} // namespace KV::UIA
