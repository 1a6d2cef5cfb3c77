// The picture readers on files written here with libpng, libjpeg (with an LittleCMS
// profile) and by hand for TGA; and what they do with truncated, corrupt and hostile files.

#include "PictureTestSupport.h"

#include "gp/src/Storage/MemoryStream.h"

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <random>

using namespace KV;
using namespace KV::UIA;
using namespace PictureTestSupport;

namespace {

// Describes one PNG for writePng: header fields as libpng takes them, rows in file layout rowBytes
// apart, and optional palette and tRNS data, each left out while its pointer is null.
struct tPngLayout
{
    int width, height, colourType, bitDepth, interlace;
    const std::uint8_t* rows; // packed rows as the file stores them
    std::size_t rowBytes;
    const png_color* palette = nullptr;
    int paletteSize = 0;
    const png_byte* trans = nullptr;
    int transCount = 0;
    const png_color_16* transColour = nullptr;
};

// Plain C frame: libpng's default error handling may jump out of here.
bool writePng(const char* path, const tPngLayout* s)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On a libpng error control returns here with a nonzero value; the write structures are freed
    // and the file closed before false is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, s->width, s->height, s->bitDepth, s->colourType, s->interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (s->palette)
        png_set_PLTE(png, info, s->palette, s->paletteSize);
    if (s->trans || s->transColour)
        png_set_tRNS(png, info, s->trans, s->transCount, s->transColour);
    // The transformation is set after the header is written and before the first row, the order
    // libpng needs.
    png_write_info(png, info);
    if (s->bitDepth == 16)
        png_set_swap(png); // rows below are little-endian 16-bit samples
    // libpng returns 7 passes for Adam7 and 1 otherwise; it expects the full rows on each pass and
    // picks out that pass's pixels itself, so the loop hands over every row each time.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < s->height; ++y)
            png_write_row(png, s->rows + static_cast<std::size_t>(y) * s->rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// Packs the channels into the 0xAARRGGBB word that the pixel expectations compare against.
std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

} // namespace

TEST(PictureReadPNG, EveryColourTypeDecodesToTheExpectedPixels)
{
    TempFolder dir;
    std::mt19937 rng(5);

    // Each case holds the raw rows, the layout whose pointers are filled in later, the decoded
    // pixels expected in row order, and whether the picture should report an alpha channel.
    struct tCase
    {
        const char* name;
        std::vector<std::uint8_t> rows;
        tPngLayout layout;
        std::vector<std::uint32_t> expected;
        bool alpha;
        std::vector<png_color> palette = {};
        std::vector<png_byte> trans = {};
        bool useTransColour = false;
        png_color_16 transColour = {};
    };
    std::vector<tCase> cases;

    { // grey 8-bit
        // 3 pixels of 8-bit grey per row, so rowBytes is 3.
        tCase c{"grey8",
                {0, 17, 128, 200, 254, 255},
                {3, 2, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, nullptr, 3},
                {},
                false};
        for (std::uint8_t g : c.rows)
            c.expected.push_back(argb(255, g, g, g));
        cases.push_back(c);
    }
    { // grey 2-bit: four pixels in one byte per row
        // 0x1B packs the 2-bit values 0, 1, 2, 3 from the high bits down and 0xE4 packs 3, 2, 1,
        // 0; each level scales by 85 to reach 8 bits.
        tCase c{"grey2", {0x1B, 0xE4}, {4, 2, PNG_COLOR_TYPE_GRAY, 2, PNG_INTERLACE_NONE, nullptr, 1}, {}, false};
        const std::uint8_t levels[4] = {0, 85, 170, 255};
        for (int v : {0, 1, 2, 3, 3, 2, 1, 0})
            c.expected.push_back(argb(255, levels[v], levels[v], levels[v]));
        cases.push_back(c);
    }
    { // grey with a tRNS key: key pixels become transparent
        // Grey 10 is the key, so the first and third pixels get alpha 0 and the picture must
        // report alpha.
        tCase c{
            "grey8 key", {10, 20, 10, 30}, {2, 2, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, nullptr, 2}, {}, true};
        c.useTransColour = true;
        c.transColour.gray = 10;
        for (std::uint8_t g : c.rows)
            c.expected.push_back(argb(g == 10 ? 0 : 255, g, g, g));
        cases.push_back(c);
    }
    { // grey + alpha
        tCase c{"grey alpha",
                {50, 255, 60, 0, 70, 128},
                {3, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, nullptr, 6},
                {},
                true};
        c.expected = {argb(255, 50, 50, 50), argb(0, 60, 60, 60), argb(128, 70, 70, 70)};
        cases.push_back(c);
    }
    { // palette with a tRNS entry of 0
        tCase c{
            "palette", {0, 1, 2, 3, 3, 2}, {3, 2, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, nullptr, 3}, {}, true};
        c.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
        // One tRNS entry covers palette index 0 only; indices 1..3, beyond the entries given, stay
        // opaque.
        c.trans = {0};
        const std::uint32_t pal[4] = {argb(0, 255, 0, 0), argb(255, 0, 255, 0), argb(255, 0, 0, 255),
                                      argb(255, 9, 8, 7)};
        for (std::uint8_t i : c.rows)
            c.expected.push_back(pal[i]);
        cases.push_back(c);
    }
    { // RGB 16-bit: the high byte of each sample
        // Samples go in low byte first, matching png_set_swap in writePng, and the expected colour
        // keeps only each sample's high byte; rowBytes is 2 pixels * 3 samples * 2 bytes = 12.
        std::vector<std::uint8_t> rows;
        tCase c{"rgb16", {}, {2, 2, PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE, nullptr, 12}, {}, false};
        for (int i = 0; i < 4; ++i) {
            const std::uint16_t r = static_cast<std::uint16_t>(rng()), g = static_cast<std::uint16_t>(rng()),
                                b = static_cast<std::uint16_t>(rng());
            for (std::uint16_t v : {r, g, b}) {
                rows.push_back(static_cast<std::uint8_t>(v));
                rows.push_back(static_cast<std::uint8_t>(v >> 8));
            }
            c.expected.push_back(argb(255, r >> 8, g >> 8, b >> 8));
        }
        c.rows = rows;
        cases.push_back(c);
    }
    { // RGBA, interlaced, random
        // 11 x 9 is not a multiple of 8, so the Adam7 passes come out uneven; rowBytes is 11 * 4 =
        // 44.
        tCase c{"rgba adam7", {}, {11, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7, nullptr, 44}, {}, true};
        for (int i = 0; i < 11 * 9; ++i) {
            const std::uint8_t r = rng(), g = rng(), b = rng(), a = rng();
            c.rows.insert(c.rows.end(), {r, g, b, a});
            c.expected.push_back(argb(a, r, g, b));
        }
        cases.push_back(c);
    }
    { // RGBA whose opacities are all 255: no alpha channel
        // An alpha channel present in the file but opaque throughout is reported as no alpha.
        tCase c{"rgba opaque",
                {1, 2, 3, 255, 4, 5, 6, 255},
                {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE, nullptr, 8},
                {argb(255, 1, 2, 3), argb(255, 4, 5, 6)},
                false};
        cases.push_back(c);
    }

    for (tCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointers are set only now, after cases has stopped growing: push_back copies each
        // case, so pointers taken from the local case would point into vectors that are gone.
        c.layout.rows = c.rows.data();
        if (!c.palette.empty()) {
            c.layout.palette = c.palette.data();
            c.layout.paletteSize = static_cast<int>(c.palette.size());
        }
        if (!c.trans.empty()) {
            c.layout.trans = c.trans.data();
            c.layout.transCount = static_cast<int>(c.trans.size());
        }
        if (c.useTransColour)
            c.layout.transColour = &c.transColour;
        const std::string path = dir.file(std::string(c.name) + ".png");
        ASSERT_TRUE(writePng(path.c_str(), &c.layout));

        // The picture starts 3 x 3 with an origin and a clip; a successful read must replace its
        // size and clear both.
        Picture p(3, 3);
        p.setOrigin({1, 1});
        p.setClipRect({0, 0, 1, 1});
        ASSERT_TRUE(readFile(p, path, kPNG));
        EXPECT_EQ(p.getWidth(), c.layout.width);
        EXPECT_EQ(p.getHeight(), c.layout.height);
        EXPECT_EQ(pixelsOf(p), c.expected);
        EXPECT_EQ(p.hasAlphaChannel(), c.alpha);
        EXPECT_FALSE(p.isClipSet());
        EXPECT_EQ(p.getOrigin(), (GP::Point{0, 0}));

        // Format detection must recognise the PNG and yield the same pixels.
        Picture detected;
        ASSERT_TRUE(readFile(detected, path, kDetect));
        EXPECT_EQ(pixelsOf(detected), c.expected);
        Picture noDetection;
        // With the last argument false the picture reports no alpha channel, even for the cases
        // with transparency.
        ASSERT_TRUE(readFile(noDetection, path, kPNG, false));
        EXPECT_FALSE(noDetection.hasAlphaChannel());
    }
}

TEST(PictureReadPNG, TruncatedCorruptAndOversizedFilesFailAndKeepThePicture)
{
    TempFolder dir;
    // 64 x 64 random RGBA at 256 bytes per row; random data barely compresses, so the file leaves
    // room for cuts deep into the pixel data.
    std::vector<std::uint8_t> rows(64 * 64 * 4);
    std::mt19937 rng(1);
    for (auto& b : rows)
        b = rng();
    tPngLayout layout{64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE, rows.data(), 256};
    const std::string good = dir.file("good.png");
    ASSERT_TRUE(writePng(good.c_str(), &layout));
    const auto bytes = readBytes(good);

    Picture keep(2, 2);
    std::fill(keep.getPixels(), keep.getPixels() + 4, 0x12345678u);
    // True while keep is still 2 x 2 with every word 0x12345678; each failed read must leave it
    // so.
    auto unchanged = [&] {
        return keep.getWidth() == 2 && pixelsOf(keep) == std::vector<std::uint32_t>(4, 0x12345678u);
    };

    // Cut at every kind of place: in the signature, the header, the data, before the end.
    const std::string cut = dir.file("cut.png");
    // 4 ends inside the 8-byte signature, 20 inside the 25-byte IHDR chunk, 40 just past it; size
    // - 13 removes the 12-byte IEND chunk and one byte before it.
    for (std::size_t length : {std::size_t{4}, std::size_t{20}, std::size_t{40}, bytes.size() / 2, bytes.size() - 13}) {
        writeBytes(cut, {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)});
        EXPECT_FALSE(readFile(keep, cut, kPNG)) << length;
        EXPECT_TRUE(unchanged()) << length;
    }
    // Flipped bits in the compressed data: a CRC or zlib error.
    auto corrupt = bytes;
    // From byte 60, beyond the header, every 97th byte is flipped, stopping 20 bytes short of the
    // end.
    for (std::size_t i = 60; i < corrupt.size() - 20; i += 97)
        corrupt[i] ^= 0x5A;
    const std::string bad = dir.file("bad.png");
    writeBytes(bad, corrupt);
    EXPECT_FALSE(readFile(keep, bad, kPNG));
    EXPECT_TRUE(unchanged());

