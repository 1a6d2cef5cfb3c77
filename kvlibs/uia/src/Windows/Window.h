#pragma once
// Top-level windows: Window (the creation record), MainWindow (its closing ends the
// application) and StandaloneWindow (the framed main window of the program).

#include "uia/src/Windows/WindowBase.h"

namespace KV::UIA {

class Window : public WindowBase
{
public:
    using CreateData = WindowBase::CreateData;

    // Started and stopped with the library; nothing to do on GTK (keep-above is a window
    // hint, not a group), kept so that the start-up order stays the same everywhere.
    static void globalInit();
    static void globalDeinit();
};

class MainWindow : public Window
{
public:
    // kEvWindowDestroyed quits the application (unless it quits already); kEvQueryClose
    // asks the application kEvQueryQuit; drag ids 1300..1399 go to the application.
    bool onEvent(unsigned int id, EventData* data) override;
};

class StandaloneWindow : public MainWindow
{
public:
    StandaloneWindow() = default;
    ~StandaloneWindow() override;

    // Makes the platform window, becomes the application's main window and sends
    // kEvWindowCreated. False when there is no display or the window exists already.
    bool create(const CreateData& data);
};

} // namespace KV::UIA
