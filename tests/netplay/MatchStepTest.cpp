// The lock-step of a round in one process: a host and a client session over
// loopback, each with its own match, players, sound slots and generator,
// pumped in turn (the host's frame, then the client's), so no receive waits
// for a message that is not on its way.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <vector>

#include "engine/core/RandomGenerator.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"
#include "game/match/MatchRollback.h"
#include "game/match/MatchRules.h"
#include "game/match/Players.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"
#include "game/net/NetworkGame.h"
#include "game/net/NetworkMatchStep.h"

namespace {

using GAME::MatchPhase;
using Orvel::Fixed;

const Fixed kStep = Fixed::FromRaw(Fixed::kOne / 60);

// Plain worlds; the first `failures` loads fail (as a world file that cannot
// be read yet would).
class Worlds : public GAME::WorldSource {
public:
    bool LoadWorld(int32_t, GAME::WorldInfo& out) override {
        ++loads;
        if (failures > 0) {
            --failures;
            return false;
        }
        out.flags = 0;
        out.arrowVariant = 0;
        GAME::AnimTiming::MakeDefaultBrick(out.brickBreak);
        return true;
    }
    int failures = 0;
    int loads = 0;
};

// Every frame the same held direction and, now and then, a bomb.
class Listener : public GAME::NetworkGameListener {
public:
    void SwitchToState(int32_t id) override { switches.push_back(id); }
    GAME::ProfileInput ReadProfileInput(int32_t) override {
        GAME::ProfileInput in;
        in.bits = direction | ((++reads % 40) == 0 ? GAME::InputPrimary : 0);
        return in;
    }
    void StateIds(int32_t& c, int32_t& s, int32_t& n) const override {
        c = current;
        s = n = -1;
    }
    int32_t current = GAME::StateInGame;
    int32_t direction = GAME::InputRight;
    int reads = 0;
    std::vector<int32_t> switches;
};

// One machine: its session and its own match.
struct Machine {
    explicit Machine(int32_t direction) : match(players, rng, sfx, timing, worlds), step(session, match, rng) {
        GAME::AnimTiming::MakeDefaults(timing);
        listener.direction = direction;
        session.SetListener(&listener);
        step.SetObserver(&hashes);
    }
    ~Machine() { session.SetListener(nullptr); }

    struct Hashes : GAME::NetworkMatchStep::Observer {
        void AfterFrame(int32_t round, int32_t frame, uint64_t hash) override { seen.push_back({round, frame, hash}); }
        struct Seen {
            int32_t round, frame;
            uint64_t hash;
            bool operator==(const Seen& o) const { return round == o.round && frame == o.frame && hash == o.hash; }
        };
        std::vector<Seen> seen;
    };

    GAME::NetworkGame session;
    Listener listener;
    Orvel::RandomGenerator rng{1};
    GAME::Players players;
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    Worlds worlds;
    GAME::Match match;
    GAME::NetworkMatchStep step;
    Hashes hashes;
};

// A small open arena with the ten start positions of the level files.
GAME::Scheme MakeScheme() {
    GAME::Scheme scheme;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 15; ++x)
            scheme.cells[y * 15 + x].kind =
                static_cast<uint8_t>((x % 2 && y % 2) ? GAME::FieldKind::Solid : GAME::FieldKind::Brick);
    scheme.brickDensity = 60;
    scheme.CountBricks();
    const GAME::SchemeStart starts[10] = {{0, 0},  {14, 10}, {14, 0}, {0, 10}, {6, 0},
                                          {8, 10}, {0, 4},   {14, 6}, {6, 4},  {8, 6}};
    for (int i = 0; i < 10; ++i) scheme.startPositions[i] = starts[i];
    return scheme;
}

