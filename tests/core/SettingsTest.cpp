// The settings store: registration, Set semantics and side effects, number
// formats, and the settings file read and written through real files.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/core/NameId.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "support/TestFiles.h"

using Orvel::HashName;
using Orvel::NameId;
using Orvel::Settings;
using Orvel::StringDynA;

namespace {

class Observer : public Orvel::SettingsObserver {
public:
    std::vector<std::string> applied;  // "name=value"
    int loaded = 0;

    void OnSettingApplied(NameId id, const StringDynA& value) override {
        const char* names[] = {"fullscreen", "language", "music", "sound", "tate"};
        std::string name = "?";
        for (const char* n : names)
            if (HashName(n) == id) name = n;
        applied.push_back(name + "=" + value.CStr());
    }
    void OnSettingsLoaded() override { ++loaded; }
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp.path.empty());
        dir = temp.path;
        file = dir + "/settings.dat";
    }

    void Write(const std::string& text) {
        std::ofstream f(file, std::ios::binary);
        f << text;
    }
    std::string Read() {
        std::ifstream f(file, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    static std::vector<std::string> Names(const Settings& s) {
        std::vector<std::string> v;
        for (uint32_t i = 0; i < s.Count(); ++i) v.push_back(s.At(i)->name.CStr());
        return v;
    }

    fixtures::TempFolder temp{"settings"};
    std::string dir;
    std::string file;
};

const char* kDefaultFile =
    "<settings><fullscreen value=\"1\"/><sound value=\"1\"/><music value=\"1\"/><tate value=\"0\"/>"
    "<language value=\"en\"/><lastupdatecheck value=\"0\"/><show_fps value=\"0\"/></settings>";

TEST_F(SettingsTest, ConstructionRegistersTheEngineOptionsInOrder) {
    Settings s;
    EXPECT_EQ(Names(s), (std::vector<std::string>{"fullscreen", "sound", "music", "tate", "language", "lastupdatecheck",
                                                  "show_fps"}));
    for (uint32_t i = 0; i < s.Count(); ++i) EXPECT_TRUE(s.At(i)->persistent);
    StringDynA text;
    s.BuildFileText(text);
    EXPECT_STREQ(text.CStr(), kDefaultFile);
    EXPECT_FLOAT_EQ(s.SoundVolume(), 1.0f);
    EXPECT_FLOAT_EQ(s.MusicVolume(), 1.0f);
}

TEST_F(SettingsTest, RegisterGetExistsRemove) {
    Settings s;
    s.Register("games_to_win", "3", true);
    s.Register("games_to_win", "9", true);  // already there: nothing changes
    s.Register("gameserver", nullptr, true);
    s.Register("", "x", true);
    s.Register(nullptr, "x", true);
    EXPECT_STREQ(s.Get("games_to_win").CStr(), "3");
    EXPECT_STREQ(s.Get(HashName("games_to_win")).CStr(), "3");
    EXPECT_TRUE(s.Exists("gameserver"));
    EXPECT_TRUE(s.Get("gameserver").IsEmpty());
    EXPECT_FALSE(s.Exists("nobody"));
    EXPECT_TRUE(s.Get("nobody").IsEmpty());
    EXPECT_EQ(s.Count(), 9u);
    s.Remove("tate");
    s.Remove("nobody");
    EXPECT_EQ(Names(s), (std::vector<std::string>{"fullscreen", "sound", "music", "language", "lastupdatecheck",
                                                  "show_fps", "games_to_win", "gameserver"}));
}

TEST_F(SettingsTest, SetSemantics) {
    Settings s;
    s.Register("match_time", "180", true);
    const NameId id = HashName("match_time");
    EXPECT_TRUE(s.Set(id, "60"));
    EXPECT_FALSE(s.Set(id, "60"));  // same text
    EXPECT_TRUE(s.Set(id, "060"));  // compared as text
    EXPECT_FALSE(s.Set(HashName("nobody"), "1"));
    EXPECT_FALSE(s.Exists("nobody"));
    EXPECT_TRUE(s.Set(id, nullptr));  // null is the empty text
    EXPECT_TRUE(s.Get(id).IsEmpty());

    // By name an unknown option is registered, but not for the file.
    EXPECT_TRUE(s.Set("network_scratch", "abc"));
    EXPECT_STREQ(s.Get("network_scratch").CStr(), "abc");
    EXPECT_TRUE(s.Set("network_scratch", "abc"));
    EXPECT_TRUE(s.Set("match_time", "90"));
    EXPECT_STREQ(s.Get("match_time").CStr(), "90");
    StringDynA text;
    s.BuildFileText(text);
    EXPECT_NE(std::string(text.CStr()).find("<match_time value=\"90\"/>"), std::string::npos);
    EXPECT_EQ(std::string(text.CStr()).find("network_scratch"), std::string::npos);
}

TEST_F(SettingsTest, NumberFormats) {
    // clang-format off
    struct FloatCase { float v; const char* text; } floats[] = {
        {0.5f, "0.50000000"},  {0.0f, "0.0"},          {-0.0f, "0.0"},       {1.25f, "1.25000000"},
        {-2.75f, "-2.75000000"}, {-0.5f, "-0.50000000"}, {3.0f, "3.00000000"}, {100.125f, "100.12500000"},
        {1e-9f, "0.00000000"}, {std::nanf(""), "0.0"},  {5e9f, "5000000000.00000000"},
    };
    // clang-format on
    Settings s;
    s.Register("v", "", true);
    for (auto c : floats) {
        s.SetFloat(HashName("v"), c.v);
        EXPECT_STREQ(s.Get("v").CStr(), c.text) << c.v;
        s.SetFloat("w", c.v);
        EXPECT_STREQ(s.Get("w").CStr(), c.text) << c.v;
    }
    s.SetInt("i", -3);
    EXPECT_STREQ(s.Get("i").CStr(), "-3");
    s.SetInt(HashName("i"), 12);
    EXPECT_STREQ(s.Get("i").CStr(), "12");
    s.SetUInt("u", 4000000000u);
    EXPECT_STREQ(s.Get("u").CStr(), "4000000000");
    s.SetBool("b", true);
    EXPECT_STREQ(s.Get("b").CStr(), "1");
    s.SetBool("b", false);
    EXPECT_STREQ(s.Get("b").CStr(), "0");
}

TEST_F(SettingsTest, SideEffectsOnlyOnChange) {
    Settings s;
    Observer o;
    s.SetObserver(&o);
    s.Register("games_to_win", "3", true);
    s.Set("sound", "1");         // same text: nothing
    s.Set("games_to_win", "4");  // no side effect
    s.Set("sound", "0.25");
    s.Set("sound", "0.25");
    s.Set("music", "0.5");
    s.Set("language", "de");
    s.Set("fullscreen", "0");
    s.Set("tate", "2");
    EXPECT_EQ(o.applied,
              (std::vector<std::string>{"sound=0.25", "music=0.5", "language=de", "fullscreen=0", "tate=2"}));
    EXPECT_FLOAT_EQ(s.SoundVolume(), 0.25f);
    EXPECT_FLOAT_EQ(s.MusicVolume(), 0.5f);
    s.ResetAll();  // defaults back, volumes refreshed, no side effects
    EXPECT_EQ(o.applied.size(), 5u);
    EXPECT_FLOAT_EQ(s.SoundVolume(), 1.0f);
    EXPECT_STREQ(s.Get("language").CStr(), "en");
    s.SetObserver(nullptr);
}

TEST_F(SettingsTest, RotationOutsideItsRangeIsCleared) {
    struct Case {
        const char* text;
        const char* stored;
    } cases[] = {{"1", "1"}, {"2", "2"}, {"3", ""}, {"99", ""}, {"-1", ""}, {"abc", "abc"}};
    for (auto c : cases) {
        Settings s;
        Observer o;
        s.SetObserver(&o);
        s.Set("tate", c.text);
        EXPECT_STREQ(s.Get("tate").CStr(), c.stored) << c.text;
        ASSERT_EQ(o.applied.size(), 1u);
        EXPECT_EQ(o.applied[0], std::string("tate=") + c.stored);
    }
}

TEST_F(SettingsTest, VolumesStayWithinZeroToOne) {
    struct Case {
        const char* text;
        float volume;
    } cases[] = {{"0.5", 0.5f}, {"7", 1.0f}, {"-1", 0.0f}, {"nan", 0.0f}, {"junk", 0.0f}, {"0.50000000", 0.5f}};
    for (auto c : cases) {
        Settings s;
        s.Set("sound", c.text);
        s.Set("music", c.text);
        EXPECT_FLOAT_EQ(s.SoundVolume(), c.volume) << c.text;
        EXPECT_FLOAT_EQ(s.MusicVolume(), c.volume) << c.text;
        EXPECT_STREQ(s.Get("sound").CStr(), c.text);
    }
}

TEST_F(SettingsTest, SavedFileReadsBack) {
    {
        Settings s;
        s.Register("games_to_win", "3", true);
        s.Register("network_nick", "", true);
        s.Set("games_to_win", "5");
        s.Set("not_saved", "x");
        ASSERT_TRUE(s.SaveTo(file.c_str()));
    }
    EXPECT_EQ(Read(),
              "<settings><fullscreen value=\"1\"/><sound value=\"1\"/><music value=\"1\"/><tate value=\"0\"/>"
              "<language value=\"en\"/><lastupdatecheck value=\"0\"/><show_fps value=\"0\"/>"
              "<games_to_win value=\"5\"/><network_nick value=\"\"/></settings>");
    Settings t;
    t.Register("games_to_win", "3", true);
    EXPECT_TRUE(t.LoadFrom(file.c_str()));
    EXPECT_STREQ(t.Get("games_to_win").CStr(), "5");
    EXPECT_FALSE(t.Exists("not_saved"));
    // The atomic write leaves no temporary file behind.
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    int files = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++files;
    closedir(d);
    EXPECT_EQ(files, 1);
}

TEST_F(SettingsTest, EveryValueRoundTrips) {
    const char* values[] = {
        "He said \"hi\" & <left>",
        "a\tb\nc",
        "line\r\nend",
        "&amp; stays &amp;",
        "'single'",
        "  blanks  ",
        "\x01\x1f",
        "caf\xc3\xa9",
        "/>\"<x value=\"y\"/>",
        "",
    };
    for (const char* v : values) {
        Settings s;
        s.Register("network_nick", "default", true);
        s.Set("network_nick", v);
        ASSERT_TRUE(s.SaveTo(file.c_str()));
        Settings t;
        t.Register("network_nick", "default", true);
        ASSERT_TRUE(t.LoadFrom(file.c_str()));
        // An empty value in the file means "the default".
        EXPECT_STREQ(t.Get("network_nick").CStr(), v[0] ? v : "default") << v;
        EXPECT_EQ(t.Count(), s.Count()) << v;
    }
}

TEST_F(SettingsTest, OptionNames) {
    // Every name an XML name may hold is kept from the file and written back;
    // only what would break the file is left out.
    struct Case {
        const char* name;
        bool kept;
    } cases[] = {
        {"player_0_mode", true},
        {"ok.name-1_X", true},
        {"my:key", true},
        {"caf\xc3\xa9", true},               // é
        {"\xce\xbb_lambda", true},           // Greek
        {"\xe8\xa8\xad\xe5\xae\x9a", true},  // CJK
        {"a\xc2\xb7"
         "b",
         true},               // middle dot
        {"e\xcc\x81", true},  // combining acute accent
        {"\xf0\x90\x80\x80"
         "x",
         true},             // beyond the basic plane
        {"3d_mode", true},  // kept as the file always did
        {"bad name", false},
        {"tab\tname", false},
        {"bad\"quote", false},
        {"apos'", false},
        {"a<b", false},
        {"a>b", false},
        {"a/b", false},
        {"a=b", false},
        {"a&b", false},
        {"semi;", false},
        {"!--", false},
        {"?pi", false},
        {"line\nbreak", false},
        {"\x01"
         "ctl",
         false},
        {"times\xc3\x97", false},     // U+00D7 is no name character
        {"caf\xc3", false},           // cut UTF-8
        {"\xc3\x28", false},          // broken continuation
        {"\xc0\xaf", false},          // overlong "/"
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xef\xbf\xbf", false},      // U+FFFF
        {"", false},
    };
    Settings s;
    const uint32_t base = s.Count();
    std::string file = "<settings>";
    for (const auto& c : cases) {
        EXPECT_EQ(Settings::IsOptionName(c.name), c.kept) << c.name;
        s.Register(c.name, "1", true);
    }
    EXPECT_FALSE(Settings::IsOptionName(nullptr));

    // Written: exactly the names that are kept, in list order.
    StringDynA text;
    s.BuildFileText(text);
    std::string expected(kDefaultFile, std::strlen(kDefaultFile) - std::strlen("</settings>"));
    for (const auto& c : cases)
        if (c.kept) expected += std::string("<") + c.name + " value=\"1\"/>";
    expected += "</settings>";
    EXPECT_EQ(std::string(text.CStr()), expected);

    // Read: the kept names come back as they were; the file reads as a whole.
    Settings t;
    ASSERT_TRUE(t.LoadFromText(text.CStr(), text.Length()));
    std::vector<std::string> names;
    for (const auto& c : cases)
        if (c.kept) names.push_back(c.name);
    std::vector<std::string> read = Names(t);
    read.erase(read.begin(), read.begin() + base);
    EXPECT_EQ(read, names);
    StringDynA again;
    t.BuildFileText(again);
    EXPECT_STREQ(again.CStr(), text.CStr());

    // A name with a NUL inside cannot be written either.
    Settings u;
    u.Register("ok", "1", true);
    const_cast<Orvel::Settings_Value*>(u.At(u.Count() - 1))->name.Set("ok\0x", 4);
    StringDynA withNul;
    u.BuildFileText(withNul);
    EXPECT_STREQ(withNul.CStr(), kDefaultFile);
}

TEST_F(SettingsTest, ForeignNamesInAFileAreKeptOrSkipped) {
    Write(
        "<settings><my:key value=\"a\"/><caf\xc3\xa9 value=\"b\"/><bad\"name value=\"c\"/>"
        "<broken\xc3 value=\"d\"/><sound value=\"0.5\"/></settings>");
    Settings s;
    const uint32_t base = s.Count();
    ASSERT_TRUE(s.LoadFrom(file.c_str()));
    EXPECT_EQ(s.Count(), base + 2);
    EXPECT_STREQ(s.Get("my:key").CStr(), "a");
    EXPECT_STREQ(s.Get("caf\xc3\xa9").CStr(), "b");
    EXPECT_STREQ(s.Get("sound").CStr(), "0.5");
    ASSERT_TRUE(s.SaveTo(file.c_str()));
    const std::string saved = Read();
    EXPECT_NE(saved.find("<my:key value=\"a\"/><caf\xc3\xa9 value=\"b\"/></settings>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("bad"), std::string::npos);
    EXPECT_EQ(saved.find("broken"), std::string::npos);
}

TEST_F(SettingsTest, LoadingTheFile) {
    Write(
        "<settings><sound value=\"0.5\"/><zeta_new value=\"7\"/><match_time value=\"60\"/>"
        "<alpha_new value=\"x\"/><match_time value=\"\"/><music/><language value=\"de\"/>"
        "<tate value=\"9\"/><settings value=\"ignored\"/></settings>");
    Settings s;
    s.Register("match_time", "180", true);
    s.Set("music", "0.1");
    Observer o;
    s.SetObserver(&o);
    EXPECT_TRUE(s.LoadFrom(file.c_str()));
    EXPECT_STREQ(s.Get("sound").CStr(), "0.5");
    EXPECT_STREQ(s.Get("match_time").CStr(), "180");  // the empty value restored the default
    EXPECT_STREQ(s.Get("music").CStr(), "1");         // no value attribute: the default
    EXPECT_STREQ(s.Get("language").CStr(), "de");
    EXPECT_STREQ(s.Get("tate").CStr(), "");  // out of range: cleared
    EXPECT_FLOAT_EQ(s.SoundVolume(), 0.5f);
    EXPECT_FALSE(s.Exists("settings"));
    // Unknown options are kept, persistent, in the order they were read.
    EXPECT_EQ(Names(s), (std::vector<std::string>{"fullscreen", "sound", "music", "tate", "language", "lastupdatecheck",
                                                  "show_fps", "match_time", "zeta_new", "alpha_new"}));
    EXPECT_TRUE(s.At(8)->persistent);
    EXPECT_STREQ(s.At(8)->defaultValue.CStr(), "7");
    // The side effects of all options, in list order, then the notification.
    EXPECT_EQ(o.applied, (std::vector<std::string>{"fullscreen=1", "sound=0.5", "music=1", "tate=", "language=de"}));
    EXPECT_EQ(o.loaded, 1);

    StringDynA text;
    s.BuildFileText(text);
    EXPECT_NE(std::string(text.CStr())
                  .find("<match_time value=\"180\"/><zeta_new value=\"7\"/>"
                        "<alpha_new value=\"x\"/></settings>"),
              std::string::npos);
    s.SetObserver(nullptr);
}

TEST_F(SettingsTest, LoadStartsFromTheDefaults) {
    Settings s;
    s.Set("sound", "0.3");
    Write("<settings><music value=\"0.2\"/></settings>");
    EXPECT_TRUE(s.LoadFrom(file.c_str()));
    EXPECT_STREQ(s.Get("sound").CStr(), "1");
    EXPECT_STREQ(s.Get("music").CStr(), "0.2");
}

// Names of the files in the test folder other than settings.dat.
std::vector<std::string> OtherFiles(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n != "settings.dat") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// "settings.dat.unreadable-YYYYMMDD-HHMMSS", with "-N" when suffix is given.
bool IsAsideName(const std::string& name, const std::string& suffix = "") {
    const std::string head = "settings.dat.unreadable-";
    if (name.size() != head.size() + 15 + suffix.size() || name.compare(0, head.size(), head) != 0) return false;
    for (size_t i = 0; i < 15; ++i) {
        const char c = name[head.size() + i];
        if (i == 8 ? c != '-' : (c < '0' || c > '9')) return false;
    }
    return name.compare(head.size() + 15, std::string::npos, suffix) == 0;
}

TEST_F(SettingsTest, UnreadableFilesAreKeptAside) {
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"garbage", "\x01\x02 not xml at all \xff\xfe"},
        {"protected looking", "xyz00000000OVTXT1++"},
        {"bare text", "sound=0"},
        {"another root", "<config><sound value=\"0\"/></config>"},
        {"cut short", "<settings><sound value=\"0\"/><my_option value=\"1\"/>"},
        {"too large", "<settings>" + std::string(Settings::kMaxFileSize, ' ') + "<sound value=\"0\"/></settings>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.content);
        Settings s;
        Observer o;
        s.SetObserver(&o);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(s.LoadFrom(file.c_str()));
        const std::string said = testing::internal::GetCapturedStderr();
        s.SetObserver(nullptr);
        // The defaults, nothing of the file, and the load still finishes.
        StringDynA text;
        s.BuildFileText(text);
        EXPECT_STREQ(text.CStr(), kDefaultFile);
        EXPECT_EQ(o.loaded, 1);
        // The file itself is kept, whole, under a dated name, and the user is told.
        const std::vector<std::string> aside = OtherFiles(dir);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(IsAsideName(aside[0])) << aside[0];
        EXPECT_FALSE(std::ifstream(file).good());
        std::ifstream kept(dir + "/" + aside[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.content);
        EXPECT_NE(said.find(file), std::string::npos) << said;
        EXPECT_NE(said.find(aside[0]), std::string::npos) << said;
        // Saving at exit writes a fresh file beside it.
        ASSERT_TRUE(s.SaveTo(file.c_str()));
        EXPECT_EQ(Read(), kDefaultFile);
        EXPECT_EQ(OtherFiles(dir), aside);
        std::remove((dir + "/" + aside[0]).c_str());
    }
}

// A mode that keeps its writes apart reads the player's file, saves to its
// own, and leaves even a damaged player's file where it is.
TEST_F(SettingsTest, WritesKeptApartLeaveThePlayersFileAlone) {
    Orvel::PathBuilder& pb = Orvel::PathBuilder::Instance();
    const std::string players = pb.Build("settings.dat", Orvel::RootData).CStr();
    const struct {
        const char* what;
        std::string content;
        bool read;
    } cases[] = {
        {"whole", "<settings><sound value=\"0\"/><games_to_win value=\"7\"/></settings>", true},
        {"damaged", "<settings><sound value=\"0\"/><games_", false},
    };
    Orvel::PathBuilder::KeepWritesApart(true);
    const std::string own = pb.WritePath(players.c_str()).CStr();
    ASSERT_NE(own, players);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(pb.UserDataRoot().CStr() + std::string("viewer"));
        std::ofstream(players, std::ios::binary | std::ios::trunc) << c.content;
        Settings s;
        testing::internal::CaptureStderr();
        EXPECT_EQ(s.Load(), c.read);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(s.Get("sound").CStr(), c.read ? "0" : "1");
        s.SetBool("sound", true);
        EXPECT_TRUE(s.Save());
        EXPECT_EQ(fixtures::ReadText(players), c.content);
        EXPECT_EQ(OtherFiles(pb.Root(Orvel::RootData).CStr()), std::vector<std::string>{});
        EXPECT_NE(fixtures::ReadText(own).find("<sound value=\"1\"/>"), std::string::npos)
            << own << ": " << fixtures::ReadText(own);
        if (!c.read) {
            EXPECT_NE(said.find(players), std::string::npos) << said;
        }
    }
    Orvel::PathBuilder::KeepWritesApart(false);
    std::remove(players.c_str());
}

TEST_F(SettingsTest, AKeptFileIsNeverOverwritten) {
    // Three unreadable files in a row, most likely within one second: each
    // gets its own name.
    std::vector<std::string> contents = {"first", "second", "third"};
    for (const std::string& content : contents) {
        Write(content);
        Settings s;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(s.LoadFrom(file.c_str()));
        testing::internal::GetCapturedStderr();
    }
    const std::vector<std::string> aside = OtherFiles(dir);
    ASSERT_EQ(aside.size(), 3u);
    std::vector<std::string> read;
    for (const std::string& name : aside) {
        EXPECT_TRUE(IsAsideName(name) || IsAsideName(name, "-2") || IsAsideName(name, "-3")) << name;
        std::ifstream f(dir + "/" + name, std::ios::binary);
        read.push_back(std::string(std::istreambuf_iterator<char>(f), {}));
    }
    std::sort(read.begin(), read.end());
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(read, contents);
}

TEST_F(SettingsTest, AnUnreadableFileThatCannotBeMovedIsNotSavedOver) {
    // A name so long that the dated name exceeds what the file system allows,
    // while the temporary file of a save would still fit.
    const std::string longFile = dir + "/" + std::string(235, 's');
    {
        std::ofstream f(longFile, std::ios::binary);
        f << "garbage";
    }
    Settings s;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.LoadFrom(longFile.c_str()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("left as it is"), std::string::npos) << said;
    EXPECT_FALSE(s.SaveTo(longFile.c_str()));
    std::ifstream kept(longFile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "garbage");
    // Other files are saved as usual.
    EXPECT_TRUE(s.SaveTo(file.c_str()));
}

TEST_F(SettingsTest, MissingEmptyAndDecoratedFiles) {
    Settings s;
    EXPECT_FALSE(s.LoadFrom((dir + "/missing.dat").c_str()));
    EXPECT_STREQ(s.Get("language").CStr(), "en");
    // An empty file holds nothing to keep: defaults, and it stays where it is.
    Write("");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.LoadFrom(file.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(OtherFiles(dir).empty());
    // A byte-order mark, a declaration, a comment and a trailing line break are fine.
    Write("\xef\xbb\xbf<?xml version=\"1.0\"?><!-- mine --><settings><sound value=\"0.5\"/></settings>\n");
    EXPECT_TRUE(s.LoadFrom(file.c_str()));
    EXPECT_STREQ(s.Get("sound").CStr(), "0.5");
    Write("<settings/>");
    EXPECT_TRUE(s.LoadFrom(file.c_str()));
    EXPECT_STREQ(s.Get("sound").CStr(), "1");
    EXPECT_TRUE(OtherFiles(dir).empty());
}

TEST_F(SettingsTest, SavingRemovesTemporaryFilesOfEndedSaves) {
    // A save cut short by a process that is gone, and one still running.
    const std::string gone = file + ".tmp" + std::to_string(INT32_MAX);  // above any pid_max
    const std::string running = file + ".tmp" + std::to_string(getppid());
    for (const std::string& p : {gone, running}) std::ofstream(p) << "<settings>";
    Settings s;
    ASSERT_TRUE(s.SaveTo(file.c_str()));
    EXPECT_EQ(OtherFiles(dir), std::vector<std::string>{running.substr(dir.size() + 1)});
}

TEST_F(SettingsTest, UnknownOptionsFromAFileAreCapped) {
    std::string text = "<settings>";
    for (uint32_t i = 0; i < Settings::kMaxOptionsFromFile + 100; ++i)
        text += "<opt" + std::to_string(i) + " value=\"1\"/>";
    text += "<sound value=\"0.5\"/></settings>";
    Settings s;
    const uint32_t base = s.Count();
    EXPECT_TRUE(s.LoadFromText(text.data(), text.size()));
    EXPECT_EQ(s.Count(), base + Settings::kMaxOptionsFromFile);
    // Known options after the cap are still read.
    EXPECT_STREQ(s.Get("sound").CStr(), "0.5");
    // A second load of the same file adds nothing new.
    EXPECT_TRUE(s.LoadFromText(text.data(), text.size()));
    EXPECT_EQ(s.Count(), base + Settings::kMaxOptionsFromFile);
}

TEST_F(SettingsTest, SaveFailuresAreReported) {
    Settings s;
    EXPECT_FALSE(s.SaveTo((dir + "/no/such/folder/settings.dat").c_str()));
    EXPECT_FALSE(s.SaveTo(""));
    EXPECT_FALSE(s.SaveTo(nullptr));
    // A folder in the way is not replaced.
    const std::string folder = dir + "/taken";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_TRUE(std::ofstream(folder + "/inside").good());
    EXPECT_FALSE(s.SaveTo(folder.c_str()));
    EXPECT_TRUE(std::ifstream(folder + "/inside").good());
}

// A settings file that cannot be written (a folder or a FIFO in its place,
// its folder a file) is found at load: standard error says so once, changes
// are marked as not kept, and the failed save says so too; nothing in the way
// is touched. A file that can be written says nothing.
TEST_F(SettingsTest, AFileThatCannotBeWrittenIsSaidOnceAndMarked) {
    ASSERT_TRUE(std::filesystem::create_directories(dir + "/folder/settings.dat"));
    ASSERT_EQ(mkfifo((dir + "/fifo.dat").c_str(), 0600), 0);
    ASSERT_TRUE(std::ofstream(dir + "/plainfile") << "x");
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/fine"));
    const struct {
        const char* what;
        std::string path;
        bool keepable;
        const char* said;
    } cases[] = {
        {"a folder in its place", dir + "/folder/settings.dat", false, "it is a folder"},
        {"a FIFO in its place", dir + "/fifo.dat", false, "it is not a plain file"},
        {"its folder a file", dir + "/plainfile/settings.dat", false, "Not a directory"},
        {"its folder missing", dir + "/missing/settings.dat", false, "No such file or directory"},
        {"a writable folder", dir + "/fine/settings.dat", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        ::testing::internal::CaptureStderr();
        s.LoadFrom(c.path.c_str());
        s.LoadFrom(c.path.c_str());  // said once only
        const std::string loaded = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.CanKeepChanges(), c.keepable);
        s.Set("language", "de");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(s.SaveTo(c.path.c_str()), c.keepable);
        const std::string saved = ::testing::internal::GetCapturedStderr();
        if (c.keepable) {
            EXPECT_EQ(loaded + saved, "");
            Settings t;
            EXPECT_TRUE(t.LoadFrom(c.path.c_str()));
            EXPECT_STREQ(t.Get("language").CStr(), "de");
        } else {
            const std::string line = c.path + " cannot be written (";
            EXPECT_NE(loaded.find(line), std::string::npos) << loaded;
            EXPECT_NE(loaded.find(c.said), std::string::npos) << loaded;
            EXPECT_EQ(loaded.find(line), loaded.rfind(line)) << "said twice: " << loaded;
            EXPECT_NE(loaded.find("changes to the options will not be kept"), std::string::npos) << loaded;
            // The load said it already: the failed save adds nothing.
            EXPECT_EQ(saved, "");
        }
    }
    // Nothing in the way was replaced, and no temporary file was left.
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder/settings.dat"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir + "/fifo.dat"));
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();

    // A save that fails without a load having seen it coming says so once.
    Settings u;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(u.SaveTo((dir + "/folder/settings.dat").c_str()));
    EXPECT_FALSE(u.SaveTo((dir + "/folder/settings.dat").c_str()));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "the options could not be saved to " + dir + "/folder/settings.dat (it is a folder)";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << err;
    EXPECT_FALSE(u.CanKeepChanges());
}

TEST_F(SettingsTest, LoadAndSaveUseTheUserDataFolder) {
    const std::string path = Orvel::PathBuilder::Instance().Build("settings.dat", Orvel::RootData).CStr();
    EXPECT_NE(path.find("/Orvel/Detonaut/dat/settings.dat"), std::string::npos) << path;
    std::remove(path.c_str());
    {
        Settings s;
        EXPECT_FALSE(s.Load());
        s.Set("language", "fr");
        EXPECT_TRUE(s.Save());
    }
    Settings t;
    EXPECT_TRUE(t.Load());
    EXPECT_STREQ(t.Get("language").CStr(), "fr");
    std::remove(path.c_str());
}

}  // namespace
