// The text stage of layout files: includes from the resource folder,
// definitions, macro expansion with arguments, numbering and random numbers,
// and the bounds that keep hostile files from looping or growing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/PathBuilder.h"
#include "engine/core/ProtectedText.h"
#include "engine/core/RandomGenerator.h"
#include "engine/layout/LayoutPreprocessor.h"
#include "support/TestFiles.h"

namespace {

using Orvel::LayoutPreprocessor;
using Orvel::LayoutTextLimits;
using Orvel::LayoutTextStatus;
using Orvel::StringDynA;

// Copies exactly Length() bytes from CStr(), so the std::string used in comparisons keeps any
// embedded NUL bytes instead of stopping at the first one.
std::string Str(const StringDynA& s) { return std::string(s.CStr(), s.Length()); }

// Each test gets its own temporary folder with a res/sub tree, which is set as the resource folder
// for include and resource names, and a preprocessor that draws its random numbers from a
// generator seeded with 1234.
class LayoutPreprocessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops before any path is built: with an empty folder path, dir would become "/" and the
        // res tree would be created at the filesystem root.
        ASSERT_FALSE(folder.path.empty());
        dir = folder.path + "/";
        // Creates res and res/sub in one call. Includes such as sub/b.xml need sub, and so does
        // the case that loads the folder "sub" as a file.
        std::filesystem::create_directories(dir + "res/sub");
        // Include names and LoadResourceFile names resolve against this folder until TearDown
        // resets the override to the empty string.
        Orvel::PathBuilder::SetResourceFolderOverride((dir + "res/").c_str());
        // The preprocessor keeps a pointer to the fixture's generator, so a test can reseed random
        // without calling SetRandom again.
        pre.SetRandom(&random);
    }
    void TearDown() override { Orvel::PathBuilder::SetResourceFolderOverride(""); }
    // Writes a file below the resource folder (or below the test folder with outside).
    void Write(const std::string& name, const std::string& text, bool outside = false) {
        // Binary mode writes CR LF pairs and protected bytes unchanged. The temporary stream is
        // flushed and closed at the end of the statement, before any later Run reads the file.
        // With outside set, the file lands beside res/, where include names must not reach.
        std::ofstream(dir + (outside ? "" : "res/") + name, std::ios::binary) << text;
    }
    // Preprocesses text; the result (or the unchanged input after a failure) goes to out.
    LayoutTextStatus Run(const std::string& text, std::string& out) {
        // Set takes an explicit length, so a NUL byte inside the text does not cut it short.
        StringDynA s;
        s.Set(text.data(), static_cast<int>(text.size()));
        // Preprocess rewrites s in place. The failure cases rely on it leaving s exactly as given
        // when the status is not Ok.
        const LayoutTextStatus status = pre.Preprocess(s);
        // Copied back whatever the status, so failure cases can compare out with their input.
        out = Str(s);
        return status;
    }
    // For texts expected to succeed: a non-Ok status is reported together with the text, but the
    // output is still returned and compared.
    std::string Expand(const std::string& text) {
        std::string out;
        EXPECT_EQ(Run(text, out), LayoutTextStatus::Ok) << text;
        return out;
    }

    // Declaration order matters: random is built before pre and destroyed after it, so the pointer
    // handed to SetRandom stays valid for pre's whole life.
    fixtures::TempFolder folder{"layout-pre"};
    std::string dir;
    // A fixed seed makes every $#rnd draw repeat from run to run.
    Orvel::RandomGenerator random{1234u};
    LayoutPreprocessor pre;
};

