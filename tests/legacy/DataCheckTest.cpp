// The data-set check behind --check-data: it passes on the free set and names
// the reason when something the game needs is missing or damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "AnimTestSupport.h"
#include "engine/core/Settings.h"
#include "game/legacy/AniFile.h"
#include "game/legacy/DataCheck.h"

using AnimTest::ResourceRoot;
namespace fs = std::filesystem;

namespace {

// Cuts the file to exactly the given byte count, e.g. a container to 100 bytes or a scheme to 0.
// This overload of resize_file throws on failure instead of returning an error code.
void Truncate(const std::string& path, uintmax_t size) { fs::resize_file(path, size); }

// Replaces the whole file with the text. The ASSERT inside this void helper only returns from the
// helper, so a case whose write failed still goes on to run the check.
void WriteFile(const std::string& path, const std::string& text) {
    ASSERT_TRUE(LegacyTest::WriteBytes(path, LegacyTest::Bytes(text.begin(), text.end())));
}

}  // namespace

// Each test gets a fresh resource root holding the program's xml files. The accepted-totals
// setting is cleared both before and after the test, so a total accepted by one test cannot make
// another test pass.
class DataCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs first, so a missing free data set fails the test before any folder is made.
        ASSERT_FALSE(testassets::FreeDataFolder().empty());
        root.reset(new ResourceRoot);
        root->CopyProgramXml();
        Orvel::Settings::Instance().Set(GAME::AcceptedTotals::kSettingName, "");
    }
    void TearDown() override {
        Orvel::Settings::Instance().Set(GAME::AcceptedTotals::kSettingName, "");
        // The setting is cleared before the root goes; the root's destructor refreshes the sprite
        // folder.
        root.reset();
    }
    std::unique_ptr<ResourceRoot> root;
};

TEST_F(DataCheck, PassesOnTheFreeSetAndLeavesNothingBehind) {
    // Taken before the check runs, because the check must leave AniFile's output folder exactly as
    // it found it.
    const std::string outputBefore = GAME::AniFile::outputFolder.CStr();
    GAME::DataCheckResult r;
    EXPECT_TRUE(GAME::CheckDataFolder(testassets::FreeDataFolder().c_str(), r)) << r.report.CStr();
    EXPECT_EQ(r.problems, 0u);
    EXPECT_EQ(r.containers, testassets::FreeDataSummary().containers);
    EXPECT_EQ(r.readableContainers, r.containers);
    EXPECT_EQ(r.schemes, 12u);
    EXPECT_EQ(r.completeSchemes, 12u);
    EXPECT_EQ(r.pictures, r.readablePictures);
    EXPECT_GE(r.pictures, 11u);
    EXPECT_EQ(r.sounds, testassets::FreeDataSummary().sounds);
    EXPECT_EQ(r.total, GAME::kFreeDataTotal);
    EXPECT_TRUE(r.totalAccepted);
    EXPECT_NE(std::string(r.report.CStr()).find("result: OK"), std::string::npos);
    EXPECT_EQ(GAME::AniFile::outputFolder.CStr(), outputBefore);
    // The check must not write converted pictures into the resource folder, so sprites/ stays
    // empty.
    EXPECT_TRUE(fs::is_empty(root->root + "sprites"));

    // The command-line entry prints the same report and exits with 0.
    FILE* out = std::tmpfile();
    // A temporary file takes the place of the console stream, so the printed report can be read
    // back.
    ASSERT_TRUE(out);
    EXPECT_EQ(GAME::RunDataCheck(testassets::FreeDataFolder().c_str(), out), 0);
    // Writing left the file position at the end, so it is moved back before reading. Only the
    // first line, the heading, is checked.
    std::rewind(out);
    char line[256] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, out));
    EXPECT_NE(std::string(line).find("Checking the DATA folder"), std::string::npos);
    std::fclose(out);
}

