// Every layout file the program ships (res/layout_*.xml, whoever added it):
// its includes and macros expand, the expanded text is one well-formed
// document, it loads into a layout with a "main" section whose placed items
// all name existing items, and every "%key" it shows exists in both locale files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/PathBuilder.h"
#include "engine/core/SimpleXML.h"
#include "engine/layout/LayoutPreprocessor.h"
#include "engine/layout/LayoutScene.h"

namespace {

using Orvel::StringDynA;

const std::string kRes = std::string(DETONAUT_SOURCE_DIR) + "/res/";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> ShippedLayoutFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(kRes)) {
        const std::string n = e.path().filename().string();
        if (e.is_regular_file() && n.rfind("layout_", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".xml")
            names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::set<std::string> LocaleKeys(const std::string& file) {
    const std::string text = ReadText(kRes + file);
    static const std::regex key("<([a-z][a-z0-9_]*)\\s+value=");
    std::set<std::string> keys;
    for (std::sregex_iterator i(text.begin(), text.end(), key), end; i != end; ++i) keys.insert((*i)[1]);
    return keys;
}

// Element nesting as the reader sees it: balanced, and the root closed.
class WellFormed : public Orvel::SimpleXML {
public:
    bool OnElementStart(const StringDynA& name, const Orvel::StringPairs&) override {
        open.push_back(std::string(name.CStr()));
        return true;
    }
    bool OnElementEnd(const StringDynA& name) override {
        if (open.empty() || open.back() != name.CStr()) mismatched = true;
        if (!open.empty()) open.pop_back();
        return true;
    }
    bool OnDocumentEnd() override {
        ended = true;
        return true;
    }
    std::vector<std::string> open;
    bool mismatched = false, ended = false;
};

class LayoutFiles : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { Orvel::PathBuilder::SetResourceFolderOverride(kRes.c_str()); }
    void TearDown() override { Orvel::PathBuilder::SetResourceFolderOverride(""); }
};

TEST(LayoutFilesList, TheScreensOfTheLookAreThere) {
    const std::vector<std::string> files = ShippedLayoutFiles();
    for (const char* name :
         {"layout_style.xml", "layout_enter.xml", "layout_enter2.xml", "layout_exit.xml", "layout_exit2.xml",
          "layout_msg_enter.xml", "layout_msg_exit.xml", "layout_setup.xml", "layout_intro.xml", "layout_credits.xml",
          "layout_extrasinfo.xml", "layout_bye.xml", "layout_error.xml"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
}

TEST_P(LayoutFiles, ExpandLoadAndNameOnlyKnownTexts) {
    const std::string name = GetParam();
    StringDynA text;
    const std::string raw = ReadText(kRes + name);
    text.Set(raw.data(), static_cast<int>(raw.size()));
    Orvel::LayoutPreprocessor pre;
    ASSERT_EQ(pre.Preprocess(text), Orvel::LayoutTextStatus::Ok) << name;
    const std::string expanded(text.CStr(), text.Length());
    // No macro of the look is left unexpanded (a misspelt name stays as text).
    static const std::regex leftOver("STYLE_[A-Z]");
    EXPECT_FALSE(std::regex_search(expanded, leftOver)) << name;

    // The style file holds only definitions (the two layout_style_sample
    // files use every one of them); the screens and transitions are whole documents.
    if (name == "layout_style.xml") return;
    WellFormed xml;
    xml.Parse(text.CStr());
    EXPECT_TRUE(xml.ended) << name << ": the root element is not closed";
    EXPECT_FALSE(xml.mismatched) << name << ": an end tag does not match its start";
    EXPECT_TRUE(xml.open.empty()) << name;

    Orvel::Layout_Scene layout;
    ASSERT_TRUE(layout.Load(name.c_str())) << name;
    Orvel::Layout_Animation* main = layout.FindSection(Orvel::HashName("main"));
    ASSERT_NE(main, nullptr) << name << " has no section \"main\"";
    for (uint32_t s = 0; s < layout.SectionCount(); ++s) {
        Orvel::Layout_Animation* section = layout.SectionAt(s);
        for (uint32_t i = 0; i < section->Count(); ++i)
            EXPECT_NE(section->At(i)->item, nullptr) << name << ": placed item " << i << " shows no item";
    }

    static const std::set<std::string> en = LocaleKeys("locale_en.xml"), de = LocaleKeys("locale_de.xml");
    static const std::regex shown("value=\"%%?([a-z][a-z0-9_]*)\"");
    for (std::sregex_iterator i(expanded.begin(), expanded.end(), shown), end; i != end; ++i) {
        const std::string key = (*i)[1];
        EXPECT_TRUE(en.count(key)) << name << ": \"%" << key << "\" is not in locale_en.xml";
        EXPECT_TRUE(de.count(key)) << name << ": \"%" << key << "\" is not in locale_de.xml";
    }
}

// The transitions of the states: layout_enter*.xml, layout_exit*.xml, layout_msg_*.xml.
std::vector<std::string> TransitionFiles() {
    std::vector<std::string> out;
    for (const std::string& n : ShippedLayoutFiles())
        if (n.find("_enter") != std::string::npos || n.find("_exit") != std::string::npos) out.push_back(n);
    return out;
}

class Transitions : public LayoutFiles {};

TEST_P(Transitions, MarkTheirEndAfterAQuarterOfASecond) {
    const std::string name = GetParam();
    Orvel::Layout_Scene layout;
    ASSERT_TRUE(layout.Load(name.c_str()));
    layout.Start();
    EXPECT_TRUE(layout.GetVariable(Orvel::HashName("finished")).IsEmpty() ||
                layout.GetVariable(Orvel::HashName("finished")).ToInt() == 0);
    // A transition lasts about a quarter of a second: not finished after a
    // tenth, finished within a second.
    float t = 0.0f;
    for (; t < 0.1f; t += 1.0f / 60.0f) layout.Update(1.0f / 60.0f, nullptr);
    EXPECT_NE(layout.GetVariable(Orvel::HashName("finished")).ToInt(), 1) << name << " ended at once";
    for (; t < 1.0f && layout.GetVariable(Orvel::HashName("finished")).ToInt() != 1; t += 1.0f / 60.0f)
        layout.Update(1.0f / 60.0f, nullptr);
    EXPECT_EQ(layout.GetVariable(Orvel::HashName("finished")).ToInt(), 1) << name << " never sets \"finished\"";
}

// The highlight of the look follows "index": it starts on its row, glides
// to a new one over a few frames (not a jump) and settles there. The sample
// places it with rows 40 apart from y 150.
TEST(LayoutStyle, TheHighlightGlidesToTheSelectedRow) {
    Orvel::PathBuilder::SetResourceFolderOverride(kRes.c_str());
    Orvel::Layout_Scene layout;
    ASSERT_TRUE(layout.Load("layout_style_sample.xml"));
    layout.Start();
    layout.SetVariable("index", "1");
    auto barY = [&]() {
        Orvel::Layout_AnimationItem* p = layout.Running()->FindPlaced(Orvel::HashName("style_hl_m"));
        return p ? p->current.Get(Orvel::PropPosition)[1] : -1.0f;
    };
    const float step = 1.0f / 60.0f;
    for (int i = 0; i < 60; ++i) layout.Update(step, nullptr);
    EXPECT_NEAR(barY(), 190.0f, 0.01f);
    layout.SetVariable("index", "3");
    layout.Update(step, nullptr);
    layout.Update(step, nullptr);
    const float moving = barY();
    EXPECT_GT(moving, 190.5f);
    EXPECT_LT(moving, 269.5f);
    for (int i = 0; i < 90; ++i) layout.Update(step, nullptr);
    EXPECT_NEAR(barY(), 270.0f, 0.5f);
    // The middle piece spans the width less the two caps.
    Orvel::Layout_AnimationItem* m = layout.Running()->FindPlaced(Orvel::HashName("style_hl_m"));
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->current.Get(Orvel::PropSize)[0], 440.0f - 48.0f, 0.01f);
    Orvel::PathBuilder::SetResourceFolderOverride("");
}

// Screens that move on by themselves set "exit" after their time, not before.
struct ExitTime {
    const char* file;
    float notBefore, by;  // seconds
};

class ScreensThatEnd : public ::testing::TestWithParam<ExitTime> {
protected:
    void SetUp() override { Orvel::PathBuilder::SetResourceFolderOverride(kRes.c_str()); }
    void TearDown() override { Orvel::PathBuilder::SetResourceFolderOverride(""); }
};

TEST_P(ScreensThatEnd, SetExitAfterTheirTime) {
    const ExitTime& e = GetParam();
    Orvel::Layout_Scene layout;
    ASSERT_TRUE(layout.Load(e.file));
    layout.Start();
    const float step = 1.0f / 30.0f;
    int frames = 0;
    while (frames * step < e.by + 0.5f && layout.GetVariable("exit").ToInt() != 1) {
        layout.Update(step, nullptr);
        ++frames;
    }
    EXPECT_EQ(layout.GetVariable("exit").ToInt(), 1) << e.file;
    EXPECT_GE(frames * step, e.notBefore) << e.file << " set \"exit\" too early";
    EXPECT_LE(frames * step, e.by + 0.1f) << e.file;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ScreensThatEnd,
                         ::testing::Values(ExitTime{"layout_intro.xml", 7.0f, 9.0f},
                                           ExitTime{"layout_credits.xml", 20.0f, 40.0f},
                                           ExitTime{"layout_bye.xml", 1.5f, 3.0f}));

std::string FileTestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param.substr(0, info.param.size() - 4);
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Shipped, LayoutFiles, ::testing::ValuesIn(ShippedLayoutFiles()), FileTestName);
INSTANTIATE_TEST_SUITE_P(Shipped, Transitions, ::testing::ValuesIn(TransitionFiles()), FileTestName);

}  // namespace

