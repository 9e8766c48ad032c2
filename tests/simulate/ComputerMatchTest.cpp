// Whole matches of computer players on every scheme of the free data set,
// 2 to 10 players, under rules that make each way of ending a round likely:
// the rounds end, and the computer players really play. The long sweeps are
// split into a test per scheme (or per player count and seed), which ctest
// runs side by side; within a test the matches are played side by side.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "SimulateSupport.h"
#include "support/TestAssets.h"
#include "tools/ai_figures/AiFigures.h"

using GAME::RoundEnd;
using GAME::RoundRecord;
using simtest::MatchResult;
using simtest::MatchSetup;
using simtest::PlayMatch;
using simtest::PlayMatches;

namespace {

class ComputerMatches : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        schemes = new GAME::Schemes();
        const std::string& data = testassets::FreeDataFolder();
        if (!data.empty()) schemes->BuildFrom((data + "/SCHEMES/").c_str());
    }
    static void TearDownTestSuite() {
        delete schemes;
        schemes = nullptr;
    }
    void SetUp() override { ASSERT_GE(schemes->Count(), 10u) << "the free data set's schemes"; }

    static GAME::Schemes* schemes;
};

GAME::Schemes* ComputerMatches::schemes = nullptr;

// A test per scheme of the free data set; the tests are made before the set
// is read, so the set must hold exactly as many schemes.
class ComputerMatchesOnAScheme : public ComputerMatches, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        ASSERT_EQ(schemes->Count(), simtest::kFreeDataSchemes) << "a test for each scheme of the free data set";
    }
};

struct Tally {
    int rounds = 0, ends[5] = {}, deaths = 0, byOthers = 0, ownBombs = 0, walls = 0, bombs = 0, extras = 0;

    void Add(const RoundRecord& r) {
        ++rounds;
        ++ends[static_cast<int>(r.end)];
        deaths += r.deaths;
        byOthers += r.killedByOthers;
        ownBombs += r.ownBombDeaths;
        walls += r.wallDeaths;
        bombs += r.bombsLaid;
        extras += r.extrasTaken;
    }
    std::string Text() const {
        return "rounds " + std::to_string(rounds) + " (last survivor " + std::to_string(ends[1]) + ", time " +
               std::to_string(ends[2]) + ", hurry walls " + std::to_string(ends[3]) + ", everyone died " +
               std::to_string(ends[4]) + "), deaths " + std::to_string(deaths) + " (by others " +
               std::to_string(byOthers) + ", own bombs " + std::to_string(ownBombs) + ", walls " +
               std::to_string(walls) + "), bombs " + std::to_string(bombs) + ", extras " + std::to_string(extras);
    }
};

// Three sets of rules, taken in turn: the usual round (someone is left), a
// short clock without hurry walls (time runs out), and the full hurry from the
// start (the walls close in).
GAME::MatchRules RulesFor(int variant, int world) {
    GAME::MatchRules rules;
    rules.worldIndex = world;
    rules.gamesToWin = 2;
    if (variant == 1) {
        rules.matchTime = 25;
        rules.hurryRings = 0;
    } else if (variant == 2) {
        rules.matchTime = 60;
        rules.hurryRings = 6;
    }
    return rules;
}

