#pragma once
// The control panel's module: brings the libraries up, attaches the application, and
// takes everything down again in reverse order.

#include "uia/src/Module/AppModule.h"

namespace KV {

class ControlPanelAppModule : public UIA::AppModule
{
public:
    ControlPanelAppModule() = default;
    ~ControlPanelAppModule() override = default;

    bool initRegistry() const override;
    bool init() override;
    void deInit(bool initSucceeded) override;

    // What the process returns: 0, or 1 when the libraries could not be started (no
    // display, for instance). Another instance running is not a failure.
    int getExitStatus() const noexcept { return m_exitStatus; }

private:
    int m_exitStatus = 0;
    int m_librariesStarted = 0; // how many of the four came up, in start order
};

} // namespace KV
