#include "gp/src/Common/Message.h"
#include "gp/src/Translation/GetTextDomain.h"
#include "gp/src/Translation/GetTextLoader.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using KV::GP::GetTextDomain;
using KV::GP::GetTextLoader;

namespace {

const char* const kPo = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgid "Quit"
msgstr "Beenden"

msgid "Line one\nline two"
msgstr "Zeile eins\nZeile zwei"

msgid "one file"
msgid_plural "%d files"
msgstr[0] "eine Datei"
msgstr[1] "%d Dateien"

msgid "Untranslated"
msgstr ""

msgctxt "menu"
msgid "Open"
msgstr "Öffnen…"

msgid "Open"
msgstr "Öffnen"
)";

// What a catalogue compiled from kPo answers, worked out from the source text above.
struct Lookup
{
    std::string source;
    std::string expected;
};
const Lookup kLookups[] = {
    {"Quit", "Beenden"},
    {"Line one\nline two", "Zeile eins\nZeile zwei"},
    {"one file", "eine Datei"},       // a plural entry: its first form
    {"%d files", "%d files"},         // the plural source is no key of its own
    {"Untranslated", "Untranslated"}, // msgfmt leaves empty translations out
    {"Open", "Öffnen"},
    {std::string("menu\x04Open"), "Öffnen…"}, // a context entry, under gettext's own key
    {"", ""},                                 // the header is never a text
    {"Missing", "Missing"},
};

// Compiles kPo with GNU msgfmt into `mo`; without its hash table when `hashed` is false.
void compile(const KV::Test::TempFolder& temp, const std::string& mo, const char* endianness, bool hashed = true)
{
    temp.writeFile("test.po", kPo);
    std::vector<std::string> arguments = {"--check", std::string("--endianness=") + endianness, "-o", mo,
                                          temp.path("test.po")};
    if (!hashed)
        arguments.insert(arguments.begin(), "--no-hash");
    KV::Test::ChildProcess msgfmt("/usr/bin/msgfmt", arguments);
    ASSERT_EQ(msgfmt.waitExit(), 0);
}

std::string compiled(const KV::Test::TempFolder& temp, const char* endianness = "little", bool hashed = true)
{
    compile(temp, temp.path("test.mo"), endianness, hashed);
    return temp.readFile("test.mo");
}

void expectLookups(const GetTextLoader& loader)
{
    for (const Lookup& l : kLookups) {
        const KV::GP::CharSequence<char> text = loader.getLoadedText(l.source);
        EXPECT_EQ(std::string(text.ptr, text.length), l.expected) << l.source;
    }
    EXPECT_EQ(loader.size(), 5u);
}

TEST(TranslationCatalogueTest, CataloguesFromMsgfmtLookUpInBothByteOrdersWithAndWithoutHashTable)
{
    KV::Test::TempFolder temp;
    for (const bool hashed : {true, false}) {
        for (const char* endianness : {"little", "big"}) {
            SCOPED_TRACE(std::string(endianness) + (hashed ? " hashed" : " without hash table"));
            GetTextLoader loader;
            ASSERT_TRUE(loader.loadCatalogue(compiled(temp, endianness, hashed)));
            expectLookups(loader);
        }
    }
    // A catalogue loaded later wins for the texts it has; the others still come from the first.
    GetTextLoader loader;
    ASSERT_TRUE(loader.loadCatalogue(compiled(temp)));
    temp.writeFile("second.po", "msgid \"Quit\"\nmsgstr \"Schließen\"\n");
    KV::Test::ChildProcess msgfmt("/usr/bin/msgfmt", {"-o", temp.path("second.mo"), temp.path("second.po")});
    ASSERT_EQ(msgfmt.waitExit(), 0);
    ASSERT_TRUE(loader.loadCatalogue(temp.readFile("second.mo")));
    EXPECT_EQ(std::string(loader.getLoadedText("Quit").ptr), "Schließen");
    EXPECT_EQ(std::string(loader.getLoadedText("Open").ptr), "Öffnen");
}

