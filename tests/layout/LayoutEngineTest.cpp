// The layout engine: expressions, the file reader, timelines, input and focus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Locale.h"
#include "engine/layout/LayoutFromXML.h"
#include "engine/layout/LayoutScene.h"
#include "layout/LayoutTestSupport.h"

using namespace Orvel;

namespace {

struct ExprCase {
    const char* start;
    const char* expr;
    const char* expected;
};

class Expressions : public ::testing::TestWithParam<ExprCase> {};

TEST_P(Expressions, GiveTheirResults) {
    const ExprCase& c = GetParam();
    Layout l;
    l.SetVariableText("n", "4");
    l.SetVariableText("ref", "target");
    l.SetVariableText("target", "T");
    l.SetVariableText("v", c.start);
    ASSERT_TRUE(l.SetVariable("v", c.expr));
    EXPECT_STREQ(l.GetVariable("v").CStr(), c.expected) << c.start << " with " << c.expr;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, Expressions,
    ::testing::Values(ExprCase{"2", "+3", "5.00000000"}, ExprCase{"7", ":2", "3"}, ExprCase{"x", "=abc", "abc"},
                      ExprCase{"ab", ".x", "abx"}, ExprCase{"3", "-1", "2.00000000"},
                      ExprCase{"1.5", "*2", "3.00000000"}, ExprCase{"1", "/4", "0.25000000"},
                      // Division by zero is not finite and written as the settings write it.
                      ExprCase{"1", "/0", "0.0"}, ExprCase{"7", ":0", "0"}, ExprCase{"7", "%3", "1"},
                      ExprCase{"7", "%0", "0"}, ExprCase{"-7", "%3", "-1"}, ExprCase{"9", "!0", "1"},
                      ExprCase{"9", "!5", "0"}, ExprCase{"3", ">5", "5"}, ExprCase{"3", ">1", "3"},
                      ExprCase{"3", "<1", "1"}, ExprCase{"3", "<9", "3"}, ExprCase{"0", "~0.25", "0.75000000"},
                      ExprCase{"-2", "?+", "2.00000000"}, ExprCase{"1.5", "?c", "1"}, ExprCase{"-1", "?c", "0"},
                      ExprCase{"0.5", "?c", "0.5"}, ExprCase{"", "?glhello", "5"}, ExprCase{"2.5", "?i", "3"},
                      ExprCase{"-2.5", "?i", "-3"}, ExprCase{"2.4", "?i", "2"}, ExprCase{"abcdef", "?l3", "abc"},
                      ExprCase{"abcdef", "?l-2", ""}, ExprCase{"ab", "?l9", "ab"}, ExprCase{"x", "$n", "4"},
                      ExprCase{"1", "+$n", "5.00000000"}, ExprCase{"2", "+$missing", "2.00000000"},
                      ExprCase{"x", "?=ref", "target"}, ExprCase{"x", "?=$ref", "T"}, ExprCase{"5", "?r0", "0"},
                      ExprCase{"600", "?sx", "480.00000000"}, ExprCase{"-5", "?sy", "0.0"},
                      ExprCase{"100", "?sy", "100"}, ExprCase{"3", "?t", "0.0"}, ExprCase{"3", "?a", "0.0"},
                      ExprCase{"x", "plain text", "plain text"}, ExprCase{"x", "", ""}));

// Every operator with the extreme values a file or a variable can bring: 0,
// -1, the 64-bit limits, numbers past float's range or 300 digits long, NaN,
// infinities and empty texts. Each gives a defined text (the frame step is 0,
// so the glides stay where they are).
const std::string kDigits300 = "7" + std::string(299, '3');
const std::string kOnDigits300 = "?l" + kDigits300;
const std::string kPlusDigits300 = "+" + kDigits300;

INSTANTIATE_TEST_SUITE_P(
    ExtremeValues, Expressions,
    ::testing::Values(
        // Modulo: by -1 and by 0 give 0, the smallest number included.
        ExprCase{"-9223372036854775808", "%-1", "0"}, ExprCase{"9223372036854775807", "%-1", "0"},
        ExprCase{"-9223372036854775808", "%9223372036854775807", "-1"},
        ExprCase{"9223372036854775807", "%-9223372036854775808", "9223372036854775807"},
        ExprCase{"-9223372036854775808", "%1", "0"}, ExprCase{"5", "%0", "0"}, ExprCase{"5", "%", "0"},
        ExprCase{"", "%7", "0"}, ExprCase{"99999999999999999999999", "%10", "7"},
        // Whole division: not finite or beyond 32 bits gives 0.
        ExprCase{"9223372036854775807", ":1", "0"}, ExprCase{"-7", ":2", "-3"}, ExprCase{"7", ":-0", "0"},
        ExprCase{"nan", ":1", "0"}, ExprCase{"inf", ":1", "0"}, ExprCase{"1", ":inf", "0"}, ExprCase{"1", ":nan", "0"},
        ExprCase{"5", ":", "0"},
        // Float arithmetic: what is not finite is written as "0.0".
        ExprCase{"0", "/0", "0.0"}, ExprCase{"1e39", "+0", "0.0"}, ExprCase{"3.4e38", "*10", "0.0"},
        ExprCase{"-1", "*0", "0.0"}, ExprCase{"", "+", "0.0"}, ExprCase{"", "-", "0.0"}, ExprCase{"1", "-inf", "0.0"},
        ExprCase{"nan", "+1", "0.0"}, ExprCase{"1", kPlusDigits300.c_str(), "0.0"},
        ExprCase{kDigits300.c_str(), "*1", "0.0"},
        ExprCase{"-9223372036854775808", "?+", "9223372036854775808.00000000"}, ExprCase{"-1e400", "?+", "0.0"},
        ExprCase{"", "~1e400", "0.0"}, ExprCase{"2", "?_1e400", "0.0"},
        ExprCase{"2", "?__9223372036854775807", "2.000000"}, ExprCase{"", "?__5", "0.000000"},
        // Rounding to a whole number: beyond 64 bits (and NaN) gives 0.
        ExprCase{"1e18", "?i", "999999984306749440"}, ExprCase{"1e19", "?i", "0"}, ExprCase{"-1e19", "?i", "0"},
        ExprCase{"nan", "?i", "0"}, ExprCase{"-inf", "?i", "0"}, ExprCase{"-0.5", "?i", "-1"},
        ExprCase{"0.5", "?i", "1"}, ExprCase{"", "?i", "0"},
        // Cutting: by whole characters, any count.
        ExprCase{"abcdef", "?l4294967296", "abcdef"}, ExprCase{"abcdef", "?l4294967297", "abcdef"},
        ExprCase{"abc", kOnDigits300.c_str(), "abc"}, ExprCase{"abc", "?l-9223372036854775808", ""},
        ExprCase{"ab\xC3\xA4x", "?l3", "ab\xC3\xA4"}, ExprCase{"\xE2\x82\xAC\xE2\x82\xAC", "?l1", "\xE2\x82\xAC"},
        ExprCase{"", "?l5", ""}, ExprCase{"abc", "?l", ""},
        // Tests, comparisons and clamps: NaN compares as nothing.
        ExprCase{"", "!", "1"}, ExprCase{"", "!nan", "0"}, ExprCase{"", "!1e400", "0"}, ExprCase{"1", ">nan", "1"},
        ExprCase{"nan", ">1", "nan"}, ExprCase{"1", ">1e400", "1e400"}, ExprCase{"1", "<-1e400", "-1e400"},
        ExprCase{"1e400", "?c", "1"}, ExprCase{"-1e400", "?c", "0"}, ExprCase{"nan", "?c", "nan"},
        ExprCase{"nan", "?sx", "nan"}, ExprCase{"1e400", "?sx", "480.00000000"}, ExprCase{"", "?gl", "0"},
        ExprCase{"", ".", ""}, ExprCase{"x", "=", ""}, ExprCase{"", "?", "?"}, ExprCase{"5", "?r0", "0"},
        ExprCase{"5", "?r-1", "0"}, ExprCase{"5", "?r-9223372036854775808", "0"}, ExprCase{"5", "?r1", "0"}));

// A bound past 32 bits does not wrap to 0: the drawn 32-bit number is the result.
TEST(LayoutExpressions, RandomBoundsPast32BitsKeepTheDrawnNumber) {
    Layout l;
    for (const std::string& bound : {std::string("4294967296"), std::string("9223372036854775807"), kDigits300}) {
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(l.SetVariable("r", ("?r" + bound).c_str()));
            const std::string s = l.GetVariable("r").CStr();
            ASSERT_FALSE(s.empty()) << bound;
            ASSERT_EQ(s.find_first_not_of("0123456789"), std::string::npos) << bound << ": " << s;
            EXPECT_LE(std::stoull(s), 4294967295ull) << bound;
        }
    }
}

