#pragma once
// A modal message to the user. Until the window layer installs its dialog, the text goes
// to stderr as UTF-8, so that a failed check before any window exists is still seen.

#include "gp/src/Strings/CharSequence.h"
#include "gp/src/Strings/String.h"

#include <cstddef>

namespace KV::GP {

class Message
{
public:
    enum eType
    {
        kTypeError = 0,
        kTypeWarning = 1,
        kTypeInformation = 2,
        kTypeQuestion = 3,
    };

    // Buttons a message offers, combined as bits; the labels are the translations of
    // "OK", "Cancel", "Yes", "No", "Retry", "Abort" and "Ignore".
    enum eButton : unsigned int
    {
        kButtonOK = 1u << 0,
        kButtonCancel = 1u << 1,
        kButtonYes = 1u << 2,
        kButtonNo = 1u << 3,
        kButtonRetry = 1u << 4,
        kButtonAbort = 1u << 5,
        kButtonIgnore = 1u << 6,
    };

    // Shows the text and returns the button chosen (one eButton bit); without a dialog the
    // default button is the answer.
    using tShowHook = unsigned int (*)(CharSequence<WChar> text, eType type, unsigned int buttons,
                                       unsigned int defaultButton);

    static unsigned int show(CharSequence<WChar> text, eType type = kTypeError, unsigned int buttons = kButtonOK,
                             unsigned int defaultButton = kButtonOK) noexcept;

    // The label of one button in the chosen language (the library's text domain); empty for
    // anything but a single eButton bit. For the dialog that the hook installs.
    static const String& getButtonLabel(unsigned int button);

    // Installs the dialog (null goes back to stderr) and returns the hook it replaces.
    static tShowHook setShowHook(tShowHook hook) noexcept;

    // The stderr form: the text as UTF-8 (a lone surrogate becomes U+FFFD so that the rest
    // still gets out) and a final line break.
    static unsigned int showOnStderr(CharSequence<WChar> text, eType type, unsigned int buttons,
                                     unsigned int defaultButton) noexcept;

    // Writes the bytes to stderr as they are, retrying interrupted writes; gives up quietly
    // when stderr fails. Allocates nothing, so failure reports can use it out of memory.
    static void writeToStderr(const char* bytes, std::size_t length) noexcept;
};

} // namespace KV::GP
