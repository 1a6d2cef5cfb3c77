#pragma once
// Asks the user for a file to open or to save, with the desktop's own dialog (through its
// portal where it has one). The dialog does not run a loop of its own: the answer arrives
// later on the main loop, so timers and device polling go on while it is open.

#include "gp/src/Strings/String.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace KV::UIA {

class FileChooser
{
public:
    enum class eAction
    {
        eOpen,
        eSave // asks before replacing an existing file
    };

    struct tRequest
    {
        eAction action = eAction::eOpen;
        GP::String title;
        GP::String acceptLabel;
        // One filter: its name and the extension it shows (without the dot, any case).
        GP::String filterName;
        std::string extension;
        // The name a save dialog proposes.
        GP::String suggestedName;
        // The folder the dialog shows first; empty: the user's home folder.
        std::string folder;
        // The window the dialog belongs to (WindowBase::getOSHandle()); may be null.
        void* parentOSHandle = nullptr;
    };

    // The chosen file's path, or nothing when the user cancelled.
    using tDone = std::function<void(std::optional<std::string> path)>;

    virtual ~FileChooser() = default;

    // Shows the dialog and returns at once; `done` runs once on the main loop. False, and
    // `done` never runs, when a dialog of this chooser is open already or none could be made.
    // Destroying the chooser closes an open dialog without calling `done`.
    virtual bool choose(const tRequest& request, tDone done) = 0;
    virtual bool isOpen() const = 0;

    // The desktop's dialog.
    static std::unique_ptr<FileChooser> createNative();
};

} // namespace KV::UIA
