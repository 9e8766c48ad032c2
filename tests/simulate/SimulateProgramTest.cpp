// The program's --simulate mode as a person runs it: in its own process, with
// no display, on a free data set whose sprites have not been converted yet.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SimulateSupport.h"
#include "game/legacy/SpriteConversion.h"
#include "host/ProgramTestSupport.h"
#include "support/TestAssets.h"

namespace {

using fixtures::ReadText;
using program_test::kProgram;
using program_test::Outcome;

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> Lines(const std::string& text, const char* prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}
// The rounds as played: every round line and the lines under it.
std::string RoundLines(const std::string& text) {
    std::string rounds;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("round ", 0) == 0 || line.rfind("  ", 0) == 0) rounds += line + "\n";
    return rounds;
}
std::string Hash(const std::string& text) {
    const std::vector<std::string> h = Lines(text, "state hash: ");
    return h.empty() ? "" : h.back().substr(12);
}

// A resource folder of our own (the program's XML files, no pictures yet),
// the free data set beside it and a private user data folder.
class SimulateProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ready = false;
        box = new fixtures::TempFolder("simulate");
        if (box->path.empty() || testassets::FreeDataFolder().empty()) return;
        std::string error;
        ready = testassets::TreeResources(box->path + "/res", testassets::Sprites::None, {}, error);
        if (!ready) std::fprintf(stderr, "test folder: %s\n", error.c_str());
    }
    static void TearDownTestSuite() {
        delete box;
        box = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(ready) << "no test folder or free data set";
        ASSERT_TRUE(Exists(kProgram)) << kProgram << " is not built";
    }

    static std::string Res() { return box->path + "/res"; }
    static std::string Data() { return testassets::FreeDataFolder(); }

    // Runs the program with --simulate, the test's folders and the arguments,
    // without any display.
    static Outcome Simulate(std::vector<std::string> args, bool folders = true) {
        std::vector<std::string> argv{kProgram, "--simulate"};
        if (folders) argv.insert(argv.end(), {"--res", Res(), "--data", Data()});
        argv.insert(argv.end(), args.begin(), args.end());
        return program_test::RunHeadless(argv, box->path);
    }

    static fixtures::TempFolder* box;
    static bool ready;
};

fixtures::TempFolder* SimulateProgram::box = nullptr;
bool SimulateProgram::ready = false;

TEST_F(SimulateProgram, ConvertsTheSpritesThenRepeatsItselfExactly) {
    const std::string marker = Res() + "/sprites/3";
    ASSERT_FALSE(Exists(marker));
    const std::vector<std::string> args{"--scheme", "BASIC.SCH", "--players",      "4",
                                        "--seed",   "77",        "--games-to-win", "2"};
    const Outcome first = Simulate(args);
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    // The containers were converted, as on the game's first start, and the
    // timing came from the animation files that needed them.
    EXPECT_TRUE(Exists(marker));
    EXPECT_TRUE(Exists(Res() + "/sprites/WALKS00.PNG"));
    EXPECT_NE(first.out.find("timing from the animation files"), std::string::npos) << first.out << first.err;

    const std::regex round(
        R"(round \d+: (winner slot \d \(kills -?\d+\)|draw) frames \d+ end=(last-survivor|time|hurry-walls|everyone-died))");
    const std::vector<std::string> rounds = Lines(first.out, "round ");
    ASSERT_FALSE(rounds.empty()) << first.out;
    for (const std::string& r : rounds) EXPECT_TRUE(std::regex_match(r, round)) << r;
    const std::vector<std::string> over = Lines(first.out, "match over: winner slot ");
    ASSERT_EQ(over.size(), 1u) << first.out;
    EXPECT_EQ(over[0], "match over: winner slot " + over[0].substr(24, 1) + " after " + std::to_string(rounds.size()) +
                           " rounds");
    EXPECT_TRUE(std::regex_match(Hash(first.out), std::regex("[0-9a-f]{16}"))) << first.out;

    // A second process, the pictures converted now: the same output, byte for byte.
    const Outcome second = Simulate(args);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.out, first.out);

    // Another seed plays another match.
    std::vector<std::string> other = args;
    other[5] = "78";
    const Outcome third = Simulate(other);
    EXPECT_EQ(third.code, 0);
    EXPECT_NE(Hash(third.out), Hash(first.out));
}

