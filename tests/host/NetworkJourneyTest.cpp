// Two people on two computers (two copies of the real program, each with its
// own window, under Xvfb, keys pressed with xdotool) play over the network:
// Ann hosts a game by name through the game-server list service, Bob joins
// it by that name, both take a player slot, Ann starts the match, each moves
// their own player and the other's screen shows the same positions; Ann's
// Escape brings both back to the level selection. Once directly, once with
// Bob's connection through a relay that holds each way for 75 ± 10 ms (their
// rounds are predicted, and must come out the same). Either way each player's
// own figure answers the key on that player's own screen at once: in the
// frame that read the key or the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/Socket.h"
#include "game/match/MatchRollback.h"
#include "game/match/MatchRules.h"
#include "game/match/MatchTypes.h"
#include "host/GameProcess.h"
#include "netplay/DelayProxy.h"
#include "netplay/PeerProcess.h"
#include "support/ListServers.h"

using fixtures::FirstOutputLine;
using program_test::Game;
using program_test::LogLine;
using program_test::Press;
using program_test::SettledPositions;
using program_test::WaitReady;
using testassets::FreeDataFolder;

namespace {

// Both games run their clocks this many times faster (the frames are the
// same, their waits shorter).
constexpr int kTimeScale = 4;

// Waits until the log shows the screen, whatever message it shows.
testing::AssertionResult WaitScreen(Game& game, int state, LogLine* found = nullptr) {
    return program_test::WaitScreen(game, state, -2, found);
}

// Types a text into a field of the menu and ends the editing.
testing::AssertionResult TypeField(Game& game, const char* text) {
    testing::AssertionResult r = Press(game, "Return");
    if (r) r = program_test::TypeText(game, text);
    if (r) r = Press(game, "Return");
    return r;
}

// Walks a player: holds an arrow key for 0.4 s of the game's time. On the
// walker's own screen, `answered` becomes the frames from the first that
// read the key to the first that shows its figure `player` moved (-1: it
// did not move, a wall in the way).
testing::AssertionResult Walk(Game& game, const char* key, int player, long& answered) {
    static const struct {
        const char* key;
        int bit;
    } kArrows[] = {{"Up", program_test::kUp},
                   {"Down", program_test::kDown},
                   {"Left", program_test::kLeft},
                   {"Right", program_test::kRight}};
    int bit = 0;
    for (const auto& a : kArrows)
        if (!std::strcmp(a.key, key)) bit = a.bit;
    if (bit == 0) return testing::AssertionFailure() << key << " is not an arrow key";
    auto held = [&](const LogLine& l) { return l.bits[0] >= 0 && (l.bits[0] & bit) != 0; };
    answered = -1;
    game.KeyDown(key);
    LogLine down;
    bool ok = game.WaitFor(held, &down) && down.pos;
    ok = ok && game.WaitFor([&](const LogLine& l) {
        if (answered < 0 && l.pos && (l.x[player] != down.x[player] || l.y[player] != down.y[player]))
            answered = l.frame - down.frame;
        return l.gameSeconds >= down.gameSeconds + 0.4;
    });
    game.KeyUp(key);
    ok = ok && game.WaitFor([&](const LogLine& l) { return !held(l); });
    if (ok) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "holding " << key << " did not reach the player" << game.Report();
}

// The end of a game's input log, for a failure's message.
std::string LastLines(const Game& game) {
    // The frames where a key did something, and the last one.
    const std::string text = fixtures::ReadText(game.LogPath());
    std::string out;
    size_t pos = 0;
    std::string last;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) break;
        const std::string line = text.substr(pos, nl - pos);
        if (line.find("nav=0 ") == std::string::npos) out += line + "\n";
        last = line;
        pos = nl + 1;
    }
    return out + last;
}

std::string SettingsFor(int listPort, int gamePort) {
    return "<settings><fullscreen value=\"0\"/><gameserver value=\"http://127.0.0.1:" + std::to_string(listPort) +
           "/orvelgameserver.php\"/><network_port value=\"" + std::to_string(gamePort) +
           "\"/><match_time value=\"600\"/><language value=\"en\"/></settings>";
}

}  // namespace

