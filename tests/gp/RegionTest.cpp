// Region algebra: a randomized comparison against a plain pixel set for every operation,
// with all band invariants checked after each step, plus the cases that matter on their own
// (coalescing rules, aliasing operands, saturation, value semantics, out-of-memory).

#include "gp/src/Region/Region.h"

#include <gtest/gtest.h>

#include <bitset>
#include <climits>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using KV::GP::Rect;
using KV::GP::Region;
using KV::GP::RegionTestAccess;

// Pixel model of a grid; coordinates outside it must never be produced by the tests.
constexpr int kGrid = 24;
using Pixels = std::bitset<kGrid * kGrid>;

// The rectangle is clamped to [0, kGrid) on both axes, so any part outside the grid is dropped
// instead of indexing past the bitset. Pixel (x, y) is bit y * kGrid + x; for example, (3, 2) is
// bit 51. A zero-width rectangle runs no iterations and gives an empty set.
Pixels pixelsOf(const Rect& r)
{
    Pixels p;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, kGrid); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, kGrid); ++x)
            p.set(std::size_t(y * kGrid + x));
    return p;
}

// Follows next from getFirstNode, so the rectangles come out in list order, which the exact-vector
// comparisons below depend on. The tests expect a one-rectangle region to yield its rectangle here
// even when listNodes reports 0.
std::vector<Rect> rectsOf(const Region& region)
{
    std::vector<Rect> out;
    for (const Region::Node* n = region.getFirstNode(); n; n = n->next)
        out.push_back(n->rect);
    return out;
}

// The area is the plain union of the listed rectangles, so overlapping rectangles would go
// unnoticed here. isValid rejects overlap separately.
Pixels pixelsOf(const Region& region)
{
    Pixels p;
    for (const Rect& r : rectsOf(region))
        p |= pixelsOf(r);
    return p;
}

// Used as failure text: the bounding rectangle first, then every rectangle in list order.
std::string describe(const Region& region)
{
    std::ostringstream s;
    const Rect& b = region.getBoundingRect();
    s << "bounds (" << b.left << ',' << b.top << ',' << b.right << ',' << b.bottom << ") rects";
    for (const Rect& r : rectsOf(region))
        s << " (" << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
    return s.str();
}

// Every structural promise of the banded list.
::testing::AssertionResult isValid(const Region& region)
{
    // Every failure carries the full description of the region, so the message shows the offending
    // list as well as the broken rule.
    auto fail = [&](const char* what) { return ::testing::AssertionFailure() << what << ": " << describe(region); };
    const Region::Node* first = region.getFirstNode();
    // An empty region may have no first node, must count zero rectangles and must have empty
    // bounds. Nothing further is checked for it.
    if (region.isEmpty()) {
        if (first || region.getRectCount() != 0 || !region.getBoundingRect().isEmpty())
            return fail("empty region with content");
        return ::testing::AssertionSuccess();
    }
    if (!first || first->prev)
        return fail("no proper first node");
    int count = 0;
    // The box starts inverted, so the first rectangle's edges replace every seed. A non-empty
    // region reaches this point with at least one node, so no seed survives.
    Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const Region::Node* n = first; n; n = n->next) {
        ++count;
        const Rect& r = n->rect;
        if (r.isEmpty())
            return fail("empty rectangle in list");
        if (n->next && n->next->prev != n)
            return fail("broken back link");
        box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
        // Only list neighbours are compared. Within a band (equal tops) the bottoms must match,
        // and spans must be strictly apart: [0,10) followed by [10,20) fails because touching
        // spans should have merged. Across bands, the next top must not be above the current
        // bottom.
        if (const Region::Node* m = n->next) {
            if (m->rect.top == r.top) {
                if (m->rect.bottom != r.bottom)
                    return fail("unequal bottoms in a band");
                if (!(r.right < m->rect.left))
                    return fail("spans in a band overlap, touch or are unordered");
            } else if (m->rect.top < r.bottom) {
                return fail("bands overlap or are unordered");
            }
        }
    }
    // The stored count and bounding rectangle must agree with a fresh walk of the list.
    if (count != region.getRectCount())
        return fail("rect count differs from the list");
    if (!(box == region.getBoundingRect()))
        return fail("bounding rectangle is not the bounding box");
    return ::testing::AssertionSuccess();
}