TEST_F(SimulateProgram, AGoodDataSetAfterADamagedOneReplacesEveryPicture) {
    namespace fs = std::filesystem;
    const std::string res = box->path + "/res-damaged-then-good", damaged = box->path + "/DATA-damaged";
    std::error_code ec;
    fs::create_directories(res, ec);
    fs::copy(DETONAUT_SOURCE_DIR "/res/xml", res + "/xml", fs::copy_options::recursive, ec);
    fs::copy(Data(), damaged, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    // Scramble the picture data in the second half of every container; the
    // headers stay, so most containers still read, with wrong pixels.
    uint32_t scrambled = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(damaged + "/ANI")) {
        std::fstream f(e.path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(0, std::ios::end);
        const std::streamoff size = f.tellg();
        std::string middle(static_cast<size_t>(size / 4), '\0');
        f.seekg(size / 2);
        f.read(&middle[0], static_cast<std::streamsize>(middle.size()));
        for (size_t i = 0; i < middle.size(); i += 7) middle[i] = static_cast<char>(middle[i] ^ 0x35);
        f.seekp(size / 2);
        f.write(middle.data(), static_cast<std::streamsize>(middle.size()));
        scrambled += f.good();
    }
    ASSERT_GT(scrambled, 90u);

    const std::vector<std::string> play{"--players", "2", "--rounds", "1", "--quiet"};
    std::vector<std::string> args{"--res", res, "--data", damaged};
    args.insert(args.end(), play.begin(), play.end());
    Simulate(args, false);
    EXPECT_FALSE(Exists(res + "/sprites/3")) << "a damaged set's total is not accepted";
    args = {"--res", res, "--data", Data()};
    args.insert(args.end(), play.begin(), play.end());
    const Outcome good = Simulate(args, false);
    ASSERT_EQ(good.code, 0) << good.err;
    EXPECT_TRUE(Exists(res + "/sprites/3"));

    // Every picture is the one a fresh conversion of the good set makes.
    const std::string fresh = box->path + "/sprites-fresh";
    GAME::SpriteConversion reference((Data() + "/ANI").c_str(), fresh.c_str());
    ASSERT_TRUE(reference.CreateFolder());
    ASSERT_GT(reference.ConvertAll(), 0u);
    uint32_t compared = 0, differ = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(fresh)) {
        if (e.path().filename() == "3") continue;
        ++compared;
        if (ReadText(e.path().string()) != ReadText(res + "/sprites/" + e.path().filename().string())) ++differ;
    }
    EXPECT_GT(compared, 100u);
    EXPECT_EQ(differ, 0u) << "of " << compared;
    uint32_t inFolder = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(res + "/sprites"))
        inFolder += e.path().filename() != "3";
    EXPECT_EQ(inFolder, compared) << "pictures left over from the damaged set";
}

// Every scheme with ten players, a process per scheme so that the matches
// run side by side (a scheme plays alone as it does among all: see below).
class SimulateProgramSchemes : public SimulateProgram, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SimulateProgramSchemes, WithTenPlayers) {
    const Outcome run = Simulate({"--scheme-index", std::to_string(GetParam()), "--players", "10", "--rounds", "2",
                                  "--match-time", "90", "--quiet"});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::vector<std::string> schemes = Lines(run.out, "scheme ");
    EXPECT_EQ(schemes.size(), 1u) << run.out;
    EXPECT_EQ(Lines(run.out, "state hash: ").size(), schemes.size());
    EXPECT_EQ(Lines(run.out, "stopped after 2 rounds: ").size() + Lines(run.out, "match over: ").size(),
              schemes.size());
    EXPECT_TRUE(Lines(run.out, "round ").empty()) << "--quiet prints no rounds";
    EXPECT_TRUE(Lines(run.out, "error").empty()) << run.out;
}

INSTANTIATE_TEST_SUITE_P(EveryScheme, SimulateProgramSchemes, ::testing::Range(0u, simtest::kFreeDataSchemes));