namespace {

struct Way {
    const char* name;
    int oneWayMs, jitterMs;  // 0: Bob connects to Ann directly
};

class NetworkJourney : public ::testing::TestWithParam<Way> {};

// The host's game port (free when picked), and the port a joining player
// dials: the game's, or a relay's that holds each way for the way's delay.
struct Route {
    int gamePort = 0;
    std::unique_ptr<netplay::DelayProxy> relay;
    int JoinPort() const { return relay ? relay->Port() : gamePort; }
};

testing::AssertionResult MakeRoute(const Way& way, Route& out) {
    {
        Orvel::Socket probe;
        if (!probe.Listen(0)) return testing::AssertionFailure() << "no free port";
        out.gamePort = probe.LocalPort();
    }
    if (way.oneWayMs > 0) {
        out.relay = std::make_unique<netplay::DelayProxy>(out.gamePort, way.oneWayMs, way.jitterMs);
        if (out.relay->Port() <= 0) return testing::AssertionFailure() << "the relay did not start";
    }
    return testing::AssertionSuccess();
}

// The game starts, its intro is skipped, and its main menu takes keys.
testing::AssertionResult SkipIntro(Game& game) {
    game.Start();
    if (!game.Focus()) return testing::AssertionFailure() << "no window" << game.Report();
    testing::AssertionResult r = WaitScreen(game, GAME::StateIntro);
    if (r) r = WaitReady(game);
    if (r) r = Press(game, "Return");
    if (r) r = WaitScreen(game, GAME::StateMenu);
    if (r) r = WaitReady(game);
    return r;
}

// The game starts, its intro is skipped, and its player joins a game at an
// address (the port is the settings') from the join menu, as `nick`.
testing::AssertionResult JoinAddress(Game& game, const char* nick, const char* address) {
    testing::AssertionResult r = SkipIntro(game);
    if (r) r = Press(game, "Down", 2);
    if (r) r = Press(game, "Return");
    if (r) r = WaitScreen(game, GAME::StateJoinNetGame);
    if (r) r = WaitReady(game);
    if (r) r = TypeField(game, nick);
    if (r) r = Press(game, "Down");
    if (r) r = TypeField(game, address);
    if (r) r = Press(game, "Down", 2);
    if (r) r = Press(game, "Return");
    if (!r) r << LastLines(game);
    return r;
}

}  // namespace

