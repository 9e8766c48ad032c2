// detonaut --replay as a person runs it: a match recorded here with the
// program's own pieces (the free data set's scheme, worlds, animation timing
// and sound table), played through by the program in its own process; and
// every kind of bad file refused with its message and exit code.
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ReplaySupport.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "game/legacy/Animations.h"
#include "game/match/MatchRunner.h"
#include "game/match/Replay.h"
#include "game/match/ReplayRecorder.h"
#include "game/match/Schemes.h"
#include "host/ProgramTestSupport.h"
#include "support/TestAssets.h"

namespace fs = std::filesystem;

namespace {

using fixtures::ReadText;
using program_test::kProgram;
using program_test::Outcome;
using replaytest::Resealed;

// Opened in binary with truncation, so the file holds exactly these bytes, and a short case never
// keeps the tail of a longer one written to the same path before it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Replaces from the first occurrence of start up to, but not including, the next newline, so the
// line's own newline stays. The newline search begins at a + 1 so that start may itself begin with
// a newline. For "\nend " the newline at a is skipped and the end of the end line is found, and
// with must then supply the leading newline again.
std::string ReplaceLine(const std::string& text, const std::string& start, const std::string& with) {
    std::string s = text;
    const size_t a = s.find(start);
    const size_t b = s.find('\n', a + 1);
    s.replace(a, b - a, with);
    return s;
}

// One temporary folder, the converted resources and one recorded replay are made once per suite.
// box and ready are shared by every test, and the tests only read the recording.
class ReplayProgram : public ::testing::Test {
protected:
    // Each missing piece returns early and leaves ready false, so SetUp fails every test with one
    // message instead of the suite stopping here. The folder comes first because Res() and File()
    // are built from box. The resources are copied before Record reads timing from them.
    static void SetUpTestSuite() {
        const std::string folder = fixtures::MakeTempFolder("replay");
        if (folder.empty()) return;
        box = new std::string(folder);
        if (Data().empty()) {
            std::fprintf(stderr, "test folder: no free data set\n");
            return;
        }
        // The converted sprites, as the program's first run leaves them: the
        // animation timing is read from them.
        std::string error;
        if (!testassets::TreeResources(Res(), testassets::Sprites::Copied, {"version.xml"}, error)) {
            std::fprintf(stderr, "test folder: %s\n", error.c_str());
            return;
        }
        ready = Record();
    }
    static void TearDownTestSuite() {
        if (box) fixtures::RemoveFolder(*box);
        delete box;
        box = nullptr;
    }
    // The program binary is checked per test, not in suite setup, because the recording is made in
    // this process and does not need the binary.
    void SetUp() override {
        ASSERT_TRUE(ready) << "no test folder, free data set or recording";
        struct stat st;
        ASSERT_EQ(stat(kProgram, &st), 0) << kProgram << " is not built";
    }

    static std::string Res() { return *box + "/res"; }
    static std::string Data() { return testassets::FreeDataFolder(); }
    static std::string File() { return *box + "/match.replay"; }

