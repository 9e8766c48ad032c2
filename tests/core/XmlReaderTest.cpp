// The XML reader's state machine: element, text and document events for the
// documents data files really contain, and for the malformed ones they may.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/SimpleXML.h"

using Orvel::SimpleXML;
using Orvel::StringDynA;
using Orvel::StringPairs;

namespace {

// Escapes newline, tab and NUL as two visible characters so that each event stays on one log line.
// The loop runs to Length() rather than stopping at a NUL, so "a\0b" shows as a, backslash, 0, b
// and nothing after the NUL is lost.
std::string Show(const StringDynA& s) {
    std::string out;
    for (uint32_t i = 0; i < s.Length(); ++i) {
        const char c = s[i];
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == 0)
            out += "\\0";
        else
            out += c;
    }
    return out;
}

// Writes every event as one short line: S:name(a=1,b=2) E:name T:text D
class Recorder : public SimpleXML {
public:
    // Events joined by single blanks, in the order the reader fired them; it stays empty when no
    // event fired, as for "just words" or "".
    std::string log;
    // Returned from OnDocumentStart; false makes Parse return false before any element, text or
    // end event is logged.
    bool allowStart = true;

    bool OnDocumentStart() override { return allowStart; }
    // The cases expect "D" only once the root element has closed: a truncated document or one that
    // starts with a stray end tag ends without it.
    bool OnDocumentEnd() override {
        Add("D");
        return true;
    }
    // Attributes are written in the order the reader hands them over, duplicates included, so
    // "x=1,x=2" shows that both are kept.
    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override {
        std::string e = "S:" + Show(name) + "(";
        for (uint32_t i = 0; i < attributes.Count(); ++i) {
            if (i) e += ",";
            e += Show(attributes[i]->name) + "=" + Show(attributes[i]->value);
        }
        Add(e + ")");
        return true;
    }
    bool OnElementEnd(const StringDynA& name) override {
        Add("E:" + Show(name));
        return true;
    }
    bool OnText(const StringDynA& text) override {
        Add("T:" + Show(text));
        return true;
    }

private:
    // A blank goes only between entries, so a log of one event has no leading space and can be
    // compared exactly.
    void Add(const std::string& e) { log += (log.empty() ? "" : " ") + e; }
};

// keepWhitespace is copied onto the reader before Parse; events is the whole expected log,
// compared as one string.
struct Case {
    const char* what;
    const char* doc;
    bool keepWhitespace;
    const char* events;
};

