// A cached style lookup by literal name through the widget's typed read, against a
// std::unordered_map<std::string, int> find of the same name.

#include "gp/src/Common/Init_GP.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"
#include "swl/src/Pane/Pane.h"
#include "swl/src/Style/StyleSheet.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

namespace {

using namespace KV;

const char* const kSheet = "* { background-color: rgb(192, 192, 192); margin: 1; }\n"
                           "*:down { background-color: rgb(176, 176, 176); }\n"
                           "*:over { background-color: rgb(208, 208, 208); }\n"
                           "Bar { background-color: rgb(32, 32, 32); spacing: 2; }\n"
                           "Bar::Label { margin: 3; foreground-color: rgb(0, 0, 0); }\n"
                           "Label.big { margin: 6; }\n"
                           "Label#title { margin-left: 4; }\n";

void BM_StyleLookup_Ours(benchmark::State& state)
{
    // The library is started before any styling object exists and shut down only after the inner
    // block has destroyed them.
    GP::Lib::init(0x4B564243, u"cascade bench");
    {
        SWL::StyleSheet sheet;
        sheet.createDirect(kSheet, false);
        // The sheet becomes the default before the pane and widgets are made.
        SWL::StyleSheet::setDefault(&sheet);
        SWL::Pane pane;
        auto* bar = new SWL::Bar;
        pane.setRoot(bar);
        auto* label = new SWL::Label;
        bar->insert(*label);
        // Every name is looked up once beforehand, so the timed loop measures only cached reads.
        for (const char* n : {"margin", "margin-left", "margin-top", "spacing", "background-color", "foreground-color"})
            (void)label->getStyleProperty<int>(n, 0);
        for (auto _ : state) {
            benchmark::DoNotOptimize(label->getStyleProperty<int>("margin", 0));
        }
        // The root is detached and the default cleared before the block's locals go away, so the
        // default no longer points at the sheet once it is destroyed.
        pane.setRoot(nullptr);
        SWL::StyleSheet::setDefault(nullptr);
    }
    GP::Lib::deInit();
}
BENCHMARK(BM_StyleLookup_Ours);

void BM_StyleLookup_Anchor_UnorderedMap(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    // The same six names give the map the same key set as the widget's lookups; the values do not
    // matter.
    for (const char* n : {"margin", "margin-left", "margin-top", "spacing", "background-color", "foreground-color"})
        map.emplace(n, 1);
    for (auto _ : state) {
        // With the default hash this find takes a std::string, so each iteration builds one from
        // the literal, and that cost is part of the anchor. The key was inserted above, so it is
        // always found.
        const auto it = map.find("margin");
        benchmark::DoNotOptimize(it->second);
    }
}
BENCHMARK(BM_StyleLookup_Anchor_UnorderedMap);

} // namespace
