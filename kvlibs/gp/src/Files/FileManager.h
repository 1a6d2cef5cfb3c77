#pragma once
// Questions to the file system and the well-known folders of the user and the program.
//
// The well-known folders on Linux:
// - home: $HOME (when absolute), else the password database;
// - documents, music, pictures: the desktop's user-dirs settings, else ~/Documents,
//   ~/Music, ~/Pictures;
// - common documents (data shared by all users of the machine): /usr/local/share;
// - shared program files (the user's application-support folder): $XDG_DATA_HOME, else
//   ~/.local/share;
// - program files (where applications are installed as folders): /opt.
// With `createVendorFolder`, the maker's folder and then `subfolder` are appended and every
// missing level is made; without it `subfolder` is not used. A subfolder must be relative
// and must not climb out with "..".

#include "gp/src/Files/FileName.h"

#include <cstdint>

namespace KV::GP {

struct FileManager
{
    static bool existsFile(const FileName& name);
    static bool existsDir(const FileName& name);
    // 0 when the size cannot be determined.
    static std::uint64_t getFileSize(const FileName& name);
    // Only for a file name of a known type. True at once when the file exists; otherwise
    // creates it empty, never replacing anything.
    static bool createFile(const FileName& name);

    static bool getUserHomeDir(FileName& folder);
    static bool getUserDocumentsDir(FileName& folder, bool createVendorFolder = false,
                                    const String& subfolder = String());
    static bool getUserMusicDir(FileName& folder, bool createVendorFolder = false, const String& subfolder = String());
    static bool getUserPicturesDir(FileName& folder, bool createVendorFolder = false,
                                   const String& subfolder = String());
    static bool getCommonDocumentsDir(FileName& folder, bool createVendorFolder = false,
                                      const String& subfolder = String());
    static bool getSharedProgramFilesDir(FileName& folder, bool createVendorFolder = false,
                                         const String& subfolder = String());
    static bool getProgramFilesDir(FileName& folder, bool createVendorFolder = false,
                                   const String& subfolder = String());

    // The folder that holds the running executable (the application's "bundle").
    static bool getBundleDir(FileName& folder);
    // "Resources/" inside the bundle.
    static bool getResourcesDir(FileName& folder);
    // "Documentation/" beside the bundle, in the folder that contains it.
    static bool getDocumentationDir(FileName& folder);
};

} // namespace KV::GP
