#pragma once
// Base of the module object: the platform handle of the program (its main bundle) and the
// module's place in the list of modules.

#include "gp/src/Files/FileName.h"
#include "uia/src/Module/MainBundle.h"

#include <string>

namespace KV::UIA {

class OSModule
{
public:
    OSModule() = default;
    virtual ~OSModule();
    OSModule(const OSModule&) = delete;
    OSModule& operator=(const OSModule&) = delete;

    // No module of this program keeps settings in a registry.
    virtual bool initRegistry() const;
    // The preferred user-interface language (UTF-8) with useRegistry; empty without.
    virtual std::string getLocale(bool useRegistry);

    // Attaches the module to the program's bundle: locale, file types, module file name.
    void onCreateMainModule(OSHandle osHandle);
    // Forgets the handle, the attached flag and the file name (and what attaching started).
    void detachFromOS();
    // The bundle's short version cut at the first comma, or "?.??.???" appended and false.
    bool getVersionInfo(std::string& out) const;
    std::string getLocaleInRegistry();

    OSHandle getOSHandle() const noexcept { return m_hOSInst; }
    bool isAttached() const noexcept { return m_bAttached; }
    const GP::FileName& getModuleFileName() const noexcept { return m_moduleFileName; }

protected:
    OSHandle m_hOSInst = nullptr;
    bool m_bAttached = false;
    GP::FileName m_moduleFileName;

private:
    bool m_bFileTypesStarted = false;
};

} // namespace KV::UIA
