/*
 * Exercises PathBuilder on Linux: its root folders, how names are joined to them, the resource and
 * data overrides, the user-data fallbacks that depend on the environment, and the private temp
 * folder. The builder is a singleton that reads the environment when it is created, so tests
 * change variables through EnvOverride and call Destroy before Instance. The fixture clears the
 * singleton and both static overrides before and after each test, so each test starts from a new
 * instance.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/PathBuilder.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using Orvel::PathBuilder;

namespace {

// Sets or unsets an environment variable for the lifetime of the object.
struct EnvOverride {
    std::string name;
    // Records whether the variable existed, so the destructor can unset it again instead of
    // leaving it set to an empty string.
    bool had;
    std::string old;
    EnvOverride(const char* n, const char* value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        // A null value unsets the variable, which tests the case where it is absent.
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvOverride() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// readlink doesn't add a terminator, so its returned length builds the string; the result keeps
// the trailing slash, so "/opt/g/bin/game" gives "/opt/g/bin/". It returns "" on failure.
std::string ProgramFolder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    std::string p(buffer, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/') + 1);
}

bool IsFolder(const std::string& p) {
    struct stat st;
    // stat follows links, so a link to a directory also counts.
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class PathBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        PathBuilder::Destroy();
        PathBuilder::SetResourceFolderOverride(nullptr);
        PathBuilder::SetDataFolderOverride(nullptr);
    }
    void TearDown() override {
        PathBuilder::Destroy();
        PathBuilder::SetResourceFolderOverride(nullptr);
        PathBuilder::SetDataFolderOverride(nullptr);
    }
};

}  // namespace

TEST_F(PathBuilderTest, RootsOnLinux) {
    // The expected user root is XDG_DATA_HOME plus "/Orvel/Detonaut/".
    const std::string xdg = std::getenv("XDG_DATA_HOME");
    const std::string user = xdg + "/Orvel/Detonaut/";
    const std::string program = ProgramFolder();
    ASSERT_FALSE(program.empty());
    PathBuilder& pb = PathBuilder::Instance();

    const struct {
        int root;
        std::string expected;
    } cases[] = {
        {Orvel::RootResources, program + "res/"},
        {Orvel::RootDocs, user + "docs/"},
        {Orvel::RootUserTemp, user + "tmp/"},
        {Orvel::RootCurrent, "./"},
        {Orvel::RootResourcesRel, "./res/"},
        {Orvel::RootTempRel, "./tmp/"},
        {Orvel::RootData, user + "dat/"},
        {Orvel::RootNone, ""},
        {Orvel::RootProgram, program},
    };
    for (const auto& c : cases) EXPECT_EQ(pb.Root(c.root).CStr(), c.expected) << "root " << c.root;
    EXPECT_EQ(pb.UserDataRoot().CStr(), user);
    // With no data override, the data folder is "DATA/" under the resource root.
    EXPECT_EQ(pb.DataFolder().CStr(), program + "res/DATA/");
    // The per-user folders exist once the builder does.
    for (int root : {1, 2, 7}) EXPECT_TRUE(IsFolder(pb.Root(root).CStr())) << root;
}

TEST_F(PathBuilderTest, WritesKeptApartGoToTheViewerFolder) {
    PathBuilder& pb = PathBuilder::Instance();
    const std::string user = pb.UserDataRoot().CStr();
    const struct {
        std::string path;
        std::string apart;  // while writes are kept apart
    } cases[] = {
        {user + "dat/settings.dat", user + "viewer/dat/settings.dat"},
        {user + "replays/last.replay", user + "viewer/replays/last.replay"},
        {user + "viewer/dat/settings.dat", user + "viewer/dat/settings.dat"},
        {"/elsewhere/settings.dat", "/elsewhere/settings.dat"},
        {"", ""},
    };
    // The flag is static and applies at once to the existing instance. WritePath moves paths under
    // the user root into "viewer/", and leaves paths already under viewer/, paths outside the root
    // and the empty path unchanged.
    for (bool apart : {false, true}) {
        PathBuilder::KeepWritesApart(apart);
        EXPECT_EQ(PathBuilder::WritesApart(), apart);
        for (const auto& c : cases)
            EXPECT_EQ(pb.WritePath(c.path.c_str()).CStr(), apart ? c.apart : c.path) << c.path << " " << apart;
    }
    // The static flag is reset so that later tests start with direct writes.
    PathBuilder::KeepWritesApart(false);
}

TEST_F(PathBuilderTest, BuildJoinsRootAndName) {
    PathBuilder& pb = PathBuilder::Instance();
    const std::string res = pb.Root(0).CStr();
    const struct {
        const char* name;
        int root;
        std::string expected;
    } cases[] = {
        {"layout_menu.xml", 0, res + "layout_menu.xml"},
        {"xml/world01.xml", 0, res + "xml/world01.xml"},
        {"DATA\\ANI\\BOMB.ANI", 0, res + "DATA/ANI/BOMB.ANI"},  // names from data may use "\"
        {"/abs/name.txt", 8, "/abs/name.txt"},
        {"sub\\file.txt", 8, "sub/file.txt"},
        {"file.txt", 4, "./file.txt"},
        {"file.txt", 42, "file.txt"},  // unknown root: the name alone
        {"file.txt", -1, "file.txt"},
    };
    // Backslashes become slashes, an absolute name is kept as it is, and an unknown root such as
    // 42 or -1 gives the name alone.
    for (const auto& c : cases) EXPECT_EQ(pb.Build(c.name, c.root).CStr(), c.expected) << c.name << " " << c.root;
}

TEST_F(PathBuilderTest, OverridesMoveResourcesAndData) {
    fixtures::TempFolder dir("pathbuilder");
    ASSERT_FALSE(dir.path.empty());
    std::string res = dir.path + "/myres";
    // Set before Instance, so the new instance takes it as root 0, and DATA follows it.
    PathBuilder::SetResourceFolderOverride(res.c_str());
    PathBuilder& pb = PathBuilder::Instance();
    EXPECT_EQ(pb.Root(0).CStr(), res + "/");
    EXPECT_EQ(pb.BuildData("SCHEMES/").CStr(), res + "/DATA/SCHEMES/");

    // Given after creation, the override still applies at once.
    std::string data = dir.path + "/mydata/";
    PathBuilder::SetDataFolderOverride(data.c_str());
    EXPECT_EQ(pb.BuildData("SCHEMES/").CStr(), data + "SCHEMES/");
    EXPECT_EQ(pb.BuildData("RES\\FIELD0.PCX").CStr(), data + "RES/FIELD0.PCX");
    PathBuilder::SetDataFolderOverride(nullptr);
    // Clearing the data override brings the data folder back to DATA under the resource root.
    EXPECT_EQ(pb.DataFolder().CStr(), res + "/DATA/");
}

TEST_F(PathBuilderTest, UserDataRootFallbacks) {
    fixtures::TempFolder dir("pathbuilder");
    ASSERT_FALSE(dir.path.empty());
    std::string home = dir.path + "/home";
    {
        EnvOverride x("XDG_DATA_HOME", nullptr);
        EnvOverride h("HOME", home.c_str());
        PathBuilder::Destroy();
        // Without XDG_DATA_HOME, the root is HOME plus "/.local/share/Orvel/Detonaut/", and the
        // per-user folders are created there.
        EXPECT_EQ(PathBuilder::Instance().UserDataRoot().CStr(), home + "/.local/share/Orvel/Detonaut/");
        EXPECT_TRUE(IsFolder(home + "/.local/share/Orvel/Detonaut/dat"));
    }
    {
        // A relative XDG_DATA_HOME is not valid and is ignored.
        EnvOverride x("XDG_DATA_HOME", "relative/dir");
        EnvOverride h("HOME", home.c_str());
        PathBuilder::Destroy();
        EXPECT_EQ(PathBuilder::Instance().UserDataRoot().CStr(), home + "/.local/share/Orvel/Detonaut/");
    }
    {
        // Neither variable: under the current folder.
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // The last fallback is relative to the working folder, so the test moves into the temp
        // folder first and moves back at the end of the block.
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        EnvOverride x("XDG_DATA_HOME", nullptr);
        EnvOverride h("HOME", nullptr);
        PathBuilder::Destroy();
        EXPECT_STREQ(PathBuilder::Instance().UserDataRoot().CStr(), "./Orvel/Detonaut/");
        EXPECT_TRUE(IsFolder(dir.path + "/Orvel/Detonaut/docs"));
        PathBuilder::Destroy();
        ASSERT_EQ(chdir(cwd), 0);
    }
}

TEST_F(PathBuilderTest, PrivateTempFolderIsOursAndRemovedByDestroy) {
    fixtures::TempFolder dir("pathbuilder");
    ASSERT_FALSE(dir.path.empty());
    // The private temp folder is made under TMPDIR, named from "OrvelDetonaut", ends in a slash
    // and is readable only by its owner (mode 0700).
    EnvOverride t("TMPDIR", dir.path.c_str());
    PathBuilder::Destroy();
    std::string temp = PathBuilder::Instance().Root(3).CStr();
    // rfind with position 0 returning 0 is a starts-with test.
    ASSERT_EQ(temp.rfind(dir.path + "/OrvelDetonaut", 0), 0u) << temp;
    ASSERT_EQ(temp.back(), '/');
    struct stat st;
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::create_directories(temp + "inner/deeper");
    std::ofstream(temp + "inner/deeper/file.bin") << "data";
    std::ofstream(temp + "top.txt") << "x";
    // Destroy removes the private folder with all its nested contents, and TMPDIR itself stays.
    PathBuilder::Destroy();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(dir.path));
}

TEST_F(PathBuilderTest, PrivateFolderNeverTakesAnExistingName) {
    fixtures::TempFolder dir("pathbuilder");
    ASSERT_FALSE(dir.path.empty());
    // Someone placed a folder and a link under the names this run would use.
    fs::create_directories(dir.path + "/Stem77");
    std::ofstream(dir.path + "/Stem77/theirs.txt") << "theirs";
    fs::create_directories(dir.path + "/elsewhere");
    fs::create_directory_symlink(dir.path + "/elsewhere", dir.path + "/Stem77-1");

    Orvel::StringDynA made;
    // Names are tried in order, Stem77, then Stem77-1 and Stem77-2, and an existing folder and an
    // existing link are both passed over. Nothing is written into them: theirs.txt stays, and the
    // link target stays empty.
    ASSERT_TRUE(PathBuilder::MakePrivateFolder(dir.path.c_str(), "Stem", 77, made));
    EXPECT_EQ(made.CStr(), dir.path + "/Stem77-2/");
    struct stat st;
    // lstat doesn't follow links, so this checks that Stem77-2 is a real directory.
    ASSERT_EQ(lstat((dir.path + "/Stem77-2").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(dir.path + "/Stem77/theirs.txt"));
    EXPECT_TRUE(fs::is_empty(dir.path + "/elsewhere"));

    // No folder can be made under a base that does not exist.
    EXPECT_FALSE(PathBuilder::MakePrivateFolder((dir.path + "/missing").c_str(), "Stem", 1, made));
    // On failure the output string is left empty.
    EXPECT_TRUE(made.IsEmpty());
}

TEST_F(PathBuilderTest, DestroyLeavesAFolderItDidNotMake) {
    fixtures::TempFolder dir("pathbuilder");
    ASSERT_FALSE(dir.path.empty());
    // TMPDIR pointing at a file: no private folder can be made, root 3 keeps
    // its relative default and Destroy removes nothing.
    std::string file = dir.path + "/not-a-folder";
    std::ofstream(file) << "x";
    EnvOverride t("TMPDIR", file.c_str());
    PathBuilder::Destroy();
    // With TMPDIR naming a file, root 3 falls back to "./tmp/", and Destroy leaves the file in
    // place.
    EXPECT_STREQ(PathBuilder::Instance().Root(3).CStr(), "./tmp/");
    PathBuilder::Destroy();
    EXPECT_TRUE(fs::exists(file));
}
