#pragma once
// What the processor says about itself through its identification instruction.

#include <string>

namespace KV::GP::IA32 {

enum eVendor : unsigned int
{
    kVendorUnknown = 0,
    kVendorIntel = 1,
    kVendorAMD = 2,
    kVendorOther = 3,
};

// Bits of the SIMD support word.
enum eSIMD : unsigned int
{
    kSIMD_MMX = 1u << 0,
    kSIMD_SSE = 1u << 1,
    kSIMD_3DNow = 1u << 2,
    kSIMD_SSE2 = 1u << 3,
    kSIMD_SSE3 = 1u << 4,
    kSIMD_SSSE3 = 1u << 5,
    kSIMD_SSE41 = 1u << 6,
    kSIMD_SSE42 = 1u << 7,
    kSIMD_AVX = 1u << 8,
    kSIMD_AVX2 = 1u << 9,
};

// False, leaving every output untouched, on a processor without the instruction.
// coresPerPackage and unitsPerCore are 0 when the processor (or the virtual machine in
// front of it) does not tell. features: the standard feature word (leaf 1, EDX).
bool getCPUCaps(unsigned int& vendor, unsigned int& processorType, unsigned int& family, unsigned int& model,
                unsigned int& revision, unsigned int& simdSupport, unsigned int& features,
                unsigned int& coresPerPackage, unsigned int& unitsPerCore);

// The brand text ("Intel(R) Core(TM) ..."), spaces trimmed; empty when there is none.
std::string getProcessorName();

} // namespace KV::GP::IA32
