// The game's shared XML reader: file names, the order of the interface's
// calls, protected files and failures, with real files in a resource folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/NameId.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/ProtectedText.h"
#include "game/match/XML.h"
#include "support/TestFiles.h"

using Orvel::HashName;
using Orvel::NameId;
using Orvel::StringDynA;

namespace {

// Records every callback of the XML interface into one space-separated log, so a test can check
// the whole order of events against a single string. OnRoot and OnFinish return flags that the
// test sets beforehand.
class Recorder : public GAME::XMLInterface {
public:
    // Each NameId is matched by hashing these names in turn. An id that matches none prints as
    // "?", so every element in a test document must appear here.
    std::vector<std::string> names;  // to print ids readably
    std::string log;
    // Returned by OnRoot. RefusedRootKeepsItsValue shows that false drops only the root's own
    // value event; its children and its close still arrive.
    bool acceptRoot = true;
    // Returned by OnFinish. ResultIsThatOfOnFinish shows that Load passes this value on as its own
    // result.
    bool finishResult = true;

    explicit Recorder(std::vector<std::string> known) : names(std::move(known)) {}

    bool OnRoot(NameId id) override {
        Add("root:" + Name(id));
        return acceptRoot;
    }
    bool OnFinish() override {
        Add("finish");
        return finishResult;
    }
    bool OnValue(NameId id, const StringDynA& value) override {
        Add("value:" + Name(id) + "=" + value.CStr());
        return true;
    }
    bool OnClose(NameId id) override {
        Add("close:" + Name(id));
        return true;
    }

private:
    std::string Name(NameId id) const {
        for (const auto& n : names)
            if (HashName(n.c_str()) == id) return n;
        return "?";
    }
    // A separator goes only between entries, so there is no leading space: "root:world", then
    // "root:world finish".
    void Add(const std::string& e) { log += (log.empty() ? "" : " ") + e; }
};

const std::vector<std::string> kNames = {"world", "name", "speed", "list"};
const char* kWorld = "<world value=\"w1\">\n  <name value=\"Ice\"/>\n  <speed value=\"2\"></speed>\n</world>";
// The root's value comes straight after "root:". Every element gives a value and then a close, and
// both the self-closed name and the empty speed pair produce exactly one close.
const char* kWorldEvents =
    "root:world value:world=w1 value:name=Ice close:name value:speed=2 close:speed close:world finish";

class XmlGameReader : public ::testing::Test {
protected:
    // Points the resource folder at the temp folder, so Load("x") reads <temp>/xml/x.xml. TearDown
    // sets it back to "" so the override does not outlive the deleted folder.
    void SetUp() override {
        ASSERT_FALSE(temp.path.empty());
        dir = temp.path;
        ASSERT_TRUE(std::filesystem::create_directory(dir + "/xml"));
        Orvel::PathBuilder::SetResourceFolderOverride(dir.c_str());
    }
    void TearDown() override { Orvel::PathBuilder::SetResourceFolderOverride(""); }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    // Built before SetUp runs; an empty path means the folder could not be made.
    fixtures::TempFolder temp{"gamexml"};
    std::string dir;
};

TEST_F(XmlGameReader, FileNames) {
    struct Case {
        const char* name;
        const char* built;
    } cases[] = {
        {"worlds", "xml/worlds.xml"}, {"w.xml", "xml/w.xml"},   {"ab.c", "xml/ab.c.xml"}, {"a.bcd", "xml/a.bcd"},
        {"sub/x", "xml/sub/x.xml"},   {"a..b", "xml/a..b.xml"}, {"..", nullptr},          {"../secret", nullptr},
        {"a/../../b", nullptr},       {"a\\..\\b", nullptr},    {"/etc/passwd", nullptr}, {"", nullptr},
        {nullptr, nullptr},
    };
    // The table shows that "ab.c" gets ".xml" added but "a.bcd" does not. "a..b" passes because
    // ".." is not a whole part there, while ".." parts (with either slash), absolute paths, empty
    // names and null are refused.
    for (auto c : cases) {
        StringDynA out;
        EXPECT_EQ(GAME::XML::BuildName(c.name, out), c.built != nullptr) << (c.name ? c.name : "(null)");
        // On refusal the output must also be empty.
        EXPECT_STREQ(out.CStr(), c.built ? c.built : "");
    }
}

TEST_F(XmlGameReader, LoadDeliversEveryElement) {
    Write("xml/world01.xml", kWorld);
    Recorder r(kNames);
    EXPECT_TRUE(GAME::XML::Instance().Load("world01", &r));
    EXPECT_EQ(r.log, kWorldEvents);
    // fileName keeps the name exactly as it was passed, without the folder or ".xml".
    EXPECT_STREQ(r.fileName.CStr(), "world01");
}

TEST_F(XmlGameReader, ResultIsThatOfOnFinish) {
    Write("xml/world01.xml", kWorld);
    Recorder r(kNames);
    r.finishResult = false;
    EXPECT_FALSE(GAME::XML::Instance().Load("world01.xml", &r));
    EXPECT_EQ(r.log, kWorldEvents);
}

TEST_F(XmlGameReader, RefusedRootKeepsItsValue) {
    Write("xml/list.xml", "<list value=\"x\"><name value=\"a\"/></list>");
    Recorder r(kNames);
    r.acceptRoot = false;
    EXPECT_TRUE(GAME::XML::Instance().Load("list", &r));
    EXPECT_EQ(r.log, "root:list value:name=a close:name close:list finish");
}

TEST_F(XmlGameReader, ProtectedFilesReadLikePlainOnes) {
    for (bool compress : {false, true}) {
        StringDynA text(kWorld);
        // Both protected forms, compressed or not, must give the same events as the plain text.
        Orvel::Protect(text, compress);
        Write("xml/world02.xml", std::string(text.CStr(), text.Length()));
        Recorder r(kNames);
        EXPECT_TRUE(GAME::XML::Instance().Load("world02", &r)) << compress;
        EXPECT_EQ(r.log, kWorldEvents) << compress;
    }
}

TEST_F(XmlGameReader, MissingOrDamagedFilesFailWithoutFinish) {
    StringDynA text(kWorld);
    Orvel::Protect(text, true);
    std::string damaged(text.CStr(), text.Length());
    // Flips the character nine from the end between '0' and '1' (anything else becomes '0'), so
    // the file no longer matches what Protect wrote.
    damaged[damaged.size() - 9] = damaged[damaged.size() - 9] == '0' ? '1' : '0';
    Write("xml/damaged.xml", damaged);
    Write("xml/empty.xml", "");
    // "../xml/damaged" is refused by name. For all four there are no events, not even finish, yet
    // fileName is still set.
    const char* names[] = {"missing", "damaged", "empty", "../xml/damaged"};
    for (const char* n : names) {
        Recorder r(kNames);
        EXPECT_FALSE(GAME::XML::Instance().Load(n, &r)) << n;
        EXPECT_EQ(r.log, "") << n;
        EXPECT_STREQ(r.fileName.CStr(), n);
    }
    EXPECT_FALSE(GAME::XML::Instance().Load("missing", nullptr));
}

TEST_F(XmlGameReader, TruncatedFileStillFinishes) {
    // A malformed document is no error: what was complete is delivered.
    Write("xml/cut.xml", "<world value=\"w\"><name value=\"a\"/><speed val");
    Recorder r(kNames);
    EXPECT_TRUE(GAME::XML::Instance().Load("cut", &r));
    // Cut inside an attribute: speed is never opened and world is never closed, but finish runs
    // and Load returns its true.
    EXPECT_EQ(r.log, "root:world value:world=w value:name=a close:name finish");
}

TEST_F(XmlGameReader, LoadPathAndNestedLoads) {
    Write("plain.xml", "<list><name value=\"n\"/></list>");
    // An interface that tries to load another file while being fed is refused,
    // and the running load is unharmed.
    struct Nesting : Recorder {
        using Recorder::Recorder;
        std::string inner;
        bool innerResult = true;
        // Loads another file while this load is feeding it. The inner call must return false
        // without disturbing the outer log.
        bool OnValue(NameId id, const StringDynA& value) override {
            Recorder other(kNames);
            innerResult = GAME::XML::Instance().LoadPath(inner.c_str(), &other);
            return Recorder::OnValue(id, value);
        }
    } r(kNames);
    r.inner = dir + "/plain.xml";
    // LoadPath uses the path as given, with no xml folder or extension added.
    EXPECT_TRUE(GAME::XML::Instance().LoadPath(r.inner.c_str(), &r));
    EXPECT_FALSE(r.innerResult);
    // A root with no value attribute still gives a value event with an empty value.
    EXPECT_EQ(r.log, "root:list value:list= value:name=n close:name close:list finish");
    EXPECT_EQ(std::string(r.fileName.CStr()), r.inner);

    Recorder t(kNames);
    // Parses straight from the string, without any file.
    EXPECT_TRUE(GAME::XML::Instance().LoadText("<list/>", &t));
    EXPECT_EQ(t.log, "root:list value:list= close:list finish");
}

}  // namespace
