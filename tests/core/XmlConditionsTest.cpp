// Conditional elements and condition expressions: what one data file shows on
// which screen, and how the two reader styles treat nested conditions.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/DisplayFacts.h"
#include "engine/core/NameId.h"
#include "engine/core/Settings.h"
#include "engine/core/SimpleXML.h"
#include "engine/core/XmlConditions.h"

using Orvel::DisplayFacts;
using Orvel::EvaluateCondition;
using Orvel::HashName;
using Orvel::Settings;
using Orvel::SimpleXML;
using Orvel::StringDynA;
using Orvel::StringPairs;

namespace {

// The condition tokens read process-wide state; every test starts from a
// 1280 x 720 landscape surface and the default options.
class XmlConditions : public ::testing::Test {
protected:
    // Reset clears what earlier tests changed before the surface size is set; TearDown resets
    // again so nothing leaks into other suites.
    void SetUp() override {
        DisplayFacts::Instance().Reset();
        DisplayFacts::Instance().surfaceWidth = 1280;
        DisplayFacts::Instance().surfaceHeight = 720;
        Settings::Instance().ResetAll();
    }
    void TearDown() override {
        DisplayFacts::Instance().Reset();
        Settings::Instance().ResetAll();
    }
};

// Processes every element first through Condition and only while active, as
// the layout reader does.
class LayoutStyleReader : public SimpleXML {
public:
    std::string seen;
    // Condition returns true for a conditional element name, which is then neither recorded nor
    // passed on; any other name is recorded only while the current region is active.
    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override {
        if (Condition(HashName(name.CStr()), attributes)) return true;
        if (IsActive()) seen += std::string(seen.empty() ? "" : " ") + name.CStr();
        return true;
    }
    // Every end tag goes to EndCondition, which moves the stack only for conditional names.
    bool OnElementEnd(const StringDynA& name) override {
        EndCondition(HashName(name.CStr()));
        return true;
    }
};

// Asks IsActive first and only then looks at conditions, as the locale and
// resource readers do.
class LocaleStyleReader : public LayoutStyleReader {
public:
    // OnElementEnd is inherited, so EndCondition still runs for a conditional element whose start
    // was skipped while inactive; that unpaired end pops the enclosing level.
    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override {
        if (!IsActive()) return true;
        if (Condition(HashName(name.CStr()), attributes)) return true;
        seen += std::string(seen.empty() ? "" : " ") + name.CStr();
        return true;
    }
};

// On the 1280 x 720 surface, | and , mean or, & and + mean and, ! negates, and blanks are ignored,
// with operators applied left to right. The cases also pin that an empty expression is true, while
// "0" and a number too large to read are false.
TEST_F(XmlConditions, Expressions) {
    // clang-format off
    struct Case { const char* expression; bool result; } cases[] = {
        {"win32", true}, {"windows", true}, {"desktop", true}, {"linux", true}, {"!win32", false},
        {"hdpi", true}, {"mdpi", false}, {"ldpi", false}, {"xhdpi", false},
        {"small_screen", false}, {"medium_screen", false}, {"large_screen", false}, {"xlarge_screen", true},
        {"aspect_16_9", true}, {"aspect_4_3", false}, {"aspect_9_16", false}, {"wide", true}, {"!wide", false},
        {"tate", false}, {"tate1", false}, {"tate2", false}, {"show_fps", false},
        {"gl_caps_1000", false}, {"res_flag", false}, {"unknown_word", false}, {"!unknown_word", true},
        {"ldpi|hdpi", true}, {"ldpi,hdpi", true}, {"hdpi&ldpi", false}, {"hdpi+!ldpi", true},
        {"hdpi & windows", true}, {" !ldpi , ldpi ", true},
        // Left to right without precedence: (ldpi | hdpi) & ldpi.
        {"ldpi|hdpi&ldpi", false}, {"hdpi&ldpi|win32", true},
        // A leading number is a minimum for the longer side (1280 here).
        {"1024", true}, {"1280", true}, {"1281", false}, {"!1281", true}, {"800 & windows", true}, {"0", false},
        {"99999999999999999999", false}, {"", true},
    };
    // clang-format on
    for (auto c : cases) EXPECT_EQ(EvaluateCondition(c.expression), c.result) << "'" << c.expression << "'";
}

// On the longer side, up to 480 is small, up to 800 medium, up to 1024 large and above that
// xlarge, with 0 counting as small. For density, up to 130 is ldpi, up to 200 mdpi, up to 260 hdpi
// and above that xhdpi.
TEST_F(XmlConditions, ScreenClassAndDensityBoundaries) {
    struct Case {
        int longer;
        int density;
        const char* trueTokens;
    } cases[] = {
        {480, 130, "small_screen ldpi"}, {481, 131, "medium_screen mdpi"}, {800, 200, "medium_screen mdpi"},
        {801, 201, "large_screen hdpi"}, {1024, 260, "large_screen hdpi"}, {1025, 261, "xlarge_screen xhdpi"},
        {0, 240, "small_screen hdpi"},
    };
    const char* tokens[] = {"small_screen", "medium_screen", "large_screen", "xlarge_screen",
                            "ldpi",         "mdpi",          "hdpi",         "xhdpi"};
    for (auto c : cases) {
        DisplayFacts::Instance().surfaceWidth = c.longer / 2;
        DisplayFacts::Instance().surfaceHeight = c.longer;  // the longer side may be the height
        DisplayFacts::Instance().density = c.density;
        // Spaces around both the list and each token make find match whole words, so "hdpi" is not
        // found inside "xhdpi".
        const std::string expected = std::string(" ") + c.trueTokens + " ";
        for (const char* t : tokens)
            EXPECT_EQ(EvaluateCondition(t), expected.find(std::string(" ") + t + " ") != std::string::npos)
                << t << " at " << c.longer << " / " << c.density;
    }
}

// A zero size gives the 4:3 class of its orientation, and 1280 x 720 in portrait mode gives class
// 1, aspect_3_4, because only portrait classes compete.
TEST_F(XmlConditions, AspectClasses) {
    struct Case {
        int w, h, orientation, aspectClass;
    } cases[] = {
        {0, 0, DisplayFacts::OrientationLandscape, 0},
        {0, 0, DisplayFacts::OrientationPortrait, 1},
        {1024, 768, DisplayFacts::OrientationLandscape, 0},
        {1280, 720, DisplayFacts::OrientationLandscape, 4},
        {1280, 800, DisplayFacts::OrientationLandscape, 6},
        {1500, 1000, DisplayFacts::OrientationLandscape, 2},
        {720, 1280, DisplayFacts::OrientationPortrait, 5},
        {768, 1024, DisplayFacts::OrientationPortrait, 1},
        {800, 1200, DisplayFacts::OrientationPortrait, 3},
        {800, 1280, DisplayFacts::OrientationPortrait, 7},
        // Only the entries of the selected orientation compete.
        {1280, 720, DisplayFacts::OrientationPortrait, 1},
        {720, 1280, DisplayFacts::OrientationLandscape, 0},
    };
    const char* names[] = {"aspect_4_3",  "aspect_3_4",  "aspect_3_2",   "aspect_2_3",
                           "aspect_16_9", "aspect_9_16", "aspect_16_10", "aspect_10_16"};
    for (auto c : cases) {
        DisplayFacts& f = DisplayFacts::Instance();
        f.surfaceWidth = c.w;
        f.surfaceHeight = c.h;
        f.orientationMode = c.orientation;
        EXPECT_EQ(f.AspectClass(), c.aspectClass) << c.w << "x" << c.h;
        // Exactly one aspect token is true: the one whose index in names equals AspectClass. wide
        // holds for the 16:9 and 16:10 classes, 4 to 7.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(EvaluateCondition(names[i]), i == c.aspectClass) << names[i];
        EXPECT_EQ(EvaluateCondition("wide"), c.aspectClass > 3);
    }
}

// "tate" holds for values 1 and 2, and "tateN" holds for value N. A "yes" option makes show_fps
// true, and gl_caps_1000 reads false at caps 0x0FFF and true at 0x1000.
TEST_F(XmlConditions, TokensReadingOptionsAndFlags) {
    Settings& s = Settings::Instance();
    s.Set("tate", "1");
    EXPECT_TRUE(EvaluateCondition("tate"));
    EXPECT_TRUE(EvaluateCondition("tate1"));
    EXPECT_FALSE(EvaluateCondition("tate2"));
    s.Set("tate", "2");
    EXPECT_TRUE(EvaluateCondition("tate2&tate"));
    s.Set("show_fps", "yes");
    EXPECT_TRUE(EvaluateCondition("show_fps"));
    DisplayFacts::Instance().rendererCaps = 0x0FFF;
    EXPECT_FALSE(EvaluateCondition("gl_caps_1000"));
    DisplayFacts::Instance().rendererCaps = 0x1000;
    EXPECT_TRUE(EvaluateCondition("gl_caps_1000"));
    DisplayFacts::Instance().resourceRegistryFlag = true;
    EXPECT_TRUE(EvaluateCondition("res_flag"));
}

// The outer os is false here because windows holds, so a, the inner os and c all lie in an
// inactive region.
TEST_F(XmlConditions, NestedConditionsInBothReaderStyles) {
    const char* doc = "<r><os value=\"!windows\"><a/><os value=\"windows\"><b/></os><c/></os><d/></r>";
    LayoutStyleReader layout;
    layout.Parse(doc);
    // An inner true condition inside a false one stays inactive.
    EXPECT_EQ(layout.seen, "r d");
    EXPECT_TRUE(layout.IsActive());

    LocaleStyleReader locale;
    locale.Parse(doc);
    // The inner element is not counted at its start but is at its end, so what
    // follows it inside the outer element is read.
    EXPECT_EQ(locale.seen, "r c d");
    EXPECT_TRUE(locale.IsActive());
}

// other_os is true where its expression is false, and an os without a value inside a false one
// stays hidden. Any name other than the conditional ones is recorded as a plain element.
TEST_F(XmlConditions, ConditionalElements) {
    struct Case {
        const char* what;
        const char* doc;
        const char* seen;
    } cases[] = {
        {"os", "<r><os value=\"hdpi\"><a/></os><os value=\"ldpi\"><b/></os><c/></r>", "r a c"},
        {"other_os", "<r><other_os value=\"windows\"><a/></other_os><other_os value=\"ldpi\"><b/></other_os></r>",
         "r b"},
        {"setting ignores case",
         "<r><setting id=\"language\" value=\"EN\"><a/></setting>"
         "<setting id=\"language\" value=\"de\"><b/></setting></r>",
         "r a"},
        {"setting of a missing option", "<r><setting id=\"no_such\" value=\"1\"><a/></setting></r>", "r"},
        {"empty value is transparent", "<r><os value=\"\"><a/></os><os value=\"ldpi\"><os><b/></os></os></r>", "r a"},
        {"other elements are not conditions", "<r><osx value=\"ldpi\"><a/></osx></r>", "r osx a"},
        {"seven levels deep",
         "<r><os value=\"1\"><os value=\"1\"><os value=\"1\"><os value=\"1\"><os value=\"1\">"
         "<os value=\"1\"><os value=\"1\"><a/></os></os></os></os></os></os></os><b/></r>",
         "r a b"},
        // The eighth level does not fit the stack: its region is inactive, and
        // the levels around it still balance.
        {"eight levels deep",
         "<r><os value=\"1\"><os value=\"1\"><os value=\"1\"><os value=\"1\"><os value=\"1\">"
         "<os value=\"1\"><os value=\"1\"><os value=\"1\"><a/></os><b/></os></os></os></os></os>"
         "</os></os><c/></r>",
         "r b c"},
    };
    for (auto c : cases) {
        LayoutStyleReader r;
        r.Parse(c.doc);
        EXPECT_EQ(r.seen, c.seen) << c.what;
        EXPECT_TRUE(r.IsActive()) << c.what;
    }
}

// Condition returns whether the name is conditional, not what it evaluates to. "item" is refused
// and leaves the region active, while "os" with a false value is taken and deactivates it.
// EndCondition answers the same way, and at the base entry popping does nothing.
TEST_F(XmlConditions, StackOnlyMovesForConditionalNames) {
    LayoutStyleReader r;
    const StringDynA value("ldpi");
    const StringDynA none;
    EXPECT_FALSE(r.Condition(HashName("item"), value, none));
    EXPECT_TRUE(r.IsActive());
    EXPECT_TRUE(r.Condition(HashName("os"), value, none));
    EXPECT_FALSE(r.IsActive());
    EXPECT_FALSE(r.EndCondition(HashName("item")));
    EXPECT_FALSE(r.IsActive());
    EXPECT_TRUE(r.EndCondition(HashName("os")));
    EXPECT_TRUE(r.IsActive());
    // Never below the base entry.
    EXPECT_TRUE(r.EndCondition(HashName("setting")));
    EXPECT_TRUE(r.IsActive());
}

// The first document leaves a false os open; a second Parse on the same reader must still record r
// and b.
TEST_F(XmlConditions, UnclosedConditionDoesNotHideTheNextDocument) {
    LayoutStyleReader r;
    r.Parse("<r><os value=\"ldpi\"><a/>");
    EXPECT_FALSE(r.IsActive());
    r.seen.clear();
    r.Parse("<r><b/></r>");
    EXPECT_EQ(r.seen, "r b");
}

}  // namespace
