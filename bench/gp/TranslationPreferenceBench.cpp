// Translations and preferences against the standard facilities doing the same work:
// - a cached translation lookup against an unordered_map<string, string> find of the same key;
// - loading a 2,000-entry catalogue and looking up one text, against GNU gettext's first
//   dcgettext of a domain it has not seen (which opens and maps the same catalogue);
// - a durable preference write against g_key_file_save_to_file of the same file.

#include "gp/src/Registry/Registry2.h"
#include "gp/src/Translation/GetTextDomain.h"
#include "gp/src/Translation/GetTextLoader.h"

#include <benchmark/benchmark.h>

#include <glib.h>
#include <libintl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

extern char** environ;

using namespace KV::GP;
namespace fs = std::filesystem;

namespace {

constexpr int kCatalogueEntries = 2000;
constexpr int kLoads = 400;
// Each gettext load needs a domain it has not seen, in every repetition of the run (up to ten).
// gettext searches the domains it knows one by one, so its later repetitions are slower: its
// first repetition is the fair anchor.
constexpr int kDomains = 10 * kLoads;

// The texts of the program's menus and messages, as the code writes them.
const char* const kTexts[] = {
    "&File",
    "&View",
    "&Help",
    "Enable auto start on login",
    "Hide Window on Startup",
    "Show Tooltips",
    "Open Manual",
    "Visit the Knowledge Base",
    "Show Control Panel",
    "Hide Control Panel",
    "Quit",
    "About",
    "Channel Setup",
    "Current",
    "Startup",
    "Interface connected.",
};

std::string msgid(int i)
{
    return "Message number " + std::to_string(i) + " of the control panel, as a sentence of usual length.";
}

// A scratch folder with a 2,000-entry catalogue, compiled by msgfmt, reachable both as our
// bundle's Resources/locale/DEU/benchN.mo and as gettext's de/LC_MESSAGES/benchN.mo.
struct CatalogueFixture
{
    fs::path root;
    bool ready = false;