TEST(LayoutExpressions, RandomBoundAndLocaleTexts) {
    Layout l;
    for (int i = 0; i < 200; ++i) {
        l.SetVariable("r", "?r6");
        const std::string s = l.GetVariable("r").CStr();
        ASSERT_EQ(s.find('.'), std::string::npos) << s;
        const int n = l.GetVariable("r").ToInt();
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 5);
    }
    l.SetVariable("f", "?r");
    const float f = l.GetVariable("f").ToFloat();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);

    LocaleManager::Instance().Set(HashName("menu_layout_test"), "Hello");
    l.SetVariable("t", "??menu_layout_test");
    EXPECT_STREQ(l.GetVariable("t").CStr(), "Hello");
    l.SetVariable("t", "=x");
    l.SetVariable("t", "%%menu_layout_test");
    EXPECT_STREQ(l.GetVariable("t").CStr(), "Hello");
}

TEST(LayoutExpressions, ATableOfMoreThan256NamesRefusesTheRestWithoutHarm) {
    Layout l;
    char name[16];
    for (int i = 0; i < 300; ++i) {
        snprintf(name, sizeof name, "w%d", i);
        EXPECT_EQ(l.SetVariable(name, "+1"), i < 256) << i;
    }
    EXPECT_EQ(l.VariableCount(), 256u);
    // A "$name" of a new name in a full table reads as empty.
    l.SetVariable("w0", "=$brand_new");
    EXPECT_STREQ(l.GetVariable("w0").CStr(), "");
}

// ---- layouts from text ----

using layouttest::RunTo;
using layouttest::StepTo;

Layout_AnimationItem* Placed(Layout_Scene& l, const char* name) {
    return l.Running() ? l.Running()->FindPlaced(HashName(name)) : nullptr;
}

float PosX(Layout_Scene& l, const char* name) {
    Layout_AnimationItem* p = Placed(l, name);
    return p ? p->current.Get(PropPosition)[0] : NAN;
}

std::unique_ptr<Layout_Scene> FromText(const char* text) {
    std::unique_ptr<Layout_Scene> l(new Layout_Scene);
    EXPECT_TRUE(l->LoadFromText(text, "layout_test.xml", false));
    l->Start();
    return l;
}

