#pragma once
// The widget library's one resource manager: it finds style sheets, pictures and fonts in
// the application's resources, loads each picture and font once, shares it between every
// user naming the same one, and keeps it until SWL::Lib::deInit. It also owns the
// StyleSheetManager.
//
// Resources are looked up by name inside a folder per kind ("pictures", "stylesheets",
// "fonts"): first in "skin/" beside the executable when skin search is on, then in the
// bundle's "Resources/" (or the folder set with setResourcesDir); in each place a loose file
// comes first, then the place's container file "resources.kvc". Names are relative paths
// with "/" separators; names that would leave the folder are refused.
//
// Bad input never fails a caller: a missing or unreadable picture gives null (nothing is
// drawn, the widget keeps the look its other properties give); a missing font gives the
// default font, and when even that cannot be loaded an empty font that measures 0 and draws
// nothing. Each failure is reported once on stderr with the path it concerns.
//
// Main thread only; the caches have no lock.

#include "swl/src/Resources/ResourceRef.h"
#include "swl/src/Style/StyleResourceResolver.h"

#include "uia/src/Fonts/Font.h"
#include "uia/src/Pictures/Picture.h"
#include "uia/src/Pictures/PictureProperties.h"

#include "gp/src/Storage/FileStream.h"
#include "gp/src/Strings/CharSequence.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <tuple>

namespace KV::SWL {

class StyleSheetManager;

using PictureRef = ResourceRef<UIA::Picture>;
using FontRef = ResourceRef<UIA::Font>;

class ResourceManager : public StyleResourceResolver
{
public:
    enum eResourceType
    {
        kPictures = 0,
        kStyleSheets = 1,
        kFonts = 2,
    };
    // The folder of each kind, in the order of eResourceType.
    static const char* const s_pResTypePath[3];

    // A cached picture: the same file with other properties is another picture.
    struct tPictureKey
    {
        std::string strPath;
        UIA::PictureProperties properties;

        bool operator<(const tPictureKey& other) const;
    };

    ResourceManager();
    ~ResourceManager() override;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The running library's container; null outside init/deInit.
    static ResourceManager* get() noexcept { return s_pCurrent; }
    // The library's start-up installs its container and its end takes it back (the
    // previous one is returned), so this folder needs nothing of the start-up code.
    static ResourceManager* setCurrent(ResourceManager* manager) noexcept;
    // Whether the skin folders are searched before the bundle.
    static bool getSearchSkinDirectory() noexcept { return s_bSearchSkinDirectory; }
    static void setSearchSkinDirectory(bool search) noexcept { s_bSearchSkinDirectory = search; }

    StyleSheetManager& getStyleSheetManager() noexcept { return *m_pStyleSheetManager; }

    // Resource id 1 at 12 pixels: the font every widget falls back to.
    static const UIA::Font::CreateData& getDefaultFontData();

    // The root holding "pictures/", "stylesheets/" and "fonts/". Empty: the bundle's
    // "Resources/" folder. Tools and tests that do not run from the bundle set their own.
    static void setResourcesDir(const std::string& root);
    // The skin root searched first while skin search is on. Empty: "skin/" in the bundle.
    static void setSkinDir(const std::string& root);
    // The user's own skin root, searched before the one beside the program while skin
    // search is on (the program's folder is not the user's to write). Empty: none.
    static void setUserSkinDir(const std::string& root);

    // A root may also hold its resources packed in one container file of this name, with one
    // nested container per folder (tools/pack-container writes one from a Resources folder).
    static constexpr const char* kResourceContainerName = "resources.kvc";

    // The system path of the first place holding `name` of `kind`; empty when none does. A
    // resource inside a container comes back as the container's path with the item's
    // subpath ("<pictures<logo.png"), which openFound and FileStream open as well.
    std::string findResource(GP::CharSequence<char> name, eResourceType kind) const;
    // Every place that holds the resource, in search order; `skin` tells a skin's copy from
    // the installed one. A broken skin file can then give way to the next.
    struct tFound
    {
        std::string path;
        bool skin = false;
    };
    std::vector<tFound> findResourceEverywhere(GP::CharSequence<char> name, eResourceType kind) const;
    // The resource opened for reading; empty when it is found nowhere.
    std::shared_ptr<GP::FileStream> getResourceStream(GP::CharSequence<char> name, eResourceType kind) const;
    // A path findResource gave, opened for reading; empty when it cannot be opened.
    static std::shared_ptr<GP::FileStream> openFound(const std::string& path);

