#pragma once
// A real folder under the system's temporary folder for one test, removed with everything
// in it when the test ends.

#include "tests/support/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace KV::Test {

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            // Without a folder every path() would name a place under "/": stop here rather
            // than let the test write there.
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
            std::abort();
        }
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path with a trailing "/", then `relative`.
    std::string path(std::string_view relative = {}) const { return m_path + "/" + std::string(relative); }

    // The folder's own path, without a trailing "/".
    const std::string& root() const { return m_path; }
    std::filesystem::path dir() const { return m_path; }
    // A file in the folder; removed with the folder.
    std::string file(std::string_view name) const { return path(name); }

    void writeFile(std::string_view relative, std::string_view content) const
    {
        std::ofstream out(path(relative), std::ios::binary);
        out << content;
        ASSERT_TRUE(out.good()) << path(relative);
    }

    std::string readFile(std::string_view relative) const { return KV::Test::readFile(path(relative)); }

private:
    std::string m_path;
};

} // namespace KV::Test
