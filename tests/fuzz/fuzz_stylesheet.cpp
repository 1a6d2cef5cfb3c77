// libFuzzer target: the style sheet parser on arbitrary bytes, directly and through a
// stream. A successful parse must give rules that each have a selector with a subject step;
// a failed one must give no rules and an error place inside the text.
#include "gp/src/Storage/MemoryStream.h"
#include "swl/src/Style/StyleParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    KV::SWL::StyleParser parser;
    if (parser.processBuffer(text, text + size)) {
        for (const auto& rule : parser.getRules())
            if (rule.selectors.empty() || rule.selectors[0].steps.empty() || rule.line < 1)
                std::abort();
    } else if (!parser.getRules().empty() || parser.getErrorOffset() > size || parser.getErrorLine() < 1) {
        std::abort();
    }
    KV::GP::MemoryStream stream;
    if (stream.init(KV::GP::IStorage::kAccessRead, const_cast<std::uint8_t*>(data), size)) {
        KV::SWL::StyleParser fromStream;
        if (fromStream.processStream(stream) != !parser.hasError())
            std::abort();
    }
    return 0;
}
