#include "gp/src/Threads/RegularAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

using KV::GP::DA::RegularAllocator;

namespace {

constexpr unsigned kAlign32 = RegularAllocator::kOptionAlign32;
constexpr unsigned kSingle = RegularAllocator::kOptionSinglePacket;

static_assert(sizeof(void*) == 8, "the tables below are for 64-bit pointers");

TEST(ThreadsAllocatorTest, StrideIsElementPlusPrefixRoundedUp)
{
    struct Case { int size; unsigned options; std::size_t stride; };
    const Case cases[] = {
        {1, 0, 16},         // 1 + 8, rounded up to a multiple of 8
        {8, 0, 16},
        {9, 0, 24},
        {16, 0, 24},
        {20, 0, 32},
        {1, kAlign32, 64},  // 1 + 32, rounded up to a multiple of 32
        {32, kAlign32, 64},
        {33, kAlign32, 96},
    };
    for (const Case& c : cases) {
        RegularAllocator pool;
        ASSERT_TRUE(pool.init(c.size, 4, 0, c.options));
        EXPECT_EQ(pool.stride(), c.stride) << "element size " << c.size << " options " << c.options;
    }
}

TEST(ThreadsAllocatorTest, RefusesPoolsThatCouldNeverHandOutAnElement)
{
    struct Case { int size; int first; };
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
    ASSERT_TRUE(pool.init(16, 40, 20480, 0));
    ASSERT_EQ(pool.stride(), 24u);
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
    held.push_back(pool.allocate());
    EXPECT_EQ(pool.packetCount(), std::size(capacities) + 1);
    for (void* p : held)
        pool.deallocate(p);
    EXPECT_EQ(pool.packetCount(), 1u);
}

TEST(ThreadsAllocatorTest, EmptyPacketsGoBackExceptTheFirst)
{
    RegularAllocator pool;
    ASSERT_TRUE(pool.init(16, 40, 20480, 0));
    const std::size_t firstBytes = pool.bytesHeld();
    std::vector<void*> first, second;
    for (int i = 0; i < 40; ++i)
        first.push_back(pool.allocate());
    for (int i = 0; i < 80; ++i)
        second.push_back(pool.allocate());
    ASSERT_EQ(pool.packetCount(), 2u);

    for (void* p : second)
        pool.deallocate(p);
    EXPECT_EQ(pool.packetCount(), 1u);
    EXPECT_EQ(pool.bytesHeld(), firstBytes);

    for (void* p : first)
        pool.deallocate(p);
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
    EXPECT_EQ(pool.allocate(), a);

    const std::size_t bytes = pool.bytesHeld();
    pool.deallocate(nullptr);
    EXPECT_EQ(pool.bytesHeld(), bytes);
    EXPECT_EQ(pool.packetCount(), 1u);
    pool.deallocate(a);
    pool.deallocate(b);
}

TEST(ThreadsAllocatorTest, SinglePacketPoolRunsOutInsteadOfGrowing)
{
    RegularAllocator pool;
    ASSERT_TRUE(pool.init(8, 4, 0, kSingle));
    std::vector<void*> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(pool.allocate());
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
    ASSERT_TRUE(pool.init(40, 5, 0, kAlign32));
    std::vector<void*> held;
    for (int i = 0; i < 30; ++i) {
        void* p = pool.allocate();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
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
    explicit BudgetAllocator(int packets) : m_budget(packets) {}
    ~BudgetAllocator() override { release(); }
    int made = 0;

protected:
    void* allocatePacket(std::size_t bytes) override
    {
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
    BudgetAllocator none(0);
    EXPECT_FALSE(none.init(16, 4, 0, 0));

    BudgetAllocator pool(1);
    ASSERT_TRUE(pool.init(16, 4, 0, 0));
    std::vector<void*> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(pool.allocate());
    EXPECT_THROW(pool.allocate(), std::bad_alloc);
    pool.deallocate(held[0]);
    held[0] = pool.allocate();
    for (void* p : held)
        pool.deallocate(p);
    EXPECT_EQ(pool.made, 1);
}

TEST(ThreadsAllocatorTest, ThreadsShareOnePoolWithoutHandingOutASlotTwice)
{
    RegularAllocator pool;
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
    EXPECT_EQ(pool.packetCount(), 1u);
}

} // namespace
