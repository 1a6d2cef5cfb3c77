/*
 * Starts and stops the library's shared services under one process-wide count, guarded by a mutex.
 * The first successful init records the application's signature and name, then starts thread-local
 * storage, system facts, the SSE level, the lock-record pool, the stack helper and the main thread
 * object. After those come file types, regions, device notifications, the volume list and the
 * registry. Later inits only raise the count; the deInit that brings it to zero stops the services
 * again. A failure partway through init runs the stop steps for what it had started, then returns
 * false with the count still 0.
 */
#include "gp/src/Common/Init_GP.h"

#include "gp/src/Common/Assertion.h"
#include "gp/src/Common/DebugTrace.h"
#include "gp/src/Common/SIMD.h"
#include "gp/src/Common/SystemInfo.h"
#include "gp/src/Files/FileTypeManager.h"
#include "gp/src/Notifications/DeviceNotification.h"
#include "gp/src/Notifications/VolumeManager.h"
#include "gp/src/Region/Region.h"
#include "gp/src/Registry/Registry2.h"
#include "gp/src/Threads/CriticalSection.h"
#include "gp/src/Threads/StackBase.h"
#include "gp/src/Threads/TLS.h"
#include "gp/src/Threads/Thread.h"
#include "gp/src/Translation/GetTextLoader.h"

#include <mutex>