TEST(LayoutFromXML, BuildsItemsSectionsAndDefaultConditions) {
    auto l = FromText(R"(<layout>
        <coords value="0,0,640,480"/>
        <item id="box"><size value="10;20"/><color value="#FF000080"/><alpha value="1"/></item>
        <item id="solid"><color value="#00FF00"/></item>
        <item id="">ignored</item>
        <animation id="main">
          <item value="box">
            <on_click id="pressed" value="1"/>
            <key value="0"><position value="5,6"/></key>
            <key value="1"><alpha value="0.5"/></key>
          </item>
          <item value="solid"/>
        </animation>
        <animation id="other"/>
      </layout>)");
    EXPECT_EQ(l->ItemCount(), 2u);
    EXPECT_EQ(l->SectionCount(), 2u);
    EXPECT_FLOAT_EQ(l->CoordsRect()[2], 640.0f);
    Layout_Item* box = l->FindItem(HashName("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->values.Get(PropColor)[0], 1.0f);
    EXPECT_NEAR(box->values.Get(PropColor)[3], 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(l->FindItem(HashName("solid"))->values.Get(PropColor)[3], 1.0f);
    // Alpha stays 0 unless given: the second item is invisible.
    EXPECT_FLOAT_EQ(l->FindItem(HashName("solid"))->values.Scalar(PropAlpha), 0.0f);
    RunTo(*l, 0.0f);
    Layout_AnimationItem* p = Placed(*l, "box");
    ASSERT_NE(p, nullptr);
    // Two keys outside any condition share one unconditional condition.
    ASSERT_EQ(p->conditions.Count(), 1u);
    EXPECT_EQ(p->conditions.conditions[0]->keys.Count(), 2u);
    EXPECT_EQ(p->conditions.conditions[0]->variableId, 0u);
    EXPECT_TRUE(p->placedFlags & PlacedClickable);
    EXPECT_FALSE(Placed(*l, "solid")->placedFlags & PlacedClickable);
    // The second key inherits the position of the first.
    EXPECT_FLOAT_EQ(p->conditions.conditions[0]->keys[1]->values.Get(PropPosition)[1], 6.0f);
}

TEST(LayoutFromXML, MacrosWithTwelveArgumentsBuildItems) {
    auto l = FromText(R"(<layout>
#define BOX
<item id="$0"><alpha value="$11"/><size value="$1,$2"/></item>
#enddef
BOX(m0,3,4,x,x,x,x,x,x,x,x,0.75)
BOX(m1,5,6,x,x,x,x,x,x,x,x,1)
</layout>)");
    ASSERT_EQ(l->ItemCount(), 2u);
    EXPECT_FLOAT_EQ(l->FindItem(HashName("m0"))->values.Scalar(PropAlpha), 0.75f);
    EXPECT_FLOAT_EQ(l->FindItem(HashName("m1"))->values.Get(PropSize)[1], 6.0f);
}

// Conditions nested n deep inside one placed item: the deepest element (the
// key's position) is n + 5 levels down.
std::string NestedConditions(int n) {
    std::string text = "<layout><item id=\"a\"><alpha value=\"1\"/></item><animation><item value=\"a\">";
    for (int i = 0; i < n; ++i) text += "<if id=\"v\" value=\"\">";
    text += "<key value=\"0\"><position value=\"7\"/></key>";
    for (int i = 0; i < n; ++i) text += "</if>";
    return text + "</item></animation></layout>";
}

// A missing, empty, truncated or broken file, or one that nests too deep,
// loads nothing: Load is false, the layout stays empty and says why.
TEST(LayoutFromXML, DamagedFilesLeaveAnEmptyLayoutAndSayWhy) {
    Layout_Scene l;
    EXPECT_FALSE(l.Load("layout_does_not_exist.xml"));
    EXPECT_FALSE(l.IsLoaded());
    EXPECT_NE(std::string(l.LoadError().CStr()).find("layout_does_not_exist.xml"), std::string::npos)
        << l.LoadError().CStr();

    const std::string whole =
        R"(<layout><item id="a"><alpha value="1"/></item><animation><item value="a"><key value="0"/></item></animation></layout>)";
    const std::string tooDeep = NestedConditions(LayoutFromXML::kMaxDepth - 4);
    const struct {
        std::string text;
        const char* why;  // a part of the reason
    } cases[] = {
        {"", "empty"},
        {whole.substr(0, whole.size() - 9), "ends before"},                         // truncated
        {"<<<>>> <item id=", "ends before"},                                        // garbage
        {R"(<layout><item id="a"><alpha value="1"/></layout>)", "closes another"},  // </item> missing
        {R"(<layout><item id="a"></animation></item></layout>)", "closes another"},
        {R"(</layout><layout></layout>)", "closes another"},
        {R"(<layout><item id="a"><alpha value="1"</item></layout>)", "ends before"},  // a tag never closed
        {"#define SELF\nSELF SELF\n#enddef\n<layout>SELF</layout>", "cannot be expanded"},
        {tooDeep, "deeper than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        l.SetVariableText("kept", "no");
        EXPECT_FALSE(l.LoadFromText(c.text.c_str(), "x.xml", true));
        EXPECT_FALSE(l.IsLoaded());
        EXPECT_EQ(l.ItemCount(), 0u);
        EXPECT_EQ(l.SectionCount(), 0u);
        EXPECT_EQ(l.VariableCount(), 0u);
        EXPECT_NE(std::string(l.LoadError().CStr()).find(c.why), std::string::npos) << l.LoadError().CStr();
        l.Start();
        l.Update(0.1f);
        EXPECT_FALSE(l.Draw());
    }
    // The whole file, and conditions nested right up to the cap, load.
    for (const std::string& text : {whole, NestedConditions(LayoutFromXML::kMaxDepth - 5)}) {
        EXPECT_TRUE(l.LoadFromText(text.c_str(), "x.xml", true));
        EXPECT_TRUE(l.LoadError().IsEmpty());
        EXPECT_EQ(l.ItemCount(), 1u);
    }
    l.Start();
    l.SetVariableText("v", "");
    RunTo(l, 0.5f);
    ASSERT_NE(Placed(l, "a"), nullptr);
    EXPECT_FLOAT_EQ(PosX(l, "a"), 7.0f);
}

// Far past the cap (the nesting that used to overflow the stack while the
// timelines were reset): refused at load, quickly and without harm.
TEST(LayoutFromXML, FiftyThousandNestedConditionsAreRefused) {
    Layout_Scene l;
    EXPECT_FALSE(l.LoadFromText(NestedConditions(50000).c_str(), "deep.xml", true));
    EXPECT_EQ(l.ItemCount(), 0u);
    l.Start();
    l.Update(0.1f);
}

TEST(LayoutTimeline, KeyTimesInterpolationAndInheritance) {
    auto l = FromText(R"(<layout><item id="a"><alpha value="1"/></item>
        <animation><item value="a">
          <key value="0"><position value="0,0"/><rotation value="0"/></key>
          <key value="1"><position value="100"/></key>
          <key value="0.5"><position value="200"/><rotation value="90"/></key>
        </item></animation></layout>)");
    RunTo(*l, 0.0f);
    Layout_If* c = Placed(*l, "a")->conditions.conditions[0];
    EXPECT_FLOAT_EQ(c->keys[0]->time, 0.0f);
    EXPECT_FLOAT_EQ(c->keys[1]->time, 1.0f);
    EXPECT_FLOAT_EQ(c->keys[2]->time, 1.5f);
    // Rotation is given only in the first and third keys: the second gets the
    // value at its time's fraction between them.
    EXPECT_NEAR(c->keys[1]->values.Get(PropRotation)[0], 60.0f, 1e-4);
    RunTo(*l, 0.5f);
    EXPECT_NEAR(PosX(*l, "a"), 50.0f, 1e-3);
    RunTo(*l, 1.25f);
    EXPECT_NEAR(PosX(*l, "a"), 150.0f, 1e-3);
    RunTo(*l, 5.0f);
    EXPECT_NEAR(PosX(*l, "a"), 200.0f, 1e-3);
}

TEST(LayoutTimeline, HardHoldsAndSplinePassesThroughItsKeys) {
    auto l = FromText(R"(<layout><item id="a"><alpha value="1"/></item><item id="b"><alpha value="1"/></item>
        <animation>
        <interpolation value="hard"/>
        <item value="a"><key value="0"><position value="0"/></key><key value="1"><position value="10"/></key></item>
        <interpolation value="spline"/>
        <item value="b">
          <key value="0"><position value="0"/></key><key value="1"><position value="10"/></key>
          <key value="1"><position value="40"/></key><key value="1"><position value="90"/></key>
        </item></animation></layout>)");
    RunTo(*l, 0.0f);
    EXPECT_FLOAT_EQ(PosX(*l, "a"), 0.0f);
    EXPECT_FLOAT_EQ(PosX(*l, "b"), 10.0f);  // one key ahead: k1 at time 0
    RunTo(*l, 0.9f);
    EXPECT_FLOAT_EQ(PosX(*l, "a"), 0.0f);
    RunTo(*l, 1.0f);
    EXPECT_FLOAT_EQ(PosX(*l, "a"), 10.0f);
    EXPECT_FLOAT_EQ(PosX(*l, "b"), 40.0f);  // k2 at time 1
    RunTo(*l, 1.5f);
    const float mid = PosX(*l, "b");
    EXPECT_GT(mid, 40.0f);
    EXPECT_LT(mid, 90.0f);
}

TEST(LayoutTimeline, WaitForHoldsAndTimeOffsetLoops) {
    auto l = FromText(R"(<layout><item id="a"><alpha value="1"/></item><item id="b"><alpha value="1"/></item>
        <animation>
        <item value="a">
          <key value="0"><position value="0"/></key>
          <key value="1"><position value="10"/><wait_for id="go" value="1"/><callback value="reached"/></key>
          <key value="1"><position value="20"/></key>
        </item>
        <item value="b">
          <key value="0"><position value="0"/></key>
          <key value="2"><position value="200"/></key>
          <key value="1"><position value="300"/><time_offset value="-1"/></key>
          <key value="1"><position value="999"/></key>
        </item></animation></layout>)");
    int calls = 0;
    struct Counter {
        int* n;
        void On(Layout_Object*, const StringDynA& text) {
            if (text.Equals("reached")) ++*n;
        }
    } counter{&calls};
    l->SetCallback(Layout::Callback::Bind(&counter, &Counter::On));
    StepTo(*l, 3.0f);
    // Held at the waiting key, its callback not run.
    EXPECT_FLOAT_EQ(PosX(*l, "a"), 10.0f);
    EXPECT_EQ(calls, 0);
    StepTo(*l, 3.25f);
    // b: reaching the key at 3 jumps back by 1 with the phase kept: 3.25 shows 2.25.
    EXPECT_NEAR(PosX(*l, "b"), 225.0f, 1e-2);
    StepTo(*l, 7.5f);
    EXPECT_NEAR(PosX(*l, "b"), 250.0f, 1e-2);
    EXPECT_FLOAT_EQ(PosX(*l, "a"), 10.0f);
    l->SetVariableText("go", "1");
    StepTo(*l, 7.6f);
    EXPECT_EQ(calls, 1);
    StepTo(*l, 8.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_GT(PosX(*l, "a"), 10.0f);
}

TEST(LayoutTimeline, EndlessOffsetsAreTakenOncePerFrame) {
    auto l = FromText(R"(<layout><item id="a"><alpha value="1"/></item>
        <animation><item value="a">
          <key value="0"><position value="1"/><time_offset value="-5"/></key>
          <key value="1"><position value="2"/><time_offset value="0.1"/></key>
          <key value="10"><position value="3"/><time_offset value="50"/></key>
        </item></animation></layout>)");
    // The first key's offset reaches back before the timeline began: each
    // frame it restarts there once, never again within the frame (which
    // would not end), so the item holds the first key's place.
    for (float t = 0.0f; t < 30.0f; t += 0.5f) {
        RunTo(*l, t);
        ASSERT_NEAR(PosX(*l, "a"), 1.0f, 1e-3) << "at " << t;
    }
    // A forward offset jumps once per frame too: from key 1 (at 1 s) 0.1 s on.
    auto f = FromText(R"(<layout><item id="a"><alpha value="1"/></item>
        <animation><item value="a">
          <key value="0"><position value="0"/></key>
          <key value="1"><position value="10"/><time_offset value="0.1"/></key>
          <key value="1"><position value="20"/></key>
        </item></animation></layout>)");
    RunTo(*f, 1.0f);
    EXPECT_NEAR(PosX(*f, "a"), 11.0f, 1e-3);
}

TEST(LayoutTimeline, ConditionsSwitchWithRewindAndModvarsWriteTheFraction) {
    auto l = FromText(R"(<layout><item id="a"><alpha value="1"/></item>
        <animation><item value="a">
          <if id="mode" value="1"><rewind/>
            <key value="0"><position value="100"/></key><key value="1"><position value="200"/></key></if>
          <if>
            <key value="0"><position value="0"/></key>
            <key value="2"><position value="10"/><modvar id="frac" value="?t"/></key></if>
        </item></animation></layout>)");
    RunTo(*l, 1.0f);
    EXPECT_NEAR(PosX(*l, "a"), 5.0f, 1e-3);
    EXPECT_NEAR(l->GetVariable("frac").ToFloat(), 0.5f, 1e-5);
    l->SetVariableText("mode", "1");
    RunTo(*l, 1.5f);
    // Rewound at the switch (clock 1): local time 0.5 now, not 1.5.
    EXPECT_NEAR(PosX(*l, "a"), 150.0f, 1e-3);
    l->SetVariableText("mode", "0");
    RunTo(*l, 1.6f);
    // Back to the fallback, which resumes as if it had kept running.
    EXPECT_NEAR(PosX(*l, "a"), 8.0f, 1e-3);
}

TEST(LayoutSections, CarryTimeAndInputDelay) {
    auto l = FromText(R"(<layout><item id="a"><alpha value="1"/><size value="10,10"/></item>
        <animation><item value="a"><on_click id="clicked" value="1"/><key value="0"/></item></animation>
        <animation id="two"><carry_time value="2"/></animation>
        <animation id="three"/></layout>)");
    RunTo(*l, 5.0f);
    l->EnterSection(HashName("two"));
    l->Update(0.0f, nullptr);
    EXPECT_FLOAT_EQ(l->GetClock(), 2.0f);
    l->SetClock(5.0f);
    l->EnterSection(HashName("three"));
    l->Update(0.0f, nullptr);
    EXPECT_FLOAT_EQ(l->GetClock(), 0.0f);
    l->EnterSection(HashName("nothing_by_this_name"));
    l->Update(0.0f, nullptr);
    EXPECT_EQ(l->Running()->id, HashName("main"));

    // A key held when the screen appears is ignored until released.
    auto m = FromText(R"(<layout><item id="a"><alpha value="1"/><size value="10,10"/></item>
        <animation><item value="a"><on_click id="clicked" value="1"/><nav_action value="okay"/><key value="0"/></item>
        </animation></layout>)");
    LayoutInput in;
    in.nav = NavCode::Confirm;
    in.anyHeld = true;
    m->Update(0.1f, &in);
    EXPECT_TRUE(m->GetVariable("clicked").IsEmpty());
    in.anyHeld = false;
    in.nav = NavCode::Confirm;
    m->Update(0.1f, &in);  // released: the gate opens, this frame still dropped
    in.nav = NavCode::Confirm;
    m->Update(0.1f, &in);
    EXPECT_STREQ(m->GetVariable("clicked").CStr(), "1");
    EXPECT_EQ(in.nav, NavCode::None);  // consumed
}

const char* kGrid = R"(<layout><instant_input/>
    <item id="cell"><alpha value="1"/><size value="10,10"/></item>
    <animation>
      <item value="cell" id="top"><key value="0"><position value="0,0"/></key></item>
      <item value="cell" id="middle"><key value="0"><position value="0,20"/></key></item>
      <item value="cell" id="bottom"><key value="0"><position value="0,40"/></key></item>
      <item value="cell" id="over"><on_click id="hit" value="over"/><key value="0"><position value="0,40"/></key></item>
      <item value="cell" id="under"><on_click id="hit" value="under"/><behind value="bottom"/><key value="0"><position value="0,40"/></key></item>
    </animation></layout>)";

TEST(LayoutInput, FocusWrapsAroundAndTheFrontItemTakesThePress) {
    auto l = FromText(kGrid);
    RunTo(*l, 0.0f);
    l->SetFocus(Placed(*l, "middle"));
    LayoutInput in;
    in.nav = NavCode::Down;
    l->Update(0.0f, &in);
    Layout_AnimationItem* f = l->Focus();
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->box[1], 40.0f);
    // From the bottom row downwards: wraps to the top.
    in.nav = NavCode::Down;
    l->Update(0.0f, &in);
    EXPECT_EQ(l->Focus(), Placed(*l, "top"));
    in.nav = NavCode::Up;
    l->Update(0.0f, &in);
    EXPECT_FLOAT_EQ(l->Focus()->box[1], 40.0f);

    // A press and release at the overlap: "over" is later in drawing order.
    LayoutInput press;
    press.pointerCount = 1;
    press.pointers[0].id = 1;
    press.pointers[0].x = 5.0f / 480.0f;
    press.pointers[0].y = 45.0f / 320.0f;
    press.pointers[0].down = press.pointers[0].pressed = true;
    l->Update(0.0f, &press);
    press.pointers[0].down = press.pointers[0].pressed = false;
    l->Update(0.0f, &press);
    EXPECT_STREQ(l->GetVariable("hit").CStr(), "over");
}

TEST(LayoutInput, EditingTakesTypedCharactersUpToTheLimit) {
    auto l = FromText(R"(<layout><instant_input/>
        <item id="field"><alpha value="1"/><size value="50,10"/><text value="$name"/></item>
        <animation><item value="field"><editable value="4"/><key value="0"/></item></animation></layout>)");
    RunTo(*l, 0.0f);
    LayoutInput in;
    in.nav = NavCode::Confirm;
    l->Update(0.0f, &in);
    ASSERT_NE(l->Editing(), nullptr);
    const char* full = Orvel::Layout_Scene::kEditFull;
    in.typed.Set("abcd");
    l->Update(0.0f, &in);
    EXPECT_STREQ(l->GetVariable("name").CStr(), "abcd");
    EXPECT_STREQ(l->GetVariable(full).CStr(), "0") << "full, but nothing was refused yet";
    // What finds no room is not taken, and the layout is told so.
    in.typed.Set("ef");
    l->Update(0.0f, &in);
    EXPECT_STREQ(l->GetVariable("name").CStr(), "abcd");
    EXPECT_STREQ(l->GetVariable(full).CStr(), "1");
    in.typed.Set("\b");
    l->Update(0.0f, &in);
    EXPECT_STREQ(l->GetVariable(full).CStr(), "0");
    in.typed.Set("xy\r");
    l->Update(0.0f, &in);
    EXPECT_STREQ(l->GetVariable("name").CStr(), "abcx");
    EXPECT_EQ(l->Editing(), nullptr);
    EXPECT_STREQ(l->GetVariable(full).CStr(), "0") << "typing has ended";
    // A text longer than the field (a name from the settings file) is cut
    // at the first key, and that is said too; leaving the field clears it.
    l->SetVariableText("name", "abcdefgh");
    in.typed.Clear();
    in.nav = NavCode::Confirm;
    l->Update(0.0f, &in);
    ASSERT_NE(l->Editing(), nullptr);
    in.nav = NavCode::None;
    in.typed.Set("z");
    l->Update(0.0f, &in);
    EXPECT_STREQ(l->GetVariable("name").CStr(), "abcd");
    EXPECT_STREQ(l->GetVariable(full).CStr(), "1");
    l->StartEditing(nullptr);
    EXPECT_STREQ(l->GetVariable(full).CStr(), "0");
}

// Start leaves each section focused on its "focused_item", or on the first
// item that can take the focus: one Down then goes to the next item.
TEST(LayoutInput, StartFocusesAndOneDownGoesToTheNextItem) {
    const struct {
        const char* focused;  // the section's "focused_item" ("": none)
        const char* atStart;
        const char* afterDown;
    } cases[] = {{"", "top", "middle"}, {"middle", "middle", "bottom"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        std::string text = R"(<layout><instant_input/><item id="cell"><alpha value="1"/><size value="10,10"/></item>
            <animation>)";
        if (*c.focused) text += std::string("<focused_item value=\"") + c.focused + "\"/>";
        text += R"(<item value="cell" id="top"><key value="0"><position value="0,0"/></key></item>
              <item value="cell" id="middle"><key value="0"><position value="0,20"/></key></item>
              <item value="cell" id="bottom"><key value="0"><position value="0,40"/></key></item>
            </animation></layout>)";
        auto l = FromText(text.c_str());
        RunTo(*l, 0.0f);
        EXPECT_EQ(l->Focus(), Placed(*l, c.atStart));
        LayoutInput in;
        in.nav = NavCode::Down;
        l->Update(0.0f, &in);
        EXPECT_EQ(l->Focus(), Placed(*l, c.afterDown));
    }
}

// A parent, and a parent's parent, placed after the items that name them
// still carry them; a circle of parents is cut.
TEST(LayoutFromXML, ParentsPlacedLaterAreFound) {
    auto l = FromText(R"(<layout><item id="dot"><alpha value="1"/><size value="2,2"/></item>
        <animation>
          <item value="dot" id="child"><parent value="middle"/><key value="0"><position value="1,0"/></key></item>
          <item value="dot" id="middle"><parent value="root"/><key value="0"><position value="10,0"/></key></item>
          <item value="dot" id="root"><key value="0"><position value="100,5"/></key></item>
          <item value="dot" id="ring_a"><parent value="ring_b"/><key value="0"><position value="3,0"/></key></item>
          <item value="dot" id="ring_b"><parent value="ring_a"/><key value="0"><position value="4,0"/></key></item>
        </animation></layout>)");
    RunTo(*l, 0.5f);
    ASSERT_NE(Placed(*l, "child")->parent, nullptr);
    EXPECT_EQ(Placed(*l, "child")->parent, Placed(*l, "middle"));
    EXPECT_FLOAT_EQ(Placed(*l, "middle")->current.worldPosition[0], 110.0f);
    EXPECT_FLOAT_EQ(Placed(*l, "child")->current.worldPosition[0], 111.0f);
    EXPECT_FLOAT_EQ(Placed(*l, "child")->current.worldPosition[1], 5.0f);
    // Exactly one of the two in the circle keeps its parent.
    EXPECT_NE(Placed(*l, "ring_a")->parent == nullptr, Placed(*l, "ring_b")->parent == nullptr);
}

// The limit counts characters, and a character that does not fit is left
// out whole: "abä" with a limit of 3 is all three, never "ab" and half an "ä".
TEST(LayoutInput, EditingCountsWholeCharacters) {
    const struct {
        int limit;
        const char* before;
        const char* typed;
        const char* after;
    } cases[] = {
        {3, "", "ab\xC3\xA4", "ab\xC3\xA4"},
        {3, "", "abc\xC3\xA4", "abc"},
        {2, "", "\xE2\x82\xAC\xF0\x9F\x98\x80x", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {3, "", "ab\xC3\xA4\b\b", "a"},
        {1, "", "\xC3\xA4\bx", "x"},
        // A text longer than the limit when editing begins is cut at a whole character.
        {2, "\xC3\xA4\xC3\xB6\xC3\xBC", "", "\xC3\xA4\xC3\xB6"},
        {2, "\xC3\xA4\xC3\xB6\xC3\xBC", "\b", "\xC3\xA4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string text =
            "<layout><instant_input/><item id=\"field\"><alpha value=\"1\"/><size value=\"50,10\"/>"
            "<text value=\"$name\"/></item><animation><item value=\"field\"><editable value=\"" +
            std::to_string(c.limit) + "\"/><key value=\"0\"/></item></animation></layout>";
        auto l = FromText(text.c_str());
        l->SetVariableText("name", c.before);
        RunTo(*l, 0.0f);
        LayoutInput in;
        in.nav = NavCode::Confirm;
        l->Update(0.0f, &in);
        ASSERT_NE(l->Editing(), nullptr);
        in.typed.Set(c.typed);
        in.typed.AppendChar('\r');
        l->Update(0.0f, &in);
        EXPECT_STREQ(l->GetVariable("name").CStr(), c.after);
    }
}

TEST(LayoutReload, KeepsVariablesSectionAndTimeline) {
    Layout_Scene l;
    ASSERT_TRUE(l.LoadFromText(R"(<layout><item id="a"><alpha value="1"/></item>
        <animation><item value="a"><key value="0"><position value="0"/></key><key value="4"><position value="40"/></key></item></animation>
        <volatile_var value="scratch"/></layout>)",
                               "", false));
    l.Start();
    l.SetVariableText("keep", "k");
    l.SetVariableText("scratch", "s");
    RunTo(l, 2.0f);
    std::unique_ptr<Layout> fresh(l.Reload(true));
    Layout_Scene* f = static_cast<Layout_Scene*>(fresh.get());
    // The file name is empty, so the reload has no items: the variables still carry.
    EXPECT_STREQ(f->GetVariable("keep").CStr(), "k");
    EXPECT_TRUE(f->GetVariable("scratch").IsEmpty());
    EXPECT_FLOAT_EQ(f->GetClock(), l.GetClock());
}

}  // namespace

#include "engine/render/RAL.h"
#include "render/RecordingBackend.h"

namespace {

TEST(LayoutDraw, OnlyVisibleItemsReachTheRenderLayer) {
    rendertest::RecordingBackend rec;
    RAL_Backend* old = RAL::SetBackend(&rec);
    auto l = FromText(R"(<layout>
        <item id="shape"><alpha value="1"/><vertex_rect value="0,0,10,10"/></item>
        <item id="ghost"><vertex_rect value="0,0,10,10"/></item>
        <item id="clipped"><alpha value="1"/><scissor value="0,0,240,160"/><vertex_rect value="0,0,5,5"/></item>
        <animation><item value="shape"/><item value="ghost"/><item value="clipped"><key value="0"/></item></animation></layout>)");
    RunTo(*l, 0.0f);
    rec.calls.clear();
    EXPECT_TRUE(l->Draw());
    // Without a GL context the layer drops the draw calls themselves; the
    // clipping rectangle still reaches the backend, for the visible item only.
    EXPECT_EQ(rec.Count("Scissor"), 1);
    // Faded out entirely: no item gets as far as its clipping.
    l->SetFade(0.0f);
    rec.calls.clear();
    EXPECT_TRUE(l->Draw());
    EXPECT_EQ(rec.Count("Scissor"), 0);
    RAL::SetBackend(old);
}

}  // namespace

#include "engine/app/DisplayMetrics.h"

namespace {

// An item that is another's "focus_item" is drawn only as that item's
// marker: at its owner's place while the owner (with "move_focus_item") has
// the focus, and not at all otherwise.
TEST(LayoutDraw, AFocusMarkerIsDrawnOnlyWithItsOwner) {
    rendertest::RecordingBackend rec;
    RAL_Backend* old = RAL::SetBackend(&rec);
    const struct {
        bool moves;    // the owner has "move_focus_item"
        bool focused;  // the owner has the focus
        int drawn;     // how often the marker reaches its clipping
    } cases[] = {{false, false, 0}, {false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.moves) + " " + std::to_string(c.focused));
        std::string text = R"(<layout>
            <item id="plain"><alpha value="1"/><size value="10,10"/></item>
            <item id="mark"><alpha value="1"/><scissor value="0,0,100,100"/><vertex_rect value="0,0,5,5"/></item>
            <animation><item value="plain" id="other"><key value="0"/></item><item value="plain" id="owner">)";
        if (c.moves) text += "<move_focus_item/>";
        text += R"(<focus_item value="marker"/><key value="0"><position value="50,50"/></key></item>
            <item value="mark" id="marker"><key value="0"/></item></animation></layout>)";
        auto l = FromText(text.c_str());
        RunTo(*l, 0.0f);
        l->SetFocus(Placed(*l, c.focused ? "owner" : "other"));
        rec.calls.clear();
        EXPECT_TRUE(l->Draw());
        EXPECT_EQ(rec.Count("Scissor"), c.drawn);
    }
    RAL::SetBackend(old);
}

