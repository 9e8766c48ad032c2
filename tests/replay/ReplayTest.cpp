// Replays: a match played with people's inputs is recorded, saved, loaded
// and played again to the same state, frame by frame; damaged, cut, foreign
// or changed files are refused with a plain reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ReplaySupport.h"
#include "engine/core/FileSystem.h"
#include "game/match/MatchRunner.h"
#include "game/match/Replay.h"
#include "game/match/ReplayPlayer.h"
#include "game/match/ReplayRecorder.h"

using namespace replaytest;

namespace {

// The program version stamped into each recording by RecordMatch; a loaded file must report it
// back unchanged.
constexpr uint32_t kVersion = 10203;

// Files these tests write go into a replaytest folder, under XDG_DATA_HOME when it is set and
// under /tmp otherwise.
std::string TempPath(const std::string& name) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    return std::string(xdg ? xdg : "/tmp") + "/replaytest/" + name;
}

// A match as the match screen plays it, recorded: people walking and laying
// bombs beside computer players, frame steps that vary, and the generator
// drawn from between rounds (the screens between rounds may do that).
struct Recorded {
    // The recorder fed every frame; its Recorded() replay is what the tests save and play back.
    GAME::ReplayRecorder recorder;
    // There is one entry per frame played over all rounds, so entry i is the state playback must
    // reach after its own frame i.
    std::vector<uint64_t> hashes;  // after every frame
    // The state at the last round's result, or the state where play stopped if it stopped inside a
    // round.
    uint64_t endHash = 0;
    int32_t rounds = 0;
};

// The shared generator is seeded before Begin, so the match's draws start from seed. stopAtFrame
// counts frames across all rounds, and 1 << 30 lets the match run to its end. A failed ASSERT
// returns from this function early and leaves out partly filled.
void RecordMatch(Kit& kit, const GAME::MatchRules& rules, uint32_t seed, const GAME::InputScript& people,
                 int32_t stopAtFrame, Recorded& out) {
    GAME::Match& m = *kit.match;
    kit.rng.Seed(seed);
    out.recorder.SetProgramVersion(kVersion);
    ASSERT_TRUE(m.Begin(rules, &kit.scheme));
    out.recorder.BeginMatch(m.Rules(), kit.scheme);
    const int32_t cap = GAME::MatchRunner::FrameCapFor(m.Rules());
    int32_t frame = 0;
    GAME::ProfileInput in[GAME::InputScript::kSlots];
    while (m.Phase() != GAME::MatchPhase::Over && frame < stopAtFrame) {
        ASSERT_TRUE(m.StartRound());
        out.recorder.RoundStarted(m);
        for (int32_t f = 0; m.Phase() == GAME::MatchPhase::Playing && frame < stopAtFrame; ++f) {
            ASSERT_LT(f, cap);
            people.InputsAt(frame, in);
            const Orvel::Fixed step = StepOf(frame);
            m.Frame(step, in);
            out.recorder.Frame(step, in, m);
            ++frame;
            // Hashed after the frame is played and recorded, the same moment the test checks after
            // each playback Step.
            out.hashes.push_back(m.StateHash());
        }
        // When stopAtFrame stops play inside a round, there is no result to dismiss, and endHash
        // is taken below from the state here.
        if (m.Phase() == GAME::MatchPhase::Playing) break;
        out.endHash = m.StateHash();
        // Between rounds, 3 + frame % 7 extra numbers are drawn; after frame 1000 that is 3 + 6 =
        // 9. Playback can then only match if each round's generator position comes from the file
        // rather than carrying on from the round before.
        for (int32_t i = 0; i < 3 + frame % 7; ++i) kit.rng.Next();
        m.DismissResult();
    }
    out.rounds = m.RoundsPlayed();
    if (m.Phase() == GAME::MatchPhase::Playing) out.endHash = m.StateHash();
    out.recorder.EndMatch();
}

// Humans are in slots 0 and 2, computer players in 1, 3 and 5, and every other slot is off. Two
// won games end the match.
GAME::MatchRules MixedRules() {
    GAME::MatchRules r;
    for (int32_t& mode : r.playerModes) mode = static_cast<int32_t>(GAME::PlayerMode::Off);
    r.playerModes[0] = r.playerModes[2] = static_cast<int32_t>(GAME::PlayerMode::Human);
    r.playerModes[1] = r.playerModes[3] = r.playerModes[5] = static_cast<int32_t>(GAME::PlayerMode::Computer);
    r.worldIndex = 11;
    r.matchTime = 30;
    r.gamesToWin = 2;
    return r;
}