// The two machines are pumped in turn on one thread, host first; the rounds
// are stop-and-wait unless a test pipelines them (then the client must not be
// asked to wait for frames the host has not sent yet).
class MatchStep : public ::testing::Test {
protected:
    void SetUp() override {
        host.session.SetPipelining(pipelined);
        host.session.SetPrediction(predicted);
        ASSERT_TRUE(host.session.Open(true, 0, "Detonaut", "", "", "host"));
        ASSERT_TRUE(client.session.Open(false, host.session.Port(), "Detonaut", "127.0.0.1", "", "client"));
        for (int i = 0; i < 500 && !client.session.IsConnected(); ++i) {
            host.session.AcceptClients(GAME::NetworkGame::kMaxClients);
            client.session.ConnectToHost();
        }
        ASSERT_TRUE(client.session.IsConnected());
        client.session.Flush();  // the hello
        // The host takes the connection, then its hello, however long loopback takes.
        const uint64_t end = Orvel::Socket::NowMs() + 60000;
        while (host.session.ClientCount() == 0 && Orvel::Socket::NowMs() < end) {
            host.session.AcceptClients(GAME::NetworkGame::kMaxClients);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(host.session.ClientCount(), 1u);
        // The slots: 0 the host's, 1 the client's; the client learns them
        // from the colour selection's message.
        host.listener.current = GAME::StateColorSelect;  // where claims are taken
        host.session.ClaimSlot(0, 0, "h");
        client.session.ClaimSlot(1, 0, "c");
        client.session.Flush();
        for (int i = 0; i < 200 && host.session.Slot(1).IsFree(); ++i) {
            host.session.ReceiveAll();
            GAME::NetworkTransport& t = host.session.Transport();
            if (host.session.Slot(1).IsFree()) t.Readable(t.Client(0), 10);
        }
        host.listener.current = GAME::StateInGame;
        ASSERT_FALSE(host.session.Slot(1).IsFree());
        host.session.SendStateData(GAME::StateColorSelect, -1, -1);
        host.session.Flush();
        ClientReceives();
        ASSERT_EQ(client.session.SlotMode(1), static_cast<int32_t>(GAME::PlayerMode::Human));

        scheme = MakeScheme();
        for (Machine* m : {&host, &client}) {
            GAME::MatchRules rules;
            rules.matchTime = 0;
            GAME::ApplyNetworkModes(m->session, rules);
            EXPECT_EQ(rules.playerModes[0], static_cast<int32_t>(GAME::PlayerMode::Human));
            EXPECT_EQ(rules.playerModes[1], static_cast<int32_t>(GAME::PlayerMode::Human));
            EXPECT_EQ(rules.playerModes[2], static_cast<int32_t>(GAME::PlayerMode::Off));
            ASSERT_TRUE(m->match.Begin(rules, &scheme));
        }
    }

    void ClientReceives() {
        ASSERT_TRUE(client.session.IsConnected());
        client.session.ReceiveAll();  // the host has flushed: a message is there
        client.session.Flush();
    }
    // The host's part of a display frame: answers in, its work, its message out.
    void HostFrame(Fixed step) {
        host.session.ReceiveAll();
        if (host.match.Phase() == MatchPhase::StartRound)
            host.step.BeginRound();
        else
            host.step.Frame(step);
        host.session.Flush();
    }
    // The client's: the host's messages in (and answered), its work.
    int ClientFrame() {
        ClientReceives();
        if (client.match.Phase() == MatchPhase::StartRound) {
            client.step.BeginRound();
            return 0;
        }
        return client.step.Frame(Fixed());
    }

    Machine host{GAME::InputRight};
    Machine client{GAME::InputUp};
    GAME::Scheme scheme;
    bool pipelined = false;
    bool predicted = false;
};

class PipelinedMatchStep : public MatchStep {
protected:
    PipelinedMatchStep() { pipelined = true; }
};

class PredictedMatchStep : public MatchStep {
protected:
    PredictedMatchStep() { pipelined = predicted = true; }
};

TEST_F(MatchStep, EveryMachineSimulatesTheSameFramesAfterTheReseedingFrame) {
    HostFrame(kStep);  // the round starts (world, seed)
    EXPECT_TRUE(host.step.StartPending());
    ClientFrame();
    EXPECT_TRUE(client.step.StartPending());
    EXPECT_EQ(client.match.Phase(), MatchPhase::Playing);
    const GAME::GridPosition start0 = host.players[0].position, start1 = host.players[1].position;
    // The start frame only re-seeds, on both sides.
    HostFrame(kStep);
    EXPECT_EQ(host.step.FramesInRound(), 0);
    EXPECT_FALSE(host.step.StartPending());
    EXPECT_EQ(client.step.Frame(Fixed()), 0);
    // Played frames, with a step of 0 among them (counted nowhere).
    for (int i = 0; i < 60; ++i) {
        HostFrame(i == 20 ? Fixed() : kStep);
        ClientFrame();
    }
    EXPECT_EQ(host.step.FramesInRound(), 59);
    EXPECT_EQ(client.step.FramesInRound(), 59);
    EXPECT_EQ(client.hashes.seen, host.hashes.seen);
    ASSERT_EQ(host.hashes.seen.size(), 59u);
    EXPECT_EQ(host.hashes.seen.front().frame, 1);
    EXPECT_EQ(host.hashes.seen.front().round, 1);
    EXPECT_FALSE(client.step.OutOfStep());
    // The inputs reached the match on both machines: the host's player went
    // right, the client's up (the client's inputs a frame later, the same
    // frame everywhere).
    for (Machine* m : {&host, &client}) {
        EXPECT_NE(m->players[0].position.x, start0.x);
        EXPECT_EQ(m->players[0].position.y, start0.y);
        EXPECT_NE(m->players[1].position.y, start1.y);
        EXPECT_EQ(m->players[1].position.x, start1.x);
    }
}

TEST_F(MatchStep, ClientSimulatesEveryFrameItHasInOrder) {
    HostFrame(kStep);
    ClientFrame();
    HostFrame(kStep);
    client.step.Frame(Fixed());
    // A client answers a frame as it arrives, before simulating it, so the
    // host goes on and several frames wait by the time the client simulates.
    for (int i = 0; i < 3; ++i) {
        HostFrame(kStep);
        ClientReceives();
    }
    EXPECT_EQ(host.step.FramesInRound(), 3);
    EXPECT_EQ(client.session.QueuedFrames(), 3u);
    EXPECT_EQ(client.step.Frame(Fixed()), 3);
    EXPECT_EQ(client.session.QueuedFrames(), 0u);
    EXPECT_EQ(client.hashes.seen, host.hashes.seen);
}

TEST_F(MatchStep, AWorldThatDoesNotLoadIsRetriedWithTheSameSeed) {
    host.worlds.failures = 2;
    client.worlds.failures = 3;
    HostFrame(kStep);  // the round start goes out; the world does not load
    EXPECT_EQ(host.match.Phase(), MatchPhase::StartRound);
    ClientReceives();
    // The client took the one round start and keeps trying with its seed.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(client.step.BeginRound());
        EXPECT_EQ(client.match.Phase(), MatchPhase::StartRound);
    }
    HostFrame(kStep);  // tried again without a new round start
    EXPECT_EQ(host.match.Phase(), MatchPhase::StartRound);
    HostFrame(kStep);  // the third try loads
    EXPECT_EQ(host.match.Phase(), MatchPhase::Playing);
    EXPECT_EQ(host.worlds.loads, 3);
    EXPECT_TRUE(client.step.BeginRound());
    EXPECT_EQ(client.session.QueuedFrames(), 0u) << "a second round start was sent";
    HostFrame(kStep);  // the start frame: nothing is sent
    EXPECT_EQ(client.step.Frame(Fixed()), 0);
    for (int i = 0; i < 30; ++i) {
        HostFrame(kStep);
        ClientFrame();
    }
    ASSERT_EQ(host.hashes.seen.size(), 30u);
    EXPECT_EQ(client.hashes.seen, host.hashes.seen);
}

