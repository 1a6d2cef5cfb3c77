#pragma once
// An area of the integer plane kept as a y-x banded list of rectangles: rows ("bands") of
// equal top and bottom, ordered top to bottom, each holding disjoint, non-touching spans
// ordered left to right. Used to collect areas to repaint, to clip painting and to compute
// opaque areas. The list nodes come from one process-wide pool, so building and destroying
// regions never touches the general heap once the pool has grown. Nodes a region gives up
// stay with its thread for the next region that needs some, still linked, up to a limit.
//
// A region has one of three shapes: empty (no list, empty bounds), a simple rectangle (no
// list, the bounds are the area) or a banded list. The operations accept lists with two
// vertically adjacent identical bands (addFast leaves those where coalescing would cost a
// walk); union and intersection produce coalesced results.
//
// A region is a value: copying copies the rectangles, moving hands the list over. One
// region must not be used by two threads at once; the node pool itself is thread-safe.

#include "gp/src/Common/Rect.h"
#include "gp/src/Region/ListItem.h"
#include "gp/src/Threads/RegularAllocator.h"

#include <cstddef>

namespace KV::GP {

class Region
{
public:
    using Node = DETAIL::ListItem<Rect>;

    // Counted; the first call makes the node pool. Returns false when the pool cannot be made.
    static bool init();
    // Counted; the last call gives every pool packet back. No region may hold nodes then.
    static void deInit();

    Region() noexcept;
    explicit Region(const Rect& rect) noexcept; // the simple rectangle (empty if rect is)
    ~Region();
    Region(const Region& other);
    Region& operator=(const Region& other);
    Region(Region&& other) noexcept;
    Region& operator=(Region&& other) noexcept;

    // Union with one rectangle, in place. On std::bad_alloc the region is left empty.
    void addFast(const Rect& rect);
    // result = a | b and result = a & b. result may be a and/or b. On std::bad_alloc the
    // result is left as before (when it is an operand) or empty.
    static void add(Region& result, const Region& a, const Region& b);
    static void intersect(Region& result, const Region& a, const Region& b);

    // destination = this; copying onto itself does nothing. On std::bad_alloc the
    // destination is left empty.
    void copyTo(Region& destination) const;
    // Takes over source's list without copying; source becomes empty.
    void expropriate(Region& source) noexcept;
    // Coordinates saturate at the int32 limits: the result is the moved area clipped to
    // the representable plane, so a region is never wrapped around or inverted.
    void moveBy(int dx, int dy) noexcept;

    enum eTestResult : int
    {
        kInside = 0,  // the rectangle lies completely inside the region
        kOutside = 1, // no common pixel (also when either is empty)
        kPartial = 2,
    };
    int testRect(const Rect& rect) const noexcept;

    // The next node after `node` (from the first one for null) whose rectangle intersects
    // `rect`, or null. Stops early once no later node can intersect.
    const Node* getNextIntersectingRect(const Node* node, const Rect& rect) const noexcept;

    // Read-only walk: getFirstNode() then node->next until null. A simple rectangle is
    // presented as one node held by the region itself, so every non-empty region has a
    // first node. The nodes stay valid until the region is next changed.
    const Node* getFirstNode() const noexcept { return m_first ? m_first : (isEmpty() ? nullptr : &m_bounds); }
    bool isEmpty() const noexcept { return m_first == nullptr && m_bounds.rect.isEmpty(); }
    const Rect& getBoundingRect() const noexcept { return m_bounds.rect; }
    int getRectCount() const noexcept { return m_first ? m_count : (isEmpty() ? 0 : 1); }
    bool isSingleRect() const noexcept { return getRectCount() == 1; }
    void clear() noexcept;

private:
    struct tBuilder;
    enum eOperation : int
    {
        kUnion,
        kIntersection
    };

    bool checkTrivials(const Rect& rect);
    void mergeInBands(Rect rect);
    Node* mergeRectInBand(Node* bandFirst, Node* bandEnd, int left, int right);
    Node* insertRectBeforeCurrentBand(Node* band, const Rect& rect);
    void coalesceWithAbove(Node* bandFirst) noexcept;
    Node* insertNodeBefore(Node* before, const Rect& rect);
    void unlinkNode(Node* node) noexcept;

    // The combination is compiled once per kind so that its inner loops carry no switches.
    template <eOperation kOp>
    static void operation(Region& result, const Region& a, const Region& b);
    // Each overlap step walks both bands from their first nodes (a band is the run of nodes
    // sharing the first one's top) and leaves aPos/bPos where it stopped, which is the end of
    // every band it walked completely.
    static void unionOverlapped(tBuilder& out, const Node* a, const Node* b, int top, int bottom, const Node*& aPos,
                                const Node*& bPos);
    static void intersectOverlapped(tBuilder& out, const Node* a, const Node* b, int top, int bottom, const Node*& aPos,
                                    const Node*& bPos);

    struct tSpareNodes;
    static Node* implNewItem();
    static void implDeleteItem(Node* node) noexcept;
    // Takes up to `count` nodes linked both ways, from this thread's spare nodes when it has
    // any (all of them with `all`), else from the pool under one lock; count says how many
    // came (fewer also when a test injects a failure inside them; the next request throws).
    static Node* implNewChain(std::size_t& count, Node*& last, bool all);
    // Links up to `count` (at most kMaxBatch, or every spare node with `all`) fresh nodes
    // behind `after` (null: as a list of their own) and returns the first; count and newLast
    // say how many came and which is the last. Throws std::bad_alloc.
    static constexpr std::size_t kMaxBatch = 128;
    static Node* linkFreshNodes(Node* after, std::size_t& count, Node*& newLast, bool all);
    // Gives up the list first..last of `count` nodes (to this thread's spare nodes, or to
    // the pool past their limit); releaseList counts them first.
    static void releaseNodes(Node* first, Node* last, std::size_t count) noexcept;
    static void releaseList(Node* first) noexcept;
    void setSimple(const Rect& rect) noexcept;

    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int m_count = 0;
    // The bounding rectangle, kept in a node of its own (never linked into the list) so a
    // simple rectangle can be walked and combined like a one-node list without allocating.
    Node m_bounds{nullptr, nullptr, Rect{0, 0, 0, 0}};

    static DA::RegularAllocator s_heap;
    static int s_iInitCnt;

    friend struct RegionTestAccess;
};

// Hooks for tests: node accounting and injected allocation failures.
struct RegionTestAccess
{
    // While tracking is on, liveNodes() counts nodes taken from the pool minus nodes given
    // back, and after failAfter(n) the (n+1)-th node allocation throws std::bad_alloc
    // (n < 0 turns failures off).
    static void setTracking(bool on);
    static long liveNodes();
    static void failAfter(long allocations);
    // Nodes the region holds in its list (0 for the empty and the simple shape).
    static int listNodes(const Region& region) { return region.m_first ? region.m_count : 0; }
};

} // namespace KV::GP
