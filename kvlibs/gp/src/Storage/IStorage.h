#pragma once
// A positioned byte source and sink. Failures never throw: they move the storage into the
// error state and return 0 bytes (or -1 for a position), and the caller looks at getState().

#include <cstddef>
#include <cstdint>

namespace KV::GP {

class IStorage
{
public:
    enum eAccessMode
    {
        kAccessNone = 0,
        kAccessRead = 1,
        kAccessWrite = 2,     // create or truncate
        kAccessReadWrite = 3, // update; a missing file is created first
    };

    enum eSeekMode
    {
        kSeekStart = 0,
        kSeekCurrent = 1,
        kSeekEnd = 2,
    };

    enum eState
    {
        kStateClosed = 0,
        kStateGood = 1,
        kStateAtEnd = 2,
        kStateError = 3,
    };

    IStorage() = default;
    IStorage(const IStorage&) = delete;
    IStorage& operator=(const IStorage&) = delete;
    virtual ~IStorage();

    virtual bool isOpen() const;
    virtual std::size_t read(void* buffer, std::size_t length) = 0;
    virtual std::size_t write(const void* buffer, std::size_t length) = 0;
    // The position when it fits in 32 bits, else -1 (a wrapped position would be a wrong one).
    virtual std::int32_t getPos() const;
    virtual std::int64_t getPos64() const = 0;
    // Both report whether the storage is usable afterwards (good or at end).
    virtual bool seek(int offset, eSeekMode mode);
    virtual bool seek64(std::int64_t offset, eSeekMode mode) = 0;

    eState getState() const noexcept { return m_eState; }
    eAccessMode getAccessMode() const noexcept { return m_eAccessMode; }
    bool isGood() const noexcept { return m_eState == kStateGood; }
    bool isAtEnd() const noexcept { return m_eState == kStateAtEnd; }
    bool hasError() const noexcept { return m_eState == kStateError; }

protected:
    // Reads, writes and relative seeks are allowed only in these two states, so an error
    // stays until a seek from the start or from the end clears it.
    bool canTransfer() const noexcept { return m_eState == kStateGood || m_eState == kStateAtEnd; }
    bool canRead() const noexcept { return canTransfer() && (m_eAccessMode & kAccessRead) != 0; }
    bool canWrite() const noexcept { return canTransfer() && (m_eAccessMode & kAccessWrite) != 0; }

    // The seek of a storage whose bytes are [0, size): moves `position` and sets the state
    // (error when the target lies outside). For storages that keep their own position.
    bool seekInRange(std::int64_t& position, std::int64_t size, std::int64_t offset, eSeekMode mode) noexcept;
    // The write of a read-only storage: nothing is written, and the attempt is an error.
    std::size_t refuseWrite() noexcept;

    eAccessMode m_eAccessMode = kAccessNone;
    eState m_eState = kStateClosed;
};

} // namespace KV::GP
