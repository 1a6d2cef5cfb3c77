#pragma once
// A stream that embeds the memory storage it reads from and writes to.

#include "gp/src/Storage/MemoryStorage.h"
#include "gp/src/Storage/Stream.h"

namespace KV::GP {

// Holds the storage so that it is built before the stream that points at it.
class MemoryStreamBase
{
protected:
    MemoryStorage m_MemoryStorage;
};

class MemoryStream : private MemoryStreamBase, public Stream
{
public:
    MemoryStream() noexcept : Stream(&m_MemoryStorage) {}

    // Borrows the caller's buffer (see MemoryStorage::init).
    bool init(IStorage::eAccessMode mode, void* buffer, std::size_t length)
    {
        return m_MemoryStorage.init(mode, buffer, length);
    }

    MemoryStorage& getMemoryStorage() noexcept { return m_MemoryStorage; }
    const MemoryStorage& getMemoryStorage() const noexcept { return m_MemoryStorage; }
};

} // namespace KV::GP