// Every player count on the scheme, the three sets of rules taken in turn
// over the whole sweep (scheme after scheme, 2 to 10 players each): the
// rounds end in each way, and the players lay bombs, take extras, kill each
// other and escape their own blasts most of the time.
TEST_P(ComputerMatchesOnAScheme, EveryPlayerCountPlaysToTheEnd) {
    const uint32_t s = GetParam();
    const char* name = schemes->Get(s)->fileName.CStr();
    std::vector<MatchSetup> setups;
    for (int players = 2; players <= 10; ++players) {
        // The sweep's n-th match (9 per scheme) takes the rules n % 3.
        const int variant = static_cast<int>((s * 9 + static_cast<uint32_t>(players - 2)) % 3);
        const uint32_t seed = 1000 + s * 16 + static_cast<uint32_t>(players) * 2;
        setups.push_back({schemes->Get(s), RulesFor(variant, (s + players) % 11), players, seed, 3});
    }
    const std::vector<MatchResult> results = PlayMatches(setups);
    Tally scheme;
    for (int players = 2; players <= 10; ++players) {
        const MatchResult& m = results[static_cast<size_t>(players - 2)];
        const std::string what = name + std::string(" with ") + std::to_string(players);
        ASSERT_TRUE(m.started) << what;
        EXPECT_FALSE(m.stuck) << what << ": a round did not end";
        ASSERT_FALSE(m.rounds.empty()) << what;
        for (const RoundRecord& r : m.rounds) {
            EXPECT_NE(r.end, RoundEnd::None) << what;
            EXPECT_GT(r.frames, 0) << what;
            // Whoever wins a round is one of the players.
            EXPECT_LT(r.winner, players) << what;
            if (r.end == RoundEnd::LastSurvivor) {
                EXPECT_GE(r.winner, 0) << what;
            }
            if (r.end == RoundEnd::HurryWalls) {
                EXPECT_GT(r.wallDeaths, 0) << what;
            }
            scheme.Add(r);
        }
    }
    std::printf("computer matches on %s: %s\n", name, scheme.Text().c_str());
    EXPECT_GT(scheme.bombs, 0) << name;
    EXPECT_GT(scheme.extras, 0) << name;
    EXPECT_GT(scheme.byOthers, 0) << name << ": " << scheme.Text();
    EXPECT_GT(scheme.ends[static_cast<int>(RoundEnd::LastSurvivor)], 0) << name << ": " << scheme.Text();
    EXPECT_GT(scheme.ends[static_cast<int>(RoundEnd::Time)], 0) << name << ": " << scheme.Text();
    EXPECT_GT(scheme.ends[static_cast<int>(RoundEnd::HurryWalls)], 0) << name << ": " << scheme.Text();
    // Most deaths are someone else's doing.
    EXPECT_GT(scheme.byOthers, scheme.ownBombs) << name << ": " << scheme.Text();
    EXPECT_LT(scheme.ownBombs * 2, scheme.deaths) << name << ": " << scheme.Text();
}

INSTANTIATE_TEST_SUITE_P(EveryScheme, ComputerMatchesOnAScheme, ::testing::Range(0u, simtest::kFreeDataSchemes));

TEST_F(ComputerMatches, TheSameSeedPlaysTheSameMatch) {
    // Per scheme: a seed twice, then another seed. The two plays of one seed
    // may run at the same time; they still have to agree.
    std::vector<MatchSetup> setups;
    for (uint32_t s = 0; s < schemes->Count(); s += 5) {
        const GAME::MatchRules rules = RulesFor(static_cast<int>(s % 3), 1);
        for (uint32_t seed : {99u, 99u, 101u}) setups.push_back({schemes->Get(s), rules, 6, seed, 2});
    }
    const std::vector<MatchResult> results = PlayMatches(setups);
    for (size_t k = 0; k < results.size(); k += 3) {
        const MatchResult &a = results[k], &b = results[k + 1], &c = results[k + 2];
        ASSERT_EQ(a.rounds.size(), b.rounds.size());
        EXPECT_EQ(a.hash, b.hash);
        for (size_t r = 0; r < a.rounds.size(); ++r) {
            EXPECT_EQ(a.rounds[r].frames, b.rounds[r].frames);
            EXPECT_EQ(a.rounds[r].winner, b.rounds[r].winner);
        }
        EXPECT_NE(a.hash, c.hash);
    }
}

