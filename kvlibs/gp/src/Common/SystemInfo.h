#pragma once
// Facts about the machine, collected once at library start-up.

#include "gp/src/Strings/String.h"

#include <string>
#include <string_view>

namespace KV::GP {

class SystemInfo
{
public:
    enum eOSType
    {
        kOSUnknown = 0,
        kOSLinux = 4,
    };

    enum eOSLanguage
    {
        kLanguageEnglish = 0,
        kLanguageFrench = 1,
        kLanguageGerman = 2,
        kLanguageJapanese = 3,
        kLanguageSpanish = 4,
        kLanguageItalian = 5,
        kLanguageOther = 6,
    };

    static void init();

    // The language of a locale identifier ("de_AT.UTF-8", "pt_BR", "ja"): the two letters
    // before the territory, codeset or modifier. "C", "POSIX" and an empty identifier are
    // the untranslated program, that is English.
    static eOSLanguage languageFromLocale(std::string_view identifier) noexcept;

    // Cores and packages from the processing units and what the processor reports per
    // package and per core, where 0 means "not reported": never a division by 0, and at
    // least one of each.
    static void computeTopology(unsigned int units, unsigned int coresPerPackage, unsigned int unitsPerCore,
                                unsigned int& cores, unsigned int& packages) noexcept;

    // "12", "22.04", "6.1.0-13-amd64": the first two numbers (minor 0 when absent).
    static bool parseVersion(std::string_view text, unsigned int& major, unsigned int& minor) noexcept;

    static unsigned int s_uNumProcessingUnits;
    static unsigned int s_uNumCores;
    static unsigned int s_uNumPackages;
    static unsigned int s_eSIMDSupport;
    static eOSType s_eOSType;
    static unsigned int s_uOSMajor;
    static unsigned int s_uOSMinor;
    static eOSLanguage s_eOSLanguage;
    static String s_computerName;

private:
    // What only the platform knows.
    struct OSImpl
    {
        static unsigned int processingUnits() noexcept;
        static bool osVersion(unsigned int& major, unsigned int& minor);
        static std::string localeIdentifier();
        static std::string computerName();
    };
};

} // namespace KV::GP
