/*
 * Font files are located through FontFiles and read once into FTFontData, mapped when possible and
 * copied otherwise. The data is stored under a prefixed key, and each requested pixel size gets an
 * FTRenderCache that holds its own FreeType face over those bytes. Repeated requests for the same
 * file and size share the cache through its reference count. releaseFont deletes a cache when its
 * count reaches zero and leaves a null entry, so the file's bytes stay for later sizes. deInit
 * tears everything down, and init can start the library again afterwards.
 */
#include "uia/src/Fonts/FreeType.h"

#include "uia/src/Fonts/FontFiles.h"

#include "gp/src/Storage/FileStorage.h"
#include "gp/src/Storage/FileStream.h"

#include <cmath>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV::UIA::DETAIL {

namespace {

// Nearest integer, ties to even.
int roundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    // Uses the current floating-point rounding mode, which by default rounds ties to even. For
    // example, 96/64 = 1.5 gives 2, and 160/64 = 2.5 also gives 2.
    return int(std::nearbyint(double(numerator) / double(denominator)));
}

// 26.6 fixed point to whole pixels, nearest, ties to even.
int roundedPixels(FT_Pos value)
{
    return roundedQuotient(value, 64);
}

// The file's `length` bytes mapped read-only, null when it cannot be mapped as it stands.
std::shared_ptr<const std::uint8_t> mapWholeFile(const std::string& path, std::int64_t length)
{
    if (path.empty())
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st
    {};
    void* p = MAP_FAILED;
    // A file that changed size since the stream measured it is not the file the caller
    // opened; reading it through the stream keeps the size check meaningful.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == length)
        p = ::mmap(nullptr, std::size_t(length), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return nullptr;
    // Closing the descriptor does not end the mapping. The deleter unmaps it, with the same
    // length, when the last owner of the bytes goes.
    const auto size = std::size_t(length);
    return std::shared_ptr<const std::uint8_t>(static_cast<const std::uint8_t*>(p), [size](const std::uint8_t* q) {
        ::munmap(const_cast<std::uint8_t*>(q), size);
    });
}

// Bitmap-only faces have strikes of fixed heights and refuse any other size: the nearest
// strike is taken instead, so that a bitmap font still shows text.
bool setPixelSize(FT_Face face, int pixelSize)
{
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) == 0)
        return true;
    // Only a bitmap-only face that has strikes gets the fallback. A scalable face that refused the
    // size fails here.
    if (FT_IS_SCALABLE(face) || face->num_fixed_sizes <= 0 || face->available_sizes == nullptr)
        return false;
    // Picks the strike whose height is nearest to the request. On a tie the earlier strike stays,
    // because the comparison is strict. For example, strikes of 10, 13 and 16 for size 12 differ
    // by 2, 1 and 4, so index 1 is selected.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (std::abs(face->available_sizes[i].height - pixelSize) <
            std::abs(face->available_sizes[best].height - pixelSize))
            best = i;
    return FT_Select_Size(face, best) == 0;
}

} // namespace

FreeType::~FreeType()
{
    deInit();
}

bool FreeType::init()
{
    if (m_bInit)
        return true;
    if (FT_Init_FreeType(&m_library) != 0) {
        // The handle is reset so that deInit never passes FT_Done_FreeType a library that was not
        // made.
        m_library = nullptr;
        return false;
    }
    m_bInit = true;
    return true;
}

void FreeType::deInit()
{
    // Caches are deleted regardless of their reference counts, so any Font holding one must be
    // gone before this runs.
    for (auto& [key, data] : m_mapFontsByName)
        for (auto& [size, cache] : data->mapRenderCaches) {
            delete cache;
            cache = nullptr;
        }
    m_mapFontsByName.clear();
    if (m_library != nullptr)
        FT_Done_FreeType(m_library);
    m_library = nullptr;
    // Cleared so that a later init starts a fresh library.
    m_bInit = false;
}

FTRenderCache* FreeType::allocateFont(unsigned resourceId, int pixelSize, unsigned style)
{
    return allocateFontFile(FontFiles::getFileForResourceId(resourceId, style), pixelSize);
}

FTRenderCache* FreeType::allocateFamilyFont(const GP::String& family, int pixelSize, unsigned style)
{
    return allocateFontFile(FontFiles::getFileForFamily(family, style), pixelSize);
}

FTRenderCache* FreeType::allocateFontFile(const GP::String& fileName, int pixelSize)
{
    if (fileName.empty() || pixelSize < kMinPixelSize || pixelSize > kMaxPixelSize || !init())
        return nullptr;
    const std::string path = FontFiles::getFontFilePath(fileName);
    if (path.empty())
        return nullptr;
    // The "file:" and "stream:" prefixes keep files and named streams apart, so a stream named
    // like a path never picks up that file's bytes.
    const std::string key = "file:" + path;
    if (auto it = m_mapFontsByName.find(key); it != m_mapFontsByName.end())
        return generateFontFace(*it->second, pixelSize);

    GP::FileStream stream;
    if (!FontFiles::openFontFile(path, stream))
        return nullptr;
    auto data = std::make_unique<FTFontData>();
    // When reading fails nothing is stored, so the next request for this file tries again.
    if (!readFontData(stream, *data))
        return nullptr;
    // The key was just found absent, so emplace always inserts here.
    FTFontData& stored = *m_mapFontsByName.emplace(key, std::move(data)).first->second;
    return generateFontFace(stored, pixelSize);
}