    // Larger than any picture this program draws: refused from the header.
    std::vector<std::uint8_t> wide(DeviceContext::kMaxDimension + 1, 0);
    // One row of grey bytes a single pixel wider than the limit.
    tPngLayout wideSpec{
        DeviceContext::kMaxDimension + 1, 1, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, wide.data(), wide.size()};
    const std::string big = dir.file("wide.png");
    ASSERT_TRUE(writePng(big.c_str(), &wideSpec));
    EXPECT_FALSE(readFile(keep, big, kDetect));
    EXPECT_TRUE(unchanged());

    // 16384 x 16384 is within the limit, yet a flat 1-bit picture of that size packs into
    // a file a thousandth the size of its gigabyte of pixels: refused from the header, and
    // a real picture of half the side still reads.
    for (const auto& [side, readable] : {std::pair{16384, false}, std::pair{4096, true}}) {
        // A 1-bit row of side pixels takes side / 8 bytes, 2048 for 16384, so the rows total 32
        // MiB of zeros before compression, against 16384 * 16384 * 4 bytes of decoded pixels.
        std::vector<std::uint8_t> flat(static_cast<std::size_t>(side) / 8, 0);
        std::vector<std::uint8_t> all(flat.size() * side, 0);
        tPngLayout flatSpec{side, side, PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE, all.data(), flat.size()};
        const std::string path = dir.file("flat.png");
        ASSERT_TRUE(writePng(path.c_str(), &flatSpec));
        Picture p;
        EXPECT_EQ(readFile(p, path, kPNG), readable) << side;
        if (readable) {
            // The last pixel shows decoding reached the end of the 4096 x 4096 buffer; grey 0
            // decodes to opaque black.
            EXPECT_EQ(p.getPixels()[static_cast<std::size_t>(side) * side - 1], 0xFF000000u);
        }
    }
}

