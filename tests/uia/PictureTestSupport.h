/*
 * Helpers for the picture tests: raw bytes are written and read back with standard streams, while
 * pictures are loaded through the library's own FileStream opened for reading. readFile opens the
 * path first and returns false if that fails, and only then hands the stream to the reader that
 * eFormat picks.
 */
#pragma once
// Fixtures for the picture tests: a temporary folder, files written there, and pictures
// read back through the real file stream.

#include "gp/src/Files/FileName.h"
#include "gp/src/Storage/FileStream.h"
#include "gp/src/Strings/String.h"
#include "uia/src/Pictures/Picture.h"

#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "tests/uia/PixelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace PictureTestSupport {

using KV::UIA::Test::pixelsOf;
using TempFolder = KV::Test::TempFolder;

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> readBytes(const std::string& path)
{
    // KV::Test::readFile gives the content as a string, and its chars are copied into the byte
    // vector one for one.
    const std::string bytes = KV::Test::readFile(path);
    return {bytes.begin(), bytes.end()};
}

inline bool openRead(KV::GP::FileStream& stream, const std::string& path)
{
    return stream.open(KV::GP::FileName(KV::GP::StringUTF8(KV::GP::CharSequence<char>(path))),
                       KV::GP::IStorage::kAccessRead);
}

enum eFormat
{
    kDetect,
    kPNG,
    kJPG,
    kTGA
};

// Every reader gets kVertical and the same detectAlpha flag; kDetect, the default, and any value
// not listed go to readDetect.
inline bool readFile(KV::UIA::Picture& picture, const std::string& path, eFormat format = kDetect,
                     bool detectAlpha = true)
{
    KV::GP::FileStream stream;
    if (!openRead(stream, path))
        return false;
    switch (format) {
    case kPNG:
        return picture.readPNG(stream, KV::UIA::PictureProperties::kVertical, detectAlpha);
    case kJPG:
        return picture.readJPG(stream, KV::UIA::PictureProperties::kVertical, detectAlpha);
    case kTGA:
        return picture.readTGA(stream, KV::UIA::PictureProperties::kVertical, detectAlpha);
    default:
        return picture.readDetect(stream, KV::UIA::PictureProperties::kVertical, detectAlpha);
    }
}

} // namespace PictureTestSupport
