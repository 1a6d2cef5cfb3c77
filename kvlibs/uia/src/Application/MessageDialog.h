#pragma once
// The foundation library's messages (GP::Message::show, and with it every failed internal
// check) as a modal dialog once a display is open, besides stderr: a desktop user who started
// the program from a menu has no terminal, and would otherwise never learn why it ended.

namespace KV::UIA::DETAIL {

class MessageDialog
{
public:
    // Installs the dialog as the message hook (a program does, after the library started); the thread calling this is the one that may
    // show it (any other thread's message goes to stderr only).
    static void install();
    // Back to stderr only.
    static void uninstall();
};

} // namespace KV::UIA::DETAIL