// ---------------------------------------------------------------------------------------
// JPEG

namespace {

// Writes an RGB JPEG, with the given APP2 payloads written as they are (already chunked).
bool writeJpeg(const char* path, int w, int h, const std::uint8_t* rgb, const std::uint8_t* icc, unsigned int iccLength,
               const std::vector<std::vector<std::uint8_t>>* rawApp2)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // jpeg_std_error installs libjpeg's default handlers, which on a fatal error print a message
    // and exit the process rather than return here.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space has to be set first.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Markers must go between jpeg_start_compress and the first scanline; jpeg_write_icc_profile
    // splits the profile into APP2 chunks itself, while each rawApp2 payload becomes one marker
    // exactly as given.
    if (icc)
        jpeg_write_icc_profile(&cinfo, icc, iccLength);
    if (rawApp2)
        for (const auto& m : *rawApp2)
            jpeg_write_marker(&cinfo, JPEG_APP0 + 2, m.data(), static_cast<unsigned int>(m.size()));
    for (int y = 0; y < h; ++y) {
        // libjpeg takes non-const rows but only reads them while compressing.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(y) * w * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return true;
}

// Decodes with libjpeg alone, no colour management: what the file's samples are.
std::vector<std::uint8_t> decodeJpegPlain(const char* path, int& w, int& h)
{
    FILE* f = std::fopen(path, "rb");
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header is read and before decompression starts, so libjpeg delivers three RGB
    // samples per pixel whatever the file's own colour space.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    w = static_cast<int>(cinfo.output_width);
    h = static_cast<int>(cinfo.output_height);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + static_cast<std::size_t>(cinfo.output_scanline) * w * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return out;
}

// An RGB profile with sRGB's primaries but a linear tone curve: far from sRGB.
std::vector<std::uint8_t> linearRgbProfile()
{
    cmsCIExyY white;
    // 6504 K gives the D65 white point that sRGB uses.
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    cmsUInt32Number size = 0;
    // Called first with a null buffer to learn the size, then again to fill a buffer of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Builds one APP2 payload in the ICC embedding layout: the 12-byte identifier ending in a zero
// byte, a chunk number counting from 1, the total chunk count, then this chunk's share of the
// profile.
std::vector<std::uint8_t> iccChunk(unsigned seq, unsigned count, const std::uint8_t* data, std::size_t n)
{
    std::vector<std::uint8_t> m = {'I',
                                   'C',
                                   'C',
                                   '_',
                                   'P',
                                   'R',
                                   'O',
                                   'F',
                                   'I',
                                   'L',
                                   'E',
                                   0,
                                   static_cast<std::uint8_t>(seq),
                                   static_cast<std::uint8_t>(count)};
    m.insert(m.end(), data, data + n);
    return m;
}

} // namespace

TEST(PictureReadJPEG, EmbeddedProfileIsConvertedAsLittleCMSSays)
{
    TempFolder dir;
    // 37 x 21 is not a multiple of the 8 x 8 block, so partial blocks are decoded too; the
    // gradients give many distinct colours.
    const int w = 37, h = 21;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 7);
            p[1] = static_cast<std::uint8_t>(y * 12);
            p[2] = static_cast<std::uint8_t>((x + y) * 5);
        }
    const auto icc = linearRgbProfile();
    const std::string path = dir.file("profiled.jpg");
    ASSERT_TRUE(writeJpeg(path.c_str(), w, h, rgb.data(), icc.data(), static_cast<unsigned>(icc.size()), nullptr));

    int dw = 0, dh = 0;
    // The reference: samples decoded without colour management, then converted from the embedded
    // profile to sRGB by LittleCMS with perceptual intent, 8 bits per channel.
    const auto samples = decodeJpegPlain(path.c_str(), dw, dh);
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    std::vector<std::uint8_t> converted(samples.size());
    cmsDoTransform(t, samples.data(), converted.data(), static_cast<cmsUInt32Number>(dw * dh));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(srgb);

    Picture p;
    // Alpha is turned on before reading so the check below shows that reading a JPEG clears it.
    p.setAlphaChannel(true);
    ASSERT_TRUE(readFile(p, path, kDetect));
    ASSERT_EQ(p.getWidth(), w);
    ASSERT_EQ(p.getHeight(), h);
    EXPECT_FALSE(p.hasAlphaChannel());
    int differFromSamples = 0;
    for (int i = 0; i < w * h; ++i) {
        const std::uint8_t* c = &converted[static_cast<std::size_t>(i) * 3];
        // Exact equality: the reader's conversion must give byte for byte what LittleCMS gives
        // here.
        ASSERT_EQ(p.getPixels()[i], argb(255, c[0], c[1], c[2])) << "pixel " << i;
        const std::uint8_t* s = &samples[static_cast<std::size_t>(i) * 3];
        differFromSamples += p.getPixels()[i] != argb(255, s[0], s[1], s[2]);
    }
    // Rules out a reader that ignored the profile: more than half the pixels must differ from the
    // raw samples.
    EXPECT_GT(differFromSamples, w * h / 2); // the profile really changed the colours
}