// Rules out of their usual ranges play exactly like the value the game
// brings them to.
TEST_F(ComputerMatches, OutOfRangeRulesPlayLikeTheirInRangeEquals) {
    GAME::Scheme* scheme = schemes->Get(0);
    const struct {
        const char* what;
        void (*odd)(GAME::MatchRules&);
        void (*usual)(GAME::MatchRules&);
        bool sameHash;  // the arena keeps the raw ring count, so only the play is compared there
    } cases[] = {
        {"start position 7 is 2", [](GAME::MatchRules& r) { r.startPosition = 7; },
         [](GAME::MatchRules& r) { r.startPosition = 2; }, true},
        {"start position -3 is 2", [](GAME::MatchRules& r) { r.startPosition = -3; },
         [](GAME::MatchRules& r) { r.startPosition = 2; }, true},
        {"negative clock is no clock", [](GAME::MatchRules& r) { r.matchTime = -40; },
         [](GAME::MatchRules& r) { r.matchTime = 0; }, true},
        {"99 hurry rings fill the area as 6 do",
         [](GAME::MatchRules& r) {
             r.matchTime = 60;
             r.hurryRings = 99;
         },
         [](GAME::MatchRules& r) {
             r.matchTime = 60;
             r.hurryRings = 6;
         },
         false},
    };
    // Each case's odd match, then its usual one.
    std::vector<MatchSetup> setups;
    for (const auto& c : cases) {
        GAME::MatchRules odd, usual;
        c.odd(odd);
        c.usual(usual);
        setups.push_back({scheme, odd, 4, 4242, 2});
        setups.push_back({scheme, usual, 4, 4242, 2});
    }
    const std::vector<MatchResult> results = PlayMatches(setups);
    auto next = results.begin();
    for (const auto& c : cases) {
        const MatchResult& a = *next++;
        const MatchResult& b = *next++;
        ASSERT_TRUE(a.started) << c.what;
        EXPECT_EQ(a.stuck, b.stuck) << c.what;
        ASSERT_EQ(a.rounds.size(), b.rounds.size()) << c.what;
        for (size_t r = 0; r < a.rounds.size(); ++r) {
            EXPECT_EQ(a.rounds[r].frames, b.rounds[r].frames) << c.what;
            EXPECT_EQ(a.rounds[r].winner, b.rounds[r].winner) << c.what;
            EXPECT_EQ(a.rounds[r].end, b.rounds[r].end) << c.what;
        }
        if (c.sameHash) {
            EXPECT_EQ(a.hash, b.hash) << c.what;
        }
    }
    // A scheme index past the list gives no scheme, and no match.
    EXPECT_EQ(schemes->Get(schemes->Count()), nullptr);
    EXPECT_FALSE(PlayMatch(nullptr, GAME::MatchRules(), 4, 1, 1).started);
}

// Schemes at the edges of the format still give matches that end.
TEST(OddSchemes, PlayWithoutFailure) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"no start positions",
         "-B,80\n-R,0,:::::::::::::::\n-R,1,:#:#:#:#:#:#:#:\n-R,2,:::::::::::::::\n-R,3,:#:#:#:#:#:#:#:\n"
         "-R,4,:::::::::::::::\n-R,5,:#:#:#:#:#:#:#:\n-R,6,:::::::::::::::\n"},
        {"every brick taken by exact overrides",
         "-B,100\n-R,0,...:::::::::...\n-R,1,.#.#.#.#.#.#.#.\n-R,2,:::::::::::::::\n"
         "-S,0,0,0\n-S,1,14,10\n-S,2,14,0\n-S,3,0,10\n-S,4,6,0\n-S,5,8,10\n-S,6,0,4\n-S,7,14,6\n-S,8,6,4\n-S,9,8,6\n"
         "-P,0,0,1,20,0\n-P,1,0,1,20,0\n-P,4,0,1,20,0\n"},
        {"all thirteen kinds overridden",
         "-B,90\n-R,0,..:::::::::::..\n-R,1,.#:#:#:#:#:#:#.\n-R,2,:::::::::::::::\n-R,3,:#:#:#:#:#:#:#:\n"
         "-R,4,:::::::::::::::\n-R,5,:#:#:#:#:#:#:#:\n-R,6,:::::::::::::::\n-R,7,:#:#:#:#:#:#:#:\n"
         "-R,8,:::::::::::::::\n-R,9,.#:#:#:#:#:#:#.\n-R,10,..:::::::::::..\n"
         "-S,0,0,0\n-S,1,14,10\n-S,2,14,0\n-S,3,0,10\n-S,4,0,1\n-S,5,14,9\n-S,6,1,0\n-S,7,13,10\n-S,8,13,0\n-S,9,1,10\n"
         "-P,0,1,1,-3,0\n-P,1,1,1,-3,0\n-P,2,0,1,0,1\n-P,3,0,1,2,0\n-P,4,0,1,-2,0\n-P,5,0,1,1,0\n-P,6,0,1,0,0\n"
         "-P,7,0,1,0,0\n-P,8,0,1,0,0\n-P,9,0,1,1,0\n-P,10,0,1,0,0\n-P,11,0,1,0,0\n-P,12,0,1,5,0\n"},
    };
    std::vector<GAME::Scheme> schemes(sizeof cases / sizeof cases[0]);
    std::vector<MatchSetup> setups;
    for (size_t k = 0; k < schemes.size(); ++k) {
        schemes[k].Parse(cases[k].text);
        for (int players = 2; players <= 10; players += 4) {
            GAME::MatchRules rules;
            rules.matchTime = 60;
            rules.gamesToWin = 1;
            setups.push_back({&schemes[k], rules, players, 17u + static_cast<uint32_t>(players), 3});
        }
    }
    const std::vector<MatchResult> results = PlayMatches(setups);
    auto next = results.begin();
    for (const auto& c : cases) {
        for (int players = 2; players <= 10; players += 4) {
            const MatchResult& m = *next++;
            ASSERT_TRUE(m.started) << c.what;
            EXPECT_FALSE(m.stuck) << c.what << " with " << players;
            EXPECT_FALSE(m.rounds.empty()) << c.what << " with " << players;
        }
    }
}

}  // namespace

