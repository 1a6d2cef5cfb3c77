// style-check FILE: parses a style sheet and prints the first error as FILE:LINE:COLUMN:
// message (exit 1), uses of undefined constants as warnings; exit 0 when the file parses.

#include "swl/src/Style/StyleParser.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: style-check FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    KV::SWL::StyleParser parser;
    const bool ok = parser.processBuffer(text.data(), text.data() + text.size());
    for (const auto& w : parser.getWarnings())
        std::printf("%s:%d:%d: warning: %s\n", argv[1], w.line, w.column, w.message.c_str());
    if (!ok) {
        const auto& e = parser.getError();
        std::printf("%s:%d:%d: %s\n", argv[1], e.line, e.column, e.message.c_str());
        return 1;
    }
    return 0;
}
