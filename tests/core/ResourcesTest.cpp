// The resource registry: "res.xml" declarations (names, paths, parameters,
// keep and preload, design_size, aliases, the identifier list), loading on
// Get, sharing, purging, restoring, and run-time registration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/DisplayFacts.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "support/TestFiles.h"

namespace {

using Orvel::HashName;
using Orvel::Resource;
using Orvel::ResourceObject;
using Orvel::Resources;

// A stand-in object kind that records what it was given.
class Probe : public ResourceObject {
public:
    static constexpr int kResourceKind = Orvel::ResourceTexture;
    static int loads;
    std::string bytes;
    std::string Param(const char* name) const {
        for (const std::string& p : params)
            if (p.rfind(std::string(name) + "=", 0) == 0) return p.substr(std::strlen(name) + 1);
        return "";
    }
    std::vector<std::string> params;
    bool intact = true;

    void SetOptions(const Orvel::ResourceParameter* list, uint32_t count) override {
        params.clear();
        static const char* known[] = {"filter", "down_scale", "mode", "p1", "p2",  "p3",  "p4",  "p5",
                                      "p6",     "p7",         "p8",   "p9", "p10", "p11", "p12", "p13"};
        for (uint32_t i = 0; i < count; ++i)
            for (const char* k : known)
                if (list[i].id != 0 && list[i].id == HashName(k))
                    params.push_back(std::string(k) + "=" + list[i].text.CStr());
    }
    bool LoadResource(const Orvel::FileData& file) override {
        ++loads;
        bytes.assign(reinterpret_cast<const char*>(file.Bytes()), file.Size());
        intact = bytes != "broken";
        return bytes != "refuse";
    }
    bool IsIntact() const override { return intact; }
    void ResetResource() override { intact = false; }
};
int Probe::loads = 0;

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp.path.empty());
        dir = temp.path + "/";
        Orvel::PathBuilder::SetResourceFolderOverride(dir.c_str());
        Resources::Destroy();
        Resources::SetFactory(Orvel::ResourceTexture, []() -> ResourceObject* { return new Probe; });
        Probe::loads = 0;
        Orvel::DisplayFacts::Instance().surfaceWidth = 960;
        Orvel::DisplayFacts::Instance().surfaceHeight = 540;
    }
    void TearDown() override {
        Resources::Destroy();
        Resources::SetFactory(Orvel::ResourceTexture, nullptr);
        Orvel::PathBuilder::SetResourceFolderOverride("");
        Orvel::DisplayFacts::Instance().Reset();
    }
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(dir + name).parent_path());
        std::ofstream(dir + name, std::ios::binary) << text;
    }
    Resources& Load(const std::string& body) {
        Write("res.xml", "<?xml version=\"1.0\"?>\n<res>\n" + body + "\n</res>\n");
        Resources& r = Resources::Instance();
        EXPECT_TRUE(r.LoadDefinitions());
        return r;
    }
    Probe* Get(const char* name) { return Resources::Instance().GetByName<Probe>(name); }
    fixtures::TempFolder temp{"res"};
    std::string dir;
};