// The host leaves the match a few frames into a round while the client lags:
// the client plays that round's frames before it follows, whether it had
// taken the round start or not.
class MatchStepCatchUp : public MatchStep, public ::testing::WithParamInterface<bool> {};

TEST_P(MatchStepCatchUp, BeginsTheRoundTheHostBeganAndPlaysItsFrames) {
    const bool startTaken = GetParam();
    HostFrame(kStep);  // the round start
    if (startTaken) {
        ClientFrame();
        EXPECT_TRUE(client.step.StartPending());
    } else {
        ClientReceives();
        EXPECT_EQ(client.match.Phase(), MatchPhase::StartRound);
    }
    HostFrame(kStep);  // the re-seeding frame
    for (int i = 0; i < 5; ++i) {
        HostFrame(kStep);
        ClientReceives();  // answered, not played
    }
    EXPECT_EQ(client.step.CatchUp(), 5);
    EXPECT_EQ(client.step.FramesInRound(), 5);
    EXPECT_EQ(client.session.QueuedFrames(), 0u);
    ASSERT_EQ(host.hashes.seen.size(), 5u);
    EXPECT_EQ(client.hashes.seen, host.hashes.seen);
    EXPECT_EQ(client.step.CatchUp(), 0) << "nothing is left to play";
}

INSTANTIATE_TEST_SUITE_P(Client, MatchStepCatchUp, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "StartTaken" : "StartNotTaken");
                         });

