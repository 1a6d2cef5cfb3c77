// libFuzzer target: Picture::readJPG on arbitrary bytes.
#include "FuzzSupport.h"

// Runs each input through readPicture's checks, reading it as a JPEG with the vertical property
// and true.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzSupport::readPicture(data, size, [](KV::UIA::Picture& p, KV::GP::Stream& s) {
        return p.readJPG(s, KV::UIA::PictureProperties::kVertical, true);
    });
}
