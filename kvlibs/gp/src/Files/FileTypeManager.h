#pragma once
// The table of known file types (display names, extensions, four-character type codes) and
// of type groups. The sixteen standard types and four standard groups always exist, so a
// FileName can mark folders and volumes even before the library has started; `init` and
// `deInit` bracket the types that callers register themselves.

#include "gp/src/Strings/String.h"

#include <cstdint>
#include <vector>

namespace KV::GP {

class FileName;

class FileTypeManager
{
public:
    struct tType
    {
        String pluralName;
        String singularName;
        std::vector<String> extensions;       // without the dot; "*" matches no extension lookup
        std::vector<std::uint32_t> typeCodes; // four characters packed big-endian
        unsigned int index = 0;               // position in the standard table, or in registration order
        unsigned int registration = 0;        // 0 for the standard types
    };
    using FileTypeHandle = const tType*; // null: not determined

    struct tGroup
    {
        String pluralName;
        String singularName;
        std::vector<FileTypeHandle> members;
        unsigned int registration = 0;
    };
    using FileGroupHandle = const tGroup*;

    using RegistrationHandle = unsigned int; // 0: none
    static constexpr RegistrationHandle kNoRegistration = 0;

    enum eStdFileType
    {
        kFileTypeUnknown = 0,
        kFileTypeDirectory = 1,
        kFileTypeVolume = 2,
        kFileTypeWAV = 3,
        kFileTypeAIFF = 4,
        kFileTypeSD2 = 5,
        kFileTypeMIDI = 6,
        kFileTypeExecutable = 7,
        kFileTypeDynamicLibrary = 8,
        kFileTypeGIF = 9,
        kFileTypeBitmap = 10,
        kFileTypePicture = 11,
        kFileTypeJPEG = 12,
        kFileTypePNG = 13,
        kFileTypeTrueTypeFont = 14,
        kFileTypeXML = 15,
        kNumStdFileTypes = 16,
    };

    enum eStdFileGroup
    {
        kFileGroupAudio = 0,
        kFileGroupSample = 1,
        kFileGroupBitmap = 2,
        kFileGroupMidi = 3,
        kNumStdFileGroups = 4,
    };

    static constexpr std::uint32_t makeTypeCode(const char (&code)[5])
    {
        return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
               (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
    }

    // Counted: the last deInit drops every type and group registered since.
    static bool init();
    static void deInit();

    // A registration collects types and groups that are later dropped together.
    static RegistrationHandle beginRegister();
    static bool endRegister(RegistrationHandle registration);
    // Null when the registration is not open. Extensions may be given with or without the dot.
    static FileTypeHandle registerType(RegistrationHandle registration, const String& singularName,
                                       const String& pluralName, const std::vector<String>& extensions,
                                       const std::vector<std::uint32_t>& typeCodes);
    static FileGroupHandle registerGroup(RegistrationHandle registration, const String& singularName,
                                         const String& pluralName, const std::vector<FileTypeHandle>& members = {});
    // Handles of the registration's types and groups are invalid afterwards.
    static bool unregister(RegistrationHandle registration);

    static FileTypeHandle getStdType(eStdFileType type);
    static FileGroupHandle getStdGroup(eStdFileGroup group);
    // Case-insensitive; a leading dot is ignored. The one type that lists the extension, else
    // the "Unknown" type.
    static FileTypeHandle getUniqueTypeForExtension(const String& extension);
    static FileTypeHandle getUniqueTypeForMacMagic(std::uint32_t typeCode);
    static bool isTypeInGroup(FileTypeHandle type, FileGroupHandle group);
    // A type that is determined and is not "Unknown".
    static bool isKnownType(FileTypeHandle type);
    // Folders get the directory type, volumes the volume type, files the type of their
    // extension. Returns the type set on the name; null for an empty name.
    static FileTypeHandle determineType(FileName& name);
};

using FileTypeHandle = FileTypeManager::FileTypeHandle;
using FileGroupHandle = FileTypeManager::FileGroupHandle;

} // namespace KV::GP
