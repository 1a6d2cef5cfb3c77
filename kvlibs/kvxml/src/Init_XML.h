#pragma once
// Start and stop of the XML support library: Xerces-C runs between the first init and the
// last deInit.

namespace KV::XML {

class Lib
{
public:
    // Counted. False, with nothing started and the count unchanged, when Xerces-C cannot
    // be initialised.
    static bool init() noexcept;
    // Counted; the last call terminates Xerces-C. A deInit without an init does nothing.
    static void deInit() noexcept;

    static bool isInitialized() noexcept;
    static int initCount() noexcept;
};

} // namespace KV::XML
