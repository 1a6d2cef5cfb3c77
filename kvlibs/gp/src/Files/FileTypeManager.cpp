/*
 * Keeps two sets of file types: a fixed standard table built once on first use, and a locked
 * registry of types and groups that callers add under registration numbers. Lookups by extension
 * or type code walk the standard types and then the registered ones under the registry lock, and
 * return the single match or else the Unknown type. The registry owns registered entries through
 * unique_ptr, so their handles stay valid while the vectors grow, until unregister or the last
 * deInit destroys them.
 */
#include "gp/src/Files/FileTypeManager.h"

#include "gp/src/Files/FileName.h"
#include "gp/src/Files/LibraryText.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace KV::GP {

namespace {

// Rows are written in eStdFileType order, because a row's position becomes both the type's slot
// and its index.
struct tStdTypeRow
{
    const WChar* plural;
    const WChar* singular;
    std::vector<const WChar*> extensions;
    std::vector<std::uint32_t> codes;
};

constexpr std::uint32_t kAnyCode = FileTypeManager::makeTypeCode("????");

struct tStdTable
{
    // Display names pass through libText here, so the translation in effect when the table is
    // first used is the one kept.
    tStdTable()
    {
        const tStdTypeRow rows[FileTypeManager::kNumStdFileTypes] = {
            {u"All Files", u"Unknown", {u"*"}, {kAnyCode}},
            {u"Directories", u"Directory", {u"*"}, {kAnyCode}},
            {u"Volumes", u"Volume", {u"*"}, {kAnyCode}},
            {u"WAV Files",
             u"WAV File",
             {u"wav"},
             {FileTypeManager::makeTypeCode("WAVE"), FileTypeManager::makeTypeCode("WAV "),
              FileTypeManager::makeTypeCode(".WAV")}},
            {u"AIFF Files", u"AIFF File", {u"aif", u"aiff"}, {FileTypeManager::makeTypeCode("AIFF")}},
            {u"SD2 Files", u"SD2 File", {u"sd2"}, {FileTypeManager::makeTypeCode("Sd2f")}},
            {u"MIDI Files", u"MIDI File", {u"mid"}, {FileTypeManager::makeTypeCode("Midi")}},
            {u"Executable Files", u"Executable File", {u"app"}, {FileTypeManager::makeTypeCode("APPL")}},
            {u"Dynamic Link Libraries", u"Dynamic Link Library", {u"dylib"}, {FileTypeManager::makeTypeCode("BNDL")}},
            {u"GIF Files", u"GIF File", {u"gif"}, {FileTypeManager::makeTypeCode("GIF ")}},
            {u"Bitmap Files", u"Bitmap File", {u"bmp"}, {FileTypeManager::makeTypeCode("BMPf")}},
            {u"Picture Files", u"Picture File", {u"pic"}, {FileTypeManager::makeTypeCode("PICT")}},
            {u"JPEG Files",
             u"JPEG File",
             {u"jpeg", u"jpg", u"jpe", u"jfif", u"jif"},
             {FileTypeManager::makeTypeCode("JPEG")}},
            {u"PNG Files", u"PNG File", {u"png"}, {FileTypeManager::makeTypeCode("PNGf")}},
            {u"True Type Fonts", u"True Type Font", {u"ttf"}, {FileTypeManager::makeTypeCode("tfil")}},
            {u"XML Files", u"XML File", {u"xml"}, {kAnyCode}},
        };
        for (unsigned int i = 0; i < FileTypeManager::kNumStdFileTypes; ++i) {
            tType& type = types[i];
            type.pluralName = libText(rows[i].plural);
            type.singularName = libText(rows[i].singular);
            for (const WChar* ext : rows[i].extensions)
                type.extensions.emplace_back(ext);
            type.typeCodes = rows[i].codes;
            type.index = i;
        }

        using T = FileTypeManager;
        // The Audio and Sample groups get the same three members; every standard member points
        // into this table, which lives as long as the static table.
        const FileTypeHandle audio[] = {&types[T::kFileTypeWAV], &types[T::kFileTypeAIFF], &types[T::kFileTypeSD2]};
        const FileTypeHandle bitmap[] = {&types[T::kFileTypeGIF], &types[T::kFileTypeBitmap],
                                         &types[T::kFileTypePicture], &types[T::kFileTypeJPEG],
                                         &types[T::kFileTypePNG]};
        groups[T::kFileGroupAudio] = {
            libText(u"Audio Files"), libText(u"Audio File"), {std::begin(audio), std::end(audio)}, 0};
        groups[T::kFileGroupSample] = {
            libText(u"Sample Files"), libText(u"Sample File"), {std::begin(audio), std::end(audio)}, 0};
        groups[T::kFileGroupBitmap] = {
            libText(u"Bitmap Files"), libText(u"Bitmap File"), {std::begin(bitmap), std::end(bitmap)}, 0};
        groups[T::kFileGroupMidi] = {
            libText(u"Midi Sequences"), libText(u"Midi Sequence"), {&types[T::kFileTypeMIDI]}, 0};
    }