// Pipelined: the host goes on without answers; the client keeps a few frames
// in hand, plays one per display frame and all it holds beyond them besides
// (a display slower than the host's frames never falls further behind), all
// of them when told to catch up, and every machine simulates the same frames.
TEST_F(PipelinedMatchStep, ClientPlaysFromItsJitterBufferAndStaysInStep) {
    HostFrame(kStep);  // the round start with the frame mode
    ClientFrame();
    ASSERT_TRUE(host.session.Pipelined());
    ASSERT_TRUE(client.session.Pipelined());
    HostFrame(kStep);  // the re-seeding frame sends nothing
    EXPECT_EQ(client.step.Frame(Fixed()), 0);
    const size_t jitter = GAME::NetworkGame::kJitterFrames;
    // The host is ten frames ahead before the client looks: nobody waited.
    for (int i = 0; i < 10; ++i) HostFrame(kStep);
    // (A host waiting for answers would have dropped the silent client.)
    EXPECT_EQ(host.session.ClientCount(), 1u);
    // Everything sent is there to read (loopback); the client takes it in one
    // receive and plays all but what it keeps in hand after a display frame.
    client.session.ReceiveAll();
    client.session.Flush();
    EXPECT_EQ(client.session.PlayableFrames(), 10u);
    EXPECT_EQ(client.step.Frame(Fixed()), static_cast<int>(10 - (jitter - 1)));
    EXPECT_EQ(client.session.PlayableFrames(), jitter - 1);
    // A display half as fast as the host: two frames come for each display
    // frame, and both are played.
    for (int i = 0; i < 5; ++i) {
        HostFrame(kStep);
        HostFrame(kStep);
        client.session.ReceiveAll();
        client.session.Flush();
        EXPECT_EQ(client.session.PlayableFrames(), jitter + 1);
        EXPECT_EQ(client.step.Frame(Fixed()), 2);
    }
    EXPECT_EQ(client.session.PlayableFrames(), jitter - 1);
    // Told to catch up (the host left the round), it plays all it holds.
    EXPECT_EQ(client.step.CatchUp(), static_cast<int>(jitter - 1));
    EXPECT_EQ(client.session.PlayableFrames(), 0u);
    // The client's answers reached the host (frames taken and inputs), so
    // its player moved on every machine alike.
    for (int i = 0; i < 15; ++i) {
        // A client with less than its buffer waits for the host: the host
        // sends a buffer's worth first, and the client plays it.
        for (size_t k = 0; k < jitter; ++k) HostFrame(kStep);
        ClientReceives();
        for (size_t k = 0; k < jitter; ++k) EXPECT_EQ(client.step.Frame(Fixed()), 1);
    }
    EXPECT_EQ(client.hashes.seen, host.hashes.seen);
    EXPECT_FALSE(client.step.OutOfStep());
    EXPECT_EQ(host.players[1].position.y, client.players[1].position.y);
}

// Predicted: the client plays ahead of the host's frames with its own
// player's input at once and guesses the host's; every guess the host's
// frames prove wrong is undone and played again, so the confirmed frames
// are the host's, and when the host leaves the round the client ends on the
// host's state exactly.
TEST_F(PredictedMatchStep, OwnInputsShowAtOnceAndTheHostsFramesWin) {
    // The host as the screens run it: nobody watches its every frame, and
    // it sends a hash every 10 frames, which the client compares.
    host.step.SetObserver(nullptr);
    host.session.SetHashInterval(10);
    client.session.SetHashInterval(10);
    HostFrame(kStep);  // the round start with the frame mode
    ClientFrame();
    ASSERT_TRUE(host.session.Predicted());
    ASSERT_TRUE(client.session.Predicted());
    HostFrame(kStep);  // the re-seeding frame
    EXPECT_EQ(client.step.Frame(Fixed()), 0);
    EXPECT_TRUE(client.step.Predicting());
    const int32_t directions[] = {GAME::InputUp, GAME::InputLeft, GAME::InputDown, GAME::InputRight};
    for (int i = 0; i < 240; ++i) {
        // Both players change direction every few frames, each on its own beat.
        host.listener.direction = directions[(i / 5) % 4];
        client.listener.direction = directions[(i / 7 + 1) % 4];
        HostFrame(kStep);
        ClientFrame();
        // The client's own player moves in the frame that read its input.
        EXPECT_GE(client.step.Rollback()->PresentFrame(), client.step.FramesInRound()) << i;
    }
    ASSERT_EQ(client.step.ShownPhase(), MatchPhase::Playing);
    const GAME::MatchRollback::Counts& counts = client.step.Rollback()->Figures();
    EXPECT_GT(counts.rollbacks, 0u) << "the host's turns were guessed wrong now and then";
    EXPECT_LE(counts.largestResimulation, GAME::MatchRollback::kMaxPredictedFrames);
    // Every machine shows its own player's changes in the frame that read them.
    for (Machine* m : {&host, &client}) {
        EXPECT_GT(m->session.OwnInputShown().count, 10u);
        EXPECT_EQ(m->session.OwnInputShown().max, 1u);
    }
    // The client's inputs came in time and were played in the frames they
    // were meant for.
    EXPECT_GT(host.session.TaggedInputs().onTime, 200u);
    EXPECT_EQ(host.session.TaggedInputs().late, 0u);
    // The confirmed frames are the host's: the hashes the host sent matched.
    ASSERT_GT(client.hashes.seen.size(), 200u);
    EXPECT_FALSE(client.step.OutOfStep());
    EXPECT_EQ(client.session.DesyncFrame(), -1);
    // The host leaves the round: the client takes what is left and drops its guesses.
    client.session.ReceiveAll();
    client.step.CatchUp();
    EXPECT_FALSE(client.step.Predicting());
    EXPECT_EQ(client.step.FramesInRound(), host.step.FramesInRound());
    EXPECT_EQ(client.match.StateHash(), host.match.StateHash());
}

