// PNG through libpng. libpng reports errors by longjmp, which must never pass a frame that
// holds C++ objects with destructors: every libpng call that can fail runs inside one of the
// two small functions below whose frames hold only plain data, and all C++ objects (the
// pixel buffer, the row table) live in the caller, which the jump never crosses.

#include "uia/src/Pictures/Picture.h"

#include "gp/src/Storage/Stream.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace KV::UIA {

namespace {

struct tPngJob
{
    GP::Stream* stream;
    png_uint_32 width;
    png_uint_32 height;
    int colourType;
    bool hasAlpha; // the decoded pixels carry real opacities (alpha channel or tRNS)
};

void readFromStream(png_structp png, png_bytep data, png_size_t length)
{
    auto* job = static_cast<tPngJob*>(png_get_io_ptr(png));
    if (job->stream->readRaw(data, length) != length)
        png_error(png, "truncated");
}

void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Reads the header and sets up the transformations to 8-bit B, G, R, A. False on any error
// or when the image is not one this program takes.
bool readHeader(png_structp png, png_infop info, tPngJob* job)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &job->width, &job->height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (job->width > static_cast<png_uint_32>(DeviceContext::kMaxDimension) ||
        job->height > static_cast<png_uint_32>(DeviceContext::kMaxDimension))
        return false;
    job->colourType = colourType;
    const bool tRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    job->hasAlpha = tRNS || colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    if (tRNS)
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_gray_to_rgb(png);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        break;
    case PNG_COLOR_TYPE_RGB:
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        png_set_bgr(png);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
        break;
    default:
        return false;
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Whatever the file said, the rows must now be exactly four bytes a pixel.
    return png_get_rowbytes(png, info) == static_cast<png_size_t>(job->width) * 4 && png_get_channels(png, info) == 4 &&
           png_get_bit_depth(png, info) == 8;
}

bool readImage(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// Owns the libpng structures so that every way out releases them.
struct tPngReader
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~tPngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

bool Picture::readPNG(GP::Stream& stream, eOrientation, bool detectAlpha)
{
    png_byte signature[8];
    if (stream.readRaw(signature, sizeof signature) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0)
        return false;

    tPngJob job{&stream, 0, 0, 0, false};
    tPngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (reader.png == nullptr)
        return false;
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr)
        return false;
    png_set_read_fn(reader.png, &job, readFromStream);
    png_set_sig_bytes(reader.png, 8);
    // Refused by libpng itself before any row is allocated, and a bound on what one
    // ancillary chunk may make it allocate.
    png_set_user_limits(reader.png, kMaxDimension, kMaxDimension);
    png_set_chunk_malloc_max(reader.png, 16u << 20);

    if (!readHeader(reader.png, reader.info, &job))
        return false;

    const std::size_t count = static_cast<std::size_t>(job.width) * job.height;
    if (!plausibleDecodedSize(bytesLeft(stream), count))
        return false;
    std::unique_ptr<std::uint32_t[]> pixels(new (std::nothrow) std::uint32_t[count < 4 ? 4 : count]);
    std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[job.height == 0 ? 1 : job.height]);
    if (!pixels || !rows)
        return false;
    for (png_uint_32 r = 0; r < job.height; ++r)
        rows[r] = reinterpret_cast<png_bytep>(pixels.get() + static_cast<std::size_t>(r) * job.width);
    if (!readImage(reader.png, reader.info, rows.get()))
        return false;

    const bool alpha = detectAlpha && job.hasAlpha && hasTranslucentPixel(pixels.get(), count);
    adoptDecoded(std::move(pixels), static_cast<int>(job.width), static_cast<int>(job.height), alpha);
    return true;
}

} // namespace KV::UIA
