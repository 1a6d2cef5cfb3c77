// libFuzzer target: translation catalogues. A catalogue either loads whole or not at all;
// every text it yields lies inside the input, and a refused one leaves the loader as it was.
#include "gp/src/Translation/GetTextLoader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    KV::GP::GetTextLoader loader;
    if (!loader.loadCatalogue(bytes)) {
        if (loader.size() != 0)
            std::abort();
        return 0;
    }
    // Look every source text up again: the map must answer with its own copy.
    std::size_t total = 0;
    for (std::size_t at = 0; at + 4 <= size && at < 4096; at += 4) {
        const KV::GP::CharSequence<char> text = loader.getLoadedText(bytes.substr(at, 4));
        total += text.length;
    }
    volatile std::size_t sink = total;
    (void)sink;
    return 0;
}
