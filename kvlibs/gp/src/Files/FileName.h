#pragma once
// The program's path value: the full path together with its parts and its kind.
//
// On Linux the full path is the POSIX path itself (decoded from UTF-8). Its parts:
// - volume: the mount point that holds the path ("/" for the root file system);
// - folder path: the folders between the volume and the name, starting and ending with "/"
//   ("/" alone for an item at the volume's root);
// - name without extension, and the extension with its dot (a name that starts with its
//   only dot, like ".bashrc", has no extension);
// - container subpath: from the first "<" of the last component on (an item inside a file
//   container), kept out of the system path;
// - kind: a trailing "/" makes a folder, a mount point is a volume, anything else is a file.
// "/" is the only separator: ":" and "\" are ordinary characters in Linux file names.
// Relative paths are kept as they are, with an empty volume; such a file is "incomplete".

#include "gp/src/Files/FileTypeManager.h"
#include "gp/src/Files/MountTable.h"
#include "gp/src/Strings/String.h"

#include <string>

namespace KV::GP {

class FileName
{
public:
    enum eMode
    {
        kEmpty = 0,
        kFile = 1,
        kFolder = 2,
        kVolume = 3,
    };

    // Whether a folder path handed to setPath already begins with the volume.
    enum eWithVolume
    {
        kWithoutVolume = 0,
        kWithVolume = 1,
    };

    // Whether a name handed to setName already carries its extension.
    enum eWithExtension
    {
        kWithoutExtension = 0,
        kWithExtension = 1,
    };

    FileName() = default;
    explicit FileName(const String& path);

    // Parses `path`. Invalid text (a 0 unit, unpaired surrogates, a subpath on a folder)
    // leaves the name empty and returns false. With `lenient` false, a file or folder
    // without a volume and folder path is refused as well, and so is the empty text.
    bool init(const String& path, bool lenient = true);
    // A name for a POSIX path in UTF-8; empty when the bytes are not valid UTF-8 or hold a 0.
    static FileName fromSystemPath(const std::string& posixPath);
    void clear();

    const String& getFullPath() const noexcept { return m_strFull; }
    const String& getVolume() const noexcept { return m_strVolume; }
    const String& getPath() const noexcept { return m_strPath; }
    const String& getName() const noexcept { return m_strName; }
    const String& getExtension() const noexcept { return m_strExtension; }
    const String& getSubpath() const noexcept { return m_strSubpath; }
    String getNameExt() const { return m_strName + m_strExtension; }
    FileTypeHandle getType() const noexcept { return m_type; }
    eMode getMode() const noexcept { return m_eMode; }
    bool isEmpty() const noexcept { return m_eMode == kEmpty; }
    bool isFile() const noexcept { return m_eMode == kFile; }
    bool isFolder() const noexcept { return m_eMode == kFolder; }
    bool isVolume() const noexcept { return m_eMode == kVolume; }
    // A file without a volume or folder path (a relative one).
    bool isIncomplete() const noexcept { return m_eMode == kFile && (m_strVolume.empty() || m_strPath.empty()); }

    // Replaces the folder part and parses the result again; a file keeps its name, an empty
    // name or a volume becomes a folder. False (and no change) for invalid text.
    bool setPath(const String& path, eWithVolume withVolume = kWithVolume);
    // Makes the name a file in the current folder; the type of a former folder or volume is
    // forgotten, a former subpath dropped. Names holding "/" or a 0 unit are refused.
    bool setName(const String& name, eWithExtension withExtension = kWithExtension);
    // Only for files. The dot may be left out; the empty text removes the extension.
    bool setExtension(const String& extension);
    // setName with the extension in the text, then optionally the type from that extension.
    bool setNameExt(const String& nameWithExtension, bool determineType = false);
    void setType(FileTypeHandle type) noexcept { m_type = type; }

    // The folder that holds this item; false for the root, an empty or a relative name.
    bool getParent(FileName& parent) const;

    // The POSIX path in UTF-8, without the container subpath; folders keep their trailing
    // "/". With `resolve`, the canonical path of the existing item (symbolic links and "."
    // and ".." resolved). Empty on failure.
    std::string getSystemPath(bool resolve = false) const;

    // Canonical form of a path text: runs of "/" become one; folders and volumes end in "/",
    // files do not.
    static void normalize(String& path, eMode mode);
    // Splits at the first "<" of the last component: returns the container's path and
    // stores the subpath (beginning with "<", or empty when there is none).
    static String stripSubpath(const String& path, String& subpath);

private:
    friend class FileSearch;

    bool parse(const String& path, bool lenient, const MountTable::tMountPoints& mountPoints);
    void rebuildFullPath();

    String m_strFull;
    String m_strVolume;
    String m_strPath;
    String m_strName;
    String m_strExtension;
    String m_strSubpath;
    FileTypeHandle m_type = nullptr;
    eMode m_eMode = kEmpty;
};

} // namespace KV::GP
