/*
 * Parses POSIX path texts into the parts of a FileName and keeps those parts consistent as they
 * are edited. parse converts the text to UTF-8 and cuts off a container subpath that starts at a
 * '<' in the last component. It then finds the volume through MountTable and decides between
 * volume, folder and file before storing volume, folder path, name, extension and subpath. The
 * setters change one part and call rebuildFullPath, so m_strFull matches the parts after each
 * change. setPath reparses the whole text instead. getSystemPath and getParent work from m_strFull
 * after dropping the subpath.
 */
#include "gp/src/Files/FileName.h"

#include "gp/src/Files/PlatformFiles.h"
#include "gp/src/Strings/UnicodeConversion.h"

namespace KV::GP {

namespace {

String fromUTF8(std::string_view bytes)
{
    return StringUTF8(CharSequence<char>(bytes.data(), bytes.size()));
}

// UTF-8 of a text that must be usable as (part of) a POSIX path: valid UTF-16 and no 0.
bool toPathBytes(const String& text, std::string& bytes)
{
    // A zero unit cannot be passed in a POSIX path, so such text is refused before conversion.
    if (text.view().find(u'\0') != std::u16string_view::npos)
        return false;
    return convertUTF16ToUTF8(text.view(), bytes);
}

void collapseSlashes(std::string& path)
{
    std::string out;
    out.reserve(path.size());
    // A slash is kept only when the last kept character is not one, so "/a//b///" becomes "/a/b/".
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out.push_back(c);
    path.swap(out);
}

// Name and extension of a last component: the extension starts at the last dot, unless
// that dot is the first character.
void splitLeaf(std::string_view leaf, std::string_view& name, std::string_view& extension)
{
    // "archive.tar.gz" gives "archive.tar" and ".gz". ".profile" has no extension, and "name."
    // gives the extension ".".
    const std::size_t dot = leaf.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        name = leaf;
        extension = {};
        return;
    }
    name = leaf.substr(0, dot);
    extension = leaf.substr(dot);
}

std::size_t subpathStart(std::u16string_view path)
{
    // A '<' before the last slash belongs to a folder name. In "/a<b/c.kv<x>" the subpath starts
    // at "<x>".
    const std::size_t slash = path.rfind(u'/');
    const std::size_t from = slash == std::u16string_view::npos ? 0 : slash + 1;
    return path.find(u'<', from);
}

} // namespace

FileName::FileName(const String& path)
{
    init(path);
}

bool FileName::init(const String& path, bool lenient)
{
    // An empty path always clears the name, and `lenient` decides whether that counts as success.
    if (path.empty()) {
        clear();
        return lenient;
    }
    return parse(path, lenient, MountTable::getMountPoints());
}

FileName FileName::fromSystemPath(const std::string& posixPath)
{
    FileName name;
    // An embedded zero byte gives an empty name instead of a truncated path.
    if (posixPath.find('\0') != std::string::npos)
        return name;
    const String text = fromUTF8(posixPath);
    if (!text.empty())
        name.init(text);
    return name;
}

void FileName::clear()
{
    m_strFull = String();
    m_strVolume = String();
    m_strPath = String();
    m_strName = String();
    m_strExtension = String();
    m_strSubpath = String();
    m_type = nullptr;
    m_eMode = kEmpty;
}

