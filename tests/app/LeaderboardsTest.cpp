// The score store: what it writes comes back, entries with a wrong check value
// are dropped, and a file that is not ours leaves the defaults and is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "engine/app/Leaderboards.h"
#include "engine/core/FileSystem.h"
#include "engine/core/ProtectedText.h"
#include "engine/core/Settings.h"
#include "support/TestFiles.h"

namespace {

// Wraps plain text with Protect, the same envelope the store writes, so tests can build files by
// hand; the length is passed on so NUL bytes survive.
std::string Envelope(const std::string& plain, bool compress = true) {
    Orvel::StringDynA text;
    text.Set(plain.data(), static_cast<int>(plain.size()));
    Orvel::Protect(text, compress);
    return std::string(text.CStr(), text.Length());
}

// Builds one entry element with the table id as its value, a fixed date of 7 and a caller-chosen
// check value; the name goes in unescaped and the output is cut at 255 characters.
std::string Entry(uint32_t table, uint64_t score, const char* name, uint32_t check) {
    char buf[256];
    std::snprintf(buf, sizeof(buf),
                  "<entry value=\"%u\"><score value=\"%llu\"/><date value=\"7\"/><name value=\"%s\"/>"
                  "<hash value=\"%u\"/></entry>",
                  table, static_cast<unsigned long long>(score), name, check);
    return buf;
}

std::string Good(uint32_t table, uint64_t score, const char* name) {
    // The check value is computed from this exact name and score, so the entry passes the
    // load-time check.
    return Entry(table, score, name, Orvel::Leaderboards::CheckValue(name, score));
}

// The names in a folder (not its sub-folders).
std::vector<std::string> List(const std::string& folder) {
    // Copies each listed name into a std::string so tests can compare and count the results.
    Orvel::StringList list;
    Orvel::ListFolder(folder.c_str(), list, false, false);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.Count(); ++i) out.push_back(list[i]->CStr());
    return out;
}

// Each test gets its own Settings, which every Leaderboards here receives in its constructor.
class LeaderboardsStore : public ::testing::Test {
protected:
    // A store with one table holding one score and one achievement reached:
    // whatever a failed load leaves must be the empty defaults.
    void Fill(Orvel::Leaderboards& lb) {
        lb.AddTable(1, "classic");
        lb.AddAchievement(9);
        // An ASSERT failing inside this void helper returns only from Fill, not from the test.
        ASSERT_TRUE(lb.AddScore(1, 500, 3, "Ann"));
        lb.SetAchieved(9);
    }
    // The tables may remain after a failed load but must be empty, and achievement 9 must be
    // missing or unreached.
    static void ExpectDefaults(const Orvel::Leaderboards& lb) {
        for (uint32_t i = 0; i < lb.TableCount(); ++i) EXPECT_EQ(lb.TableAt(i)->entries.Count(), 0u);
        EXPECT_FALSE(lb.FindAchievement(9) && lb.FindAchievement(9)->achieved);
    }

    Orvel::Settings settings;
};

TEST_F(LeaderboardsStore, RegistersItsOptionAndIsNeverSignedIn) {
    Orvel::Leaderboards lb(settings);
    // Constructing the store registers this option in the Settings it was given.
    EXPECT_TRUE(settings.Exists("online_score_mail"));
    EXPECT_FALSE(lb.IsSignedIn());
    EXPECT_EQ(lb.TableCount(), 0u);
}

