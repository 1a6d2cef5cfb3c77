#include "kvxml/src/Init_XML.h"

#include <mutex>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace KV::XML {

namespace {

std::mutex s_mutex;
int s_initCount = 0;
bool s_xercesRunning = false;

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
            xercesc::XMLPlatformUtils::Terminate();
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
        try {
            xercesc::XMLPlatformUtils::Initialize();
        } catch (const xercesc::XMLException&) {
            return false;
        } catch (...) {
            // Xerces reports running out of memory with an exception of its own.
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
