#pragma once
// A stream that embeds the storages it reads from and writes to: a plain file, or an item
// inside a container file when the name carries a container subpath ("pack.kvc<logo.png"),
// which is read-only.

#include "gp/src/FileContainer/FileContainerStorage.h"
#include "gp/src/Storage/FileStorage.h"
#include "gp/src/Storage/Stream.h"

namespace KV::GP {

// Holds the storages so that they are built before the stream that points at them.
class FileStreamBase
{
protected:
    FileStorage m_FileStorage;
    FileContainerStorage m_ContainerStorage;
};

class FileStream : private FileStreamBase, public Stream
{
public:
    FileStream() noexcept : Stream(&m_FileStorage) {}

    bool open(const FileName& name, IStorage::eAccessMode mode)
    {
        close();
        if (!name.getSubpath().empty()) {
            setStorage(&m_ContainerStorage);
            return m_ContainerStorage.open(name, mode, false);
        }
        setStorage(&m_FileStorage);
        return m_FileStorage.open(name, mode);
    }
    void close()
    {
        m_FileStorage.close();
        m_ContainerStorage.close();
    }

    FileStorage& getFileStorage() noexcept { return m_FileStorage; }
    const FileStorage& getFileStorage() const noexcept { return m_FileStorage; }
};

} // namespace KV::GP