    // A match on the free set's BASIC scheme as the match screen plays it:
    // two people walking and laying bombs, two computer players, a random
    // world every round; left in its third round.
    static bool Record() {
        // Both overrides are set before the scheme folder's path is built below, so BuildData
        // looks for SCHEMES/ inside the free data set.
        Orvel::PathBuilder::SetResourceFolderOverride(Res().c_str());
        Orvel::PathBuilder::SetDataFolderOverride(Data().c_str());
        GAME::Schemes schemes;
        if (!schemes.BuildFrom(Orvel::PathBuilder::Instance().BuildData("SCHEMES/").CStr())) return false;
        GAME::Scheme* scheme = nullptr;
        // If several schemes are named BASIC, the last one wins; with none, the recording fails.
        for (uint32_t i = 0; i < schemes.Count(); ++i)
            if (schemes.Get(i)->fileName.Equals("BASIC")) scheme = schemes.Get(i);
        if (!scheme) return false;
        GAME::AnimTiming timing;
        GAME::AnimTiming::MakeDefaults(timing);
        if (!GAME::Animations::LoadTiming(timing)) return false;
        GAME::SfxManager sfx;
        if (!sfx.LoadTable()) return false;
        GAME::Players players;
        Orvel::RandomGenerator rng(123456);
        GAME::AnimatedWorldSource worlds;
        GAME::Match match(players, rng, sfx, timing, worlds);
        GAME::MatchRules rules;
        for (int32_t& m : rules.playerModes) m = static_cast<int32_t>(GAME::PlayerMode::Off);
        rules.playerModes[0] = rules.playerModes[1] = static_cast<int32_t>(GAME::PlayerMode::Human);
        rules.playerModes[2] = rules.playerModes[3] = static_cast<int32_t>(GAME::PlayerMode::Computer);
        rules.worldIndex = 11;
        rules.matchTime = 20;
        rules.gamesToWin = 5;
        // The script is indexed by the frame counter below, which runs across rounds and is never
        // reset, so round two reads the frames after round one's.
        const GAME::InputScript people = replaytest::Walkers({0, 1}, 20000, 8);
        if (!match.Begin(rules, scheme)) return false;
        GAME::ReplayRecorder recorder;
        recorder.BeginMatch(match.Rules(), *scheme);
        int32_t frame = 0;
        GAME::ProfileInput in[GAME::InputScript::kSlots];
        // RoundsPlayed() < 3 keeps a fourth round from starting after a third round that reached
        // its own result.
        while (match.Phase() != GAME::MatchPhase::Over && match.RoundsPlayed() < 3) {
            if (!match.StartRound()) return false;
            recorder.RoundStarted(match);
            for (int f = 0; match.Phase() == GAME::MatchPhase::Playing; ++f) {
                if (f > GAME::MatchRunner::FrameCapFor(match.Rules())) return false;
                // In the third round, play stops at that round's frame 300 while it is still
                // Playing, so the file records a match left in the middle.
                if (match.RoundsPlayed() == 3 && f == 300) break;
                people.InputsAt(frame, in);
                const Orvel::Fixed step = replaytest::StepOf(frame);
                // Each frame takes the script's inputs for the global frame and the step for that
                // frame, and advances the match. The recorder is then given the same step and
                // inputs, together with the state after them.
                match.Frame(step, in);
                recorder.Frame(step, in, match);
                ++frame;
            }
            // A round cut by the break is not dismissed, and the outer loop ends with the match
            // still inside its round.
            if (match.Phase() == GAME::MatchPhase::Playing) break;
            match.DismissResult();
        }
        recorder.EndMatch();
        Orvel::StringDynA error;
        if (!recorder.Save(File().c_str(), error)) {
            std::fprintf(stderr, "save: %s\n", error.CStr());
            return false;
        }
        // The recording counts as made only when the file was saved and the program's version is
        // nonzero.
        return GAME::Replay::ProgramVersion() != 0;
    }

    static Outcome Run(std::vector<std::string> args) {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        return program_test::RunHeadless(argv, *box);
    }
    // The replay runs without the window and uses the same resource and data folders as the
    // recording.
    static Outcome Replay(const std::string& file) {
        return Run({"--simulate", "--replay", file, "--res", Res(), "--data", Data()});
    }

    static std::string* box;
    static bool ready;
};

std::string* ReplayProgram::box = nullptr;
bool ReplayProgram::ready = false;

}  // namespace

TEST_F(ReplayProgram, PlaysARecordedMatchToItsRecordedEnd) {
    const Outcome run = Replay(File());
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    // The summary names the scheme and three rounds, matching the match Record left in its third
    // round.
    EXPECT_NE(run.out.find("scheme BASIC, 3 rounds"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": equal"), std::string::npos) << run.out;
    // The options in another order, and the file given as the last one.
    const Outcome again = Run({"--res", Res(), "--data", Data(), "--simulate", "--replay", File()});
    EXPECT_EQ(again.code, 0) << again.err;
    // Identical output shows the run is repeatable and that nothing in the summary depends on the
    // order of the options.
    EXPECT_EQ(again.out, run.out);
}

