#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/ByteMessage.h"
#include "engine/core/PathBuilder.h"
#include "game/match/Schemes.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using GAME::Schemes;

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::vector<std::string> Titles(const Schemes& list) {
    std::vector<std::string> v;
    for (uint32_t i = 0; i < list.Count(); ++i) v.push_back(list.Get(i)->title.CStr());
    return v;
}

// A SCHEMES folder with the cases the loader has to tell apart.
void MakeFolder(const std::string& folder) {
    fs::create_directories(folder);
    WriteText(folder + "/BASIC.SCH", "-V,2\r\n-N,Basic arena\r\n-R,0,:#:\r\n");
    WriteText(folder + "/ZED.SCH", "-N,Last\n");
    WriteText(folder + "/ALPHA.SCH", "-N,First\n");
    WriteText(folder + "/lower.sch", "-N,not listed\n");  // lower-case extension
    WriteText(folder + "/NOTE.TXT", "-N,not a scheme\n");
    WriteText(folder + "/EMPTY.SCH", "");                                // unreadable as a scheme: skipped
    WriteText(folder + "/GARBAGE.SCH", std::string("\0\xff\x01zz", 5));  // no valid line: still a scheme
    fs::create_directory(folder + "/DIR.SCH");                           // a folder is not a file
    WriteText(folder + "/DIR.SCH/INNER.SCH", "-N,nested\n");
    // Two files whose titles come out the same.
    WriteText(folder + "/A.SCH", "-N,B: same\n");
    WriteText(folder + "/A: B.SCH", "-N,same\n");
}

}  // namespace

TEST(Schemes, BuildListsSortsAndNames) {
    fixtures::TempFolder dir("schemes");
    ASSERT_FALSE(dir.path.empty());
    MakeFolder(dir.path);
    Schemes list;
    ASSERT_TRUE(list.BuildFrom(dir.path.c_str()));
    EXPECT_TRUE(list.IsBuilt());
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"A: B: same", "A: B: same", "ALPHA: First", "BASIC: Basic arena",
                                                      "GARBAGE: ", "ZED: Last"}));
    uint32_t basic = list.FindByFileName("BASIC");
    ASSERT_EQ(basic, 3u);
    const GAME::Scheme* s = list.Get(basic);
    EXPECT_STREQ(s->fileName.CStr(), "BASIC");
    EXPECT_EQ(s->brickCount, 2);
    // Both same-title files are there, whatever their order.
    std::vector<std::string> names = {list.Get(0)->fileName.CStr(), list.Get(1)->fileName.CStr()};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A: B"}));

    EXPECT_EQ(list.FindByFileName("ZED"), 5u);
    EXPECT_EQ(list.FindByFileName("basic"), 0u);  // exact case
    EXPECT_EQ(list.FindByFileName("lower"), 0u);
    EXPECT_EQ(list.FindByFileName(nullptr), 0u);
    EXPECT_EQ(list.Get(6), nullptr);
}

TEST(Schemes, BuildReadsTheDataFolderOnceUntilCleared) {
    fixtures::TempFolder dir("schemes");
    ASSERT_FALSE(dir.path.empty());
    MakeFolder(dir.path + "/SCHEMES");
    Orvel::PathBuilder::SetDataFolderOverride(dir.path.c_str());
    Schemes list;
    EXPECT_TRUE(list.Build());
    EXPECT_EQ(list.Count(), 6u);
    WriteText(dir.path + "/SCHEMES/NEW.SCH", "-N,new\n");
    EXPECT_TRUE(list.Build());  // built already: the folder is not read again
    EXPECT_EQ(list.Count(), 6u);
    list.Clear();
    EXPECT_FALSE(list.IsBuilt());
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(list.Build());
    EXPECT_EQ(list.Count(), 7u);

    // The process-wide list builds itself from the same place.
    Schemes& global = Schemes::Instance();
    global.Clear();
    EXPECT_TRUE(global.Build());
    EXPECT_EQ(global.Count(), 7u);
    global.Clear();
    Orvel::PathBuilder::SetDataFolderOverride(nullptr);
}

