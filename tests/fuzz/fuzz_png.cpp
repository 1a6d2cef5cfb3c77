// libFuzzer target: Picture::readPNG on arbitrary bytes.
#include "FuzzSupport.h"

// Runs each input through readPicture's checks, reading it as a PNG with the vertical property and
// true.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzSupport::readPicture(data, size, [](KV::UIA::Picture& p, KV::GP::Stream& s) {
        return p.readPNG(s, KV::UIA::PictureProperties::kVertical, true);
    });
}
