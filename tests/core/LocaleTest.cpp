// The locale: language files with the English fallback, the patch file and
// its "concat" groups, Translate in both forms, and the lookups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Locale.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/ProtectedText.h"
#include "engine/core/Settings.h"
#include "support/TestFiles.h"

namespace {

using Orvel::HashName;
using Orvel::LocaleManager;
using Orvel::StringDynA;

class Listener : public Orvel::LocaleListener {
public:
    int loads = 0;
    void OnLocaleLoaded() override { ++loads; }
};

class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fails at once if the temp folder could not be made; an empty path would make dir "/" and
        // point the resource folder at the root.
        ASSERT_FALSE(temp.path.empty());
        dir = temp.path + "/";
        // Write and the locale loader then use the same folder, so each test sees only the files
        // it writes itself.
        Orvel::PathBuilder::SetResourceFolderOverride(dir.c_str());
        Orvel::Settings::Instance().Set("language", "en");
        LocaleManager::Instance().Clear();
    }
    void TearDown() override {
        // The Listener objects live on the test's stack, so the singleton must not keep a pointer
        // to one after the test ends.
        LocaleManager::Instance().listener = nullptr;
        LocaleManager::Instance().Clear();
        Orvel::Settings::Instance().Set("language", "en");
        Orvel::PathBuilder::SetResourceFolderOverride("");
    }
    void Write(const std::string& name, const std::string& text) {
        // Binary mode writes the bytes unchanged, with no newline translation, which matters for
        // the protected text. The temporary stream closes at the end of the statement, so the file
        // is complete before the next Load.
        std::ofstream(dir + name, std::ios::binary) << text;
    }
    // Copies into a std::string so that EXPECT_EQ compares text, not pointers.
    static std::string Text(const char* key) { return LocaleManager::Instance().GetByKey(key).CStr(); }
    fixtures::TempFolder temp{"locale"};
    std::string dir;
};

// Each case sets the language, loads once, and checks three things: that the listener fired
// exactly once, which texts came out, and which language file was actually read.
TEST_F(LocaleTest, LanguageFallbackAndVersion) {
    Write("locale_en.xml",
          "<locale><title value=\"Play\"/><only_en value=\"English only\"/>"
          "<title value=\"Play!\"/></locale>");
    Write("locale_de.xml", "<locale><title value=\"Spielen\"/><version value=\"eigene\"/></locale>");
    LocaleManager& m = LocaleManager::Instance();
    Listener listener;
    m.listener = &listener;
    // With version 7, the "version" key reads "Version: 7" unless the loaded file defines that key
    // itself, as the German file does.
    LocaleManager::SetVersionNumber(7);

    const struct {
        const char* lang;
        const char* title;
        const char* version;
        const char* read;
    } cases[] = {
        {"en", "Play!", "Version: 7", "en"},     // a key defined twice keeps the later text
        {"de", "Spielen", "eigene", "de"},       // the file may define "version" itself
        {"fr", "Play!", "Version: 7", "en"},     // no such file: English
        {"../en", "Play!", "Version: 7", "en"},  // not a language name
    };
    for (const auto& c : cases) {
        Orvel::Settings::Instance().Set("language", c.lang);
        const int before = listener.loads;
        // Load returns true even when it falls back to English ("fr", "../en"). It returns false
        // only when no file gives any texts, as at the end of this test.
        EXPECT_TRUE(m.Load()) << c.lang;
        EXPECT_EQ(listener.loads, before + 1) << c.lang;
        EXPECT_EQ(Text("title"), c.title) << c.lang;
        EXPECT_EQ(Text("version"), c.version) << c.lang;
        // Language() reports the file that was read, not the setting, so both "fr" and "../en"
        // give "en".
        EXPECT_EQ(std::string(m.Language().CStr()), c.read) << c.lang;
    }
    // A key the German file lacks shows its English text; keys of neither are empty.
    Orvel::Settings::Instance().Set("language", "de");
    m.Load();
    EXPECT_EQ(Text("only_en"), "English only");
    EXPECT_EQ(Text("title"), "Spielen");
    EXPECT_EQ(Text("nowhere"), "");
    // Neither file: an empty table, every lookup empty.
    std::filesystem::remove(dir + "locale_en.xml");
    std::filesystem::remove(dir + "locale_de.xml");
    EXPECT_FALSE(m.Load());
    // Nothing is loaded, so the table holds no keys at all, not empty ones.
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(Text("title"), "");
}

