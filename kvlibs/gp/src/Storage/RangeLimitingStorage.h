#pragma once
// A window onto another storage: positions count from the window's start, and a bounded
// window ends reads and writes at its end. Whether the window is bounded is kept apart from
// its length, so an empty item is an empty window and not "everything up to the end".

#include "gp/src/Storage/IStorage.h"

#include <cstddef>
#include <cstdint>

namespace KV::GP {

class RangeLimitingStorage : public IStorage
{
public:
    // The length of a window that runs to the end of the underlying storage.
    static constexpr std::int64_t kUnbounded = -1;

    RangeLimitingStorage() = default;
    ~RangeLimitingStorage() override;

    // The window [start, start + length) (or [start, end) with kUnbounded) over storage, whose
    // current position must lie in the window (its end included); init does not move it.
    // On failure an owned storage is destroyed and this storage stays closed.
    bool init(std::int64_t start, std::int64_t length, IStorage* storage, bool ownsStorage);
    // Destroys an owned underlying storage and closes the window.
    void deInit();

    IStorage* getStorage() const noexcept { return m_pStorage; }
    std::int64_t getStart() const noexcept { return m_iStart; }
    bool isBounded() const noexcept { return m_bBounded; }
    // The window's length, kUnbounded when it runs to the end of the underlying storage.
    std::int64_t getLength() const noexcept { return m_bBounded ? m_iLength : kUnbounded; }

    std::size_t read(void* buffer, std::size_t length) override;
    std::size_t write(const void* buffer, std::size_t length) override;
    std::int64_t getPos64() const override;
    // Offsets from the end count as for every other storage: end + offset, so -10 is ten bytes
    // before the window's end and any positive offset lies beyond it.
    bool seek64(std::int64_t offset, eSeekMode mode) override;

private:
    bool contains(std::int64_t underlyingPos) const noexcept;
    std::int64_t end() const noexcept { return m_iStart + m_iLength; }
    // How many of length bytes fit before the window's end; false when the underlying
    // position lies outside the window.
    bool clampToWindow(std::size_t length, std::size_t& allowed) const noexcept;
    void takeStateAfterTransfer(bool complete) noexcept;
    template <class Transfer>
    std::size_t transferInWindow(std::size_t length, Transfer transfer);
    bool takeStateAfterSeek() noexcept;

    IStorage* m_pStorage = nullptr;
    bool m_bOwnsStorage = false;
    bool m_bBounded = false;
    std::int64_t m_iStart = 0;
    std::int64_t m_iLength = 0; // meaningful only when bounded
};

} // namespace KV::GP
