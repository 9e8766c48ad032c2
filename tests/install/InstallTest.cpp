// The installation as a player's system gets it: `cmake --install` of this
// build into a temporary prefix, made read-only, and the installed program run
// from there with a private XDG data folder. It must find its resources beside
// its bin/ folder, play and draw, and write nothing inside the prefix. The
// desktop entry, the AppStream metainfo, the icons and the manual page are
// checked as the desktop's tools see them.
#include <gtest/gtest.h>

#include "engine/core/PathBuilder.h"
#include "host/ProgramTestSupport.h"
#include "support/TestFiles.h"
#include "tools/make_screen_art/ScreenArt.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#ifndef DETONAUT_APP_ID
// Used when the build passes no app id; the desktop entry, the metainfo and the icon files are all
// named after it.
#define DETONAUT_APP_ID "org.orvel.Detonaut"
#endif
#ifndef DETONAUT_CMAKE_COMMAND
#define DETONAUT_CMAKE_COMMAND "/usr/bin/cmake"
#endif

namespace fs = std::filesystem;
using fixtures::ReadText;
using program_test::RunToEnd;

namespace {

const std::string kId = DETONAUT_APP_ID;

// Adds or removes the write bits for owner, group and others on root and everything under it.
// Symlinks are skipped because fs::permissions follows them to their targets. Errors land in ec
// and are not checked. The directory is changed before its children are visited; taking away write
// bits leaves read and search, so the walk still descends.
void SetWritable(const std::string& root, bool writable) {
    std::error_code ec;
    const auto change = [&](const fs::path& p) {
        if (fs::is_symlink(p, ec)) return;
        fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        writable ? fs::perm_options::add : fs::perm_options::remove, ec);
    };
    change(root);
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        change(it->path());
}

// What could show that something was written: every entry with its size,
// modification time and mode.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // lstat records a symlink itself rather than its target; entries lstat cannot read are left
    // out of the snapshot. Size, nanosecond modification time and mode together reveal a rewrite,
    // a touch or a permission change.
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0) continue;
        out[it->path().string()] = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                                   std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_mode);
    }
    return out;
}

// Names that differ between two snapshots (added, removed or changed).
std::vector<std::string> Changes(const std::map<std::string, std::string>& a,
                                 const std::map<std::string, std::string>& b) {
    std::vector<std::string> out;
    // Entries of b are checked against a for added or changed, then entries of a missing from b
    // are reported as removed; each group is in path order, because std::map keeps keys sorted.
    for (const auto& [path, facts] : b) {
        auto it = a.find(path);
        if (it == a.end())
            out.push_back("added " + path);
        else if (it->second != facts)
            out.push_back("changed " + path);
    }
    for (const auto& [path, facts] : a)
        if (!b.count(path)) out.push_back("removed " + path);
    return out;
}

