// The frame budget of the panel: a full restyle and repaint of 200 styled widgets (bars of
// labels and buttons with text, styled by the shipped style sheet with its bundled fonts)
// into a 1000 x 600 back buffer. A memset of that buffer is measured beside it as a scale
// (how many buffer-clears one frame costs), not as a peer doing the same job.

#include "swl/src/Common/Init_SWL.h"
#include "swl/src/Controls/Button.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"
#include "swl/src/Pane/Pane.h"
#include "swl/src/Resources/ResourceManager.h"
#include "uia/src/Drawing/DeviceContext.h"

#include "gp/src/Common/Init_GP.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace KV;

constexpr int kWidth = 1000;
constexpr int kHeight = 600;
constexpr int kRows = 10;
constexpr int kPerRow = 19; // 1 root + 10 rows + 190 controls = 201 widgets

void BM_RestyleRepaint200_Ours(benchmark::State& state)
{
    GP::Lib::init(0x4B564244, u"restyle bench");
    SWL::ResourceManager::setResourcesDir(KV_BENCH_RESOURCES_DIR);
    SWL::Lib::init();
    {
        SWL::Pane pane;
        pane.setSize({kWidth, kHeight});
        // Styled first: styling gives a widget its minimum size and resizes it to that.
        auto* root = new SWL::Bar;
        root->style(SWL::eAlignTop);
        pane.setRoot(root);
        int widgets = 1;
        SWL::Widget* last = nullptr;
        for (int r = 0; r < kRows; ++r) {
            auto* row = new SWL::Bar;
            row->style(SWL::eAlignLeft);
            row->setSize({kWidth, kHeight / kRows});
            root->insert(*row);
            ++widgets;
            for (int c = 0; c < kPerRow; ++c) {
                const GP::String text = GP::StringUTF8("In " + std::to_string(r * kPerRow + c));
                if (c % 2 == 0) {
                    auto* label = new SWL::Label;
                    row->insert(*label);
                    label->style(text);
                    label->setSize({kWidth / kPerRow, kHeight / kRows});
                    last = label;
                } else {
                    auto* button = new SWL::Button;
                    row->insert(*button);
                    button->style(text, "ButtonPanelButton");
                    button->setSize({kWidth / kPerRow, kHeight / kRows});
                    last = button;
                }
                ++widgets;
            }
        }
        if (!pane.loadDefaultStyleSheet("DefaultStyles.txt"))
            state.SkipWithError("the shipped style sheet did not load");
        UIA::DeviceContext canvas(kWidth, kHeight);
        GP::Region region;
        pane.runUpdateCycle(canvas, region);
        // A tree that collapsed to its minimum sizes would paint a corner and time nothing:
        // the last control must lie in the buffer's far cell. (Its pixels need not be
        // painted: the skin leaves the space between controls to the window's background.)
        const GP::Rect far = last->getAbsRect();
        if (far.right < kWidth - kWidth / kPerRow || far.bottom < kHeight - kHeight / kRows)
            state.SkipWithError("the tree collapsed: the last control is not in the far corner");
        for (auto _ : state) {
            root->setStyleSheetChanged();
            pane.runUpdateCycle(canvas, region);
            benchmark::DoNotOptimize(canvas.getPixels());
        }
        state.counters["widgets"] = widgets;
        pane.setRoot(nullptr);
    }
    SWL::Lib::deInit();
    SWL::ResourceManager::setResourcesDir({});
    GP::Lib::deInit();
}
BENCHMARK(BM_RestyleRepaint200_Ours)->Unit(benchmark::kMicrosecond);

void BM_RestyleRepaint200_Scale_Memset(benchmark::State& state)
{
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(kWidth) * kHeight);
    int value = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), ++value & 0xFF, buffer.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RestyleRepaint200_Scale_Memset)->Unit(benchmark::kMicrosecond);

} // namespace
