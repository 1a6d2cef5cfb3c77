// Parsing a style sheet of 2,000 rules, against GTK 3's CSS parser loading a sheet of the
// same shape (selectors with class, id and state; four declarations of colours and sizes).
// A GtkCssProvider parses without a display, so the anchor needs no gtk_init.

#include "swl/src/Style/StyleParser.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>

namespace {

// Number of rules in each generated sheet; the sheet's byte length, and so the bytes-processed
// figure, grows with it.
constexpr int kRules = 2000;

// Builds the same rules in either dialect: gtk picks GTK's element names, ':hover' and 'color',
// otherwise 'Button', 'Bar Label', ':over' and 'foreground-color'. Rule i differs only in its
// class, id, red value (i % 256) and margin (i % 9): rule 300 gets rgb(44, 20, 30) and margin 3px.
std::string makeSheet(bool gtk)
{
    std::string text;
    for (int i = 0; i < kRules; ++i) {
        const std::string n = std::to_string(i);
        text += gtk ? "button.style" + n + "#id" + n + ":hover, box label.title {\n"
                    : "Button.style" + n + "#id" + n + ":over, Bar Label.title {\n";
        text += "    background-color: rgb(" + std::to_string(i % 256) + ", 20, 30);\n";
        text += gtk ? "    color: #a0b1c2;\n" : "    foreground-color: #a0b1c2;\n";
        text += "    margin: " + std::to_string(i % 9) + "px;\n";
        text += "    padding: 3px;\n}\n";
    }
    return text;
}

void BM_StyleParse_Ours(benchmark::State& state)
{
    const std::string text = makeSheet(false);
    for (auto _ : state) {
        // A fresh parser each pass, so every pass parses into an empty rule list.
        KV::SWL::StyleParser parser;
        if (!parser.processBuffer(text.data(), text.data() + text.size()))
            state.SkipWithError("sheet did not parse");
        benchmark::DoNotOptimize(parser.getRules().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StyleParse_Ours)->Unit(benchmark::kMicrosecond);

// Handler for the provider's parsing-error signal; the user data is the caller's error counter,
// bumped once per reported error.
void countError(GtkCssProvider*, GtkCssSection*, GError*, gpointer errors)
{
    ++*static_cast<int*>(errors);
}

void BM_StyleParse_Anchor_GtkCss(benchmark::State& state)
{
    const std::string text = makeSheet(true);
    for (auto _ : state) {
        // A new provider each pass, as with our parser, so no rules from an earlier load remain.
        GtkCssProvider* provider = gtk_css_provider_new();
        int errors = 0;
        g_signal_connect(provider, "parsing-error", G_CALLBACK(countError), &errors);
        GError* error = nullptr;
        gtk_css_provider_load_from_data(provider, text.data(), static_cast<gssize>(text.size()), &error);
        // A sheet GTK only partly accepts would time less work, so a GError and a signalled error
        // each mark the run as failed.
        if (error || errors) {
            if (error)
                g_error_free(error);
            state.SkipWithError("GTK rejected the sheet");
        }
        g_object_unref(provider);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StyleParse_Anchor_GtkCss)->Unit(benchmark::kMicrosecond);

} // namespace
