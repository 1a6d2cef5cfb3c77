// TGA, types 2 (true colour) and 10 (run-length-encoded true colour) at 16, 24 and 32 bits.
// The format has no signature, so the header is checked field by field, and every count in
// the file is checked against what is left of the picture before it is used.

#include "uia/src/Pictures/Picture.h"

#include "gp/src/Storage/Stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace KV::UIA {

namespace {

// Buffered bytes from the stream: TGA data is read a byte or a pixel at a time.
class TgaInput
{
public:
    explicit TgaInput(GP::Stream& stream) : m_Stream(stream) {}

    bool read(std::uint8_t* out, std::size_t n)
    {
        while (n > 0) {
            if (m_uPos == m_uEnd && !refill())
                return false;
            const std::size_t take = std::min(n, m_uEnd - m_uPos);
            std::memcpy(out, m_Buffer + m_uPos, take);
            m_uPos += take;
            out += take;
            n -= take;
        }
        return true;
    }

    bool skip(std::size_t n)
    {
        std::uint8_t scratch[256];
        while (n > 0) {
            const std::size_t take = std::min(n, sizeof scratch);
            if (!read(scratch, take))
                return false;
            n -= take;
        }
        return true;
    }

private:
    bool refill()
    {
        m_uPos = 0;
        m_uEnd = m_Stream.readRaw(m_Buffer, sizeof m_Buffer);
        return m_uEnd > 0;
    }

    GP::Stream& m_Stream;
    std::uint8_t m_Buffer[16384];
    std::size_t m_uPos = 0;
    std::size_t m_uEnd = 0;
};

inline std::uint32_t tgaPixel(const std::uint8_t* p, unsigned int bytes) noexcept
{
    switch (bytes) {
    case 2: {
        const std::uint32_t v = p[0] | (static_cast<std::uint32_t>(p[1]) << 8);
        if (v == 0)
            return 0;
        const std::uint32_t b = (v & 0x1F) << 3;
        const std::uint32_t g = ((v >> 5) & 0x1F) << 3;
        const std::uint32_t r = ((v >> 10) & 0x1F) << 3;
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    case 3:
        return 0xFF000000u | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
    default:
        return (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[2]) << 16) |
               (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
    }
}

} // namespace

bool Picture::readTGA(GP::Stream& stream, eOrientation, bool detectAlpha)
{
    std::uint8_t header[18];
    if (stream.readRaw(header, sizeof header) != sizeof header)
        return false;
    const unsigned int idLength = header[0];
    const unsigned int colourMapType = header[1];
    const unsigned int imageType = header[2];
    const unsigned int mapLength = header[5] | (header[6] << 8);
    const unsigned int mapEntryBits = header[7];
    const unsigned int width = header[12] | (header[13] << 8);
    const unsigned int height = header[14] | (header[15] << 8);
    const unsigned int depth = header[16];
    const unsigned int descriptor = header[17];
    if ((imageType != 2 && imageType != 10) || colourMapType > 1 || (depth != 16 && depth != 24 && depth != 32))
        return false;
    // 16-bit fields allow 65535 x 65535: far beyond a sane picture.
    if (width > static_cast<unsigned int>(kMaxDimension) || height > static_cast<unsigned int>(kMaxDimension))
        return false;
    const unsigned int bytes = depth / 8;

    // Measured before the buffered input reads ahead.
    const std::int64_t left = bytesLeft(stream);
    std::unique_ptr<TgaInput> in(new (std::nothrow) TgaInput(stream));
    if (!in)
        return false;
    // The image id and a colour map (unused by true-colour images) come before the pixels.
    const std::size_t mapBytes = colourMapType ? static_cast<std::size_t>(mapLength) * ((mapEntryBits + 7) / 8) : 0;
    if (!in->skip(idLength + mapBytes))
        return false;

    const std::size_t count = static_cast<std::size_t>(width) * height;
    // Uncompressed pixels take their full size in the file, and a run-length packet covers
    // at most 128 of them: a file too short for its header's claim is refused before the
    // pixels are allocated. A storage that cannot tell its size is read as it comes.
    const std::size_t least =
        idLength + mapBytes + (imageType == 2 ? count * bytes : (count + 127) / 128 * (1 + bytes));
    if (left >= 0 && static_cast<std::uint64_t>(left) < least)
        return false;
    std::unique_ptr<std::uint32_t[]> pixels(new (std::nothrow) std::uint32_t[count < 4 ? 4 : count]);
    if (!pixels)
        return false;
    std::uint32_t* out = pixels.get();
    std::uint8_t px[4];
    if (imageType == 2) {
        std::unique_ptr<std::uint8_t[]> row(new (std::nothrow)
                                                std::uint8_t[static_cast<std::size_t>(width) * bytes + 1]);
        if (!row)
            return false;
        for (unsigned int y = 0; y < height; ++y) {
            if (!in->read(row.get(), static_cast<std::size_t>(width) * bytes))
                return false;
            for (unsigned int x = 0; x < width; ++x)
                *out++ = tgaPixel(row.get() + static_cast<std::size_t>(x) * bytes, bytes);
        }
    } else {
        std::size_t left = count;
        while (left > 0) {
            std::uint8_t packet;
            if (!in->read(&packet, 1))
                return false;
            const std::size_t n = (packet & 0x7F) + 1u;
            // A packet may run across rows but never past the last pixel.
            if (n > left)
                return false;
            if (packet & 0x80) {
                if (!in->read(px, bytes))
                    return false;
                std::fill(out, out + n, tgaPixel(px, bytes));
                out += n;
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    if (!in->read(px, bytes))
                        return false;
                    *out++ = tgaPixel(px, bytes);
                }
            }
            left -= n;
        }
    }

    // Without detection the alpha property stays as it was.
    const bool alpha = detectAlpha ? (bytes == 4 && hasTranslucentPixel(pixels.get(), count)) : hasAlphaChannel();
    adoptDecoded(std::move(pixels), static_cast<int>(width), static_cast<int>(height), alpha);
    if ((descriptor & 0x20) == 0)
        flipVertical();
    return true;
}

bool Picture::readDetect(GP::Stream& stream, eOrientation orientation, bool detectAlpha)
{
    GP::IStorage* storage = stream.getStorage();
    if (storage == nullptr)
        return false;
    const std::int64_t start = storage->getPos64();
    if (start < 0)
        return false;
    if (readPNG(stream, orientation, detectAlpha))
        return true;
    if (!storage->seek64(start, GP::IStorage::kSeekStart))
        return false;
    if (readJPG(stream, orientation, detectAlpha))
        return true;
    if (!storage->seek64(start, GP::IStorage::kSeekStart))
        return false;
    return readTGA(stream, orientation, detectAlpha);
}

} // namespace KV::UIA
