/*
 * Answers file-system questions for FileName values and builds the well-known folder names. A name
 * with a container subpath is answered from the container through FileContainer and
 * FileContainerStorage. A plain name is turned into a POSIX path with getSystemPath and checked
 * through PlatformFiles. Each folder getter picks a base path and passes it to finishFolder.
 * finishFolder requires an absolute path, adds a trailing slash, optionally appends and creates
 * the vendor folder and a checked subfolder, and only then stores the result in the caller's
 * FileName.
 */
#include "gp/src/Files/FileManager.h"

#include "gp/src/FileContainer/FileContainer.h"
#include "gp/src/FileContainer/FileContainerStorage.h"
#include "gp/src/Files/LibraryText.h"
#include "gp/src/Files/PlatformFiles.h"
#include "gp/src/Strings/UnicodeConversion.h"

namespace KV::GP {

namespace {


// Splits a subfolder text into its components; false for anything that could leave the
// vendor folder or is not a plain relative path.
bool splitSubfolder(const String& subfolder, std::vector<std::string>& components)
{
    components.clear();
    if (subfolder.empty())
        return true;
    // A zero unit would cut the path short when it reaches the system, so it is refused outright.
    if (subfolder.view().find(u'\0') != std::u16string_view::npos)
        return false;
    std::string bytes;
    // A non-empty text converts to at least one byte, so front() has a byte to read. A leading
    // slash would make the subfolder absolute.
    if (!convertUTF16ToUTF8(subfolder.view(), bytes) || bytes.front() == '/')
        return false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // Empty components from doubled or trailing slashes are dropped, so "a//b/" gives "a" and
        // "b". A single "." or ".." refuses the whole subfolder.
        const std::size_t end = std::min(bytes.find('/', start), bytes.size());
        const std::string component = bytes.substr(start, end - start);
        if (component == "." || component == "..")
            return false;
        if (!component.empty())
            components.push_back(component);
        start = end + 1;
    }
    return true;
}

// Makes every missing level of an absolute folder path.
bool makeFolders(const std::string& path)
{
    if (PlatformFiles::getItemKind(path) == PlatformFiles::kItemFolder)
        return true;
    // Each level is made in turn, from the top down, starting after the root slash: "/x/y/" first
    // asks for "/x/" and then "/x/y/".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (!PlatformFiles::makeFolder(path.substr(0, slash + 1)))
            return false;
    return PlatformFiles::makeFolder(path);
}

bool finishFolder(std::string path, FileName& folder, bool createVendorFolder, const String& subfolder)
{
    // An empty base, which is what a failed home or environment lookup returns, is refused along
    // with any relative one.
    if (path.empty() || path.front() != '/')
        return false;
    if (path.back() != '/')
        path.push_back('/');
    if (createVendorFolder) {
        std::vector<std::string> components;
        const std::string vendor = libText(u"Velmora").toUTF8();
        // The vendor name comes from libText and must be a single path component. The path then
        // becomes base + vendor + "/" + each subfolder component + "/", for example base "/opt/"
        // with subfolder "a/b" gives "/opt/" + vendor + "/a/b/".
        if (vendor.empty() || vendor.find('/') != std::string::npos || !splitSubfolder(subfolder, components))
            return false;
        path += vendor + '/';
        for (const std::string& component : components)
            path += component + '/';
        if (!makeFolders(path))
            return false;
    }
    // The caller's folder is assigned only on success, so it is left unchanged on every failure.
    FileName result = FileName::fromSystemPath(path);
    if (result.isEmpty())
        return false;
    folder = std::move(result);
    return true;
}

std::string homeRelative(const char* relative)
{
    const std::string home = PlatformFiles::getHomeFolder();
    if (home.empty())
        return {};
    // Avoids a doubled slash when home is the root: relative ".local/share/" under "/" gives
    // "/.local/share/".
    return (home == "/" ? std::string() : home) + '/' + relative;
}

} // namespace

bool FileManager::existsFile(const FileName& name)
{
    // An item inside a file container exists when the container holds it.
    if (!name.getSubpath().empty())
        return FileContainer::isContainerFileContent(name, name.getSubpath());
    const std::string path = name.getSystemPath();
    return !path.empty() && PlatformFiles::getItemKind(path) == PlatformFiles::kItemFile;
}