class Replays : public ::testing::Test {
protected:
    // A warm-up in team mode, stopped at frame 700, runs first on the same kit, so the shared
    // recording is made on a kit that has already played. The tests replay it on fresh kits and
    // must still match.
    static void SetUpTestSuite() {
        recorded = new Recorded();
        Kit kit;
        // Another match first: the recording must not depend on it.
        GAME::MatchRules other = MixedRules();
        other.teamMode = true;
        Recorded warmUp;
        RecordMatch(kit, other, 5, Walkers({0, 2}, 3000, 1), 700, warmUp);
        // Seed 2024 and no frame limit, so the match runs until it is over.
        RecordMatch(kit, MixedRules(), 2024, Walkers({0, 2}, 40000, 17), 1 << 30, *recorded);
        Orvel::StringDynA error;
        path = new std::string(TempPath("match.replay"));
        // A failed save is only reported here; saved and text then fail each test in SetUp.
        saved = recorded->recorder.Save(path->c_str(), error);
        if (!saved) std::fprintf(stderr, "save: %s\n", error.CStr());
        std::vector<uint8_t> bytes;
        if (Orvel::ReadFilePath(path->c_str(), bytes)) text = new std::string(bytes.begin(), bytes.end());
    }
    static void TearDownTestSuite() {
        delete recorded;
        delete path;
        delete text;
    }
    void SetUp() override {
        ASSERT_TRUE(saved);
        ASSERT_NE(text, nullptr);
    }

    static Recorded* recorded;
    static std::string* path;
    static std::string* text;
    static bool saved;
};

Recorded* Replays::recorded = nullptr;
std::string* Replays::path = nullptr;
std::string* Replays::text = nullptr;
bool Replays::saved = false;

}  // namespace

TEST_F(Replays, PlaybackReachesEveryRecordedState) {
    ASSERT_GE(recorded->rounds, 2) << "the match should take more than one round";
    const GAME::Replay& r = recorded->recorder.Recorded();
    EXPECT_GT(r.inputs.EntryCount(), 100u) << "the people should have moved";
    // StepOf gives mostly the same step, so storing steps as runs leaves far fewer entries than a
    // quarter of the frames.
    EXPECT_LT(r.steps.size(), static_cast<size_t>(r.frames) / 4) << "repeated steps are stored as runs";

    GAME::Replay loaded;
    Orvel::StringDynA error;
    ASSERT_TRUE(loaded.Load(path->c_str(), error)) << error.CStr();
    EXPECT_EQ(loaded.frames, r.frames);
    EXPECT_EQ(loaded.rounds.size(), r.rounds.size());
    EXPECT_EQ(loaded.endHash, recorded->endHash);
    EXPECT_EQ(loaded.programVersion, kVersion);
    EXPECT_EQ(loaded.schemeFile, r.schemeFile);
    Orvel::StringDynA again;
    // Writing the loaded replay must reproduce the saved file byte for byte, so Load followed by
    // Write loses nothing.
    loaded.Write(again);
    EXPECT_EQ(std::string(again.CStr()), *text) << "the text form reads back unchanged";

    // A fresh program: new kit, the generator somewhere else entirely.
    Kit kit;
    // Seed 99 differs from the recording's 2024, so playback must set the generator from the file.
    kit.rng.Seed(99);
    GAME::ReplayPlayer player(loaded);
    ASSERT_TRUE(player.Begin(*kit.match, kit.scheme, error)) << error.CStr();
    size_t i = 0;
    GAME::ReplayPlayer::Status s;
    // Step plays one frame per call and reports Playing until the frames run out. After each call,
    // the state is compared with the recorded hash of the same index.
    while ((s = player.Step(*kit.match)) == GAME::ReplayPlayer::Status::Playing) {
        ASSERT_LT(i, recorded->hashes.size());
        ASSERT_EQ(kit.match->StateHash(), recorded->hashes[i]) << "frame " << i;
        ++i;
    }
    ASSERT_EQ(s, GAME::ReplayPlayer::Status::Finished) << player.Error().CStr();
    // Playback finishes after exactly as many frames as were recorded, and the match must end as
    // the file says.
    EXPECT_EQ(i, recorded->hashes.size());
    EXPECT_TRUE(player.EndMatches(*kit.match));
}