TEST(PictureReadJPEG, BrokenProfileChunksAreIgnoredAndBadFilesFail)
{
    TempFolder dir;
    const int w = 16, h = 8;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 3);
    const auto icc = linearRgbProfile();
    // The profile is split into two halves for the two-chunk variants.
    const std::size_t half = icc.size() / 2;

    // Each variant must read as if no profile were present: a count of 2 with only chunk 1, chunk
    // 1 twice, a sequence number of 0 (chunks count from 1), a second chunk claiming 3 in total,
    // and a 13-byte payload that stops before the count byte.
    const std::vector<std::pair<const char*, std::vector<std::vector<std::uint8_t>>>> variants = {
        {"missing chunk", {iccChunk(1, 2, icc.data(), half)}},
        {"duplicated chunk", {iccChunk(1, 2, icc.data(), half), iccChunk(1, 2, icc.data(), half)}},
        {"sequence 0", {iccChunk(0, 1, icc.data(), icc.size())}},
        {"counts disagree", {iccChunk(1, 2, icc.data(), half), iccChunk(2, 3, icc.data() + half, icc.size() - half)}},
        {"short chunk", {std::vector<std::uint8_t>{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1}}},
    };
    const std::string plainPath = dir.file("plain.jpg");
    ASSERT_TRUE(writeJpeg(plainPath.c_str(), w, h, rgb.data(), nullptr, 0, nullptr));
    Picture plain;
    ASSERT_TRUE(readFile(plain, plainPath, kJPG));
    for (const auto& [name, chunks] : variants) {
        const std::string path = dir.file(std::string(name) + ".jpg");
        ASSERT_TRUE(writeJpeg(path.c_str(), w, h, rgb.data(), nullptr, 0, &chunks));
        Picture p;
        EXPECT_TRUE(readFile(p, path, kJPG)) << name;
        EXPECT_EQ(pixelsOf(p), pixelsOf(plain)) << name;
    }
    // Out of order chunks are put in order.
    {
        // Chunk 2 is written before chunk 1; the result must match the file whose profile libjpeg
        // chunked itself and differ from the plain one, so the halves were joined in order and the
        // profile applied.
        const std::vector<std::vector<std::uint8_t>> chunks = {iccChunk(2, 2, icc.data() + half, icc.size() - half),
                                                               iccChunk(1, 2, icc.data(), half)};
        const std::string path = dir.file("reordered.jpg");
        ASSERT_TRUE(writeJpeg(path.c_str(), w, h, rgb.data(), nullptr, 0, &chunks));
        const std::string whole = dir.file("whole.jpg");
        ASSERT_TRUE(writeJpeg(whole.c_str(), w, h, rgb.data(), icc.data(), static_cast<unsigned>(icc.size()), nullptr));
        Picture a, b;
        ASSERT_TRUE(readFile(a, path, kJPG));
        ASSERT_TRUE(readFile(b, whole, kJPG));
        EXPECT_EQ(pixelsOf(a), pixelsOf(b));
        EXPECT_NE(pixelsOf(a), pixelsOf(plain));
    }
    // A profile whose colour space is not the image's fails the read.
    {
        // A grey profile with a 2.2 tone curve, embedded in an RGB image.
        cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), nullptr);
        cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
        cmsCloseProfile(grey);
        grey = cmsCreateGrayProfile(cmsD50_xyY(), g);
        cmsFreeToneCurve(g);
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(grey, nullptr, &size);
        std::vector<std::uint8_t> bytes(size);
        cmsSaveProfileToMem(grey, bytes.data(), &size);
        cmsCloseProfile(grey);
        const std::string path = dir.file("grey-profile.jpg");
        ASSERT_TRUE(writeJpeg(path.c_str(), w, h, rgb.data(), bytes.data(), size, nullptr));
        Picture p;
        EXPECT_FALSE(readFile(p, path, kJPG));
    }
    // Truncated: false, the picture kept.
    const auto bytes = readBytes(plainPath);
    const std::string cut = dir.file("cut.jpg");
    Picture keep(1, 1);
    keep.getPixels()[0] = 42;
    // 2 leaves only the start-of-image marker, 30 cuts into the headers, half cuts into the scan
    // data, and size - 2 drops just the final two-byte end-of-image marker.
    for (std::size_t length : {std::size_t{2}, std::size_t{30}, bytes.size() / 2, bytes.size() - 2}) {
        writeBytes(cut, {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)});
        EXPECT_FALSE(readFile(keep, cut, kJPG)) << length;
        EXPECT_EQ(pixelsOf(keep), std::vector<std::uint32_t>{42}) << length;
    }
    // A header claiming 60000 x 60000 is refused before decoding.
    auto huge = bytes;
    // Height and width are big-endian 16-bit values, so each byte pair sets one dimension; the
    // bound keeps i + 8 inside the buffer, and break stops at the first SOF0 found.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) { // SOF0: length, precision, height, width
            huge[i + 5] = 0xEA;
            huge[i + 6] = 0x60;
            huge[i + 7] = 0xEA;
            huge[i + 8] = 0x60;
            break;
        }
    }
    const std::string hugePath = dir.file("huge.jpg");
    writeBytes(hugePath, huge);
    EXPECT_FALSE(readFile(keep, hugePath, kJPG));
    // Within the size limit, but a few hundred bytes cannot hold 16000 x 16000 pixels.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
        // The search finds the same, already patched marker and rewrites both dimensions; the rest
        // is still the small plain JPEG.
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0x3E;
            huge[i + 6] = 0x80;
            huge[i + 7] = 0x3E;
            huge[i + 8] = 0x80;
            break;
        }
    }
    writeBytes(hugePath, huge);
    EXPECT_FALSE(readFile(keep, hugePath, kJPG));
    // keep still holds the 42 from before the failed reads.
    EXPECT_EQ(pixelsOf(keep), std::vector<std::uint32_t>{42});
}