TEST(TranslationCatalogueTest, TruncatedAndCorruptedCataloguesLoadNothing)
{
    KV::Test::TempFolder temp;
    const std::string good = compiled(temp);
    GetTextLoader loader;
    ASSERT_TRUE(loader.loadCatalogue(good));

    // Every proper prefix lacks some string's bytes or its closing 0.
    for (std::size_t n = 0; n < good.size(); ++n)
        ASSERT_FALSE(loader.loadCatalogue(std::string_view(good).substr(0, n))) << "prefix of " << n << " bytes";

    // Header fields that point far outside, or whose sums wrap in 32 bits.
    auto withWord = [&](std::size_t at, std::uint32_t value) {
        std::string bad = good;
        std::memcpy(bad.data() + at, &value, 4);
        return bad;
    };
    for (const std::string& bad :
         {withWord(0, 0x12345678), withWord(4, 1), withWord(8, 0xFFFFFFFF), withWord(8, 0x20000000),
          withWord(12, 0xFFFFFFF8), withWord(16, std::uint32_t(good.size())),
          withWord(28, 0xFFFFFFFF) /* first source length */})
        EXPECT_FALSE(loader.loadCatalogue(bad));

    // Offsets and lengths whose sums wrap in 32 bits back into the file, in either table.
    std::uint32_t translations = 0;
    std::memcpy(&translations, good.data() + 16, 4);
    for (const std::string& bad : {withWord(32, 0xFFFFFFFF), withWord(28, 0xFFFFFFF0),
                                   withWord(translations + 4, 0xFFFFFFFF), withWord(translations, 0xFFFFFFF0)})
        EXPECT_FALSE(loader.loadCatalogue(bad));

    // A hash slot naming no entry makes the hash table unusable, not the catalogue.
    std::uint32_t count = 0, hashTable = 0;
    std::memcpy(&count, good.data() + 8, 4);
    std::memcpy(&hashTable, good.data() + 24, 4);
    for (const std::uint32_t slot : {count + 1, 0xFFFFFFFFu, 0x80000000u}) {
        GetTextLoader fallback;
        ASSERT_TRUE(fallback.loadCatalogue(withWord(hashTable, slot)));
        expectLookups(fallback);
    }

    // Random damage: whatever is accepted, nothing is read out of bounds (the sanitizer build
    // watches), and what is refused changes nothing.
    const std::string unhashed = compiled(temp, "little", false);
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string bad = round % 2 == 0 ? good : unhashed;
        const int hits = 1 + int(random() % 4);
        for (int h = 0; h < hits; ++h)
            bad[random() % bad.size()] = char(random());
        GetTextLoader fresh;
        if (!fresh.loadCatalogue(bad)) {
            EXPECT_EQ(fresh.size(), 0u);
        } else {
            for (const Lookup& l : kLookups)
                fresh.getLoadedText(l.source);
        }
    }
    expectLookups(loader);
}

TEST(TranslationCatalogueTest, LanguageCodesFromTheFirstTwoLetters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"de_AT.UTF-8", "DEU"},
        {"DE", "DEU"},
        {"fr_CA", "FRA"},
        {"it", "ITA"},
        {"Es", "SPA"},
        {"sp", "SPA"},
        {"ja_JP", "JPN"},
        {"jp", "JPN"},
        {"pt_BR", "ENG"},
        {"en", "ENG"},
        {"d", "ENG"},
        {"", "ENG"},
        {"\xC3\xA4\xC3\xA4", "ENG"},
    };
    for (const auto& [language, code] : cases)
        EXPECT_STREQ(GetTextLoader::mapLanguageCode(language), code) << language;
}

TEST(TranslationCatalogueTest, TheUsersFirstLanguageWeTranslateToIsChosen)
{
    struct Case
    {
        const char* language; // LANGUAGE
        const char* all;      // LC_ALL
        const char* lang;     // LANG
        const char* given;    // the caller's choice
        const char* code;
    };
    const Case cases[] = {
        {nullptr, nullptr, "de_CH.UTF-8", nullptr, "DEU"}, {nullptr, "it_IT.UTF-8", "de_DE.UTF-8", nullptr, "ITA"},
        {"pt:fr", nullptr, "de_DE.UTF-8", nullptr, "FRA"}, {"en_GB:de", nullptr, "de_DE.UTF-8", nullptr, "ENG"},
        {nullptr, nullptr, "C", nullptr, "ENG"},           {nullptr, nullptr, "es_ES.UTF-8", "ja", "JPN"},
        {nullptr, nullptr, "es_ES.UTF-8", "", "SPA"},
    };
    for (const Case& c : cases) {
        KV::Test::ScopedEnvironment env;
        env.setOrUnset("LANGUAGE", c.language);
        env.setOrUnset("LC_ALL", c.all);
        env.unset("LC_MESSAGES");
        env.setOrUnset("LANG", c.lang);
        GetTextLoader::initLocale("/nowhere", c.given);
        EXPECT_STREQ(GetTextLoader::s_Locale, c.code)
            << (c.language ? c.language : "") << " / " << (c.lang ? c.lang : "");
    }
    GetTextLoader::initLocale({}, "en");
}

