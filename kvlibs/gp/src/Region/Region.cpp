#include "gp/src/Region/Region.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <bit>
#include <cstdint>
#include <new>

namespace KV::GP {

DA::RegularAllocator Region::s_heap;
int Region::s_iInitCnt = 0;

namespace {

// Test hooks; checked with one relaxed load per pool request, so they cost nothing measurable.
std::atomic<bool> s_bTracking{false};
std::atomic<long> s_liveNodes{0};
std::atomic<long> s_failAfter{-1};

// Bumped whenever the pool gives its packets back: a thread's spare nodes from before then
// point into memory that is gone and are forgotten, never returned.
std::atomic<unsigned> s_poolGeneration{1};

// Walking a list is a chain of loads: the processor cannot start on a node before the load of
// the previous node's `next` has finished, and a combination walks three lists. The pool
// hands nodes out and takes them back in list order, so a list's next node is nearly always
// the neighbouring pool slot. Guessing that address and checking the guess with a branch
// lets the processor run ahead on the predicted branch instead of waiting for the load; a
// wrong guess costs one mispredicted branch and never changes the result.
constexpr std::ptrdiff_t kNodeStride = std::ptrdiff_t(DA::RegularAllocator::strideFor(sizeof(Region::Node), 0));

template <class N>
inline N* followNext(N* node) noexcept
{
    N* const next = node->next;
    if (next == reinterpret_cast<N*>(reinterpret_cast<std::uintptr_t>(node) + kNodeStride)) [[likely]] {
        // The address is computed again from a copy of node the compiler cannot see through;
        // otherwise it knows the two are equal here and returns the loaded value after all.
        std::uintptr_t address = reinterpret_cast<std::uintptr_t>(node);
        __asm__("" : "+r"(address));
        // The guess was a real node, so the walk's end test can be skipped on this path.
        if (address + kNodeStride == 0)
            __builtin_unreachable();
        return reinterpret_cast<N*>(address + kNodeStride);
    }
    return next;
}

// First node of the band after the one `node` starts, or null.
template <class N>
inline N* bandEnd(N* node) noexcept
{
    const int top = node->rect.top;
    do
        node = node->next;
    while (node && node->rect.top == top);
    return node;
}

inline bool isBandStart(const Region::Node* node) noexcept
{
    return node->prev == nullptr || node->prev->rect.top != node->rect.top;
}

inline bool isSingleNodeBand(const Region::Node* node) noexcept
{
    return isBandStart(node) && (node->next == nullptr || node->next->rect.top != node->rect.top);
}

inline int saturatedAdd(int value, int delta) noexcept
{
    const std::int64_t sum = std::int64_t(value) + delta;
    return int(std::clamp<std::int64_t>(sum, INT_MIN, INT_MAX));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Pool

// Nodes the regions of one thread gave up lately, kept as one list still linked both ways
// and still taken from the pool. A region that needs nodes takes them from here first: a
// whole run of them is handed over by relinking its two ends, where the pool has to thread
// every node one by one under its lock. That is what a result being built in place of one
// of its operands, or a paint area rebuilt every frame, asks for most.
struct Region::tSpareNodes
{
    Node* first = nullptr;
    Node* last = nullptr;
    std::size_t count = 0;
    unsigned generation = 0;

    // More than this goes back to the pool: a thread that only ever frees what others built
    // must not hoard nodes.
    static constexpr std::size_t kMax = 32768;

    ~tSpareNodes()
    {
        if (first && generation == s_poolGeneration.load(std::memory_order_acquire))
            s_heap.deallocateChain(first, offsetof(Node, next));
    }

    static tSpareNodes& mine() noexcept
    {
        thread_local tSpareNodes t_spare;
        const unsigned current = s_poolGeneration.load(std::memory_order_acquire);
        if (t_spare.generation != current) {
            t_spare.first = t_spare.last = nullptr;
            t_spare.count = 0;
            t_spare.generation = current;
        }
        return t_spare;
    }

    // Up to `count` nodes from the front (all of them with `all`), linked both ways; count
    // and last tell what was taken. Null when there are none.
    Node* take(std::size_t& count, Node*& taken, bool all) noexcept
    {
        Node* const head = first;
        if (!head)
            return nullptr;
        if (all || count >= this->count) {
            count = this->count;
            taken = last;
            first = last = nullptr;
            this->count = 0;
            return head;
        }
        Node* n = head;
        for (std::size_t i = 1; i < count; ++i)
            n = followNext(n);
        first = n->next;
        first->prev = nullptr;
        n->next = nullptr;
        this->count -= count;
        taken = n;
        return head;
    }

    // Keeps the list head..tail of `n` nodes (any links into it from outside are dropped),
    // or gives it to the pool when that would pass kMax.
    void give(Node* head, Node* tail, std::size_t n) noexcept
    {
        if (count + n > kMax) {
            tail->next = nullptr;
            s_heap.deallocateChain(head, offsetof(Node, next));
            return;
        }
        head->prev = nullptr;
        tail->next = first;
        if (first)
            first->prev = tail;
        else
            last = tail;
        first = head;
        count += n;
    }
};

bool Region::init()
{
    if (s_iInitCnt == 0 && !s_heap.init(int(sizeof(Node)), 8192, 0, 0))
        return false;
    ++s_iInitCnt;
    return true;
}

void Region::deInit()
{
    if (s_iInitCnt <= 0)
        return;
    if (--s_iInitCnt == 0) {
        s_poolGeneration.fetch_add(1, std::memory_order_acq_rel);
        s_heap.release();
    }
}

Region::Node* Region::implNewItem()
{
    if (s_bTracking.load(std::memory_order_relaxed)) [[unlikely]] {
        long budget = s_failAfter.load(std::memory_order_relaxed);
        if (budget == 0)
            throw std::bad_alloc();
        if (budget > 0)
            s_failAfter.store(budget - 1, std::memory_order_relaxed);
        s_liveNodes.fetch_add(1, std::memory_order_relaxed);
    }
    std::size_t one = 1;
    Node* last;
    if (Node* node = tSpareNodes::mine().take(one, last, false))
        return node;
    return static_cast<Node*>(s_heap.allocate());
}

Region::Node* Region::implNewChain(std::size_t& count, Node*& last, bool all)
{
    if (s_bTracking.load(std::memory_order_relaxed)) [[unlikely]] {
        // The injected failure hits the node it names: a chain reaching past it is cut
        // short there, and the next request fails.
        const long budget = s_failAfter.load(std::memory_order_relaxed);
        if (budget == 0)
            throw std::bad_alloc();
        if (budget > 0) {
            count = std::min(count, std::size_t(budget));
            all = false;
        }
    }
    Node* first = tSpareNodes::mine().take(count, last, all);
    if (!first) {
        void* chainLast = nullptr;
        first = static_cast<Node*>(s_heap.allocateChain(count, offsetof(Node, next), offsetof(Node, prev), &chainLast));
        last = static_cast<Node*>(chainLast);
    }
    if (s_bTracking.load(std::memory_order_relaxed)) [[unlikely]] {
        const long budget = s_failAfter.load(std::memory_order_relaxed);
        if (budget > 0)
            s_failAfter.store(budget - long(count), std::memory_order_relaxed);
        s_liveNodes.fetch_add(long(count), std::memory_order_relaxed);
    }
    return first;
}

void Region::implDeleteItem(Node* node) noexcept
{
    releaseNodes(node, node, 1);
}

void Region::releaseNodes(Node* first, Node* last, std::size_t count) noexcept
{
    if (!first)
        return;
    if (s_bTracking.load(std::memory_order_relaxed)) [[unlikely]]
        s_liveNodes.fetch_sub(long(count), std::memory_order_relaxed);
    tSpareNodes::mine().give(first, last, count);
}

void Region::releaseList(Node* first) noexcept
{
    if (!first)
        return;
    std::size_t count = 1;
    Node* last = first;
    for (Node* n = followNext(first); n; n = followNext(n)) {
        last = n;
        ++count;
    }
    releaseNodes(first, last, count);
}

Region::Node* Region::linkFreshNodes(Node* after, std::size_t& count, Node*& newLast, bool all)
{
    count = std::clamp<std::size_t>(count, 1, kMaxBatch);
    Node* first = implNewChain(count, newLast, all);
    first->prev = after;
    if (after)
        after->next = first;
    return first;
}

void RegionTestAccess::setTracking(bool on)
{
    s_liveNodes.store(0, std::memory_order_relaxed);
    s_failAfter.store(-1, std::memory_order_relaxed);
    s_bTracking.store(on, std::memory_order_relaxed);
}

long RegionTestAccess::liveNodes()
{
    return s_liveNodes.load(std::memory_order_relaxed);
}

void RegionTestAccess::failAfter(long allocations)
{
    s_failAfter.store(allocations < 0 ? -1 : allocations, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------
// Value semantics

Region::Region() noexcept = default;

Region::Region(const Rect& rect) noexcept
{
    setSimple(rect);
}

Region::~Region()
{
    releaseNodes(m_first, m_last, std::size_t(m_count));
}

Region::Region(const Region& other)
{
    other.copyTo(*this);
}

Region& Region::operator=(const Region& other)
{
    other.copyTo(*this);
    return *this;
}

Region::Region(Region&& other) noexcept
{
    expropriate(other);
}

Region& Region::operator=(Region&& other) noexcept
{
    expropriate(other);
    return *this;
}

void Region::clear() noexcept
{
    releaseNodes(m_first, m_last, std::size_t(m_count));
    m_first = m_last = nullptr;
    m_count = 0;
    m_bounds.rect = Rect{};
}

void Region::setSimple(const Rect& rect) noexcept
{
    m_bounds.rect = rect.isEmpty() ? Rect{} : rect;
}

void Region::copyTo(Region& destination) const
{
    if (&destination == this)
        return;
    if (!m_first) {
        destination.clear();
        destination.setSimple(m_bounds.rect);
        return;
    }
    // Overwrite the destination's nodes in place and allocate only what is missing: copies
    // into a region that is reused (paint areas, clip regions) then cost no pool traffic.
    Node* d = destination.m_first;
    Node* const oldLast = destination.m_last;
    const int oldCount = destination.m_first ? destination.m_count : 0;
    Node* last = nullptr;
    int written = 0;
    try {
        for (const Node* s = m_first; s; s = followNext(s)) {
            if (!d) {
                Node* newLast;
                std::size_t wanted = std::size_t(m_count - written);
                d = linkFreshNodes(last, wanted, newLast, false);
                if (!last)
                    destination.m_first = d;
            }
            d->rect = s->rect;
            last = d;
            d = followNext(d);
            ++written;
        }
    } catch (...) {
        // The list may run on past its old last node into fresh ones: counted by walking.
        Node* const head = destination.m_first;
        destination.m_first = destination.m_last = nullptr;
        destination.clear();
        releaseList(head);
        throw;
    }
    last->next = nullptr;
    // Left over is the old list's tail: fresh nodes were only taken once it ran out, and
    // never more than were missing.
    if (d)
        releaseNodes(d, oldLast, std::size_t(oldCount - written));
    destination.m_last = last;
    destination.m_count = m_count;
    destination.m_bounds.rect = m_bounds.rect;
}

void Region::expropriate(Region& source) noexcept
{
    if (&source == this)
        return;
    releaseNodes(m_first, m_last, std::size_t(m_count));
    m_first = source.m_first;
    m_last = source.m_last;
    m_count = source.m_count;
    m_bounds.rect = source.m_bounds.rect;
    source.m_first = source.m_last = nullptr;
    source.m_count = 0;
    source.m_bounds.rect = Rect{};
}

// ---------------------------------------------------------------------------------------
// List editing (addFast)

Region::Node* Region::insertNodeBefore(Node* before, const Rect& rect)
{
    Node* node = implNewItem();
    node->rect = rect;
    node->next = before;
    node->prev = before ? before->prev : m_last;
    if (node->prev)
        node->prev->next = node;
    else
        m_first = node;
    if (before)
        before->prev = node;
    else
        m_last = node;
    ++m_count;
    return node;
}

void Region::unlinkNode(Node* node) noexcept
{
    if (node->prev)
        node->prev->next = node->next;
    else
        m_first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_last = node->prev;
    --m_count;
    implDeleteItem(node);
}

bool Region::checkTrivials(const Rect& rect)
{
    if (rect.isEmpty())
        return true;
    if (isEmpty()) {
        setSimple(rect);
        return true;
    }
    // A rectangle that covers the whole area replaces it, whatever its shape: no walk needed.
    if (rect.contains(m_bounds.rect)) {
        clear();
        setSimple(rect);
        return true;
    }
    if (m_count > 1)
        return false;
    const Rect& only = m_first ? m_first->rect : m_bounds.rect;
    return only.contains(rect);
}

void Region::addFast(const Rect& rect)
{
    if (checkTrivials(rect))
        return;
    if (!m_first) {
        Node* node = implNewItem();
        node->prev = node->next = nullptr;
        node->rect = m_bounds.rect;
        m_first = m_last = node;
        m_count = 1;
    }
    try {
        mergeInBands(rect);
    } catch (...) {
        // The list is consistent between single node insertions but may hold only part of
        // the change; an empty region is the one state callers can rely on.
        clear();
        throw;
    }
    m_bounds.rect = m_bounds.rect.united(rect);
}

Region::Node* Region::insertRectBeforeCurrentBand(Node* band, const Rect& rect)
{
    Node* above = band->prev;
    const bool joinBelow = isSingleNodeBand(band) && band->rect.left == rect.left && band->rect.right == rect.right &&
                           band->rect.top == rect.bottom;
    const bool joinAbove = above && above->rect.bottom == rect.top && isSingleNodeBand(above) &&
                           above->rect.left == rect.left && above->rect.right == rect.right;
    if (joinAbove && joinBelow) {
        above->rect.bottom = band->rect.bottom;
        unlinkNode(band);
        return above;
    }
    if (joinBelow) {
        band->rect.top = rect.top;
        return band;
    }
    if (joinAbove) {
        above->rect.bottom = rect.bottom;
        return band;
    }
    insertNodeBefore(band, rect);
    return band;
}

Region::Node* Region::mergeRectInBand(Node* bandFirst, Node* bandStop, int left, int right)
{
    const int top = bandFirst->rect.top;
    const int bottom = bandFirst->rect.bottom;
    for (Node* n = bandFirst; n != bandStop; n = n->next) {
        if (n->rect.right < left)
            continue;
        if (n->rect.left > right) {
            Node* added = insertNodeBefore(n, Rect{left, top, right, bottom});
            return n == bandFirst ? added : bandFirst;
        }
        n->rect.left = std::min(n->rect.left, left);
        n->rect.right = std::max(n->rect.right, right);
        while (n->next != bandStop && n->next->rect.left <= n->rect.right) {
            n->rect.right = std::max(n->rect.right, n->next->rect.right);
            unlinkNode(n->next);
        }
        return bandFirst;
    }
    insertNodeBefore(bandStop, Rect{left, top, right, bottom});
    return bandFirst;
}

void Region::coalesceWithAbove(Node* bandFirst) noexcept
{
    Node* aboveLast = bandFirst->prev;
    if (!aboveLast || aboveLast->rect.bottom != bandFirst->rect.top)
        return;
    Node* aboveFirst = aboveLast;
    while (!isBandStart(aboveFirst))
        aboveFirst = aboveFirst->prev;
    const int top = bandFirst->rect.top;
    Node* c = bandFirst;
    for (Node* p = aboveFirst; p != bandFirst; p = p->next, c = c->next) {
        if (!c || c->rect.top != top || p->rect.left != c->rect.left || p->rect.right != c->rect.right)
            return;
    }
    if (c && c->rect.top == top)
        return;
    const int bottom = bandFirst->rect.bottom;
    for (Node* p = aboveFirst; p != bandFirst; p = p->next)
        p->rect.bottom = bottom;
    for (Node* n = bandFirst; n != c;) {
        Node* next = n->next;
        unlinkNode(n);
        n = next;
    }
}

void Region::mergeInBands(Rect rect)
{
    // Areas are mostly built from the top down: a rectangle that starts in or below the last
    // band cannot touch the bands above it, so the walk starts there.
    Node* band = m_first;
    if (rect.top >= m_last->rect.bottom) {
        band = nullptr;
    } else if (rect.top >= m_last->rect.top) {
        band = m_last;
        while (!isBandStart(band))
            band = band->prev;
    }
    bool previousChanged = false;
    while (band && rect.top < rect.bottom) {
        Node* next = bandEnd(band);
        if (rect.top >= band->rect.bottom) {
            band = next;
            previousChanged = false;
            continue;
        }
        if (rect.top < band->rect.top) {
            const int partBottom = std::min(rect.bottom, band->rect.top);
            const int oldTop = band->rect.top;
            band = insertRectBeforeCurrentBand(band, Rect{rect.left, rect.top, rect.right, partBottom});
            rect.top = oldTop;
            if (rect.top >= rect.bottom)
                return;
            previousChanged = true;
        }
        const int top = band->rect.top;
        const int bottom = band->rect.bottom;

        bool covered = false;
        for (Node* n = band; n != next && n->rect.left <= rect.left; n = n->next) {
            if (n->rect.right >= rect.right) {
                covered = true;
                break;
            }
        }
        if (covered) {
            if (previousChanged)
                coalesceWithAbove(band);
            previousChanged = false;
            rect.top = bottom;
            band = next;
            continue;
        }

        Node* bandLast = next ? next->prev : m_last;
        if (top < rect.top) {
            for (Node* n = band;; n = n->next) {
                insertNodeBefore(band, Rect{n->rect.left, top, n->rect.right, rect.top});
                n->rect.top = rect.top;
                if (n == bandLast)
                    break;
            }
        }
        Node* stop = next;
        if (rect.bottom < bottom) {
            Node* lowerFirst = nullptr;
            for (Node* n = band;; n = n->next) {
                Node* dup = insertNodeBefore(next, Rect{n->rect.left, rect.bottom, n->rect.right, bottom});
                if (!lowerFirst)
                    lowerFirst = dup;
                n->rect.bottom = rect.bottom;
                if (n == bandLast)
                    break;
            }
            stop = lowerFirst;
        }
        band = mergeRectInBand(band, stop, rect.left, rect.right);
        coalesceWithAbove(band);
        previousChanged = true;
        rect.top = std::min(bottom, rect.bottom);
        band = stop;
    }
    if (rect.top < rect.bottom)
        insertNodeBefore(nullptr, rect);
}

// ---------------------------------------------------------------------------------------
// Combination

// Collects the result of a combination as a list. A destination that is not an operand
// hands its list over: its nodes are overwritten in order (their links already point the
// right way) and only the nodes beyond it come from the pool; the unused tail goes back at
// the end. Whatever the builder still holds when it dies goes back to the pool, so an
// exception loses nothing. Everything here is inline and the builder never leaves the
// combination's frame, so its fields stay in registers in the inner loops.
struct Region::tBuilder
{
    Node* first = nullptr;
    Node* last = nullptr; // the last node written
    Node* cur = nullptr;  // the next node to overwrite, null when new nodes are needed
    Node* tail = nullptr; // the last node of the list, written or not
    int count = 0;
    std::size_t owned = 0; // nodes in the list, written or not
    int minLeft = INT_MAX; // kept by the intersection only; a union's bounds are known
    int maxRight = INT_MIN;
    Node* prevBand = nullptr;
    int prevBandCount = 0;
    Node* beforeBand = nullptr;
    int bandStartCount = 0;

    std::size_t batch = 8; // fresh nodes to link at the next shortage

    tBuilder() = default;
    tBuilder(const tBuilder&) = delete;
    tBuilder& operator=(const tBuilder&) = delete;
    ~tBuilder() { releaseList(first); }

    void reuse(Node* list, Node* listLast, int listCount) noexcept
    {
        first = cur = list;
        tail = listLast;
        owned = list ? std::size_t(listCount) : 0;
    }

    // Out of nodes to overwrite: every spare node of this thread, or else a batch of fresh
    // ones taken under one pool lock, is linked behind the tail, so that appending stays one
    // path; what is not written goes back in finish, by its count and ends alone. Batches
    // start small, since most results in a user interface are a handful of rectangles, and
    // double up to kMaxBatch. Out of line and without `this`, so that the builder's fields
    // stay in registers.
    [[gnu::noinline]] static Node* grow(Node* tail, std::size_t& count, Node*& newTail)
    {
        return linkFreshNodes(tail, count, newTail, true);
    }

    void append(int left, int top, int right, int bottom)
    {
        Node* n = cur;
        if (!n) [[unlikely]] {
            Node* newTail;
            std::size_t taken = batch;
            n = grow(tail, taken, newTail);
            owned += taken;
            batch = std::min(batch * 2, kMaxBatch);
            if (!tail)
                first = n;
            tail = newTail;
        }
        put(n, cur, last, count, left, top, right, bottom);
    }

    // Writes one rectangle into `n`, the node at the write position, and moves past it.
    static void put(Node* n, Node*& cur, Node*& last, int& count, int left, int top, int right, int bottom) noexcept
    {
        cur = followNext(n);
        n->rect.left = left;
        n->rect.top = top;
        n->rect.right = right;
        n->rect.bottom = bottom;
        last = n;
        ++count;
    }

    // The write position held in locals while a loop appends. The builder's own fields would
    // be stored back after every node written: the compiler must assume that a store into a
    // node may change them. Locals whose address never escapes stay in registers.
    struct tWriter
    {
        tBuilder& out;
        Node* cur;
        int count;

        explicit tWriter(tBuilder& builder) noexcept : out(builder), cur(builder.cur), count(builder.count) {}
        void append(int left, int top, int right, int bottom) { append(Rect{left, top, right, bottom}); }
        void append(const Rect& rect)
        {
            Node* n = cur;
            if (!n) [[unlikely]] {
                done();
                out.append(rect.left, rect.top, rect.right, rect.bottom);
                cur = out.cur;
                count = out.count;
                return;
            }
            cur = followNext(n);
            n->rect = rect;
            ++count;
        }
        // The last node written is not tracked node by node: the list is linked both ways,
        // so it is the one before the write position, or the list's last when that ran out.
        void done() noexcept
        {
            if (count != out.count)
                out.last = cur ? cur->prev : out.tail;
            out.cur = cur;
            out.count = count;
        }
    };

    void beginBand() noexcept
    {
        beforeBand = last;
        bandStartCount = count;
    }

    // Joins the band just written to the one above when they touch and hold the same spans;
    // its nodes are then simply overwritten by what comes next.
    void endBand() noexcept
    {
        const int bandCount = count - bandStartCount;
        if (bandCount == 0)
            return;
        Node* band = beforeBand ? beforeBand->next : first;
        if (prevBand && prevBandCount == bandCount && prevBand->rect.bottom == band->rect.top) {
            const Node* c = band;
            for (const Node* p = prevBand; p != band; p = p->next, c = c->next) {
                if (p->rect.left != c->rect.left || p->rect.right != c->rect.right)
                    break;
            }
            if (c == last->next) {
                const int bottom = band->rect.bottom;
                for (Node* p = prevBand; p != band; p = p->next)
                    p->rect.bottom = bottom;
                cur = band;
                last = beforeBand;
                count = bandStartCount;
                return;
            }
        }
        prevBand = band;
        prevBandCount = bandCount;
    }

    // Copies the band starting at n, cut to top..bottom; returns the node after the band.
    // Out of line, as is the union's overlap step: each then gets the registers to itself
    // instead of sharing them with the whole combination.
    [[gnu::noinline]] const Node* appendBand(const Node* n, int top, int bottom)
    {
        beginBand();
        const int bandTop = n->rect.top;
        tWriter w(*this);
        // A copied rectangle keeps its left and right and takes the new rows: one masked blend
        // of the whole rectangle instead of gathering its four fields one by one.
        using tLanes = std::int32_t __attribute__((vector_size(16)));
        static_assert(sizeof(Rect) == sizeof(tLanes) && offsetof(Rect, top) == 4 && offsetof(Rect, bottom) == 12);
        const tLanes keep = {-1, 0, -1, 0};
        const tLanes rows = {0, top, 0, bottom};
        do {
            w.append(std::bit_cast<Rect>((std::bit_cast<tLanes>(n->rect) & keep) | rows));
            n = followNext(n);
        } while (n && n->rect.top == bandTop);
        w.done();
        endBand();
        return n;
    }

    // Cuts off the nodes that were not needed and hands the list to `result` with the given
    // horizontal bounds, or releases it for a result of at most one rectangle.
    void finish(Region& result, int left, int right) noexcept
    {
        Node* surplus = last ? last->next : first;
        if (last)
            last->next = nullptr;
        if (surplus)
            releaseNodes(surplus, tail, owned - std::size_t(count));
        if (count == 0) {
            first = nullptr;
            return;
        }
        if (count == 1) {
            result.setSimple(first->rect);
            releaseNodes(first, first, 1);
            first = nullptr;
            return;
        }
        result.m_first = first;
        result.m_last = last;
        result.m_count = count;
        result.m_bounds.rect = Rect{left, first->rect.top, right, last->rect.bottom};
        first = last = cur = tail = nullptr;
    }
};

namespace {

// Where a band ends, continuing from `pos`, a node of that band or its end.
inline const Region::Node* finishBand(const Region::Node* pos, int bandTop) noexcept
{
    while (pos && pos->rect.top == bandTop)
        pos = pos->next;
    return pos;
}

// The band an operation is reading: its first node, how far it has been read, and its rows.
struct tBandCursor
{
    const Region::Node* first = nullptr;
    const Region::Node* pos = nullptr;
    int top = 0;
    int bottom = 0;

    explicit tBandCursor(const Region::Node* n) noexcept { set(n); }
    void set(const Region::Node* n) noexcept
    {
        first = pos = n;
        if (n) {
            top = n->rect.top;
            bottom = n->rect.bottom;
        }
    }
    void next() noexcept { set(finishBand(pos, top)); }
};

} // namespace

[[gnu::noinline]] void Region::unionOverlapped(tBuilder& out, const Node* a, const Node* b, int top, int bottom,
                                               const Node*& aPos, const Node*& bPos)
{
    const int aTop = a->rect.top;
    const int bTop = b->rect.top;
    tBuilder::tWriter w(out);
    int left, right;
    if (a->rect.left < b->rect.left) {
        left = a->rect.left;
        right = a->rect.right;
        a = followNext(a);
    } else {
        left = b->rect.left;
        right = b->rect.right;
        b = followNext(b);
    }
    auto merge = [&](const Node* n) {
        if (n->rect.left > right) {
            w.append(left, top, right, bottom);
            left = n->rect.left;
            right = n->rect.right;
        } else if (n->rect.right > right) {
            right = n->rect.right;
        }
    };
    // Only one of the two walks guesses its next node (see followNext): that takes the
    // longest chain of loads off the critical path for fewer instructions than guessing in
    // both, which measured slower.
    bool aIn = a && a->rect.top == aTop;
    bool bIn = b && b->rect.top == bTop;
    while (aIn && bIn) {
        if (a->rect.left < b->rect.left) {
            merge(a);
            a = followNext(a);
            aIn = a && a->rect.top == aTop;
        } else {
            merge(b);
            b = b->next;
            bIn = b && b->rect.top == bTop;
        }
    }
    for (; a && a->rect.top == aTop; a = a->next)
        merge(a);
    for (; b && b->rect.top == bTop; b = b->next)
        merge(b);
    w.append(left, top, right, bottom);
    w.done();
    aPos = a;
    bPos = b;
}

inline void Region::intersectOverlapped(tBuilder& out, const Node* a, const Node* b, int top, int bottom,
                                        const Node*& aPos, const Node*& bPos)
{
    const int aTop = a->rect.top;
    const int bTop = b->rect.top;
    for (;;) {
        const int left = std::max(a->rect.left, b->rect.left);
        const int right = std::min(a->rect.right, b->rect.right);
        if (left < right) {
            out.append(left, top, right, bottom);
            out.minLeft = std::min(out.minLeft, left);
            out.maxRight = std::max(out.maxRight, right);
        }
        const int aRight = a->rect.right;
        const int bRight = b->rect.right;
        if (aRight <= bRight) {
            a = a->next;
            if (!a || a->rect.top != aTop)
                break;
        }
        if (bRight <= aRight) {
            b = b->next;
            if (!b || b->rect.top != bTop)
                break;
        }
    }
    aPos = a;
    bPos = b;
}

template <Region::eOperation kOp>
void Region::operation(Region& result, const Region& a, const Region& b)
{
    constexpr bool kKeepParts = kOp == kUnion; // union keeps what only one operand covers
    // A union's bounds are those of its operands (both are exact bounding boxes).
    const int unionLeft = std::min(a.m_bounds.rect.left, b.m_bounds.rect.left);
    const int unionRight = std::max(a.m_bounds.rect.right, b.m_bounds.rect.right);
    tBuilder out;
    tBandCursor ca(a.getFirstNode());
    tBandCursor cb(b.getFirstNode());
    // The destination's nodes are reused when it is not an operand. When it is, the result is
    // built in nodes of its own and the operand's list goes back once it has been read: handing
    // its bands over as they were read saved nodes, but left the result's list hopping between
    // two runs of memory at every band, and the walks of the next combination paid for each hop.
    const bool detach = &result != &a && &result != &b;
    if (detach) {
        out.reuse(result.m_first, result.m_last, result.m_count);
        result.m_first = result.m_last = nullptr;
        result.m_count = 0;
        result.m_bounds.rect = Rect{};
    }
    int ybot = std::min(ca.top, cb.top);
    for (;;) {
        int ytop;
        if (ca.top < cb.top) {
            if constexpr (kKeepParts) {
                const int top = std::max(ca.top, ybot);
                const int bottom = std::min(ca.bottom, cb.top);
                if (top < bottom)
                    ca.pos = out.appendBand(ca.first, top, bottom);
            }
            ytop = cb.top;
        } else if (cb.top < ca.top) {
            if constexpr (kKeepParts) {
                const int top = std::max(cb.top, ybot);
                const int bottom = std::min(cb.bottom, ca.top);
                if (top < bottom)
                    cb.pos = out.appendBand(cb.first, top, bottom);
            }
            ytop = ca.top;
        } else {
            ytop = ca.top;
        }

        ybot = std::min(ca.bottom, cb.bottom);
        if (ybot > ytop) {
            const Node* aPos;
            const Node* bPos;
            out.beginBand();
            if constexpr (kOp == kUnion)
                unionOverlapped(out, ca.first, cb.first, ytop, ybot, aPos, bPos);
            else
                intersectOverlapped(out, ca.first, cb.first, ytop, ybot, aPos, bPos);
            out.endBand();
            ca.pos = aPos;
            cb.pos = bPos;
        }
        const bool aDone = ca.bottom == ybot;
        const bool bDone = cb.bottom == ybot;
        if (aDone)
            ca.next();
        if (bDone)
            cb.next();
        if (!ca.first || !cb.first)
            break;
    }
    if constexpr (kKeepParts) {
        // What is left of one operand lies entirely below the other.
        tBandCursor& rest = ca.first ? ca : cb;
        if (rest.first) {
            rest.pos = out.appendBand(rest.first, std::max(rest.top, ybot), rest.bottom);
            rest.next();
            while (rest.first) {
                rest.pos = out.appendBand(rest.first, rest.top, rest.bottom);
                rest.next();
            }
        }
    }

    // Every operand has been read; from here on nothing can fail.
    if (!detach)
        result.clear();
    if constexpr (kOp == kUnion)
        out.finish(result, unionLeft, unionRight);
    else
        out.finish(result, out.minLeft, out.maxRight);
}

void Region::add(Region& result, const Region& a, const Region& b)
{
    if (&a == &b || b.isEmpty()) {
        a.copyTo(result);
        return;
    }
    if (a.isEmpty()) {
        b.copyTo(result);
        return;
    }
    if (a.isSingleRect() && a.getFirstNode()->rect.contains(b.m_bounds.rect)) {
        a.copyTo(result);
        return;
    }
    if (b.isSingleRect() && b.getFirstNode()->rect.contains(a.m_bounds.rect)) {
        b.copyTo(result);
        return;
    }
    operation<kUnion>(result, a, b);
}

void Region::intersect(Region& result, const Region& a, const Region& b)
{
    if (a.isEmpty() || b.isEmpty() || !a.m_bounds.rect.intersects(b.m_bounds.rect)) {
        result.clear();
        return;
    }
    if (&a == &b) {
        a.copyTo(result);
        return;
    }
    const bool aSingle = a.isSingleRect();
    const bool bSingle = b.isSingleRect();
    if (aSingle && bSingle) {
        const Rect r = a.getFirstNode()->rect.intersected(b.getFirstNode()->rect);
        result.clear();
        result.setSimple(r);
        return;
    }
    if (aSingle && a.getFirstNode()->rect.contains(b.m_bounds.rect)) {
        b.copyTo(result);
        return;
    }
    if (bSingle && b.getFirstNode()->rect.contains(a.m_bounds.rect)) {
        a.copyTo(result);
        return;
    }
    operation<kIntersection>(result, a, b);
}

// ---------------------------------------------------------------------------------------
// Queries and moving

void Region::moveBy(int dx, int dy) noexcept
{
    if (isEmpty() || (dx == 0 && dy == 0))
        return;
    const Rect& b = m_bounds.rect;
    const std::int64_t lo = INT_MIN, hi = INT_MAX;
    const bool fits = std::int64_t(b.left) + dx >= lo && std::int64_t(b.right) + dx <= hi &&
                      std::int64_t(b.top) + dy >= lo && std::int64_t(b.bottom) + dy <= hi;
    if (fits) {
        for (Node* n = m_first; n; n = n->next)
            n->rect = n->rect.translated(dx, dy);
        m_bounds.rect = b.translated(dx, dy);
        return;
    }
    // Part of the area leaves the representable plane: keep what stays in it. Saturating
    // every coordinate clips each rectangle; spans that collapse are dropped, and since all
    // spans of a band move alike the band structure survives.
    auto moved = [dx, dy](const Rect& r) {
        return Rect{saturatedAdd(r.left, dx), saturatedAdd(r.top, dy), saturatedAdd(r.right, dx),
                    saturatedAdd(r.bottom, dy)};
    };
    if (!m_first) {
        setSimple(moved(m_bounds.rect));
        return;
    }
    int minLeft = INT_MAX, maxRight = INT_MIN;
    for (Node* n = m_first; n;) {
        Node* next = n->next;
        n->rect = moved(n->rect);
        if (n->rect.isEmpty()) {
            unlinkNode(n);
        } else {
            minLeft = std::min(minLeft, n->rect.left);
            maxRight = std::max(maxRight, n->rect.right);
        }
        n = next;
    }
    if (!m_first) {
        clear();
        return;
    }
    if (m_count == 1) {
        const Rect only = m_first->rect;
        clear();
        setSimple(only);
        return;
    }
    m_bounds.rect = Rect{minLeft, m_first->rect.top, maxRight, m_last->rect.bottom};
}

int Region::testRect(const Rect& rect) const noexcept
{
    if (rect.isEmpty() || isEmpty() || !rect.intersects(m_bounds.rect))
        return kOutside;
    if (!m_first)
        return m_bounds.rect.contains(rect) ? kInside : kPartial;
    bool partIn = false;
    bool partOut = false;
    int y = rect.top; // the rows of rect above y have been looked at
    for (const Node* n = m_first; n && y < rect.bottom;) {
        const Node* next = bandEnd(n);
        const int bandTop = n->rect.top;
        const int bandBottom = n->rect.bottom;
        if (bandBottom <= y) {
            n = next;
            continue;
        }
        if (bandTop >= rect.bottom)
            break;
        if (bandTop > y)
            partOut = true; // a gap above this band
        int x = rect.left;
        for (; n != next; n = n->next) {
            if (n->rect.right <= x)
                continue;
            if (n->rect.left >= rect.right)
                break;
            if (n->rect.left > x)
                partOut = true;
            partIn = true;
            x = n->rect.right;
            if (x >= rect.right)
                break;
        }
        if (x < rect.right)
            partOut = true;
        if (partIn && partOut)
            return kPartial;
        y = bandBottom;
        n = next;
    }
    if (y < rect.bottom)
        partOut = true;
    if (!partIn)
        return kOutside;
    return partOut ? kPartial : kInside;
}

const Region::Node* Region::getNextIntersectingRect(const Node* node, const Rect& rect) const noexcept
{
    if (rect.isEmpty())
        return nullptr;
    for (const Node* n = node ? node->next : getFirstNode(); n; n = n->next) {
        const Rect& r = n->rect;
        if (r.bottom <= rect.top)
            continue;
        if (r.top >= rect.bottom)
            return nullptr;
        if (r.left >= rect.right) {
            // Later spans of a band reaching past rect lie further right, later bands below it.
            if (r.bottom >= rect.bottom)
                return nullptr;
            continue;
        }
        if (r.right > rect.left)
            return n;
    }
    return nullptr;
}

} // namespace KV::GP