// ---------------------------------------------------------------------------------------
// TGA

namespace {

// Builds the 18-byte TGA header: ID length, no colour map, image type, zeroed colour-map and
// origin fields, width and height little-endian, bits per pixel and the descriptor byte.
std::vector<std::uint8_t> tgaHeader(int type, int w, int h, int depth, int descriptor, int idLength = 0)
{
    return {static_cast<std::uint8_t>(idLength),
            0,
            static_cast<std::uint8_t>(type),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            static_cast<std::uint8_t>(w),
            static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(h >> 8),
            static_cast<std::uint8_t>(depth),
            static_cast<std::uint8_t>(descriptor)};
}

} // namespace

TEST(PictureReadTGA, VariantsDecodeToTheExpectedPixels)
{
    TempFolder dir;
    // Pixels in file order (first stored row first), 3 x 2.
    const std::uint32_t stored[6] = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0, 0x01D0E0F0, 0xFF000000};
    // A pixel's bytes as TGA stores them, blue, green, red, then alpha at 32 bits: the 0xAARRGGBB
    // word in little-endian order.
    auto bytesOf = [](std::uint32_t p, int depth) {
        std::vector<std::uint8_t> v = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                       static_cast<std::uint8_t>(p >> 16)};
        if (depth == 32)
            v.push_back(static_cast<std::uint8_t>(p >> 24));
        return v;
    };
    // Bottom-up files store the last picture row first, so stored row r lands at row 1 - r; 24-bit
    // pixels carry no alpha byte and must come back opaque.
    auto expectedFor = [&](int depth, bool topDown) {
        std::vector<std::uint32_t> e(6);
        for (int i = 0; i < 6; ++i) {
            const int row = i / 3, col = i % 3;
            const int destRow = topDown ? row : 1 - row;
            e[destRow * 3 + col] = depth == 32 ? stored[i] : (stored[i] | 0xFF000000u);
        }
        return e;
    };
    for (int depth : {24, 32}) {
        for (bool topDown : {false, true}) {
            for (bool rle : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << depth << (topDown ? " top-down" : " bottom-up") << (rle ? " rle" : ""));
                // Type 10 is run-length coded and 2 raw; descriptor bit 0x20 sets a top-left
                // origin and 8 declares the alpha bits of a 32-bit pixel; the 3-byte ID field
                // written next must be skipped by the reader.
                auto file = tgaHeader(rle ? 10 : 2, 3, 2, depth, topDown ? 0x20 | (depth == 32 ? 8 : 0) : 0, 3);
                file.insert(file.end(), {'i', 'd', '!'});
                if (!rle) {
                    for (std::uint32_t p : stored) {
                        const auto b = bytesOf(p, depth);
                        file.insert(file.end(), b.begin(), b.end());
                    }
                } else {
                    // A raw packet of 2, then a run crossing into the second row, then raw.
                    file.push_back(0x01);
                    for (int i = 0; i < 2; ++i) {
                        const auto b = bytesOf(stored[i], depth);
                        file.insert(file.end(), b.begin(), b.end());
                    }
                    // Each packet header holds count - 1 in its low 7 bits; the top bit marks a
                    // run of one repeated pixel, and without it that many literal pixels follow.
                    file.push_back(0x80); // run of 1
                    auto b = bytesOf(stored[2], depth);
                    file.insert(file.end(), b.begin(), b.end());
                    file.push_back(0x02); // raw 3
                    for (int i = 3; i < 6; ++i) {
                        b = bytesOf(stored[i], depth);
                        file.insert(file.end(), b.begin(), b.end());
                    }
                }
                const std::string path = dir.file("v.tga");
                writeBytes(path, file);
                Picture p;
                ASSERT_TRUE(readFile(p, path, kDetect));
                EXPECT_EQ(pixelsOf(p), expectedFor(depth, topDown));
                EXPECT_EQ(p.hasAlphaChannel(), depth == 32);
            }
        }
    }
    // A long run across rows, and 16-bit pixels (0 is transparent).
    auto file = tgaHeader(10, 4, 3, 16, 0x20);
    file.insert(file.end(), {0x8A, 0x1F, 0x7C}); // 11 x red 5-5-5
    file.insert(file.end(), {0x00, 0x00, 0x00}); // 1 raw: value 0
    const std::string path = dir.file("rle16.tga");
    writeBytes(path, file);
    Picture p;
    ASSERT_TRUE(readFile(p, path, kTGA));
    // A 4 x 3 top-down 16-bit run-length file. Its 5-bit fields of 31 come out as 31 << 3 = 0xF8
    // with nothing copied into the low three bits; the final value 0 gives a 0 pixel, yet the
    // picture still reports no alpha channel.
    std::vector<std::uint32_t> expected(12, 0xFFF800F8u);
    expected[11] = 0;
    EXPECT_EQ(pixelsOf(p), expected);
    EXPECT_FALSE(p.hasAlphaChannel());
}

