#pragma once
// A stream that embeds the file storage it reads from and writes to.
// Items inside container files will be read through a container item storage held here as
// well; until that storage exists a file stream reads and writes plain files only.

#include "gp/src/Storage/FileStorage.h"
#include "gp/src/Storage/Stream.h"

namespace KV::GP {

// Holds the storage so that it is built before the stream that points at it.
class FileStreamBase
{
protected:
    FileStorage m_FileStorage;
};

class FileStream : private FileStreamBase, public Stream
{
public:
    FileStream() noexcept : Stream(&m_FileStorage) {}

    bool open(const FileName& name, IStorage::eAccessMode mode)
    {
        setStorage(&m_FileStorage);
        return m_FileStorage.open(name, mode);
    }
    void close() { m_FileStorage.close(); }

    FileStorage& getFileStorage() noexcept { return m_FileStorage; }
    const FileStorage& getFileStorage() const noexcept { return m_FileStorage; }
};

} // namespace KV::GP
