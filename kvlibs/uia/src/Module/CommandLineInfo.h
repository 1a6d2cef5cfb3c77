#pragma once
// The parsed command line. The shell derives its own and overrides parseParam.

#include "gp/src/Strings/String.h"

#include <cstdint>

namespace KV::UIA {

class CommandLineInfo
{
public:
    // Bits of the shell command.
    enum : int
    {
        kShellRegister = 1,
        kShellUnregister = 2,
        kShellNew = 4,
        kShellOpen = 8,
        kShellPrint = 16,
        kShellPrintTo = 32,
    };

    CommandLineInfo() = default;
    virtual ~CommandLineInfo() = default;

    // One argument; flags arrive without their leading '-'. False refuses the argument.
    virtual bool parseParam(const std::uint16_t* param, bool isFlag, bool isLast);

    int m_shellCommand = kShellNew;
    int m_lastFlagKind = 0;
    GP::String m_strFileName;
    GP::String m_strPrinterName;
    GP::String m_strDriverName;
    GP::String m_strPortName;
};

} // namespace KV::UIA