// All cases share one preprocessor, so the expected IncludeCount values only hold if each
// Preprocess call restarts the count rather than adding to it.
TEST_F(LayoutPreprocessorTest, IncludesAreReplacedByTheFilesText) {
    Write("a.xml", "A");
    Write("nest.xml", "[#include sub/b.xml\n]");
    Write("sub/b.xml", "B#include sub/c.xml");
    Write("sub/c.xml", "C");
    // The protected form of "P" goes into a file, so the case below shows that included files are
    // unprotected the same way as loaded ones.
    StringDynA protectedText("P");
    Orvel::Protect(protectedText, true);
    Write("prot.xml", Str(protectedText));
    Write("defs.xml", "#define FROM_INCLUDE\nfound\n#enddef\n");

    // Trace of the nest case: the name "nest.xml" ends at the line break, which stays in the text.
    // The file's own include of sub/b.xml gives "B", followed by the "C" of sub/c.xml. That makes
    // three files read and the result "<[BC\n]\n>".
    const struct {
        const char* text;
        const char* expected;
        unsigned includes;
    } cases[] = {
        {"x#include a.xml y", "xA y", 1},
        {"x#include a.xml\ry", "xA\ry", 1},
        {"<#include nest.xml\n>", "<[BC\n]\n>", 3},  // a name runs to the next blank or line break
        {"#include sub\\b.xml", "BC", 2},            // "\" separates folders as well
        {"a#include missing.xml\nb", "a\nb", 1},     // a missing file inserts nothing
        {"a#include sub/nothing.xml b", "a b", 1},
        {"a#include", "a", 1},                                // no name at all
        {"#include prot.xml", "P", 1},                        // includes are unprotected
        {"#include defs.xml\nFROM_INCLUDE", "\n\nfound", 1},  // definitions may come from includes
        {"#includeXa.xml", "A", 1},                           // the name starts one character after "#include"
        {"no directives at all", "no directives at all", 0},
    };
    // Expand reports a failing status for each case but goes on, so one broken case does not hide
    // the others.
    for (const auto& c : cases) {
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
        EXPECT_EQ(pre.IncludeCount(), c.includes) << c.text;
    }
}

// A file cut short among the includes is named, not the files around it.
TEST_F(LayoutPreprocessorTest, ADamagedIncludeIsNamed) {
    // The file ends inside STYLE_B with no "#enddef", which makes it the damaged one.
    Write("style.xml", "#define STYLE_A\n<a/>\n#enddef\n#define STYLE_B\n<b/>");  // cut short
    Write("whole.xml", "#define W\nw\n#enddef\n");
    Write("middle.xml", "#include style.xml\n");
    Write("calls.xml", "F(");  // fails only with what includes it
    const struct {
        const char* text;
        LayoutTextStatus status;
        const char* named;
    } cases[] = {
        // clang-format off
        {"#include whole.xml\n#include style.xml\nW STYLE_A",   LayoutTextStatus::UnterminatedDefine,    "style.xml"},
        {"#include middle.xml\nW",                               LayoutTextStatus::UnterminatedDefine,    "middle.xml"},
        {"#include whole.xml\n#define X\nx",                     LayoutTextStatus::UnterminatedDefine,    ""},
        {"#define F\nf\n#enddef\n#include calls.xml\n",         LayoutTextStatus::UnterminatedArguments, ""},
        {"#include whole.xml\nW",                                LayoutTextStatus::Ok,                    ""},
        // clang-format on
    };
    // The reported name is the include written in the main text that brought the broken definition
    // in: middle.xml, not the style.xml it includes. A broken definition in the main text itself,
    // an argument list left open after the includes, or success all leave the name empty, so it is
    // cleared on every run.
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Run(c.text, out), c.status) << c.text;
        EXPECT_EQ(Str(pre.FailedInclude()), c.named) << c.text;
    }
}

