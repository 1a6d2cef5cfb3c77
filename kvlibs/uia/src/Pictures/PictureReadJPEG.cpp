// JPEG through libjpeg, with an embedded ICC profile converted to sRGB by LittleCMS.
// libjpeg reports a fatal error through error_exit, which here long-jumps back. As with
// PNG, the jump targets live in small functions whose frames hold only plain C data; the
// C++ objects (pixel buffer, row buffer, profile bytes, the guards that release libjpeg and
// LittleCMS objects) are in readJPG's frame, which no jump ever crosses.

#include "uia/src/Pictures/Picture.h"

#include "gp/src/Storage/Stream.h"

#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
#include <lcms2.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace KV::UIA {

namespace {

constexpr std::size_t kSourceBufferSize = 4096;
constexpr std::size_t kIccHeaderSize = 14; // "ICC_PROFILE\0", sequence number, count
// Coefficient buffers of large progressive files are what libjpeg allocates beyond the
// picture itself; past this it fails instead of asking for more.
constexpr long kMaxDecoderMemory = 512L << 20;

struct tErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct tSource
{
    jpeg_source_mgr pub;
    GP::Stream* stream;
    JOCTET buffer[kSourceBufferSize];
};

struct tJpegJob
{
    jpeg_decompress_struct cinfo;
    tErrorManager err;
    tSource src;
    bool created;
};

void onErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<tErrorManager*>(cinfo->err)->jump, 1);
}

void onMessage(j_common_ptr, int) {}
void onOutputMessage(j_common_ptr) {}

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<tSource*>(cinfo->src);
    const std::size_t got = src->stream->readRaw(src->buffer, kSourceBufferSize);
    if (got == 0) {
        // A truncated file is an error, not a picture with a grey remainder.
        ERREXIT(cinfo, JERR_INPUT_EOF);
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    auto* src = reinterpret_cast<tSource*>(cinfo->src);
    const std::size_t n = static_cast<std::size_t>(count);
    if (n <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += n;
        src->pub.bytes_in_buffer -= n;
        return;
    }
    const std::size_t rest = n - src->pub.bytes_in_buffer;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = 0;
    if (!src->stream->getStorage() ||
        !src->stream->getStorage()->seek64(static_cast<std::int64_t>(rest), GP::IStorage::kSeekCurrent))
        ERREXIT(cinfo, JERR_INPUT_EOF);
}

void termSource(j_decompress_ptr) {}

bool beginDecode(tJpegJob* job, GP::Stream* stream)
{
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = onErrorExit;
    job->err.pub.emit_message = onMessage;
    job->err.pub.output_message = onOutputMessage;
    if (setjmp(job->err.jump))
        return false;
    jpeg_create_decompress(&job->cinfo);
    job->created = true;
    job->cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    job->src.stream = stream;
    job->src.pub.init_source = initSource;
    job->src.pub.fill_input_buffer = fillInputBuffer;
    job->src.pub.skip_input_data = skipInputData;
    job->src.pub.resync_to_restart = jpeg_resync_to_restart;
    job->src.pub.term_source = termSource;
    job->src.pub.bytes_in_buffer = 0;
    job->src.pub.next_input_byte = nullptr;
    job->cinfo.src = &job->src.pub;
    jpeg_save_markers(&job->cinfo, JPEG_APP0 + 2, 0xFFFF);
    return jpeg_read_header(&job->cinfo, TRUE) == JPEG_HEADER_OK;
}

bool startDecode(tJpegJob* job)
{
    if (setjmp(job->err.jump))
        return false;
    return jpeg_start_decompress(&job->cinfo) != 0;
}