bool FileName::parse(const String& text, bool lenient, const MountTable::tMountPoints& mountPoints)
{
    std::string path;
    if (text.empty() || !toPathBytes(text, path)) {
        clear();
        return false;
    }

    // "<" is ASCII, so the split never falls inside a multi-byte sequence.
    std::string subpath;
    const std::size_t lastSlash = path.rfind('/');
    const std::size_t lt = path.find('<', lastSlash == std::string::npos ? 0 : lastSlash + 1);
    if (lt != std::string::npos) {
        subpath = path.substr(lt);
        path.resize(lt);
    }

    collapseSlashes(path);
    // The trailing slash is checked after collapsing. core drops it but keeps a lone "/", so the
    // root stays non-empty.
    const bool trailingSlash = !path.empty() && path.back() == '/';
    std::string core = path;
    if (core.size() > 1 && trailingSlash)
        core.pop_back();

    std::string volume, folder, leaf;
    eMode mode = kFile;
    if (!core.empty() && core.front() == '/') {
        // The volume is the longest leading part of core that findVolume reports. When it covers
        // all of core, the name is the volume itself.
        const std::size_t volumeLength = MountTable::findVolume(core, mountPoints);
        volume = core.substr(0, volumeLength);
        if (volumeLength == core.size()) {
            mode = kVolume;
        } else {
            // The root volume's own slash starts the folder path.
            const std::string rest = path.substr(volumeLength == 1 ? 0 : volumeLength);
            if (trailingSlash) {
                mode = kFolder;
                folder = rest;
            } else {
                const std::size_t slash = rest.rfind('/');
                // When rest has no slash, npos + 1 wraps to 0, which gives an empty folder and the
                // whole of rest as the leaf.
                folder = rest.substr(0, slash + 1);
                leaf = rest.substr(slash + 1);
            }
        }
    } else if (trailingSlash) {
        // A relative folder is kept as written, after collapsing.
        mode = kFolder;
        folder = path;
    } else if (!path.empty()) {
        // A relative file: "a/b.txt" gives folder "a/" and leaf "b.txt", and "b.txt" alone gives
        // an empty folder.
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            folder = path.substr(0, slash + 1);
        leaf = path.substr(slash == std::string::npos ? 0 : slash + 1);
    } else {
        // Nothing but a subpath: there is no container to hold it.
        clear();
        return false;
    }

    // Only a file can hold a container subpath.
    if (!subpath.empty() && mode != kFile) {
        clear();
        return false;
    }
    // Strict parsing needs an absolute name with a folder. "a/b.txt" has no volume, so it is
    // accepted only when lenient.
    if (!lenient && mode != kVolume && (volume.empty() || folder.empty())) {
        clear();
        return false;
    }

    std::string_view name, extension;
    splitLeaf(leaf, name, extension);

    m_strVolume = fromUTF8(volume);
    m_strPath = fromUTF8(folder);
    m_strName = fromUTF8(name);
    m_strExtension = fromUTF8(extension);
    m_strSubpath = fromUTF8(subpath);
    m_eMode = mode;
    // Only folders and volumes get a type here. A file's type stays empty until it is set
    // elsewhere, for example by setNameExt or setPath.
    switch (mode) {
    case kFolder:
        m_type = FileTypeManager::getStdType(FileTypeManager::kFileTypeDirectory);
        break;
    case kVolume:
        m_type = FileTypeManager::getStdType(FileTypeManager::kFileTypeVolume);
        break;
    default:
        m_type = nullptr;
        break;
    }
    rebuildFullPath();
    return true;
}

void FileName::rebuildFullPath()
{
    String full;
    switch (m_eMode) {
    case kEmpty:
        break;
    // The root volume is just "/", and any other volume gets a trailing slash, as in "/mnt/disk/".
    case kVolume:
        full = m_strVolume;
        if (full.view() != u"/")
            full.appendChar(u'/');
        break;
    case kFolder:
    case kFile:
        // The root volume is left out because m_strPath already starts with a slash. A relative
        // name has no volume, so its full text is path + name + extension + subpath.
        if (m_strVolume.view() != u"/")
            full = m_strVolume;
        full.append(m_strPath);
        full.append(m_strName);
        full.append(m_strExtension);
        full.append(m_strSubpath);
        break;
    }
    m_strFull = std::move(full);
}

bool FileName::setPath(const String& path, eWithVolume withVolume)
{
    String folder = path;
    // normalize forces a single trailing slash, so the name can be appended directly.
    normalize(folder, kFolder);
    if (folder.empty())
        return false;

    String full;
    // kWithoutVolume treats `path` as lying on the current volume. With volume "/mnt/disk", the
    // path "a/" becomes "/mnt/disk/a/".
    if (withVolume == kWithoutVolume && !m_strVolume.empty()) {
        if (m_strVolume.view() != u"/")
            full = m_strVolume;
        if (folder[0] != u'/')
            full.appendChar(u'/');
    }
    full.append(folder);
    if (m_eMode == kFile) {
        full.append(m_strName);
        full.append(m_strExtension);
        full.append(m_strSubpath);
    }

    FileName parsed;
    // The combined text is parsed anew, so the volume is looked up again from the mount table. If
    // parsing fails, this name is left untouched.
    if (!parsed.parse(full, true, MountTable::getMountPoints()))
        return false;
    // A file's known type survives only when the result is still a file.
    if (m_eMode == kFile && parsed.m_eMode == kFile)
        parsed.m_type = m_type;
    *this = std::move(parsed);
    return true;
}