TEST_F(LayoutPreprocessorTest, IncludeNamesStayInsideTheResourceFolder) {
    Write("secret.xml", "SECRET", true);  // beside the resource folder
    // Each name climbs out through "..", starts at a root with "/" or "\", or is ".." itself. A
    // refused name fails the whole run instead of inserting nothing the way a missing file does.
    const char* refused[] = {"#include ../secret.xml",
                             "#include /etc/hostname",
                             "#include \\etc\\hostname",
                             "#include sub/../../secret.xml",
                             "#include sub\\..\\..\\secret.xml",
                             "#include ..",
                             "#include sub/.."};
    for (const char* text : refused) {
        std::string out;
        EXPECT_EQ(Run(text, out), LayoutTextStatus::UnsafeIncludeName) << text;
        EXPECT_EQ(out, text) << "a refused text stays as it was";
    }

    // ".." counts only as a whole component between separators, so "..a.xml", "a..b.xml" and
    // "sub/..x/a" pass while "a/.." and "a\..\b" fail. A tab, an empty name and, below, a NUL byte
    // are refused as well.
    const struct {
        const char* name;
        bool safe;
    } names[] = {
        {"a.xml", true},     {"sub/a.xml", true}, {"./a.xml", true}, {"..a.xml", true}, {"a..b.xml", true},
        {"sub/..x/a", true}, {"../a.xml", false}, {"a/../b", false}, {"/a.xml", false}, {"\\a.xml", false},
        {"a\\..\\b", false}, {"..", false},       {"a\tb", false},   {"", false},       {"a/..", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(LayoutPreprocessor::IsSafeIncludeName(n.name, std::strlen(n.name)), n.safe) << n.name;
    const std::string withNul("a\0b", 3);
    EXPECT_FALSE(LayoutPreprocessor::IsSafeIncludeName(withNul.data(), withNul.size()));
    // The length argument decides, not the terminator of c_str: 255 characters are accepted and
    // 256 refused.
    EXPECT_FALSE(LayoutPreprocessor::IsSafeIncludeName(std::string(256, 'a').c_str(), 256));
    EXPECT_TRUE(LayoutPreprocessor::IsSafeIncludeName(std::string(255, 'a').c_str(), 255));
}

TEST_F(LayoutPreprocessorTest, IncludeDepthCountAndSizeAreBounded) {
    // A chain d1 -> d2 -> ... : the main text's include is depth 1.
    for (int k = 1; k <= 17; ++k)
        Write("d" + std::to_string(k) + ".xml",
              "<" + std::to_string(k) + ">#include d" + std::to_string(k + 1) + ".xml\n");
    // A self-include gets no special treatment; it recurses until the depth bound stops it. In
    // twice.xml the first include already recurses to the limit before the second is reached.
    Write("self.xml", "s#include self.xml\n");
    Write("twice.xml", "t#include twice.xml\n#include twice.xml\n");
    Write("big.xml", std::string(3000, 'x'));

    std::string out;
    // Rewritten as plain "end" after the loop so the chain stops here. The looped version would
    // include a d18.xml that does not exist.
    Write("d17.xml", "end");
    EXPECT_EQ(Run("#include d2.xml", out), LayoutTextStatus::Ok) << "d2..d17 is 16 deep";
    // Each of d2 to d16 contributes "<k>". The line break after each nested include name stays
    // behind the inserted text, so these 15 breaks pile up after "end".
    EXPECT_EQ(out, "<2><3><4><5><6><7><8><9><10><11><12><13><14><15><16>end" + std::string(15, '\n'));
    // Starting at d1 adds a seventeenth level. The refused run leaves out as the original text.
    EXPECT_EQ(Run("#include d1.xml", out), LayoutTextStatus::IncludeTooDeep);
    EXPECT_EQ(out, "#include d1.xml");
    EXPECT_EQ(Run("#include self.xml", out), LayoutTextStatus::IncludeTooDeep);
    EXPECT_EQ(Run("#include twice.xml", out), LayoutTextStatus::IncludeTooDeep);

    // Includes side by side do not nest.
    std::string flat;
    // Forty includes one after another stay at depth 1, and each adds one to IncludeCount.
    // sub/c.xml is written before Run reads the string.
    for (int k = 0; k < 40; ++k) flat += "#include sub/c.xml\n";
    Write("sub/c.xml", "C");
    EXPECT_EQ(Run(flat, out), LayoutTextStatus::Ok);
    EXPECT_EQ(pre.IncludeCount(), 40u);
    std::string wide;
    // Forty pass and 257 fail, so the default count bound lies at or above 40 and below 257. A
    // refused text stays unchanged.
    for (int k = 0; k < 257; ++k) wide += "#include sub/c.xml\n";
    EXPECT_EQ(Run(wide, out), LayoutTextStatus::TooManyIncludes);
    EXPECT_EQ(out, wide);

    // Only these two fields change; the other limits keep their defaults.
    LayoutTextLimits small;
    small.maxTextSize = 8000;
    small.maxIncludes = 1000;
    pre.SetLimits(small);
    // Size trace: two 3000-character files plus the blank between the includes give 6001
    // characters, under 8000. A third file and blank would make 9002, over it.
    EXPECT_EQ(Run("#include big.xml #include big.xml", out), LayoutTextStatus::Ok);
    EXPECT_EQ(out.size(), 6001u);
    EXPECT_EQ(Run("#include big.xml #include big.xml #include big.xml", out), LayoutTextStatus::TooLarge);
    small.maxTextSize = 2000;
    pre.SetLimits(small);
    // With a 2000 cap, the 3000-character file reports TooLarge rather than being skipped like a
    // missing file.
    EXPECT_EQ(Run("#include big.xml", out), LayoutTextStatus::TooLarge) << "a file above the cap is not missing";
}

TEST_F(LayoutPreprocessorTest, DefinitionsAreCutOutAndTheirBodiesTrimmed) {
    // All blanks and line breaks after the name are skipped. At the end, at most two line-break
    // characters are removed before "#enddef". So "\r\n\r\n" keeps one "\r\n", and "\n\n\n" keeps
    // one "\n". Text after "#enddef" stays.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a#define M\nbody\n#enddef\nb[M]", "a\nb[body]"},
        {"#define M\nbody\r\n#enddef[M]", "[body]"},      // CR LF before "#enddef"
        {"#define M\nbody\n\n#enddef[M]", "[body]"},      // two line breaks
        {"#define M\nbody\n\n\n#enddef[M]", "[body\n]"},  // only two are dropped
        {"#define M\r\n\r\nbody\r\n\r\n#enddef[M]", "[body\r\n]"},
        {"#define M body#enddef[M]", "[body]"},  // blanks after the name are skipped
        {"#define M \t\n #enddef[M]", "[]"},     // empty body
        {"#define M\nbody\n#enddef tail", " tail"},
        {"x #enddef y", "x #enddef y"},  // a lone "#enddef" is text
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(c.text), c.expected) << c.text;

    // Definitions are stored in the order written, duplicate names included. DefinitionAt returns
    // null past the last one.
    Expand("#define FIRST\n1\n#enddef\n#define SECOND\n2\n#enddef\n#define FIRST\n3\n#enddef\n");
    ASSERT_EQ(pre.DefinitionCount(), 3u);
    const char* order[] = {"FIRST", "SECOND", "FIRST"};
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Str(pre.DefinitionAt(i)->name), order[i]);
    EXPECT_EQ(Str(pre.DefinitionAt(2)->body), "3");
    EXPECT_EQ(pre.DefinitionAt(3), nullptr);
    // Expansion runs in definition order, so the first X replaces every use before the second X is
    // tried. The two breaks that follow the "#enddef"s stay in front.
    EXPECT_EQ(Expand("#define X\n1\n#enddef\n#define X\n2\n#enddef\nX"), "\n\n1") << "the first of a name wins";

    // Every failure must leave the text as given, which the loop below checks. With two blanks
    // after "#define", the name starts at the second blank and is empty.
    const struct {
        const char* text;
        LayoutTextStatus status;
    } bad[] = {
        {"#define M\nbody", LayoutTextStatus::UnterminatedDefine},
        {"#define M\nbody\n#enddeX", LayoutTextStatus::UnterminatedDefine},
        {"#define \nbody\n#enddef", LayoutTextStatus::BadDefineName},
        {"#define", LayoutTextStatus::BadDefineName},
        {"#define M", LayoutTextStatus::UnterminatedDefine},
        {"#define  M\nx\n#enddef", LayoutTextStatus::BadDefineName},  // the name starts one after "#define"
    };
    for (const auto& c : bad) {
        std::string out;
        EXPECT_EQ(Run(c.text, out), c.status) << c.text;
        EXPECT_EQ(out, c.text);
    }

    // Two definitions fit the bound of two and a third fails. "#enddef" may be followed directly
    // by the next "#define".
    LayoutTextLimits few;
    few.maxDefines = 2;
    pre.SetLimits(few);
    std::string out;
    EXPECT_EQ(Run("#define A\n1\n#enddef#define B\n1\n#enddef", out), LayoutTextStatus::Ok);
    EXPECT_EQ(Run("#define A\n1\n#enddef#define B\n1\n#enddef#define C\n1\n#enddef", out),
              LayoutTextStatus::TooManyDefines);
}

