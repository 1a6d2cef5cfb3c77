#pragma once
// The process-level module: owns the one application object and offers the shell services
// (URLs, documents, launching programs).

#include "gp/src/Files/FileName.h"
#include "gp/src/Strings/String.h"
#include "uia/src/Module/OSModule.h"

namespace KV::UIA {

class Application;
class AppModuleStartup;

class AppModule : public OSModule
{
public:
    // The first module constructed becomes the current one for the life of the process.
    AppModule();
    // Destroys an application still attached, then detaches from the platform.
    ~AppModule() override;

    virtual bool init() = 0;
    virtual void deInit(bool initSucceeded) = 0;

    static AppModule* getCurrentModule() noexcept { return s_pCurrent; }
    AppModule* getMainModule() const noexcept { return m_pMainModule; }
    // The application attached to this module.
    Application* getApplication() const noexcept { return m_pApplication; }
    // On the main module: the application attached to it.
    Application* getMainApplication() const noexcept { return m_pMainApplication; }
    bool getInitResult() const noexcept { return m_bInitResult; }

    // Refuses (false, nothing changes) when this or the main module already has an
    // application. Else attaches it and returns its init(); after a failed init the
    // application gets deInit(false) at once and stays attached until destroyApplication.
    bool attachApplication(Application* app);
    // deInit(init result) on the attached application, then detaches and deletes it.
    void destroyApplication();

    // Opens the URL in the user's default handler for its scheme. False for null, for text
    // that is not an absolute URL, and when no handler could be started.
    bool openURL(const char* url);
    // Starts the program at `path` with `arguments` split into words (quotes group words,
    // nothing is expanded), detached from us. No shell runs. False for a null or empty path,
    // a path that is not an executable file, unbalanced quotes, or a failed start.
    bool launchApplication(const GP::WChar* path, const GP::WChar* arguments);
    // Opens an existing file in its default application; false for an invalid or missing file.
    bool openDoc(const GP::FileName& file);

private:
    bool m_bInitResult = false;
    AppModule* m_pMainModule = nullptr;
    Application* m_pMainApplication = nullptr;
    Application* m_pApplication = nullptr;

    static AppModule* s_pCurrent;

    friend class AppModuleStartup;
};

// The two steps the program's entry point calls.
class AppModuleStartup
{
public:
    // With a handle: attaches the current module to it. With null: detaches it.
    static void setOSInst(OSHandle osHandle);
    // Brings the current module up (init), runs the application's loop when that succeeded,
    // and takes the module down (deInit).
    static void run();
};

} // namespace KV::UIA