TEST_F(ResourcesTest, NamesPathsAndParameters) {
    Write("button.png", "B");
    Write("gfx/Logo.png", "L");
    Write("plain.png", "P");
    Resources& r = Load(R"(<textures>
        <param id="filter" value="2"/>
        <param id="mode" value="section"/>
        <item value="Button.PNG"/>
        <item value="gfx/Logo.png" id="logo"><param id="mode" value="own"/></item>
        <item value="plain.png"/>
        <item value="missing.png"/>
      </textures>
      <textures><item value="plain.png" id="later"/></textures>)");
    // A path without a folder is read in lower case; the name keeps its case.
    Probe* button = Get("Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->bytes, "B");
    EXPECT_EQ(r.GetFileName(HashName("Button")), Orvel::StringDynA((dir + "button.png").c_str()));
    Probe* logo = Get("logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->bytes, "L");
    EXPECT_EQ(logo->Param("mode"), "own");  // the item's own value replaces the section's
    EXPECT_EQ(logo->Param("filter"), "2");
    EXPECT_EQ(Get("plain")->Param("mode"), "section");
    EXPECT_EQ(Get("later")->Param("mode"), "");  // a section's parameters end with it
    EXPECT_EQ(Get("missing"), nullptr);          // a file that cannot be opened is not declared
    EXPECT_EQ(r.Find(HashName("missing")), nullptr);
    // "#<id>" names an entry by its id.
    EXPECT_EQ(Get(("#" + std::to_string(HashName("logo"))).c_str()), logo);
    // Twelve parameters at most: the thirteenth distinct one is dropped.
    std::string many;
    for (int i = 1; i <= 13; ++i) many += "<param id=\"p" + std::to_string(i) + "\" value=\"v\"/>";
    Resources::Destroy();
    Resources& again = Load("<textures>" + many + "<item value=\"plain.png\"/></textures>");
    Probe* p = again.Get<Probe>(HashName("plain"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Param("p12"), "v");
    EXPECT_EQ(p->Param("p13"), "");
}

TEST_F(ResourcesTest, GetLoadsOnceSharesAndPurgesWhatNobodyHolds) {
    Write("a.png", "A");
    Write("k.png", "K");
    Write("pre.png", "P");
    Resources& r = Load(R"(<textures><item value="a.png"/><item value="k.png" keep="1"/>
                           <item value="pre.png" preload="true"><param id="mode" value="late"/></item></textures>)");
    // Preloaded at once, with the section's parameters only.
    EXPECT_EQ(Probe::loads, 1);
    EXPECT_EQ(Get("pre")->Param("mode"), "");
    int loadedCalls = 0;
    struct Counter {
        int* n;
        void Seen(Resource*) { ++*n; }
    } counter{&loadedCalls};
    r.onLoad = Orvel::Closure_1<Resource*>::Bind(&counter, &Counter::Seen);
    Probe* a = Get("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Get("a"), a);
    EXPECT_EQ(Probe::loads, 2);
    EXPECT_EQ(loadedCalls, 1);  // only the first Get loaded it
    a->AddRef();                // a screen holds it
    Probe* k = Get("k");
    r.ReleaseUnused();
    EXPECT_EQ(r.Find(HashName("a"))->Object(), a);
    EXPECT_EQ(r.Find(HashName("k"))->Object(), k);  // kept
    a->Release();
    r.ReleaseUnused();
    EXPECT_EQ(r.Find(HashName("a"))->Object(), nullptr);
    EXPECT_NE(Get("a"), nullptr);  // loaded again on the next Get
    EXPECT_EQ(loadedCalls, 3);
    // The preloaded entry is kept, and loads with its own parameters when loaded anew.
    EXPECT_EQ(r.Find(HashName("pre"))->Object() != nullptr, true);
    r.onLoad.Reset();
}

TEST_F(ResourcesTest, AliasesDesignSizeAndFailures) {
    Write("a.png", "A");
    Write("bad.png", "refuse");
    Write("empty.png", "");
    Write("broken.png", "broken");
    Resources& r = Load(R"(<alias value="a" id="early"/>
      <textures><design_size value="1920,1080"/><item value="a.png"/><item value="bad.png"/>
      <item value="empty.png"/><item value="broken.png"/></textures>
      <alias value="a" id="second"/><alias value="second" id="third"/>
      <sounds><item value="a.png" id="asound"/></sounds>
      <models><item value="a.png" id="amodel"/></models>)");
    EXPECT_EQ(r.Find(HashName("early")), nullptr);  // an alias before its target makes nothing
    Probe* a = Get("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Get("second"), a);
    EXPECT_EQ(Get("third"), a);              // alias of an alias
    EXPECT_EQ(a->Param("down_scale"), "2");  // 1920/960 and 1080/540
    EXPECT_EQ(Get("bad"), nullptr);          // the object refused: entry stays, Get fails
    EXPECT_NE(r.Find(HashName("bad")), nullptr);
    EXPECT_EQ(Get("empty"), nullptr);  // an empty file loads nothing
    EXPECT_EQ(Probe::loads, 2);
    // A kind without objects yet is declared, and loading it fails; models declare nothing.
    EXPECT_NE(r.Find(HashName("asound")), nullptr);
    EXPECT_EQ(r.GetObject(HashName("asound"), Orvel::ResourceSound), nullptr);
    EXPECT_EQ(r.Find(HashName("amodel")), nullptr);
    // A lost context: Restore reloads what is no longer intact.
    Probe* broken = Get("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->IsIntact());
    const int before = Probe::loads;
    EXPECT_TRUE(r.RestoreAll());  // the reload itself succeeded
    EXPECT_EQ(Probe::loads, before + 1);
    // Read once: a second call does not read the file again.
    Write("res.xml", "<res/>");
    EXPECT_TRUE(r.LoadDefinitions());
    EXPECT_NE(r.Find(HashName("a")), nullptr);
}

TEST_F(ResourcesTest, DesignSizeFollowsTheSurface) {
    const struct {
        int w, h;
        const char* downScale;
    } cases[] = {{960, 540, "2"}, {1920, 1200, "1"}, {2560, 1440, "0"}};
    Write("a.png", "A");
    for (const auto& c : cases) {
        Resources::Destroy();
        Orvel::DisplayFacts::Instance().surfaceWidth = c.w;
        Orvel::DisplayFacts::Instance().surfaceHeight = c.h;
        Load(R"(<textures><design_size value="1920,1080"/><item value="a.png"/></textures>)");
        Probe* a = Get("a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Param("down_scale"), c.downScale) << c.w << "x" << c.h;
    }
}

TEST_F(ResourcesTest, ConditionalElementsAndRunTimeRegistration) {
    Write("a.png", "A");
    Write("b.png", "B");
    Resources& r = Load(R"(<textures>
        <os value="nosuchtoken"><item value="a.png"/><os value="1"><item value="b.png" id="deep"/></os></os>
        <item value="b.png"/></textures>)");
    EXPECT_EQ(r.Find(HashName("a")), nullptr);
    EXPECT_EQ(r.Find(HashName("deep")), nullptr);
    EXPECT_NE(r.Find(HashName("b")), nullptr);  // the regions closed again
    // Run-time registration: the path as it is; a taken name gives the entry it has.
    Resource* s = r.Register("SOUND1", (dir + "a.png").c_str(), Orvel::ResourceSound);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(r.Register("SOUND1", (dir + "b.png").c_str(), Orvel::ResourceSound), s);
    EXPECT_EQ(r.Register("NOFILE", (dir + "none.rss").c_str(), Orvel::ResourceSound), nullptr);
    EXPECT_EQ(r.Register("MODEL", (dir + "a.png").c_str(), Orvel::ResourceModel), nullptr);
    // A missing res.xml: false, and what is registered stays usable.
    Resources::Destroy();
    std::filesystem::remove(dir + "res.xml");
    EXPECT_FALSE(Resources::Instance().LoadDefinitions());
    EXPECT_NE(Resources::Instance().Register("SOUND1", (dir + "a.png").c_str(), Orvel::ResourceSound), nullptr);
}

// A damaged res.xml is said on standard error, naming the file and what is
// wrong; the declarations that were whole before the damage stay known.
TEST_F(ResourcesTest, ADamagedListIsReportedAndKeepsWhatCameBefore) {
    Write("a.png", "A");
    Write("b.png", "B");
    const struct {
        const char* what;
        std::string text;
        const char* reason;
        bool keepsA;
    } cases[] = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\xff garbage", 19), "holds no elements", false},
        {"another file", "<settings><sound value=\"1\"/></settings>", "its root element is not <res>", false},
        {"cut short", "<res><textures><item value=\"a.png\"/><item value=\"b.p", "ends before its elements are closed",
         true},
        {"not closed", "<res><textures><item value=\"a.png\"/></textures>", "ends before its elements are closed",
         true},
    };
    Resources::SetFactory(Orvel::ResourceFont, []() -> ResourceObject* { return new Probe; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Resources::Destroy();
        Write("res.xml", c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(Resources::Instance().LoadDefinitions());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(dir + "res.xml is damaged ("), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(Resources::Instance().Find(HashName("a")) != nullptr, c.keepsA);
        EXPECT_EQ(Resources::Instance().Find(HashName("b")), nullptr);
        // A font the screens ask for is not declared: nothing to write with,
        // and the list is at fault.
        EXPECT_EQ(Resources::Instance().GetStartProblem().kind, Orvel::StartProblem::None);
        EXPECT_EQ(Resources::Instance().GetObject(HashName("menu_font"), Orvel::ResourceFont), nullptr);
        const Orvel::StartProblem& problem = Resources::Instance().GetStartProblem();
        EXPECT_EQ(problem.kind, Orvel::StartProblem::ListDamaged);
        EXPECT_EQ(std::string(problem.file.CStr()), dir + "res.xml");
        EXPECT_NE(std::string(problem.damage.CStr()).find(c.reason), std::string::npos) << problem.damage.CStr();
    }
    Resources::SetFactory(Orvel::ResourceFont, nullptr);
    // The whole list reads silently.
    Resources::Destroy();
    Write("res.xml", "<res><textures><item value=\"a.png\"/><item value=\"b.png\"/></textures></res>");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Resources::Instance().LoadDefinitions());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(Resources::Instance().Find(HashName("b")), nullptr);
    // A name that is not declared in a whole list is just missing.
    EXPECT_EQ(Resources::Instance().GetObject(HashName("menu_font"), Orvel::ResourceFont), nullptr);
    EXPECT_EQ(Resources::Instance().GetStartProblem().kind, Orvel::StartProblem::None);
    // Without the list at all, the list is named as missing.
    Resources::Destroy();
    std::filesystem::remove(dir + "res.xml");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Resources::Instance().LoadDefinitions());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(dir + "res.xml is missing"), std::string::npos);
    EXPECT_EQ(Resources::Instance().GetObject(HashName("menu_font"), Orvel::ResourceFont), nullptr);
    EXPECT_EQ(Resources::Instance().GetStartProblem().kind, Orvel::StartProblem::ListUnreadable);
    EXPECT_TRUE(Resources::Instance().GetStartProblem().missing);
}

// A font whose file is missing or cannot be read takes the fallback font's
// file with its own parameters; standard error names both, once per file
// however many entries name it. Without a readable fallback the font stays
// missing, said once too, and the game cannot start.
TEST_F(ResourcesTest, AMissingOrDamagedFontTakesTheFallbackFont) {
    Resources::SetFactory(Orvel::ResourceFont, []() -> ResourceObject* { return new Probe; });
    Write("good.ttf", "good");
    Write("bad.ttf", "refuse");
    Write("bad2.ttf", "refuse");
    const struct {
        const char* what;
        const char* file;
        const char* fallbackFile;  // null: no fallback declared
        bool stands;
        const char* said;
    } cases[] = {
        // clang-format off
        {"damaged, fallback readable", "bad.ttf", "good.ttf", true, "bad.ttf cannot be read; the fallback font "},
        {"missing, fallback readable", "gone.ttf", "good.ttf", true, "gone.ttf is missing; the fallback font "},
        {"damaged, fallback damaged too", "bad.ttf", "bad2.ttf", false,
         "bad.ttf cannot be read, and the fallback font "},
        {"missing, fallback missing too", "gone.ttf", "gone2.ttf", false,
         "gone.ttf is missing, and the fallback font "},
        {"damaged, no fallback", "bad.ttf", nullptr, false, "bad.ttf cannot be read (there is no other fallback font)"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Resources::Destroy();
        // Two entries name the same file, with sizes of their own.
        std::string fonts = std::string("<fonts><item value=\"") + c.file +
                            R"(" id="menu_font"><param id="p1" value="26"/></item><item value=")" + c.file +
                            R"(" id="tut_font"><param id="p1" value="16"/></item>)";
        if (c.fallbackFile) fonts += std::string("<item value=\"") + c.fallbackFile + "\" id=\"fallback_font\"/>";
        Load(fonts + "</fonts>");
        ::testing::internal::CaptureStderr();
        Probe* font = static_cast<Probe*>(Resources::Instance().GetObject(HashName("menu_font"), Orvel::ResourceFont));
        Probe* again = static_cast<Probe*>(Resources::Instance().GetObject(HashName("menu_font"), Orvel::ResourceFont));
        Probe* other = static_cast<Probe*>(Resources::Instance().GetObject(HashName("tut_font"), Orvel::ResourceFont));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(font != nullptr, c.stands);
        EXPECT_EQ(again, font);
        EXPECT_EQ(other != nullptr, c.stands);
        // Nothing to write with: the game cannot start, and the font is named.
        const Orvel::StartProblem& problem = Resources::Instance().GetStartProblem();
        EXPECT_EQ(problem.kind, c.stands ? Orvel::StartProblem::None : Orvel::StartProblem::NoFont);
        if (!c.stands) {
            EXPECT_EQ(std::string(problem.file.CStr()), dir + c.file);
            EXPECT_EQ(problem.missing, std::string(c.file) == "gone.ttf");
            EXPECT_EQ(std::string(problem.fallback.CStr()), c.fallbackFile ? dir + c.fallbackFile : "");
        }
        if (font) {
            EXPECT_EQ(font->bytes, "good");
            EXPECT_EQ(font->Param("p1"), "26");  // its own size, not the fallback's
            EXPECT_EQ(other->Param("p1"), "16");
        }
        // Released while nobody holds it and fetched again (the next screen):
        // the fallback stands in again, without another word.
        Resources::Instance().ReleaseUnused();
        ::testing::internal::CaptureStderr();
        Probe* later = static_cast<Probe*>(Resources::Instance().GetObject(HashName("menu_font"), Orvel::ResourceFont));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(later != nullptr, c.stands);
        if (later) {
            EXPECT_EQ(later->bytes, "good");
        }
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(err.find(c.file), err.rfind(c.file)) << "said more than once: " << err;
    }
    Resources::Destroy();
    Resources::SetFactory(Orvel::ResourceFont, nullptr);
}

// What the game says when it cannot start: the file at fault, named from
// the resource folder on screen and in full on standard error.
TEST_F(ResourcesTest, AStartProblemNamesTheFileAtFault) {
    using Orvel::StartProblem;
    const struct {
        StartProblem::Kind kind;
        const char* file;
        bool missing;
        const char* fallback;  // "" for none
        const char* line;      // with the file named from the resource folder
    } cases[] = {
        // clang-format off
        {StartProblem::ListUnreadable, "res.xml", true, "", "res.xml is missing"},
        {StartProblem::ListUnreadable, "res.xml", false, "", "res.xml cannot be read"},
        {StartProblem::ListDamaged, "res.xml", false, "", "res.xml is damaged (it holds no elements)"},
        {StartProblem::NoFont, "fonts/A.otf", true, "fonts/B.ttf",
         "no font can be read: fonts/A.otf is missing, and the fallback font fonts/B.ttf is missing too"},
        {StartProblem::NoFont, "fonts/A.otf", false, "",
         "no font can be read: fonts/A.otf is damaged and no other font can stand in for it"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        StartProblem p;
        p.kind = c.kind;
        p.file.Set((dir + c.file).c_str());
        p.missing = c.missing;
        if (c.kind == StartProblem::ListDamaged) p.damage.Set("it holds no elements");
        if (*c.fallback) {
            p.fallback.Set((dir + c.fallback).c_str());
            p.fallbackMissing = true;
        }
        Orvel::StringDynA line, full, notice;
        p.Describe(line, false);
        p.Describe(full, true);
        p.DescribeForNotice(notice);
        EXPECT_STREQ(line.CStr(), c.line);
        EXPECT_NE(std::string(full.CStr()).find(dir + c.file), std::string::npos) << full.CStr();
        // The notice: at most eight lines of at most 64 characters, naming the
        // file and what to do.
        const std::string text = notice.CStr();
        EXPECT_NE(text.find(std::string(c.file) + " "), std::string::npos) << text;
        EXPECT_NE(text.find("install the game again"), std::string::npos) << text;
        EXPECT_NE(text.find("Press any key"), std::string::npos) << text;
        int lines = 1;
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != '\n') continue;
            EXPECT_LE(i - start, 64u) << text;
            if (i < text.size()) ++lines;
            start = i + 1;
        }
        EXPECT_LE(lines, 8) << text;
    }
}

}  // namespace
