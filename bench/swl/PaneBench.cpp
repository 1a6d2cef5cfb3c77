// The pane's fixed costs: an idle tick of the update cycle (nothing invalid) must not grow
// with the tree, and routing mouse moves costs one hit test down the tree per event. No
// other toolkit's tick does exactly this job, so the tick is reported by itself, at 100 and
// 1000 widgets: its cost per tree size is the measure.

#include "gp/src/Common/Init_GP.h"
#include "swl/src/Pane/Pane.h"
#include "swl/src/Widget/Widget.h"
#include "uia/src/Drawing/DeviceContext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace KV;

void ensureLibrary()
{
    static const bool s_started = GP::Lib::init(0x4B564242, u"swl bench");
    (void)s_started;
}

class Plain : public SWL::Widget
{
public:
    const GP::String& getClass() const override
    {
        static const GP::String s_class(u"Plain");
        return s_class;
    }
};

// Fills rect (relative to the parent's content) with `fanouts[level]` children tiled in a
// grid, recursively; returns the number of widgets made. Leaves' rectangles are collected
// for the linear-scan anchor.
int build(SWL::Widget& parent, GP::Point size, const std::vector<int>& fanouts, std::size_t level, GP::Point origin,
          std::vector<GP::Rect>& all)
{
    if (level >= fanouts.size())
        return 0;
    const int n = fanouts[level];
    const int cols = n == 1 ? 1 : static_cast<int>(std::ceil(std::sqrt(double(n))));
    const int rows = (n + cols - 1) / cols;
    const int w = size.x / cols;
    const int h = n == 1 ? size.y - 1 : size.y / rows; // a chain insets by one line
    int made = 0;
    for (int i = 0; i < n; ++i) {
        auto* child = new Plain;
        const GP::Point pos{(i % cols) * w, n == 1 ? 1 : (i / cols) * h};
        child->setPos(pos);
        child->setSize({w, h});
        child->setFlags(SWL::Widget::kFlagCanOver | SWL::Widget::kFlagLeftButton, true);
        parent.insert(*child);
        const GP::Point abs{origin.x + pos.x, origin.y + pos.y};
        all.push_back({abs.x, abs.y, abs.x + w, abs.y + h});
        made += 1 + build(*child, {w, h}, fanouts, level + 1, abs, all);
    }
    return made;
}

struct Tree
{
    SWL::Pane pane;
    UIA::DeviceContext canvas;
    GP::Region region;
    std::vector<GP::Rect> rects;
    int count = 0;
    int depth = 0;

    explicit Tree(const std::vector<int>& fanouts) : canvas(1000, 1000)
    {
        ensureLibrary();
        pane.setSize({1000, 1000});
        auto* root = new Plain;
        pane.setRoot(root);
        count = 1 + build(*root, {1000, 1000}, fanouts, 0, {0, 0}, rects);
        depth = static_cast<int>(fanouts.size()) + 1;
        pane.runUpdateCycle(canvas, region);
        pane.runUpdateCycle(canvas, region);
    }
};

std::vector<int> flatTree(int n)
{
    return {n - 1};
}

// ---- Idle tick -------------------------------------------------------------------------

void BM_IdleTick_Ours(benchmark::State& state)
{
    Tree tree(flatTree(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const bool painted = tree.pane.runUpdateCycle(tree.canvas, tree.region);
        benchmark::DoNotOptimize(painted);
    }
    state.counters["widgets"] = tree.count;
}
BENCHMARK(BM_IdleTick_Ours)->Arg(100)->Arg(1000);

// The same tick over a deep tree: a chain of nested widgets.
void BM_IdleTickDeep_Ours(benchmark::State& state)
{
    Tree tree(std::vector<int>(static_cast<std::size_t>(state.range(0) - 1), 1));
    for (auto _ : state) {
        const bool painted = tree.pane.runUpdateCycle(tree.canvas, tree.region);
        benchmark::DoNotOptimize(painted);
    }
    state.counters["widgets"] = tree.count;
}
BENCHMARK(BM_IdleTickDeep_Ours)->Arg(100)->Arg(1000);


// ---- Routing mouse moves ---------------------------------------------------------------

constexpr int kMoves = 10000;

// Tree shapes of about 1,000 widgets, by depth (root included).
std::vector<int> shapeForDepth(int depth)
{
    switch (depth) {
    case 2:
        return {999};
    case 3:
        return {32, 31};
    case 4:
        return {10, 10, 9};
    case 10:
        return {2, 2, 2, 2, 2, 2, 2, 2, 3};
    default: {
        // 10 columns, each a chain of nested widgets.
        std::vector<int> shape{10};
        shape.resize(static_cast<std::size_t>(depth - 1), 1);
        return shape;
    }
    }
}

std::vector<GP::Point> movePath()
{
    std::vector<GP::Point> points;
    points.reserve(kMoves);
    std::uint32_t seed = 12345;
    for (int i = 0; i < kMoves; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int x = static_cast<int>((seed >> 8) % 1000);
        seed = seed * 1664525u + 1013904223u;
        const int y = static_cast<int>((seed >> 8) % 1000);
        points.push_back({x, y});
    }
    return points;
}

void BM_RouteMoves_Ours(benchmark::State& state)
{
    Tree tree(shapeForDepth(static_cast<int>(state.range(0))));
    const std::vector<GP::Point> path = movePath();
    UIA::MouseEventData data;
    for (auto _ : state) {
        for (const GP::Point& p : path) {
            data.x = p.x;
            data.y = p.y;
            tree.pane.onMouse(UIA::kEvMouseMove, &data);
        }
        // The invalidations the hover changes raised are collected as a tick would.
        state.PauseTiming();
        tree.region.clear();
        tree.pane.update(tree.region);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
    state.counters["widgets"] = tree.count;
    state.counters["depth"] = tree.depth;
}
BENCHMARK(BM_RouteMoves_Ours)->Arg(2)->Arg(3)->Arg(4)->Arg(10)->Arg(101);

// A flat scan of every widget rectangle per event, topmost first: what a pane without a
// tree to descend would do.
void BM_RouteMoves_Anchor_LinearScan(benchmark::State& state)
{
    Tree tree(shapeForDepth(static_cast<int>(state.range(0))));
    const std::vector<GP::Point> path = movePath();
    for (auto _ : state) {
        for (const GP::Point& p : path) {
            const GP::Rect* hit = nullptr;
            for (std::size_t i = tree.rects.size(); i-- > 0;) {
                if (tree.rects[i].contains(p)) {
                    hit = &tree.rects[i];
                    break;
                }
            }
            benchmark::DoNotOptimize(hit);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_RouteMoves_Anchor_LinearScan)->Arg(2)->Arg(3)->Arg(4)->Arg(10)->Arg(101);

} // namespace
