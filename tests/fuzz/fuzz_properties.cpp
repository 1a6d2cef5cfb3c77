// libFuzzer target: PictureProperties::read on arbitrary bytes, in both byte orders, then
// drawing a picture with whatever properties came out (frames, borders, resizing).
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (auto order : {KV::GP::Endian::kLittleEndian, KV::GP::Endian::kBigEndian}) {
        KV::GP::MemoryStream stream;
        if (!stream.init(KV::GP::IStorage::kAccessRead, const_cast<std::uint8_t*>(data), size))
            return 0;
        stream.setByteOrder(order);
        KV::UIA::Picture source(7, 5);
        for (int i = 0; i < 35; ++i)
            source.getPixels()[i] = 0x80000000u | static_cast<std::uint32_t>(i);
        if (!source.read(stream))
            continue;
        source.initEmptyAreaFlags();
        KV::UIA::Picture target(16, 12);
        target.putStretched({-3, -2, 20, 15}, source, size > 0 ? data[0] : 0);
        target.putPicture(1, 1, source, 3);
        const KV::GP::Rect part{1, 1, 40, 40};
        target.putPicture(-2, 0, source, 1, &part);
    }
    return 0;
}