TEST_F(LayoutPreprocessorTest, ExpansionFollowsDefinitionOrderAndRepeats) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        // Every definition in order over the whole text.
        {"#define AB\nx\n#enddef#define A\ny\n#enddef[AB A]", "[x y]"},
        {"#define A\ny\n#enddef#define AB\nx\n#enddef[AB A]", "[yB y]"},
        // A body naming a later definition expands in the same pass, an earlier one in the next.
        {"#define OUTER\n(INNER)\n#enddef#define INNER\ni\n#enddef[OUTER]", "[(i)]"},
        {"#define INNER\ni\n#enddef#define OUTER\n(INNER)\n#enddef[OUTER]", "[(i)]"},
        // Names are found inside longer words.
        {"#define ITEM\nX\n#enddef\nMYITEMS ITEM", "\nMYXS X"},
        {"#define M\nz\n#enddef\nMMM", "\nzzz"},
        // Text inserted by an expansion is not searched again for the same name in that pass.
        // ("M(M)" gives "<M>"; the next pass replaces that M by the body unchanged.)
        {"#define M\n<$0>\n#enddef\nM(M)", "\n<<$0>>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(c.text), c.expected) << c.text;
    // Here INNER comes first. Pass one only turns OUTER into "(INNER)", pass two turns that into
    // "(i)", and pass three finds nothing. That makes two replacements in three passes.
    Expand("#define INNER\ni\n#enddef#define OUTER\n(INNER)\n#enddef[OUTER]");
    EXPECT_EQ(pre.PassCount(), 3u) << "two passes that replace and a quiet one";
    EXPECT_EQ(pre.ExpansionCount(), 2u);
}

