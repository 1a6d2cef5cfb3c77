/*
 * Tests RegularAllocator, a pool that hands out fixed-size elements carved from packets and takes
 * them back through free lists. init sets the element size, the first packet's element count, a
 * packet byte limit and option flags. After that, allocate and deallocate handle single elements,
 * and allocateChain and deallocateChain handle linked runs of them. The tests pin down the stride
 * arithmetic, packet doubling up to the limit, the return of emptied packets except the first,
 * slot reuse, 32-byte alignment, bad_alloc when no packet can be had, and use by several threads
 * at once. BudgetAllocator overrides allocatePacket so that packet failure can be made to happen
 * on demand.
 */
#include "gp/src/Threads/RegularAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <new>
#include <set>
#include <thread>
#include <vector>

using KV::GP::DA::RegularAllocator;

namespace {

constexpr unsigned kAlign32 = RegularAllocator::kOptionAlign32;
constexpr unsigned kSingle = RegularAllocator::kOptionSinglePacket;

// The expected strides count an 8-byte prefix per element, so they hold only where pointers are 8
// bytes.
static_assert(sizeof(void*) == 8, "the tables below are for 64-bit pointers");

TEST(ThreadsAllocatorTest, StrideIsElementPlusPrefixRoundedUp)
{
    struct Case
    {
        int size;
        unsigned options;
        std::size_t stride;
    };
    // Stride is the element size plus the prefix, rounded up to the alignment: 9 + 8 = 17 becomes
    // 24, and with kAlign32, 33 + 32 = 65 becomes 96.
    const Case cases[] = {
        {1, 0, 16}, // 1 + 8, rounded up to a multiple of 8
        {8, 0, 16},         {9, 0, 24},         {16, 0, 24},
        {20, 0, 32},        {1, kAlign32, 64}, // 1 + 32, rounded up to a multiple of 32
        {32, kAlign32, 64}, {33, kAlign32, 96},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh pool, since a second init leaves an initialized pool unchanged.
        RegularAllocator pool;
        ASSERT_TRUE(pool.init(c.size, 4, 0, c.options));
        EXPECT_EQ(pool.stride(), c.stride) << "element size " << c.size << " options " << c.options;
    }
}

TEST(ThreadsAllocatorTest, RefusesPoolsThatCouldNeverHandOutAnElement)
{
    struct Case
    {
        int size;
        int first;
    };
    // A non-positive element size or first-packet count makes init fail and leaves the pool
    // uninitialized; allocate then throws bad_alloc rather than returning null.
    for (const Case c : {Case{0, 40}, Case{-3, 40}, Case{16, 0}, Case{16, -1}}) {
        RegularAllocator pool;
        EXPECT_FALSE(pool.init(c.size, c.first, 0, 0)) << c.size << "/" << c.first;
        EXPECT_FALSE(pool.isInitialized());
        EXPECT_THROW(pool.allocate(), std::bad_alloc);
    }
}

TEST(ThreadsAllocatorTest, PacketsDoubleUpToTheMaximumPacketSize)
{
    // Stride 24: 20,480 / 24 = 853 elements at most per packet.
    RegularAllocator pool;
    // The arguments are element size, first packet count, packet byte limit and options; 20480
    // bytes caps each packet.
    ASSERT_TRUE(pool.init(16, 40, 20480, 0));
    ASSERT_EQ(pool.stride(), 24u);
    // Each packet doubles the one before until 2 × 640 = 1280 would exceed 853, after which
    // packets stay at 853. Filling each one exactly must add one packet at a time.
    const std::size_t capacities[] = {40, 80, 160, 320, 640, 853, 853};
    std::size_t total = 0;
    std::size_t allocated = 0;
    std::vector<void*> held;
    for (std::size_t i = 0; i < std::size(capacities); ++i) {
        total += capacities[i];
        while (allocated < total) {
            held.push_back(pool.allocate());
            ++allocated;
        }
        EXPECT_EQ(pool.packetCount(), i + 1) << "after " << allocated << " elements";
    }
    // One element beyond the seven full packets forces an eighth.
    held.push_back(pool.allocate());
    EXPECT_EQ(pool.packetCount(), std::size(capacities) + 1);
    for (void* p : held)
        pool.deallocate(p);
    // Freeing everything gives back every packet except the first.
    EXPECT_EQ(pool.packetCount(), 1u);
}

TEST(ThreadsAllocatorTest, EmptyPacketsGoBackExceptTheFirst)
{
    RegularAllocator pool;
    ASSERT_TRUE(pool.init(16, 40, 20480, 0));
    // This is what the first packet alone costs, and the pool must come back to exactly this
    // figure.
    const std::size_t firstBytes = pool.bytesHeld();
    std::vector<void*> first, second;
    for (int i = 0; i < 40; ++i)
        first.push_back(pool.allocate());
    for (int i = 0; i < 80; ++i)
        second.push_back(pool.allocate());
    ASSERT_EQ(pool.packetCount(), 2u);

    for (void* p : second)
        pool.deallocate(p);
    // The second packet goes back once emptied, while the elements of the first are still out.
    EXPECT_EQ(pool.packetCount(), 1u);
    EXPECT_EQ(pool.bytesHeld(), firstBytes);

    for (void* p : first)
        pool.deallocate(p);
    // Emptying the first packet keeps it, and its bytes stay held.
    EXPECT_EQ(pool.packetCount(), 1u);
    EXPECT_EQ(pool.bytesHeld(), firstBytes);

    // The packet given back had reached the start size, so the next one is that size
    // again: 40 + 80 fit in two packets, the 121st needs a third.
    std::vector<void*> again;
    for (int i = 0; i < 120; ++i)
        again.push_back(pool.allocate());
    EXPECT_EQ(pool.packetCount(), 2u);
    again.push_back(pool.allocate());
    EXPECT_EQ(pool.packetCount(), 3u);
    for (void* p : again)
        pool.deallocate(p);
}

TEST(ThreadsAllocatorTest, FreedSlotsAreReusedAndNullIsIgnored)
{
    RegularAllocator pool;
    ASSERT_TRUE(pool.init(24, 8, 0, 0));
    void* a = pool.allocate();
    void* b = pool.allocate();
    EXPECT_NE(a, b);
    pool.deallocate(a);
    // The slot just freed is the next one handed out.
    EXPECT_EQ(pool.allocate(), a);

    const std::size_t bytes = pool.bytesHeld();
    // A null pointer is ignored: bytes held and packet count stay the same.
    pool.deallocate(nullptr);
    EXPECT_EQ(pool.bytesHeld(), bytes);
    EXPECT_EQ(pool.packetCount(), 1u);
    pool.deallocate(a);
    pool.deallocate(b);
}

TEST(ThreadsAllocatorTest, SinglePacketPoolRunsOutInsteadOfGrowing)
{
    RegularAllocator pool;
    // kOptionSinglePacket limits the pool to its first packet, here 4 elements.
    ASSERT_TRUE(pool.init(8, 4, 0, kSingle));
    std::vector<void*> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(pool.allocate());
    // The fifth request throws bad_alloc instead of adding a packet, and a slot freed afterwards
    // can be allocated again.
    EXPECT_THROW(pool.allocate(), std::bad_alloc);
    EXPECT_EQ(pool.packetCount(), 1u);
    pool.deallocate(held.back());
    held.back() = pool.allocate();
    for (void* p : held)
        pool.deallocate(p);
}

TEST(ThreadsAllocatorTest, AlignedElementsStartOn32ByteBoundaries)
{
    RegularAllocator pool;
    // Element size 40 with kAlign32 gives stride 96 (40 + 32 = 72, rounded up to 96). The 30
    // elements span packets of 5, 10 and 20, and every packet must keep the alignment.
    ASSERT_TRUE(pool.init(40, 5, 0, kAlign32));
    std::vector<void*> held;
    for (int i = 0; i < 30; ++i) {
        void* p = pool.allocate();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
        // Filling every byte checks that the whole element is writable.
        std::memset(p, 0xA5, 40);
        held.push_back(p);
    }
    for (void* p : held)
        pool.deallocate(p);
}

TEST(ThreadsAllocatorTest, SecondInitKeepsThePoolAsItIs)
{
    RegularAllocator pool;
    ASSERT_TRUE(pool.init(16, 4, 0, 0));
    void* p = pool.allocate();
    // A second init reports success but changes nothing: the stride stays 24 from the first call,
    // and the element already given out still belongs to the pool.
    EXPECT_TRUE(pool.init(100, 1, 0, kAlign32));
    EXPECT_EQ(pool.stride(), 24u);
    EXPECT_EQ(pool.packetCount(), 1u);
    pool.deallocate(p);
    EXPECT_EQ(pool.allocate(), p);
    pool.deallocate(p);
}

// Packets from a budget of our own: shows that a failed packet allocation raises
// bad_alloc from allocate and leaves the pool working.
class BudgetAllocator : public RegularAllocator
{
public:
    // m_budget counts the packets still allowed; made counts the packets actually obtained.
    explicit BudgetAllocator(int packets) : m_budget(packets) {}
    ~BudgetAllocator() override { release(); }
    int made = 0;

protected:
    void* allocatePacket(std::size_t bytes) override
    {
        // Post-decrement lets a budget of n pass exactly n requests; every request after that
        // throws bad_alloc, like a real allocation failure would.
        if (m_budget-- <= 0)
            throw std::bad_alloc();
        ++made;
        return RegularAllocator::allocatePacket(bytes);
    }

private:
    int m_budget;
};

TEST(ThreadsAllocatorTest, FailedPacketAllocationRaisesBadAllocAndKeepsThePool)
{
    // With no budget even the first packet fails, and init reports false instead of letting
    // bad_alloc escape.
    BudgetAllocator none(0);
    EXPECT_FALSE(none.init(16, 4, 0, 0));

    BudgetAllocator pool(1);
    ASSERT_TRUE(pool.init(16, 4, 0, 0));
    std::vector<void*> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(pool.allocate());
    // The single packet holds 4 elements, so the fifth request needs a second packet and throws;
    // the four elements handed out stay usable, and a freed slot can be taken again.
    EXPECT_THROW(pool.allocate(), std::bad_alloc);
    pool.deallocate(held[0]);
    held[0] = pool.allocate();
    for (void* p : held)
        pool.deallocate(p);
    // The failed request did not count, so exactly one packet was made.
    EXPECT_EQ(pool.made, 1);
}

TEST(ThreadsAllocatorTest, ThreadsShareOnePoolWithoutHandingOutASlotTwice)
{
    RegularAllocator pool;
    // Stride 16 with a 4096-byte limit allows at most 256 elements per packet, so 3000 per thread
    // over four threads forces many packets while others are being freed.
    ASSERT_TRUE(pool.init(int(sizeof(std::uint64_t)), 16, 4096, 0));
    constexpr int kThreads = 4;
    constexpr int kPerThread = 3000;
    std::vector<std::thread> threads;
    std::atomic<int> corrupted{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                std::vector<std::uint64_t*> mine;
                for (int i = 0; i < kPerThread; ++i) {
                    auto* p = static_cast<std::uint64_t*>(pool.allocate());
                    *p = (std::uint64_t(t) << 32) | std::uint64_t(i);
                    mine.push_back(p);
                }
                for (int i = 0; i < kPerThread; ++i)
                    if (*mine[i] != ((std::uint64_t(t) << 32) | std::uint64_t(i)))
                        ++corrupted;
                for (auto* p : mine)
                    pool.deallocate(p);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(corrupted.load(), 0);
    // Once every thread has freed everything, only the first packet remains.
    EXPECT_EQ(pool.packetCount(), 1u);
}

// A doubly linked test node, laid out like the lists that use chains.
struct ChainNode
{
    // With prev, next and value the node is 24 bytes, which gives stride 32.
    ChainNode* prev;
    ChainNode* next;
    std::uint64_t value;
};

// Follows next pointers from first until null and collects the nodes in order.
std::vector<ChainNode*> walk(ChainNode* first)
{
    std::vector<ChainNode*> nodes;
    for (ChainNode* n = first; n != nullptr; n = n->next)
        nodes.push_back(n);
    return nodes;
}

TEST(ThreadsAllocatorTest, ChainsSpanPacketsAndComeBackInOrder)
{
    // Stride 32: first packet 10 elements, then 20, 40, ... A chain of 100 needs four packets.
    RegularAllocator pool;
    ASSERT_TRUE(pool.init(int(sizeof(ChainNode)), 10, 0, 0));
    // strideFor computes a stride without a pool and must agree with the one the pool chose.
    EXPECT_EQ(pool.stride(), RegularAllocator::strideFor(sizeof(ChainNode), 0));
    EXPECT_EQ(RegularAllocator::strideFor(1, RegularAllocator::kOptionAlign32), 64u);

    void* lastRaw = nullptr;
    // allocateChain links count elements through the pointer at the next offset and writes back
    // links at the prev offset. It stores the last element through lastRaw and returns the first.
    auto* first = static_cast<ChainNode*>(
        pool.allocateChain(100, offsetof(ChainNode, next), offsetof(ChainNode, prev), &lastRaw));
    const std::vector<ChainNode*> nodes = walk(first);
    ASSERT_EQ(nodes.size(), 100u);
    EXPECT_EQ(nodes.back(), lastRaw);
    // 10 + 20 + 40 = 70 falls short of 100, so a fourth packet, of 80, is needed.
    EXPECT_EQ(pool.packetCount(), 4u);
    EXPECT_EQ(first->prev, nullptr);
    for (std::size_t i = 1; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i]->prev, nodes[i - 1]) << i;
    std::set<ChainNode*> distinct(nodes.begin(), nodes.end());
    EXPECT_EQ(distinct.size(), nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->value = i;

    // Single elements and chains share the free lists.
    void* single = pool.allocate();
    EXPECT_EQ(distinct.count(static_cast<ChainNode*>(single)), 0u);
    pool.deallocate(single);

    // Everything back: the packets beyond the first go too. The same request then gets
    // the same slots in the same order.
    EXPECT_EQ(pool.deallocateChain(first, offsetof(ChainNode, next)), 100u);
    EXPECT_EQ(pool.packetCount(), 1u);
    std::vector<ChainNode*> small;
    {
        auto* again = static_cast<ChainNode*>(
            pool.allocateChain(10, offsetof(ChainNode, next), RegularAllocator::kNoBackLink, &lastRaw));
        small = walk(again);
        ASSERT_EQ(small.size(), 10u);
        EXPECT_EQ(pool.deallocateChain(again, offsetof(ChainNode, next)), 10u);
        auto* third = static_cast<ChainNode*>(
            pool.allocateChain(10, offsetof(ChainNode, next), RegularAllocator::kNoBackLink, &lastRaw));
        // The same request after a free gets the same slots in the same order.
        EXPECT_EQ(walk(third), small);
        EXPECT_EQ(pool.deallocateChain(third, offsetof(ChainNode, next)), 10u);
    }
    // A zero-length chain returns null and also sets lastRaw to null.
    EXPECT_EQ(pool.allocateChain(0, offsetof(ChainNode, next), 0, &lastRaw), nullptr);
    EXPECT_EQ(lastRaw, nullptr);
    // A null chain frees nothing and returns 0.
    EXPECT_EQ(pool.deallocateChain(nullptr, offsetof(ChainNode, next)), 0u);
}

TEST(ThreadsAllocatorTest, ChainThatCannotBeMadeTakesNothing)
{
    // Packets for 4 and then 8 elements, no third one.
    BudgetAllocator pool(2);
    ASSERT_TRUE(pool.init(int(sizeof(ChainNode)), 4, 0, 0));
    void* held = pool.allocate();
    void* last = nullptr;
    // 3 from the first packet, 8 from a second one, then no packet for the 12th: all 11
    // go back, and with them the second packet.
    EXPECT_THROW(pool.allocateChain(12, offsetof(ChainNode, next), offsetof(ChainNode, prev), &last), std::bad_alloc);
    // Both budgeted packets were made, and the second went back when the chain failed.
    EXPECT_EQ(pool.made, 2);
    EXPECT_EQ(pool.packetCount(), 1u);
    // The first packet still has its 3 free slots.
    auto* chain =
        static_cast<ChainNode*>(pool.allocateChain(3, offsetof(ChainNode, next), offsetof(ChainNode, prev), &last));
    EXPECT_EQ(walk(chain).size(), 3u);
    EXPECT_EQ(pool.packetCount(), 1u);
    EXPECT_EQ(pool.deallocateChain(chain, offsetof(ChainNode, next)), 3u);
    // With one element held, 4 no longer fit the first packet and the budget is spent, so this
    // chain throws; freeing held makes room for it.
    EXPECT_THROW(pool.allocateChain(4, offsetof(ChainNode, next), offsetof(ChainNode, prev), &last), std::bad_alloc);
    pool.deallocate(held);
    chain = static_cast<ChainNode*>(pool.allocateChain(4, offsetof(ChainNode, next), offsetof(ChainNode, prev), &last));
    EXPECT_EQ(walk(chain).size(), 4u);
    EXPECT_EQ(pool.deallocateChain(chain, offsetof(ChainNode, next)), 4u);
    EXPECT_EQ(pool.packetCount(), 1u);
}

TEST(ThreadsAllocatorTest, ThreadsShareOnePoolThroughChains)
{
    RegularAllocator pool;
    ASSERT_TRUE(pool.init(int(sizeof(ChainNode)), 16, 4096, 0));
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::atomic<int> corrupted{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                // Chain lengths vary by thread and round between 1 and 200, so chains often need
                // new packets while other threads are freeing theirs.
                const std::size_t count = 1 + std::size_t((round * 37 + t * 11) % 200);
                void* last = nullptr;
                auto* first = static_cast<ChainNode*>(
                    pool.allocateChain(count, offsetof(ChainNode, next), offsetof(ChainNode, prev), &last));
                std::uint64_t i = 0;
                for (ChainNode* n = first; n != nullptr; n = n->next)
                    n->value = (std::uint64_t(t) << 32) | i++;
                // A single allocation made between writing and checking the chain must never take
                // a slot that is still in the chain.
                void* single = pool.allocate();
                i = 0;
                for (ChainNode* n = first; n != nullptr; n = n->next)
                    if (n->value != ((std::uint64_t(t) << 32) | i++))
                        ++corrupted;
                // The walk count and deallocateChain's count must both equal the requested length.
                if (i != count || pool.deallocateChain(first, offsetof(ChainNode, next)) != count)
                    ++corrupted;
                pool.deallocate(single);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(pool.packetCount(), 1u);
}

} // namespace