// On a turned screen ("tate") a layout's rectangle stands on its side about
// its centre, unless the layout says it does not turn.
TEST(LayoutDraw, ATurnedScreenTurnsTheLayoutUnlessItOptsOut) {
    rendertest::RecordingBackend rec;
    RAL_Backend* old = RAL::SetBackend(&rec);
    DisplayMetrics& m = DisplayMetrics::Instance();
    const int oldRotation = m.rotation;
    const struct {
        int rotation;
        bool optOut;
        float view[4];
    } cases[] = {
        {0, false, {0, 0, 640, 480}}, {1, false, {80, -80, 560, 560}}, {2, false, {80, -80, 560, 560}},
        {1, true, {0, 0, 640, 480}},  {3, false, {0, 0, 640, 480}},  // not a rotation the setting allows
    };
    for (const auto& c : cases) {
        m.rotation = c.rotation;
        auto l = FromText(c.optOut ? R"(<layout><coords value="0,0,640,480"/><no_auto_tate/><animation/></layout>)"
                                   : R"(<layout><coords value="0,0,640,480"/><animation/></layout>)");
        RunTo(*l, 0.0f);
        EXPECT_TRUE(l->Draw());
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(l->ViewRect()[i], c.view[i]) << c.rotation << " " << i;
    }
    m.rotation = oldRotation;
    RAL::SetBackend(old);
}