namespace {

// What a screen shows follows the variables its state writes: each case sets
// them, lets the layout run for two seconds and looks at two items' alpha.
struct Shows {
    const char* file;
    std::vector<std::pair<const char*, const char*>> variables;
    const char* shown;
    const char* hidden;
};

float AlphaOf(Orvel::Layout_Scene& layout, const char* id) {
    Orvel::Layout_AnimationItem* p = layout.Running()->FindPlaced(Orvel::HashName(id));
    return p ? p->current.Get(Orvel::PropAlpha)[0] : -1.0f;
}

TEST(ShippedLayouts, TheStatesVariablesChooseWhatIsShown) {
    // clang-format off
    const Shows cases[] = {
        {"layout_extrasinfo.xml",   {{"page", "1"}},   "x0_pic",             "x3_pic"},
        {"layout_extrasinfo.xml",   {{"page", "2"}},   "x3_pic",             "x0_pic"},
        {"layout_extrasinfo.xml",   {{"page", "5"}},   "x12_pic",            "ill_head"},
        {"layout_extrasinfo.xml",   {{"page", "6"}},   "ill_autolay_name",   "ill_fast_name"},
        {"layout_extrasinfo.xml",   {{"page", "7"}},   "ill_head",           "ill_autolay_text"},
        {"layout_level_select.xml", {{"client", "0"}}, "hint",               "hint_client"},
        {"layout_level_select.xml", {{"client", "1"}}, "hint_client",        "hint"},
        // A field that is full says so where the hint stands.
        {"layout_controls.xml",     {{"editing", "1"}, {"edit_full", "1"}}, "style_field_full", "hint_edit"},
        {"layout_controls.xml",     {{"editing", "1"}, {"edit_full", "0"}}, "hint_edit", "style_field_full"},
        {"layout_network_game_start.xml", {{"edit_full", "1"}}, "style_field_full", "hint"},
        {"layout_network_game_join.xml",  {{"edit_full", "1"}}, "style_field_full", "hint"},
        {"layout_network_game_join.xml",  {{"edit_full", "0"}}, "hint", "style_field_full"},
        // The question box is solid, over a dimmed screen.
        {"layout_question.xml",     {},                "backing",            nullptr},
        {"layout_question.xml",     {},                "dim",                nullptr},
    };
    // clang-format on
    Orvel::PathBuilder::SetResourceFolderOverride(kRes.c_str());
    for (const Shows& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.shown);
        Orvel::Layout_Scene layout;
        ASSERT_TRUE(layout.Load(c.file));
        layout.Start();
        for (const auto& v : c.variables) layout.SetVariable(v.first, v.second);
        for (int i = 0; i < 120; ++i) layout.Update(1.0f / 60.0f, nullptr);
        EXPECT_NEAR(AlphaOf(layout, c.shown), 1.0f, 0.01f);
        if (c.hidden) {
            EXPECT_NEAR(AlphaOf(layout, c.hidden), 0.0f, 0.01f);
        }
    }
    Orvel::PathBuilder::SetResourceFolderOverride("");
}

