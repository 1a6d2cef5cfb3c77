#pragma once
// A storage over a file of the file system, read and written through the C runtime's
// buffered streams.

#include "gp/src/Files/FileName.h"
#include "gp/src/Storage/IStorage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace KV::GP {

class FileStorage : public IStorage
{
public:
    FileStorage() = default;
    ~FileStorage() override;

    // Read: an existing file. Write: only a file name whose type is known; the file is
    // created or truncated. Read and write: the file is created when missing. Names that
    // point into a container file are refused (their bytes are not the file's bytes), and a
    // refused name never creates anything. Whatever was open before is closed first.
    bool open(const FileName& name, eAccessMode mode);
    void close();

    const FileName& getFileName() const noexcept { return m_fileName; }
    // Write modes ask the file system (after flushing our buffer); read mode keeps the size
    // found at open. 0 when closed.
    std::int64_t getFileSize();
    // Hands buffered bytes to the file system and refreshes the size; false when closed or
    // when the flush fails (then the state is error).
    bool flush();

    std::size_t read(void* buffer, std::size_t length) override;
    std::size_t write(const void* buffer, std::size_t length) override;
    std::int64_t getPos64() const override;
    bool seek64(std::int64_t offset, eSeekMode mode) override;

private:
    enum eLastTransfer
    {
        kTransferNone,
        kTransferRead,
        kTransferWrite,
    };

    // C requires a positioning call between reading and writing the same update stream.
    void switchTransfer(eLastTransfer next);
    std::int64_t askFileSize() const;
    bool isAtEndOfFile();

    FileName m_fileName;
    std::FILE* m_pFile = nullptr;
    std::int64_t m_iFileSize = 0;
    eLastTransfer m_eLastTransfer = kTransferNone;
};

} // namespace KV::GP