// Each bad file or command line: its exit code and what the message says.
TEST_F(ReplayProgram, RefusesBadFilesAndCommandLines) {
    const std::string good = ReadText(File());
    ASSERT_FALSE(good.empty());
    // XOR with 0x04 changes one bit of one byte; for example, 'a' (0x61) becomes 'e' (0x65). The
    // checksum line is left as it was.
    auto flip = [&](size_t pos) {
        std::string s = good;
        s[pos] = static_cast<char>(s[pos] ^ 0x04);
        return s;
    };
    const size_t inputsAt = good.find("\ninputs\n");
    // "end <frames> <hash>" with another hash.
    const size_t endAt = good.find("\nend ") + 1;
    // The search for a space starts at endAt + 4, past "end ", so it finds the space after the
    // frame count. For example, "end 1234 <hash>" keeps "end 1234" and gets the hash
    // 0000000000000001.
    const std::string otherEnd = good.substr(endAt, good.find(' ', endAt + 4) - endAt) + " 0000000000000001";
    // Edited cases go through Resealed, so the checksum still matches and the refusal must come
    // from the edited field. Cuts and flips keep the old checksum. The expected exit codes are 3
    // for a refused file, 1 for a scheme the data set lacks, and 4 for an end that differs.
    const struct {
        const char* what;
        std::string text;
        int code;
        const char* message;
    } cases[] = {
        {"cut in the header", good.substr(0, 40), 3, "cut short"},
        {"cut in the rounds", good.substr(0, good.find("round ") + 5), 3, "cut short"},
        {"cut in the inputs", good.substr(0, inputsAt + 200), 3, "cut short"},
        {"cut before the last byte", good.substr(0, good.size() - 1), 3, "cut short"},
        {"a later format", "detonaut-replay 7" + good.substr(17), 3, "format version 7"},
        {"another program version", Resealed(ReplaceLine(good, "program ", "program 1")), 3,
         "recorded by version 0.0.1"},
        {"a byte flipped in the steps", flip(good.find("steps") + 12), 3, "checksum does not match"},
        {"a byte flipped in the inputs", flip(inputsAt + 100), 3, "checksum does not match"},
        {"another scheme", Resealed(ReplaceLine(good, "scheme ", "scheme 0123456789abcdef BASIC")), 3,
         "differs from the one the match was played on"},
        {"a scheme that is not there", Resealed(ReplaceLine(good, "scheme ", "scheme 0123456789abcdef NOSUCH")), 1,
         "NOSUCH is not there"},
        {"another end", Resealed(ReplaceLine(good, "\nend ", "\n" + otherEnd)), 4, "differs"},
        {"not a replay", "hello\n", 3, "not a replay"},
    };
    // Every case rewrites the same bad.replay. The message is looked for in stderr and stdout
    // together, since either may carry it.
    for (const auto& c : cases) {
        const std::string path = *box + "/bad.replay";
        WriteText(path, c.text);
        const Outcome run = Replay(path);
        EXPECT_EQ(run.code, c.code) << c.what << "\n" << run.out << run.err;
        EXPECT_NE((run.err + run.out).find(c.message), std::string::npos)
            << c.what << ": '" << run.err << run.out << "' does not say '" << c.message << "'";
    }
    // Command-line mistakes are expected to exit with 2, except a replay file that cannot be
    // opened, which exits with 3. Here the message must be on stderr.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } lines[] = {
        {{"--replay", *box + "/missing.replay", "--simulate"}, 3, "cannot open"},
        {{"--replay"}, 2, "--replay needs a value"},
        {{"--simulate", "--replay", File(), "--rounds", "2"}, 2, "unknown option '--rounds'"},
        {{"--simulate", "--replay", File(), "--screenshot", "x.png", "--frames", "5"}, 2, "need the window"},
        {{"--replay", File(), "--frames", "0"}, 2, "--frames"},
        {{"--replay", File(), "--replay", File()}, 2, "given twice"},
        {{"--replay", File(), "--res", *box + "/nowhere"}, 2, "is not a folder"},
    };
    for (const auto& l : lines) {
        const Outcome run = Run(l.args);
        EXPECT_EQ(run.code, l.code) << l.args[0] << " " << run.err;
        EXPECT_NE(run.err.find(l.message), std::string::npos) << run.err << " does not say " << l.message;
    }
    // --help after --replay prints the replay usage on stdout and exits 0, even though no file is
    // given.
    const Outcome help = Run({"--replay", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: detonaut --replay FILE"), std::string::npos) << help.out;
}

// The sound table read again replaces what was read before, and a match
// begins with the slots in the table's order however they were shuffled.
TEST_F(ReplayProgram, SoundTableReadAgainIsTheSameTable) {
    GAME::SfxManager sfx;
    ASSERT_TRUE(sfx.LoadTable());
    std::vector<std::vector<Orvel::NameId>> first(GAME::SoundSlotCount);
    uint32_t total = 0;
    for (int32_t s = 0; s < GAME::SoundSlotCount; ++s) {
        for (uint32_t v = 0; v < sfx.Slot(s).VariantCount(); ++v) first[s].push_back(sfx.Slot(s).variants[v]);
        total += sfx.Slot(s).VariantCount();
    }
    // A handful of variants would mean the table barely loaded, and the comparisons below would
    // prove little.
    ASSERT_GT(total, 40u) << "the free set's sounds should register";
    Orvel::RandomGenerator rng(5);
    for (int round = 0; round < 3; ++round) sfx.PrepareRound(4, 4 | 8, rng);
    const uint64_t shuffled = sfx.Hash(1);
    // A second read must replace the table: the same variant counts and order, and no slot left
    // active. Appending would double the counts.
    ASSERT_TRUE(sfx.LoadTable());
    for (int32_t s = 0; s < GAME::SoundSlotCount; ++s) {
        ASSERT_EQ(sfx.Slot(s).VariantCount(), first[s].size()) << "slot " << s;
        for (uint32_t v = 0; v < sfx.Slot(s).VariantCount(); ++v) EXPECT_EQ(sfx.Slot(s).variants[v], first[s][v]);
        EXPECT_EQ(sfx.Slot(s).activeCount, 0u);
    }
    for (int round = 0; round < 3; ++round) sfx.PrepareRound(4, 4 | 8, rng);
    // After further rounds, ResetForMatch must put the slots back in table order. The hash must
    // then equal a freshly loaded manager's and differ from the shuffled one.
    sfx.ResetForMatch();
    GAME::SfxManager fresh;
    ASSERT_TRUE(fresh.LoadTable());
    EXPECT_EQ(sfx.Hash(1), fresh.Hash(1));
    EXPECT_NE(sfx.Hash(1), shuffled);
}