// Reads width and height from the IHDR chunk: an 8-byte signature, then a 4-byte chunk length at
// 8, "IHDR" at 12, width at 16 and height at 20, each big-endian. Anything shorter than 24 bytes
// or with another signature or chunk gives false.
bool PngSize(const std::string& path, uint32_t& width, uint32_t& height) {
    const std::string bytes = ReadText(path);
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // The compare with an explicit count of 8 matches the signature bytes without the literal's
    // terminating nul.
    if (bytes.size() < 24 || bytes.compare(0, 8, kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0) return false;
    const auto u32 = [&](size_t at) {
        // Big-endian: bytes 00 00 01 00 give 256.
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    width = u32(16);
    height = u32(20);
    return true;
}

// The program run from the installation, to its end, in a folder of its own
// (its user data in "<dir>/xdg", its output in "<dir>/stdout" and "stderr"),
// removed with the outcome.
struct Outcome {
    // Stays -1 unless RunToEnd returns a code.
    int code = -1;
    // Held by pointer so the Outcome owns its folder; the folder is removed when the Outcome is
    // destroyed.
    std::unique_ptr<fixtures::TempFolder> folder;
    std::string dir, out, err;
};

// One installation for the whole suite, read-only while the tests run.
class Installation {
public:
    // A function-local static: the first test to ask installs, every later test shares that
    // installation, and it lives until the program ends.
    static Installation& Get() {
        static Installation installation;
        return installation;
    }
    std::string Path(const std::string& relative) const { return prefix + "/" + relative; }
    std::string Program() const { return Path("bin/detonaut"); }
    std::string Resources() const { return Path("share/detonaut/res"); }

    // Each run gets a new temporary folder; RunToEnd leaves stdout and stderr as files in it,
    // which are read back into out and err.
    Outcome Start(const std::vector<std::string>& args) const {
        Outcome r;
        r.folder = std::make_unique<fixtures::TempFolder>("installed");
        r.dir = r.folder->path;
        std::vector<std::string> argv{Program()};
        argv.insert(argv.end(), args.begin(), args.end());
        r.code = RunToEnd(argv, r.dir);
        r.out = ReadText(r.dir + "/stdout");
        r.err = ReadText(r.dir + "/stderr");
        return r;
    }

    // Removed with its read-only folders when the program ends.
    const fixtures::TempFolder folder{"install"};
    // Declared after folder, so folder is built first and root refers to its path.
    const std::string& root = folder.path;
    std::string prefix, log;
    bool installed = false;

private:
    // An empty root means the temporary folder could not be made: installed stays false and every
    // test fails in SetUp. Otherwise cmake installs into root/prefix with root as its working
    // folder, where its output lands. The prefix is made read-only only when cmake returned 0 and
    // the program file exists.
    Installation() {
        if (root.empty()) return;
        prefix = root + "/prefix";
        const int code = RunToEnd({DETONAUT_CMAKE_COMMAND, "--install", DETONAUT_BINARY_DIR, "--prefix", prefix}, root);
        log = ReadText(root + "/stdout") + ReadText(root + "/stderr");
        installed = code == 0 && fs::is_regular_file(Program());
        if (installed) SetWritable(prefix, false);
    }
};

class Install : public ::testing::Test {
protected:
    // Every Install test stops here if the installation failed, showing cmake's output.
    void SetUp() override { ASSERT_TRUE(inst.installed) << "cmake --install failed:\n" << inst.log; }
    const Installation& inst = Installation::Get();
};

// The full path of a program on the PATH, or "".
std::string FindTool(const char* name) {
    // PATH entries are split at ':' and tried in order, empty ones skipped: "/a::/b" checks /a,
    // then /b. The first executable match wins; an unset PATH falls back to "/usr/bin:/bin".
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
        if (end == std::string::npos) return "";
        start = end + 1;
    }
}

// The options a text names ("--rounds"); in the manual's roff a minus is "\-".
std::set<std::string> OptionsNamed(const std::string& text) {
    // "\-" becomes "-" first, so roff's "\-\-allow\-software\-gl" and the help text's
    // "--allow-software-gl" give the same option; the set drops repeats.
    const std::string plain = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    const std::regex option("--[a-z][a-z0-9]*(-[a-z0-9]+)*");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(plain.begin(), plain.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

// The text of a section of the manual page (".SH TITLE" up to the next ".SH").
std::string ManualSection(const std::string& manual, const std::string& title) {
    // The head needs a newline before ".SH" and after the exact title, so "OPTIONS" does not match
    // "\n.SH SIMULATION OPTIONS\n". The section runs to the next "\n.SH " or the end; "" when the
    // title is absent.
    const std::string head = "\n.SH " + title + "\n";
    const size_t start = manual.find(head);
    if (start == std::string::npos) return "";
    const size_t end = manual.find("\n.SH ", start + head.size());
    return manual.substr(start + head.size(), end == std::string::npos ? std::string::npos : end - start - head.size());
}

}  // namespace

TEST_F(Install, PutsEverythingInTheUsualPlaces) {
    const struct {
        const char* path;
        bool folder;
    } expected[] = {
        {"bin/detonaut", false},
        {"share/detonaut/res/res.xml", false},
        {"share/detonaut/res/version.xml", false},
        {"share/detonaut/res/locale_en.xml", false},
        {"share/detonaut/res/locale_de.xml", false},
        {"share/detonaut/res/layout_menu.xml", false},
        {"share/detonaut/res/xml", true},
        {"share/detonaut/res/fonts/DejaVuSans.ttf", false},
        {"share/detonaut/res/music/title.ogg", false},
        {"share/detonaut/res/sound/menu_move.ogg", false},
        {"share/detonaut/res/menu/logo.png", false},
        {"share/detonaut/res/DATA/ANI", true},
        {"share/detonaut/res/DATA/SCHEMES", true},
        {"share/detonaut/res/DATA/RES", true},
        {"share/detonaut/res/DATA/SOUND", true},
        {"share/man/man6/detonaut.6", false},
    };
    for (const auto& e : expected) {
        const std::string p = inst.Path(e.path);
        EXPECT_TRUE(e.folder ? fs::is_directory(p) : fs::is_regular_file(p)) << p;
    }
    struct stat st;
    ASSERT_EQ(stat(inst.Program().c_str(), &st), 0);
    // S_IXOTH is the execute bit for others.
    EXPECT_TRUE(st.st_mode & S_IXOTH) << "everyone may run the program";
    // Pictures converted on some earlier run of the build are not part of it.
    EXPECT_FALSE(fs::exists(inst.Path("share/detonaut/res/sprites")));
    // Only regular files in DATA/ANI are counted; at least 96 are expected.
    size_t containers = 0;
    for (const auto& e : fs::directory_iterator(inst.Path("share/detonaut/res/DATA/ANI")))
        containers += e.is_regular_file();
    EXPECT_GE(containers, 96u) << "the complete free data set";
}

TEST_F(Install, IconsAreInTheHicolorThemeAtTheirSizes) {
    // Each size's PNG must report exactly that size in its header.
    for (uint32_t size : {48u, 64u, 128u, 256u}) {
        const std::string n = std::to_string(size);
        const std::string path = inst.Path("share/icons/hicolor/" + n + "x" + n + "/apps/" + kId + ".png");
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(PngSize(path, w, h)) << path;
        EXPECT_EQ(w, size) << path;
        EXPECT_EQ(h, size) << path;
    }
    const std::string svg = ReadText(inst.Path("share/icons/hicolor/scalable/apps/" + kId + ".svg"));
    EXPECT_EQ(svg, ScreenArt::IconSvg());
    // rfind with position 0 only matches at the start: the file begins with "<svg ".
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST_F(Install, TheIconIsDrawnTheSameEveryTimeAndShowsTheBombOnItsTile) {
    // Renders each size again and writes it with the same PNG arguments (9, true); byte-equal
    // files mean the generator draws the icon identically every run.
    for (int size : ScreenArt::IconSizes()) {
        SCOPED_TRACE(size);
        const GAME::RgbaImage icon = ScreenArt::RenderIcon(size);
        ASSERT_EQ(icon.width, static_cast<uint32_t>(size));
        ASSERT_EQ(icon.height, static_cast<uint32_t>(size));
        // The installed file holds exactly this drawing (made by another run of the generator).
        const fixtures::TempFolder dir("icon");
        ASSERT_FALSE(dir.path.empty());
        const std::string again = dir / "icon.png";
        ASSERT_TRUE(GAME::WritePng(again.c_str(), icon, 9, true));
        const std::string n = std::to_string(size);
        EXPECT_EQ(ReadText(again), ReadText(inst.Path("share/icons/hicolor/" + n + "x" + n + "/apps/" + kId + ".png")));
        // Fractions of the size are truncated to pixel indices, 4 bytes RGBA each: at size 48,
        // (0.12, 0.5) is x 5, y 24, offset (24 * 48 + 5) * 4 = 4628.
        const auto pixel = [&](float fx, float fy) {
            const size_t x = static_cast<size_t>(fx * size), y = static_cast<size_t>(fy * size);
            return &icon.pixels[(y * icon.width + x) * 4];
        };
        EXPECT_EQ(pixel(0.0f, 0.0f)[3], 0) << "the corners outside the rounded tile are clear";
        const uint8_t* tile = pixel(0.12f, 0.5f);
        EXPECT_EQ(tile[3], 255);
        EXPECT_GT(tile[0], 200) << "a warm, light tile";
        const uint8_t* bomb = pixel(0.5f, 0.66f);
        EXPECT_EQ(bomb[3], 255);
        // The red, green and blue sum must stay under 270, an average under 90 per channel.
        EXPECT_LT(bomb[0] + bomb[1] + bomb[2], 3 * 90) << "a dark bomb in the middle";
    }
}

TEST_F(Install, ReadOnlyInstallationPlaysAndDrawsWritingOnlyTheUserFolder) {
    const auto before = Snapshot(inst.prefix);
    // An empty snapshot would make the comparison at the end prove nothing.
    ASSERT_FALSE(before.empty());

    // The version comes from the installed resource folder's version.xml.
    const Outcome version = inst.Start({"--version"});
    EXPECT_EQ(version.code, 0) << version.err;
    EXPECT_EQ(version.out.rfind("Detonaut ", 0), 0u) << version.out;

    // A headless match converts the sprites into the player's own folder.
    const Outcome match = inst.Start({"--simulate", "--rounds", "1", "--players", "4", "--seed", "3"});
    EXPECT_EQ(match.code, 0) << match.out << match.err;
    EXPECT_NE(match.out.find("state hash: "), std::string::npos) << match.out;
    EXPECT_TRUE(fs::is_regular_file(match.dir + "/xdg/Orvel/Detonaut/sprites/3")) << match.err;
    EXPECT_TRUE(fs::is_regular_file(match.dir + "/xdg/Orvel/Detonaut/sprites/BOMB00.PNG"));

    // The windowed runs need an X display; without one only the headless runs are checked.
    if (!std::getenv("DISPLAY")) {
        std::printf("no X display: the windowed run of the installed program is left out\n");
    } else {
        // The game's first start: the asset preparation converts into the
        // player's folder as well, and the screen is drawn.
        const fixtures::TempFolder shot("installed-shot");
        ASSERT_FALSE(shot.path.empty());
        const std::string& dir = shot.path;
        const std::string png = dir + "/shot.png";
        const int code = RunToEnd(
            {inst.Program(), "--allow-software-gl", "--no-sound", "--screenshot", png, "--frames", "150"}, dir);
        EXPECT_EQ(code, 0) << ReadText(dir + "/stderr");
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(PngSize(png, w, h));
        EXPECT_GT(w, 0u);
        EXPECT_TRUE(fs::is_regular_file(dir + "/xdg/Orvel/Detonaut/sprites/3")) << ReadText(dir + "/stderr");
        EXPECT_TRUE(fs::is_regular_file(dir + "/xdg/Orvel/Detonaut/dat/settings.dat"));

        // The layout viewer with a layout that shows converted sprites.
        const fixtures::TempFolder layout("installed-layout");
        ASSERT_FALSE(layout.path.empty());
        const std::string& viewed = layout.path;
        const int viewer = RunToEnd({inst.Program(), "--allow-software-gl", "--layout", "layout_demo.xml",
                                     "--screenshot", viewed + "/demo.png", "--frames", "20"},
                                    viewed);
        const std::string err = ReadText(viewed + "/stderr");
        EXPECT_EQ(viewer, 0) << err;
        EXPECT_EQ(err.find("are missing"), std::string::npos) << err;
        EXPECT_TRUE(PngSize(viewed + "/demo.png", w, h));
        EXPECT_TRUE(fs::is_regular_file(viewed + "/xdg/Orvel/Detonaut/sprites/3"));
    }

    // The streamed message is only evaluated when the expectation fails, that is when changes is
    // non-empty, so changes[0] then exists.
    const auto changes = Changes(before, Snapshot(inst.prefix));
    EXPECT_TRUE(changes.empty()) << changes.size() << " changes inside the installation, the first: " << changes[0];
}

// Each mode's --help comes from its option table: the manual's section of
// that mode names the same options, no more and no fewer.
TEST_F(Install, ManualPageNamesTheOptionsOfEveryHelpText) {
    const std::string manual = ReadText(inst.Path("share/man/man6/detonaut.6"));
    ASSERT_FALSE(manual.empty());
    const struct {
        std::vector<std::string> args;
        const char* section;
    } modes[] = {
        {{"--help"}, "OPTIONS"},
        {{"--simulate", "--help"}, "SIMULATION OPTIONS"},
        {{"--net-peer", "--help"}, "NETWORK PEER OPTIONS"},
        {{"--replay", "FILE", "--help"}, "REPLAYS"},
    };
    // The total of options over all help texts; at least 70 shows each help text was read and
    // parsed.
    size_t all = 0;
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.section);
        // --replay needs a file argument before --help.
        const Outcome help = inst.Start(mode.args);
        EXPECT_EQ(help.code, 0) << help.err;
        const std::set<std::string> helped = OptionsNamed(help.out);
        const std::string section = ManualSection(manual, mode.section);
        ASSERT_FALSE(section.empty()) << "no section " << mode.section << " in the manual page";
        const std::set<std::string> described = OptionsNamed(section);
        // Checked both ways, so the two sets must be equal.
        for (const std::string& o : helped)
            EXPECT_EQ(described.count(o), 1u) << o << " of --help is not in the manual's " << mode.section;
        for (const std::string& o : described)
            EXPECT_EQ(helped.count(o), 1u) << o << " of the manual's " << mode.section << " is not in --help";
        all += helped.size();
    }
    EXPECT_GE(all, 70u) << "every help text was read";
}

TEST_F(Install, DesktopEntryAndMetainfoNameWhatIsInstalled) {
    const std::string desktop = ReadText(inst.Path("share/applications/" + kId + ".desktop"));
    const std::string metainfo = ReadText(inst.Path("share/metainfo/" + kId + ".metainfo.xml"));
    ASSERT_FALSE(desktop.empty());
    ASSERT_FALSE(metainfo.empty());
    // The key must follow a newline, so it is found only at the start of a line after the first;
    // an absent key gives "".
    const auto field = [&](const std::string& key) {
        std::smatch m;
        return std::regex_search(desktop, m, std::regex("\n" + key + "=([^\n]*)")) ? m[1].str() : std::string();
    };
    // The Exec value up to its first space is the program name, which must exist in bin/; with no
    // space, find gives npos and the whole value is used.
    EXPECT_TRUE(fs::is_regular_file(inst.Path("bin/" + field("Exec").substr(0, field("Exec").find(' ')))));
    EXPECT_TRUE(fs::is_regular_file(inst.Path("share/icons/hicolor/48x48/apps/" + field("Icon") + ".png")));
    EXPECT_EQ(field("Categories"), "Game;ArcadeGame;");
    EXPECT_NE(metainfo.find("<id>" + kId + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + kId + ".desktop</launchable>"), std::string::npos);
    // The release named is the version the installed program reports.
    std::smatch release;
    // The first release element's version must equal what --version prints.
    ASSERT_TRUE(std::regex_search(metainfo, release, std::regex("<release version=\"([^\"]+)\"")));
    const Outcome version = inst.Start({"--version"});
    EXPECT_EQ(version.out, "Detonaut " + release[1].str() + "\n");
}

TEST_F(Install, DesktopToolsAcceptTheShippedFiles) {
    const struct {
        const char* tool;
        std::vector<std::string> args;
        std::string file;
    } checks[] = {
        {"desktop-file-validate", {}, inst.Path("share/applications/" + kId + ".desktop")},
        {"appstreamcli", {"validate", "--no-net"}, inst.Path("share/metainfo/" + kId + ".metainfo.xml")},
    };
    int run = 0;
    for (const auto& c : checks) {
        // A missing validator is reported and skipped; the test is skipped only when neither could
        // run.
        const std::string tool = FindTool(c.tool);
        if (tool.empty()) {
            std::printf("%s is not installed (scripts/install-deps.sh installs it): %s is not checked\n", c.tool,
                        c.file.c_str());
            continue;
        }
        // Each validator runs in its own folder, where its stdout and stderr are kept for the
        // failure message.
        const fixtures::TempFolder validate("validate");
        ASSERT_FALSE(validate.path.empty());
        const std::string& dir = validate.path;
        std::vector<std::string> argv{tool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(c.file);
        const int code = RunToEnd(argv, dir);
        EXPECT_EQ(code, 0) << c.tool << " " << c.file << ":\n"
                           << ReadText(dir + "/stdout") << ReadText(dir + "/stderr");
        ++run;
    }
    if (run == 0) GTEST_SKIP() << "neither desktop-file-validate nor appstreamcli is installed";
}

// A resource folder the user may write into (a build folder, or --res DIR)
// keeps its converted pictures in its own sprites/ folder, as before there was
// an installation; every way of naming a sprite leads there.
TEST(SpriteFolderOfAWritableResourceFolder, StaysInsideIt) {
    const fixtures::TempFolder folder("res");
    ASSERT_FALSE(folder.path.empty());
    const std::string res = folder.path + "/";
    // The override ends with "/", so paths are built by appending names; it is reset at the end so
    // later tests in this process see the default resource folder.
    Orvel::PathBuilder::SetResourceFolderOverride(res.c_str());
    Orvel::PathBuilder& paths = Orvel::PathBuilder::Instance();
    // A folder given by override does not count as an installed resource folder.
    EXPECT_FALSE(paths.InstalledResources());
    EXPECT_EQ(paths.SpriteFolder().CStr(), res + "sprites/");
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"sprites/BOMB00.PNG", res + "sprites/BOMB00.PNG"},
        {"sprites\\BOMB00.PNG", res + "sprites/BOMB00.PNG"},
        {"sprites_anim/bomb_pulse.sanim", res + "sprites_anim/bomb_pulse.sanim"},
        {"res.xml", res + "res.xml"},
    };
    // A backslash in a name becomes "/", so "sprites\\BOMB00.PNG" leads to the same file as
    // "sprites/BOMB00.PNG".
    for (const auto& c : cases) EXPECT_EQ(paths.Build(c.name, Orvel::RootResources).CStr(), c.expected) << c.name;
    Orvel::PathBuilder::SetResourceFolderOverride("");
}