FTRenderCache* FreeType::allocateFont(GP::Stream& stream, const GP::String& name, int pixelSize)
{
    if (pixelSize < kMinPixelSize || pixelSize > kMaxPixelSize || !init())
        return nullptr;
    const std::string key = "stream:" + name.toUTF8();
    if (auto it = m_mapFontsByName.find(key); it != m_mapFontsByName.end())
        return generateFontFace(*it->second, pixelSize);
    auto data = std::make_unique<FTFontData>();
    if (!readFontData(stream, *data))
        return nullptr;
    FTFontData& stored = *m_mapFontsByName.emplace(key, std::move(data)).first->second;
    return generateFontFace(stored, pixelSize);
}

bool FreeType::readFontData(GP::Stream& stream, FTFontData& data)
{
    GP::IStorage* storage = stream.getStorage();
    if (storage == nullptr)
        return false;
    // Measures from the current position to the end, then restores the position, so readRaw starts
    // where the caller left the stream.
    const std::int64_t start = storage->getPos64();
    if (start < 0 || !storage->seek64(0, GP::IStorage::kSeekEnd))
        return false;
    const std::int64_t end = storage->getPos64();
    if (!storage->seek64(start, GP::IStorage::kSeekStart))
        return false;
    const std::int64_t length = end - start;
    // A failed position query, a zero length or a file above kMaxFontFileSize stops here, before
    // any buffer is allocated.
    if (end < 0 || length <= 0 || length > kMaxFontFileSize)
        return false;
    // Mapping is tried only when the stream starts at byte 0 of a plain file storage, because the
    // mapping always covers the whole file. If mapping fails, the stream is still at its start and
    // the bytes are read through it instead.
    if (start == 0)
        if (const auto* file = dynamic_cast<const GP::FileStorage*>(storage))
            if (auto mapped = mapWholeFile(file->getFileName().getSystemPath(), length)) {
                // The fields are set only on success, so a failed read leaves the data as it was.
                data.nByteCount = int(length);
                data.pBytes = std::move(mapped);
                return true;
            }
    auto bytes = std::make_unique<std::uint8_t[]>(std::size_t(length));
    if (stream.readRaw(bytes.get(), std::size_t(length)) != std::size_t(length))
        return false;
    data.nByteCount = int(length);
    data.pBytes = std::shared_ptr<const std::uint8_t>(bytes.release(), std::default_delete<const std::uint8_t[]>());
    return true;
}


FTRenderCache* FreeType::generateFontFace(FTFontData& data, int pixelSize)
{
    if (pixelSize < kMinPixelSize || pixelSize > kMaxPixelSize || !init() || data.pBytes == nullptr)
        return nullptr;
    // A null entry is a size whose cache was released. That size gets a new cache below instead of
    // reusing the entry.
    if (auto it = data.mapRenderCaches.find(pixelSize); it != data.mapRenderCaches.end() && it->second != nullptr) {
        ++it->second->m_nRefCount;
        return it->second;
    }

    FT_Face face = nullptr;
    // The face reads straight from the shared bytes, which the FTFontData keeps alive while it is
    // stored in the engine.
    if (FT_New_Memory_Face(m_library, data.pBytes.get(), data.nByteCount, 0, &face) != 0)
        return nullptr;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || !setPixelSize(face, pixelSize)) {
        FT_Done_Face(face);
        return nullptr;
    }

    // Scalable faces measure lines by their design bounding box. Bitmap-only faces have no
    // design units (units per em is 0) and no box: their strike's own metrics are used.
    int charHeight = 0;
    int ascent = 0;
    const FT_BBox& box = face->bbox;
    // Example: size 12, a box from -500 to 1900 and 2048 units per em give a height of 12 * 2400 /
    // 2048 = 14.06, so 14. The ascent is 12 * 1900 / 2048 = 11.13, so 11.
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0 && box.yMax > box.yMin) {
        charHeight = roundedQuotient(std::int64_t(pixelSize) * (box.yMax - box.yMin), face->units_per_EM);
        ascent = roundedQuotient(std::int64_t(pixelSize) * box.yMax, face->units_per_EM);
    } else if (face->size != nullptr) {
        const FT_Size_Metrics& metrics = face->size->metrics;
        ascent = roundedPixels(metrics.ascender);
        charHeight = roundedPixels(metrics.ascender - metrics.descender);
        if (charHeight <= 0)
            charHeight = roundedPixels(metrics.height);
    }
    // When neither source gives a positive height, the pixel size serves as both height and
    // ascent.
    if (charHeight <= 0) {
        charHeight = pixelSize;
        ascent = pixelSize;
    }

    auto cache = std::make_unique<FTRenderCache>(m_library, face, pixelSize, charHeight, ascent, &data);
    // Also replaces a null entry left by an earlier release.
    data.mapRenderCaches[pixelSize] = cache.get();
    return cache.release();
}

FTFontData* FreeType::findOwner(const FTRenderCache* cache) const
{
    for (const auto& [key, data] : m_mapFontsByName)
        if (data.get() == cache->getFontData()) {
            auto it = data->mapRenderCaches.find(cache->getPixelSize());
            return it != data->mapRenderCaches.end() && it->second == cache ? data.get() : nullptr;
        }
    return nullptr;
}

void FreeType::releaseFont(FTRenderCache* cache)
{
    if (cache == nullptr)
        return;
    FTFontData* data = findOwner(cache);
    // An unknown cache is ignored without touching its count. Otherwise only the release that
    // brings the count to zero deletes the cache.
    if (data == nullptr || --cache->m_nRefCount > 0)
        return;
    // The entry is set to null instead of being erased, which is the form generateFontFace checks
    // for a released size.
    data->mapRenderCaches[cache->getPixelSize()] = nullptr;
    delete cache;
}

} // namespace KV::UIA::DETAIL