// Nothing final is shown and taken back: a client's screen shows a player
// dead, a score or the round's end only as the host's frames have them, while
// its present runs ahead. The client's player stands on its own bomb and
// dies; the host's player wins the round.
TEST_F(PredictedMatchStep, DeathsScoresAndTheRoundsEndShowOnlyOnceConfirmed) {
    host.listener.direction = 0;
    client.listener.direction = 0;
    HostFrame(kStep);
    ClientFrame();
    HostFrame(kStep);
    EXPECT_EQ(client.step.Frame(Fixed()), 0);
    ASSERT_TRUE(client.step.Predicting());
    struct Truth {
        bool dead[2];
        int32_t kills[2], wins[2];
    };
    std::vector<Truth> truth(1, Truth{{false, false}, {0, 0}, {0, 0}});  // by the host's frame
    int32_t heldFrames = 0, hostEnd = 0;
    for (int i = 0; i < 3000 && client.step.ShownPhase() == MatchPhase::Playing; ++i) {
        if (host.match.Phase() == MatchPhase::Playing) {
            HostFrame(kStep);
            Truth t;
            for (int p = 0; p < 2; ++p) {
                t.dead[p] = host.players[p].IsDead();
                t.kills[p] = host.players[p].kills;
                t.wins[p] = host.players[p].wins;
            }
            truth.resize(static_cast<size_t>(host.step.FramesInRound()) + 1, t);
            if (host.match.Phase() != MatchPhase::Playing) hostEnd = host.step.FramesInRound();
        }
        ClientFrame();
        const int32_t confirmed = client.step.FramesInRound();
        ASSERT_LT(static_cast<size_t>(confirmed), truth.size());
        const Truth& then = truth[static_cast<size_t>(confirmed)];
        const GAME::ShownFigures* shown = client.step.Shown();
        for (int p = 0; p < 2; ++p) {
            const bool held = shown && shown->held[p];
            heldFrames += held ? 1 : 0;
            const bool shownDead = client.players[p].IsDead() && !held;
            EXPECT_EQ(shownDead, then.dead[p]) << "player " << p << " at the host's frame " << confirmed;
            const bool confirmedScores = shown && shown->confirmed;
            const int32_t kills = confirmedScores ? shown->confirmed->players[p].kills : client.players[p].kills;
            const int32_t wins = confirmedScores ? shown->confirmed->players[p].wins : client.players[p].wins;
            EXPECT_EQ(kills, then.kills[p]) << "player " << p << " at the host's frame " << confirmed;
            EXPECT_EQ(wins, then.wins[p]) << "player " << p << " at the host's frame " << confirmed;
        }
        if (client.step.ShownPhase() != MatchPhase::Playing) {
            // The round's end is shown once its last frame is confirmed.
            EXPECT_EQ(confirmed, hostEnd);
        }
    }
    ASSERT_GT(hostEnd, 0) << "nobody died";
    EXPECT_EQ(client.step.ShownPhase(), host.match.Phase());
    EXPECT_TRUE(client.players[1].IsDead());
    EXPECT_GT(heldFrames, 0) << "the death was never ahead of the host's frames";
}

}  // namespace