// Several rows fix behaviour that strict XML would not give. A hexadecimal reference yields code
// 0. Unknown entities vanish. End tag names are not checked. A decimal code keeps one byte: 321 is
// 256 + 65, and 65 is 'A'.
const Case kCases[] = {
    {"empty-element tag", "<a x=\"1\"/>", false, "S:a(x=1) E:a D"},
    {"empty-element tag with blank", "<a />", false, "S:a() E:a D"},
    {"nested elements and text", "<r>hi<b>yo</b>tail</r>", false, "S:r() T:hi S:b() T:yo E:b T:tail E:r D"},
    {"declaration and doctype are skipped", "<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<r/>", false, "S:r() E:r D"},
    {"tag broken over two lines", "<r><a x=\"1\"\ny=\"2\"/></r>", false, "S:r() S:a(x=1,\\ny=2) E:a E:r D"},
    {"entities in attributes", "<a v=\"a&lt;b\" w=\"a&foo;b\" z=\"&#65;\" q=\"&quot;&apos;&amp;&gt;\"/>", false,
     "S:a(v=a<b,w=ab,z=A,q=\"'&>) E:a D"},
    {"hexadecimal reference gives code 0", "<a v=\"&#x41;\"/>", false, "S:a(v=\\0) E:a D"},
    {"entity code taken as one byte", "<a v=\"&#321;\"/>", false, "S:a(v=A) E:a D"},
    {"entities stay in text", "<a>x &amp; y</a>", false, "S:a() T:x &amp; y E:a D"},
    {"tab in attribute becomes a blank", "<a v=\"1\t2  3\"/>", false, "S:a(v=1 2  3) E:a D"},
    {"tab kept with keepWhitespace", "<a v=\"1\t2  3\"/>", true, "S:a(v=1\\t2  3) E:a D"},
    {"line ends in attribute, keepWhitespace", "<a v=\"x\r\ny\rz\n.\"/>", true, "S:a(v=x\\ny\\nz\\n.) E:a D"},
    {"line ends in attribute become blanks", "<a v=\"x\r\ny\"/>", false, "S:a(v=x y) E:a D"},
    {"line ends inside text, comment and CDATA", "<r>a\r\nb<!-- x\r\ny --><![CDATA[c\rd]]>\r\n</r>", false,
     "S:r() T:a\\nb T:c\\nd T:\\n E:r D"},
    {"comment containing >", "<r><!-- a > b -> c --><b/></r>", false, "S:r() S:b() E:b E:r D"},
    {"unquoted value waits for the next quote", "<a x=1 y=\"2\"/>", false, "S:a(x=2) E:a D"},
    {"single quotes", "<a v='say \"hi\"'/>", false, "S:a(v=say \"hi\") E:a D"},
    {"CDATA is text", "<a><![CDATA[<x>&amp;]]></a>", false, "S:a() T:<x>&amp; E:a D"},
    {"text after the root is never read", "<r/><s/>", false, "S:r() E:r D"},
    {"end tag names are not compared", "<r><a></b></r>", false, "S:r() S:a() E:b E:r D"},
    {"stray end tag shifts the count", "</x><a></a><b/>", false, "E:x S:a() E:a S:b() E:b"},
    {"truncated document", "<r><a v=\"1\"/><b", false, "S:r() S:a(v=1) E:a"},
    {"duplicate attributes kept in order", "<a x=\"1\" x=\"2\"/>", false, "S:a(x=1,x=2) E:a D"},
    {"blanks around equals", "<a x = \"1\"/>", false, "S:a(x=1) E:a D"},
    {"nothing but text", "just words", false, ""},
    {"empty document", "", false, ""},
};

TEST(XmlReader, EventsForDocuments) {
    for (const Case& c : kCases) {
        Recorder r;
        r.keepWhitespace = c.keepWhitespace;
        // Parse returns true for every row, including truncated, text-only and empty documents;
        // only a refused document start makes it false.
        EXPECT_TRUE(r.Parse(c.doc)) << c.what;
        EXPECT_EQ(r.log, c.events) << c.what;
    }
}

TEST(XmlReader, EntitiesNotDecodedWhenSwitchedOff) {
    Recorder r;
    // With decoding off, references stay exactly as written, both named and numeric.
    r.decodeEntities = false;
    r.Parse("<a v=\"&lt;&#65;\"/>");
    EXPECT_EQ(r.log, "S:a(v=&lt;&#65;) E:a D");
}

TEST(XmlReader, RefusedDocumentStartStopsBeforeAnyEvent) {
    Recorder r;
    r.allowStart = false;
    EXPECT_FALSE(r.Parse("<a/>"));
    EXPECT_EQ(r.log, "");
}

TEST(XmlReader, ReaderIsReusableAfterAnyDocument) {
    // A truncated document in the middle of an attribute and an entity must
    // not leak into the next parse.
    Recorder r;
    // This parse stops inside an attribute value and an entity. The next Parse runs without a
    // Reset and still logs cleanly, so Parse must drop whatever such a parse leaves.
    r.Parse("<r><a v=\"x&am");
    r.log.clear();
    r.Parse("<r><a v=\"1\"/></r>");
    EXPECT_EQ(r.log, "S:r() S:a(v=1) E:a E:r D");
    r.Reset();
    r.log.clear();
    r.Parse("<q/>");
    EXPECT_EQ(r.log, "S:q() E:q D");
}

