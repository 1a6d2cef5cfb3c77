// style-check FILE: parses a style sheet and prints every error as FILE:LINE:COLUMN: message
// (exit 1), and uses of undefined constants as warnings; exit 0 when the file parses. The
// file is read the way the panel reads it, size cap included.

#include "gp/src/Files/FileName.h"
#include "gp/src/Storage/FileStream.h"
#include "swl/src/Style/StyleParser.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: style-check FILE\n");
        return 2;
    }
    KV::GP::FileStream stream;
    if (!stream.open(KV::GP::FileName::fromSystemPath(argv[1]), KV::GP::IStorage::kAccessRead)) {
        std::fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 1;
    }
    KV::SWL::StyleParser parser;
    const bool ok = parser.processStream(stream);
    for (const auto& w : parser.getWarnings())
        std::printf("%s:%d:%d: warning: %s\n", argv[1], w.line, w.column, w.message.c_str());
    for (const auto& e : parser.getErrors())
        std::printf("%s:%d:%d: %s\n", argv[1], e.line, e.column, e.message.c_str());
    return ok ? 0 : 1;
}
