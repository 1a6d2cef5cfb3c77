#pragma once
// Feeds one fuzzer input to a picture reader through a read-only memory stream, and checks
// what a successful read promises.

#include "gp/src/Storage/MemoryStream.h"
#include "uia/src/Pictures/Picture.h"

#include <cstdint>
#include <cstdlib>

namespace FuzzSupport {

template <typename Reader>
int readPicture(const std::uint8_t* data, std::size_t size, Reader read)
{
    KV::GP::MemoryStream stream;
    if (!stream.init(KV::GP::IStorage::kAccessRead, const_cast<std::uint8_t*>(data), size))
        return 0;
    KV::UIA::Picture picture(3, 3);
    if (read(picture, stream)) {
        // Every pixel was written and lies inside the allocation: touch them all.
        const std::uint32_t* p = picture.getPixels();
        std::uint32_t sum = 0;
        const std::size_t n = static_cast<std::size_t>(picture.getWidth()) * picture.getHeight();
        for (std::size_t i = 0; i < n; ++i)
            sum += p[i];
        if (picture.getWidth() > KV::UIA::DeviceContext::kMaxDimension ||
            picture.getHeight() > KV::UIA::DeviceContext::kMaxDimension)
            std::abort();
        volatile std::uint32_t sink = sum;
        (void)sink;
    } else if (picture.getWidth() != 3 || picture.getHeight() != 3) {
        std::abort(); // a failed read must leave the picture as it was
    }
    return 0;
}

} // namespace FuzzSupport