TEST_F(Replays, AMatchLeftInTheMiddleReplaysToWhereItStopped) {
    Kit kit;
    Recorded cut;
    // Seed 31, with play stopped at frame 1234 of a match that would have gone on.
    RecordMatch(kit, MixedRules(), 31, Walkers({0, 2}, 5000, 4), 1234, cut);
    // Complete holds even though the match is not over, because a match left in the middle can
    // still be replayed.
    ASSERT_TRUE(cut.recorder.Complete());
    GAME::Replay copy;
    Orvel::StringDynA text, error;
    cut.recorder.Recorded().Write(text);
    // The text goes through Write and Parse in memory, with no file on disk.
    ASSERT_TRUE(copy.Parse(text.CStr(), text.Length(), error)) << error.CStr();
    EXPECT_EQ(copy.frames, 1234);
    Kit fresh;
    GAME::ReplayPlayer player(copy);
    ASSERT_TRUE(player.Begin(*fresh.match, fresh.scheme, error)) << error.CStr();
    EXPECT_EQ(player.PlayToEnd(*fresh.match), GAME::ReplayPlayer::Status::Finished) << player.Error().CStr();
    // Playback ends where recording stopped, inside a round.
    EXPECT_EQ(fresh.match->Phase(), GAME::MatchPhase::Playing);
    EXPECT_TRUE(player.EndMatches(*fresh.match));
}

TEST_F(Replays, OtherInputsOrAnotherSchemeDoNotPass) {
    GAME::Replay changed;
    Orvel::StringDynA error;
    ASSERT_TRUE(changed.Load(path->c_str(), error)) << error.CStr();
    // Slot 0 walks otherwise for a few seconds: the match goes another way.
    GAME::InputScript inputs = changed.inputs;
    GAME::ProfileInput in[GAME::InputScript::kSlots];
    GAME::InputScript edited;
    // The whole script is rebuilt frame by frame, and only frames 30 to 399 of slot 0 change.
    // Every 20 frames slot 0 switches between right and down; for example, at frame 45, 45 / 20 =
    // 2 is even, so it moves down with verticalLast 1. A bomb is laid on each multiple of 25.
    for (int32_t f = 0; f < changed.frames; ++f) {
        inputs.InputsAt(f, in);
        if (f >= 30 && f < 400) {
            in[0].bits = (f / 20) % 2 ? GAME::InputRight : GAME::InputDown;
            in[0].verticalLast = (f / 20) % 2 ? 0 : 1;
            if (f % 25 == 0) in[0].bits |= GAME::InputPrimary;
        }
        edited.Record(f, in);
    }
    changed.inputs = edited;
    Kit kit;
    GAME::ReplayPlayer player(changed);
    ASSERT_TRUE(player.Begin(*kit.match, kit.scheme, error));
    const GAME::ReplayPlayer::Status s = player.PlayToEnd(*kit.match);
    // The change may show as a divergence during play or only as a different end; either one fails
    // the replay.
    EXPECT_TRUE(s == GAME::ReplayPlayer::Status::Diverged || !player.EndMatches(*kit.match));

    // A scheme with one brick less is refused before anything is played.
    Kit other;
    // Making one cell free and recounting the bricks changes the scheme's identity, so Begin
    // refuses before any frame is played.
    other.scheme.cells[2].kind = static_cast<uint8_t>(GAME::FieldKind::Free);
    other.scheme.CountBricks();
    GAME::ReplayPlayer refused(changed);
    EXPECT_FALSE(refused.Begin(*other.match, other.scheme, error));
    EXPECT_NE(std::string(error.CStr()).find("differs"), std::string::npos) << error.CStr();
    // The extras dealt under the bricks are not part of the scheme's identity.
    Kit dealt;
    Orvel::RandomGenerator random(3);
    // Extras dealt with generator seed 3 must leave the scheme hash as it was recorded.
    dealt.scheme.DistributeExtras(random);
    EXPECT_EQ(GAME::Replay::SchemeHash(dealt.scheme), changed.schemeHash);
}

