#pragma once
// One FreeType library instance with the font files it has read. A font file is mapped or
// read once per engine and parsed from there; faces exist per (file, pixel size) while a
// font refers to them. An engine belongs to one thread: the user-interface thread shares
// one, any other thread that needs text makes its own.

#include "uia/src/Fonts/FTRenderCache.h"

#include "gp/src/Storage/Stream.h"
#include "gp/src/Strings/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace KV::UIA::DETAIL {

// One font file's bytes, mapped from the file when it is a plain file (only the tables and
// glyphs FreeType touches become resident, and those pages stay clean and shared), read into
// memory otherwise. A size whose cache was released keeps its entry as null.
struct FTFontData
{
    int nByteCount = 0;
    std::shared_ptr<const std::uint8_t> pBytes;
    std::map<int, FTRenderCache*> mapRenderCaches;
};

class FreeType
{
public:
    // Pixel sizes outside this range are refused: a size of 0 means nothing to FreeType and
    // huge ones would render glyphs of many megabytes each.
    static constexpr int kMinPixelSize = 1;
    static constexpr int kMaxPixelSize = 2048;
    // Font files beyond this are refused before anything is allocated.
    static constexpr std::int64_t kMaxFontFileSize = 64 * 1024 * 1024;

    FreeType() = default;
    ~FreeType();
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;

    // Starts the FreeType library; true at once when it runs already.
    bool init();
    bool isInitialized() const noexcept { return m_bInit; }

    // A render cache with a reference taken for the caller, or null. By resource id (and the
    // style's bold bit) through the bundle's font table, by family name likewise, or from a
    // stream keyed by the given name. The stream is read from its current position to its end.
    FTRenderCache* allocateFont(unsigned resourceId, int pixelSize, unsigned style = 0);
    FTRenderCache* allocateFamilyFont(const GP::String& family, int pixelSize, unsigned style = 0);
    FTRenderCache* allocateFont(GP::Stream& stream, const GP::String& name, int pixelSize);
    // Drops a reference; the last one frees the face and its glyphs (the file stays). A cache
    // this engine does not hold is ignored.
    void releaseFont(FTRenderCache* cache);
    // Frees all font data, every remaining cache and the library. Fonts still referring to
    // caches of this engine must be destroyed before.
    void deInit();

    // The face for one size of a file: the live cache with one more reference, or a new one.
    FTRenderCache* generateFontFace(FTFontData& data, int pixelSize);
    // The whole rest of the stream into the font data; false (and the data untouched) unless
    // every byte was read.
    static bool readFontData(GP::Stream& stream, FTFontData& data);

    std::size_t getFontDataCount() const noexcept { return m_mapFontsByName.size(); }

private:
    FTRenderCache* allocateFontFile(const GP::String& fileName, int pixelSize);
    FTFontData* findOwner(const FTRenderCache* cache) const;

    bool m_bInit = false;
    FT_Library m_library = nullptr;
    // Files of the bundle's font table are keyed by their full path, streams by their name.
    std::map<std::string, std::unique_ptr<FTFontData>> m_mapFontsByName;
};

} // namespace KV::UIA::DETAIL