// True when no two vertically adjacent bands hold the same spans.
bool isCoalesced(const Region& region)
{
    // Consecutive rectangles with the same top are gathered into one band, relying on list order.
    std::vector<std::vector<Rect>> bands;
    for (const Rect& r : rectsOf(region)) {
        if (bands.empty() || bands.back().front().top != r.top)
            bands.emplace_back();
        bands.back().push_back(r);
    }
    for (std::size_t i = 1; i < bands.size(); ++i) {
        const auto& a = bands[i - 1];
        const auto& b = bands[i];
        // Only vertically touching bands with the same number of spans could have been joined. For
        // example, bands [0,4) and [4,8) that both hold spans 0..10 and 20..30 make this return
        // false.
        if (a.front().bottom != b.front().top || a.size() != b.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < a.size(); ++k)
            same = same && a[k].left == b[k].left && a[k].right == b[k].right;
        if (same)
            return false;
    }
    return true;
}

class RegionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // init must succeed before any region is used. Tracking makes liveNodes count the nodes
        // that are handed out.
        ASSERT_TRUE(Region::init());
        RegionTestAccess::setTracking(true);
    }
    void TearDown() override
    {
        // Every region of a test lives in the test body, so all nodes must be back by now.
        EXPECT_EQ(RegionTestAccess::liveNodes(), 0);
        // Tracking is switched off before deInit, so the check above is the last count taken while
        // the pool exists.
        RegionTestAccess::setTracking(false);
        Region::deInit();
    }
};

// ---------------------------------------------------------------------------------------
// Randomized comparison with the pixel model

struct Sample
{
    // The region under test and its pixel model are updated together, so each step can be
    // compared.
    Region region;
    Pixels pixels;
};

class RegionRandom
{
public:
    explicit RegionRandom(unsigned seed) : m_rng(seed) {}

    // Both bounds are inclusive.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    // Rectangles inside [4, 20) so that moves of up to 4 stay on the grid; some are empty.
    Rect rect()
    {
        // Left and top lie in [4,19], right and bottom in [4,20]. After the swaps every edge is
        // within [4,20], so a move of up to ±4 stays inside [0,24).
        int l = uniform(4, 19), t = uniform(4, 19);
        int r = uniform(4, 20), b = uniform(4, 20);
        // About one draw in ten returns a zero-width rectangle, which must add nothing. Equal
        // draws can also give empty rectangles on the normal path.
        if (uniform(0, 9) == 0)
            return {l, t, l, b};
        if (r < l)
            std::swap(l, r);
        if (b < t)
            std::swap(t, b);
        return {l, t, r, b};
    }

    // Built by addFast, checking every step.
    ::testing::AssertionResult build(Sample& s, int maxRects)
    {
        // n may be 0, giving an empty region.
        const int n = uniform(0, maxRects);
        for (int i = 0; i < n; ++i) {
            const Rect r = rect();
            s.region.addFast(r);
            s.pixels |= pixelsOf(r);
            // The region is validated after every add, so a failure points at the first add that
            // broke a rule.
            if (auto ok = isValid(s.region); !ok)
                return ok;
            if (pixelsOf(s.region) != s.pixels)
                return ::testing::AssertionFailure() << "addFast area differs: " << describe(s.region);
        }
        return ::testing::AssertionSuccess();
    }

private:
    std::mt19937 m_rng;
};

// Returns kOutside when no pixel is shared and kInside when all of the rectangle is covered;
// anything else is kPartial. An empty rectangle shares nothing and is kOutside, which matches the
// {3,3,3,9} case below.
int expectedTest(const Pixels& region, const Rect& r)
{
    const Pixels inRect = pixelsOf(r);
    const Pixels common = region & inRect;
    if (common.none())
        return Region::kOutside;
    return common == inRect ? Region::kInside : Region::kPartial;
}

