#include "gp/src/Threads/RegularAllocator.h"

#include "gp/src/Threads/LockRecord.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace KV::GP::DA {

namespace {

// Each slot starts with one pointer-sized word: the slot's packet while the element is
// handed out, the next free slot while it is free. With the 32-byte option the prefix is
// a whole alignment unit so that the element behind it stays aligned.
constexpr std::size_t kPrefix = sizeof(void*);
constexpr std::size_t kAlign = alignof(void*);
constexpr std::size_t kAlign32 = 32;
// Packets come at least pointer-aligned; this much slack lets the first slot move up to
// the next 32-byte boundary.
constexpr std::size_t kAlign32Slack = kAlign32 - kAlign;
constexpr std::size_t kUnlimitedBytes = 268435456;

constexpr std::size_t roundUp(std::size_t value, std::size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

struct Packet
{
    Packet* allPrev = nullptr;
    Packet* allNext = nullptr;
    Packet* freePrev = nullptr;
    Packet* freeNext = nullptr;
    unsigned char* freeHead = nullptr;
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::size_t bytes = 0;
};

unsigned char*& nextFree(unsigned char* slot)
{
    return *reinterpret_cast<unsigned char**>(slot);
}

Packet*& owningPacket(unsigned char* slot)
{
    return *reinterpret_cast<Packet**>(slot);
}

} // namespace

struct RegularAllocator::Impl
{
    DETAIL::LockRecord lock;
    std::size_t elementSize = 0;
    std::size_t stride = 0;
    std::size_t prefix = 0;
    std::size_t nextCount = 0;
    std::size_t startSize = 0;
    std::size_t maxElements = 0;
    std::size_t bytesHeld = 0;
    std::size_t packets = 0;
    unsigned int options = 0;
    Packet* allHead = nullptr; // newest first; the first packet ever made is the tail
    Packet* firstPacket = nullptr;
    Packet* freeHead = nullptr; // packets that have a free slot
    bool initialized = false;

    void linkFree(Packet* p)
    {
        p->freePrev = nullptr;
        p->freeNext = freeHead;
        if (freeHead != nullptr)
            freeHead->freePrev = p;
        freeHead = p;
    }

    void unlinkFree(Packet* p)
    {
        if (p->freePrev != nullptr)
            p->freePrev->freeNext = p->freeNext;
        else
            freeHead = p->freeNext;
        if (p->freeNext != nullptr)
            p->freeNext->freePrev = p->freePrev;
        p->freePrev = p->freeNext = nullptr;
    }

    // Pops the first free slot of p, which must have one.
    unsigned char* pop(Packet* p)
    {
        unsigned char* slot = p->freeHead;
        p->freeHead = nextFree(slot);
        owningPacket(slot) = p;
        if (++p->used == p->capacity)
            unlinkFree(p);
        return slot;
    }

    // Puts the run head..tail of n slots of p (already linked through their prefixes, in
    // the order they are to be handed out again) in front of p's free list. True when p is
    // then empty and is to go back to the system.
    bool pushRun(Packet* p, unsigned char* head, unsigned char* tail, std::size_t n)
    {
        const bool wasFull = p->freeHead == nullptr;
        nextFree(tail) = p->freeHead;
        p->freeHead = head;
        if (wasFull)
            linkFree(p);
        p->used -= n;
        return p->used == 0 && p != firstPacket;
    }