TEST_F(LayoutPreprocessorTest, ArgumentsQuotesAndReferences) {
    // The body shows the first two arguments, and a missing argument becomes empty. The list ends
    // at the first ")" outside quotes, so in "M(f(x),y)" the only argument is "f(x" and ",y)"
    // stays as text.
    const std::string def = "#define M\n[$0|$1]\n#enddef";
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"M(a,b)", "[a|b]"},
        {"M(a, b)", "[a| b]"},                                    // blanks are kept
        {"M(\"a,b\",'c)d')", "[a,b|c)d]"},                        // "," and ")" inside quotes
        {"M(\"say \\\"hi\\\"\",'it\\'s')", "[say \"hi\"|it's]"},  // escaped quotes
        {"M(\"it's\",'say \"x\"')", "[it's|say \"x\"]"},          // the other quote is plain text
        {"M(\"\\n\")", "[\\n|]"},                                 // a backslash before anything else stays
        {"M(pre\"fix,\"post)", "[prefix,post|]"},                 // quotes may start inside an argument
        {"M(a)", "[a|]"},                                         // a missing argument is removed
        {"M()", "[|]"},
        {"M(,)", "[|]"},
        {"M(a)rest", "[a|]rest"},
        {"M(f(x),y)", "[f(x|],y)"},  // parentheses do not nest
        {"M (a)", "[$0|$1] (a)"},    // without "(" right after: the body unchanged
        {"M", "[$0|$1]"},
        {"M(\"a\nb\",c)", "[a\nb|c]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(def + c.call), c.expected) << c.call;

    // In "$$0" only the second "$" starts a reference. "$var", "$x1" and "$#other" match no
    // reference form and are copied as they are.
    EXPECT_EQ(Expand("#define M\n$var $ $$0 $x1 $#other\n#enddef\nM(a)"), "\n$var $ $a $x1 $#other")
        << "a \"$\" that is no reference stays";

    // A quote opened and never closed runs past line breaks to the end of the text. Every case
    // reports UnterminatedArguments and leaves the text unchanged.
    const char* unterminated[] = {"M(a,b", "M(\"a)", "M('a,b)\n", "M("};
    for (const char* call : unterminated) {
        std::string out;
        const std::string text = def + call;
        EXPECT_EQ(Run(text, out), LayoutTextStatus::UnterminatedArguments) << call;
        EXPECT_EQ(out, text);
    }
}