// A layout in the screen's format is fitted into the area it is drawn in with
// its own aspect, centred: the view takes in more on the long side. What
// fills the view spreads about the centre: a cover evenly, a stretch on each
// axis by itself. A layout without the format fills the area as it is.
TEST(LayoutDraw, AScreenFormatLayoutKeepsItsAspectAndFillsTheView) {
    const struct {
        bool screenFormat;
        int area[2];
        float view[4];
        float cover, stretch[2];
    } cases[] = {
        {true, {1920, 1080}, {-320.0f / 3.0f, 0, 640 + 320.0f / 3.0f, 480}, 4.0f / 3.0f, {4.0f / 3.0f, 1}},
        {true, {1000, 625}, {-64, 0, 704, 480}, 1.2f, {1.2f, 1}},
        {true, {1280, 960}, {0, 0, 640, 480}, 1, {1, 1}},
        {true, {1280, 1024}, {0, -16, 640, 496}, 32.0f / 30.0f, {1, 32.0f / 30.0f}},
        {false, {1920, 1080}, {0, 0, 640, 480}, 1, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area[0] << "x" << c.area[1] << (c.screenFormat ? " format" : ""));
        auto l =
            FromText(c.screenFormat ? R"(<layout><coords value="0,0,640,480"/><screen_format/><animation/></layout>)"
                                    : R"(<layout><coords value="0,0,640,480"/><animation/></layout>)");
        l->windowSize[0] = c.area[0];
        l->windowSize[1] = c.area[1];
        RunTo(*l, 0.0f);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(l->ViewRect()[i], c.view[i], 1e-3f) << i;
        float f[2];
        l->ViewFill(ItemCoverView, f);
        EXPECT_NEAR(f[0], c.cover, 1e-5f);
        EXPECT_NEAR(f[1], c.cover, 1e-5f);
        l->ViewFill(ItemStretchToView, f);
        EXPECT_NEAR(f[0], c.stretch[0], 1e-5f);
        EXPECT_NEAR(f[1], c.stretch[1], 1e-5f);
    }
}

}  // namespace

