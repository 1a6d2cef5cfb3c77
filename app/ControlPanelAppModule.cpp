#include "app/ControlPanelAppModule.h"

#include "app/ControlPanelApp.h"
#include "app/StartupManager.h"

#include "gp/src/Common/Init_GP.h"
#include "kvxml/src/Init_XML.h"
#include "swl/src/Common/Init_SWL.h"
#include "uia/src/Application/LifecycleLog.h"
#include "uia/src/Common/Init_UIA.h"

namespace KV {

namespace {
constexpr GP::FileTypeMacMagic kSignature = GP::FileTypeManager::makeTypeCode("KVCP");

// Start order; deInit stops them backwards.
enum : int
{
    kFoundation = 1,
    kUserInterface = 2,
    kWidgets = 3,
    kXml = 4,
};
} // namespace

bool ControlPanelAppModule::initRegistry() const
{
    return false;
}

bool ControlPanelAppModule::init()
{
    // Each library counts as started only once its init succeeded; a failure stops the
    // ones before it, backwards, and the program ends with status 1.
    const auto started = [this](bool ok, int level, const char* line) {
        if (!ok) {
            m_exitStatus = 1;
            deInit(false);
            return false;
        }
        m_librariesStarted = level;
        UIA::LifecycleLog::line(line);
        return true;
    };
    if (!started(GP::Lib::init(kSignature, ControlPanelApp::kApplicationTitle, GP::Lib::kVersion, GP::Lib::kFlavour), kFoundation,
                 "start: foundation library")
        || !started(UIA::Lib::init(UIA::Lib::kVersion, UIA::Lib::kFlavour), kUserInterface,
                    "start: user-interface library")
        || !started(SWL::Lib::init(SWL::Lib::kVersion, SWL::Lib::kFlavour), kWidgets, "start: widget library")
        || !started(XML::Lib::init(), kXml, "start: XML library"))
        return false;
    // A skin author's "skin/<kind>/" beside the executable overrides the bundle's resources.
    SWL::Lib::setSearchSkinDirectory(true);

    UIA::LifecycleLog::line("start: application");
    return attachApplication(new ControlPanelApp);
}

void ControlPanelAppModule::deInit(bool)
{
    destroyApplication();
    // The start-up preferences write through the foundation library, so they are flushed and
    // closed while it still runs.
    StartupManager::shutDown();
    if (m_librariesStarted >= kXml) {
        XML::Lib::deInit();
        UIA::LifecycleLog::line("stop: XML library");
    }
    if (m_librariesStarted >= kWidgets) {
        SWL::Lib::deInit();
        UIA::LifecycleLog::line("stop: widget library");
    }
    if (m_librariesStarted >= kUserInterface) {
        UIA::Lib::deInit();
        UIA::LifecycleLog::line("stop: user-interface library");
    }
    if (m_librariesStarted >= kFoundation) {
        GP::Lib::deInit();
        UIA::LifecycleLog::line("stop: foundation library");
    }
    m_librariesStarted = 0;
}

} // namespace KV
