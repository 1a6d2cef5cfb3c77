#pragma once
// Byte orders of multi-byte values in streams and stored files.

namespace KV::GP {

struct Endian
{
    // 1 is little-endian; every other value is read as big-endian.
    enum eByteOrder
    {
        kLittleEndian = 1,
        kBigEndian = 2,
    };
};

} // namespace KV::GP