// "\r\n" counts as one line end, while "\n\r" counts as two, as do "\r\r" and "\n\n". Counting
// starts at 1, and a closed document leaves the depth at 0.
TEST(XmlReader, CountsLinesWithEveryLineEndConvention) {
    struct LineCase {
        const char* doc;
        uint32_t line;
    } cases[] = {{"<r>\n\n</r>", 3}, {"<r>\r\n\r\n</r>", 3}, {"<r>\r\r</r>", 3}, {"<r>\n\r</r>", 3}, {"<r/>", 1}};
    for (auto c : cases) {
        Recorder r;
        r.Parse(c.doc);
        EXPECT_EQ(r.Line(), c.line) << Show(StringDynA(c.doc));
        EXPECT_EQ(r.Depth(), 0);
    }
}

TEST(XmlReader, TellsWhetherADocumentIsWhole) {
    struct WholeCase {
        const char* doc;
        const char* root;
        const char* problem;  // null: whole
    };
    // clang-format off
    const WholeCase cases[] = {
        {"<r><a/></r>",              nullptr, nullptr},
        {"<r/>",                     "r",     nullptr},
        {"<r><a/></r>",              "r",     nullptr},
        {"",                         nullptr, "it holds no elements"},
        {"just words",               "r",     "it holds no elements"},
        {"<!-- only a comment -->",  nullptr, "it holds no elements"},
        {"<s><a/></s>",              "r",     "its root element is not <r>"},
        {"<s><a/>",                  "r",     "its root element is not <r>"},
        {"<r><a/>",                  nullptr, "it ends before its elements are closed"},
        {"<r><a v=\"1",              "r",     "it ends before its elements are closed"},
        {"</x><r></r>",              "r",     "it ends before its elements are closed"},
    };
    // clang-format on
    for (const WholeCase& c : cases) {
        Recorder r;
        r.Parse(c.doc);
        // Reset runs between Parse and the question, yet the answer still reflects that parse, so
        // Reset keeps what WholeDocumentProblem judges by. A null root accepts any root. A stray
        // end tag shifts the depth, so "</x><r></r>" counts as unclosed.
        r.Reset();
        const char* problem = r.WholeDocumentProblem(c.root);
        if (c.problem)
            EXPECT_STREQ(problem, c.problem) << c.doc;
        else
            EXPECT_EQ(problem, nullptr) << c.doc << ": " << problem;
    }
    // Each parse is judged on its own.
    Recorder r;
    // The closed "<r/>" that follows replaces the verdict on this unclosed document; the later
    // empty parse shows the call without a root name.
    r.Parse("<r><a/>");
    r.Parse("<r/>");
    EXPECT_EQ(r.WholeDocumentProblem("r"), nullptr);
    r.Parse("");
    EXPECT_STREQ(r.WholeDocumentProblem(), "it holds no elements");
}

// Get returns the first of duplicate names ("7", not "8"). Has matches whole names only, not
// prefixes. A missing name, an empty value and a null name all read as empty.
TEST(XmlReader, AttributeLookup) {
    StringPairs p;
    p.Append("value", "7");
    p.Append("id", "");
    p.Append("value", "8");
    EXPECT_STREQ(p.Get("value").CStr(), "7");
    EXPECT_TRUE(p.Has("id"));
    EXPECT_FALSE(p.Has("val"));
    EXPECT_FALSE(p.Has("values"));
    // Missing and empty read the same, and a missing one is the shared empty text.
    EXPECT_EQ(&p.Get("nothing"), &StringPairs::Empty());
    EXPECT_TRUE(p.Get("id").IsEmpty());
    EXPECT_TRUE(p.Get(nullptr).IsEmpty());
}

// A Parse called from a handler returns false while the outer parse goes on and succeeds. starts
// is 2, one for r and one for a, so the inner "<x/>" raised no element event.
TEST(XmlReader, HandlerStartingAnotherParseIsRefused) {
    struct Nested : SimpleXML {
        bool innerResult = true;
        int starts = 0;
        bool OnElementStart(const StringDynA&, const StringPairs&) override {
            ++starts;
            innerResult = Parse("<x/>");
            return true;
        }
    } n;
    EXPECT_TRUE(n.Parse("<r><a/></r>"));
    EXPECT_FALSE(n.innerResult);
    EXPECT_EQ(n.starts, 2);
}

}  // namespace
