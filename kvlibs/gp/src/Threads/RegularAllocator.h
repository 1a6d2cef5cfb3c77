#pragma once
// A pool of equal-sized elements that grows in packets (doubling up to a maximum packet
// size). Allocation pops a slot from the first packet with free slots; empty packets go
// back to the system at once, except the first one ever made.

#include <cstddef>

namespace KV::GP::DA {

class RegularAllocator
{
public:
    enum eOption : unsigned int
    {
        kOptionSinglePacket = 1u << 0,
        kOptionAlign32 = 1u << 2,
    };

    RegularAllocator();
    virtual ~RegularAllocator();
    RegularAllocator(const RegularAllocator&) = delete;
    RegularAllocator& operator=(const RegularAllocator&) = delete;

    // maxPacketBytes < 1 means no limit. Returns false on a bad argument (element size or
    // first packet count below 1) or when the first packet cannot be made.
    bool init(int elementSize, int firstPacketCount, int maxPacketBytes, unsigned int options);
    bool isInitialized() const noexcept;

    void* allocate();                // throws std::bad_alloc when no packet can be made
    void deallocate(void* element);  // null does nothing
    void release();                  // gives every packet back; the pool needs init again

    // Introspection for tests and statistics.
    std::size_t stride() const noexcept;
    std::size_t bytesHeld() const noexcept;
    std::size_t packetCount() const noexcept;

protected:
    // A class that overrides these calls release() in its own destructor: by the time the
    // base destructor runs, the override is gone.
    virtual void* allocatePacket(std::size_t bytes);
    virtual void deallocatePacket(void* packet);

private:
    struct Impl;
    Impl* m_impl;

    // Makes and links a packet of the next size; null when the single-packet option
    // forbids another or the memory is not there. Called by init or under the lock.
    void* allocNewPacket();
};

} // namespace KV::GP::DA
