/*
 * Shows messages through a hook installed at run time or, without one, by writing the text to
 * stderr as UTF-8. The stderr path converts UTF-16 units one at a time into a fixed 512-byte
 * buffer. The buffer is written out whenever it fills and once at the end, so nothing is
 * allocated. The hook lives in an atomic pointer, so setShowHook and show may run on different
 * threads.
 */
#include "gp/src/Common/Message.h"

#include "gp/src/Strings/UnicodeConversion.h"
#include "gp/src/Translation/GetTextDomain.h"

#include <atomic>
#include <cerrno>
#include <iterator>
#include <unistd.h>

namespace KV::GP {

namespace {

// Null selects the stderr form.
std::atomic<Message::tShowHook> s_showHook{nullptr};

// Kept free of allocation: this runs for failed checks, possibly out of memory.
class StderrWriter
{
public:
    void put(unsigned char byte) noexcept
    {
        // A full buffer is written out before the next byte, so a message of any length passes
        // through the 512 bytes.
        if (m_used == sizeof m_buffer)
            flush();
        m_buffer[m_used++] = byte;
    }

    // Standard UTF-8 in one to four bytes. Example: U+00E9 becomes 0xC3 0xA9.
    void putCodePoint(char32_t cp) noexcept
    {
        if (cp < 0x80) {
            put(static_cast<unsigned char>(cp));
        } else if (cp < 0x800) {
            put(static_cast<unsigned char>(0xC0 | (cp >> 6)));
            put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            put(static_cast<unsigned char>(0xE0 | (cp >> 12)));
            put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else {
            put(static_cast<unsigned char>(0xF0 | (cp >> 18)));
            put(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        }
    }

    void flush() noexcept
    {
        Message::writeToStderr(reinterpret_cast<const char*>(m_buffer), m_used);
        m_used = 0;
    }

private:
    unsigned char m_buffer[512];
    std::size_t m_used = 0;
};

} // namespace

void Message::writeToStderr(const char* bytes, std::size_t length) noexcept
{
    // Partial writes advance the pointer and loop. EINTR is retried; any other error, or a write
    // of 0 bytes, ends quietly.
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

Message::tShowHook Message::setShowHook(tShowHook hook) noexcept
{
    return s_showHook.exchange(hook);
}

const String& Message::getButtonLabel(unsigned int button)
{
    static const String s_none;
    // Button i maps to bit 1 << i. Example: kButtonYes (1 << 2) gives the translated "Yes";
    // OK|Cancel matches no single bit and gets the static empty string, whose reference stays
    // valid.
    static const char* const kLabels[] = {markText("OK"),    markText("Cancel"), markText("Yes"),   markText("No"),
                                          markText("Retry"), markText("Abort"),  markText("Ignore")};
    for (unsigned int i = 0; i < std::size(kLabels); ++i)
        if (button == (1u << i))
            return GetLibraryTextDomain().translate(kLabels[i]);
    return s_none;
}

unsigned int Message::show(CharSequence<WChar> text, eType type, unsigned int buttons,
                           unsigned int defaultButton) noexcept
{
    // Loaded once, so the whole call uses one hook even if another thread swaps it meanwhile.
    tShowHook hook = s_showHook.load();
    return hook != nullptr ? hook(text, type, buttons, defaultButton)
                           : showOnStderr(text, type, buttons, defaultButton);
}

unsigned int Message::showOnStderr(CharSequence<WChar> text, eType, unsigned int, unsigned int defaultButton) noexcept
{
    StderrWriter out;
    // A null pointer is treated as empty text.
    const std::size_t n = text.ptr != nullptr ? text.length : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t unit = text.ptr[i];
        // A valid pair becomes one code point and its second unit is skipped. Example: D83D DE00
        // becomes U+1F600, written as four bytes.
        if (isHighSurrogate(unit) && i + 1 < n && isLowSurrogate(text.ptr[i + 1])) {
            out.putCodePoint(combineSurrogates(unit, text.ptr[i + 1]));
            ++i;
        } else if (isSurrogate(unit)) {
            out.putCodePoint(0xFFFD);
        } else {
            out.putCodePoint(unit);
        }
    }
    // A line break is added only when the text does not already end in one. type and buttons are
    // not used; the answer is always defaultButton.
    if (n == 0 || text.ptr[n - 1] != u'\n')
        out.put('\n');
    out.flush();
    return defaultButton;
}

} // namespace KV::GP
