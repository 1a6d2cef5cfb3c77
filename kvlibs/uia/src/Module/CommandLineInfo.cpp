/*
 * Reads arguments one at a time into a bitmask of shell commands plus file, printer, driver and
 * port names. Each flag records its kind in m_lastFlagKind, and that kind decides where the
 * following plain words go. After the last argument, a command still at the default kShellNew
 * becomes kShellOpen when a file name was given, or 0 when none was.
 */
#include "uia/src/Module/CommandLineInfo.h"

namespace KV::UIA {

namespace {
const GP::WChar* asUnits(const std::uint16_t* p)
{
    return reinterpret_cast<const GP::WChar*>(p);
}
} // namespace

bool CommandLineInfo::parseParam(const std::uint16_t* param, bool isFlag, bool isLast)
{
    const GP::WChar* text = param != nullptr ? asUnits(param) : u"";
    if (isFlag) {
        int kind = 0;
        if (GP::wstrcmpcASCII(text, "register", false) == 0 || GP::wstrcmpcASCII(text, "regserver", false) == 0)
            kind = kShellRegister;
        else if (GP::wstrcmpcASCII(text, "unregister", false) == 0 ||
                 GP::wstrcmpcASCII(text, "unregserver", false) == 0)
            kind = kShellUnregister;
        else if (GP::wstrcmpcASCII(text, "p", false) == 0)
            kind = kShellPrint;
        else if (GP::wstrcmpcASCII(text, "pt", false) == 0)
            kind = kShellPrintTo;
        // An unknown flag records kind 0, so the words after it are taken as file names.
        m_lastFlagKind = kind;
        // Bits add to the starting kShellNew: "-p" gives 4|16 = 20, which is then no longer equal
        // to kShellNew.
        m_shellCommand |= kind;
    } else {
        switch (m_lastFlagKind) {
        case 0:
        case kShellNew:
        case kShellOpen:
        case kShellPrint:
            m_strFileName = GP::String(text);
            break;
        case kShellPrintTo:
            // After -pt the words fill printer, driver and port in order; a fourth word is
            // refused.
            if (m_strPrinterName.empty())
                m_strPrinterName = GP::String(text);
            else if (m_strDriverName.empty())
                m_strDriverName = GP::String(text);
            else if (m_strPortName.empty())
                m_strPortName = GP::String(text);
            else
                return false;
            break;
        // Reached only after a register or unregister flag; any word following one is refused.
        default:
            return false;
        }
    }
    // Example: "doc.txt" alone leaves the command at 4, which becomes kShellOpen (8). With no
    // arguments it becomes 0.
    if (isLast && m_shellCommand == kShellNew)
        m_shellCommand = m_strFileName.empty() ? 0 : kShellOpen;
    return true;
}

} // namespace KV::UIA