TEST_P(NetworkJourney, AHostListedByNameAndAClientJoiningByThatNamePlayTogether) {
    if (FirstOutputLine({"sh", "-c", "command -v xdotool"}).empty()) GTEST_SKIP() << "xdotool is missing";
    ASSERT_FALSE(FreeDataFolder().empty()) << "the free data set could not be made";
    // Bob's port setting is the relay's: the list tells him Ann's address.
    Route route;
    ASSERT_TRUE(MakeRoute(GetParam(), route));
    Game ann("");
    listtest::ListServiceProgram list(DETONAUT_GAMESERVER_PROGRAM, ann.dir);
    ASSERT_GT(list.port, 0) << "the list service did not start";
    std::ofstream(ann.SettingsPath(), std::ios::binary) << SettingsFor(list.port, route.gamePort);
    Game bob(SettingsFor(list.port, route.JoinPort()));
    ann.timeScale = bob.timeScale = kTimeScale;

    // Each skips the intro, Ann first: Bob starts once Ann's game is listed,
    // so that his menu does not wait long enough to fall idle. Ann hosts
    // "Friday" with a password.
    ASSERT_TRUE(SkipIntro(ann)) << LastLines(ann);
    ASSERT_TRUE(Press(ann, "Down"));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateHostNetGame));
    ASSERT_TRUE(WaitReady(ann));
    ASSERT_TRUE(TypeField(ann, "Ann"));
    ASSERT_TRUE(Press(ann, "Down"));
    ASSERT_TRUE(TypeField(ann, "Friday"));
    ASSERT_TRUE(Press(ann, "Down"));
    ASSERT_TRUE(TypeField(ann, "pw"));
    ASSERT_TRUE(Press(ann, "Down", 3));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateNetLobby)) << LastLines(ann);

    // Bob joins "Friday" by its name.
    ASSERT_TRUE(SkipIntro(bob)) << LastLines(bob);
    ASSERT_TRUE(Press(bob, "Down", 2));
    ASSERT_TRUE(Press(bob, "Return"));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateJoinNetGame)) << LastLines(bob);
    ASSERT_TRUE(WaitReady(bob));
    ASSERT_TRUE(TypeField(bob, "Bob"));
    ASSERT_TRUE(Press(bob, "Down"));
    ASSERT_TRUE(TypeField(bob, "Friday"));
    ASSERT_TRUE(Press(bob, "Down", 2));
    ASSERT_TRUE(Press(bob, "Return"));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateNetLobby)) << LastLines(bob);

    // Ann leads both to the slot selection once her game knows Bob by name.
    ASSERT_TRUE(ann.WaitFor([](const LogLine& l) { return l.state == GAME::StateNetLobby && l.peers >= 1; }))
        << "Ann's game never heard Bob's name" << ann.Report();
    ASSERT_TRUE(WaitReady(ann));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateColorSelect));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateColorSelect));

    // Each takes a slot with the fire button: Ann the first, Bob the second.
    ASSERT_TRUE(WaitReady(ann));
    ASSERT_TRUE(Press(ann, "Control_L"));
    ASSERT_TRUE(WaitReady(bob));
    ASSERT_TRUE(Press(bob, "Down"));
    ASSERT_TRUE(Press(bob, "Control_L"));
    ASSERT_TRUE(ann.WaitFor([](const LogLine& l) { return l.slots >= 2; }))
        << "Ann's game does not know both slots taken" << ann.Report();
    // Continue (above the first slot, the list wraps to the host's actions).
    ASSERT_TRUE(Press(ann, "Up", 3));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateLevelSelect));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateLevelSelect));

    // Ann starts the match; both play it.
    ASSERT_TRUE(WaitReady(ann));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateInGame));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateInGame));
    LogLine annStart, bobStart;
    ASSERT_TRUE(SettledPositions(ann, annStart));
    ASSERT_TRUE(SettledPositions(bob, bobStart));
    EXPECT_EQ(annStart.x[0], bobStart.x[0]);
    EXPECT_EQ(annStart.y[0], bobStart.y[0]);
    EXPECT_EQ(annStart.x[1], bobStart.x[1]);
    EXPECT_EQ(annStart.y[1], bobStart.y[1]);

    // Each moves their own player; both screens agree on where everybody stands.
    // A walk there and back can end where it began, and a wall can stop one
    // direction, so each walk is judged on its own by where Ann's game sees the
    // walker stand after it: one of the four must have moved them.
    auto walkFour = [&](Game& walker, int player, std::initializer_list<const char*> keys) {
        LogLine before = annStart, after;
        for (const char* key : keys) {
            long answered = -1;
            testing::AssertionResult r = Walk(walker, key, player, answered);
            if (r) r = SettledPositions(ann, after);
            if (!r) return r;
            if (after.x[player] != before.x[player] || after.y[player] != before.y[player]) {
                // The walker's own screen showed the move at once, however far the host.
                if (answered < 0 || answered > 1)
                    return testing::AssertionFailure()
                           << "the own figure answered after " << answered << " frames" << walker.Report();
                return testing::AssertionSuccess();
            }
            before = after;
        }
        return testing::AssertionFailure() << "the player did not move" << ann.Report();
    };
    EXPECT_TRUE(walkFour(ann, 0, {"Right", "Left", "Down", "Up"})) << "Ann's walk";
    EXPECT_TRUE(walkFour(bob, 1, {"Left", "Right", "Up", "Down"})) << "Bob's walk";
    LogLine annEnd, bobEnd;
    ASSERT_TRUE(SettledPositions(ann, annEnd));
    ASSERT_TRUE(SettledPositions(bob, bobEnd));
    EXPECT_EQ(annEnd.x[0], bobEnd.x[0]);
    EXPECT_EQ(annEnd.y[0], bobEnd.y[0]);
    EXPECT_EQ(annEnd.x[1], bobEnd.x[1]);
    EXPECT_EQ(annEnd.y[1], bobEnd.y[1]);
    EXPECT_EQ(ann.Stderr().find("out of step"), std::string::npos) << ann.Stderr();
    EXPECT_EQ(bob.Stderr().find("out of step"), std::string::npos) << bob.Stderr();

    // Ann's Escape asks first (on her screen alone); her "Yes" brings both
    // back to the level selection.
    ASSERT_TRUE(Press(ann, "Escape"));
    ASSERT_TRUE(Press(ann, "Up"));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateLevelSelect));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateLevelSelect));

    EXPECT_EQ(ann.Close(), 0);
    // Bob sees the host go and returns to the join menu.
    EXPECT_TRUE(WaitScreen(bob, GAME::StateJoinNetGame));
    EXPECT_EQ(bob.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, NetworkJourney, ::testing::Values(Way{"Direct", 0, 0}, Way{"ThroughALongWay", 75, 10}),
                         [](const ::testing::TestParamInfo<Way>& i) { return std::string(i.param.name); });