TEST_F(RegionTest, RandomOperationsMatchPixelModel)
{
    // Each seed fixes the whole sequence, and the trace names it, so any failure can be replayed
    // alone.
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RegionRandom rnd(seed);
        Sample a, b;
        ASSERT_TRUE(rnd.build(a, 8));
        ASSERT_TRUE(rnd.build(b, 8));
        const Pixels both = a.pixels | b.pixels;
        const Pixels common = a.pixels & b.pixels;

        // Union and intersection into a separate, previously used destination.
        Sample dst;
        // The destination already holds rectangles, so add and intersect must replace its old
        // content rather than merge with it.
        ASSERT_TRUE(rnd.build(dst, 6));
        Region::add(dst.region, a.region, b.region);
        ASSERT_TRUE(isValid(dst.region));
        ASSERT_EQ(pixelsOf(dst.region), both) << describe(dst.region);

        Region::intersect(dst.region, a.region, b.region);
        ASSERT_TRUE(isValid(dst.region));
        ASSERT_EQ(pixelsOf(dst.region), common) << describe(dst.region);

        // The same with the destination being either operand.
        for (int which = 0; which < 2; ++which) {
            // The operands are copied so that a and b stay intact for the queries and the move
            // below. The target aliases one of the two operands.
            Region x(a.region), y(b.region);
            Region& target = which == 0 ? x : y;
            Region::add(target, x, y);
            ASSERT_TRUE(isValid(target));
            ASSERT_EQ(pixelsOf(target), both);
            Region p(a.region), q(b.region);
            Region& target2 = which == 0 ? p : q;
            Region::intersect(target2, p, q);
            ASSERT_TRUE(isValid(target2));
            ASSERT_EQ(pixelsOf(target2), common);
        }

        // Queries.
        for (int i = 0; i < 8; ++i) {
            const Rect r = rnd.rect();
            ASSERT_EQ(a.region.testRect(r), expectedTest(a.pixels, r))
                << describe(a.region) << " rect " << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom;

            // The walk returns exactly the nodes that intersect r.
            std::vector<const Region::Node*> walked;
            // Passing nullptr yields the first intersecting node, and each later call continues
            // after the given node. The sequence must match a brute-force filter of the list in
            // the same order.
            for (const Region::Node* n = a.region.getNextIntersectingRect(nullptr, r); n;
                 n = a.region.getNextIntersectingRect(n, r))
                walked.push_back(n);
            std::vector<const Region::Node*> expected;
            for (const Region::Node* n = a.region.getFirstNode(); n; n = n->next)
                if (n->rect.intersects(r))
                    expected.push_back(n);
            ASSERT_EQ(walked, expected) << describe(a.region);
        }

        // Moving keeps shape and area.
        const int dx = rnd.uniform(-4, 4), dy = rnd.uniform(-4, 4);
        // The model shifts every set pixel by (dx, dy). Since the rectangles lie in [4,20) and |d|
        // ≤ 4, every index stays on the grid.
        Pixels moved;
        for (int y = 0; y < kGrid; ++y)
            for (int x = 0; x < kGrid; ++x)
                if (a.pixels.test(std::size_t(y * kGrid + x)))
                    moved.set(std::size_t((y + dy) * kGrid + x + dx));
        a.region.moveBy(dx, dy);
        ASSERT_TRUE(isValid(a.region));
        ASSERT_EQ(pixelsOf(a.region), moved);
    }
}

// ---------------------------------------------------------------------------------------
// Incremental adds

TEST_F(RegionTest, AddFastTrivialCasesKeepTheSimpleShape)
{
    Region r;
    // A zero-width rectangle leaves the region empty.
    r.addFast({5, 5, 5, 20});
    EXPECT_TRUE(r.isEmpty());

    r.addFast({0, 0, 10, 10});
    // A contained rectangle and an empty one change nothing. listNodes of 0 shows the
    // single-rectangle shape uses no list nodes.
    r.addFast({2, 2, 8, 8});
    r.addFast({3, 3, 3, 9});
    EXPECT_EQ(rectsOf(r), (std::vector<Rect>{{0, 0, 10, 10}}));
    EXPECT_EQ(RegionTestAccess::listNodes(r), 0);

    // This add forms a multi-rectangle shape. The covering rectangle that follows returns the
    // region to one rectangle, and liveNodes of 0 shows the nodes it had taken went back.
    r.addFast({0, 5, 20, 15});
    r.addFast({-5, -5, 30, 30});
    EXPECT_EQ(rectsOf(r), (std::vector<Rect>{{-5, -5, 30, 30}}));
    EXPECT_EQ(RegionTestAccess::listNodes(r), 0);
    EXPECT_EQ(RegionTestAccess::liveNodes(), 0);
}