    // The picture at `path` (inside "pictures/") with these properties, loaded on first use;
    // null when it cannot be read. A failure is remembered, so the file is not tried again.
    const UIA::Picture* getImage(const std::string& path, const UIA::PictureProperties& properties) override;
    // For a style rule: the picture when the file is there, read when it is first drawn
    // (a file that then turns out unreadable is said once and draws nothing); null, said
    // once, when there is no such file. Shared like getImage's, but apart from them.
    const UIA::Picture* getPictureOnFirstUse(const std::string& path,
                                             const UIA::PictureProperties& properties) override;
    // Reads a picture without caching it. False (and `out` empty) when it cannot be read.
    bool loadImage(std::shared_ptr<UIA::Picture>& out, const std::string& path,
                   const UIA::PictureProperties& properties);
    // The same as a handle that turns empty when the library stops.
    PictureRef getPicture(const std::string& path, const UIA::PictureProperties& properties = {});

    // The font described: by resource id, by family name (flag UIA::Font::kFlagFamily) or by
    // the name of a file in "fonts/". Never null; see above for what stands in for a font
    // that cannot be loaded.
    const UIA::Font* getFont(const UIA::Font::CreateData& description);
    // The style sheets' form of a description (a negative id counts as none).
    const UIA::Font* getFont(const tFontDescription& description) override;
    static UIA::Font::CreateData toCreateData(const tFontDescription& description);
    FontRef getFontRef(const UIA::Font::CreateData& description);
    // Short forms for style values: a family name (empty: the default font) or a resource id.
    FontRef getFontByFamily(const std::string& family, int size, unsigned flags = 0);
    FontRef getFontById(unsigned resourceId, int size, unsigned flags = 0);
    const UIA::Font* getDefaultFont() { return getFont(getDefaultFontData()); }

    // The file drawn for a screen of `scale` device pixels per unit: "a/b.png" at 2 is
    // "a/b@2x.png".
    static std::string scaledVariantName(const std::string& path, int scale);
    // That file as a picture of that scale (its borders the style's times the scale); when
    // it is missing or unreadable, said once on stderr, the base picture resampled.
    std::shared_ptr<const UIA::Picture> loadScaledVariant(const std::string& path,
                                                          const UIA::PictureProperties& properties,
                                                          const UIA::Picture& base, int scale);

    // Writes `message` to stderr unless the very same message was written before.
    void reportOnce(const std::string& message);

    struct tRoot
    {
        std::string path;
        bool skin = false;
    };
    static std::vector<tRoot> searchRoots();

private:
    static ResourceManager* s_pCurrent;
    static bool s_bSearchSkinDirectory;
    using tFontKey = std::tuple<std::string, unsigned, int, unsigned, const void*>;
    static tFontKey makeFontKey(const UIA::Font::CreateData& description);

    std::shared_ptr<const UIA::Font> findOrCreateFont(const UIA::Font::CreateData& description);
    std::shared_ptr<UIA::Font> createFont(const UIA::Font::CreateData& description);
    static void attachScaleLoader(UIA::Picture& picture, const std::string& path,
                                  const UIA::PictureProperties& properties);
    std::shared_ptr<const UIA::Picture> findOrLoadPicture(const std::string& path,
                                                          const UIA::PictureProperties& properties);

    std::map<tFontKey, std::shared_ptr<const UIA::Font>> m_mapFonts;
    std::unique_ptr<StyleSheetManager> m_pStyleSheetManager;
    std::map<tPictureKey, std::shared_ptr<const UIA::Picture>> m_mapPictures;
    std::map<tPictureKey, std::shared_ptr<const UIA::Picture>> m_mapDeferredPictures;
    std::set<std::string> m_reported;
};

} // namespace KV::SWL
