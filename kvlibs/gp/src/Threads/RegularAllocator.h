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

    void* allocate();               // throws std::bad_alloc when no packet can be made
    void deallocate(void* element); // null does nothing

    // Chains of elements under one lock, for callers that take or give back many elements
    // at once (region operations). A chain is linked through a pointer stored linkOffset
    // bytes into each element; null ends it. allocateChain hands out count elements so
    // linked (none for 0), each also pointing back to the one before it through a pointer
    // backLinkOffset bytes into it (null in the first; kNoBackLink for a singly linked
    // chain), stores the last one in *last and returns the first; when no packet can be
    // made, it gives back what it took and throws std::bad_alloc. deallocateChain takes a
    // chain back and returns its length; its elements go onto the free lists in chain
    // order, so that a list released and built again is handed out in the same order.
    static constexpr std::size_t kNoBackLink = ~std::size_t(0);
    void* allocateChain(std::size_t count, std::size_t linkOffset, std::size_t backLinkOffset, void** last);
    std::size_t deallocateChain(void* first, std::size_t linkOffset) noexcept;
    void release(); // gives every packet back; the pool needs init again

    // The distance between neighbouring slots of a pool of elementSize-byte elements: one
    // pointer-sized prefix word (a whole 32-byte unit with kOptionAlign32) plus the element,
    // rounded up to pointers (to 32 bytes). Elements handed out one after the other from a
    // packet lie this far apart, which lets list walkers guess where the next node is.
    static constexpr std::size_t strideFor(std::size_t elementSize, unsigned int options) noexcept
    {
        const std::size_t unit = (options & kOptionAlign32) != 0 ? 32 : alignof(void*);
        const std::size_t prefix = (options & kOptionAlign32) != 0 ? 32 : sizeof(void*);
        return (elementSize + prefix + unit - 1) / unit * unit;
    }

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
    // Unlinks an empty packet and gives it back. Under the lock.
    void releasePacket(void* packet) noexcept;
};

} // namespace KV::GP::DA