TEST_F(RegionTest, AddFastBandShapes)
{
    struct Case
    {
        const char* name;
        std::vector<Rect> adds;
        std::vector<Rect> expected;
    };
    // In "three bands", y = 5 and y = 10 split the shape: 0..10 over rows 0..5, 0..15 over rows
    // 5..10, and 5..15 over rows 10..15. "Appended band" shows that addFast leaves equal touching
    // bands apart, unlike add.
    const Case cases[] = {
        {"touching spans merge", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
        {"appended band is not coalesced", {{0, 0, 10, 10}, {0, 10, 10, 20}}, {{0, 0, 10, 10}, {0, 10, 10, 20}}},
        {"three bands", {{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        {"part above extends a matching band upwards",
         {{0, 10, 10, 20}, {30, 30, 40, 40}, {0, 0, 10, 10}},
         {{0, 0, 10, 20}, {30, 30, 40, 40}}},
        {"gap filled joins both neighbours", {{0, 0, 10, 10}, {0, 20, 10, 30}, {0, 10, 10, 20}}, {{0, 0, 10, 30}}},
        {"span bridging two spans",
         {{0, 0, 4, 4}, {8, 0, 12, 4}, {16, 0, 20, 4}, {3, 0, 9, 4}},
         {{0, 0, 12, 4}, {16, 0, 20, 4}}},
        {"split band coalesces back",
         {{0, 0, 10, 10}, {20, 0, 30, 10}, {10, 0, 20, 5}, {10, 5, 20, 10}},
         {{0, 0, 30, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Region r;
        for (const Rect& add : c.adds)
            r.addFast(add);
        EXPECT_TRUE(isValid(r));
        EXPECT_EQ(rectsOf(r), c.expected) << describe(r);
    }
}

// ---------------------------------------------------------------------------------------
// Union and intersection

Region regionOf(std::initializer_list<Rect> rects)
{
    // Built only with addFast, so the result can hold touching bands that are not coalesced.
    Region r;
    for (const Rect& x : rects)
        r.addFast(x);
    return r;
}

TEST_F(RegionTest, UnionCoalescesWhatAddFastLeftApart)
{
    const Region a = regionOf({{0, 0, 10, 10}});
    const Region b = regionOf({{0, 10, 10, 20}});
    Region r;
    Region::add(r, a, b);
    EXPECT_EQ(rectsOf(r), (std::vector<Rect>{{0, 0, 10, 20}}));

    // Bands with identical spans produced on both sides of an overlap are joined too.
    const Region c = regionOf({{0, 0, 10, 4}, {20, 0, 30, 4}, {0, 4, 10, 8}, {20, 4, 30, 8}});
    // d widens the left span to 12 over rows 2..6. Rows 0..2 and 6..8 keep the original spans but
    // do not touch, so the result is still coalesced.
    const Region d = regionOf({{5, 2, 12, 6}});
    Region::add(r, c, d);
    EXPECT_TRUE(isValid(r));
    EXPECT_TRUE(isCoalesced(r)) << describe(r);
    EXPECT_EQ(rectsOf(r),
              (std::vector<Rect>{
                  {0, 0, 10, 2}, {20, 0, 30, 2}, {0, 2, 12, 6}, {20, 2, 30, 6}, {0, 6, 10, 8}, {20, 6, 30, 8}}));
}

TEST_F(RegionTest, IntersectionResults)
{
    // Four 4x4 squares with 4-pixel gaps between them.
    const Region grid = regionOf({{0, 0, 4, 4}, {8, 0, 12, 4}, {0, 8, 4, 12}, {8, 8, 12, 12}});
    Region r;
    // The 2..10 window clips each square to a 2x2 corner, and the bounds shrink to the window.
    Region::intersect(r, grid, Region(Rect{2, 2, 10, 10}));
    EXPECT_TRUE(isValid(r));
    EXPECT_EQ(rectsOf(r), (std::vector<Rect>{{2, 2, 4, 4}, {8, 2, 10, 4}, {2, 8, 4, 10}, {8, 8, 10, 10}}));
    EXPECT_EQ(r.getBoundingRect(), (Rect{2, 2, 10, 10}));

    Region::intersect(r, grid, Region(Rect{4, 4, 8, 8})); // only the hole
    EXPECT_TRUE(r.isEmpty());
    Region::intersect(r, grid, Region(Rect{20, 20, 30, 30})); // disjoint bounds
    EXPECT_TRUE(r.isEmpty());
    // Two single rectangles intersect to a single rectangle that uses no list nodes.
    Region::intersect(r, Region(Rect{0, 0, 5, 5}), Region(Rect{3, 3, 9, 9}));
    EXPECT_EQ(rectsOf(r), (std::vector<Rect>{{3, 3, 5, 5}}));
    EXPECT_EQ(RegionTestAccess::listNodes(r), 0);
}

// Each of these read nodes that copyTo had already given back to the pool.
TEST_F(RegionTest, ResultMayBeAnOperand)
{
    const Region original = regionOf({{0, 0, 10, 10}, {5, 5, 15, 15}, {20, 0, 25, 3}});
    const Region other = regionOf({{8, 0, 22, 4}});
    const Region empty;
    Region expectedUnion;
    // The expected union is built into a separate region before any aliasing, so it serves as a
    // reference.
    Region::add(expectedUnion, original, other);

    Region r(original);
    // All three arguments are the same region. The result must equal it for intersect, for add,
    // and for add with an empty operand on either side.
    Region::intersect(r, r, r);
    EXPECT_EQ(rectsOf(r), rectsOf(original));
    Region::add(r, r, r);
    EXPECT_EQ(rectsOf(r), rectsOf(original));
    Region::add(r, r, empty);
    EXPECT_EQ(rectsOf(r), rectsOf(original));
    Region::add(r, empty, r);
    EXPECT_EQ(rectsOf(r), rectsOf(original));
    // Copying or expropriating a region into itself must leave its content in place.
    r.copyTo(r);
    EXPECT_EQ(rectsOf(r), rectsOf(original));
    r.expropriate(r);
    EXPECT_EQ(rectsOf(r), rectsOf(original));

    Region::add(r, r, other);
    EXPECT_EQ(rectsOf(r), rectsOf(expectedUnion));
    Region s(original);
    Region::add(s, other, s);
    EXPECT_EQ(rectsOf(s), rectsOf(expectedUnion));
    // original is a subset of the union, so intersecting the two gives original back.
    Region::intersect(s, s, original);
    EXPECT_EQ(rectsOf(s), rectsOf(original));
    EXPECT_TRUE(isValid(r));
    EXPECT_TRUE(isValid(s));
}

// ---------------------------------------------------------------------------------------
// Queries

TEST_F(RegionTest, TestRectCases)
{
    // Two 10x10 squares at rows 0..10 and 20..30. {0,0,10,30} also covers the gap and is partial.
    // {10,0,20,30} touches only the exclusive right edge and is outside.
    const Region r = regionOf({{0, 0, 10, 10}, {0, 20, 10, 30}});
    struct Case
    {
        Rect rect;
        int expected;
    };
    const Case cases[] = {
        {{2, 2, 8, 8}, Region::kInside},   {{5, 5, 15, 15}, Region::kPartial}, {{0, 12, 10, 18}, Region::kOutside},
        {{2, 5, 8, 25}, Region::kPartial}, {{0, 0, 10, 30}, Region::kPartial}, {{10, 0, 20, 30}, Region::kOutside},
        {{3, 3, 3, 9}, Region::kOutside},  {{0, 20, 10, 30}, Region::kInside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.testRect(c.rect), c.expected)
            << c.rect.left << ',' << c.rect.top << ',' << c.rect.right << ',' << c.rect.bottom;
    // An empty region is outside for every rectangle. A single-rectangle region tested with itself
    // is inside.
    EXPECT_EQ(Region().testRect({0, 0, 5, 5}), Region::kOutside);
    EXPECT_EQ(Region(Rect{0, 0, 10, 10}).testRect({0, 0, 10, 10}), Region::kInside);
}

TEST_F(RegionTest, WalkingOneRectangleRegions)
{
    // After merging, the list holds one node. It is walked next to a simple-shape region, and both
    // must answer the same.
    const Region list = regionOf({{0, 0, 10, 10}, {10, 0, 20, 10}}); // one node after merging
    ASSERT_EQ(RegionTestAccess::listNodes(list), 1);
    const Region simple(Rect{0, 0, 20, 10});
    for (const Region* r : {&list, &simple}) {
        const Region::Node* n = r->getNextIntersectingRect(nullptr, {15, 5, 30, 30});
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->rect, (Rect{0, 0, 20, 10}));
        EXPECT_EQ(r->getNextIntersectingRect(n, {15, 5, 30, 30}), nullptr);
        // Touching the exclusive right edge, or a zero-width rectangle, intersects nothing.
        EXPECT_EQ(r->getNextIntersectingRect(nullptr, {20, 0, 30, 10}), nullptr);
        EXPECT_EQ(r->getNextIntersectingRect(nullptr, {5, 5, 5, 8}), nullptr);
    }
    EXPECT_EQ(Region().getNextIntersectingRect(nullptr, {0, 0, 5, 5}), nullptr);
}

// ---------------------------------------------------------------------------------------
// Moving

TEST_F(RegionTest, MoveBySaturatesAtTheLimits)
{
    Region empty;
    // Moving an empty region by the extreme offsets must not disturb it.
    empty.moveBy(INT_MAX, INT_MIN);
    EXPECT_TRUE(empty.isEmpty());

    struct Case
    {
        const char* name;
        int preDx; // moved first, without reaching a limit
        int dx, dy;
        std::vector<Rect> expected;
    };
    const int kMax = INT_MAX, kMin = INT_MIN;
    // With dx = INT_MAX-25, span 20..30 moves to INT_MAX-5..INT_MAX+5, and the right edge
    // saturates at INT_MAX. With dx = INT_MAX, every left edge is at least INT_MAX, so all
    // rectangles are dropped. After the pre-move of -20, only span 0..10 stays at or above
    // INT_MIN. A move by INT_MIN reaches the limit exactly, so nothing is clipped.
    const Case cases[] = {
        {"far right clips the outer span",
         0,
         kMax - 25,
         0,
         {{kMax - 25, 0, kMax - 15, 10}, {kMax - 5, 0, kMax, 10}, {kMax - 25, 20, kMax - 20, 30}}},
        {"beyond the right drops everything", 0, kMax, 0, {}},
        {"far left keeps the right span", -20, kMin + 5, 0, {{kMin + 5, 0, kMin + 15, 10}}},
        {"far down clips the lower band",
         0,
         0,
         kMax - 25,
         {{0, kMax - 25, 10, kMax - 15}, {20, kMax - 25, 30, kMax - 15}, {0, kMax - 5, 5, kMax}}},
        {"up to the limit keeps everything",
         0,
         0,
         kMin,
         {{0, kMin, 10, kMin + 10}, {20, kMin, 30, kMin + 10}, {0, kMin + 20, 5, kMin + 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two spans in one band over 0..10 and a lower band 20..30.
        Region r = regionOf({{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 5, 30}});
        // The pre-move is within range. The second move is the one that may saturate.
        r.moveBy(c.preDx, 0);
        r.moveBy(c.dx, c.dy);
        EXPECT_TRUE(isValid(r));
        EXPECT_EQ(rectsOf(r), c.expected) << describe(r);
    }

    Region simple(Rect{-10, -10, 10, 10});
    // -10 + INT_MAX is INT_MAX-10, and 10 + INT_MAX saturates to INT_MAX.
    simple.moveBy(kMax, kMax);
    EXPECT_EQ(rectsOf(simple), (std::vector<Rect>{{kMax - 10, kMax - 10, kMax, kMax}}));
    // The left edge would already pass INT_MAX, so nothing remains.
    simple.moveBy(kMax, 0);
    EXPECT_TRUE(simple.isEmpty());
}

// ---------------------------------------------------------------------------------------
// Value semantics

TEST_F(RegionTest, CopiesAreIndependentAndMovesHandTheListOver)
{
    // The overlapping squares give three rectangles. The far rectangle added to copy makes four,
    // while a keeps its original three.
    Region a = regionOf({{0, 0, 10, 10}, {5, 5, 15, 15}});
    const std::vector<Rect> original = rectsOf(a);
    {
        Region copy(a);
        copy.addFast({100, 100, 110, 110});
        Region assigned;
        assigned = copy;
        assigned.moveBy(1, 1);
        EXPECT_EQ(rectsOf(a), original);
        EXPECT_EQ(copy.getRectCount(), 4);
        Region smaller(Rect{0, 0, 1, 1});
        copy = smaller; // reuses copy's nodes, gives the surplus back
        EXPECT_EQ(rectsOf(copy), (std::vector<Rect>{{0, 0, 1, 1}}));
        // Assigning a single rectangle leaves copy with no list nodes.
        EXPECT_EQ(RegionTestAccess::listNodes(copy), 0);
    }
    // Move construction empties the source and takes over its list.
    Region moved(std::move(a));
    EXPECT_TRUE(a.isEmpty()); // NOLINT(bugprone-use-after-move): the source is specified empty
    EXPECT_EQ(rectsOf(moved), original);
    Region target = regionOf({{50, 50, 60, 60}, {70, 70, 80, 80}});
    target = std::move(moved);
    EXPECT_EQ(rectsOf(target), original);
    // target's old nodes and those of the scope above were all released, so the only live nodes
    // are target's.
    EXPECT_EQ(RegionTestAccess::liveNodes(), RegionTestAccess::listNodes(target));
}

// ---------------------------------------------------------------------------------------
// Out of memory

// Runs `step` with the n-th node allocation failing for n = 0, 1, ... until it succeeds and
// checks that no node is lost and the destination is as before or empty.
template <class Step>
void failEveryAllocation(Region& destination, const Region& a, const Region& b, Step step)
{
    // The area of the destination before the step; a failed step must leave this area or nothing.
    const Pixels before = pixelsOf(destination);
    for (long n = 0;; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        // Each round starts from a fresh copy, so no partial result carries over between rounds.
        Region dst(destination);
        // held includes the nodes of the copy that was just made.
        const long held = RegionTestAccess::liveNodes();
        RegionTestAccess::failAfter(n);
        bool failed = false;
        try {
            step(dst, a, b);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        // The failure point is reset before any check, so nothing after the step is made to fail.
        RegionTestAccess::failAfter(-1);
        // The first n that no longer fails means the step needed fewer than n allocations, which
        // ends the search.
        if (!failed)
            break;
        ASSERT_TRUE(isValid(dst));
        ASSERT_TRUE(dst.isEmpty() || pixelsOf(dst) == before) << describe(dst);
        // dst was a copy of destination and held as many list nodes. Live nodes must equal held
        // minus those nodes plus what dst holds now; any other count means a node was lost or
        // handed back twice.
        ASSERT_EQ(RegionTestAccess::liveNodes(),
                  held - RegionTestAccess::listNodes(destination) + RegionTestAccess::listNodes(dst));
        // Bounds the search.
        ASSERT_LT(n, 1000);
    }
}

TEST_F(RegionTest, FailedAllocationLosesNoNodes)
{
    Region a, b;
    // Staggered rectangles in both operands need several bands, so every operation below takes
    // several nodes.
    for (int i = 0; i < 6; ++i) {
        a.addFast({i * 10, i * 3, i * 10 + 6, i * 3 + 8});
        b.addFast({i * 10 + 3, i * 4, i * 10 + 9, i * 4 + 5});
    }
    Region previous = regionOf({{0, 0, 2, 2}, {4, 4, 6, 6}});
    failEveryAllocation(previous, a, b, [](Region& d, const Region& x, const Region& y) { Region::add(d, x, y); });
    failEveryAllocation(previous, a, b,
                        [](Region& d, const Region& x, const Region& y) { Region::intersect(d, x, y); });
    failEveryAllocation(previous, a, b, [](Region& d, const Region& x, const Region&) { x.copyTo(d); });
    failEveryAllocation(previous, a, b, [](Region& d, const Region& x, const Region&) { Region::add(d, d, x); });
    failEveryAllocation(previous, a, b, [](Region& d, const Region& x, const Region&) { Region::intersect(d, x, d); });
    // The destination is also the region the adds are built on, and both adds must hold up under
    // failure at each allocation.
    failEveryAllocation(a, a, b, [](Region& d, const Region&, const Region&) {
        d.addFast({1, 1, 45, 9});
        d.addFast({-3, 2, 2, 30});
    });
}

// Results of thousands of rectangles take their nodes from the pool in growing batches; an
// in-place union must equal the same union into a fresh region, and a failure anywhere in
// a batch must lose no node and leave the destination as it was or empty.
TEST_F(RegionTest, LargeResultsCrossNodeBatches)
{
    // A 32x32 grid of 8x8 squares on a 16-pixel pitch.
    auto grid = [](int offset) {
        Region r;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                r.addFast({x * 16 + offset, y * 16 + offset, x * 16 + offset + 8, y * 16 + offset + 8});
        return r;
    };
    const Region a = grid(0);
    const Region b = grid(4);
    Region fresh;
    Region::add(fresh, a, b);
    // Every square of a overlaps one of b by 4 pixels. Each grid row gives three bands of 32 spans
    // (a alone, the merged [16x,16x+12), b alone): 3 × 32 × 32 = 3072.
    ASSERT_EQ(fresh.getRectCount(), 3072);
    ASSERT_TRUE(isValid(fresh));
    Region inPlace(a);
    Region::add(inPlace, inPlace, b);
    EXPECT_EQ(rectsOf(inPlace), rectsOf(fresh));
    Region back;
    // a lies inside the union, so the intersection gives a back exactly.
    Region::intersect(back, inPlace, a);
    EXPECT_EQ(rectsOf(back), rectsOf(a));
    Region copy;
    fresh.copyTo(copy);
    EXPECT_EQ(rectsOf(copy), rectsOf(fresh));

    const std::vector<Rect> before = rectsOf(a);
    // failed is expected for each of these n, so each failure point lies inside the allocations
    // that the in-place union and the large copy need.
    for (long n : {0L, 1L, 7L, 8L, 9L, 100L, 1000L, 2047L}) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        for (int step = 0; step < 2; ++step) {
            Region dst(a);
            const long held = RegionTestAccess::liveNodes();
            RegionTestAccess::failAfter(n);
            bool failed = false;
            try {
                if (step == 0)
                    Region::add(dst, dst, b);
                else
                    fresh.copyTo(dst);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            RegionTestAccess::failAfter(-1);
            EXPECT_TRUE(failed);
            EXPECT_TRUE(isValid(dst));
            // dst started as a copy of a, so the only allowed results are a's exact list or empty.
            EXPECT_TRUE(dst.isEmpty() || rectsOf(dst) == before);
            EXPECT_EQ(RegionTestAccess::liveNodes(),
                      held - RegionTestAccess::listNodes(a) + RegionTestAccess::listNodes(dst));
        }
    }
}

// Nodes a region gives up are kept for the next one, up to a limit past which they go back
// to the pool; a region larger than that limit, or a pool made anew, must neither lose nodes
// nor hand out stale ones.
TEST_F(RegionTest, GivenUpNodesAreReusedPastTheLimitAndAcrossAPoolRestart)
{
    // One-row rectangles on every other row, with widths 1..7 from i % 7. No two of them touch, so
    // none merge and the count equals count.
    auto strips = [](int count, int shift) {
        Region r;
        for (int i = 0; i < count; ++i)
            r.addFast({shift, i * 2, shift + 1 + i % 7, i * 2 + 1});
        return r;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "one pool" : "after a restart");
        {
            // Far more nodes than are ever kept: released, most go back to the pool.
            Region huge = strips(50000, 0);
            // Far more nodes than are kept for reuse, so releasing them sends most of them back to
            // the pool.
            ASSERT_EQ(huge.getRectCount(), 50000);
            Region copy(huge);
            EXPECT_EQ(rectsOf(copy), rectsOf(huge));
        }
        Region a = strips(3000, 0);
        Region b = strips(3000, 3);
        // Row i holds [0, 1 + k) and [3, 4 + k) with k = i % 7: apart while k < 2, one span after.
        std::vector<Rect> expected;
        for (int i = 0; i < 3000; ++i) {
            const int k = i % 7;
            if (k < 2)
                expected.push_back({0, i * 2, 1 + k, i * 2 + 1});
            // For k = 2, span [0,3) meets [3,6), and one span [0,6) is left, which is {0, ...,
            // 4+k}.
            expected.push_back({k < 2 ? 3 : 0, i * 2, 4 + k, i * 2 + 1});
        }
        Region u;
        Region::add(u, a, b);
        EXPECT_TRUE(isValid(u));
        EXPECT_EQ(rectsOf(u), expected);
        Region::add(a, a, b);
        // The in-place union must match the union into a fresh region.
        EXPECT_EQ(rectsOf(a), rectsOf(u));
        a.clear();
        b.clear();
        u.clear();
        // After clearing, every node must be back, which is the precondition for the restart
        // below.
        EXPECT_EQ(RegionTestAccess::liveNodes(), 0);
        // The pool gives its packets back and is made anew; nodes this thread kept from the
        // old one must be forgotten, not reused.
        Region::deInit();
        ASSERT_TRUE(Region::init());
    }
}

// ---------------------------------------------------------------------------------------
// Threads

// All regions share one node pool; regions on different threads must not disturb each other.
TEST_F(RegionTest, RegionsOnSeveralThreads)
{
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and the slots are read only after every join.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (unsigned seed = 0; seed < 150; ++seed) {
                // Distinct seeds per thread keep the streams of the threads apart.
                RegionRandom rnd(1000u * unsigned(t + 1) + seed);
                Sample a, b;
                // Failures are counted in the thread and checked by the main thread after the
                // joins.
                if (!rnd.build(a, 10) || !rnd.build(b, 10))
                    ++failures[std::size_t(t)];
                Region u, i;
                Region::add(u, a.region, b.region);
                Region::intersect(i, a.region, b.region);
                if (pixelsOf(u) != (a.pixels | b.pixels) || pixelsOf(i) != (a.pixels & b.pixels))
                    ++failures[std::size_t(t)];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
