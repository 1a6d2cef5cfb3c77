// pack-container [--toc-version 0|1] [--mapping] [--split BYTES] OUTPUT FOLDER [FOLDER...]
//
// Each FOLDER becomes one table of contents, in order, with revision 1, 2, ...: an item in a
// later folder replaces the one of the same name in an earlier folder. Files become items;
// subfolders become nested containers, so "pack.kvc<pictures<logo.png" names
// FOLDER/pictures/logo.png. Ids are given by name (sorted byte-wise, from 1) over all the
// folders, so an item keeps its id across revisions.

#include "gp/src/FileContainer/FileContainerWriter.h"
#include "gp/src/Strings/String.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using KV::GP::FileContainerWriter;

namespace {

// Prints the synopsis and returns 2, which main passes on as the exit status for any malformed
// command line.
int usage()
{
    std::fprintf(stderr,
                 "usage: pack-container [--toc-version 0|1] [--mapping] [--split BYTES] OUTPUT FOLDER [FOLDER...]\n");
    return 2;
}

// Reads the whole file as raw bytes and replaces any earlier content of bytes; failure is reported
// only when the stream's badbit is set.
bool readFile(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Lists the direct entries of folder by file name, sorted byte-wise so that items in a TOC, and
// the ids built from them, come out in a fixed order. directory_iterator throws filesystem_error
// on failure, and main catches it.
std::vector<std::string> entryNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One TOC of items for each folder; `ids` gives every name its id.
bool collectItems(const fs::path& folder, std::uint32_t revision, const std::map<std::string, std::uint32_t>& ids,
                  const FileContainerWriter::tOptions& options, std::vector<FileContainerWriter::tItem>& items);

// Builds one TOC per folder, in argument order. collectItems calls back into this function for
// subfolders, so each nested container gets its own id space.
bool packFolders(const std::vector<fs::path>& folders, const FileContainerWriter::tOptions& options,
                 FileContainerWriter& writer)
{
    // The set merges and sorts the names from every folder, so ids are dense and follow byte
    // order: folders {b, a} and {c, a} give a=1, b=2, c=3, and a keeps id 1 in both TOCs.
    std::set<std::string> all;
    for (const fs::path& folder : folders)
        for (const std::string& name : entryNames(folder))
            all.insert(name);
    std::map<std::string, std::uint32_t> ids;
    for (const std::string& name : all)
        ids.emplace(name, std::uint32_t(ids.size() + 1));
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::vector<FileContainerWriter::tItem> items;
        // The revision is the folder's 1-based position, so the second folder's items carry
        // revision 2 and replace same-named items of revision 1.
        if (!collectItems(folders[i], std::uint32_t(i + 1), ids, options, items))
            return false;
        // A false result from addToc is reported as an over-long name, and packing stops at the
        // first TOC that fails.
        if (!writer.addToc(std::move(items))) {
            std::fprintf(stderr, "pack-container: a name in %s is too long for the records\n", folders[i].c_str());
            return false;
        }
    }
    return true;
}

bool collectItems(const fs::path& folder, std::uint32_t revision, const std::map<std::string, std::uint32_t>& ids,
                  const FileContainerWriter::tOptions& options, std::vector<FileContainerWriter::tItem>& items)
{
    for (const std::string& name : entryNames(folder)) {
        const fs::path path = folder / name;
        FileContainerWriter::tItem item;
        item.id = ids.at(name);
        item.revision = revision;
        // An empty conversion result is treated as a name that is not UTF-8. '<' is refused
        // because it separates nesting levels in item paths such as pack.kvc<pictures<logo.png.
        const KV::GP::StringUTF8 unicode{KV::GP::CharSequence<char>(name)};
        if (unicode.empty() || name.find('<') != std::string::npos) {
            std::fprintf(stderr, "pack-container: %s: names must be UTF-8 without \"<\"\n", path.c_str());
            return false;
        }
        item.name = unicode.units();
        if (fs::is_directory(path)) {
            // A subfolder becomes a complete container of its own, packed recursively as a single
            // revision, and its serialized bytes become this item's content. The copied options
            // keep the TOC version and mapping but set maxPartSize to 0 instead of the --split
            // value.
            FileContainerWriter::tOptions nestedOptions = options;
            nestedOptions.maxPartSize = 0;
            FileContainerWriter nested(nestedOptions);
            if (!packFolders({path}, nestedOptions, nested))
                return false;
            item.content = nested.toBytes();
        } else if (fs::is_regular_file(path)) {
            if (!readFile(path, item.content)) {
                std::fprintf(stderr, "pack-container: cannot read %s\n", path.c_str());
                return false;
            }
        } else {
            // Entries that are neither regular files nor folders only produce a warning; they are
            // skipped without failing the run.
            std::fprintf(stderr, "pack-container: %s is neither a file nor a folder; left out\n", path.c_str());
            continue;
        }
        items.push_back(std::move(item));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    FileContainerWriter::tOptions options;
    int i = 1;
    // Options are read only while arguments start with '-', so the first other argument is OUTPUT.
    // A value-taking option given as the last argument falls through to usage.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string option = argv[i];
        if (option == "--mapping") {
            options.mapping = true;
        } else if ((option == "--toc-version" || option == "--split") && i + 1 < argc) {
            char* end = nullptr;
            // The value must be a whole base-10 number. If strtoull reads nothing or stops before
            // the end of the argument, usage is printed.
            const unsigned long long value = std::strtoull(argv[++i], &end, 10);
            if (end == argv[i] || *end != 0)
                return usage();
            if (option == "--toc-version") {
                if (value > 1)
                    return usage();
                options.tocVersion = value;
            } else {
                options.maxPartSize = value;
            }
        } else {
            return usage();
        }
    }
    if (argc - i < 2)
        return usage();
    const std::string output = argv[i++];
    std::vector<fs::path> folders;
    for (; i < argc; ++i) {
        // Every folder is checked before any packing starts, so a bad argument ends the run before
        // anything is written.
        if (!fs::is_directory(argv[i])) {
            std::fprintf(stderr, "pack-container: %s is not a folder\n", argv[i]);
            return 1;
        }
        folders.emplace_back(argv[i]);
    }
    // Filesystem exceptions from any depth of packing end here with status 1. The container is
    // written only after every TOC has been added.
    try {
        FileContainerWriter writer(options);
        if (!packFolders(folders, options, writer) || !writer.write(output))
            return 1;
    } catch (const fs::filesystem_error& error) {
        std::fprintf(stderr, "pack-container: %s\n", error.what());
        return 1;
    }
    return 0;
}
