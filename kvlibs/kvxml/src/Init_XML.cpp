#include "kvxml/src/Init_XML.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <xercesc/util/PlatformUtils.hpp>

namespace KV::XML {

namespace {

std::mutex s_mutex;
int s_initCount = 0;
bool s_xercesRunning = false;

#define KV_XML_STRINGIFY2(x) #x
#define KV_XML_STRINGIFY(x) KV_XML_STRINGIFY2(x)

// The entry points of the Xerces-C the headers describe, found in the library loaded at run
// time; the types come from the headers, so a changed signature fails to build here.
struct tXerces
{
    using tInitialize = void (*)(const char*, const char*, xercesc::PanicHandler*, xercesc::MemoryManager*);
    using tTerminate = void (*)();
    tInitialize initialize = nullptr;
    tTerminate terminate = nullptr;
    const char* defaultLocale = nullptr;
};

// Loaded once and kept: Xerces-C keeps static state between Terminate and the next Initialize.
// Null, with the reason on stderr, when the library or one of its entry points is missing.
const tXerces* loadXerces()
{
    static tXerces s_xerces;
    static bool s_loaded = false;
    if (s_loaded)
        return &s_xerces;
    void* handle = ::dlopen(KV_XERCES_SONAME, RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "XML: cannot load %s: %s\n", KV_XERCES_SONAME, why != nullptr ? why : "unknown error");
        return nullptr;
    }
    // Itanium C++ names of XMLPlatformUtils::Initialize(const char*, const char*, PanicHandler*,
    // MemoryManager*), XMLPlatformUtils::Terminate() and XMLUni::fgXercescDefaultLocale in the
    // versioned namespace of the headers.
    const std::string ns = KV_XML_STRINGIFY(XERCES_CPP_NAMESPACE);
    const std::string prefix = "_ZN" + std::to_string(ns.size()) + ns;
    const std::string initialize =
        prefix + "16XMLPlatformUtils10InitializeEPKcS2_PNS_12PanicHandlerEPNS_13MemoryManagerE";
    const std::string terminate = prefix + "16XMLPlatformUtils9TerminateEv";
    const std::string locale = prefix + "6XMLUni22fgXercescDefaultLocaleE";
    s_xerces.initialize = reinterpret_cast<tXerces::tInitialize>(::dlsym(handle, initialize.c_str()));
    s_xerces.terminate = reinterpret_cast<tXerces::tTerminate>(::dlsym(handle, terminate.c_str()));
    s_xerces.defaultLocale = static_cast<const char*>(::dlsym(handle, locale.c_str()));
    if (s_xerces.initialize == nullptr || s_xerces.terminate == nullptr || s_xerces.defaultLocale == nullptr) {
        std::fprintf(stderr, "XML: %s lacks the entry points of Xerces-C %s\n", KV_XERCES_SONAME,
                     XERCES_FULLVERSIONDOT);
        s_xerces = {};
        return nullptr;
    }
    s_loaded = true;
    return &s_xerces;
}

} // namespace

bool Lib::init() noexcept
{
    std::lock_guard<std::mutex> guard(s_mutex);
    ++s_initCount;
    return true;
}

void Lib::deInit() noexcept
{
    std::lock_guard<std::mutex> guard(s_mutex);
    if (s_initCount == 0)
        return;
    if (--s_initCount == 0 && s_xercesRunning) {
        s_xercesRunning = false;
        try {
            loadXerces()->terminate();
        } catch (...) {
            // Nothing left to do about a failed stop; the process is ending its use of XML.
        }
    }
}

bool Lib::use() noexcept
{
    std::lock_guard<std::mutex> guard(s_mutex);
    if (s_initCount == 0)
        return false;
    if (!s_xercesRunning) {
        const tXerces* xerces = loadXerces();
        if (xerces == nullptr)
            return false;
        try {
            xerces->initialize(xerces->defaultLocale, nullptr, nullptr, nullptr);
        } catch (...) {
            // An XMLException, or Xerces' own exception for running out of memory.
            return false;
        }
        s_xercesRunning = true;
    }
    return true;
}

bool Lib::isInitialized() noexcept
{
    std::lock_guard<std::mutex> guard(s_mutex);
    return s_initCount > 0;
}

int Lib::initCount() noexcept
{
    std::lock_guard<std::mutex> guard(s_mutex);
    return s_initCount;
}

bool Lib::isXercesRunning() noexcept
{
    std::lock_guard<std::mutex> guard(s_mutex);
    return s_xercesRunning;
}

} // namespace KV::XML