    using tType = FileTypeManager::tType;
    tType types[FileTypeManager::kNumStdFileTypes];
    FileTypeManager::tGroup groups[FileTypeManager::kNumStdFileGroups];
};

const tStdTable& stdTable()
{
    // Built on the first call; C++ initialises this static only once, even when several threads
    // call at the same time.
    static const tStdTable s_table;
    return s_table;
}

// Types and groups registered by callers, with the registrations still open.
struct tRegistry
{
    std::mutex lock;
    // Counts the init calls that no deInit has matched yet.
    unsigned int initCount = 0;
    // Starts at 1 because 0 is kNoRegistration.
    unsigned int nextRegistration = 1;
    // Registered types are numbered after the sixteen standard ones; clear does not reset this
    // counter, so an index is never handed out twice.
    unsigned int nextTypeIndex = FileTypeManager::kNumStdFileTypes;
    // Registrations that still accept registerType and registerGroup; endRegister removes them
    // from this list.
    std::vector<unsigned int> openRegistrations;
    // Registrations that unregister still accepts; only unregister or clear removes them.
    std::vector<unsigned int> liveRegistrations;
    std::vector<std::unique_ptr<FileTypeManager::tType>> types;
    std::vector<std::unique_ptr<FileTypeManager::tGroup>> groups;

    bool isOpen(unsigned int r) const
    {
        return std::find(openRegistrations.begin(), openRegistrations.end(), r) != openRegistrations.end();
    }
    void clear()
    {
        openRegistrations.clear();
        liveRegistrations.clear();
        types.clear();
        groups.clear();
    }
};

tRegistry& registry()
{
    static tRegistry s_registry;
    return s_registry;
}

// ".wav" becomes "wav"; only one leading dot is removed, so "..x" gives ".x".
String withoutDot(const String& extension)
{
    String result = extension;
    if (!result.empty() && result[0] == u'.')
        result.removeFirst(1);
    return result;
}

// Calls `visit` for every type, standard ones first; the caller holds the registry lock.
template <class Visit>
void forEachType(tRegistry& reg, Visit&& visit)
{
    for (const auto& type : stdTable().types)
        visit(&type);
    for (const auto& type : reg.types)
        visit(type.get());
}

} // namespace

bool FileTypeManager::init()
{
    // Builds the standard table now, so it exists before any lookup.
    stdTable();
    tRegistry& reg = registry();
    std::lock_guard guard(reg.lock);
    ++reg.initCount;
    return true;
}

void FileTypeManager::deInit()
{
    tRegistry& reg = registry();
    std::lock_guard guard(reg.lock);
    // A deInit with no matching init does nothing, so the count cannot wrap.
    if (reg.initCount == 0)
        return;
    // Only the last deInit drops the registered types and groups; their handles dangle afterwards.
    if (--reg.initCount == 0)
        reg.clear();
}

FileTypeManager::RegistrationHandle FileTypeManager::beginRegister()
{
    tRegistry& reg = registry();
    std::lock_guard guard(reg.lock);
    const unsigned int r = reg.nextRegistration++;
    // When the counter wraps to 0 it restarts at 1, so kNoRegistration is never handed out.
    if (reg.nextRegistration == kNoRegistration)
        reg.nextRegistration = 1;
    reg.openRegistrations.push_back(r);
    reg.liveRegistrations.push_back(r);
    return r;
}

bool FileTypeManager::endRegister(RegistrationHandle registration)
{
    tRegistry& reg = registry();
    std::lock_guard guard(reg.lock);
    auto it = std::find(reg.openRegistrations.begin(), reg.openRegistrations.end(), registration);
    if (it == reg.openRegistrations.end())
        return false;
    // Closing keeps the registration live: its types stay, and unregister can still remove them.
    reg.openRegistrations.erase(it);
    return true;
}

FileTypeHandle FileTypeManager::registerType(RegistrationHandle registration, const String& singularName,
                                             const String& pluralName, const std::vector<String>& extensions,
                                             const std::vector<std::uint32_t>& typeCodes)
{
    tRegistry& reg = registry();
    std::lock_guard guard(reg.lock);
    if (!reg.isOpen(registration))
        return nullptr;
    auto type = std::make_unique<tType>();
    type->singularName = singularName;
    type->pluralName = pluralName;
    for (const String& ext : extensions) {
        // Dots are stripped and empty results such as "" or "." are dropped, so stored extensions
        // compare directly with withoutDot of a lookup.
        String bare = withoutDot(ext);
        if (!bare.empty())
            type->extensions.push_back(std::move(bare));
    }
    type->typeCodes = typeCodes;
    type->index = reg.nextTypeIndex++;
    type->registration = registration;
    reg.types.push_back(std::move(type));
    // The handle points at the heap object, which does not move when the vector reallocates.
    return reg.types.back().get();
}

