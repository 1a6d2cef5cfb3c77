// Region union and intersection against pixman doing the same work in the same run.
// Operands: two grids of 32 x 32 small squares (1,024 rectangles each), the second offset
// by half a square, so every band of one overlaps two bands of the other and the results
// have about 3,000 (union) and 1,024 (intersection) rectangles.
// Compare BM_RegionX with BM_PixmanX: ratio = pixman time / ours.

#include "gp/src/Region/Region.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <vector>

namespace {

using KV::GP::Rect;
using KV::GP::Region;

constexpr int kCells = 32;
constexpr int kStep = 16;
constexpr int kSize = 8;

std::vector<Rect> grid(int offset)
{
    std::vector<Rect> rects;
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x)
            rects.push_back(
                {x * kStep + offset, y * kStep + offset, x * kStep + offset + kSize, y * kStep + offset + kSize});
    return rects;
}

struct OurOperands
{
    Region a, b;
    OurOperands()
    {
        for (const Rect& r : grid(0))
            a.addFast(r);
        for (const Rect& r : grid(kSize / 2))
            b.addFast(r);
    }
};

struct PixmanOperands
{
    pixman_region32_t a, b;
    PixmanOperands()
    {
        auto make = [](pixman_region32_t& region, int offset) {
            std::vector<pixman_box32_t> boxes;
            for (const Rect& r : grid(offset))
                boxes.push_back({r.left, r.top, r.right, r.bottom});
            pixman_region32_init_rects(&region, boxes.data(), int(boxes.size()));
        };
        make(a, 0);
        make(b, kSize / 2);
    }
    ~PixmanOperands()
    {
        pixman_region32_fini(&a);
        pixman_region32_fini(&b);
    }
    PixmanOperands(const PixmanOperands&) = delete;
    PixmanOperands& operator=(const PixmanOperands&) = delete;
};

// The pool is started inside each benchmark: its static lives in another translation unit.
struct PoolScope
{
    PoolScope() { Region::init(); }
    ~PoolScope() { Region::deInit(); }
};

template <bool kUnion>
void regionOp(benchmark::State& state)
{
    PoolScope pool;
    {
        OurOperands ops;
        Region result;
        for (auto _ : state) {
            if constexpr (kUnion)
                Region::add(result, ops.a, ops.b);
            else
                Region::intersect(result, ops.a, ops.b);
            benchmark::DoNotOptimize(result.getFirstNode());
        }
        state.counters["rects"] = result.getRectCount();
    }
}

template <bool kUnion>
void pixmanOp(benchmark::State& state)
{
    PixmanOperands ops;
    pixman_region32_t result;
    pixman_region32_init(&result);
    for (auto _ : state) {
        if constexpr (kUnion)
            pixman_region32_union(&result, &ops.a, &ops.b);
        else
            pixman_region32_intersect(&result, &ops.a, &ops.b);
        benchmark::DoNotOptimize(pixman_region32_rectangles(&result, nullptr));
    }
    state.counters["rects"] = pixman_region32_n_rects(&result);
    pixman_region32_fini(&result);
}

// The destination is also an operand: the result cannot reuse its nodes (nor pixman its
// array), so this measures building a fresh result each time.
void regionUnionInPlace(benchmark::State& state)
{
    PoolScope pool;
    {
        OurOperands ops;
        Region acc;
        for (auto _ : state) {
            state.PauseTiming();
            ops.a.copyTo(acc);
            state.ResumeTiming();
            Region::add(acc, acc, ops.b);
            benchmark::DoNotOptimize(acc.getFirstNode());
        }
        state.counters["rects"] = acc.getRectCount();
    }
}

void pixmanUnionInPlace(benchmark::State& state)
{
    PixmanOperands ops;
    pixman_region32_t acc;
    pixman_region32_init(&acc);
    for (auto _ : state) {
        state.PauseTiming();
        pixman_region32_copy(&acc, &ops.a);
        state.ResumeTiming();
        pixman_region32_union(&acc, &acc, &ops.b);
        benchmark::DoNotOptimize(pixman_region32_rectangles(&acc, nullptr));
    }
    state.counters["rects"] = pixman_region32_n_rects(&acc);
    pixman_region32_fini(&acc);
}

void BM_RegionUnion_Ours(benchmark::State& state)
{
    regionOp<true>(state);
}
void BM_RegionUnion_Anchor_Pixman(benchmark::State& state)
{
    pixmanOp<true>(state);
}
void BM_RegionIntersect_Ours(benchmark::State& state)
{
    regionOp<false>(state);
}
void BM_RegionIntersect_Anchor_Pixman(benchmark::State& state)
{
    pixmanOp<false>(state);
}
void BM_RegionUnionInPlace_Ours(benchmark::State& state)
{
    regionUnionInPlace(state);
}
void BM_RegionUnionInPlace_Anchor_Pixman(benchmark::State& state)
{
    pixmanUnionInPlace(state);
}

BENCHMARK(BM_RegionUnion_Ours);
BENCHMARK(BM_RegionUnion_Anchor_Pixman);
BENCHMARK(BM_RegionIntersect_Ours);
BENCHMARK(BM_RegionIntersect_Anchor_Pixman);
BENCHMARK(BM_RegionUnionInPlace_Ours);
BENCHMARK(BM_RegionUnionInPlace_Anchor_Pixman);

} // namespace