namespace {

// Without a clock a round ends only when the players end it. On every scheme
// of the free data set, with two and four players and three seeds, no round
// may stall while two living players could still meet (a scheme whose walls
// keep them apart may stall; that is the scheme's doing). A test per player
// count and seed, each over every scheme.
struct StallSweep {
    int players;
    uint32_t seed;
};

void PrintTo(const StallSweep& p, std::ostream* os) { *os << p.players << "PlayersSeed" << p.seed; }

class ComputerMatchesWithoutAClock : public ComputerMatches, public ::testing::WithParamInterface<StallSweep> {};

TEST_P(ComputerMatchesWithoutAClock, NoRoundStallsWherePlayersCanMeet) {
    const StallSweep sweep = GetParam();
    // Five minutes of game time per round: a round still going then is stuck.
    const int32_t frameCap = 300 * GAME::MatchRunner::kFramesPerSecond;
    struct Game {
        bool played = false;
        AiFigures::Counts counts;
    };
    std::vector<Game> games(schemes->Count());
    simtest::ForEachInParallel(games.size(), [&](size_t s) {
        GAME::MatchRules rules;
        rules.matchTime = 0;
        rules.gamesToWin = 2;
        // A round start writes into its scheme: every match has a copy of its own.
        GAME::Scheme scheme(*schemes->Get(static_cast<uint32_t>(s)));
        games[s].played = AiFigures::PlayMatch(&scheme, rules, sweep.players, sweep.seed, 4, frameCap, games[s].counts);
    });
    int32_t rounds = 0, apart = 0;
    for (uint32_t s = 0; s < schemes->Count(); ++s) {
        const AiFigures::Counts& c = games[s].counts;
        ASSERT_TRUE(games[s].played) << schemes->Get(s)->fileName.CStr();
        rounds += c.rounds;
        apart += c.stalledApart;
        EXPECT_EQ(c.stalled - c.stalledApart, 0)
            << schemes->Get(s)->fileName.CStr() << " with " << sweep.players << " players, seed " << sweep.seed
            << ": a round stalled with players who can reach each other";
    }
    EXPECT_GT(rounds, static_cast<int32_t>(schemes->Count())) << "every match plays at least one round";
    std::printf("rounds without a clock: %d, stalled behind walls: %d\n", rounds, apart);
}

INSTANTIATE_TEST_SUITE_P(PlayersAndSeed, ComputerMatchesWithoutAClock,
                         ::testing::Values(StallSweep{2, 1}, StallSweep{2, 2}, StallSweep{2, 3}, StallSweep{4, 1},
                                           StallSweep{4, 2}, StallSweep{4, 3}));

// The stall check's own judgement: players in one open arena can meet, a
// solid wall between them keeps them apart, bricks do not.
TEST(StallCheck, TellsWallsFromBricks) {
    const struct {
        const char* what;
        const char* middle;  // the row of the scheme's middle column, top to bottom
        bool meet;
    } cases[] = {
        {"open", "...........", true},
        {"solid wall", "###########", false},
        {"bricks", ":::::::::::", true},
    };
    for (const auto& c : cases) {
        std::string text = "-B,0\n";
        for (int r = 0; r < 11; ++r) {
            std::string row(15, '.');
            row[7] = c.middle[r];
            text += "-R," + std::to_string(r) + "," + row + "\n";
        }
        text += "-S,0,0,5\n-S,1,14,5\n";
        GAME::Scheme scheme;
        scheme.Parse(text.c_str());
        GAME::MatchRules rules;
        rules.matchTime = 0;
        AiFigures::Counts counts;
        // One second of play, then the judgement on the frame cap.
        ASSERT_TRUE(AiFigures::PlayMatch(&scheme, rules, 2, 5, 1, 60, counts)) << c.what;
        if (counts.stalled == 1) {
            EXPECT_EQ(counts.stalledApart, c.meet ? 0 : 1) << c.what;
        } else {
            ADD_FAILURE() << c.what << ": the round should still be going after a second";
        }
    }
}

}  // namespace