TEST(TranslationCatalogueTest, DomainsLoadFromTheBundleAndCacheByLiteralAddress)
{
    KV::Test::TempFolder temp;
    std::filesystem::create_directories(temp.path("Resources/locale/DEU"));
    compile(temp, temp.path("Resources/locale/DEU/test.mo"), "little");
    GetTextLoader::initLocale(temp.root(), "de_DE");
    GetTextDomain domain("test");
    GetTextLoader::initLocale({}, "en");

    static const char first[] = "Quit";
    static const char second[] = "Quit";
    const KV::GP::String& a = domain.translate(first);
    EXPECT_EQ(a.toUTF8(), "Beenden");
    EXPECT_EQ(&domain.translate(first), &a);
    const KV::GP::String& b = domain.translate(second);
    EXPECT_NE(&b, &a);
    EXPECT_EQ(b, a);
    EXPECT_EQ(domain.translate("Not in the catalogue").toUTF8(), "Not in the catalogue");

    // Another language has no catalogue here: everything stays English.
    GetTextLoader::initLocale(temp.root(), "fr");
    GetTextDomain french("test");
    GetTextLoader::initLocale({}, "en");
    EXPECT_EQ(french.translate(first).toUTF8(), "Quit");

    // A damaged file in the bundle is refused as a whole.
    temp.writeFile("Resources/locale/DEU/test.mo", compiled(temp).substr(0, 100));
    GetTextLoader::initLocale(temp.root(), "de");
    GetTextDomain broken("test");
    GetTextLoader::initLocale({}, "en");
    EXPECT_EQ(broken.loader().size(), 0u);
}

TEST(TranslationCatalogueTest, TheShippedGermanCataloguesCoverTheProgramsTexts)
{
    const std::string bundle = std::filesystem::path(KV_RESOURCES_DIR).parent_path().string();
    GetTextLoader::initLocale(bundle, "de");
    GetTextLoader application;
    GetTextLoader library;
    ASSERT_TRUE(application.loadLocaleDomain("application", GetTextLoader::s_Locale));
    ASSERT_TRUE(library.loadLocaleDomain("lib", GetTextLoader::s_Locale));
    GetTextLoader::initLocale({}, "en");

    auto german = [](const GetTextLoader& loader, std::string_view english) {
        const KV::GP::CharSequence<char> text = loader.getLoadedText(english);
        return std::string(text.ptr, text.length);
    };
    EXPECT_EQ(german(application, "&File"), "&Datei");
    EXPECT_EQ(german(application, "Show Control Panel"), "Control Panel einblenden");
    EXPECT_EQ(german(application, "Direct Thru"), "Direct Thru");
    EXPECT_EQ(german(library, "Cancel"), "Abbrechen");
    // Texts with line breaks and placeholders keep them.
    const std::string infoBar =
        german(application,
               "Here you can change the Input Sensitivity and Direct Thru settings. Note that changes made on this tab "
               "will be lost\n"
               "after restarting the device. Please use the Startup tab to set up the default startup configuration.");
    EXPECT_TRUE(infoBar.starts_with("Hier ")) << infoBar;
    EXPECT_NE(infoBar.find('\n'), std::string::npos);
    EXPECT_NE(german(application, "No %1% found. Please make sure that the interface is plugged in.").find("%1%"),
              std::string::npos);
    EXPECT_NE(german(application, "Firmware: %d   Device: ").find("%d"), std::string::npos);
}

// The process-wide domains are made once, so the German ones are looked at in a fresh
// process (this binary again, running only the test below) that chooses German before its
// first lookup, as the program does at start.
TEST(TranslationCatalogueTest, ProcessDomainsFollowTheLanguageChosenAtStart)
{
    KV::Test::SpawnOptions options;
    options.environment.add("KV_TEST_GERMAN_DOMAINS=1");
    KV::Test::ChildProcess child(
        "/proc/self/exe", {"--gtest_filter=TranslationCatalogueTest.GermanDomainsInAFreshProcess"}, std::move(options));
    EXPECT_EQ(child.waitExit(), 0);
}

TEST(TranslationCatalogueTest, GermanDomainsInAFreshProcess)
{
    if (std::getenv("KV_TEST_GERMAN_DOMAINS") == nullptr)
        GTEST_SKIP() << "runs in the process the test above starts";
    GetTextLoader::initLocale(std::filesystem::path(KV_RESOURCES_DIR).parent_path().string(), "de_DE");
    EXPECT_EQ(KV::GP::appText("&Help").toUTF8(), "&Hilfe");
    EXPECT_EQ(KV::GP::Message::getButtonLabel(KV::GP::Message::kButtonCancel).toUTF8(), "Abbrechen");
    EXPECT_EQ(KV::GP::Message::getButtonLabel(KV::GP::Message::kButtonRetry).toUTF8(), "Wiederholen");
    EXPECT_TRUE(KV::GP::Message::getButtonLabel(KV::GP::Message::kButtonOK | KV::GP::Message::kButtonNo).empty());
}

} // namespace
