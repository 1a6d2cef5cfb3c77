/*
 * Fills SystemInfo's static fields at start-up: processing units from the platform, the SIMD word
 * and topology hints from the processor, and the OS version, language and computer name. The
 * helpers that map a locale to a language, work out the topology and parse a version hold no state
 * and can be called on their own.
 */
#include "gp/src/Common/SystemInfo.h"

#include "gp/src/Common/IA32.h"

#include <algorithm>

namespace KV::GP {

unsigned int SystemInfo::s_uNumProcessingUnits = 1;
unsigned int SystemInfo::s_uNumCores = 1;
unsigned int SystemInfo::s_uNumPackages = 1;
unsigned int SystemInfo::s_eSIMDSupport = 0;
SystemInfo::eOSType SystemInfo::s_eOSType = SystemInfo::kOSUnknown;
unsigned int SystemInfo::s_uOSMajor = 0;
unsigned int SystemInfo::s_uOSMinor = 0;
SystemInfo::eOSLanguage SystemInfo::s_eOSLanguage = SystemInfo::kLanguageEnglish;
String SystemInfo::s_computerName;

// Examples: "de_AT.UTF-8" is German, "EN" after lowering is English, "pt_BR" is Other, and
// "C.UTF-8" is English.
SystemInfo::eOSLanguage SystemInfo::languageFromLocale(std::string_view id) noexcept
{
    if (id.empty() || id == "C" || id == "POSIX" || id.starts_with("C.") || id.starts_with("POSIX."))
        return kLanguageEnglish;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // A one-letter identifier cannot hold a language pair.
    if (id.size() < 2)
        return kLanguageOther;
    // "frr" is North Frisian, not French: the two letters must end the language part.
    if (id.size() > 2 && id[2] != '_' && id[2] != '-' && id[2] != '.' && id[2] != '@')
        return kLanguageOther;
    const char a = lower(id[0]);
    const char b = lower(id[1]);
    struct Entry
    {
        char a, b;
        eOSLanguage language;
    };
    static constexpr Entry kTable[] = {
        {'e', 'n', kLanguageEnglish},  {'f', 'r', kLanguageFrench},  {'d', 'e', kLanguageGerman},
        {'j', 'a', kLanguageJapanese}, {'e', 's', kLanguageSpanish}, {'i', 't', kLanguageItalian},
    };
    for (const Entry& e : kTable)
        if (e.a == a && e.b == b)
            return e.language;
    return kLanguageOther;
}

// Integer division, floored at 1. Example: 16 units, 2 per core and 4 cores per package give 8
// cores in 2 packages; with both hints 0, 16 cores in 1 package.
void SystemInfo::computeTopology(unsigned int units, unsigned int coresPerPackage, unsigned int unitsPerCore,
                                 unsigned int& cores, unsigned int& packages) noexcept
{
    units = std::max(units, 1u);
    const unsigned int perCore = unitsPerCore != 0 ? unitsPerCore : 1;
    cores = std::max(units / perCore, 1u);
    // A virtual machine often reports no (or a made-up) package size: then all cores are
    // taken to sit in one package.
    const unsigned int perPackage = coresPerPackage != 0 ? coresPerPackage : cores;
    packages = std::max(cores / perPackage, 1u);
}

bool SystemInfo::parseVersion(std::string_view text, unsigned int& major, unsigned int& minor) noexcept
{
    // Needs at least one digit. std::min keeps each step within the range of unsigned int.
    auto readNumber = [&text](unsigned int& value) {
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return false;
        unsigned long v = 0;
        while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
            v = std::min<unsigned long>(v * 10 + static_cast<unsigned long>(text.front() - '0'), 0xFFFFFFFFul);
            text.remove_prefix(1);
        }
        value = static_cast<unsigned int>(v);
        return true;
    };
    unsigned int ma = 0, mi = 0;
    if (!readNumber(ma))
        return false;
    // Examples: "6.1.0-13-amd64" gives 6 and 1; "22." gives 22 and 0; "x1" returns false and
    // leaves the outputs untouched.
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        if (!readNumber(mi))
            mi = 0;
    }
    major = ma;
    minor = mi;
    return true;
}

void SystemInfo::init()
{
    s_uNumProcessingUnits = std::max(OSImpl::processingUnits(), 1u);

    unsigned int vendor = 0, type = 0, family = 0, model = 0, revision = 0, simd = 0, features = 0, coresPerPackage = 0,
                 unitsPerCore = 0;
    // Without processor identification, s_eSIMDSupport keeps its earlier value and the topology
    // hints are passed as "not reported".
    if (IA32::getCPUCaps(vendor, type, family, model, revision, simd, features, coresPerPackage, unitsPerCore))
        s_eSIMDSupport = simd;
    else
        coresPerPackage = unitsPerCore = 0;
    computeTopology(s_uNumProcessingUnits, coresPerPackage, unitsPerCore, s_uNumCores, s_uNumPackages);

    // The OS type is set to Linux; the platform helpers supply the rest.
    s_eOSType = kOSLinux;
    OSImpl::osVersion(s_uOSMajor, s_uOSMinor);
    s_eOSLanguage = languageFromLocale(OSImpl::localeIdentifier());
    s_computerName = StringUTF8(OSImpl::computerName());
}

} // namespace KV::GP
