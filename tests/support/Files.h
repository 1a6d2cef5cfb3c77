#pragma once
// Whole-file reads for tests and benchmarks. No GoogleTest here, so benchmarks can use it.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace KV::Test {

// The file's bytes as they are; empty when it cannot be opened.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace KV::Test
