/*
 * Converts between local file names and "file:" URL text. The FileName constructor joins the
 * system path with the container subpath, which is turned from UTF-16 into UTF-8. It then
 * percent-escapes every byte outside the path character set. Reading back runs decodeFileURL,
 * requires the decoded bytes to be UTF-8, and only then hands them to FileName::init. Each reader
 * writes its output only after every check has passed.
 */
#include "gp/src/Files/URI.h"

#include "gp/src/Strings/UnicodeConversion.h"

namespace KV::GP {

namespace {

// Indexed by a nibble, so escapes come out in upper case: the byte 0x20 becomes "%20", and 0xC3
// becomes "%C3".
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isAlphaNum(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The characters a URL path may carry as they are: unreserved, sub-delims, ":" and "@".
bool isPathChar(unsigned char c)
{
    if (isAlphaNum(c))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
        return true;
    default:
        return false;
    }
}

// -1 marks a non-hex character; decodeFileURL refuses the whole URL on it.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Folds only ASCII A–Z, so "FILE" and "LocalHost" match while other bytes must be equal.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The decoded POSIX path of a local file URL, or false.
bool decodeFileURL(std::string_view url, std::string& path)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || !equalsNoCase(url.substr(0, colon), "file"))
        return false;
    std::string_view rest = url.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return false;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equalsNoCase(host, "localhost"))
            return false;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/')
        return false;

    std::string out;
    out.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '%') {
            // Both hex digits must exist. For rest "/a%2" (size 4) at i = 2, 2 + 2 >= 4 refuses.
            if (i + 2 >= rest.size())
                return false;
            const int high = hexValue(rest[i + 1]);
            const int low = hexValue(rest[i + 2]);
            if (high < 0 || low < 0)
                return false;
            // "%41" gives 4 * 16 + 1 = 65.
            const char byte = static_cast<char>(high * 16 + low);
            if (byte == '\0' || byte == '/')
                return false;
            out.push_back(byte);
            // Together with the loop's ++i, this steps over "%" and both digits.
            i += 2;
        } else if (isPathChar(static_cast<unsigned char>(c))) {
            out.push_back(c);
        } else {
            return false; // spaces, raw 8-bit bytes, "?" and "#", and the like
        }
    }
    // Only reached when every character was accepted, so `path` is untouched on failure.
    path = std::move(out);
    return true;
}

} // namespace

URI::URI(const FileName& name)
{
    // On these early returns m_text stays empty, which makes empty() true.
    if (name.isEmpty() || name.getVolume().empty())
        return;
    std::string subpath;
    if (!convertUTF16ToUTF8(name.getSubpath().view(), subpath))
        return;
    const std::string path = name.getSystemPath() + subpath;
    if (path.empty() || path.front() != '/')
        return;
    std::string text = "file://";
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // "/" counts as a path character, so folder separators stay raw. Each byte of a multi-byte
        // UTF-8 character is escaped on its own.
        if (isPathChar(byte)) {
            text.push_back(c);
        } else {
            text.push_back('%');
            text.push_back(kHexDigits[byte >> 4]);
            text.push_back(kHexDigits[byte & 15]);
        }
    }
    m_text = std::move(text);
}

bool URI::getFileNameString(String& path) const
{
    std::string bytes;
    if (!decodeFileURL(m_text, bytes))
        return false;
    // An empty result is read as "not UTF-8". A decoded path always starts with "/", so a valid
    // one is never empty.
    String text = StringUTF8(CharSequence<char>(bytes.data(), bytes.size()));
    if (text.empty())
        return false; // not UTF-8
    path = std::move(text);
    return true;
}

bool URI::getFileName(FileName& name) const
{
    String path;
    // Built in a local so that `name` changes only when both steps succeed.
    FileName result;
    if (!getFileNameString(path) || !result.init(path))
        return false;
    name = std::move(result);
    return true;
}

} // namespace KV::GP