TEST(Schemes, EmptyMissingAndOversizedFolders) {
    fixtures::TempFolder dir("schemes");
    ASSERT_FALSE(dir.path.empty());
    Schemes list;
    EXPECT_FALSE(list.BuildFrom(dir.path.c_str()));
    EXPECT_FALSE(list.BuildFrom((dir.path + "/missing").c_str()));
    EXPECT_EQ(list.Count(), 0u);
    // A file far larger than any scheme is not read at all, and the player
    // is told which and why.
    WriteText(dir.path + "/HUGE.SCH", "-N,huge\n" + std::string(Schemes::kMaxFileSize, 'x'));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(list.BuildFrom(dir.path.c_str()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the scheme " + dir.path + "/HUGE.SCH is left out: it is larger than 1 MiB"), std::string::npos)
        << said;
}

// A name line of a megabyte (just within the file's bound) gives a title of
// at most kMaxTitleBytes, cut between characters; what a peer sends is cut alike.
TEST(Schemes, ALongNameLineIsCut) {
    fixtures::TempFolder dir("schemes");
    ASSERT_FALSE(dir.path.empty());
    WriteText(dir.path + "/BASIC.SCH", "-N," + std::string(1000000, 'W') + "\n");
    WriteText(dir.path + "/WIDE.SCH", "-N," + std::string(200, 'w') + "\n");
    // "BASIC2: " is 8 bytes: after 119 more, the first two-byte character
    // would end at byte 129, so it is left out whole.
    WriteText(dir.path + "/BASIC2.SCH", "-N," + std::string(119, 'a') + "\xc3\xa9\xc3\xa9\n");
    Schemes list;
    ASSERT_TRUE(list.BuildFrom(dir.path.c_str()));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(Titles(list),
              (std::vector<std::string>{"BASIC2: " + std::string(119, 'a'), "BASIC: " + std::string(121, 'W'),
                                        "WIDE: " + std::string(122, 'w')}));

    GAME::Scheme sent;
    sent.title.Set(std::string(300, 'x').c_str());
    sent.fileName.Set("X");
    Orvel::ByteMessage data;
    ASSERT_TRUE(sent.Write(data));
    data.SetWriting(false);
    GAME::Scheme received;
    ASSERT_TRUE(received.Read(data));
    EXPECT_EQ(std::string(received.title.CStr()), std::string(GAME::Scheme::kMaxTitleBytes, 'x'));
}

TEST(Schemes, WriteAllReadAllKeepsTheOrder) {
    fixtures::TempFolder dir("schemes");
    ASSERT_FALSE(dir.path.empty());
    MakeFolder(dir.path);
    Schemes host;
    ASSERT_TRUE(host.BuildFrom(dir.path.c_str()));
    Orvel::ByteMessage d;
    ASSERT_TRUE(host.WriteAll(d));
    d.SetWriting(false);

    Schemes client;
    client.BuildFrom(dir.path.c_str());
    ASSERT_TRUE(client.ReadAll(d));
    EXPECT_FALSE(client.IsBuilt());  // a later Build reads the folder again
    EXPECT_EQ(Titles(client), Titles(host));
    for (uint32_t i = 0; i < host.Count(); ++i) {
        EXPECT_STREQ(client.Get(i)->fileName.CStr(), host.Get(i)->fileName.CStr());
        EXPECT_EQ(client.Get(i)->brickCount, host.Get(i)->brickCount);
    }
    EXPECT_EQ(d.Remaining(), 0u);
}

TEST(Schemes, ReadAllKeepsOnlyWholeSchemes) {
    fixtures::TempFolder dir("schemes");
    ASSERT_FALSE(dir.path.empty());
    MakeFolder(dir.path);
    Schemes host;
    host.BuildFrom(dir.path.c_str());
    Orvel::ByteMessage full;
    host.WriteAll(full);

    Orvel::ByteMessage one;
    host.Get(0)->Write(one);
    const uint32_t schemeSize = one.Size() - 4;

    const struct {
        const char* what;
        uint32_t count;
        uint32_t bytes;
        bool ok;
        uint32_t kept;
    } cases[] = {
        {"cut inside the second scheme", 6, 4 + schemeSize + 10, false, 1},
        {"count larger than what follows", 5000, full.Size() - 4, false, 6},
        {"nothing but a part of the count", 0, 2, false, 0},
        {"count 0", 0, 4, true, 0},
    };
    for (const auto& c : cases) {
        Orvel::ByteMessage d;
        d.PutU32(c.count);
        if (c.bytes > 4) d.PutRaw(full.Data() + 8, c.bytes - 4);
        if (c.bytes < 4) {
            d.BeginWrite();
            d.PutRaw("\x01\x00", 2);
        }
        d.SetWriting(false);
        Schemes client;
        client.BuildFrom(dir.path.c_str());
        EXPECT_EQ(client.ReadAll(d), c.ok) << c.what;
        EXPECT_EQ(client.Count(), c.kept) << c.what;
    }
}