// A match on a scheme is the same whether it is played alone or among all.
TEST_F(SimulateProgram, EachSchemeOfAllPlaysAsItDoesAlone) {
    const Outcome all = Simulate({"--all-schemes", "--players", "3", "--rounds", "1", "--seed", "9", "--quiet"});
    ASSERT_EQ(all.code, 0) << all.out << all.err;
    const std::vector<std::string> hashes = Lines(all.out, "state hash: ");
    ASSERT_EQ(hashes.size(), simtest::kFreeDataSchemes) << all.out;
    // One match per scheme, each with its name and its end, and quiet.
    EXPECT_EQ(Lines(all.out, "scheme ").size(), hashes.size()) << all.out;
    EXPECT_EQ(Lines(all.out, "stopped after 1 rounds: ").size() + Lines(all.out, "match over: ").size(), hashes.size());
    EXPECT_TRUE(Lines(all.out, "round ").empty()) << "--quiet prints no rounds";
    EXPECT_TRUE(Lines(all.out, "error").empty()) << all.out;
    for (int index : {0, 5, 11}) {
        const Outcome alone = Simulate(
            {"--scheme-index", std::to_string(index), "--players", "3", "--rounds", "1", "--seed", "9", "--quiet"});
        EXPECT_EQ(alone.code, 0);
        EXPECT_EQ(Lines(alone.out, "state hash: "), std::vector<std::string>{hashes[index]}) << index;
    }
}

// Settings outside their usual ranges act as the game defines them: the same
// match with the odd value and with the value the game makes of it. Each case
// is a test of its own, so that the matches run side by side.
const std::vector<std::string> kOddRulesMatch{"--scheme", "OPEN", "--players", "5", "--seed", "5", "--rounds", "2"};

struct OddRule {
    const char* name;
    std::vector<std::string> odd, usual;  // after the match's common options
    void (*check)(const Outcome& odd, const Outcome& usual);
};

const OddRule kOddRules[] = {
    // The start position is taken modulo 5.
    {"StartPosition",
     {"--start-position", "7"},
     {"--start-position", "2"},
     [](const Outcome& seven, const Outcome& two) {
         ASSERT_EQ(seven.code, 0) << seven.out << seven.err;
         EXPECT_EQ(two.code, 0);
         EXPECT_FALSE(RoundLines(seven.out).empty());
         EXPECT_EQ(RoundLines(seven.out), RoundLines(two.out));
         EXPECT_EQ(Hash(seven.out), Hash(two.out));
     }},
    // Hurry walls of 6 rings and more fill the whole area.
    {"HurryWallSize",
     {"--hurry-wall-size", "99", "--match-time", "60"},
     {"--hurry-wall-size", "6", "--match-time", "60"},
     [](const Outcome& many, const Outcome& six) {
         ASSERT_EQ(many.code, 0) << many.out << many.err;
         EXPECT_EQ(RoundLines(many.out), RoundLines(six.out));
         EXPECT_NE(many.out.find("hurry walls 99,"), std::string::npos) << many.out;
     }},
    // A negative clock is no clock.
    {"MatchTime",
     {"--match-time", "-5"},
     {"--match-time", "0"},
     [](const Outcome& negative, const Outcome& none) {
         EXPECT_EQ(negative.code, none.code);
         EXPECT_EQ(negative.out, none.out);
         EXPECT_NE(negative.out.find("match time 0,"), std::string::npos) << negative.out;
     }},
};

void PrintTo(const OddRule& rule, std::ostream* os) { *os << rule.name; }

class SimulateProgramOddRules : public SimulateProgram, public ::testing::WithParamInterface<OddRule> {};

TEST_P(SimulateProgramOddRules, ActAsTheirInRangeEquals) {
    const OddRule& rule = GetParam();
    std::vector<std::string> odd = kOddRulesMatch, usual = kOddRulesMatch;
    odd.insert(odd.end(), rule.odd.begin(), rule.odd.end());
    usual.insert(usual.end(), rule.usual.begin(), rule.usual.end());
    const Outcome a = Simulate(odd), b = Simulate(usual);
    rule.check(a, b);
}

