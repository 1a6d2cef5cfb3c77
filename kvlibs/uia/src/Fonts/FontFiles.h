#pragma once
// Which font file in the bundle stands for a font resource id or a family name.
//
// The style sheet names most fonts by resource id (the default font is id 1) or by family
// name, not by file. The platform this program came from kept such fonts as numbered module
// resources; here they are ordinary files in "Resources/fonts/", and this table says which.
// Without it every font named that way fails to load and all text is invisible. Only the
// DejaVu Sans family is shipped, so unknown ids and families fall back to it, as a desktop
// font matcher would substitute, rather than showing nothing.

#include "gp/src/Files/FileName.h"
#include "gp/src/Storage/FileStream.h"
#include "gp/src/Strings/String.h"

namespace KV::UIA {

class FontFiles
{
public:
    // Style bits as the style sheet sets them; only bold selects another file.
    static constexpr unsigned kStyleBold = 0x1;

    // The file name (inside the fonts folder) for a resource id; empty for id 0.
    static GP::String getFileForResourceId(unsigned resourceId, unsigned style);
    // The file name for a family name; empty for an empty name.
    static GP::String getFileForFamily(const GP::String& family, unsigned style);

    // "Resources/fonts/" of the bundle, unless another folder was set (tools and tests that
    // do not run from the bundle).
    static bool getFontsDir(GP::FileName& folder);
    static void setFontsDir(const GP::FileName& folder); // an empty name restores the bundle's
    // The path of a file of the fonts folder, which the font cache also keys it under; empty
    // when unusable. Names that would leave the folder are refused.
    static std::string getFontFilePath(const GP::String& fileName);
    // Opens for reading a path that getFontFilePath gave; false for an empty one.
    static bool openFontFile(const std::string& path, GP::FileStream& stream);
};

} // namespace KV::UIA