// Each way a file can be wrong, with the message it gets.
TEST_F(Replays, DamagedFilesAreRefusedWithAReason) {
    const std::string& good = *text;
    auto at = [&](const char* what) { return good.find(what); };
    auto flip = [&](size_t pos) {
        std::string s = good;
        s[pos] = static_cast<char>(s[pos] ^ 0x01);
        return s;
    };
    // Unlike ReplaceLine in the program test, the newline search starts at a, so start must not
    // begin with a newline.
    auto replaceLine = [&](const char* start, const std::string& with) {
        std::string s = good;
        const size_t a = s.find(start);
        const size_t b = s.find('\n', a);
        s.replace(a, b - a, with);
        return s;
    };
    // The steps and end lines replaced: frames of idle play, re-sealed.
    auto frames = [&](long long count) {
        std::string s = good;
        const size_t a = s.find("steps ");
        const size_t b = s.find('\n', s.find("end ", a));
        // Everything from "steps " through the end line becomes one run of count steps of 1092,
        // plus an end line with that count and a zero hash. After resealing, the frame count is
        // the only thing left to object to.
        s.replace(a, b - a,
                  "steps 1\n1092 " + std::to_string(count) + "\nend " + std::to_string(count) + " 0000000000000000");
        return Resealed(s);
    };
    GAME::Replay parsed;
    Orvel::StringDynA parseError;
    ASSERT_TRUE(parsed.Parse(good.data(), good.size(), parseError)) << parseError.CStr();
    // The ceiling is the most frames these rules and this number of rounds allow. It must lie
    // below kMaxFrames and at or above the recording's frames, so ceiling + 1 tests this limit
    // separately from the absolute one.
    const int32_t ceiling = GAME::Replay::FrameCeiling(parsed.rules, parsed.rounds.size());
    ASSERT_LT(ceiling, GAME::Replay::kMaxFrames);
    ASSERT_GE(ceiling, parsed.frames);
    // Frame counts are computed in long long, the lambda's type. The inputs cut keeps about half
    // of the span from the inputs line to the end; with 10000 bytes and inputs at 2000, it keeps
    // 6000. rounds 99999 is within the limit of 100000, but the file holds far fewer round lines,
    // so it reads as cut short.
    const struct {
        const char* what;
        std::string text;
        std::string reason;
    } cases[] = {
        {"2^31 - 1 frames of idle play", frames(2147483647), "more frames than a match can take"},
        {"more frames than four hours", frames(GAME::Replay::kMaxFrames + 1ll), "more frames than a match can take"},
        {"more frames than the rounds' clocks allow", frames(ceiling + 1ll),
         "more than " + std::to_string(parsed.rounds.size()) + " rounds under these rules"},
        {"empty", "", "empty"},
        {"another file", "detonaut-inputs 1\n", "not a replay"},
        {"cut after the magic", good.substr(0, 18), "cut short"},
        {"cut in the first line", good.substr(0, 16), "cut short"},
        {"cut in the rules", good.substr(0, at("rules") + 9), "cut short"},
        {"cut in the rounds", good.substr(0, at("round ") + 3), "cut short"},
        {"cut in the steps", good.substr(0, at("steps") + 12), "cut short"},
        {"cut in the inputs", good.substr(0, good.size() / 2 + at("inputs") / 2), "cut short"},
        {"cut in the checksum", good.substr(0, good.size() - 5), "cut short"},
        {"newer format", "detonaut-replay 2" + good.substr(17), "format version 2"},
        {"format not a number", "detonaut-replay x" + good.substr(17), "format version is not a number"},
        {"byte flipped in the rules", flip(at("rules") + 7), "checksum does not match"},
        {"byte flipped in the inputs", flip(good.size() - 40), "checksum does not match"},
        {"byte flipped in the checksum", flip(good.size() - 3), "checksum does not match"},
        {"checksum damaged", replaceLine("checksum ", "checksum 12345678zzzzzzzz"), "checksum line is damaged"},
        {"rules missing a value", Resealed(replaceLine("rules", "rules 1 2 3")), "line 3: 'rules' needs 14 values"},
        {"flag not 0 or 1", Resealed(replaceLine("rules", "rules 11 0 2 2 30 3 2 0 0 0 2 0 0 2")),
         "line 3: rule 4 is neither"},
        {"mode out of range", Resealed(replaceLine("modes", "modes 2 1 2 1 0 1 0 0 0 3")),
         "line 4: the mode of slot 9"},
        {"scheme name with a path", Resealed(replaceLine("scheme", "scheme 0123456789abcdef ../x")),
         "line 5: the scheme's file name"},
        {"scheme hash short", Resealed(replaceLine("scheme", "scheme 0123 BASIC")), "line 5:"},
        {"too many rounds", Resealed(replaceLine("rounds", "rounds 100001")), "line 6: more rounds than 100000"},
        {"rounds the file cannot hold", Resealed(replaceLine("rounds", "rounds 99999")), "cut short"},
        {"world out of range", Resealed(replaceLine("round ", "round 1 0 11")), "line 7: the round's world"},
        {"generator far away", Resealed(replaceLine("round ", "round 1 4294967297 0")),
         "line 7: the round's generator position"},
        {"step runs miscounted", Resealed(replaceLine("end ", "end 5 0000000000000000")), "frames announced"},
        {"negative step", Resealed(replaceLine("steps", "steps 1\n-5 3")), "the time step is not a number"},
        {"bad input line", Resealed(replaceLine("detonaut-inputs 1", "detonaut-inputs 1\n0 12 0x01 0")),
         "inputs: slot '12'"},
        {"inputs after the end", Resealed(good.substr(0, good.rfind("checksum ")) + "2000000000 0 0x01 0\nchecksum "),
         "after the last frame"},
    };
    // Every refusal must leave the replay empty, with frames 0 and no rounds, whatever was read
    // before the fault.
    for (const auto& c : cases) {
        GAME::Replay r;
        Orvel::StringDynA error;
        EXPECT_FALSE(r.Parse(c.text.data(), c.text.size(), error)) << c.what;
        EXPECT_NE(std::string(error.CStr()).find(c.reason), std::string::npos)
            << c.what << ": '" << error.CStr() << "' does not say '" << c.reason << "'";
        EXPECT_EQ(r.frames, 0) << c.what;
        EXPECT_TRUE(r.rounds.empty()) << c.what;
    }
    // The unchanged text, and the same rebuilt with its own checksum, read.
    GAME::Replay r;
    Orvel::StringDynA error;
    // The same replay object parses twice. A text sealed anew by Resealed must read like the saved
    // one, which ties Resealed to the loader's checksum.
    EXPECT_TRUE(r.Parse(good.data(), good.size(), error)) << error.CStr();
    const std::string same = Resealed(good);
    EXPECT_TRUE(r.Parse(same.data(), same.size(), error)) << error.CStr();
}