// Table-driven test: each case copies the free set into a folder of its own, damages it in one
// way, and expects a failed check whose report names that damage.
TEST_F(DataCheck, FailsWithAClearReason) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        const char* reason;            // a text the report must hold
        const char* absent = nullptr;  // a text it must not hold
    };
    const Case cases[] = {
        {"a container removed", [](const std::string& d) { fs::remove(d + "/ANI/BOMB.ANI"); },
         "Unknown DATA set (total "},
        // A damaged set's total is not offered for accepting.
        {"a container cut short", [](const std::string& d) { Truncate(d + "/ANI/BOMB.ANI", 100); },
         "ANI/BOMB.ANI is not a readable sprite container", "To accept it"},
        {"too few containers",
         [](const std::string& d) {
             // Counts the listed containers and removes every one after the 90th, so exactly 90
             // remain, assuming the folder listed more than 90.
             int n = 0;
             for (const std::string& name : FreeData::ListFiles(d + "/ANI"))
                 if (++n > 90) fs::remove(d + "/ANI/" + name);
         },
         "holds 90 sprite containers; a complete data set has at least 96"},
        {"no ANI folder", [](const std::string& d) { fs::remove_all(d + "/ANI"); },
         "the sprite containers are missing"},
        {"a scheme cut to nothing", [](const std::string& d) { Truncate(d + "/SCHEMES/BASIC.SCH", 0); },
         "SCHEMES/BASIC.SCH cannot be used: it is empty"},
        {"a scheme over the size bound",
         [](const std::string& d) { WriteFile(d + "/SCHEMES/BASIC.SCH", "-N,x\n" + std::string(1 << 20, 'W')); },
         "SCHEMES/BASIC.SCH cannot be used: it is larger than 1 MiB"},
        {"a scheme cut after its rows",
         [](const std::string& d) {
             std::vector<uint8_t> b = LegacyTest::ReadBytes(d + "/SCHEMES/MAZE.SCH");
             const std::string text(b.begin(), b.end());
             // Cuts at the first "-S," line, so all arena rows survive but no start position does.
             // That gives the expected 11 of 11 rows and 0 of 10 starts.
             Truncate(d + "/SCHEMES/MAZE.SCH", text.find("-S,"));
         },
         "SCHEMES/MAZE.SCH is truncated or damaged: 11 of 11 arena rows and 0 of 10 start positions"},
        {"a scheme cut in its rows",
         [](const std::string& d) {
             std::vector<uint8_t> b = LegacyTest::ReadBytes(d + "/SCHEMES/OPEN.SCH");
             const std::string text(b.begin(), b.end());
             // Cuts eight characters into the line that starts "-R, 5", leaving that row
             // incomplete; the report must then count 5 of 11 rows.
             Truncate(d + "/SCHEMES/OPEN.SCH", text.find("-R, 5") + 8);
         },
         "SCHEMES/OPEN.SCH is truncated or damaged: 5 of 11 arena rows"},
        {"a scheme without valid lines", [](const std::string& d) { WriteFile(d + "/SCHEMES/RING.SCH", "hello\n"); },
         "SCHEMES/RING.SCH is truncated or damaged: 0 of 11"},
        {"no schemes", [](const std::string& d) { fs::remove_all(d + "/SCHEMES"); }, "holds no scheme"},
        {"a background missing", [](const std::string& d) { fs::remove(d + "/RES/FIELD04.PCX"); },
         "RES/FIELD04.PCX is missing: world 4 has no background"},
        {"a damaged picture", [](const std::string& d) { Truncate(d + "/RES/POWBOMB.PCX", 60); },
         "RES/POWBOMB.PCX is not a readable PCX picture"},
        {"no DATA folder at all", [](const std::string& d) { fs::remove_all(d); }, "the folder does not exist"},
        {"a sound longer", [](const std::string& d) { WriteFile(d + "/SOUND/EXTRA.RSS", "xx"); },
         "Unknown DATA set (total 441638506)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer difference is the case index, so each case works in its own folder; the
        // third case, for example, uses DATA-2.
        const std::string data = root->root + "DATA-" + std::to_string(&c - cases);
        ASSERT_TRUE(AnimTest::CopyFreeSet(data));
        c.damage(data);
        GAME::DataCheckResult r;
        EXPECT_FALSE(GAME::CheckDataFolder(data.c_str(), r));
        EXPECT_GE(r.problems, 1u);
        const std::string report = r.report.CStr();
        EXPECT_NE(report.find(c.reason), std::string::npos) << report;
        if (c.absent) {
            EXPECT_EQ(report.find(c.absent), std::string::npos) << report;
        }
        EXPECT_NE(report.find("result: FAILED"), std::string::npos) << report;
        // Only the first case, the removed container, also runs the command-line entry, which must
        // exit with 1 on failure.
        if (&c == cases) {  // the command-line entry's exit code
            FILE* out = std::tmpfile();
            ASSERT_TRUE(out);
            EXPECT_EQ(GAME::RunDataCheck(data.c_str(), out), 1);
            std::fclose(out);
        }
        // Each damaged copy is deleted before the next case copies a fresh set.
        fs::remove_all(data);
    }
}

TEST_F(DataCheck, AcceptedTotalsComeFromTheSettingAndTheFile) {
    GAME::TotalList list;
    // Worked example of the parser. Only 12, 34, 4294967295 and 00099 (as 99) are kept. The
    // comment line, 4294967296 (too large for 32 bits), -5, 0x10, 7a and #5 are all dropped.
    GAME::AcceptedTotals::Parse(" 12,34\n# set 77 of the club\n4294967295, 4294967296,-5,0x10, 7a, 00099 ,#5", list);
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list[0], 12u);
    EXPECT_EQ(list[1], 34u);
    EXPECT_EQ(list[2], 4294967295u);
    EXPECT_EQ(list[3], 99u);

    // The free set's total is accepted with no setting and no file, so it is built in.
    EXPECT_TRUE(GAME::AcceptedTotals::IsAccepted(GAME::kFreeDataTotal));
    EXPECT_FALSE(GAME::AcceptedTotals::IsAccepted(1234567));
    // The setting takes a comma-separated list; one matching entry is enough.
    Orvel::Settings::Instance().Set(GAME::AcceptedTotals::kSettingName, "1,1234567");
    EXPECT_TRUE(GAME::AcceptedTotals::IsAccepted(1234567));
    Orvel::Settings::Instance().Set(GAME::AcceptedTotals::kSettingName, "");
    // With the setting empty, accepted_totals.txt in the resource root is read instead. The
    // built-in total stays accepted alongside the file's.
    root->WriteText("accepted_totals.txt", "1234567\n");
    EXPECT_TRUE(GAME::AcceptedTotals::IsAccepted(1234567));
    EXPECT_TRUE(GAME::AcceptedTotals::IsAccepted(GAME::kFreeDataTotal));

    Orvel::StringDynA message;
    // The message names both ways to accept a total: the file path under the resource root and the
    // setting's name.
    GAME::AcceptedTotals::UnknownTotalMessage(123456789, message);
    EXPECT_EQ(std::string(message.CStr()),
              "Unknown DATA set (total 123456789). To accept it add this number to " + root->root +
                  "accepted_totals.txt (one per line) or to the setting accepted_data_totals (comma-separated).");
}