#include "engine/core/Resources.h"
#include "engine/render/Texture.h"

namespace {

// Whatever way an item's drawing ends (its picture cannot be bound, its
// colour is invisible and it only clips, it is a group, it draws a shape),
// the scissor test it switched on is off again before the next item draws.
TEST(LayoutDraw, AnItemsScissorIsOffAgainOnEveryWayOut) {
    rendertest::RecordingBackend rec;
    RAL_Backend* old = RAL::SetBackend(&rec);
    // A picture that is declared but whose file cannot be read: it never binds.
    Resources::Instance().Register("layout_test_unbound", "no-such-folder/unbound.png", Texture2D::kResourceKind);
    const struct {
        const char* name;
        const char* item;  // the clipped item's body
    } cases[] = {
        {"a picture that cannot be bound", R"(<picture value="layout_test_unbound"/><size value="10,10"/>)"},
        {"an invisible colour that only clips", R"(<color value="#00000000"/><vertex_rect value="0,0,5,5"/>)"},
        {"a shape", R"(<vertex_rect value="0,0,5,5"/>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = R"(<layout><item id="clipped"><alpha value="1"/><scissor value="0,0,100,100"/>)";
        text += c.item;
        text +=
            R"(</item><item id="probe"><alpha value="1"/><vertex_rect value="0,0,5,5"/></item>
            <animation><item value="clipped"><key value="0"/></item><item value="probe"><draw_callback value="probe"/><key value="0"/></item></animation></layout>)";
        auto l = FromText(text.c_str());
        RunTo(*l, 0.0f);
        struct Probe {
            int calls = 0;
            bool scissorOn = true;
            void On(Layout_Object*, const StringDynA&) {
                ++calls;
                scissorOn = RAL::IsEnabled(CapScissorTest);
            }
        } probe;
        l->SetCallback(Layout::Callback::Bind(&probe, &Probe::On));
        rec.calls.clear();
        EXPECT_TRUE(l->Draw());
        EXPECT_EQ(rec.Count("Scissor"), 1) << "the clipped item set its clipping";
        ASSERT_EQ(probe.calls, 1);
        EXPECT_FALSE(probe.scissorOn) << "the next item draws unclipped";
    }
    RAL::SetBackend(old);
}

}  // namespace