INSTANTIATE_TEST_SUITE_P(OutOfRangeRules, SimulateProgramOddRules, ::testing::ValuesIn(kOddRules));

// A scheme index past the list: the match refuses to start.
TEST_F(SimulateProgram, OutOfRangeSchemeIndexStartsNoMatch) {
    std::vector<std::string> args = kOddRulesMatch;
    args.insert(args.end(), {"--scheme-index", "12"});
    const Outcome past = Simulate(args);
    EXPECT_EQ(past.code, 2) << "--scheme and --scheme-index exclude each other";
    const Outcome missing = Simulate({"--scheme-index", "12"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("error: no scheme at index 12: the match cannot start"), std::string::npos)
        << missing.out;
    const Outcome negativeIndex = Simulate({"--scheme-index", "-1"});
    EXPECT_EQ(negativeIndex.code, 1);
}

TEST_F(SimulateProgram, BadCommandLinesAreRefusedWithAReason) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;  // in standard error
    } cases[] = {
        {{"--players", "1"}, 2, "--players: '1' is not a number from 2 to 10"},
        {{"--players", "11"}, 2, "--players"},
        {{"--players", "4x"}, 2, "--players"},
        {{"--seed", "-1"}, 2, "--seed"},
        {{"--seed", "2147483648"}, 2, "--seed"},
        {{"--rounds", "0"}, 2, "--rounds"},
        {{"--team-mode", "2"}, 2, "--team-mode: '2' is not 0 or 1"},
        {{"--match-time", "3000000000"}, 2, "--match-time: '3000000000' is not a 32-bit whole number"},
        {{"--match-time"}, 2, "--match-time needs a value"},
        {{"--seed", "1", "--seed", "2"}, 2, "--seed given twice"},
        {{"--scheme", "BASIC", "--all-schemes"}, 2, "exclude each other"},
        {{"--screenshot", "x.png"}, 2, "--allow-software-gl, --screenshot and --frames need --watch"},
        {{"--watch", "--all-schemes"}, 2, "--watch shows one match"},
        {{"--watch", "--screenshot", "x.png"}, 2, "--screenshot needs --frames"},
        {{"--watch", "--frames", "0"}, 2, "--frames: '0' is not a number from 1 to 100000"},
        {{"--fast"}, 2, "unknown option '--fast'"},
        {{"--scheme", "NOSUCH"}, 2, "no scheme 'NOSUCH'"},
    };
    for (const auto& c : cases) {
        const Outcome run = Simulate(c.args);
        EXPECT_EQ(run.code, c.code) << c.args[0];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[0] << ": " << run.err;
    }
    const Outcome help = Simulate({"--help"}, false);
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: detonaut --simulate"), std::string::npos);
    // Folders without schemes are no data set, and the message says what is wrong.
    const std::string bad = box->path + "/bad";
    std::filesystem::create_directories(bad + "/lower/SCHEMES");
    std::filesystem::create_directories(bad + "/empty/SCHEMES");
    std::filesystem::create_directories(bad + "/file");
    std::filesystem::create_directories(bad + "/missing");
    {
        std::FILE* f = std::fopen((bad + "/lower/SCHEMES/basic.sch").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("-R,0,:::\n", f);
        std::fclose(f);
        f = std::fopen((bad + "/empty/SCHEMES/EMPTY.SCH").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        f = std::fopen((bad + "/file/SCHEMES").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    const struct {
        const char* folder;
        const char* why;
    } noSchemes[] = {
        {"missing", "the folder does not exist (make the data set first"},
        {"file", "that is not a folder"},
        {"lower", "holds no file ending in \".SCH\""},
        {"empty", "none of its 1 \".SCH\" files could be read"},
    };
    for (const auto& c : noSchemes) {
        const Outcome run = Simulate({"--data", bad + "/" + c.folder}, false);
        EXPECT_EQ(run.code, 1) << c.folder;
        EXPECT_NE(run.err.find("no schemes in"), std::string::npos) << c.folder << ": " << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << c.folder << ": " << run.err;
    }
}

}  // namespace