// One decoded row of `components` samples a pixel to 0xAARRGGBB without a profile.
void convertRow(const JSAMPLE* in, std::uint32_t* out, JDIMENSION width, int components, bool invertedCmyk)
{
    for (JDIMENSION x = 0; x < width; ++x) {
        std::uint32_t r, g, b;
        if (components == 1) {
            r = g = b = in[x];
        } else if (components == 3) {
            r = in[3 * x];
            g = in[3 * x + 1];
            b = in[3 * x + 2];
        } else {
            std::uint32_t c = in[4 * x], m = in[4 * x + 1], y = in[4 * x + 2], k = in[4 * x + 3];
            if (!invertedCmyk) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            r = c * k / 255;
            g = m * k / 255;
            b = y * k / 255;
        }
        out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

bool decodeRows(tJpegJob* job, JSAMPLE* row, std::uint32_t* pixels, cmsHTRANSFORM transform)
{
    if (setjmp(job->err.jump))
        return false;
    j_decompress_ptr cinfo = &job->cinfo;
    const JDIMENSION width = cinfo->output_width;
    const bool inverted = cinfo->saw_Adobe_marker != 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        std::uint32_t* out = pixels + static_cast<std::size_t>(cinfo->output_scanline) * width;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
            return false;
        if (transform)
            cmsDoTransform(transform, row, out, width);
        else
            convertRow(row, out, width, cinfo->output_components, inverted);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// The embedded profile from its APP2 chunks, in sequence order. Empty when there is none or
// when the chunks do not make one whole profile (short, duplicated, missing or
// inconsistent): such a profile is ignored and the picture decodes without it.
std::vector<std::uint8_t> assembleProfile(const jpeg_decompress_struct& cinfo)
{
    static const char kTag[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', '\0'};
    jpeg_saved_marker_ptr chunks[256] = {};
    unsigned int count = 0;
    bool seen = false;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 2 || m->data_length < 12 || std::memcmp(m->data, kTag, 12) != 0)
            continue;
        if (m->data_length < kIccHeaderSize)
            return {};
        const unsigned int seq = m->data[12];
        const unsigned int total = m->data[13];
        if (total == 0 || seq == 0 || seq > total || (seen && total != count) || chunks[seq] != nullptr)
            return {};
        seen = true;
        count = total;
        chunks[seq] = m;
    }
    if (!seen)
        return {};
    std::size_t size = 0;
    for (unsigned int i = 1; i <= count; ++i) {
        if (chunks[i] == nullptr)
            return {};
        size += chunks[i]->data_length - kIccHeaderSize;
    }
    std::vector<std::uint8_t> profile;
    profile.reserve(size);
    for (unsigned int i = 1; i <= count; ++i)
        profile.insert(profile.end(), chunks[i]->data + kIccHeaderSize, chunks[i]->data + chunks[i]->data_length);
    return profile;
}

struct tJpegGuard
{
    tJpegJob* job;
    ~tJpegGuard()
    {
        if (job->created)
            jpeg_destroy_decompress(&job->cinfo);
    }
};

struct tCmsGuard
{
    cmsHPROFILE input = nullptr;
    cmsHPROFILE output = nullptr;
    cmsHTRANSFORM transform = nullptr;
    ~tCmsGuard()
    {
        if (transform)
            cmsDeleteTransform(transform);
        if (input)
            cmsCloseProfile(input);
        if (output)
            cmsCloseProfile(output);
    }
};

} // namespace

bool Picture::readJPG(GP::Stream& stream, eOrientation, bool detectAlpha)
{
    // Measured first: a progressive file is read whole before the first row comes out.
    const std::int64_t fileBytes = bytesLeft(stream);
    std::unique_ptr<tJpegJob> job(new (std::nothrow) tJpegJob);
    if (!job)
        return false;
    std::memset(job.get(), 0, sizeof(tJpegJob));
    tJpegGuard guard{job.get()};
    if (!beginDecode(job.get(), &stream))
        return false;
    jpeg_decompress_struct& cinfo = job->cinfo;
    if (cinfo.image_width == 0 || cinfo.image_height == 0 ||
        cinfo.image_width > static_cast<JDIMENSION>(kMaxDimension) ||
        cinfo.image_height > static_cast<JDIMENSION>(kMaxDimension))
        return false;

    cmsUInt32Number inputFormat = 0;
    cmsColorSpaceSignature expected;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        inputFormat = TYPE_GRAY_8;
        expected = cmsSigGrayData;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo.out_color_space = JCS_RGB;
        inputFormat = TYPE_RGB_8;
        expected = cmsSigRgbData;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        // Adobe writes CMYK inverted.
        inputFormat = cinfo.saw_Adobe_marker ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
        expected = cmsSigCmykData;
        break;
    default:
        return false;
    }

    tCmsGuard cms;
    const std::vector<std::uint8_t> profile = assembleProfile(cinfo);
    if (!profile.empty()) {
        cms.input = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
        if (cms.input == nullptr || cmsGetColorSpace(cms.input) != expected)
            return false;
        cms.output = cmsCreate_sRGBProfile();
        if (cms.output == nullptr)
            return false;
        cms.transform = cmsCreateTransform(cms.input, inputFormat, cms.output, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
        if (cms.transform == nullptr)
            return false;
    }

    if (!startDecode(job.get()))
        return false;
    const int components = cinfo.output_components;
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        (components != 1 && components != 3 && components != 4))
        return false;
    const std::size_t count = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height;
    if (!plausibleDecodedSize(fileBytes, count))
        return false;
    std::unique_ptr<std::uint32_t[]> pixels(new (std::nothrow) std::uint32_t[count < 4 ? 4 : count]);
    std::unique_ptr<JSAMPLE[]> row(new (std::nothrow)
                                       JSAMPLE[static_cast<std::size_t>(cinfo.output_width) * components]);
    if (!pixels || !row)
        return false;
    // LittleCMS leaves the extra byte alone: start from opaque white.
    std::fill(pixels.get(), pixels.get() + count, 0xFFFFFFFFu);
    if (!decodeRows(job.get(), row.get(), pixels.get(), cms.transform))
        return false;

    // Every pixel is opaque; without detection the alpha property stays as it was.
    const bool alpha = !detectAlpha && hasAlphaChannel();
    adoptDecoded(std::move(pixels), static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), alpha);
    return true;
}

} // namespace KV::UIA
