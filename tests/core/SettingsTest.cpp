// The settings store: registration, Set semantics and side effects, number
// formats, and the settings file read and written through real files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/NameId.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"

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
        std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/settings-XXXXXX";
        std::vector<char> buf(base.begin(), base.end());
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
        file = dir + "/settings.dat";
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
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

    std::string dir;
    std::string file;
};

const char* kDefaultFile =
    "<settings><fullscreen value=\"1\"/><sound value=\"1\"/><music value=\"1\"/><tate value=\"0\"/>"
    "<language value=\"en\"/><lastupdatecheck value=\"0\"/><show_fps value=\"0\"/></settings>";

TEST_F(SettingsTest, ConstructionRegistersTheEngineOptionsInOrder) {
    Settings s;
    EXPECT_EQ(Names(s), (std::vector<std::string>{"fullscreen", "sound", "music", "tate", "language",
                                                  "lastupdatecheck", "show_fps"}));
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
    EXPECT_FALSE(s.Set(id, "60"));          // same text
    EXPECT_TRUE(s.Set(id, "060"));          // compared as text
    EXPECT_FALSE(s.Set(HashName("nobody"), "1"));
    EXPECT_FALSE(s.Exists("nobody"));
    EXPECT_TRUE(s.Set(id, nullptr));        // null is the empty text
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
    struct FloatCase { float v; const char* text; } floats[] = {
        {0.5f, "0.50000000"},  {0.0f, "0.0"},          {-0.0f, "0.0"},       {1.25f, "1.25000000"},
        {-2.75f, "-2.75000000"}, {-0.5f, "-0.50000000"}, {3.0f, "3.00000000"}, {100.125f, "100.12500000"},
        {1e-9f, "0.00000000"}, {std::nanf(""), "0.0"},  {5e9f, "5000000000.00000000"},
    };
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
    s.Set("sound", "1");          // same text: nothing
    s.Set("games_to_win", "4");   // no side effect
    s.Set("sound", "0.25");
    s.Set("sound", "0.25");
    s.Set("music", "0.5");
    s.Set("language", "de");
    s.Set("fullscreen", "0");
    s.Set("tate", "2");
    EXPECT_EQ(o.applied, (std::vector<std::string>{"sound=0.25", "music=0.5", "language=de", "fullscreen=0",
                                                   "tate=2"}));
    EXPECT_FLOAT_EQ(s.SoundVolume(), 0.25f);
    EXPECT_FLOAT_EQ(s.MusicVolume(), 0.5f);
    s.ResetAll();  // defaults back, volumes refreshed, no side effects
    EXPECT_EQ(o.applied.size(), 5u);
    EXPECT_FLOAT_EQ(s.SoundVolume(), 1.0f);
    EXPECT_STREQ(s.Get("language").CStr(), "en");
    s.SetObserver(nullptr);
}

TEST_F(SettingsTest, RotationOutsideItsRangeIsCleared) {
    struct Case { const char* text; const char* stored; } cases[] = {
        {"1", "1"}, {"2", "2"}, {"3", ""}, {"99", ""}, {"-1", ""}, {"abc", "abc"}};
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
    struct Case { const char* text; float volume; } cases[] = {
        {"0.5", 0.5f}, {"7", 1.0f}, {"-1", 0.0f}, {"nan", 0.0f}, {"junk", 0.0f}, {"0.50000000", 0.5f}};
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
        "He said \"hi\" & <left>",  "a\tb\nc",         "line\r\nend",  "&amp; stays &amp;",
        "'single'",                 "  blanks  ",      "\x01\x1f",     "caf\xc3\xa9",
        "/>\"<x value=\"y\"/>",     "",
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

TEST_F(SettingsTest, NamesThatCannotBeWrittenAreLeftOut) {
    Settings s;
    s.Register("bad name", "1", true);
    s.Register("bad\"quote", "1", true);
    s.Register("a<b", "1", true);
    s.Register("ok.name-1_X", "2", true);
    StringDynA text;
    s.BuildFileText(text);
    const std::string t = text.CStr();
    EXPECT_NE(t.find("<ok.name-1_X value=\"2\"/>"), std::string::npos);
    EXPECT_EQ(t.find("bad"), std::string::npos);
    EXPECT_EQ(t.find("a<b"), std::string::npos);
    EXPECT_TRUE(Settings::IsPlainName("player_0_mode"));
    EXPECT_FALSE(Settings::IsPlainName(""));
    EXPECT_FALSE(Settings::IsPlainName(nullptr));
    EXPECT_FALSE(Settings::IsPlainName("a/b"));
}

TEST_F(SettingsTest, LoadingTheFile) {
    Write("<settings><sound value=\"0.5\"/><zeta_new value=\"7\"/><match_time value=\"60\"/>"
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
    EXPECT_STREQ(s.Get("tate").CStr(), "");           // out of range: cleared
    EXPECT_FLOAT_EQ(s.SoundVolume(), 0.5f);
    EXPECT_FALSE(s.Exists("settings"));
    // Unknown options are kept, persistent, in the order they were read.
    EXPECT_EQ(Names(s), (std::vector<std::string>{"fullscreen", "sound", "music", "tate", "language",
                                                  "lastupdatecheck", "show_fps", "match_time", "zeta_new",
                                                  "alpha_new"}));
    EXPECT_TRUE(s.At(8)->persistent);
    EXPECT_STREQ(s.At(8)->defaultValue.CStr(), "7");
    // The side effects of all options, in list order, then the notification.
    EXPECT_EQ(o.applied, (std::vector<std::string>{"fullscreen=1", "sound=0.5", "music=1", "tate=", "language=de"}));
    EXPECT_EQ(o.loaded, 1);

    StringDynA text;
    s.BuildFileText(text);
    EXPECT_NE(std::string(text.CStr()).find("<match_time value=\"180\"/><zeta_new value=\"7\"/>"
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

TEST_F(SettingsTest, BadFilesLeaveTheDefaults) {
    struct Case { const char* what; std::string content; bool read; } cases[] = {
        {"garbage", "\x01\x02 not xml at all \xff\xfe", true},
        {"protected looking", "xyz00000000OVTXT1++", true},
        {"bare text", "sound=0", true},
        {"too large", "<settings>" + std::string(Settings::kMaxFileSize, ' ') + "<sound value=\"0\"/></settings>",
         false},
    };
    for (const auto& c : cases) {
        Write(c.content);
        Settings s;
        Observer o;
        s.SetObserver(&o);
        EXPECT_EQ(s.LoadFrom(file.c_str()), c.read) << c.what;
        StringDynA text;
        s.BuildFileText(text);
        EXPECT_STREQ(text.CStr(), kDefaultFile) << c.what;
        EXPECT_EQ(o.loaded, 1) << c.what;
    }
    Settings s;
    EXPECT_FALSE(s.LoadFrom((dir + "/missing.dat").c_str()));
    EXPECT_STREQ(s.Get("language").CStr(), "en");
}

TEST_F(SettingsTest, UnknownOptionsFromAFileAreCapped) {
    std::string text = "<settings>";
    for (uint32_t i = 0; i < Settings::kMaxOptionsFromFile + 100; ++i) text += "<opt" + std::to_string(i) + " value=\"1\"/>";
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
    ASSERT_EQ(0, std::system(("mkdir '" + folder + "' && touch '" + folder + "/inside'").c_str()));
    EXPECT_FALSE(s.SaveTo(folder.c_str()));
    EXPECT_TRUE(std::ifstream(folder + "/inside").good());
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