bool FileManager::existsDir(const FileName& name)
{
    // An item inside a container is never a folder.
    if (!name.getSubpath().empty())
        return false;
    const std::string path = name.getSystemPath();
    return !path.empty() && PlatformFiles::getItemKind(path) == PlatformFiles::kItemFolder;
}

std::uint64_t FileManager::getFileSize(const FileName& name)
{
    if (!name.getSubpath().empty()) {
        FileContainerStorage item;
        // Gives the item's content size inside the container, not the size of the container file.
        // The result is 0 when the item cannot be opened.
        return item.open(name, IStorage::kAccessRead, false) ? std::uint64_t(item.getContentSize()) : 0;
    }
    const std::string path = name.getSystemPath();
    std::uint64_t size = 0;
    if (path.empty() || !PlatformFiles::getFileSize(path, size))
        return 0;
    return size;
}

bool FileManager::createFile(const FileName& name)
{
    // A relative name has no parent folder to create it in; container items are written by
    // the container writer.
    if (!name.isFile() || name.isIncomplete() || !name.getSubpath().empty() ||
        !FileTypeManager::isKnownType(name.getType()))
        return false;
    const std::string path = name.getSystemPath();
    // Any outcome other than kCreateFailed counts as success.
    return !path.empty() && PlatformFiles::createEmptyFile(path) != PlatformFiles::kCreateFailed;
}

bool FileManager::getUserHomeDir(FileName& folder)
{
    return finishFolder(PlatformFiles::getHomeFolder(), folder, false, String());
}

bool FileManager::getUserDocumentsDir(FileName& folder, bool createVendorFolder, const String& subfolder)
{
    return finishFolder(PlatformFiles::getUserFolder(PlatformFiles::kUserDocuments), folder, createVendorFolder,
                        subfolder);
}

bool FileManager::getUserMusicDir(FileName& folder, bool createVendorFolder, const String& subfolder)
{
    return finishFolder(PlatformFiles::getUserFolder(PlatformFiles::kUserMusic), folder, createVendorFolder, subfolder);
}

bool FileManager::getUserPicturesDir(FileName& folder, bool createVendorFolder, const String& subfolder)
{
    return finishFolder(PlatformFiles::getUserFolder(PlatformFiles::kUserPictures), folder, createVendorFolder,
                        subfolder);
}

bool FileManager::getCommonDocumentsDir(FileName& folder, bool createVendorFolder, const String& subfolder)
{
    return finishFolder("/usr/local/share/", folder, createVendorFolder, subfolder);
}

bool FileManager::getSharedProgramFilesDir(FileName& folder, bool createVendorFolder, const String& subfolder)
{
    // The environment variable is used first, with the home-relative default only when it yields
    // no absolute path.
    std::string path = PlatformFiles::getAbsolutePathFromEnvironment("XDG_DATA_HOME");
    if (path.empty())
        path = homeRelative(".local/share/");
    return finishFolder(path, folder, createVendorFolder, subfolder);
}

bool FileManager::getProgramFilesDir(FileName& folder, bool createVendorFolder, const String& subfolder)
{
    return finishFolder("/opt/", folder, createVendorFolder, subfolder);
}

bool FileManager::getBundleDir(FileName& folder)
{
    const std::string exe = PlatformFiles::getExecutablePath();
    // Everything up to and including the last slash is the executable's folder. An empty path, or
    // one with no slash, fails.
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return false;
    return finishFolder(exe.substr(0, slash + 1), folder, false, String());
}

bool FileManager::getResourcesDir(FileName& folder)
{
    FileName bundle;
    if (!getBundleDir(bundle))
        return false;
    // The bundle folder's full path ends in a slash, so the name can be appended directly.
    return finishFolder(bundle.getSystemPath() + "Resources/", folder, false, String());
}

bool FileManager::getDocumentationDir(FileName& folder)
{
    FileName bundle, parent;
    // getParent of the bundle folder gives the folder that contains it: "/opt/app/" gives "/opt/",
    // and the result is "/opt/Documentation/".
    if (!getBundleDir(bundle) || !bundle.getParent(parent))
        return false;
    return finishFolder(parent.getSystemPath() + "Documentation/", folder, false, String());
}

} // namespace KV::GP