namespace {

// The names a screen shows for the ten slots, as the log writes them.
std::string SlotNames(std::initializer_list<const char*> taken) {
    std::string s;
    size_t n = 0;
    for (const char* name : taken) {
        s += std::string(name) + "|";
        ++n;
    }
    for (; n < GAME::MatchRules::kPlayers; ++n) s += "|";
    return s;
}

testing::AssertionResult WaitNames(Game& game, const std::string& names) {
    std::string last;
    if (game.WaitFor([&](const LogLine& l) {
            last = l.names;
            return l.names == names;
        }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the screen never showed the names '" << names << "' (last '" << last << "')"
                                       << game.Report();
}

// How long a client's own key took to show on its screen, from its frame log,
// and to come back from the host.
struct OwnDelay {
    long frames = -1;      // the client's frames from the one that sampled the key to the one that showed it
    long hostFrames = -1;  // the host's frames from its sampling to the host's frame that carried it back
    double seconds = -1.0;
};

// The client holds a key until its own player (slot `player`) is seen
// moving and the session counted the key's way back from the host, then
// lets go; false when it never moved (a wall on that side).
testing::AssertionResult MeasureOwnDelay(Game& client, const char* key, int bit, int player, OwnDelay& out) {
    client.KeyDown(key);
    LogLine sampled, shown;
    bool haveSample = false, moved = false, back = false;
    const bool ok = client.WaitFor([&](const LogLine& l) {
        if (!haveSample) {
            if (l.bits[0] < 0 || !(l.bits[0] & bit) || !l.pos) return false;
            sampled = l;
            haveSample = true;
            return false;
        }
        if (!moved && l.pos && (l.x[player] != sampled.x[player] || l.y[player] != sampled.y[player])) {
            moved = true;
            shown = l;
        }
        if (moved && l.ownCount > sampled.ownCount) {
            back = true;
            out.hostFrames = l.ownLast;
            return true;
        }
        return l.gameSeconds > sampled.gameSeconds + 2.0;  // it does not move that way
    });
    client.KeyUp(key);
    client.WaitFor([&](const LogLine& l) { return l.bits[0] >= 0 && !(l.bits[0] & bit); });
    if (!ok) return testing::AssertionFailure() << "the frames stopped" << client.Report();
    if (!moved) return testing::AssertionFailure() << key << " did not move the player";
    if (!back) return testing::AssertionFailure() << "the session did not count the key's way back" << client.Report();
    // The line of frame N is written before frame N's update: the move it
    // shows was drawn by the frame before.
    out.frames = shown.frame - 1 - sampled.frame;
    out.seconds = shown.t - sampled.t;
    return testing::AssertionSuccess();
}

}  // namespace

// Who is who on every machine: Ann hosts, Bob joins her by address, and both
// machines call each player by the nick they gave, in the lobby, on the slot
// selection, in the match and on its result; the victory headline names the
// winner. On the way, Bob's own key is timed on his own frame log, from the
// frame that sampled it to the frame that showed his player move. Once
// directly, once with Bob's connection through a relay that holds each way
// for 75 ± 10 ms.
class NetworkNames : public ::testing::TestWithParam<Way> {};

TEST_P(NetworkNames, EveryMachineCallsThePlayersByTheirNicks) {
    if (FirstOutputLine({"sh", "-c", "command -v xdotool"}).empty()) GTEST_SKIP() << "xdotool is missing";
    ASSERT_FALSE(FreeDataFolder().empty()) << "the free data set could not be made";
    Route route;
    ASSERT_TRUE(MakeRoute(GetParam(), route));
    // One round wins the match.
    auto settings = [](int port) {
        return "<settings><fullscreen value=\"0\"/><network_port value=\"" + std::to_string(port) +
               "\"/><games_to_win value=\"1\"/><match_time value=\"600\"/><get_ready value=\"0\"/>"
               "<language value=\"en\"/></settings>";
    };
    Game ann(settings(route.gamePort)), bob(settings(route.JoinPort()));

    // Ann hosts without the list (an empty game name).
    ASSERT_TRUE(SkipIntro(ann)) << LastLines(ann);
    ASSERT_TRUE(Press(ann, "Down"));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateHostNetGame));
    ASSERT_TRUE(WaitReady(ann));
    ASSERT_TRUE(TypeField(ann, "Ann"));
    ASSERT_TRUE(Press(ann, "Down", 5));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateNetLobby)) << LastLines(ann);

    // Bob joins her address.
    ASSERT_TRUE(JoinAddress(bob, "Bob", "127.0.0.1"));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateNetLobby)) << LastLines(bob);

    // The lobby: the host first.
    ASSERT_TRUE(WaitNames(ann, "Ann|Bob|"));
    ASSERT_TRUE(WaitNames(bob, "Ann|Bob|"));

    // Ann takes the first slot, Bob the second: each is called by the nick.
    ASSERT_TRUE(WaitReady(ann));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateColorSelect));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateColorSelect));
    ASSERT_TRUE(WaitReady(ann));
    ASSERT_TRUE(Press(ann, "Control_L"));
    ASSERT_TRUE(WaitReady(bob));
    ASSERT_TRUE(Press(bob, "Down"));
    ASSERT_TRUE(Press(bob, "Control_L"));
    const std::string both = SlotNames({"Ann", "Bob"});
    ASSERT_TRUE(WaitNames(ann, both));
    ASSERT_TRUE(WaitNames(bob, both));

    // The match: the top bar and the name tags call them so too.
    ASSERT_TRUE(Press(ann, "Up", 3));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateLevelSelect));
    ASSERT_TRUE(WaitReady(ann));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateInGame));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateInGame));
    ASSERT_TRUE(WaitNames(ann, both));
    ASSERT_TRUE(WaitNames(bob, both));

    // Bob's own key on Bob's screen.
    LogLine settled;
    ASSERT_TRUE(SettledPositions(bob, settled));
    OwnDelay delay;
    bool measured = false;
    for (const auto& k : {std::make_pair("Right", program_test::kRight), std::make_pair("Left", program_test::kLeft),
                          std::make_pair("Down", program_test::kDown), std::make_pair("Up", program_test::kUp)}) {
        if (MeasureOwnDelay(bob, k.first, k.second, 1, delay)) {
            measured = true;
            break;
        }
    }
    ASSERT_TRUE(measured) << "Bob's player never moved" << bob.Report();
    std::printf("Bob's own key on his screen: %ld of his frames, %.3f s; back from the host in %ld of its frames\n",
                delay.frames, delay.seconds, delay.hostFrames);
    // His own figure answers in the frame that read the key (the round is
    // predicted), or at the latest the next, however far the host.
    EXPECT_LE(delay.frames, 1);
    // The host played his key no later than his machine ran ahead of it.
    EXPECT_LE(delay.hostFrames, GAME::MatchRollback::kMaxPredictedFrames + 1);

    // Ann lays a bomb and stays on it: Bob wins the round, and with it the match.
    ASSERT_TRUE(Press(ann, "Control_L"));
    LogLine result;
    ASSERT_TRUE(program_test::WaitScreen(ann, GAME::StateInGame, GAME::StateResult, &result)) << LastLines(ann);
    ASSERT_TRUE(program_test::WaitScreen(bob, GAME::StateInGame, GAME::StateResult)) << LastLines(bob);
    ASSERT_TRUE(WaitNames(ann, both));
    ASSERT_TRUE(WaitNames(bob, both));
    // A result takes a key after two seconds.
    ASSERT_TRUE(ann.WaitFor([&](const LogLine& l) { return l.gameSeconds > result.gameSeconds + 2.5; }));
    ASSERT_TRUE(Press(ann, "Return"));
    ASSERT_TRUE(WaitScreen(ann, GAME::StateVictory)) << LastLines(ann);
    ASSERT_TRUE(WaitScreen(bob, GAME::StateVictory)) << LastLines(bob);
    for (Game* g : {&ann, &bob}) {
        LogLine shown;
        ASSERT_TRUE(g->WaitFor([](const LogLine& l) { return !l.headline.empty(); }, &shown));
        EXPECT_EQ(shown.headline, "Bob wins the match!");
        EXPECT_EQ(shown.names, both);
    }
    EXPECT_EQ(ann.Close(), 0);
    EXPECT_EQ(bob.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, NetworkNames, ::testing::Values(Way{"Direct", 0, 0}, Way{"ThroughALongWay", 75, 10}),
                         [](const ::testing::TestParamInfo<Way>& i) { return std::string(i.param.name); });