FileGroupHandle FileTypeManager::registerGroup(RegistrationHandle registration, const String& singularName,
                                               const String& pluralName, const std::vector<FileTypeHandle>& members)
{
    tRegistry& reg = registry();
    std::lock_guard guard(reg.lock);
    if (!reg.isOpen(registration))
        return nullptr;
    auto group = std::make_unique<tGroup>();
    group->singularName = singularName;
    group->pluralName = pluralName;
    // Null handles are dropped; members may come from the standard table or from any registration.
    for (FileTypeHandle member : members)
        if (member)
            group->members.push_back(member);
    group->registration = registration;
    reg.groups.push_back(std::move(group));
    return reg.groups.back().get();
}

bool FileTypeManager::unregister(RegistrationHandle registration)
{
    tRegistry& reg = registry();
    std::lock_guard guard(reg.lock);
    auto live = std::find(reg.liveRegistrations.begin(), reg.liveRegistrations.end(), registration);
    // A registration of 0, an unknown one, or one already unregistered gives false.
    if (registration == kNoRegistration || live == reg.liveRegistrations.end())
        return false;
    reg.liveRegistrations.erase(live);
    std::erase(reg.openRegistrations, registration);

    // Groups of other registrations must not keep pointers to the types about to go.
    for (auto& group : reg.groups)
        std::erase_if(group->members, [&](FileTypeHandle t) { return t->registration == registration; });
    std::erase_if(reg.groups, [&](const auto& g) { return g->registration == registration; });
    // Types are destroyed last, because the pruning above reads each member's registration field.
    std::erase_if(reg.types, [&](const auto& t) { return t->registration == registration; });
    return true;
}

FileTypeHandle FileTypeManager::getStdType(eStdFileType type)
{
    // Out-of-range values, negative ones included, give null.
    if (type < 0 || type >= kNumStdFileTypes)
        return nullptr;
    return &stdTable().types[type];
}

FileGroupHandle FileTypeManager::getStdGroup(eStdFileGroup group)
{
    if (group < 0 || group >= kNumStdFileGroups)
        return nullptr;
    return &stdTable().groups[group];
}

FileTypeHandle FileTypeManager::getUniqueTypeForExtension(const String& extension)
{
    const String bare = withoutDot(extension);
    FileTypeHandle found = nullptr;
    bool unique = true;
    // An empty extension, with or without its dot, matches nothing and gives Unknown.
    if (!bare.empty()) {
        tRegistry& reg = registry();
        std::lock_guard guard(reg.lock);
        forEachType(reg, [&](FileTypeHandle type) {
            for (const String& ext : type->extensions) {
                // The "*" entries of Unknown, Directory and Volume are skipped. The comparison
                // ignores case, so "JPG" finds the JPEG type.
                if (ext.view() == u"*" || wstrcmpc(ext.c_str(), bare.c_str(), false) != 0)
                    continue;
                // A second type that lists the same extension, such as a registered type with
                // "wav", makes the result Unknown; the break visits each type's list only up to
                // its first match.
                if (found && found != type)
                    unique = false;
                found = type;
                break;
            }
        });
    }
    if (!found || !unique)
        return getStdType(kFileTypeUnknown);
    return found;
}

FileTypeHandle FileTypeManager::getUniqueTypeForMacMagic(std::uint32_t typeCode)
{
    FileTypeHandle found = nullptr;
    bool unique = true;
    tRegistry& reg = registry();
    {
        std::lock_guard guard(reg.lock);
        forEachType(reg, [&](FileTypeHandle type) {
            if (std::find(type->typeCodes.begin(), type->typeCodes.end(), typeCode) == type->typeCodes.end())
                return;
            if (found)
                unique = false;
            found = type;
        });
    }
    if (!found || !unique)
        return getStdType(kFileTypeUnknown);
    return found;
}

bool FileTypeManager::isTypeInGroup(FileTypeHandle type, FileGroupHandle group)
{
    if (!type || !group)
        return false;
    tRegistry& reg = registry();
    std::lock_guard guard(reg.lock);
    // Locked because unregister edits the members of registered groups.
    return std::find(group->members.begin(), group->members.end(), type) != group->members.end();
}

bool FileTypeManager::isKnownType(FileTypeHandle type)
{
    // Null and Unknown are not known; every other standard or registered type is.
    return type && type != getStdType(kFileTypeUnknown);
}

FileTypeHandle FileTypeManager::determineType(FileName& name)
{
    FileTypeHandle type = nullptr;
    switch (name.getMode()) {
    case FileName::kEmpty:
        // An empty name is left untouched and gives null.
        return nullptr;
    case FileName::kFolder:
        type = getStdType(kFileTypeDirectory);
        break;
    case FileName::kVolume:
        type = getStdType(kFileTypeVolume);
        break;
    case FileName::kFile:
        // An unknown or ambiguous extension gives the Unknown type, not null.
        type = getUniqueTypeForExtension(name.getExtension());
        break;
    }
    // Stored on the name, so later getType calls return it without another lookup.
    name.setType(type);
    return type;
}

} // namespace KV::GP
