/*
 * Tests the file-system layer against real files: file kinds by extension, capped whole-file
 * reads, FileData buffers, folder listing and creation, deletion and other operations around
 * links, writability and user-name probes, command-line splitting, program launching without a
 * shell, web-address checks, atomic writes with their temp-file cleanup, and moving files aside
 * under dated names. Most tests create a fixtures::TempFolder, check that its path is non-empty,
 * and join names onto it with "/". They then check the result with std::filesystem. Several tests
 * use POSIX and Linux facilities such as /proc, mkfifo, fork, setuid and kill.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/core/FileData.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Binary mode writes the bytes unchanged, so a string with an embedded zero byte such as "a\0b"
// stays three bytes long.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Reads the whole file as bytes; a missing file yields an empty string because the stream fails at
// once.
std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Sorting makes the comparisons independent of the order in which the folder listing returns
// entries.
std::vector<std::string> Sorted(const Orvel::StringList& list) {
    std::vector<std::string> v;
    for (const Orvel::StringDynA* s : list) v.push_back(s->CStr());
    std::sort(v.begin(), v.end());
    return v;
}

// Runs fn in the current folder dir and returns to the old one.
template <typename Fn>
void InFolder(const std::string& dir, Fn fn) {
    // An ASSERT failure here returns only from InFolder, not from the calling test. Relative paths
    // used by fn resolve against dir because fn runs between the two chdir calls.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    fn();
    ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace

// The cases show the kind comes from the last extension, compared without regard to case and by
// its first three letters, so "JPEG" and "jpe" both map to 4. "a.pn" is too short and gives 0. A
// dot before a "/" or "\" belongs to a folder and is ignored. "ogg.png.wav" uses "wav" and gives
// 9.
TEST(FileKind, ByFirstThreeCharactersOfTheLastExtension) {
    const struct {
        const char* name;
        int kind;
    } cases[] = {
        {"a.png", 1},
        {"X.DDS", 2},
        {"field.PcX", 3},
        {"photo.JPEG", 4},
        {"photo.jpg", 4},
        {"photo.jpe", 4},
        {"doc.pdf", 5},
        {"song.mp3", 6},
        {"archive.tar.ogg", 7},
        {"tune.mod", 8},
        {"hit.WAV", 9},
        {"BOMB.RSS", 10},
        {"clip.MP4", 11},
        {"clip.m4v", 11},
        {"fx.pfx", 12},
        {"v.vox", 13},
        {"g.gmf", 14},
        {"mesh.obj", 15},
        {"noextension", 0},
        {"a.pn", 0},
        {"a.txt", 0},
        {"trailing.", 0},
        {"", 0},
        {nullptr, 0},
        {"dir.png/file", 0},  // the dot of a folder is not the file's extension
        {"dir\\sub.ogg\\name", 0},
        {"ogg.png.wav", 9},
    };
    // Null names are printed as "(null)" because streaming a null char pointer is undefined.
    for (const auto& c : cases) EXPECT_EQ(Orvel::FileKind(c.name), c.kind) << (c.name ? c.name : "(null)");
}

TEST(ReadFile, WholeFilesOrNothing) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    // The embedded zero byte checks that the read is binary and keeps all three bytes.
    WriteText(dir / "three.bin", std::string("a\0b", 3));
    WriteText(dir / "empty.bin", "");
    WriteText(dir / "big.bin", std::string(1000, 'x'));
    fs::create_directory(dir / "folder");
    // A named pipe: a plain blocking open for reading waits until a writer appears, so this case
    // checks that ReadFile fails instead of hanging.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);

    const struct {
        std::string path;
        size_t maxSize;
        bool ok;
        size_t size;
    } cases[] = {
        {dir / "three.bin", Orvel::kMaxReadSize, true, 3},
        {dir / "empty.bin", Orvel::kMaxReadSize, false, 0},  // an empty file fails
        {dir / "missing.bin", Orvel::kMaxReadSize, false, 0},
        {dir / "big.bin", 999, false, 0},  // above the cap
        {dir / "big.bin", 1000, true, 1000},
        {dir / "folder", Orvel::kMaxReadSize, false, 0},
        {dir / "pipe", Orvel::kMaxReadSize, false, 0},  // no writer: must not wait
    };
    for (const auto& c : cases) {
        // The output starts as {9, 9}, so a failing read must leave it empty rather than keep the
        // old bytes.
        std::vector<uint8_t> out{9, 9};
        // The size cap is inclusive: the 1000-byte file is read with a cap of 1000 and refused
        // with 999.
        EXPECT_EQ(Orvel::ReadFile(c.path.c_str(), Orvel::RootNone, out, c.maxSize), c.ok) << c.path;
        EXPECT_EQ(out.size(), c.size) << c.path;
    }
    std::vector<uint8_t> out;
    ASSERT_TRUE(Orvel::ReadFilePath((dir / "three.bin").c_str(), out));
    EXPECT_EQ(out, (std::vector<uint8_t>{'a', 0, 'b'}));
}

TEST(ReadFile, ThroughARoot) {
    // The note is written into the real documents root. If the ASSERT below fails, the test
    // returns before fs::remove and the file stays there.
    std::string docs = Orvel::PathBuilder::Instance().Root(Orvel::RootDocs).CStr();
    WriteText(docs + "note.txt", "hello");
    std::vector<uint8_t> out;
    ASSERT_TRUE(Orvel::ReadFile("note.txt", Orvel::RootDocs, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
    fs::remove(docs + "note.txt");
}

TEST(FileData, KeepsTwoZeroBytesAfterTheData) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    WriteText(dir / "Text.XML", "<a/>");
    WriteText(dir / "empty.png", "");
    // Size() is the file length while data holds two extra zero bytes, so 4 bytes of XML give a
    // buffer of 6 and Text() can be read as a C string. Kind 0 shows ".XML" is not in FileKind's
    // table. The empty ".png" still gets kind 1, so the kind comes from the name even when loading
    // fails.
    Orvel::FileData file((dir / "Text.XML").c_str(), Orvel::RootNone);
    ASSERT_TRUE(file.IsLoaded());
    EXPECT_EQ(file.Size(), 4u);
    ASSERT_EQ(file.data.size(), 6u);
    EXPECT_EQ(file.data[4], 0);
    EXPECT_EQ(file.data[5], 0);
    EXPECT_STREQ(file.Text(), "<a/>");
    EXPECT_EQ(file.kind, 0);
    EXPECT_EQ(file.path.CStr(), dir / "Text.XML");

    Orvel::FileData empty((dir / "empty.png").c_str(), Orvel::RootNone);
    EXPECT_FALSE(empty.IsLoaded());
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.kind, 1);
    EXPECT_STREQ(empty.Text(), "");
}

TEST(ListFolder, FilesNamesPathsAndRecursion) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    WriteText(dir / "a.txt", "a");
    WriteText(dir / "b.txt", "b");
    fs::create_directory(dir / "sub");
    WriteText(dir / "sub/c.txt", "c");

    // The stale entry must vanish, which shows that ListFolder empties the list before filling it.
    Orvel::StringList list;
    list.Add(new Orvel::StringDynA("stale"));
    // From the results, the third argument selects full paths instead of bare names and the fourth
    // turns on recursion.
    ASSERT_TRUE(Orvel::ListFolder(dir.path.c_str(), list, false, false));
    EXPECT_EQ(Sorted(list), (std::vector<std::string>{"a.txt", "b.txt"}));

    ASSERT_TRUE(Orvel::ListFolder(dir.path.c_str(), list, true, true));
    EXPECT_EQ(Sorted(list), (std::vector<std::string>{dir / "a.txt", dir / "b.txt", dir / "sub/c.txt"}));

    // A folder given with its final "/" gets no second one.
    ASSERT_TRUE(Orvel::ListFolder((dir.path + "/").c_str(), list, true, false));
    EXPECT_EQ(Sorted(list), (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));

    ASSERT_TRUE(Orvel::ListFolder(dir.path.c_str(), list, false, true));
    EXPECT_EQ(Sorted(list), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

    // A missing folder returns false and still leaves the list empty.
    EXPECT_FALSE(Orvel::ListFolder((dir / "missing").c_str(), list, true, true));
    EXPECT_EQ(list.Count(), 0u);
}

TEST(ListFolder, LinksToFoldersAreNotEntered) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    fs::create_directory(dir / "sub");
    WriteText(dir / "sub/c.txt", "c");
    WriteText(dir / "file.txt", "f");
    // The "up" link points back at the top folder, a loop. The expected list is finite and
    // includes link.txt but neither "up" nor "dangling".
    fs::create_directory_symlink(dir.path, dir / "sub/up");  // a loop back to the top
    fs::create_symlink(dir / "file.txt", dir / "link.txt");  // a link to a file is a file
    fs::create_symlink(dir / "nowhere", dir / "dangling");

    Orvel::StringList list;
    ASSERT_TRUE(Orvel::ListFolder(dir.path.c_str(), list, true, true));
    EXPECT_EQ(Sorted(list), (std::vector<std::string>{dir / "file.txt", dir / "link.txt", dir / "sub/c.txt"}));
}

TEST(ListFolder, DeepNestingStopsAtTheDepthCap) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    std::string p = dir.path;
    // Builds kMaxListDepth + 5 nested folders, each holding one file "f". Only kMaxListDepth of
    // those files are listed, so the deeper levels are skipped.
    for (int i = 0; i < Orvel::kMaxListDepth + 5; ++i) {
        p += "/d";
        fs::create_directory(p);
        WriteText(p + "/f", "x");
    }
    Orvel::StringList list;
    ASSERT_TRUE(Orvel::ListFolder(dir.path.c_str(), list, false, true));
    EXPECT_EQ(list.Count(), static_cast<uint32_t>(Orvel::kMaxListDepth));
}

TEST(CreateFolderFor, MakesEveryFolderOfThePath) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    // Creates the folders of every path minus its last part, with "/" or "\" as separators and
    // "./" allowed. "plain.txt" needs no folder and still succeeds; the files themselves are never
    // created.
    InFolder(dir.path, [] {
        EXPECT_TRUE(Orvel::CreateFolderFor("a/b/c.txt"));
        EXPECT_TRUE(Orvel::CreateFolderFor("x\\y\\z.txt"));
        EXPECT_TRUE(Orvel::CreateFolderFor("./dot/e.txt"));
        EXPECT_TRUE(Orvel::CreateFolderFor("plain.txt"));
    });
    EXPECT_TRUE(fs::is_directory(dir / "a"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    EXPECT_FALSE(fs::exists(dir / "a/b/c.txt"));
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));
    EXPECT_TRUE(fs::is_directory(dir / "dot"));
    EXPECT_FALSE(fs::exists(dir / "plain.txt"));

    // With a trailing "/" the whole path is a folder, and doubled slashes are accepted.
    EXPECT_TRUE(Orvel::CreateFolderFor((dir.path + "//abs//deep/").c_str()));
    EXPECT_TRUE(fs::is_directory(dir / "abs/deep"));
    // A file in the way: the folder cannot exist.
    WriteText(dir / "blocker", "x");
    // "blocker" is a file, so "blocker/inner" cannot be made and the call fails.
    EXPECT_FALSE(Orvel::CreateFolderFor((dir / "blocker/inner/f.txt").c_str()));
}

TEST(FileSystem, ReadableSizeAndDelete) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    WriteText(dir / "five.txt", "12345");
    EXPECT_TRUE(Orvel::FileReadable((dir / "five.txt").c_str()));
    EXPECT_FALSE(Orvel::FileReadable((dir / "none.txt").c_str()));
    // An empty path is not readable, and FileSize gives -1 for a missing file.
    EXPECT_FALSE(Orvel::FileReadable(""));
    EXPECT_EQ(Orvel::FileSize((dir / "five.txt").c_str()), 5);
    EXPECT_EQ(Orvel::FileSize((dir / "none.txt").c_str()), -1);
    EXPECT_TRUE(Orvel::DeleteFile((dir / "five.txt").c_str()));
    EXPECT_FALSE(fs::exists(dir / "five.txt"));
    EXPECT_FALSE(Orvel::DeleteFile((dir / "five.txt").c_str()));
    fs::create_directory(dir / "folder");
    // DeleteFile refuses a folder and leaves it in place.
    EXPECT_FALSE(Orvel::DeleteFile((dir / "folder").c_str()));
    EXPECT_TRUE(fs::exists(dir / "folder"));
}

TEST(DeleteFolder, RemovesTheTreeButNeverFollowsLinks) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    fs::create_directories(dir / "victim/a/b/c");
    WriteText(dir / "victim/top.txt", "x");
    WriteText(dir / "victim/a/b/c/deep.txt", "x");
    fs::create_directory(dir / "outside");
    WriteText(dir / "outside/keep.txt", "keep");
    // Two links inside victim point outside it. Removing the tree must delete the links and leave
    // their targets and keep.txt intact.
    fs::create_directory_symlink(dir / "outside", dir / "victim/a/link-to-outside");
    fs::create_symlink(dir / "outside/keep.txt", dir / "victim/file-link");

    EXPECT_TRUE(Orvel::DeleteFolder((dir.path + "/victim/").c_str()));
    EXPECT_FALSE(fs::exists(dir / "victim"));
    EXPECT_EQ(ReadText(dir / "outside/keep.txt"), "keep");

    // A link given as the folder is refused; its target stays.
    fs::create_directory_symlink(dir / "outside", dir / "alias");
    EXPECT_FALSE(Orvel::DeleteFolder((dir.path + "/alias/").c_str()));
    EXPECT_EQ(ReadText(dir / "outside/keep.txt"), "keep");

    // An empty path, the root, "." and ".." are refused, even written as "///".
    for (const char* bad : {"", "/", ".", "..", "///"}) EXPECT_FALSE(Orvel::DeleteFolder(bad)) << bad;
    EXPECT_FALSE(Orvel::DeleteFolder((dir / "missing").c_str()));
}

TEST(FileSystem, FolderWritable) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    EXPECT_TRUE(Orvel::FolderWritable(dir.path.c_str()));
    // The writability probe leaves nothing behind, so the folder is still empty.
    EXPECT_TRUE(fs::is_empty(dir.path));  // the probe is gone
    EXPECT_FALSE(Orvel::FolderWritable((dir / "missing").c_str()));
    // /proc is mounted read-only for new files, even for root.
    EXPECT_FALSE(Orvel::FolderWritable("/proc"));
}

TEST(FileSystem, UserNameAndProgramFile) {
    Orvel::StringDynA name;
    ASSERT_TRUE(Orvel::UserName(name));
    // getpwuid can return null when the user has no passwd entry. Without an entry, only the
    // non-empty and length checks apply.
    passwd* pw = getpwuid(geteuid());
    if (pw) {
        EXPECT_STREQ(name.CStr(), pw->pw_name);
    }
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_LE(name.Length(), 128u);

    char buffer[PATH_MAX];
    // readlink does not add a terminating zero, so one byte is kept spare and the string is built
    // from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Orvel::ProgramFile().CStr(), std::string(buffer, static_cast<size_t>(n)));
    // The test binary is expected to be named tests_core.
    EXPECT_TRUE(Orvel::ProgramFile().EndsWith("/tests_core"));
}

// The cases fix the rules. Blanks and tabs separate words. Double quotes allow backslash escapes,
// and single quotes keep everything literal. A backslash outside quotes escapes a space. Shell
// operators are plain words. Quoted text joins with adjacent text, so x"y z"w is one word. ''
// gives an empty argument. Empty, blank, unclosed and null input fails.
TEST(SplitCommandLine, SimpleQuotingRules) {
    const struct {
        const char* line;
        bool ok;
        std::vector<std::string> args;
    } cases[] = {
        {"prog a  b\tc", true, {"prog", "a", "b", "c"}},
        {"  \"two words\" x", true, {"two words", "x"}},
        {"say 'single \"kept\" $(x)'", true, {"say", "single \"kept\" $(x)"}},
        {"say \"a \\\"q\\\" b \\\\ c\"", true, {"say", "a \"q\" b \\ c"}},
        {"a\\ b", true, {"a b"}},
        {"rm -rf /; echo `id` $(id) | cat", true, {"rm", "-rf", "/;", "echo", "`id`", "$(id)", "|", "cat"}},
        {"x\"y z\"w", true, {"xy zw"}},
        {"empty ''", true, {"empty", ""}},
        {"", false, {}},
        {"   \t ", false, {}},
        {"\"unclosed", false, {}},
        {"'unclosed", false, {}},
        {nullptr, false, {}},
    };
    for (const auto& c : cases) {
        Orvel::StringList list;
        EXPECT_EQ(Orvel::SplitCommandLine(c.line, list), c.ok) << (c.line ? c.line : "(null)");
        std::vector<std::string> got;
        for (const Orvel::StringDynA* s : list) got.push_back(s->CStr());
        EXPECT_EQ(got, c.args) << (c.line ? c.line : "(null)");
    }
    std::string many;
    // The loop runs kMaxArguments + 1 times, one word too many, so the split must fail.
    for (uint32_t i = 0; i <= Orvel::kMaxArguments; ++i) many += "a ";
    Orvel::StringList list;
    EXPECT_FALSE(Orvel::SplitCommandLine(many.c_str(), list));
}

TEST(RunProgram, StartsProgramsWithoutAShell) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    // The second argument true starts the program without waiting. A program that cannot be found
    // fails in both modes, while the exit code of "false" is only seen when waiting.
    EXPECT_FALSE(Orvel::RunProgram("", false));
    EXPECT_FALSE(Orvel::RunProgram("   ", true));
    EXPECT_FALSE(Orvel::RunProgram(nullptr, false));
    EXPECT_TRUE(Orvel::RunProgram("true", false));
    EXPECT_FALSE(Orvel::RunProgram("false", false));  // exit code 1
    EXPECT_FALSE(Orvel::RunProgram("no-such-program-detonaut-xyz", false));
    EXPECT_FALSE(Orvel::RunProgram("no-such-program-detonaut-xyz", true));

    // Quoted arguments arrive as one argument each.
    std::string spaced = dir / "with space.txt";
    EXPECT_TRUE(Orvel::RunProgram(("touch '" + spaced + "'").c_str(), false));
    EXPECT_TRUE(fs::exists(spaced));

    // Shell syntax is plain text: nothing after ";" or inside $( ) runs.
    std::string marker = dir / "pwned";
    // "true;" is looked up as a program name and does not exist, so nothing after it runs.
    EXPECT_FALSE(Orvel::RunProgram(("true; touch " + marker).c_str(), false));  // there is no program "true;"
    // "$(touch" and its path reach "true" as plain arguments, so the marker file is never created.
    EXPECT_TRUE(Orvel::RunProgram(("true $(touch " + marker + ")").c_str(), false));
    EXPECT_FALSE(fs::exists(marker));

    // Without waiting: the program runs on its own.
    std::string later = dir / "later";
    ASSERT_TRUE(Orvel::RunProgram(("touch " + later).c_str(), true));
    // Waited for with the hang limit only: a busy machine may start it late.
    EXPECT_TRUE(fixtures::WaitUntil([&] { return fs::exists(later); }));
}

// The cases accept only http or https in any case, with something after "//". They reject other
// schemes, a leading "-", spaces, control characters, DEL and non-ASCII bytes.
TEST(OpenUrl, OnlyWebAddresses) {
    const struct {
        const char* address;
        bool ok;
    } cases[] = {
        {"http://example.org/", true},
        {"HTTPS://example.org/path?a=1&b=2#x", true},
        {"http://", false},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"-http://example.org", false},
        {"http://exa mple.org", false},
        {"http://example.org/\n--option", false},
        {"http://example.org/\x7f", false},
        {"http://exämple.org", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Orvel::IsWebAddress(c.address), c.ok) << (c.address ? c.address : "(null)");
    // Only addresses that fail the check are tried, so no browser is opened by this test.
    EXPECT_FALSE(Orvel::OpenUrl("file:///etc/passwd"));
    EXPECT_FALSE(Orvel::OpenUrl("javascript:alert(1)"));
}

TEST(WriteFileAtomic, ReplacesTheWholeFile) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    std::string path = dir / "settings.dat";
    ASSERT_TRUE(Orvel::WriteFileAtomic(path.c_str(), "first", 5));
    EXPECT_EQ(ReadText(path), "first");
    // The mode is set to owner read and write before the second write and checked after it, so the
    // replacement keeps the old file's permissions.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(Orvel::WriteFileAtomic(path.c_str(), "second version", 14));
    EXPECT_EQ(ReadText(path), "second version");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // A null buffer with size 0 is accepted and leaves an empty file.
    ASSERT_TRUE(Orvel::WriteFileAtomic(path.c_str(), nullptr, 0));
    EXPECT_EQ(fs::file_size(path), 0u);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomic, FailuresLeaveTheOldFileAlone) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    std::string path = dir / "scores.dat";
    WriteText(path, "old contents");
    // The temporary name is taken by a folder: the write cannot start.
    std::string temp = path + ".tmp" + std::to_string(getpid());
    fs::create_directory(temp);
    EXPECT_FALSE(Orvel::WriteFileAtomic(path.c_str(), "new", 3));
    EXPECT_EQ(ReadText(path), "old contents");
    fs::remove(temp);

    fs::create_directory(dir / "folder");
    // A folder as the target is refused and stays a folder.
    EXPECT_FALSE(Orvel::WriteFileAtomic((dir / "folder").c_str(), "new", 3));  // never over a folder
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_FALSE(Orvel::WriteFileAtomic((dir / "missing/x.dat").c_str(), "new", 3));
    // A null buffer with a non-zero size fails.
    EXPECT_FALSE(Orvel::WriteFileAtomic(path.c_str(), nullptr, 3));
    EXPECT_EQ(ReadText(path), "old contents");
    // Two entries remain: scores.dat and "folder", so no temporary file was left by any failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST(WriteFileAtomic, ReadOnlyFolderKeepsTheOldFile) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    // Others get search permission on the outer folder so the child, once it runs as an
    // unprivileged user, can still reach "ro".
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    std::string folder = dir / "ro";
    fs::create_directory(folder);
    std::string path = folder + "/settings.dat";
    WriteText(path, "old contents");
    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root may write anywhere, so the write is tried by a child that gives up
    // root first; for anyone else the folder's mode alone forbids it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit code 3 means root could not be dropped and 1 means the write wrongly succeeded; 0
        // is expected.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        _exit(Orvel::WriteFileAtomic(path.c_str(), "new", 3) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 3: could not drop root";
    EXPECT_EQ(ReadText(path), "old contents");
    // Only settings.dat remains in "ro", so the refused write left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // Restores owner write and search permission on "ro" now that the check is done.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

TEST(RemoveStaleTempFiles, OnlyLeftoversOfProcessesThatAreGone) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    const std::string target = dir / "settings.dat";
    WriteText(target, "current");
    // A process id that was in use a moment ago and is free now.
    fixtures::ChildProcess ended(fixtures::Command({"true"}));
    const pid_t child = ended.Pid();
    ASSERT_GT(child, 0) << ended.Problem();
    ASSERT_EQ(ended.Wait(), 0);
    ASSERT_EQ(kill(child, 0), -1);
    ASSERT_EQ(errno, ESRCH);
    // One that runs while the files are looked at (stopped with the object).
    fixtures::ChildProcess running(fixtures::Command({"sleep", "100000"}));
    const pid_t sleeper = running.Pid();
    ASSERT_GT(sleeper, 0) << running.Problem();
    const std::string gone = std::to_string(child);
    const std::string beyond = std::to_string(INT_MAX);  // above every pid_max
    enum Kind { File, Folder, Link };
    const struct {
        std::string name;
        Kind kind;
        bool removed;
    } cases[] = {
        {"settings.dat.tmp" + gone, File, true},
        {"settings.dat.tmp" + beyond, File, true},
        {"settings.dat.tmp" + std::to_string(sleeper), File, false},
        {"settings.dat.tmp" + std::to_string(getppid()), File, false},
        {"settings.dat.tmp" + std::to_string(getpid()), File, false},  // our own: WriteFileAtomic's business
        {"settings.dat.tmp1", File, false},
        {"settings.dat.tmp" + gone + "x", File, false},
        {"settings.dat.tmp0" + gone, File, false},
        {"settings.dat.tmp-" + gone, File, false},
        {"settings.dat.tmp", File, false},
        {"settings.dat.tmp99999999999", File, false},
        {"settings.dat.bak" + gone, File, false},
        {"other.dat.tmp" + gone, File, false},
        {"xsettings.dat.tmp" + gone, File, false},
        {"settings.dat.tmp" + std::to_string(INT_MAX - 1), Folder, false},
        {"settings.dat.tmp" + std::to_string(INT_MAX - 2), Link, false},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        if (c.kind == File) WriteText(path, "partial");
        if (c.kind == Folder) fs::create_directory(path);
        if (c.kind == Link) fs::create_symlink(dir / "other.dat.tmp" + gone, path);
    }
    // The two removed are the ended child's id and INT_MAX, which no process can hold.
    EXPECT_EQ(Orvel::RemoveStaleTempFiles(target.c_str()), 2);
    // symlink_status makes the link entry count as present even though its target does not exist.
    for (const auto& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
    EXPECT_EQ(ReadText(target), "current");
    // A second sweep finds nothing more and returns 0.
    EXPECT_EQ(Orvel::RemoveStaleTempFiles(target.c_str()), 0);

    // Every atomic write clears the leftovers of its file first.
    WriteText(dir / "settings.dat.tmp" + beyond, "partial");
    // WriteFileAtomic clears the stale INT_MAX leftover but keeps the running sleeper's file.
    ASSERT_TRUE(Orvel::WriteFileAtomic(target.c_str(), "new", 3));
    EXPECT_FALSE(fs::exists(dir / "settings.dat.tmp" + beyond));
    EXPECT_TRUE(fs::exists(dir / "settings.dat.tmp" + std::to_string(sleeper)));
    EXPECT_EQ(ReadText(target), "new");
    running.Kill();

    // An empty path, a null path and a missing folder all remove nothing.
    EXPECT_EQ(Orvel::RemoveStaleTempFiles(""), 0);
    EXPECT_EQ(Orvel::RemoveStaleTempFiles(nullptr), 0);
    EXPECT_EQ(Orvel::RemoveStaleTempFiles((dir / "missing/settings.dat").c_str()), 0);
}

TEST(RemoveStaleTempFiles, AFolderSweepFindsEveryFilesLeftovers) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    fixtures::ChildProcess ended(fixtures::Command({"true"}));
    const pid_t child = ended.Pid();
    ASSERT_GT(child, 0) << ended.Problem();
    ASSERT_EQ(ended.Wait(), 0);
    ASSERT_EQ(kill(child, 0), -1);
    const std::string gone = std::to_string(child);
    // Per these cases, the plain sweep removes names with a non-empty stem followed by ".tmp" and
    // the id of an ended process; "a.tmp.b.tmp" is matched by its last ".tmp". The older mode also
    // removes a stem followed by ".tmp" and exactly six letters or digits.
    const struct {
        std::string name;
        bool removedAlways;  // a leftover of WriteFileAtomic
        bool removedOlder;   // also one of the picture writer's earlier names
    } cases[] = {
        // clang-format off
        {"BOMB.PNG.tmp" + gone,                           true,  true},
        {"settings.dat.tmp" + gone,                       true,  true},
        {"a.tmp.b.tmp" + gone,                            true,  true},
        {"BOMB.PNG.tmp" + std::to_string(getpid()),       false, false},
        {"BOMB.PNG.tmpAb3xZ9",                            false, true},
        {"BOMB.PNG.tmpAb3xZ",                             false, false},
        {"BOMB.PNG.tmpAb3xZ9q",                           false, false},
        {"BOMB.PNG.tmpAb-xZ9",                            false, false},
        {".tmp" + gone,                                   false, false},
        {".tmpAb3xZ9",                                    false, false},
        {"BOMB.PNG",                                      false, false},
        {"3",                                             false, false},
        // clang-format on
    };
    for (bool older : {false, true}) {
        SCOPED_TRACE(older);
        // The files are written again on each pass because the first pass may have removed some of
        // them.
        for (const auto& c : cases) WriteText(dir / c.name, "partial");
        // A folder with a matching leftover name is recreated on each pass and must survive both
        // sweeps.
        fs::create_directory(dir / ("DIR.PNG.tmp" + gone));
        int expected = 0;
        for (const auto& c : cases) expected += (older ? c.removedOlder : c.removedAlways) ? 1 : 0;
        EXPECT_EQ(Orvel::RemoveStaleTempFilesIn(dir.path.c_str(), older), expected);
        for (const auto& c : cases)
            EXPECT_EQ(fs::exists(dir / c.name), !(older ? c.removedOlder : c.removedAlways)) << c.name;
        EXPECT_TRUE(fs::is_directory(dir / ("DIR.PNG.tmp" + gone)));
    }
    EXPECT_EQ(Orvel::RemoveStaleTempFilesIn((dir / "missing").c_str(), true), 0);
    EXPECT_EQ(Orvel::RemoveStaleTempFilesIn(nullptr, true), 0);
}

TEST(WriteFileAtomic, KeepingAnExistingFileAndSayingWhyAWriteFailed) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir / "PICTURE.PNG";
    // With ExistingFile::Keep the write is refused when the target exists, errno is set to EEXIST
    // and the first contents stay.
    ASSERT_TRUE(Orvel::WriteFileAtomic(path.c_str(), "first", 5, Orvel::ExistingFile::Keep));
    errno = 0;
    EXPECT_FALSE(Orvel::WriteFileAtomic(path.c_str(), "second", 6, Orvel::ExistingFile::Keep));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(path), "first");
    // A dangling link counts as a file that is there: it is never followed.
    fs::create_symlink(dir / "nowhere", dir / "LINK.PNG");
    // The dangling link is refused, and its target "nowhere" is not created through it.
    EXPECT_FALSE(Orvel::WriteFileAtomic((dir / "LINK.PNG").c_str(), "x", 1, Orvel::ExistingFile::Keep));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    // SaveFileAtomic makes the folders and gives the system's reason.
    Orvel::StringDynA error;
    EXPECT_TRUE(Orvel::SaveFileAtomic((dir / "replays/a/last.replay").c_str(), "r", 1, error)) << error.CStr();
    EXPECT_EQ(ReadText(dir / "replays/a/last.replay"), "r");
    WriteText(dir / "blocked", "a file where a folder should be");
    const std::string blocked = dir / "blocked/last.replay";
    EXPECT_FALSE(Orvel::SaveFileAtomic(blocked.c_str(), "r", 1, error));
    // The message has the form "cannot write '<path>': <reason>"; the reason here is ENOTDIR
    // because a part of the path is a file.
    EXPECT_EQ(std::string(error.CStr()), "cannot write '" + blocked + "': " + std::strerror(ENOTDIR));
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(Orvel::SaveFileAtomic((dir / "folder").c_str(), "r", 1, error));
    EXPECT_NE(std::string(error.CStr()).find(std::strerror(EISDIR)), std::string::npos) << error.CStr();
    // Only the files written, the link and the folders are there: no temporary file.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir.path), fs::recursive_directory_iterator()), 7);
}

TEST(FileInTheWay, NamesWhatStandsWhereAFolderShouldBe) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    fs::create_directories(dir / "a/b");
    WriteText(dir / "a/file", "x");
    fs::create_symlink(dir / "a/b", dir / "a/link");
    fs::create_symlink(dir / "nowhere", dir / "a/dangling");
    // Per the cases, FileInTheWay returns true and names the first part of the path that exists
    // but is not a folder. A link to a folder or a missing part does not count, while a dangling
    // link does. The name is set to "" when the result is false.
    const struct {
        std::string path;
        std::string blocker;  // "" when nothing is in the way
    } cases[] = {
        {dir / "a/b", ""},
        {dir / "a/b/c/d/", ""},
        {dir / "a/link/c", ""},
        {dir / "missing/c", ""},
        {dir / "a/file", dir / "a/file"},
        {dir / "a/file/sprites/", dir / "a/file"},
        {dir / "a/dangling/sprites", dir / "a/dangling"},
    };
    Orvel::StringDynA blocker;
    for (const auto& c : cases) {
        EXPECT_EQ(Orvel::FileInTheWay(c.path.c_str(), blocker), !c.blocker.empty()) << c.path;
        EXPECT_EQ(blocker.CStr(), c.blocker) << c.path;
    }
    EXPECT_FALSE(Orvel::FileInTheWay(nullptr, blocker));
}

TEST(MoveAside, DatedNamesThatNeverReplaceAFile) {
    fixtures::TempFolder dir("filesystem");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir / "settings.dat";
    // The stamp is computed with localtime_r from the same fixed time, so the expected names match
    // in any time zone.
    const int64_t when = 1700000000;
    const time_t t = static_cast<time_t>(when);
    struct tm local;
    ASSERT_NE(localtime_r(&t, &local), nullptr);
    char stamp[32];
    ASSERT_GT(std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local), 0u);
    const std::string base = path + ".unreadable-" + stamp;
    // A file with the "-3" suffix already exists and must never be replaced.
    WriteText(base + "-3", "someone else's");

    Orvel::StringDynA moved;
    const char* expected[] = {"", "-2", "-4"};
    // The first move takes the bare dated name and the second gets "-2". The third skips the taken
    // "-3" and gets "-4".
    for (const char* suffix : expected) {
        WriteText(path, std::string("version") + suffix);
        ASSERT_TRUE(Orvel::MoveAside(path.c_str(), "unreadable", when, moved));
        EXPECT_EQ(std::string(moved.CStr()), base + suffix);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(ReadText(moved.CStr()), std::string("version") + suffix);
    }
    EXPECT_EQ(ReadText(base + "-3"), "someone else's");
    EXPECT_EQ(ReadText(base), "version");

    // With no file at the path, MoveAside fails and leaves the moved name empty.
    EXPECT_FALSE(Orvel::MoveAside(path.c_str(), "unreadable", when, moved));  // nothing there any more
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_FALSE(Orvel::MoveAside(nullptr, "unreadable", when, moved));
}