TEST_F(LocaleTest, DamagedEnvelopeFallsBackAndProtectedFilesRead) {
    StringDynA de("<locale><title value=\"Spielen\"/></locale>");
    // The German text is wrapped by Protect before it is written. The test checks that Load reads
    // this form back to "Spielen".
    Orvel::Protect(de, true);
    Write("locale_de.xml", de.CStr());
    Write("locale_en.xml", "<locale><title value=\"Play\"/></locale>");
    Orvel::Settings::Instance().Set("language", "de");
    LocaleManager::Instance().Load();
    EXPECT_EQ(Text("title"), "Spielen");
    std::string damaged(de.CStr());
    // XOR with 0x11 changes one byte in the middle of the protected text. Load must then reject
    // the whole German file and show the English title.
    damaged[damaged.size() / 2] ^= 0x11;
    Write("locale_de.xml", damaged);
    LocaleManager::Instance().Load();
    EXPECT_EQ(Text("title"), "Play");
}

// A damaged language file is not used: the chosen language falls back to the
// English file, the English file to the built-in texts, and standard error
// names the file and what is wrong with it. A damaged patch is left out.
TEST_F(LocaleTest, DamagedFilesFallBackAndSaySo) {
    const std::string en = "<locale><title value=\"Play\"/></locale>";
    const std::string de = "<locale><title value=\"Spielen\"/></locale>";
    const std::string garbage("\x89PNG\r\n\x1a\n\0\xff<<", 12);
    const std::string cut = "<locale><title value=\"Spielen\"/><menu_quit val";
    // Static storage, so the pointer handed to SetBuiltInEnglish stays valid for the whole loop.
    static const char kBuiltIn[] = "<locale><title value=\"Built in\"/></locale>";
    const struct {
        const char* what;
        const char* lang;
        const char* enText;  // null: no file
        const char* deText;
        const char* patchText;
        bool builtIn;
        const char* title;
        // A non-empty value must appear somewhere in standard error; an empty one demands that
        // nothing at all was written there.
        const char* said;  // on standard error; "" for nothing
    } cases[] = {
        {"German garbage", "de", en.c_str(), garbage.c_str(), nullptr, true, "Play",
         "locale_de.xml: it holds no elements; the English texts are used"},
        {"German cut short", "de", en.c_str(), cut.c_str(), nullptr, true, "Play",
         "locale_de.xml: it ends before its elements are closed; the English texts are used"},
        {"German missing", "de", en.c_str(), nullptr, nullptr, true, "Play", ""},
        {"English garbage", "en", garbage.c_str(), nullptr, nullptr, true, "Built in",
         "locale_en.xml: it holds no elements; the built-in English texts are used"},
        {"English cut, German chosen and missing", "de", cut.c_str(), nullptr, nullptr, true, "Built in",
         "locale_en.xml: it ends before its elements are closed; the built-in English texts are used"},
        {"both missing", "de", nullptr, nullptr, nullptr, true, "Built in", "the built-in English texts are used"},
        {"English garbage and nothing built in", "en", garbage.c_str(), nullptr, nullptr, false, "",
         "locale_en.xml: it holds no elements; there are no texts"},
        {"damaged patch", "en", en.c_str(), nullptr, "<locale_patch><concat/><ti", true, "Play", ""},
        {"German fine, English damaged: its missing keys from the built-in", "de", garbage.c_str(), de.c_str(), nullptr,
         true, "Spielen", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files from the previous case are removed first; otherwise a file a case leaves out would
        // still be read.
        for (const char* name : {"locale_en.xml", "locale_de.xml", "locale_patch.xml"})
            std::filesystem::remove(dir + name);
        if (c.enText) Write("locale_en.xml", c.enText);
        if (c.deText) Write("locale_de.xml", c.deText);
        if (c.patchText) Write("locale_patch.xml", c.patchText);
        // Each case chooses whether built-in texts exist; the call after the loop clears them so
        // later tests start without them.
        LocaleManager::SetBuiltInEnglish(c.builtIn ? kBuiltIn : nullptr);
        Orvel::Settings::Instance().Set("language", c.lang);
        ::testing::internal::CaptureStderr();
        LocaleManager::Instance().Load();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Text("title"), c.title);
        if (*c.said) {
            EXPECT_NE(err.find(c.said), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
    LocaleManager::SetBuiltInEnglish(nullptr);
}

TEST_F(LocaleTest, PatchConcatGroupsAndWhitespace) {
    Write("locale_en.xml",
          "<locale><a value=\"A\"/><b value=\"B\"/><c value=\"C\"/><d value=\"D\"/>"
          "<e value=\"E\"/><tabbed value=\"x\ty\nz\"/></locale>");
    // Each <concat/> starts a group: the texts of the keys that follow are joined with "\n" into
    // the group's first key, and the later keys are emptied. For example, a, b and c give a =
    // "A\nB\nC", with b and c left "". In the second group, the key "missing" adds nothing, so d =
    // "D\nE".
    Write("locale_patch.xml",
          "<locale_patch><concat/><a/><b/><c/><concat/><d/><missing/><e/>"
          "<concat/><nosuch/><e/></locale_patch>");
    LocaleManager::Instance().Load();
    EXPECT_EQ(Text("a"), "A\nB\nC");
    EXPECT_EQ(Text("b"), "");
    EXPECT_EQ(Text("c"), "");
    EXPECT_EQ(Text("d"), "D\nE");  // a key that does not exist joins nothing
    EXPECT_EQ(Text("e"), "");
    // A tab and a newline inside an attribute value come through unchanged.
    EXPECT_EQ(Text("tabbed"), "x\ty\nz");
}

// A leading "%" means the rest is a key to look up. "%%" escapes it in the text form, giving
// "%50", but the plain-string form returns "". Unknown keys and empty input give "" in both forms.
TEST_F(LocaleTest, TranslateForms) {
    LocaleManager& m = LocaleManager::Instance();
    m.Set(HashName("title"), "Detonaut");
    const struct {
        const char* in;
        const char* out;       // the text form
        const char* outPlain;  // the plain-string form
    } cases[] = {
        {"%title", "Detonaut", "Detonaut"},
        {"%%50", "%50", ""},
        {"plain text", "plain text", "plain text"},
        {"%nokey", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(m.Translate(StringDynA(c.in)).CStr()), c.out) << c.in;
        EXPECT_STREQ(m.Translate(c.in), c.outPlain) << c.in;
    }
    // A null pointer gives "" rather than failing.
    EXPECT_STREQ(m.Translate(static_cast<const char*>(nullptr)), "");
    // A non-ASCII text checks that AllTexts keeps its bytes intact.
    m.Set(HashName("second"), "ä");
    StringDynA all;
    m.AllTexts(all);
    EXPECT_NE(std::string(all.CStr()).find("Detonaut"), std::string::npos);
    EXPECT_NE(std::string(all.CStr()).find("ä"), std::string::npos);
}

// FormatText uses the stored text only when its conversions, in order, match the letters passed;
// otherwise it returns the fallback. "%%" counts as a literal, while "*", a length modifier, "%n"
// and a lone trailing "%" each reject the text.
TEST_F(LocaleTest, FormatsFromALanguageFileMustMatchWhatIsPassed) {
    const struct {
        const char* text;
        const char* conversions;
        bool used;
    } cases[] = {
        {"S:%d  K:%d", "dd", true}, {"%d:%02d", "dd", true},
        {"100%% %d", "d", true},    {"Team %u  score: %d", "ud", true},
        {"%s %d", "dd", false},                          // a text where a number is passed
        {"%d", "dd", false},                             // too few
        {"%d %d %d", "dd", false},                       // too many
        {"%*d", "d", false},                             // reads a width argument
        {"%ld", "d", false},                             // another argument type
        {"%n", "", false},          {"50%", "", false},  // a lone marker at the end
        {"plain", "", true},
    };
    LocaleManager& m = LocaleManager::Instance();
    for (const auto& c : cases) {
        m.Set(HashName("fmt"), c.text);
        EXPECT_STREQ(m.FormatText("fmt", c.conversions, "fallback"), c.used ? c.text : "fallback") << c.text;
    }
    // A key with no text also gives the fallback.
    EXPECT_STREQ(m.FormatText("absent", "d", "fallback"), "fallback");
}

}  // namespace

// The files are read again at every reload (start-up itself reads them more
// than once): a damaged file is named once, and again only after a load that
// went without it.
TEST_F(LocaleTest, ADamagedFileIsNamedOnceAcrossReloads) {
    // The English file is whole and the German one is cut short, so every load falls back to
    // English.
    Write("locale_en.xml", "<locale><title value=\"Play\"/></locale>");
    Write("locale_de.xml", "<locale><title value=\"Spielen\"/><menu_quit val");
    Orvel::Settings::Instance().Set("language", "de");
    const std::string said = "locale_de.xml: it ends before its elements are closed; the English texts are used";
    // Runs loads loads under one capture and counts how often the message appears. Each search
    // restarts one past the last match.
    auto times = [&](int loads) {
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < loads; ++i) LocaleManager::Instance().Load();
        const std::string err = ::testing::internal::GetCapturedStderr();
        int n = 0;
        for (size_t at = err.find(said); at != std::string::npos; at = err.find(said, at + 1)) ++n;
        return n;
    };
    // Three loads in a row name the damaged file only once.
    EXPECT_EQ(times(3), 1);
    EXPECT_EQ(Text("title"), "Play");
    // While the file stays damaged, further loads say nothing.
    EXPECT_EQ(times(2), 0);
    // Mended, then damaged again: said again.
    Write("locale_de.xml", "<locale><title value=\"Spielen\"/></locale>");
    // A load that reads the mended file says nothing, but it lets the next damage be named again.
    EXPECT_EQ(times(1), 0);
    EXPECT_EQ(Text("title"), "Spielen");
    Write("locale_de.xml", "<locale><title value=\"Spielen\"/><menu_quit val");
    // Two loads after the file is damaged again name it exactly once.
    EXPECT_EQ(times(2), 1);
}