TEST_F(LeaderboardsStore, WhatIsSavedComesBackInTheEnvelope) {
    fixtures::TempFolder dir("lb");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir / "leaderboards.dat";
    Orvel::Leaderboards lb(settings);
    lb.AddTable(1, "classic");
    lb.AddTable(2, "teams");
    lb.AddAchievement(4);
    lb.AddAchievement(5);
    ASSERT_TRUE(lb.AddScore(1, 300, 11, "Bo"));
    // The score does not fit in 32 bits, and the name mixes a quote, angle brackets, an ampersand
    // and UTF-8 bytes to exercise escaping on save.
    ASSERT_TRUE(lb.AddScore(1, 9000000000ull, 12, "Quote \" <Amp&> \xC3\xA4"));
    ASSERT_TRUE(lb.AddScore(2, 42, 13, "Cy"));
    EXPECT_TRUE(lb.SetAchieved(5));
    EXPECT_TRUE(lb.IsDirty());
    ASSERT_TRUE(lb.SaveTo(path.c_str()));
    // A successful save clears the dirty flag set by the adds.
    EXPECT_FALSE(lb.IsDirty());

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Orvel::ReadFilePath(path.c_str(), bytes));
    const std::string file(bytes.begin(), bytes.end());
    // The file ends with an 8-byte marker of the envelope.
    EXPECT_EQ(file.substr(file.size() - 8), "OVTXT1+-");
    EXPECT_EQ(file.find("Bo"), std::string::npos) << "the names are not readable at a glance";

    Orvel::Leaderboards back(settings);
    // Only table 1 is registered here; table 2 must come from the file.
    back.AddTable(1, "classic");
    back.AddAchievement(4);
    back.AddAchievement(5);
    ASSERT_TRUE(back.LoadFrom(path.c_str()));
    ASSERT_NE(back.FindTable(1), nullptr);
    ASSERT_NE(back.FindTable(2), nullptr) << "a table only the file knows is kept";
    const Orvel::Leaderboard_Table* t = back.FindTable("classic");
    ASSERT_EQ(t, back.FindTable(1));
    // Entries come back highest score first, so 9000000000 comes before 300.
    ASSERT_EQ(t->entries.Count(), 2u);
    EXPECT_EQ(t->entries[0]->score, 9000000000ull);
    EXPECT_STREQ(t->entries[0]->name.CStr(), "Quote \" <Amp&> \xC3\xA4");
    // The date holds the third AddScore argument, 12.
    EXPECT_EQ(t->entries[0]->date, 12u);
    EXPECT_EQ(t->entries[1]->score, 300u);
    EXPECT_EQ(back.FindTable(2)->entries.Count(), 1u);
    EXPECT_FALSE(back.FindAchievement(4)->achieved);
    EXPECT_TRUE(back.FindAchievement(5)->achieved);
    // Loading does not mark the store dirty.
    EXPECT_FALSE(back.IsDirty());
}

TEST_F(LeaderboardsStore, AnEntryWithAWrongCheckValueIsDropped) {
    const uint32_t right = Orvel::Leaderboards::CheckValue("Eve", 100);
    // Four entries are loaded: a good Eve at 100, Eve at 999999 with the check value for 100,
    // Mallory with Eve's check value, and a good Dan. Only the first and last should survive, and
    // the salt element after the root is accepted.
    const std::string plain = "<leaderboard>" + Good(1, 100, "Eve") + Entry(1, 999999, "Eve", right) +
                              Entry(1, 100, "Mallory", right) + Good(1, 50, "Dan") +
                              "</leaderboard><salt value=\"1\"/>";
    const std::string file = Envelope(plain);
    Orvel::Leaderboards lb(settings);
    lb.AddTable(1, "classic");
    ASSERT_TRUE(lb.LoadFromBytes(file.data(), file.size()));
    const Orvel::Leaderboard_Table* t = lb.FindTable(1);
    ASSERT_EQ(t->entries.Count(), 2u);
    EXPECT_STREQ(t->entries[0]->name.CStr(), "Eve");
    EXPECT_EQ(t->entries[0]->score, 100u);
    EXPECT_STREQ(t->entries[1]->name.CStr(), "Dan");
}

TEST_F(LeaderboardsStore, CheckValuesFollowNameAndScore) {
    const uint32_t base = Orvel::Leaderboards::CheckValue("Ann", 100);
    EXPECT_EQ(base, Orvel::Leaderboards::CheckValue("Ann", 100));
    EXPECT_NE(base, Orvel::Leaderboards::CheckValue("Ann", 101));
    EXPECT_NE(base, Orvel::Leaderboards::CheckValue("Anne", 100));
    // The scores differ only above bit 31, so the check value must use the full 64-bit score.
    EXPECT_NE(base, Orvel::Leaderboards::CheckValue("Ann", 100ull << 32));
}

TEST_F(LeaderboardsStore, DamagedOrForeignFilesLeaveTheDefaults) {
    const std::string valid = "<leaderboard>" + Good(1, 10, "Kim") + "</leaderboard><salt value=\"3\"/>";
    const std::string good = Envelope(valid);
    std::string wrongCheck = good;
    // Toggles, between '0' and '1', the character just before the 8-byte marker, the byte this
    // case treats as the envelope's check value.
    wrongCheck[wrongCheck.size() - 9] = wrongCheck[wrongCheck.size() - 9] == '0' ? '1' : '0';
    std::string flipped = good;
    // XOR with 0x40 flips one bit of the third byte.
    flipped[2] = static_cast<char>(flipped[2] ^ 0x40);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", std::string("\x01\x7F\xFFgarbage\x00zz", 13)},
        {"plain text, no envelope", valid},
        {"truncated envelope", good.substr(0, good.size() / 2)},
        {"envelope without its last bytes", good.substr(0, good.size() - 3)},
        {"envelope check value changed", wrongCheck},
        {"a byte inside changed", flipped},
        {"another root", Envelope("<settings><sound value=\"1\"/></settings>")},
        {"root never closed", Envelope("<leaderboard>" + Good(1, 10, "Kim"))},
        {"oversized",
         Envelope("<leaderboard>" + std::string(Orvel::Leaderboards::kMaxFileSize, ' ') + "</leaderboard>", false)},
        {"NUL inside", Envelope(std::string("<leaderboard>\0", 14) + Good(1, 10, "Kim") + "</leaderboard>")},
    };
    // Each case loads into a filled store, so a failure must also wipe what Fill put there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Orvel::Leaderboards lb(settings);
        Fill(lb);
        EXPECT_FALSE(lb.LoadFromBytes(c.bytes.data(), c.bytes.size()));
        ExpectDefaults(lb);
    }
    Orvel::Leaderboards lb(settings);
    Fill(lb);
    // The unmodified envelope loads, so every failure above comes from the damage itself.
    EXPECT_TRUE(lb.LoadFromBytes(good.data(), good.size())) << "the untouched file reads";
    EXPECT_EQ(lb.FindTable(1)->entries.Count(), 1u);
}

