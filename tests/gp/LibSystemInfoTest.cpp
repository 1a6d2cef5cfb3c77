/*
 * Tests SystemInfo's helpers and the facts init fills in. The helpers cover the language from a
 * locale identifier and from the environment, core and package counts from processor topology, and
 * major and minor numbers from version text; the SSE level from SIMD support bits is checked too.
 * Helper tests feed tables of inputs, while the machine test compares init's results against
 * sysconf and gethostname on the running Linux host.
 */
#include "gp/src/Common/SystemInfo.h"

#include "gp/src/Common/IA32.h"
#include "gp/src/Common/SIMD.h"

#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using KV::GP::SystemInfo;

namespace {

TEST(LibSystemInfoTest, LanguageFromLocaleIdentifier)
{
    struct Case
    {
        const char* id;
        SystemInfo::eOSLanguage language;
    };
    // Only the language code decides, and case is ignored. A longer code such as frr matches
    // nothing and Portuguese maps to other. C, POSIX and the empty identifier count as English.
    const Case cases[] = {
        {"en_US.UTF-8", SystemInfo::kLanguageEnglish},
        {"fr_CA", SystemInfo::kLanguageFrench},
        {"de_AT", SystemInfo::kLanguageGerman},
        {"de_CH.UTF-8", SystemInfo::kLanguageGerman},
        {"de", SystemInfo::kLanguageGerman},
        {"DE_de", SystemInfo::kLanguageGerman},
        {"ja_JP.eucJP", SystemInfo::kLanguageJapanese},
        {"es_ES@euro", SystemInfo::kLanguageSpanish},
        {"it_IT", SystemInfo::kLanguageItalian},
        {"pt_BR", SystemInfo::kLanguageOther},
        {"pt_PT.UTF-8", SystemInfo::kLanguageOther},
        {"frr_DE", SystemInfo::kLanguageOther}, // North Frisian, not French
        {"x", SystemInfo::kLanguageOther},
        // The C locale is the untranslated program.
        {"C", SystemInfo::kLanguageEnglish},
        {"C.UTF-8", SystemInfo::kLanguageEnglish},
        {"POSIX", SystemInfo::kLanguageEnglish},
        {"", SystemInfo::kLanguageEnglish},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemInfo::languageFromLocale(c.id), c.language) << c.id;
}

TEST(LibSystemInfoTest, LanguageFollowsTheEnvironmentInTheCLibrarysOrder)
{
    KV::Test::ScopedEnvironment env;
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        SystemInfo::eOSLanguage expected;
    };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG. A variable that is unset or empty is
    // passed over, as the third row shows with both empty.
    const Case cases[] = {
        {"de_AT.UTF-8", "ja_JP", "fr_FR", SystemInfo::kLanguageGerman},
        {nullptr, "ja_JP.UTF-8", "fr_FR", SystemInfo::kLanguageJapanese},
        {"", "", "pt_BR.UTF-8", SystemInfo::kLanguageOther},
        {nullptr, nullptr, "it_IT", SystemInfo::kLanguageItalian},
    };
    for (const Case& c : cases) {
        env.setOrUnset("LC_ALL", c.all);
        env.setOrUnset("LC_MESSAGES", c.messages);
        env.setOrUnset("LANG", c.lang);
        // init reads the environment again on every call, so each row sees its own variables.
        SystemInfo::init();
        EXPECT_EQ(SystemInfo::s_eOSLanguage, c.expected) << (c.lang ? c.lang : "-");
    }
}