// The lines without the checksum line read as the whole file does; the
// reasons are the same, and a sealed file is not a body.
TEST_F(Replays, TheBodyReadsWithoutAChecksum) {
    const std::string& good = *text;
    // Everything before the checksum line.
    const std::string body = good.substr(0, good.rfind("checksum "));
    GAME::Replay whole, lines;
    Orvel::StringDynA error;
    ASSERT_TRUE(whole.Parse(good.data(), good.size(), error)) << error.CStr();
    ASSERT_TRUE(lines.ParseBody(body.data(), body.size(), error)) << error.CStr();
    Orvel::StringDynA a, b;
    whole.Write(a);
    lines.Write(b);
    // Both parses write the same text, so ParseBody builds the same replay as Parse.
    EXPECT_TRUE(a == b);
    // The sealed file fails ParseBody with a reason about the inputs, since its checksum line
    // falls among the input lines. error is reused, and each reason is checked right after its own
    // call.
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"sealed", good, "inputs:"},
        {"rules missing a value", "detonaut-replay 1\nprogram 1\nrules 1 2 3\n", "line 3: 'rules' needs 14 values"},
        {"another file", "detonaut-inputs 1\n", "not a replay"},
        {"empty", "", "empty"},
    };
    for (const auto& c : cases) {
        GAME::Replay r;
        EXPECT_FALSE(r.ParseBody(c.text.data(), c.text.size(), error)) << c.what;
        EXPECT_NE(std::string(error.CStr()).find(c.reason), std::string::npos) << c.what << ": " << error.CStr();
        EXPECT_EQ(r.frames, 0) << c.what;
    }
}

