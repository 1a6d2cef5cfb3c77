#pragma once
// Start and stop of the XML support library. Xerces-C costs milliseconds to initialise
// (it builds its Unicode range tables), and nothing parses XML on the way to the first
// window, so init only counts: Xerces-C starts at the first use() inside an init / deInit
// span and stops with the last deInit.

namespace KV::XML {

class Lib
{
public:
    // Counted; starts nothing.
    static bool init() noexcept;
    // Counted; the last call terminates Xerces-C when use() started it. A deInit without an
    // init does nothing.
    static void deInit() noexcept;

    // Call before any Xerces-C object is made. True once Xerces-C runs; false outside an
    // init / deInit span, or when Xerces-C cannot be initialised (a later call tries again).
    static bool use() noexcept;

    static bool isInitialized() noexcept;
    static int initCount() noexcept;
    // Whether use() has started Xerces-C in the current span.
    static bool isXercesRunning() noexcept;
};

} // namespace KV::XML
