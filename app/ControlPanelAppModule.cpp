#include "app/ControlPanelAppModule.h"

#include "app/ControlPanelApp.h"

#include "gp/src/Common/Init_GP.h"
#include "kvxml/src/Init_XML.h"
#include "swl/src/Common/Init_SWL.h"
#include "uia/src/Application/LifecycleLog.h"
#include "uia/src/Common/Init_UIA.h"

namespace KV {

namespace {
constexpr GP::FileTypeMacMagic kSignature = GP::FileTypeManager::makeTypeCode("KVCP");
constexpr const GP::WChar* kApplicationName = u"Velmora Corvid Deck Control Panel";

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
    if (!GP::Lib::init(kSignature, kApplicationName, GP::Lib::kVersion, GP::Lib::kFlavour)) {
        m_exitStatus = 1;
        return false;
    }
    m_librariesStarted = kFoundation;
    UIA::LifecycleLog::line("start: foundation library");

    if (!UIA::Lib::init(UIA::Lib::kVersion, UIA::Lib::kFlavour)) {
        m_exitStatus = 1;
        deInit(false);
        return false;
    }
    m_librariesStarted = kUserInterface;
    UIA::LifecycleLog::line("start: user-interface library");

    if (!SWL::Lib::init(SWL::Lib::kVersion, SWL::Lib::kFlavour)) {
        m_exitStatus = 1;
        deInit(false);
        return false;
    }
    m_librariesStarted = kWidgets;
    UIA::LifecycleLog::line("start: widget library");

    if (!XML::Lib::init()) {
        m_exitStatus = 1;
        deInit(false);
        return false;
    }
    m_librariesStarted = kXml;
    UIA::LifecycleLog::line("start: XML library");
    // A skin author's "skin/<kind>/" beside the executable overrides the bundle's resources.
    SWL::Lib::setSearchSkinDirectory(true);

    UIA::LifecycleLog::line("start: application");
    return attachApplication(new ControlPanelApp);
}

void ControlPanelAppModule::deInit(bool)
{
    destroyApplication();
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