namespace KV::GP {

std::atomic<bool> Lib::s_bInitialized{false};
FileTypeMacMagic Lib::s_appSignature = Lib::kUnknownSignature;
String Lib::s_pAppName;
bool Lib::s_bInitializeDeviceNotifications = true;
bool Lib::s_bInitializeVolumeManager = true;

namespace {

// Failure messages name this source and the line of the failed check.
constexpr const char* kSource = "kvlibs/gp/src/Common/Init_GP";

// s_mutex guards s_initCount and every start and stop step. s_initCount is the number of
// successful inits not yet matched by a deInit.
std::mutex s_mutex;
int s_initCount = 0;
// Set while this thread runs init or deInit: a service that calls back into them would
// otherwise deadlock on the mutex or see the library half started.
thread_local bool t_inStartStop = false;
// Whether this start began the volume watch (another part may have started it before us).
bool s_bStartedNotifications = false;
bool s_bStartedVolumeManager = false;

// Built before the mutex is taken. A re-entry from the same thread is then a failed check rather
// than a deadlock on the non-recursive std::mutex. The destructor clears the flag on every exit,
// early returns included.
class StartStopScope
{
public:
    StartStopScope()
    {
        if (t_inStartStop)
            Assertion::DoFail(kSource, __LINE__, "library start or stop entered again");
        t_inStartStop = true;
    }
    ~StartStopScope() { t_inStartStop = false; }
};

// Deletes only the main thread object init created; s_pDefaultMain is null when s_pMain was
// already set, and deleting null does nothing. s_pMain is cleared only when it points at that
// object, so a main thread registered elsewhere survives.
void stopThreads()
{
    Thread* ours = Thread::s_pDefaultMain;
    Thread::s_pDefaultMain = nullptr;
    if (Thread::s_pMain == ours)
        Thread::s_pMain = nullptr;
    delete ours;
    Thread::s_bInit = false;
}

// The services every start makes before the file types, stopped in reverse.
void stopCoreServices()
{
    Atomic::StackBase::staticDeinit();
    stopThreads();
    TLS::deInit();
    DebugTrace::clearGroupFilter();
    CriticalSection::deInitHeap();
}

} // namespace

// Three checks, so the failure text says which part differs. Example: flavour 0x10045 passes the
// second check (low bits 0x45 = 69) but fails the third; a negative flavour turns into a large
// unsigned value and fails it too.
void Lib::checkIdentity(const tIdentity& identity, int version, int flavour)
{
    if (version != identity.expectedVersion)
        Assertion::DoFail(identity.source, identity.line, "built against another version of the library");
    if ((flavour & 0xFFFF) != kFlavour)
        Assertion::DoFail(identity.source, identity.line, "built against another flavour of the library");
    if (static_cast<unsigned int>(flavour) >= 0x10000u)
        Assertion::DoFail(identity.source, identity.line, "a flavour with bits above the low 16");
}

void Lib::checkVersionAndFlavour(int version, int flavour)
{
    // The identity names this source and this line, so a mismatch with the foundation library is
    // reported here.
    checkIdentity({kSource, kVersion, __LINE__}, version, flavour);
}

void Lib::initLocale(const std::string& bundleFolder, const char* language)
{
    GetTextLoader::initLocale(bundleFolder, language);
}

int Lib::initCount() noexcept
{
    // Taken under the mutex, so the count is never read in the middle of a start or stop.
    std::lock_guard<std::mutex> guard(s_mutex);
    return s_initCount;
}

bool Lib::init(FileTypeMacMagic signature, const WChar* appName, int version, int flavour)
{
    StartStopScope scope;
    // Every caller is checked, also a nested one: it may have been built against another
    // library.
    checkVersionAndFlavour(version, flavour);

    std::lock_guard<std::mutex> guard(s_mutex);
    // A nested init only counts: its signature and name are ignored, and no service is touched.
    if (s_initCount > 0) {
        ++s_initCount;
        return true;
    }

    s_appSignature = signature;
    // At most kMaxAppNameLength units are scanned. Example: a 300-unit name keeps its first 255
    // units; a shorter one is taken up to its terminating 0.
    if (appName != nullptr) {
        std::size_t length = 0;
        while (length < kMaxAppNameLength && appName[length] != 0)
            ++length;
        s_pAppName = String(appName, length);
    } else {
        s_pAppName = String(u"Velmora");
    }

    // A missing key only leaves the thread-local slot unusable; nothing in start-up needs it.
    TLS::init();

    // SystemInfo must come before autoDetect, which reads the SIMD word it fills.
    SystemInfo::init();
    SIMD::CurrentSSELevel::autoDetect();

    // A pool that cannot be made is a failed check, not a false return.
    if (!CriticalSection::initHeap())
        Assertion::DoFail(kSource, __LINE__, "the pool of lock records cannot be made");
    Atomic::StackBase::staticInit();

    // A MainThread is created only when no main thread is registered yet; s_pDefaultMain remembers
    // it for stopThreads.
    if (Thread::s_pMain == nullptr) {
        auto* mainThread = new MainThread;
        Thread::s_pDefaultMain = mainThread;
    }
    Thread::s_bInit = true;

    // Each failure path undoes, in reverse, the later steps that already succeeded, then the core
    // services.
    if (!FileTypeManager::init()) {
        stopCoreServices();
        return false;
    }
    if (!Region::init()) {
        FileTypeManager::deInit();
        stopCoreServices();
        return false;
    }

    // Reset first, so a flag left by an earlier start cannot make deInit stop a watch this start
    // did not begin. A watch that is already running is left for its owner to stop.
    s_bStartedNotifications = false;
    if (s_bInitializeDeviceNotifications && !DeviceNotification::isInitialized()) {
        if (!DeviceNotification::initOS()) {
            Region::deInit();
            FileTypeManager::deInit();
            stopCoreServices();
            return false;
        }
        s_bStartedNotifications = true;
    }
    // Copying the switch means that changing s_bInitializeVolumeManager later does not change what
    // deInit stops.
    s_bStartedVolumeManager = s_bInitializeVolumeManager;
    if (s_bStartedVolumeManager)
        VolumeManager::init();
    Registry2::init();

    // The count and the flag are set only after every service has started, so isInitialized never
    // reports a half-started library.
    s_initCount = 1;
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    StartStopScope scope;
    std::lock_guard<std::mutex> guard(s_mutex);
    if (s_initCount == 0)
        Assertion::DoFail(kSource, __LINE__, "library stopped more often than started");
    if (--s_initCount > 0)
        return;

    // Cleared first, so isInitialized turns false before any service goes away.
    s_bInitialized = false;
    Registry2::deInit();
    Region::deInit();
    FileTypeManager::deInit();
    if (s_bStartedVolumeManager)
        VolumeManager::deInit();
    stopCoreServices();
    // Notifications are stopped only if this start began them. Both flags are reset for the next
    // first init.
    if (s_bStartedNotifications)
        DeviceNotification::deInitOS();
    s_bStartedNotifications = false;
    s_bStartedVolumeManager = false;
}

} // namespace KV::GP
