/*
 * Queries the x86 CPUID instruction for the processor's vendor, family, model, SIMD support and
 * core topology, and reads its brand text. getCPUCaps reads leaf 0 for the vendor and leaf 1 for
 * the signature and feature bits. It asks leaf 4, leaf 7 and the extended leaves only when the
 * processor reports them. It writes its outputs only at the end, after every query has run. On
 * builds for other architectures the same two functions exist but report nothing: false and an
 * empty string.
 */
#include "gp/src/Common/IA32.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
// Only x86 builds compile the queries below; on any other target the stubs at the end of the
// namespace take their place.
#define KV_HAVE_CPUID 1
#endif

namespace KV::GP::IA32 {

#if KV_HAVE_CPUID

bool getCPUCaps(unsigned int& vendor, unsigned int& processorType, unsigned int& family, unsigned int& model,
                unsigned int& revision, unsigned int& simdSupport, unsigned int& features,
                unsigned int& coresPerPackage, unsigned int& unitsPerCore)
{
    unsigned int maxLeaf = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 returns the highest standard leaf in EAX. With nothing past leaf 0 there is no
    // signature to read, so the call fails before any output is touched.
    if (__get_cpuid(0, &maxLeaf, &ebx, &ecx, &edx) == 0 || maxLeaf < 1)
        return false;
    // The 12-character vendor text is spread over EBX, EDX and ECX in that order; the 13th byte
    // terminates it for strcmp.
    char name[13];
    std::memcpy(name + 0, &ebx, 4);
    std::memcpy(name + 4, &edx, 4);
    std::memcpy(name + 8, &ecx, 4);
    name[12] = 0;
    // Any vendor text other than the three listed gives kVendorOther; "HygonGenuine" is counted
    // with AMD.
    unsigned int v = kVendorOther;
    if (std::strcmp(name, "GenuineIntel") == 0)
        v = kVendorIntel;
    else if (std::strcmp(name, "AuthenticAMD") == 0 || std::strcmp(name, "HygonGenuine") == 0)
        v = kVendorAMD;

    unsigned int eax1 = 0, ebx1 = 0, ecx1 = 0, edx1 = 0;
    __get_cpuid(1, &eax1, &ebx1, &ecx1, &edx1);
    const unsigned int baseFamily = (eax1 >> 8) & 0xF;
    const unsigned int baseModel = (eax1 >> 4) & 0xF;
    unsigned int fam = baseFamily;
    unsigned int mod = baseModel;
    // The extended family is added only for base family 0xF. The extended model becomes the high
    // nibble for family 0xF and for Intel family 6. Example: EAX 0x000906EA has base family 6,
    // base model 0xE and extended model 9, so on Intel the model is 0x9E and the family stays 6.
    if (baseFamily == 0xF)
        fam += (eax1 >> 20) & 0xFF;
    if (baseFamily == 0xF || (baseFamily == 0x6 && v == kVendorIntel))
        mod += ((eax1 >> 16) & 0xF) << 4;

    unsigned int simd = 0;
    // Leaf 1 EDX gives MMX, SSE and SSE2, and ECX gives SSE3, SSSE3, SSE4.1, SSE4.2 and AVX; each
    // is mapped onto the library's own eSIMD bit.
    if (edx1 & (1u << 23))
        simd |= kSIMD_MMX;
    if (edx1 & (1u << 25))
        simd |= kSIMD_SSE;
    if (edx1 & (1u << 26))
        simd |= kSIMD_SSE2;
    if (ecx1 & (1u << 0))
        simd |= kSIMD_SSE3;
    if (ecx1 & (1u << 9))
        simd |= kSIMD_SSSE3;
    if (ecx1 & (1u << 19))
        simd |= kSIMD_SSE41;
    if (ecx1 & (1u << 20))
        simd |= kSIMD_SSE42;
    if (ecx1 & (1u << 28))
        simd |= kSIMD_AVX;
    // AVX2 is bit 5 of EBX in leaf 7 subleaf 0, so it is asked only when leaf 0 reported leaf 7.
    if (maxLeaf >= 7) {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        __cpuid_count(7, 0, a, b, c, d);
        if (b & (1u << 5))
            simd |= kSIMD_AVX2;
    }
    // The highest extended leaf decides whether 0x80000001 (3DNow in EDX bit 31) and, for AMD,
    // 0x80000008 may be read.
    const unsigned int maxExt = __get_cpuid_max(0x80000000, nullptr);
    if (maxExt >= 0x80000001) {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        __get_cpuid(0x80000001, &a, &b, &c, &d);
        if (d & (1u << 31))
            simd |= kSIMD_3DNow;
    }

    // Logical units per package are only meaningful with the multi-threading bit.
    const unsigned int unitsPerPackage = (edx1 & (1u << 28)) ? ((ebx1 >> 16) & 0xFF) : 1;
    // Intel: EAX bits 31:26 of leaf 4 subleaf 0, plus 1. AMD: ECX bits 7:0 of 0x80000008, plus 1.
    // Any other vendor, or a missing leaf, leaves 0, meaning "not reported".
    unsigned int cores = 0;
    if (v == kVendorIntel && maxLeaf >= 4) {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        __cpuid_count(4, 0, a, b, c, d);
        if ((a & 0x1F) != 0) // cache type 0: the leaf says nothing
            cores = ((a >> 26) & 0x3F) + 1;
    } else if (v == kVendorAMD && maxExt >= 0x80000008) {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        __get_cpuid(0x80000008, &a, &b, &c, &d);
        cores = (c & 0xFF) + 1;
    }

    vendor = v;
    processorType = (eax1 >> 12) & 0x3;
    family = fam;
    model = mod;
    revision = eax1 & 0xF;
    simdSupport = simd;
    features = edx1;
    coresPerPackage = cores;
    // Example: 16 logical units per package and 8 cores give 2 units per core. No core count, or
    // fewer units than cores, gives 0.
    unitsPerCore = (cores != 0 && unitsPerPackage >= cores) ? unitsPerPackage / cores : 0;
    return true;
}

std::string getProcessorName()
{
    if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004)
        return {};
    // Leaves 0x80000002 to 0x80000004 each return 16 bytes of brand text in EAX, EBX, ECX and EDX,
    // 48 in all. The extra byte terminates the text when it fills all 48.
    unsigned int regs[12];
    for (unsigned int i = 0; i < 3; ++i)
        __get_cpuid(0x80000002 + i, &regs[4 * i], &regs[4 * i + 1], &regs[4 * i + 2], &regs[4 * i + 3]);
    char text[49];
    std::memcpy(text, regs, 48);
    text[48] = 0;
    std::string name(text);
    // Leading and trailing spaces are cut; a text of only spaces becomes empty.
    const auto first = name.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

#else

bool getCPUCaps(unsigned int&, unsigned int&, unsigned int&, unsigned int&, unsigned int&, unsigned int&, unsigned int&,
                unsigned int&, unsigned int&)
{
    return false;
}

std::string getProcessorName()
{
    return {};
}

#endif

} // namespace KV::GP::IA32