TEST(LibSystemInfoTest, TopologyNeverDividesByZero)
{
    struct Case
    {
        unsigned units, coresPerPackage, unitsPerCore, cores, packages;
    };
    // The rows fit cores = units / unitsPerCore (units itself when unitsPerCore is 0) and packages
    // = cores / coresPerPackage (1 when coresPerPackage is 0), each raised to at least 1. For
    // example, 16 units at 2 per core give 8 cores, which at 4 per package give 2 packages.
    const Case cases[] = {
        {2, 0, 0, 2, 1},                                    // a VM that reports nothing
        {8, 4, 2, 4, 1}, {16, 4, 2, 8, 2}, {1, 8, 2, 1, 1}, // fewer units than one core would need
        {0, 0, 0, 1, 1}, {6, 16, 1, 6, 1},                  // a package larger than what is online
    };
    for (const Case& c : cases) {
        // Starting both at 99 shows that every row writes both outputs.
        unsigned cores = 99, packages = 99;
        SystemInfo::computeTopology(c.units, c.coresPerPackage, c.unitsPerCore, cores, packages);
        EXPECT_EQ(cores, c.cores) << c.units << "/" << c.coresPerPackage << "/" << c.unitsPerCore;
        EXPECT_EQ(packages, c.packages) << c.units << "/" << c.coresPerPackage << "/" << c.unitsPerCore;
    }
}

TEST(LibSystemInfoTest, VersionTextGivesMajorAndMinor)
{
    struct Case
    {
        const char* text;
        bool ok;
        unsigned major, minor;
    };
    // Digits before the first dot give major and the next digits give minor. A missing minor is 0,
    // and text with no leading number fails and leaves both outputs at 7.
    const Case cases[] = {
        {"12", true, 12, 0}, {"22.04", true, 22, 4}, {"6.1.0-13-amd64", true, 6, 1},
        {"3.", true, 3, 0},  {"", false, 7, 7},      {"rolling", false, 7, 7},
    };
    for (const Case& c : cases) {
        unsigned major = 7, minor = 7;
        EXPECT_EQ(SystemInfo::parseVersion(c.text, major, minor), c.ok) << c.text;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

TEST(LibSystemInfoTest, MachineFactsAreFilledIn)
{
    SystemInfo::init();
    EXPECT_EQ(SystemInfo::s_eOSType, SystemInfo::kOSLinux);
    // The processing units must equal the online count, and cores may not exceed them.
    EXPECT_EQ(SystemInfo::s_uNumProcessingUnits, unsigned(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GE(SystemInfo::s_uNumCores, 1u);
    EXPECT_GE(SystemInfo::s_uNumPackages, 1u);
    EXPECT_LE(SystemInfo::s_uNumCores, SystemInfo::s_uNumProcessingUnits);
    // The buffer is zeroed and one byte is held back, so the host name stays terminated even if it
    // is cut short.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(SystemInfo::s_computerName.toUTF8(), host);
    // Only checks that some version was read, since the numbers depend on the host.
    EXPECT_GT(SystemInfo::s_uOSMajor + SystemInfo::s_uOSMinor, 0u);
#if defined(__x86_64__)
    // SSE2 belongs to every 64-bit x86 processor.
    EXPECT_TRUE(SystemInfo::s_eSIMDSupport & KV::GP::IA32::kSIMD_SSE2);
    // Given SSE2, autoDetect must reach at least level 2.
    KV::GP::SIMD::CurrentSSELevel::autoDetect();
    EXPECT_GE(KV::GP::SIMD::CurrentSSELevel::s_uLevel, 2u);
#endif
}

TEST(LibSystemInfoTest, SSELevelFromSupportBits)
{
    using KV::GP::SIMD::CurrentSSELevel;
    namespace IA32 = KV::GP::IA32;
    struct Case
    {
        unsigned bits, current, level;
    };
    // levelFor returns the highest SSE level the bits show and keeps current when no SSE bit is
    // set. MMX alone adds no level, and SSE3 alone gives 3 even from a current level of 1.
    const Case cases[] = {
        {0, 0, 0},
        {0, 2, 2}, // no bit: unchanged
        {IA32::kSIMD_MMX, 0, 0},
        {IA32::kSIMD_SSE, 0, 1},
        {IA32::kSIMD_SSE | IA32::kSIMD_SSE2, 0, 2},
        {IA32::kSIMD_SSE2, 0, 2},
        {IA32::kSIMD_SSE | IA32::kSIMD_SSE2 | IA32::kSIMD_SSE3, 0, 3},
        {IA32::kSIMD_SSE3, 1, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrentSSELevel::levelFor(c.bits, c.current), c.level) << c.bits;
}

} // namespace