bool FileName::setName(const String& name, eWithExtension withExtension)
{
    std::string bytes;
    // The new name must be non-empty, usable in a path and a single component.
    if (name.empty() || !toPathBytes(name, bytes) || bytes.find('/') != std::string::npos)
        return false;

    String newName = name;
    String newExtension = m_strExtension;
    // With kWithExtension the text is split at its last dot: "b.txt" gives the name "b" and the
    // extension ".txt".
    if (withExtension == kWithExtension) {
        std::string_view n, e;
        splitLeaf(bytes, n, e);
        newName = fromUTF8(n);
        newExtension = fromUTF8(e);
    }

    switch (m_eMode) {
    // A volume turned into a file gets "/" as its folder, so the file lies in the volume's root. A
    // folder keeps its path, so the file lies inside that folder.
    case kVolume:
        m_strPath = String(u"/");
        m_type = nullptr;
        break;
    case kFolder:
        m_type = nullptr;
        break;
    case kEmpty:
    case kFile:
        break;
    }
    // Under kWithoutExtension, only a name that was already a file keeps its old extension.
    if (m_eMode != kFile && withExtension == kWithoutExtension)
        newExtension = String();
    m_eMode = kFile;
    m_strName = std::move(newName);
    m_strExtension = std::move(newExtension);
    // A renamed file is a different container, so any subpath is dropped.
    m_strSubpath = String();
    rebuildFullPath();
    return true;
}

bool FileName::setExtension(const String& extension)
{
    if (m_eMode != kFile)
        return false;
    String ext = extension;
    // A leading dot is added when missing, so "txt" becomes ".txt". An empty extension removes the
    // current one.
    if (!ext.empty() && ext[0] != u'.')
        ext = String(u".") + ext;
    std::string bytes;
    // Only the leading dot is allowed. A '<' is refused because it would start a subpath when the
    // name is parsed again.
    if (!ext.empty() && (!toPathBytes(ext, bytes) || bytes.find('/') != std::string::npos ||
                         bytes.find('.', 1) != std::string::npos || bytes.find('<') != std::string::npos))
        return false;
    m_strExtension = std::move(ext);
    rebuildFullPath();
    return true;
}

bool FileName::setNameExt(const String& nameWithExtension, bool determineType)
{
    if (!setName(nameWithExtension, kWithExtension))
        return false;
    if (determineType)
        FileTypeManager::determineType(*this);
    return true;
}

bool FileName::getParent(FileName& parent) const
{
    // Empty names, relative names and the root have no parent.
    if (m_eMode == kEmpty || m_strVolume.empty() || m_strFull.view() == u"/")
        return false;
    std::u16string_view full = m_strFull.view();
    if (m_eMode == kFile)
        full.remove_suffix(m_strSubpath.length());
    // After the subpath and a trailing slash are removed, cutting after the last slash gives the
    // containing folder: "/a/b/" and "/a/b.txt<x>" both give "/a/".
    if (full.size() > 1 && full.back() == u'/')
        full.remove_suffix(1);
    const std::size_t slash = full.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return false;
    FileName result;
    // init parses strictly, so the parent must be an absolute folder name.
    if (!result.init(String(full.substr(0, slash + 1))))
        return false;
    parent = std::move(result);
    return true;
}

std::string FileName::getSystemPath(bool resolve) const
{
    if (m_eMode == kEmpty)
        return {};
    std::u16string_view full = m_strFull.view();
    // The subpath belongs to the container's contents, so the system path ends at the container
    // file.
    full.remove_suffix(m_strSubpath.length());
    std::string path;
    if (!toPathBytes(String(full), path) || path.empty())
        return {};
    if (!resolve)
        return path;

    std::string resolved = PlatformFiles::resolvePath(path);
    // A resolved folder or volume keeps its trailing slash, matching the unresolved form.
    if (!resolved.empty() && m_eMode != kFile && resolved.back() != '/')
        resolved.push_back('/');
    return resolved;
}

void FileName::normalize(String& path, eMode mode)
{
    std::u16string out;
    out.reserve(path.length() + 1);
    // Doubled slashes are collapsed, then the end is fitted to the mode: "a//b" as a folder
    // becomes "a/b/", and "/" as a file stays "/".
    for (WChar unit : path.view())
        if (unit != u'/' || out.empty() || out.back() != u'/')
            out.push_back(unit);
    if (!out.empty()) {
        const bool endsWithSlash = out.back() == u'/';
        if ((mode == kFolder || mode == kVolume) && !endsWithSlash)
            out.push_back(u'/');
        else if (mode == kFile && endsWithSlash && out.size() > 1)
            out.pop_back();
    }
    path = String(std::move(out));
}

String FileName::stripSubpath(const String& path, String& subpath)
{
    // Uses the same rule as parse: the subpath starts at the first '<' after the last slash, and
    // without one the path is returned whole with an empty subpath.
    const std::size_t at = subpathStart(path.view());
    if (at == std::u16string_view::npos) {
        subpath = String();
        return path;
    }
    subpath = String(path.view().substr(at));
    return String(path.view().substr(0, at));
}

} // namespace KV::GP
