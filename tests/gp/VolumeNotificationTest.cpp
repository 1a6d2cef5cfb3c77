/*
 * Tests how mounts become volumes and notifications. classify turns a mount entry's file system
 * type and device numbers, looked up in a fake sysfs, into volume flags. Mount tables in the
 * kernel's mountinfo text format are diffed by dispatchMountTableChange into arrived and removed
 * calls on registered listeners, and listVolumes parses the same text. The last test makes a real
 * bind mount in a forked child with its own mount namespace. It then pumps the GLib main context
 * until both the raw and the VolumeManager listeners have seen the mount come and go.
 */
#include "gp/src/Notifications/DeviceNotification.h"
#include "gp/src/Notifications/VolumeManager.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using KV::GP::DeviceNotification;
using KV::GP::DeviceNotificationListener;
using KV::GP::MountTable;
using KV::GP::VolumeInfo;
using KV::GP::VolumeManager;

namespace {

// Builds one mountinfo line: mount id, parent id 1, major:minor, root, mount point, options, an
// optional field, the "-" separator, type, source and super options. For example, line(40, "8:17",
// "/media/x", "vfat", "/dev/sdb1") gives "40 1 8:17 / /media/x rw,relatime shared:1 - vfat
// /dev/sdb1 rw". The mount point is copied as given, escapes and all.
std::string line(unsigned id, const char* device, const char* mountPoint, const char* type, const char* source)
{
    return std::to_string(id) + " 1 " + device + " / " + mountPoint + " rw,relatime shared:1 - " + type + " " + source +
           " rw\n";
}

// Only type and device numbers vary between cases; the mount point is fixed.
MountTable::tMountEntry entry(const char* type, unsigned major, unsigned minor)
{
    MountTable::tMountEntry e;
    e.fileSystemType = type;
    e.major = major;
    e.minor = minor;
    e.mountPoint = "/media/x";
    return e;
}

TEST(VolumeNotificationTest, KindsFollowTheFileSystemTypeAndTheMedium)
{
    // A sysfs as the kernel lays it out: a USB stick's partition, a fixed disk's partition,
    // a whole removable card and an optical drive.
    KV::Test::TempFolder sys;
    namespace fs = std::filesystem;
    const fs::path devices = sys.dir() / "devices/pci0000:00";
    for (const char* dir : {"sdb/sdb1", "sda/sda1", "mmcblk0", "sr0"})
        fs::create_directories(devices / dir);
    // The removable flag sits on the whole disk, while each partition has a partition file; the
    // cases expect sdb1 to count as removable and sda1 not.
    sys.writeFile("devices/pci0000:00/sdb/removable", "1\n");
    sys.writeFile("devices/pci0000:00/sdb/sdb1/partition", "1\n");
    sys.writeFile("devices/pci0000:00/sda/removable", "0\n");
    sys.writeFile("devices/pci0000:00/sda/sda1/partition", "1\n");
    sys.writeFile("devices/pci0000:00/mmcblk0/removable", "1\n");
    sys.writeFile("devices/pci0000:00/sr0/removable", "1\n");
    fs::create_directories(sys.dir() / "dev/block");
    // The dev/block/<major>:<minor> links resolve to the device directories as in the kernel's
    // sysfs; 7:0 and the 0: numbers get no link.
    fs::create_directory_symlink(devices / "sdb/sdb1", sys.dir() / "dev/block/8:17");
    fs::create_directory_symlink(devices / "sda/sda1", sys.dir() / "dev/block/8:1");
    fs::create_directory_symlink(devices / "mmcblk0", sys.dir() / "dev/block/179:0");
    fs::create_directory_symlink(devices / "sr0", sys.dir() / "dev/block/11:0");

    struct Case
    {
        MountTable::tMountEntry entry;
        std::uint32_t flags;
    };
    // udf on the optical drive is optical only, ext2 there is local and optical, and iso9660 is
    // optical even without a sysfs entry. Pseudo, overlay and FUSE types get no flags.
    const Case cases[] = {
        {entry("vfat", 8, 17), VolumeInfo::kVolumeLocal | VolumeInfo::kVolumeRemovable},
        {entry("exfat", 179, 0), VolumeInfo::kVolumeLocal | VolumeInfo::kVolumeRemovable},
        {entry("ext4", 8, 1), VolumeInfo::kVolumeLocal},
        {entry("btrfs", 0, 45), VolumeInfo::kVolumeLocal}, // no block device behind it
        {entry("udf", 11, 0), VolumeInfo::kVolumeOptical},
        {entry("iso9660", 7, 0), VolumeInfo::kVolumeOptical},
        {entry("ext2", 11, 0), VolumeInfo::kVolumeLocal | VolumeInfo::kVolumeOptical},
        {entry("nfs4", 0, 50), VolumeInfo::kVolumeNetwork},
        {entry("cifs", 0, 51), VolumeInfo::kVolumeNetwork},
        {entry("smb3", 0, 52), VolumeInfo::kVolumeNetwork},
        {entry("tmpfs", 0, 30), 0},
        {entry("proc", 0, 4), 0},
        {entry("overlay", 0, 40), 0},
        {entry("fuse.sshfs", 0, 60), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeManager::classify(c.entry, sys.root()), c.flags)
            << c.entry.fileSystemType << " " << c.entry.major << ":" << c.entry.minor;
}

struct RecordingListener : DeviceNotificationListener
{
    // The name is looked up from the ref while the callback runs.
    void onVolumeChanged(eState state, short ref) override
    {
        events.emplace_back(state, DeviceNotification::getVolumeName(ref).toUTF8());
    }
    std::vector<std::pair<eState, std::string>> events;
};

// A table file fed through the same path as the kernel's table: one call per mount that
// came and per mount that went, and a broken line is no mount at all.
TEST(VolumeNotificationTest, TableChangesReachListenersOncePerMountAndUnmount)
{
    const std::string base = line(20, "254:0", "/", "ext4", "/dev/vda") + line(21, "0:5", "/proc", "proc", "proc");
    // The backslash-040 in the mount point is mountinfo's escape for a space; the expected names
    // show it decoded.
    const std::string stick = line(40, "8:17", "/media/dj/USB\\040STICK", "vfat", "/dev/sdb1");
    const std::string share = line(41, "0:60", "/mnt/crates", "nfs4", "nas:/crates");
    // Neither line is a mount, so neither its arrival nor its departure produces a call.
    const std::string garbage = "this is no mount line\n41 x 0:1 / /broken\n";

    RecordingListener listener;
    DeviceNotification::addListener(&listener);
    DeviceNotification::dispatchMountTableChange(base, base + stick + garbage);
    // The garbage vanishing here yields nothing; only the share arrives.
    DeviceNotification::dispatchMountTableChange(base + stick + garbage, base + stick + share);
    DeviceNotification::dispatchMountTableChange(base + stick + share, base + share);
    DeviceNotification::removeListener(&listener);
    // With the listener removed, this removal of the share is not recorded.
    DeviceNotification::dispatchMountTableChange(base + share, base);

    using S = DeviceNotificationListener;
    const std::vector<std::pair<S::eState, std::string>> expected = {
        {S::kArrived, "/media/dj/USB STICK"},
        {S::kArrived, "/mnt/crates"},
        {S::kRemoved, "/media/dj/USB STICK"},
    };
    EXPECT_EQ(listener.events, expected);

    // The list follows the table; the kernel's own table of this process lists its root.
    std::vector<std::string> names;
    // /proc classifies to no flags and the garbage to no mount, so three names remain, in the
    // order of the table.
    for (const VolumeInfo& v : VolumeManager::listVolumes(base + stick + share + garbage))
        names.push_back(v.name.toUTF8());
    EXPECT_EQ(names, (std::vector<std::string>{"/", "/media/dj/USB STICK", "/mnt/crates"}));
    EXPECT_TRUE(VolumeManager::listVolumes(base + share).size() == 2);
}

struct VolumeRecorder : VolumeManager::Listener
{
    void onVolumeChange(VolumeManager::eVolumeChange change, const VolumeInfo& volume) override
    {
        events.emplace_back(change, volume.name.toUTF8());
    }
    std::vector<std::pair<VolumeManager::eVolumeChange, std::string>> events;
};

bool listed(const std::string& name)
{
    for (const VolumeInfo& v : VolumeManager::getVolumes())
        if (v.name.toUTF8() == name)
            return true;
    return false;
}

// Runs the default main context until `done` holds, for at most about `rounds` x 10 ms.
template <class F>
bool runMainLoopUntil(F done, int rounds = 500)
{
    for (int i = 0; i < rounds && !done(); ++i) {
        // Each round drains all pending events of the default context without blocking before the
        // next check.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (!done())
            g_usleep(10000);
    }
    // The last check tells the caller whether the condition held or time ran out.
    return done();
}

// A real bind mount in a private mount namespace (a child process, so the test's own
// namespace is never touched) reaches the listeners on the main loop.
TEST(VolumeNotificationTest, ARealMountAndUnmountReachTheListenersOnTheMainLoop)
{
    KV::Test::TempFolder temp;
    std::filesystem::create_directories(temp.path("source"));
    std::filesystem::create_directories(temp.path("target"));
    // Canonical because the mount table shows resolved paths, and event names are compared with
    // this string.
    const std::string target = std::filesystem::canonical(temp.path("target")).string();
    const std::string source = temp.path("source");

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A new mount namespace, made recursively private so the bind mount never propagates back;
        // exit code 77 tells the parent to skip.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        // The notification layer starts before VolumeManager and stops after it, at the end of the
        // child.
        if (!DeviceNotification::initOS())
            ::_exit(1);
        VolumeManager::init();
        RecordingListener raw;
        VolumeRecorder volumes;
        DeviceNotification::addListener(&raw);
        VolumeManager::addListener(&volumes);
        int result = 0;
        if (listed(target))
            result |= 2;
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        // Waits for the VolumeManager event, then demands exactly one raw arrival and one mounted
        // event, both named by the target, and the target listed.
        if (!runMainLoopUntil([&] { return volumes.events.size() >= 1; }) || raw.events.size() != 1 ||
            raw.events[0] != std::make_pair(DeviceNotificationListener::kArrived, target) ||
            volumes.events[0] != std::make_pair(VolumeManager::kVolumeMounted, target) || !listed(target))
            result |= 4;
        if (::umount(target.c_str()) != 0)
            result |= 8;
        if (!runMainLoopUntil([&] { return volumes.events.size() >= 2; }) || raw.events.size() != 2 ||
            raw.events[1] != std::make_pair(DeviceNotificationListener::kRemoved, target) ||
            volumes.events[1] != std::make_pair(VolumeManager::kVolumeUnmounted, target) || listed(target))
            result |= 16;
        // Nothing more arrives once the table is quiet.
        runMainLoopUntil([] { return false; }, 20);
        if (raw.events.size() != 2 || volumes.events.size() != 2)
            result |= 32;
        VolumeManager::deInit();
        DeviceNotification::deInitOS();
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 77 is the child's code for a missing namespace or a failed bind mount.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace here; the table test covers the parsing";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bit 2: listed before the mount, 4: mount not seen, 8: umount failed, "
                                         "16: unmount not seen or still listed, 32: extra events";
}

} // namespace