TEST_F(LeaderboardsStore, AnUnreadableFileIsKeptAsideAndAMissingOneIsNothing) {
    fixtures::TempFolder dir("lb");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir / "leaderboards.dat";
    Orvel::Leaderboards lb(settings);
    // A missing file fails to load without creating any file.
    EXPECT_FALSE(lb.LoadFrom(path.c_str()));
    EXPECT_TRUE(List(dir.path).empty());

    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a score file", f);
    std::fclose(f);
    Fill(lb);
    // The rejected file is renamed with a ".unreadable-" suffix rather than deleted, which frees
    // the original name; rfind at position 0 checks that prefix.
    EXPECT_FALSE(lb.LoadFrom(path.c_str()));
    ExpectDefaults(lb);
    const std::vector<std::string> files = List(dir.path);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("leaderboards.dat.unreadable-", 0), 0u) << files[0];
    // The next save writes a fresh file beside the one kept.
    EXPECT_TRUE(lb.SaveTo(path.c_str()));
    EXPECT_EQ(List(dir.path).size(), 2u);
}

TEST_F(LeaderboardsStore, TablesKeepTheBestScoresUpToTheirLimit) {
    Orvel::Leaderboards lb(settings);
    // AddScore fails for a table that was never added.
    EXPECT_FALSE(lb.AddScore(1, 5, 0, "nobody")) << "no such table";
    lb.AddTable(1, "classic");
    const uint32_t n = Orvel::Leaderboards::kMaxEntriesPerTable;
    // Scores rise from 1000 to 1000+n+19, so the lowest 20 (1000 to 1019) fall out and 1020 is the
    // last kept.
    for (uint32_t i = 0; i < n + 20; ++i) lb.AddScore(1, 1000 + i, 0, "p");
    const Orvel::Leaderboard_Table* t = lb.FindTable(1);
    ASSERT_EQ(t->entries.Count(), n);
    EXPECT_EQ(t->entries[0]->score, 1000u + n + 19);
    EXPECT_EQ(t->entries[n - 1]->score, 1020u);
    // A score below the lowest kept one is rejected when the table is full.
    EXPECT_FALSE(lb.AddScore(1, 3, 0, "too low"));
    // A long name is cut at a character boundary.
    std::string name(Orvel::Leaderboards::kMaxNameBytes - 1, 'a');
    name += "\xC3\xA4\xC3\xA4";
    ASSERT_TRUE(lb.AddScore(1, 999999, 0, name.c_str()));
    // The new entry sits at index 0 because 999999 is the highest score.
    EXPECT_EQ(t->entries[0]->name.Length(), Orvel::Leaderboards::kMaxNameBytes - 1);

    // Table 1 plus kMaxTables+5 new ids are offered, and the count stops at kMaxTables.
    for (uint32_t i = 0; i < Orvel::Leaderboards::kMaxTables + 5; ++i) lb.AddTable(100 + i, "");
    EXPECT_EQ(lb.TableCount(), Orvel::Leaderboards::kMaxTables);

    // A file with more entries than a table holds keeps the first ones.
    std::string plain = "<leaderboard>";
    for (uint32_t i = 0; i < n + 50; ++i) plain += Good(7, i, "x");
    plain += "</leaderboard>";
    const std::string file = Envelope(plain);
    // This store never registers table 7, so the table and its entries come from the file alone.
    Orvel::Leaderboards other(settings);
    ASSERT_TRUE(other.LoadFromBytes(file.data(), file.size()));
    EXPECT_EQ(other.FindTable(7)->entries.Count(), n);
}

}  // namespace
