// The install rules run into a temporary DESTDIR, as `make install DESTDIR=...` runs them:
// the files land where the freedesktop conventions put them, the desktop's own validators
// accept the entry and the metainfo, and the installed program started through its launcher
// finds its resources.

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <signal.h>
#include <string>
#include <vector>

namespace KV::Test {
namespace {

namespace fs = std::filesystem;

// The application id names the desktop entry, the metainfo file and every icon file, and the
// entry's Icon key must equal it.
const std::string kId = "com.velmora.CorvidDeckPanel";

// Exit status and the text of one finished child; status stays -1 until run fills it in.
struct tRun
{
    int status = -1;
    std::string output;
};
// Sends both stdout and stderr to the one file run.out in the given folder, waits for the exit
// status and then reads that file back, so output holds whatever either stream wrote.
tRun run(const TempFolder& dir, const std::string& program, std::vector<std::string> args,
         ChildEnvironment environment = {})
{
    ChildProcess child(program, std::move(args),
                       {.out = dir.dir() / "run.out", .err = dir.dir() / "run.out", .environment = environment});
    tRun result;
    result.status = child.waitExit();
    result.output = readFile(dir.dir() / "run.out");
    return result;
}

// Width and height from a PNG's header chunk, or 0 when the file is no PNG.
std::uint32_t pngSide(const fs::path& file, int which)
{
    const std::string bytes = readFile(file);
    // Width and height sit at bytes 16 to 23, in the IHDR chunk right after the 8-byte signature,
    // so a shorter file is refused; only the letters PNG after the signature's first byte are
    // checked.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return 0;
    // which 0 reads the width at offset 16, which 1 the height at offset 20.
    const std::size_t at = 16 + std::size_t(which) * 4;
    std::uint32_t v = 0;
    // The four bytes are big-endian: 00 00 01 00 gives 256.
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The install runs once for the whole suite into one staging folder, and every test only reads
// what it left there.
class InstallTest : public ::testing::Test
{
protected:
    // DESTDIR goes into the child's environment, so cmake --install stages under the stage folder
    // instead of the real prefix; a failed install is not asserted here but in SetUp, so every
    // test reports it together with cmake's output.
    static void SetUpTestSuite()
    {
        s_dir = new TempFolder;
        ChildEnvironment env;
        env.add("DESTDIR=" + s_dir->path("stage"));
        s_install = new tRun(run(*s_dir, KV_CMAKE_COMMAND, {"--install", KV_BUILD_DIR}, env));
    }
    static void TearDownTestSuite()
    {
        // Deleted in the reverse order of creation.
        delete s_install;
        delete s_dir;
    }
    // A failed install stops each test at once instead of letting it fail on missing files.
    void SetUp() override { ASSERT_EQ(s_install->status, 0) << s_install->output; }

    // The prefix is made relative before joining because joining an absolute path would replace
    // the stage folder: a prefix of /usr/local gives <stage>/usr/local.
    static fs::path prefix() { return fs::path(s_dir->path("stage")) / fs::path(KV_INSTALL_PREFIX).relative_path(); }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite, so the folder and the install
    // result outlive every single test.
    static TempFolder* s_dir;
    static tRun* s_install;
};
TempFolder* InstallTest::s_dir = nullptr;
tRun* InstallTest::s_install = nullptr;

TEST_F(InstallTest, LaysOutTheFreedesktopTree)
{
    const fs::path p = prefix();
    const fs::path app = p / "lib/corvid-deck-panel";
    for (const fs::path& file :
         {app / "CorvidDeckPanel/corvid-deck-panel", app / "CorvidDeckPanel/Resources/stylesheets/DefaultStyles.txt",
          app / "CorvidDeckPanel/Resources/fonts/DejaVuSans.ttf",
          app / "Documentation/Corvid Deck Control Panel Manual.pdf", p / "share/applications" / (kId + ".desktop"),
          p / "share/metainfo" / (kId + ".metainfo.xml"), p / "lib/udev/rules.d/70-corvid-deck.rules"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;

    // The launcher is a relative link, so it also works from the staging folder.
    const fs::path launcher = p / "bin/corvid-deck-panel";
    // Asserted, because the checks below follow the link and mean nothing if the launcher is a
    // plain file.
    ASSERT_TRUE(fs::is_symlink(launcher));
    EXPECT_TRUE(fs::read_symlink(launcher).is_relative());
    // canonical resolves every link on both sides, so this holds whether the launcher points at
    // the binary directly or through further links.
    EXPECT_EQ(fs::canonical(launcher), fs::canonical(app / "CorvidDeckPanel/corvid-deck-panel"));
    // status follows the link, so these are the target's permissions: everyone may run it.
    EXPECT_EQ(fs::status(launcher).permissions() & fs::perms::others_exec, fs::perms::others_exec);

    // Each hicolor size folder needs an icon whose header states exactly that size, for example
    // 48x48/apps holds a 48 by 48 picture; a missing or non-PNG file reads as 0 and fails both
    // checks.
    for (std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string side = std::to_string(size);
        const fs::path icon = p / "share/icons/hicolor" / (side + "x" + side) / "apps" / (kId + ".png");
        EXPECT_EQ(pngSide(icon, 0), size) << icon;
        EXPECT_EQ(pngSide(icon, 1), size) << icon;
    }
}

TEST_F(InstallTest, DesktopEntryAndMetainfoValidateAndTheEntryStartsTheLauncher)
{
    const fs::path desktop = prefix() / "share/applications" / (kId + ".desktop");
    const tRun entry = run(*s_dir, KV_DESKTOP_FILE_VALIDATE, {desktop.string()});
    // Exit 0 alone is not enough: the validator must also print nothing, so warnings fail the test
    // too.
    EXPECT_EQ(entry.status, 0) << entry.output;
    EXPECT_EQ(entry.output, "");
    // --no-net keeps the metainfo check offline; only its exit status is checked.
    const tRun meta = run(*s_dir, KV_APPSTREAMCLI,
                          {"validate", "--no-net", (prefix() / "share/metainfo" / (kId + ".metainfo.xml")).string()});
    EXPECT_EQ(meta.status, 0) << meta.output;

    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(file, desktop.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
    gchar* icon = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr);
    ASSERT_NE(exec, nullptr);
    gchar** argv = nullptr;
    // Exec is split by shell quoting rules; its first word must be the launcher under the real
    // prefix, so DESTDIR must not leak into the installed entry.
    ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr));
    EXPECT_EQ(std::string(argv[0]), std::string(KV_INSTALL_PREFIX) + "/bin/corvid-deck-panel");
    // A missing Icon key compares as empty and fails instead of crashing.
    EXPECT_EQ(std::string(icon != nullptr ? icon : ""), kId);
    g_strfreev(argv);
    g_free(exec);
    g_free(icon);
    g_key_file_free(file);
}

// Started from the staged tree through the launcher link, the program finds its bundle from
// /proc/self/exe: the style sheet loads (a missing one is reported) and it reaches its loop.
TEST_F(InstallTest, InstalledProgramStartsAndFindsItsResources)
{
    const fs::path err = s_dir->dir() / "program.err";
    ChildEnvironment env;
    // These options only matter in a sanitizer build.
    env.append("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
    env.append("LSAN_OPTIONS", "suppressions=" KV_APP_LSAN_SUPPRESSIONS);
    ChildProcess program((prefix() / "bin/corvid-deck-panel").string(), {"--verbose"},
                         {.out = s_dir->dir() / "program.out", .err = err, .environment = env});
    ASSERT_GT(program.pid(), 0);
    const auto running = [&] { return readFile(err).find("loop: running") != std::string::npos; };
    // Polls the error file every 20 ms, for at most 30 s.
    ASSERT_TRUE(waitFor(running, std::chrono::seconds(30), std::chrono::milliseconds(20))) << readFile(err);
    // The program has to end in good order on SIGTERM and exit with 0.
    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.waitExit(std::chrono::seconds(30), std::chrono::milliseconds(20)), 0) << readFile(err);
    const std::string text = readFile(err);
    EXPECT_NE(text.find("application: style sheet"), std::string::npos) << text;
    EXPECT_EQ(text.find("not found"), std::string::npos) << text;
}

// What `make uninstall` runs: every installed file goes, and so do the application's own
// folders; folders other programs share (bin, share/applications, the icon theme) stay.
TEST(Uninstall, RemovesEveryInstalledFileAndOnlyOurOwnFolders)
{
    // A folder of its own, since uninstalling must not disturb the staged tree the other tests
    // share.
    TempFolder dir;
    ChildEnvironment env;
    env.add("DESTDIR=" + dir.path("stage"));
    const tRun install = run(dir, KV_CMAKE_COMMAND, {"--install", KV_BUILD_DIR}, env);
    ASSERT_EQ(install.status, 0) << install.output;
    const std::string manifest = dir.path("installed-files.txt");
    // Copied out of the build folder because the uninstall deletes the manifest it is given, as
    // the last check shows.
    fs::copy_file(fs::path(KV_BUILD_DIR) / "install_manifest.txt", manifest);
    // Something of another program's in a shared folder.
    const fs::path prefix = fs::path(dir.path("stage")) / fs::path(KV_INSTALL_PREFIX).relative_path();
    // writeFile takes a path relative to the folder's root.
    dir.writeFile(fs::relative(prefix / "bin/other-program", dir.root()).string(), "x");

    ChildEnvironment uninstallEnv;
    uninstallEnv.add("DESTDIR=" + dir.path("stage"));
    // The -D value comes before -P, as cmake only passes definitions given ahead of the script.
    const tRun uninstall = run(dir, KV_CMAKE_COMMAND,
                               {"-DMANIFEST=" + manifest, "-P", KV_SOURCE_DIR "/cmake/Uninstall.cmake"}, uninstallEnv);
    ASSERT_EQ(uninstall.status, 0) << uninstall.output;

    std::vector<std::string> left;
    // Directories count only when they are symlinks, so left lists files and links; the foreign
    // file must be all that stays.
    for (const auto& item : fs::recursive_directory_iterator(dir.path("stage")))
        if (!item.is_directory() || item.is_symlink())
            left.push_back(item.path().string());
    EXPECT_EQ(left, std::vector<std::string>{(prefix / "bin/other-program").string()});
    EXPECT_FALSE(fs::exists(prefix / "lib/corvid-deck-panel"));
    EXPECT_TRUE(fs::is_directory(prefix / "share/applications"));
    EXPECT_FALSE(fs::exists(manifest));
}

} // namespace
} // namespace KV::Test
