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
    Packet* allHead = nullptr;   // newest first; the first packet ever made is the tail
    Packet* firstPacket = nullptr;
    Packet* freeHead = nullptr;  // packets that have a free slot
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

bool RegularAllocator::init(int elementSize, int firstPacketCount, int maxPacketBytes,
                            unsigned int options)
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
    d.stride = roundUp(d.elementSize + d.prefix, aligned ? kAlign32 : kAlign);
    const std::size_t maxBytes =
        maxPacketBytes < 1 ? kUnlimitedBytes : static_cast<std::size_t>(maxPacketBytes);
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
    unsigned char* slot = p->freeHead;
    p->freeHead = nextFree(slot);
    owningPacket(slot) = p;
    if (++p->used == p->capacity)
        d.unlinkFree(p);
    d.lock.leave();
    return slot + d.prefix;
}

void RegularAllocator::deallocate(void* element)
{
    if (element == nullptr)
        return;
    Impl& d = *m_impl;
    d.lock.enter();
    unsigned char* slot = static_cast<unsigned char*>(element) - d.prefix;
    Packet* p = owningPacket(slot);
    const bool wasFull = p->freeHead == nullptr;
    nextFree(slot) = p->freeHead;
    p->freeHead = slot;
    if (wasFull)
        d.linkFree(p);
    --p->used;

    if (p->used == 0 && p != d.firstPacket) {
        d.unlinkFree(p);
        d.unlinkAll(p);
        d.bytesHeld -= p->bytes;
        --d.packets;
        if (p->capacity >= d.startSize)
            d.nextCount = d.startSize;
        p->~Packet();
        deallocatePacket(p);
    }
    d.lock.leave();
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