TEST_F(Replays, RecorderRefusesWhatItCannotReplay) {
    Orvel::StringDynA error;
    GAME::ReplayRecorder nothing;
    // A recorder that never began a match has nothing complete to save.
    EXPECT_FALSE(nothing.Save(TempPath("nothing.replay").c_str(), error));
    EXPECT_NE(std::string(error.CStr()).find("no finished match"), std::string::npos);

    GAME::ReplayRecorder unnamed;
    Kit kit;
    GAME::MatchRules rules = MixedRules();
    rules.worldIndex = 0;
    ASSERT_TRUE(kit.match->Begin(rules, &kit.scheme));
    ASSERT_TRUE(kit.match->StartRound());
    // The file name becomes a path only after Begin and before BeginMatch, so the recorder takes
    // the bad name; both Complete and Save refuse it.
    kit.scheme.fileName = "../../etc";
    unnamed.BeginMatch(kit.match->Rules(), kit.scheme);
    unnamed.RoundStarted(*kit.match);
    unnamed.EndMatch();
    EXPECT_FALSE(unnamed.Complete());
    EXPECT_FALSE(unnamed.Save(TempPath("unnamed.replay").c_str(), error));

    // Saving replaces the old file whole; a failed save leaves it as it was.
    const std::string target = TempPath("kept.replay");
    GAME::ReplayRecorder good;
    kit.scheme.fileName = "BASIC";
    good.SetProgramVersion(kVersion);
    good.BeginMatch(kit.match->Rules(), kit.scheme);
    good.RoundStarted(*kit.match);
    GAME::ProfileInput in[GAME::InputScript::kSlots];
    // Ten frames of equal step are stored as a single run with count 10, which is checked after
    // loading.
    for (int i = 0; i < 10; ++i) {
        kit.match->Frame(Orvel::Fixed::FromRaw(1092), in);
        good.Frame(Orvel::Fixed::FromRaw(1092), in, *kit.match);
    }
    good.EndMatch();
    ASSERT_TRUE(good.Save(target.c_str(), error)) << error.CStr();
    GAME::Replay back;
    ASSERT_TRUE(back.Load(target.c_str(), error)) << error.CStr();
    EXPECT_EQ(back.frames, 10);
    ASSERT_EQ(back.steps.size(), 1u);
    EXPECT_EQ(back.steps[0].count, 10u);
    EXPECT_EQ(back.endHash, kit.match->StateHash());
    // A refused save onto an existing file must leave the earlier good file loadable with its ten
    // frames.
    EXPECT_FALSE(unnamed.Save(target.c_str(), error));
    ASSERT_TRUE(back.Load(target.c_str(), error)) << error.CStr();
    EXPECT_EQ(back.frames, 10);
    // A save that fails says why, in the system's words.
    std::ofstream(TempPath("replays"), std::ios::binary) << "a file where the folder should be";
    const std::string blocked = TempPath("replays") + "/last.replay";
    EXPECT_FALSE(good.Save(blocked.c_str(), error));
    EXPECT_EQ(std::string(error.CStr()), "cannot write '" + blocked + "': " + std::strerror(ENOTDIR));
}

TEST(ReplayGenerator, SeedAndDrawsBringAGeneratorToTheSameState) {
    Orvel::RandomGenerator a(77);
    for (int i = 0; i < 5000; ++i) a.Next();
    // LastSeed and Draws record how the generator got here: seed 77 and 5000 draws.
    EXPECT_EQ(a.LastSeed(), 77u);
    EXPECT_EQ(a.Draws(), 5000u);
    // Seeding and calling Skip(n) must equal seeding and calling Next n times, both in state and
    // in the next value, for skips from 0 up to 100000. Draws then counts skipped and drawn
    // numbers alike.
    for (uint64_t skip : {0ull, 1ull, 623ull, 624ull, 625ull, 5000ull, 100000ull}) {
        Orvel::RandomGenerator b(1);
        b.Seed(a.LastSeed());
        b.Skip(skip);
        Orvel::RandomGenerator c(a.LastSeed());
        for (uint64_t i = 0; i < skip; ++i) c.Next();
        EXPECT_EQ(b.StateHash(), c.StateHash()) << skip;
        EXPECT_EQ(b.Next(), c.Next()) << skip;
        EXPECT_EQ(b.Draws(), skip + 1) << skip;
    }
    // LastSeed and Draws alone bring a fresh generator to a's state.
    Orvel::RandomGenerator d(1);
    d.Seed(a.LastSeed());
    d.Skip(a.Draws());
    EXPECT_EQ(d.StateHash(), a.StateHash());
}