TEST_F(LayoutPreprocessorTest, TwoDigitReferencesNeedMoreThanTenArguments) {
    // Builds "M(a0,a1,...)" with n arguments; n = 0 gives "M()".
    auto args = [](int n) {
        std::string s = "M(";
        for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string("a") + std::to_string(i);
        return s + ")";
    };
    // Trace: with more than ten arguments, "$10" and "$11" read two digits, so eleven arguments
    // give a10 and an empty $11. With ten or fewer, "$10" is "$1" followed by "0": five arguments
    // give "a1"+"0" = "a10", and none give "0".
    const std::string def = "#define M\n$0|$1|$9|$10|$11|$12|$15|$19\n#enddef\n";
    const struct {
        int count;
        const char* expected;
    } cases[] = {
        {12, "\na0|a1|a9|a10|a11|||"},  // "$10" and "$11" are two digits; 12..19 missing
        {11, "\na0|a1|a9|a10||||"},
        {10, "\na0|a1|a9|a10|a11|a12|a15|a19"},  // ten: "$10" is "$1" and "0"
        {5, "\na0|a1||a10|a11|a12|a15|a19"},     // "$11" reads "$1" followed by "1"
        {20, "\na0|a1|a9|a10|a11|a12|a15|a19"},
        {23, "\na0|a1|a9|a10|a11|a12|a15|a19"},  // beyond 20 are dropped
        {0, "\n|||0|1|2|5|9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(def + args(c.count)), c.expected) << c.count << " arguments";

    // More than 20: the list is still read to its ")" and the text after it stays.
    EXPECT_EQ(Expand("#define M\n<$19>\n#enddef\n" + args(25) + "tail"), "\n<a19>tail");
    // The quoted "u,)" is one argument whose ")" does not close the list. Reading continues to the
    // real ")", and the "!" after it stays.
    EXPECT_EQ(Expand("#define M\n<$1>\n#enddef\nM(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,\"u,)\",v)!"), "\n<b>!");
}

// In the last case INNER is defined first. Pass one gives INNER() number 0 and OUTER() number 1,
// and pass two replaces the INNER() that OUTER inserted as number 2.
TEST_F(LayoutPreprocessorTest, ExpansionNumbersCountEveryReplacement) {
    EXPECT_EQ(Expand("#define M\nn$#defnr\n#enddef\nM() M() M()"), "\nn0 n1 n2");
    EXPECT_EQ(pre.ExpansionCount(), 3u);

    // Plain replacements count too, and the number is that of the expansion itself.
    EXPECT_EQ(Expand("#define M\nn$#defnr\n#enddef\n#define A\na\n#enddef\nA M() A M() M"), "\n\na n0 a n1 n$#defnr");
    // M is defined first, so its three replacements take numbers 0 to 2 before the two A's take 3
    // and 4. The last M has no "(", so its body is inserted unchanged, $#defnr included, and
    // number 2 is never shown.
    EXPECT_EQ(pre.ExpansionCount(), 5u);

    // Expansions in later passes continue the count.
    EXPECT_EQ(Expand("#define INNER\ni$#defnr\n#enddef\n#define OUTER\n(INNER())\n#enddef\nOUTER() INNER()"),
              "\n\n(i2) i0");
    // "$#defnr" is recognised even when "x" follows directly. "$#defn" without the "r" is kept as
    // text.
    EXPECT_EQ(Expand("#define M\n$#defnrx$#defn\n#enddef\nM()"), "\n0x$#defn");
}

TEST_F(LayoutPreprocessorTest, RandomNumbersComeFromTheSeededGenerator) {
    std::string calls;
    for (int i = 0; i < 300; ++i) calls += "R()";
    const std::string text = "#define R\n$#rnd 6,\n#enddef\n" + calls;

    // Reseeding the fixture's generator is enough, because pre draws through its pointer.
    random.Seed(99u);
    const std::string first = Expand(text);
    Orvel::RandomGenerator reference(99u);
    std::string expected = "\n";
    // Each "$#rnd 6" is expected as Next() % 6, drawn in text order. Equal state hashes show that
    // exactly 300 draws were made.
    for (int i = 0; i < 300; ++i) expected += std::to_string(reference.Next() % 6u) + ",";
    EXPECT_EQ(first, expected);
    EXPECT_EQ(random.StateHash(), reference.StateHash());

    random.Seed(99u);
    EXPECT_EQ(Expand(text), first) << "the same seed gives the same text";
    random.Seed(100u);
    EXPECT_NE(Expand(text), first);

    const struct {
        const char* body;
        const char* expected;
        int draws;
    } cases[] = {
        {"$#rnd", "0", 0},  // no number: 0, nothing drawn
        {"$#rnd 0", "0", 0},      {"$#rnd1", "0", 1},
        {"<$#rnd1x>", "<0x>", 1}, {"$#rnd 99999999999", nullptr, 1},  // saturates instead of overflowing
        {"$#rn", "$#rn", 0},
    };
    for (const auto& c : cases) {
        // Both generators start from seed 7. check advances by the draws the case expects, so
        // comparing state hashes checks how many draws the body used.
        random.Seed(7u);
        Orvel::RandomGenerator check(7u);
        for (int d = 0; d < c.draws; ++d) check.Next();
        const std::string out = Expand(std::string("#define R\n") + c.body + "\n#enddef\nR()");
        if (c.expected) {
            EXPECT_EQ(out, std::string("\n") + c.expected) << c.body;
        } else {
            // For the huge range the value is not fixed; only that everything after the leading
            // break is digits.
            EXPECT_EQ(out.size(), 1u + std::strspn(out.c_str() + 1, "0123456789")) << out;
        }
        EXPECT_EQ(random.StateHash(), check.StateHash()) << c.body;
    }
}

TEST_F(LayoutPreprocessorTest, SelfReferencingMacrosAreStopped) {
    // 1 << 20 is 1048576 characters, so the growing texts are expected to end in ExpansionRunaway
    // and not in a size failure.
    LayoutTextLimits limits;
    limits.maxTextSize = 1u << 20;
    pre.SetLimits(limits);
    const char* texts[] = {
        "#define LOOP\nLOOP\n#enddef\nLOOP",              // stays the same size for ever
        "#define GROW\nGROW GROW\n#enddef\nGROW",         // doubles every pass
        "#define A\nB\n#enddef#define B\nA\n#enddef\nA",  // two that name each other
        "#define F\nF($0$0)\n#enddef\nF(x)",              // arguments that double
        "#define M\nMM\n#enddef\nM",
    };
    for (const char* text : texts) {
        std::string out;
        EXPECT_EQ(Run(text, out), LayoutTextStatus::ExpansionRunaway) << text;
        EXPECT_EQ(out, text) << "a failed text stays as it was";
    }
    // Each bound alone stops the loop.
    LayoutTextLimits passes;
    // With only maxPasses lowered, LOOP stops after exactly five passes.
    passes.maxPasses = 5;
    pre.SetLimits(passes);
    std::string out;
    EXPECT_EQ(Run(texts[0], out), LayoutTextStatus::ExpansionRunaway);
    EXPECT_EQ(pre.PassCount(), 5u);
    LayoutTextLimits expansions;
    // ExpansionCount reads 11 after a bound of 10, so the count includes the replacement that
    // crossed the bound.
    expansions.maxExpansions = 10;
    pre.SetLimits(expansions);
    EXPECT_EQ(Run(texts[0], out), LayoutTextStatus::ExpansionRunaway);
    EXPECT_EQ(pre.ExpansionCount(), 11u);
    LayoutTextLimits work;
    // A work bound of 4096 alone stops GROW, which doubles its text every pass.
    work.maxWork = 4096;
    pre.SetLimits(work);
    EXPECT_EQ(Run(texts[1], out), LayoutTextStatus::ExpansionRunaway);
}

// LoadFile reads, unprotects and preprocesses. Damaged and missing files, a folder, an empty file
// and an include of a damaged file all leave the text empty.
TEST_F(LayoutPreprocessorTest, ReadingFilesAndDamagedEnvelopes) {
    const std::string layout = "#define T\n<item id=\"$0\"/>\n#enddef\nT(a)T(b)";
    StringDynA protectedText(layout.c_str());
    Orvel::Protect(protectedText, false);
    const std::string intact = Str(protectedText);
    std::string damaged = intact;
    char& checkDigit = damaged[damaged.size() - 9];  // the last digit of the check value
    // A '0' becomes '1' and anything else becomes '0', so the damaged copy always differs from the
    // intact one at this character.
    checkDigit = checkDigit == '0' ? '1' : '0';
    Write("plain.xml", layout);
    Write("intact.xml", intact);
    Write("damaged.xml", damaged);
    Write("empty.xml", "");
    Write("incdamaged.xml", "x#include damaged.xml\n");

    const struct {
        const char* name;
        LayoutTextStatus status;
        const char* text;
    } cases[] = {
        {"plain.xml", LayoutTextStatus::Ok, "\n<item id=\"a\"/><item id=\"b\"/>"},
        {"intact.xml", LayoutTextStatus::Ok, "\n<item id=\"a\"/><item id=\"b\"/>"},
        {"damaged.xml", LayoutTextStatus::Damaged, ""},
        {"empty.xml", LayoutTextStatus::Missing, ""},
        {"none.xml", LayoutTextStatus::Missing, ""},
        {"sub", LayoutTextStatus::Missing, ""},  // a folder
        {"incdamaged.xml", LayoutTextStatus::Damaged, ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "res/" + c.name;
        // Starts non-empty so the failure cases show the old contents are cleared, not kept.
        StringDynA text("old contents");
        EXPECT_EQ(pre.LoadFile(path.c_str(), text), c.status) << c.name;
        EXPECT_EQ(Str(text), c.text) << c.name;
    }

    StringDynA text;
    EXPECT_EQ(pre.LoadResourceFile("intact.xml", text), LayoutTextStatus::Ok);
    EXPECT_EQ(Str(text), cases[0].text) << "names resolve against the resource folder";
    EXPECT_EQ(pre.LoadResourceFile("none.xml", text), LayoutTextStatus::Missing);
    // A null name is reported as Missing instead of being resolved.
    EXPECT_EQ(pre.LoadResourceFile(nullptr, text), LayoutTextStatus::Missing);
    EXPECT_EQ(pre.ReadFile((dir + "res/intact.xml").c_str(), text), LayoutTextStatus::Ok);
    EXPECT_EQ(Str(text), layout) << "ReadFile only unprotects";
    EXPECT_EQ(pre.ReadFile((dir + "res/damaged.xml").c_str(), text), LayoutTextStatus::Damaged);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(pre.ReadFile(nullptr, text), LayoutTextStatus::Missing);

    // 16 characters is below the plain layout's length, so reading it fails before any
    // preprocessing.
    LayoutTextLimits small;
    small.maxTextSize = 16;
    pre.SetLimits(small);
    EXPECT_EQ(pre.ReadFile((dir + "res/plain.xml").c_str(), text), LayoutTextStatus::TooLarge);
    StringDynA packed(std::string(200, 'z').c_str());
    Orvel::Protect(packed, true);
    // The stored protected form must fit the 64-character cap, so that only the 200 unpacked
    // characters can exceed it.
    ASSERT_LE(packed.Length(), 64u);
    Write("packed.xml", Str(packed));
    small.maxTextSize = 64;
    pre.SetLimits(small);
    EXPECT_EQ(pre.ReadFile((dir + "res/packed.xml").c_str(), text), LayoutTextStatus::TooLarge)
        << "the unpacked text counts";
}

// Every integer from 0 through ExpansionRunaway is cast to a status and must have a name other
// than "unknown".
TEST(LayoutPreprocessorStatus, EveryStatusHasAName) {
    for (int s = 0; s <= static_cast<int>(LayoutTextStatus::ExpansionRunaway); ++s)
        EXPECT_STRNE(Orvel::LayoutTextStatusName(static_cast<LayoutTextStatus>(s)), "unknown") << s;
}

}  // namespace
