/*
 * Finds resources (pictures, style sheets, fonts) by relative name in an ordered list of roots,
 * either as loose files or as items inside a root's container file, then loads and caches pictures
 * and fonts. The search order is an optional user skin folder, the bundle's skin folder (both only
 * when skin search is on), then the resources folder; the first root that has the name wins.
 * Caches are keyed by path plus properties (pictures) or by the whole font description (fonts),
 * and failures are cached too. Deferred reads and higher-density variants look up the manager
 * through `ResourceManager::get()` when they run, and each distinct problem is printed to stderr
 * only once per manager.
 */
#include "swl/src/Resources/ResourceManager.h"

#include "swl/src/Resources/StyleSheetManager.h"

#include "uia/src/Fonts/FontFiles.h"

#include "gp/src/FileContainer/FileContainer.h"
#include "gp/src/Files/FileManager.h"
#include "gp/src/Files/FileName.h"
#include "gp/src/Storage/Endian.h"
#include "gp/src/Strings/String.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace KV::SWL {

// Folder names indexed by the resource kind; the kind's range checks in `findResource` and
// `findResourceEverywhere` keep the index within these three entries.
const char* const ResourceManager::s_pResTypePath[3] = {"pictures", "stylesheets", "fonts"};

namespace {

// Function-local statics, so an override set before any other static is built is never lost to
// initialisation order; empty means no override.
std::string& resourcesDirOverride()
{
    static std::string s_root;
    return s_root;
}

std::string& skinDirOverride()
{
    static std::string s_root;
    return s_root;
}

std::string& userSkinDir()
{
    static std::string s_root;
    return s_root;
}

// An empty folder stays empty, so a missing root stays empty and the search loops skip it; "res"
// becomes "res/", "res/" is left as it is.
std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// An override wins over the platform's resources folder; empty when neither is available.
std::string resourcesRoot()
{
    if (!resourcesDirOverride().empty())
        return withSlash(resourcesDirOverride());
    GP::FileName folder;
    if (!GP::FileManager::getResourcesDir(folder))
        return {};
    return withSlash(folder.getSystemPath());
}

std::string skinRoot()
{
    if (!skinDirOverride().empty())
        return withSlash(skinDirOverride());
    // The skin root is the bundle folder plus "skin/", e.g. "/app/" gives "/app/skin/".
    GP::FileName folder;
    if (!GP::FileManager::getBundleDir(folder))
        return {};
    const std::string bundle = folder.getSystemPath();
    return bundle.empty() ? std::string() : withSlash(bundle) + "skin/";
}

// A resource name is a relative path inside its kind's folder: nothing absolute, no ".."
// step out of it, no 0 byte that would cut the path short.
bool isSafeName(std::string_view name)
{
    // The 0-byte test matters because the name later becomes a C path string, where a 0 would end
    // it early.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // `<=` also visits the empty segment after a trailing slash. For "a/../b" the segments are
    // "a", "..", "b", and the second one rejects the name; "..." is an ordinary segment and
    // passes.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool isRegularFile(const std::string& path)
{
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

const char* kindName(ResourceManager::eResourceType kind)
{
    // No bounds check here; every caller passes a constant kind or one already range-checked.
    return ResourceManager::s_pResTypePath[kind];
}

// The same resource inside the root's container file, whose nested items mirror the folders:
// "pictures/icons/lock.png" is "<pictures<icons<lock.png". Empty when the container is not
// there or does not hold it.
std::string findInContainer(const std::string& root, const std::string& tail)
{
    const std::string container = root + ResourceManager::kResourceContainerName;
    // '<' is the item separator inside the container, so a name containing it could reach items
    // outside its folder.
    if (tail.find('<') != std::string::npos || !isRegularFile(container))
        return {};
    std::string subpath = "<" + tail;
    std::replace(subpath.begin(), subpath.end(), '/', '<');
    const GP::FileName name = GP::FileName::fromSystemPath(container);
    if (name.isEmpty() ||
        !GP::FileContainer::isContainerFileContent(name, GP::StringUTF8(GP::CharSequence<char>(subpath))))
        return {};
    // The result is the container's path with the item path appended directly, with no separator
    // in between.
    return container + subpath;
}

} // namespace

// Orders by path first, then compares the listed picture properties as a tuple. The same file
// asked for with different borders, animation layout or alpha therefore gets its own cache entry.
bool ResourceManager::tPictureKey::operator<(const tPictureKey& other) const
{
    const auto fields = [](const tPictureKey& key) {
        const UIA::PictureProperties& p = key.properties;
        return std::make_tuple(p.hasAlphaChannel(), static_cast<unsigned>(p.getAnimationOrientation()),
                               p.getNumAnimations(), p.getResizableFlags(), p.getFixedTop(), p.getFixedBottom(),
                               p.getFixedLeft(), p.getFixedRight());
    };
    if (strPath != other.strPath)
        return strPath < other.strPath;
    return fields(*this) < fields(other);
}

// The style sheet manager gets a reference back to this manager, so it must not outlive it.
ResourceManager::ResourceManager() : m_pStyleSheetManager(std::make_unique<StyleSheetManager>(*this)) {}

ResourceManager::~ResourceManager() = default;

ResourceManager* ResourceManager::s_pCurrent = nullptr;
bool ResourceManager::s_bSearchSkinDirectory = false;

// Returns the previous manager so the caller can put it back later.
ResourceManager* ResourceManager::setCurrent(ResourceManager* manager) noexcept
{
    ResourceManager* previous = s_pCurrent;
    s_pCurrent = manager;
    return previous;
}

const UIA::Font::CreateData& ResourceManager::getDefaultFontData()
{
    // Built once, on first call; the language makes this initialisation thread-safe. The default
    // is resource id 1 at size 12 with no flags.
    static const UIA::Font::CreateData s_data = [] {
        UIA::Font::CreateData data;
        data.uResourceId = 1;
        data.nSize = 12;
        data.uFlags = 0;
        data.pEngine = nullptr;
        return data;
    }();
    return s_data;
}

void ResourceManager::setResourcesDir(const std::string& root)
{
    resourcesDirOverride() = root;
}

void ResourceManager::setSkinDir(const std::string& root)
{
    skinDirOverride() = root;
}

void ResourceManager::setUserSkinDir(const std::string& root)
{
    userSkinDir() = root;
}

std::vector<ResourceManager::tRoot> ResourceManager::searchRoots()
{
    std::vector<tRoot> roots;
    // Skin roots come first, so a skin file shadows the one of the same name in the resources
    // folder. Empty roots are still added here and skipped by the callers.
    if (s_bSearchSkinDirectory) {
        if (!userSkinDir().empty())
            roots.push_back({withSlash(userSkinDir()), true});
        roots.push_back({skinRoot(), true});
    }
    roots.push_back({resourcesRoot(), false});
    return roots;
}

// Unlike `findResource`, collects a hit from every root: at most one per root, a loose file before
// the container item, each with the root's skin flag. An unsafe name or a kind out of range gives
// an empty list.
std::vector<ResourceManager::tFound> ResourceManager::findResourceEverywhere(GP::CharSequence<char> name,
                                                                             eResourceType kind) const
{
    std::vector<tFound> found;
    const std::string_view relative = name.view();
    if (!isSafeName(relative) || kind < kPictures || kind > kFonts)
        return found;
    // E.g. kind pictures and name "icons/lock.png" give "pictures/icons/lock.png".
    const std::string tail = std::string(kindName(kind)) + "/" + std::string(relative);
    for (const tRoot& root : searchRoots()) {
        if (root.path.empty())
            continue;
        if (isRegularFile(root.path + tail))
            found.push_back({root.path + tail, root.skin});
        else if (std::string packed = findInContainer(root.path, tail); !packed.empty())
            found.push_back({packed, root.skin});
    }
    return found;
}

// Returns only the first hit, in root order; an empty string when the name is unsafe, the kind is
// out of range or nothing is found.
std::string ResourceManager::findResource(GP::CharSequence<char> name, eResourceType kind) const
{
    const std::string_view relative = name.view();
    if (!isSafeName(relative) || kind < kPictures || kind > kFonts)
        return {};
    const std::string tail = std::string(kindName(kind)) + "/" + std::string(relative);
    // In each place a loose file comes before the same resource in the place's container.
    for (const tRoot& root : searchRoots()) {
        if (root.path.empty())
            continue;
        if (isRegularFile(root.path + tail))
            return root.path + tail;
        if (std::string packed = findInContainer(root.path, tail); !packed.empty())
            return packed;
    }
    return {};
}

std::shared_ptr<GP::FileStream> ResourceManager::getResourceStream(GP::CharSequence<char> name,
                                                                   eResourceType kind) const
{
    return openFound(findResource(name, kind));
}

std::shared_ptr<GP::FileStream> ResourceManager::openFound(const std::string& path)
{
    // An empty path (nothing found) and a failed open both give a null stream.
    if (path.empty())
        return {};
    auto stream = std::make_shared<GP::FileStream>();
    if (!stream->open(GP::FileName::fromSystemPath(path), GP::IStorage::kAccessRead))
        return {};
    return stream;
}

bool ResourceManager::loadImage(std::shared_ptr<UIA::Picture>& out, const std::string& path,
                                const UIA::PictureProperties& properties)
{
    // Reset first, so `out` is empty on every failure path.
    out.reset();
    const std::string found = findResource(path, kPictures);
    std::shared_ptr<GP::FileStream> stream = openFound(found);
    if (!stream) {
        reportOnce(std::string(kindName(kPictures)) + "/" + path + ": picture not found");
        return false;
    }
    stream->setByteOrder(GP::Endian::kLittleEndian);
    auto picture = std::make_shared<UIA::Picture>();
    if (!picture->readDetect(*stream, UIA::PictureProperties::kVertical, true)) {
        reportOnce(found + ": not a readable PNG, JPEG or TGA picture");
        return false;
    }
    // The file decides the alpha property; the style decides how the picture is used.
    const bool alpha = picture->hasAlphaChannel();
    // Assigning the properties base overwrites the alpha flag read from the file. It is saved just
    // above and OR'd back here, so a file with alpha keeps it even when the style says none.
    static_cast<UIA::PictureProperties&>(*picture) = properties;
    picture->setAlphaChannel(alpha || properties.hasAlphaChannel());
    // Runs only once the properties and alpha are final.
    picture->initEmptyAreaFlags();
    attachScaleLoader(*picture, path, properties);
    out = std::move(picture);
    return true;
}

void ResourceManager::attachScaleLoader(UIA::Picture& picture, const std::string& path,
                                        const UIA::PictureProperties& properties)
{
    // A denser screen asks for "name@2x.png" when it first draws the picture.
    picture.setScaleLoader([path, properties](const UIA::Picture& base, int scale) {
        ResourceManager* self = ResourceManager::get();
        return self != nullptr ? self->loadScaledVariant(path, properties, base, scale)
                               : std::shared_ptr<const UIA::Picture>();
    });
}

// Only checks that the file exists, without reading it, and caches the result under the same key
// as the picture's later reads. A missing file caches a null entry, so the name is searched once;
// the returned pointer stays valid as long as that map entry does.
const UIA::Picture* ResourceManager::getPictureOnFirstUse(const std::string& path,
                                                          const UIA::PictureProperties& properties)
{
    tPictureKey key{path, properties};
    if (auto it = m_mapDeferredPictures.find(key); it != m_mapDeferredPictures.end())
        return it->second.get();
    std::shared_ptr<UIA::Picture> picture;
    if (findResource(path, kPictures).empty()) {
        reportOnce(std::string(kindName(kPictures)) + "/" + path + ": picture not found");
    } else {
        picture = std::make_shared<UIA::Picture>();
        static_cast<UIA::PictureProperties&>(*picture) = properties;
        attachScaleLoader(*picture, path, properties);
        // Read when first drawn. The manager outlives every picture it hands out, but the
        // library may stop before a picture's last handle goes: then nothing is read.
        picture->setDeferredContent([path, properties](UIA::Picture& into) {
            ResourceManager* self = ResourceManager::get();
            std::shared_ptr<UIA::Picture> read;
            if (self == nullptr || !self->loadImage(read, path, properties))
                return false;
            // The freshly read picture's content is moved into the picture already handed out, so
            // pointers to it stay valid.
            into.swapContent(*read);
            return true;
        });
    }
    return m_mapDeferredPictures.emplace(std::move(key), std::move(picture)).first->second.get();
}

std::string ResourceManager::scaledVariantName(const std::string& path, int scale)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const std::string suffix = "@" + std::to_string(scale) + "x";
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

// When the variant is missing or unreadable, the message says so and the base picture is returned
// resampled to `scale`, so drawing never lacks a picture.
std::shared_ptr<const UIA::Picture> ResourceManager::loadScaledVariant(const std::string& path,
                                                                       const UIA::PictureProperties& properties,
                                                                       const UIA::Picture& base, int scale)
{
    const std::string name = scaledVariantName(path, scale);
    const std::string where = std::string(kindName(kPictures)) + "/";
    const std::string found = findResource(name, kPictures);
    std::shared_ptr<GP::FileStream> stream = openFound(found);
    auto picture = std::make_shared<UIA::Picture>();
    if (stream)
        stream->setByteOrder(GP::Endian::kLittleEndian);
    if (!stream || !picture->readDetect(*stream, UIA::PictureProperties::kVertical, true)) {
        reportOnce(where + name + (stream ? ": not a readable picture" : ": picture not found") + "; " + where + path +
                   " is drawn scaled up at scale " + std::to_string(scale));
        return UIA::Picture::resampled(base, scale);
    }
    const bool alpha = picture->hasAlphaChannel();
    static_cast<UIA::PictureProperties&>(*picture) = properties;
    // The borders the style gives are in units; this file has `scale` pixels per unit.
    picture->setFixedTop(properties.getFixedTop() * scale);
    picture->setFixedBottom(properties.getFixedBottom() * scale);
    picture->setFixedLeft(properties.getFixedLeft() * scale);
    picture->setFixedRight(properties.getFixedRight() * scale);
    picture->setAlphaChannel(alpha || properties.hasAlphaChannel());
    picture->setScale(scale);
    picture->initEmptyAreaFlags();
    return picture;
}

// Both hits and failures (null) are cached, so later calls with the same key neither search nor
// read again.
std::shared_ptr<const UIA::Picture> ResourceManager::findOrLoadPicture(const std::string& path,
                                                                       const UIA::PictureProperties& properties)
{
    tPictureKey key{path, properties};
    if (auto it = m_mapPictures.find(key); it != m_mapPictures.end())
        return it->second;
    std::shared_ptr<UIA::Picture> picture;
    loadImage(picture, path, properties);
    // A failure is kept as well, so a missing file is looked for only once.
    return m_mapPictures.emplace(std::move(key), std::move(picture)).first->second;
}

const UIA::Picture* ResourceManager::getImage(const std::string& path, const UIA::PictureProperties& properties)
{
    return findOrLoadPicture(path, properties).get();
}

PictureRef ResourceManager::getPicture(const std::string& path, const UIA::PictureProperties& properties)
{
    return PictureRef(findOrLoadPicture(path, properties));
}

// Every field that changes the result is part of the key, so two descriptions differing in engine
// alone are cached apart.
ResourceManager::tFontKey ResourceManager::makeFontKey(const UIA::Font::CreateData& description)
{
    return tFontKey(description.strFileName.toUTF8(), description.uResourceId, description.nSize, description.uFlags,
                    description.pEngine);
}

std::shared_ptr<UIA::Font> ResourceManager::createFont(const UIA::Font::CreateData& description)
{
    // Fonts named by family or resource id are files of the fonts folder, chosen by the
    // bundle's font table; a plain name is such a file itself. They all go through the
    // resource search, so a skin can bring its own fonts.
    const unsigned style = description.uFlags & UIA::FontFiles::kStyleBold;
    std::string fileName;
    std::string what;
    // Order of choice: family name when the family flag is set, then resource id, then a plain
    // file name, and the default font's resource id when none is given. `what` only names the case
    // in messages.
    if ((description.uFlags & UIA::Font::kFlagFamily) != 0 && !description.strFileName.empty()) {
        fileName = UIA::FontFiles::getFileForFamily(description.strFileName, style).toUTF8();
        what = "family \"" + description.strFileName.toUTF8() + "\"";
    } else if (description.uResourceId != 0) {
        fileName = UIA::FontFiles::getFileForResourceId(description.uResourceId, style).toUTF8();
        what = "font id " + std::to_string(description.uResourceId);
    } else if (!description.strFileName.empty()) {
        fileName = description.strFileName.toUTF8();
        what = "font file";
    } else {
        fileName = UIA::FontFiles::getFileForResourceId(getDefaultFontData().uResourceId, style).toUTF8();
        what = "default font";
    }

    const std::string path = findResource(fileName, kFonts);
    std::shared_ptr<GP::FileStream> stream = openFound(path);
    if (!stream) {
        reportOnce(std::string(kindName(kFonts)) + "/" + fileName + ": font file not found (" + what + ")");
        return {};
    }
    UIA::Font::CreateData data = description;
    // The engine caches font files by this name: the full path keeps files of the same
    // name in different folders apart.
    data.strFileName = GP::StringUTF8(path);
    auto font = std::make_shared<UIA::Font>();
    if (!font->create(*stream, data)) {
        reportOnce(path + ": cannot load font at size " + std::to_string(description.nSize) + " (" + what + ")");
        return {};
    }
    return font;
}

// On failure the result is not left null, and whatever stands in is cached under the original key,
// so the fallback chain runs only once per description.
std::shared_ptr<const UIA::Font> ResourceManager::findOrCreateFont(const UIA::Font::CreateData& description)
{
    tFontKey key = makeFontKey(description);
    if (auto it = m_mapFonts.find(key); it != m_mapFonts.end())
        return it->second;
    std::shared_ptr<const UIA::Font> font = createFont(description);
    if (!font) {
        // Text must stay readable: the default font at the requested size stands in, then
        // the default font itself, and only when even that fails an empty font.
        UIA::Font::CreateData fallback = getDefaultFontData();
        fallback.nSize = description.nSize;
        fallback.uFlags = description.uFlags & ~UIA::Font::kFlagFamily;
        fallback.pEngine = description.pEngine;
        // The key comparisons stop the recursion from asking for the description that is failing
        // now. E.g. family "X" at size 20 bold, when missing, tries resource id 1 at size 20 bold,
        // then id 1 at size 12 with no flags.
        if (makeFontKey(fallback) != key)
            font = findOrCreateFont(fallback);
        if ((!font || !font->isValid()) && makeFontKey(getDefaultFontData()) != key &&
            makeFontKey(getDefaultFontData()) != makeFontKey(fallback))
            font = findOrCreateFont(getDefaultFontData());
        // An empty font is returned only when even the default font cannot be made.
        if (!font)
            font = std::make_shared<const UIA::Font>();
    }
    return m_mapFonts.emplace(std::move(key), std::move(font)).first->second;
}

const UIA::Font* ResourceManager::getFont(const UIA::Font::CreateData& description)
{
    return findOrCreateFont(description).get();
}

UIA::Font::CreateData ResourceManager::toCreateData(const tFontDescription& description)
{
    UIA::Font::CreateData data;
    data.strFileName = description.name;
    // A zero or negative resource id or style means none and maps to 0.
    data.uResourceId = description.resId > 0 ? static_cast<unsigned>(description.resId) : 0u;
    data.nSize = description.size;
    data.uFlags = description.style > 0 ? static_cast<unsigned>(description.style) : 0u;
    return data;
}

const UIA::Font* ResourceManager::getFont(const tFontDescription& description)
{
    return getFont(toCreateData(description));
}

FontRef ResourceManager::getFontRef(const UIA::Font::CreateData& description)
{
    return FontRef(findOrCreateFont(description));
}

FontRef ResourceManager::getFontByFamily(const std::string& family, int size, unsigned flags)
{
    UIA::Font::CreateData data;
    data.nSize = size;
    // An empty family selects the default font's resource id with the family flag cleared; a name
    // sets the flag so `createFont` looks it up by family.
    if (family.empty()) {
        data.uResourceId = getDefaultFontData().uResourceId;
        data.uFlags = flags & ~UIA::Font::kFlagFamily;
    } else {
        data.strFileName = GP::StringUTF8(family);
        data.uFlags = flags | UIA::Font::kFlagFamily;
    }
    return getFontRef(data);
}

FontRef ResourceManager::getFontById(unsigned resourceId, int size, unsigned flags)
{
    UIA::Font::CreateData data;
    data.uResourceId = resourceId;
    data.nSize = size;
    // The family flag is cleared so `createFont` goes by the id and not by an empty family name.
    data.uFlags = flags & ~UIA::Font::kFlagFamily;
    return getFontRef(data);
}

void ResourceManager::reportOnce(const std::string& message)
{
    // The set of printed messages lives in the manager, so each distinct text reaches stderr once
    // per manager, however often the same failure recurs.
    if (!m_reported.insert(message).second)
        return;
    std::fprintf(stderr, "%s\n", message.c_str());
}

} // namespace KV::SWL
