#pragma once
// Consecutive part files read as one storage: position p lies in the part whose range
// [offset, offset + size) holds it. Read-only; containers are written by FileContainerWriter.

#include "gp/src/Storage/FileStorage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KV::GP {

class MultiPartStorage : public IStorage
{
public:
    MultiPartStorage() = default;
    ~MultiPartStorage() override;

    // Opens every part for reading; all of them must exist.
    bool open(const std::vector<std::string>& partPaths);
    void close();

    std::size_t getPartCount() const noexcept { return m_parts.size(); }
    std::int64_t getCurrentStorageSize() const noexcept { return m_iSize; }
    std::int64_t getPartSize(std::size_t part) const;
    std::int64_t getPartOffset(std::size_t part) const;
    // The part that holds `position` and the offset in it; false outside the storage (its
    // end belongs to the last part).
    bool getPartIndexForPosition(std::int64_t position, std::size_t& part, std::int64_t& offsetInPart) const;

    std::size_t read(void* buffer, std::size_t length) override;
    std::size_t write(const void* buffer, std::size_t length) override;
    std::int64_t getPos64() const override;
    bool seek64(std::int64_t offset, eSeekMode mode) override;

private:
    struct tPart
    {
        std::unique_ptr<FileStorage> file;
        std::int64_t offset = 0;
        std::int64_t size = 0;
    };
    std::vector<tPart> m_parts;
    std::int64_t m_iSize = 0;
    std::int64_t m_iPosition = 0;
};

} // namespace KV::GP