    CatalogueFixture()
    {
        std::string pattern = (fs::temp_directory_path() / "kv-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        root = pattern;
        std::ofstream po(root / "bench.po");
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        for (int i = 0; i < kCatalogueEntries; ++i)
            po << "msgid \"" << msgid(i) << "\"\nmsgstr \"Meldung Nummer " << i
               << " des Bedienfelds, ein Satz üblicher Länge.\"\n\n";
        po.close();
        const std::string out = (root / "bench.mo").string();
        const std::string in = (root / "bench.po").string();
        const char* argv[] = {"msgfmt", "-o", out.c_str(), in.c_str(), nullptr};
        pid_t pid = 0;
        int status = 0;
        if (::posix_spawnp(&pid, "msgfmt", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || status != 0)
            return;
        fs::create_directories(root / "Resources/locale/DEU");
        fs::create_directories(root / "de/LC_MESSAGES");
        for (int i = 0; i < kDomains; ++i) {
            fs::create_hard_link(root / "bench.mo",
                                 root / "Resources/locale/DEU" / ("bench" + std::to_string(i) + ".mo"));
            fs::create_hard_link(root / "bench.mo", root / "de/LC_MESSAGES" / ("bench" + std::to_string(i) + ".mo"));
        }
        ready = true;
    }
    ~CatalogueFixture()
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
};

CatalogueFixture& catalogue()
{
    static CatalogueFixture s_fixture;
    return s_fixture;
}

void BM_TranslateCached_Ours(benchmark::State& state)
{
    GetTextDomain& domain = GetApplicationTextDomain();
    for (const char* text : kTexts)
        domain.translate(text);
    for (auto _ : state)
        for (const char* text : kTexts)
            benchmark::DoNotOptimize(&domain.translate(text));
}

void BM_TranslateCached_Anchor_UnorderedMap(benchmark::State& state)
{
    std::unordered_map<std::string, std::string> map;
    std::vector<std::string> keys;
    for (const char* text : kTexts) {
        map.emplace(text, text);
        keys.emplace_back(text);
    }
    for (auto _ : state)
        for (const std::string& key : keys)
            benchmark::DoNotOptimize(&*map.find(key));
}

void BM_CatalogueFirstLookup_Ours(benchmark::State& state)
{
    CatalogueFixture& fixture = catalogue();
    if (!fixture.ready) {
        state.SkipWithError("msgfmt could not build the catalogue");
        return;
    }
    GetTextLoader::initLocale(fixture.root.string(), "de");
    const std::string probe = msgid(kCatalogueEntries / 2);
    // gettext keeps every catalogue it loaded until the process ends; so do these, until the
    // measurement is over.
    std::vector<GetTextLoader> loaders(kLoads);
    std::size_t i = 0;
    for (auto _ : state) {
        GetTextLoader& loader = loaders[i % kLoads];
        loader.loadLocaleDomain(("bench" + std::to_string(i++ % kLoads)).c_str(), "DEU");
        const CharSequence<char> text = loader.getLoadedText(probe);
        if (text.ptr == probe.data())
            state.SkipWithError("catalogue not loaded");
        benchmark::DoNotOptimize(text.ptr);
    }
    GetTextLoader::initLocale({}, "en");
}

void BM_CatalogueFirstLookup_Anchor_Dcgettext(benchmark::State& state)
{
    CatalogueFixture& fixture = catalogue();
    if (!fixture.ready) {
        state.SkipWithError("msgfmt could not build the catalogue");
        return;
    }
    // gettext translates nothing in the "C" locale; C.UTF-8 with LANGUAGE picks "de".
    std::setlocale(LC_ALL, "C.UTF-8");
    ::setenv("LANGUAGE", "de", 1);
    const std::string probe = msgid(kCatalogueEntries / 2);
    static int s_next = 0;
    for (auto _ : state) {
        if (s_next == kDomains) {
            state.SkipWithError("ran out of unseen domains");
            break;
        }
        const std::string domain = "bench" + std::to_string(s_next++);
        ::bindtextdomain(domain.c_str(), fixture.root.c_str());
        const char* text = ::dcgettext(domain.c_str(), probe.c_str(), LC_MESSAGES);
        if (text == probe.c_str())
            state.SkipWithError("gettext found no catalogue");
        benchmark::DoNotOptimize(text);
    }
}

struct PreferenceFolder
{
    fs::path root;
    PreferenceFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kv-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            root = pattern;
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    }
    ~PreferenceFolder()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void BM_PreferenceWrite_Ours(benchmark::State& state)
{
    PreferenceFolder folder;
    Registry2::tKey key;
    key.open(String(kApplicationPreferenceDomain), 0x0F);
    key.setValue("HideOnStartup", 0);
    key.setValue("ShowTooltips", 1);
    int value = 0;
    for (auto _ : state)
        if (!key.setValue("AutoStart", ++value))
            state.SkipWithError("preference write failed");
}

void BM_PreferenceWrite_Anchor_KeyFileSave(benchmark::State& state)
{
    PreferenceFolder folder;
    const std::string path = (folder.root / "com.velmora.CorvidDeckPanel.conf").string();
    GKeyFile* file = g_key_file_new();
    g_key_file_set_int64(file, "Preferences", "HideOnStartup", 0);
    g_key_file_set_int64(file, "Preferences", "ShowTooltips", 1);
    int value = 0;
    for (auto _ : state) {
        g_key_file_set_int64(file, "Preferences", "AutoStart", ++value);
        if (!g_key_file_save_to_file(file, path.c_str(), nullptr))
            state.SkipWithError("key file save failed");
    }
    g_key_file_free(file);
}

} // namespace

BENCHMARK(BM_TranslateCached_Ours);
BENCHMARK(BM_TranslateCached_Anchor_UnorderedMap);
BENCHMARK(BM_CatalogueFirstLookup_Ours)->Iterations(kLoads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CatalogueFirstLookup_Anchor_Dcgettext)->Iterations(kLoads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreferenceWrite_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PreferenceWrite_Anchor_KeyFileSave)->Unit(benchmark::kMicrosecond)->UseRealTime();