// A page that is turned away fades out, and the next one slides in.
TEST(ShippedLayouts, ExtrasPagesTurnWhenThePageChanges) {
    Orvel::PathBuilder::SetResourceFolderOverride(kRes.c_str());
    Orvel::Layout_Scene layout;
    ASSERT_TRUE(layout.Load("layout_extrasinfo.xml"));
    layout.Start();
    layout.SetVariable("page", "1");
    for (int i = 0; i < 60; ++i) layout.Update(1.0f / 60.0f, nullptr);
    ASSERT_NEAR(AlphaOf(layout, "x0_pic"), 1.0f, 0.01f);
    layout.SetVariable("page", "2");
    for (int i = 0; i < 6; ++i) layout.Update(1.0f / 60.0f, nullptr);
    const float leaving = AlphaOf(layout, "x0_pic"), coming = AlphaOf(layout, "x3_pic");
    EXPECT_GT(leaving, 0.0f);
    EXPECT_LT(leaving, 1.0f);
    EXPECT_GT(coming, 0.0f);
    EXPECT_LT(coming, 1.0f);
    for (int i = 0; i < 60; ++i) layout.Update(1.0f / 60.0f, nullptr);
    EXPECT_NEAR(AlphaOf(layout, "x0_pic"), 0.0f, 0.01f);
    EXPECT_NEAR(AlphaOf(layout, "x3_pic"), 1.0f, 0.01f);
    // And back.
    layout.SetVariable("page", "1");
    for (int i = 0; i < 60; ++i) layout.Update(1.0f / 60.0f, nullptr);
    EXPECT_NEAR(AlphaOf(layout, "x0_pic"), 1.0f, 0.01f);
    EXPECT_NEAR(AlphaOf(layout, "x3_pic"), 0.0f, 0.01f);
    Orvel::PathBuilder::SetResourceFolderOverride("");
}

}  // namespace
