#pragma once
// A modal window: doDialog shows it above its parent and returns only when endDialog (or
// the close box, or Escape) ended it. The loop inside keeps the UI timers running, so the
// dialog's own update cycle and every other window go on while it is open.

#include "uia/src/Windows/WindowBase.h"

namespace KV::UIA {

class Dialog : public WindowBase
{
public:
    using CreateData = WindowBase::CreateData;
    enum : std::uint32_t
    {
        kMayClose = 0x01,
        kMayCancel = 0x02,
    };

    Dialog() = default;

    // Runs modally; the result is what endDialog was given (-1 when the dialog was closed
    // or cancelled by the user, or could not be made).
    virtual int doDialog(const CreateData& data);
    void endDialog(int result = 0);
    int getResult() const noexcept { return m_nResult; }
    bool isRunning() const noexcept { return m_bRunning; }

    // kEvQueryClose and kEvQueryCancel are answered from the dialog flags.
    bool onEvent(unsigned int id, EventData* data) override;
    void setDialogFlags(std::uint32_t flags) noexcept { m_uDialogFlags = flags; }

    // The user closed the dialog or pressed Escape: kEvQueryCancel, and the dialog ends
    // unless that was answered no.
    void onUserCancel();

private:
    std::uint32_t m_uDialogFlags = kMayClose | kMayCancel;
    int m_nResult = -1;
    bool m_bRunning = false;
    void* m_pLoop = nullptr; // the nested platform loop while doDialog runs
};

} // namespace KV::UIA
