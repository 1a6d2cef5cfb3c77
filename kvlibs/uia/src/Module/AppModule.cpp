/*
 * The first module constructed becomes the current one. The entry point calls
 * AppModuleStartup::setOSInst and then run. run makes the module its own main module when it has
 * none, initialises it, runs the main application's loop only if init succeeded, and always calls
 * deInit. An attached application is also recorded on the main module, which allows only one main
 * application. The shell services hand a URL, an existing file, or a program with split arguments
 * to the platform helpers.
 */
#include "uia/src/Module/AppModule.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Application/LifecycleLog.h"
#include "uia/src/Shell/CommandWords.h"
#include "uia/src/Shell/ProcessLauncher.h"
#include "uia/src/Shell/UriOpener.h"

#include "gp/src/Files/FileManager.h"
#include "gp/src/Threads/TLS.h"

namespace KV::UIA {

AppModule* AppModule::s_pCurrent = nullptr;

AppModule::AppModule()
{
    // Later modules never replace the first one.
    if (s_pCurrent == nullptr)
        s_pCurrent = this;
}

AppModule::~AppModule()
{
    // An application still attached is deinitialised and deleted before the module detaches from
    // the platform.
    if (m_pApplication != nullptr)
        destroyApplication();
    detachFromOS();
    if (s_pCurrent == this)
        s_pCurrent = nullptr;
}

bool AppModule::attachApplication(Application* app)
{
    // Refuses when the main module already holds an application, even one attached through another
    // module.
    if (app == nullptr || m_pApplication != nullptr ||
        (m_pMainModule != nullptr && m_pMainModule->m_pMainApplication != nullptr))
        return false;
    // Before run has set a main module, the module counts as its own main.
    AppModule* main = m_pMainModule != nullptr ? m_pMainModule : this;
    main->m_pMainApplication = app;
    m_pApplication = app;
    app->setModule(this);
    const bool ok = app->init();
    // The application stays attached after a failed init, so destroyApplication still detaches and
    // deletes it.
    if (!ok)
        app->deInit(false);
    return ok;
}

void AppModule::destroyApplication()
{
    Application* app = m_pApplication;
    if (app == nullptr)
        return;
    // Passes the module's init result, not the application's.
    app->deInit(m_bInitResult);
    AppModule* main = m_pMainModule != nullptr ? m_pMainModule : this;
    if (main->m_pMainApplication == app)
        main->m_pMainApplication = nullptr;
    m_pApplication = nullptr;
    delete app;
}

bool AppModule::openURL(const char* url)
{
    if (url == nullptr)
        return false;
    // A copy, because preprocessURL may rewrite the text before it is opened.
    std::string copy(url);
    if (Application* app = getApplication())
        app->preprocessURL(copy);
    return DETAIL::UriOpener::openUri(copy);
}

bool AppModule::launchApplication(const GP::WChar* path, const GP::WChar* arguments)
{
    if (path == nullptr || path[0] == 0)
        return false;
    const std::string program = GP::String(path).toUTF8();
    if (program.empty())
        return false;
    // The program path becomes the first word of argv, and the split arguments follow it.
    std::vector<std::string> argv{program};
    if (arguments != nullptr) {
        const std::string text = GP::String(arguments).toUTF8();
        // An empty conversion of non-empty input means the conversion failed.
        if (text.empty() && arguments[0] != 0)
            return false; // not valid UTF-16
        std::vector<std::string> words;
        if (!DETAIL::CommandWords::split(text, words))
            return false;
        argv.insert(argv.end(), words.begin(), words.end());
    }
    return DETAIL::ProcessLauncher::spawnDetached(argv);
}

bool AppModule::openDoc(const GP::FileName& file)
{
    // Folders, incomplete names and files that do not exist are refused before the platform is
    // asked.
    if (!file.isFile() || file.isIncomplete() || !GP::FileManager::existsFile(file))
        return false;
    const std::string path = file.getSystemPath();
    if (path.empty())
        return false;
    return DETAIL::UriOpener::openFile(path);
}

void AppModuleStartup::setOSInst(OSHandle osHandle)
{
    AppModule* module = AppModule::getCurrentModule();
    if (module == nullptr)
        return;
    if (osHandle != nullptr)
        module->onCreateMainModule(osHandle);
    else
        module->detachFromOS();
}

void AppModuleStartup::run()
{
    AppModule* module = AppModule::getCurrentModule();
    if (module == nullptr)
        return;
    // With no main module set, the module becomes its own.
    if (module->m_pMainModule == nullptr)
        module->m_pMainModule = module;
    // Thread-local storage is set up before the module's init runs.
    GP::TLS::init();
    module->m_bInitResult = module->init();
    AppModule* main = module->m_pMainModule;
    // The loop runs only when init succeeded and the main module has an application.
    if (module->m_bInitResult && main != nullptr && main->m_pMainApplication != nullptr)
        main->m_pMainApplication->run();
    // deInit runs whether or not init succeeded, and is told which.
    module->deInit(module->m_bInitResult);
    // The in-memory resource map is cleared here once resources exist.
    if (module == main)
        module->m_pMainModule = nullptr;
}

} // namespace KV::UIA