// The other players' figures on a client's screen through a long way: the
// host (headless here, its player steered by a script that turns every few
// frames) plays on, a window joins it through a relay that holds each way
// for 75 ± 10 ms and watches. Its round is predicted, so each turn of the
// host's player reaches it late and moves that figure at once in the
// match; on the screen the figure glides there, never jumping as far as the
// match's own position does.
TEST(NetworkGlide, AFigureCorrectedOnAClientsScreenGlidesToItsPlace) {
    if (FirstOutputLine({"sh", "-c", "command -v xdotool"}).empty()) GTEST_SKIP() << "xdotool is missing";
    const std::string data = FreeDataFolder();
    ASSERT_FALSE(data.empty()) << "the free data set could not be made";
    const std::string dir = fixtures::MakeTempFolder("glide");
    const std::string script = dir + "/inputs.txt";
    ASSERT_TRUE(netplay::WriteScript(script));
    netplay::Peer host(program_test::kProgram, dir, "host",
                       {"host", "--port", "0", "--slots", "0", "--inputs", script, "--data", data, "--fps", "60",
                        "--frames", "100000", "--games-to-win", "100", "--match-time", "600", "--wait", "20"});
    ASSERT_GT(host.Port(), 0) << host.Report();
    netplay::DelayProxy relay(host.Port(), 75, 10);
    ASSERT_GT(relay.Port(), 0);
    Game bob("<settings><fullscreen value=\"0\"/><network_port value=\"" + std::to_string(relay.Port()) +
             "\"/><language value=\"en\"/></settings>");
    ASSERT_TRUE(JoinAddress(bob, "Bob", "127.0.0.1"));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateColorSelect)) << LastLines(bob);
    ASSERT_TRUE(WaitReady(bob));
    ASSERT_TRUE(Press(bob, "Down"));
    ASSERT_TRUE(Press(bob, "Control_L"));
    ASSERT_TRUE(WaitScreen(bob, GAME::StateInGame)) << LastLines(bob) << host.Report();

    // Bob's frames while the host's player walks about: where the match has
    // that figure and where the screen draws it. A frame where a correction
    // came (the drawn figure's offset from its place in the match grew): the
    // drawn figure moves less there than the match's. Watched until a few
    // corrections came (the host's player may be boxed in by bricks a while,
    // until its bombs clear the way).
    int corrections = 0, glidingFrames = 0, frames = 0;
    LogLine a;
    ASSERT_TRUE(bob.WaitFor([&](const LogLine& b) {
        if (!b.pos || !b.drawn) return false;
        ++frames;
        if (a.drawn) {
            const int offA = std::max(std::abs(a.drawnX[0] - a.x[0]), std::abs(a.drawnY[0] - a.y[0]));
            const int offB = std::max(std::abs(b.drawnX[0] - b.x[0]), std::abs(b.drawnY[0] - b.y[0]));
            glidingFrames += offB != 0 ? 1 : 0;
            if (offB > offA) {
                ++corrections;
                const int matchStep = std::max(std::abs(b.x[0] - a.x[0]), std::abs(b.y[0] - a.y[0]));
                const int drawnStep =
                    std::max(std::abs(b.drawnX[0] - a.drawnX[0]), std::abs(b.drawnY[0] - a.drawnY[0]));
                EXPECT_LT(drawnStep, matchStep) << "frame " << b.frame;
            }
        }
        a = b;
        return (corrections >= 3 && frames >= 300) || frames >= 6000;
    })) << LastLines(bob);
    std::printf("the host's figure on the client's screen, %d frames: %d corrections, %d frames drawn gliding\n",
                frames, corrections, glidingFrames);
    EXPECT_GT(corrections, 0) << "no correction came: the host's figure was never guessed wrong";
    EXPECT_EQ(bob.Close(), 0);
    host.Signal(SIGKILL);
    fixtures::RemoveFolder(dir);
}