TEST(PictureReadTGA, HostileFilesFailAndKeepThePicture)
{
    TempFolder dir;
    Picture keep(1, 1);
    keep.getPixels()[0] = 7;
    // Each file must fail the read and leave keep's single pixel at 7.
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files;
    {
        auto f = tgaHeader(10, 2, 2, 24, 0);
        f.insert(f.end(), {0x84, 1, 2, 3}); // run of 5 into 4 pixels
        files.emplace_back("run past the end", f);
    }
    {
        auto f = tgaHeader(10, 2, 2, 24, 0);
        f.insert(f.end(), {0x01, 1, 2, 3, 4, 5, 6, 0x03, 1, 2, 3}); // raw 4 with 2 pixels left
        files.emplace_back("raw packet past the end", f);
    }
    {
        auto f = tgaHeader(2, 4, 4, 32, 0);
        f.resize(f.size() + 20); // 64 bytes needed
        files.emplace_back("truncated", f);
    }
    // 65535 x 65535 with no pixel data at all.
    files.emplace_back("huge", tgaHeader(2, 65535, 65535, 32, 0));
    // Within the size limit, but the file holds eight bytes of the gigabyte it claims.
    {
        auto f = tgaHeader(2, 16384, 16384, 32, 0);
        // Eight bytes of pixel data for a claim of 16384 * 16384 * 4 bytes.
        f.resize(f.size() + 8);
        files.emplace_back("claims more than the file holds", f);
        auto r = tgaHeader(10, 16384, 16384, 32, 0);
        // 0xFF is a run of 128, so the two packets cover 256 of the 268,435,456 pixels claimed.
        r.insert(r.end(), {0xFF, 1, 2, 3, 4, 0xFF, 1, 2, 3, 4}); // two runs of 128
        files.emplace_back("runs cannot cover the claim", r);
    }
    // A colour-mapped type and 8-bit true colour are refused; the short header has 3 of the 18
    // bytes.
    files.emplace_back("colour-mapped type", tgaHeader(1, 2, 2, 8, 0));
    files.emplace_back("odd depth", tgaHeader(2, 2, 2, 8, 0));
    files.emplace_back("short header", std::vector<std::uint8_t>{0, 0, 2});
    for (const auto& [name, bytes] : files) {
        const std::string path = dir.file("hostile.tga");
        writeBytes(path, bytes);
        EXPECT_FALSE(readFile(keep, path, kDetect)) << name;
        EXPECT_EQ(pixelsOf(keep), std::vector<std::uint32_t>{7}) << name;
    }
}

TEST(PictureReadDetect, RewindsToTheStartBetweenFormats)
{
    // A TGA preceded by unrelated bytes, read from its own position in a memory stream.
    auto file = tgaHeader(2, 1, 1, 24, 0);
    // A 1 x 1 24-bit picture whose pixel is blue 1, green 2, red 3.
    file.insert(file.end(), {1, 2, 3});
    std::vector<std::uint8_t> bytes = {0xAA, 0xBB};
    bytes.insert(bytes.end(), file.begin(), file.end());
    GP::MemoryStream stream;
    ASSERT_TRUE(stream.init(GP::IStorage::kAccessRead, bytes.data(), bytes.size()));
    // The stream is left at offset 2, where the TGA begins; readDetect must return to that
    // position, not to offset 0, before each format it tries.
    ASSERT_TRUE(stream.getStorage()->seek64(2, GP::IStorage::kSeekStart));
    Picture p;
    ASSERT_TRUE(p.readDetect(stream));
    // Blue 1, green 2, red 3 give 0xFF030201, opaque because the pixel is 24-bit.
    EXPECT_EQ(pixelsOf(p), std::vector<std::uint32_t>{0xFF030201u});
}