    void unlinkAll(Packet* p)
    {
        if (p->allPrev != nullptr)
            p->allPrev->allNext = p->allNext;
        else
            allHead = p->allNext;
        if (p->allNext != nullptr)
            p->allNext->allPrev = p->allPrev;
    }
};

RegularAllocator::RegularAllocator() : m_impl(new Impl) {}

RegularAllocator::~RegularAllocator()
{
    release();
    delete m_impl;
}

bool RegularAllocator::isInitialized() const noexcept
{
    return m_impl->initialized;
}

std::size_t RegularAllocator::stride() const noexcept
{
    return m_impl->stride;
}

std::size_t RegularAllocator::bytesHeld() const noexcept
{
    return m_impl->bytesHeld;
}

std::size_t RegularAllocator::packetCount() const noexcept
{
    return m_impl->packets;
}

void* RegularAllocator::allocatePacket(std::size_t bytes)
{
    return new unsigned char[bytes];
}

void RegularAllocator::deallocatePacket(void* packet)
{
    delete[] static_cast<unsigned char*>(packet);
}

bool RegularAllocator::init(int elementSize, int firstPacketCount, int maxPacketBytes, unsigned int options)
{
    Impl& d = *m_impl;
    // A second init must not re-create the lock under a thread that may hold it, nor
    // forget the packets already made.
    if (d.initialized)
        return true;
    // A first packet of no elements could never hand anything out.
    if (elementSize < 1 || firstPacketCount < 1)
        return false;
    if (!d.lock.create())
        return false;

    const bool aligned = (options & kOptionAlign32) != 0;
    d.options = options;
    d.elementSize = static_cast<std::size_t>(elementSize);
    d.prefix = aligned ? kAlign32 : kPrefix;
    d.stride = strideFor(d.elementSize, options);
    const std::size_t maxBytes = maxPacketBytes < 1 ? kUnlimitedBytes : static_cast<std::size_t>(maxPacketBytes);
    d.maxElements = std::max<std::size_t>(maxBytes / d.stride, 1);
    d.nextCount = d.startSize = static_cast<std::size_t>(firstPacketCount);
    d.bytesHeld = 0;

    if (allocNewPacket() == nullptr) {
        d.lock.destroy();
        return false;
    }
    d.initialized = true;
    return true;
}

void* RegularAllocator::allocNewPacket()
{
    Impl& d = *m_impl;
    if ((d.options & kOptionSinglePacket) != 0 && d.allHead != nullptr)
        return nullptr;

    const bool aligned = (d.options & kOptionAlign32) != 0;
    const std::size_t count = d.nextCount;
    const std::size_t bytes = count * d.stride + sizeof(Packet) + (aligned ? kAlign32Slack : 0);
    void* raw = nullptr;
    try {
        raw = allocatePacket(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (raw == nullptr)
        return nullptr;

    auto* p = new (raw) Packet;
    p->capacity = count;
    p->bytes = bytes;
    p->allNext = d.allHead;
    if (d.allHead != nullptr)
        d.allHead->allPrev = p;
    d.allHead = p;
    if (d.firstPacket == nullptr)
        d.firstPacket = p;
    d.linkFree(p);
    d.bytesHeld += bytes;
    ++d.packets;

    auto first = reinterpret_cast<std::uintptr_t>(raw) + sizeof(Packet);
    if (aligned)
        first = roundUp(first, kAlign32);
    auto* slot = reinterpret_cast<unsigned char*>(first);
    // Threaded back to front so that the free list hands out slots in address order.
    for (std::size_t i = count; i-- > 0;) {
        unsigned char* s = slot + i * d.stride;
        nextFree(s) = p->freeHead;
        p->freeHead = s;
    }

    d.startSize = std::max(d.startSize, count);
    if (d.nextCount >= d.startSize)
        d.nextCount = std::min(d.nextCount * 2, d.maxElements);
    return p;
}

void* RegularAllocator::allocate()
{
    Impl& d = *m_impl;
    if (!d.initialized)
        throw std::bad_alloc();

    d.lock.enter();
    Packet* p = d.freeHead;
    if (p == nullptr) {
        p = static_cast<Packet*>(allocNewPacket());
        if (p == nullptr) {
            d.lock.leave();
            throw std::bad_alloc();
        }
    }
    unsigned char* slot = d.pop(p);
    d.lock.leave();
    return slot + d.prefix;
}

void* RegularAllocator::allocateChain(std::size_t count, std::size_t linkOffset, std::size_t backLinkOffset,
                                      void** last)
{
    Impl& d = *m_impl;
    if (count == 0) {
        *last = nullptr;
        return nullptr;
    }
    if (!d.initialized)
        throw std::bad_alloc();
    auto linkOf = [linkOffset](unsigned char* element) -> unsigned char*& {
        return *reinterpret_cast<unsigned char**>(element + linkOffset);
    };

    unsigned char* first = nullptr;
    unsigned char* previous = nullptr; // the last element handed out so far
    const std::size_t stride = d.stride;
    d.lock.enter();
    std::size_t taken = 0;
    while (taken < count) {
        Packet* p = d.freeHead;
        if (p == nullptr) {
            p = static_cast<Packet*>(allocNewPacket());
            if (p == nullptr) {
                d.lock.leave();
                if (previous != nullptr) {
                    linkOf(previous) = nullptr;
                    deallocateChain(first, linkOffset);
                }
                throw std::bad_alloc();
            }
        }
        // Take as much as this packet has in one go: the packet's fields are updated once.
        const std::size_t run = std::min(count - taken, p->capacity - p->used);
        unsigned char* slot = p->freeHead;
        for (std::size_t i = 0; i < run; ++i) {
            unsigned char* next = nextFree(slot); // the same word becomes the owner below
            owningPacket(slot) = p;
            unsigned char* element = slot + d.prefix;
            if (previous != nullptr)
                linkOf(previous) = element;
            else
                first = element;
            if (backLinkOffset != kNoBackLink)
                *reinterpret_cast<unsigned char**>(element + backLinkOffset) = previous;
            previous = element;
            // Free lists mostly run through neighbouring slots (fresh packets are threaded
            // that way, chains come back in order): checking that guess with a branch lets
            // the processor go on without waiting for the load of the link.
            auto address = reinterpret_cast<std::uintptr_t>(slot);
            if (next == reinterpret_cast<unsigned char*>(address + stride)) [[likely]] {
                // Opaque to the compiler, which would otherwise use the loaded value here.
                __asm__("" : "+r"(address));
                slot = reinterpret_cast<unsigned char*>(address + stride);
            } else {
                slot = next;
            }
        }
        taken += run;
        p->freeHead = slot;
        p->used += run;
        if (p->used == p->capacity)
            d.unlinkFree(p);
    }
    d.lock.leave();
    linkOf(previous) = nullptr;
    *last = previous;
    return first;
}

void RegularAllocator::deallocate(void* element)
{
    if (element == nullptr)
        return;
    Impl& d = *m_impl;
    d.lock.enter();
    unsigned char* slot = static_cast<unsigned char*>(element) - d.prefix;
    Packet* p = owningPacket(slot);
    if (d.pushRun(p, slot, slot, 1))
        releasePacket(p);
    d.lock.leave();
}

// The chain is cut into runs of elements of one packet: a run is linked in order and put on
// its packet's free list with one update of the packet.
std::size_t RegularAllocator::deallocateChain(void* first, std::size_t linkOffset) noexcept
{
    if (first == nullptr)
        return 0;
    Impl& d = *m_impl;
    auto linkOf = [linkOffset](unsigned char* element) {
        return *reinterpret_cast<unsigned char**>(element + linkOffset);
    };
    std::size_t total = 0;
    d.lock.enter();
    unsigned char* element = static_cast<unsigned char*>(first);
    while (element != nullptr) {
        unsigned char* head = element - d.prefix;
        Packet* p = owningPacket(head);
        unsigned char* tail = head;
        std::size_t n = 1;
        // The link lives in the element, the free-list word in the prefix: reading the
        // link after relinking the prefix is safe, but not after the packet has gone back.
        element = linkOf(element);
        while (element != nullptr) {
            unsigned char* slot = element - d.prefix;
            if (owningPacket(slot) != p)
                break;
            nextFree(tail) = slot;
            tail = slot;
            ++n;
            element = linkOf(element);
        }
        total += n;
        if (d.pushRun(p, head, tail, n))
            releasePacket(p);
    }
    d.lock.leave();
    return total;
}

void RegularAllocator::releasePacket(void* packet) noexcept
{
    Impl& d = *m_impl;
    auto* p = static_cast<Packet*>(packet);
    d.unlinkFree(p);
    d.unlinkAll(p);
    d.bytesHeld -= p->bytes;
    --d.packets;
    if (p->capacity >= d.startSize)
        d.nextCount = d.startSize;
    p->~Packet();
    deallocatePacket(p);
}

void RegularAllocator::release()
{
    Impl& d = *m_impl;
    Packet* p = d.allHead;
    while (p != nullptr) {
        Packet* next = p->allNext;
        p->~Packet();
        deallocatePacket(p);
        p = next;
    }
    if (d.initialized)
        d.lock.destroy();
    d.allHead = d.firstPacket = d.freeHead = nullptr;
    d.bytesHeld = 0;
    d.packets = 0;
    d.initialized = false;
}

} // namespace KV::GP::DA
