#pragma once
// A storage over a block of memory: either a borrowed buffer of fixed size, or an owned
// buffer that grows by a step or by a factor when a write passes its end.

#include "gp/src/Storage/IStorage.h"

#include <cstddef>
#include <cstdint>

namespace KV::GP {

class MemoryStorage : public IStorage
{
public:
    MemoryStorage() = default;
    ~MemoryStorage() override;

    // Borrows the caller's buffer (not owned, never grows); position 0, state good. A null
    // buffer is accepted only with length 0.
    bool init(eAccessMode mode, void* buffer, std::size_t length);
    // An owned, zero-filled buffer of initialSize bytes. A write past its end grows it to the
    // needed size rounded up to growthStep, or, with a step of 0, by initialSize x growthFactor
    // repeatedly. With neither, the buffer is fixed. False when the buffer cannot be allocated.
    bool initGrowable(eAccessMode mode, std::size_t initialSize, std::size_t growthStep, float growthFactor);
    // Frees an owned buffer and closes the storage.
    void deInit();

    void setFixedSize(bool fixed) noexcept { m_bFixedSize = fixed; }
    bool isFixedSize() const noexcept { return m_bFixedSize; }
    bool ownsBuffer() const noexcept { return m_bOwnsBuffer; }
    std::uint8_t* getBuffer() const noexcept { return m_pBuffer; }
    std::size_t getSize() const noexcept { return m_uSize; }

    std::size_t read(void* buffer, std::size_t length) override;
    std::size_t write(const void* buffer, std::size_t length) override;
    std::int64_t getPos64() const override;
    bool seek64(std::int64_t offset, eSeekMode mode) override;

private:
    bool grow(std::size_t neededSize);
    void settleAfterTransfer(bool complete) noexcept;

    bool m_bOwnsBuffer = false;
    bool m_bFixedSize = false;
    std::uint8_t* m_pBuffer = nullptr;
    std::size_t m_uSize = 0;
    std::size_t m_uGrowthStep = 0; // 0: grow by the factor
    float m_fGrowthFactor = 0.0f;
    std::size_t m_uPosition = 0;
};

} // namespace KV::GP
