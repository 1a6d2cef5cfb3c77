#pragma once
// A real folder under the system's temporary folder for one test, removed with everything
// in it when the test ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        EXPECT_FALSE(m_path.empty()) << "mkdtemp failed";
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

    std::string readFile(std::string_view relative) const
    {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

} // namespace KV::Test
