// Two people on two computers (two copies of the real program, each with its
// own window, under Xvfb, keys pressed with xdotool) play over the network:
// Ann hosts a game by name through the game-server list service, Bob joins
// it by that name, both take a player slot, Ann starts the match, each moves
// their own player and the other's screen shows the same positions; Ann's
// Escape brings both back to the level selection. Once directly, once with
// Bob's connection through a relay that holds each way for 75 ± 10 ms (their
// rounds are pipelined then, and must come out the same).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/Socket.h"
#include "game/match/MatchTypes.h"
#include "host/GameProcess.h"
#include "netplay/DelayProxy.h"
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

// Walks a player: holds an arrow key for 0.4 s of the game's time.
testing::AssertionResult Walk(Game& game, const char* key) {
    static const struct {
        const char* key;
        int bit;
    } kArrows[] = {{"Up", program_test::kUp},
                   {"Down", program_test::kDown},
                   {"Left", program_test::kLeft},
                   {"Right", program_test::kRight}};
    for (const auto& a : kArrows)
        if (!std::strcmp(a.key, key)) return program_test::Hold(game, key, 0, a.bit, 0.4);
    return testing::AssertionFailure() << key << " is not an arrow key";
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

}  // namespace

TEST_P(NetworkJourney, AHostListedByNameAndAClientJoiningByThatNamePlayTogether) {
    if (FirstOutputLine({"sh", "-c", "command -v xdotool"}).empty()) GTEST_SKIP() << "xdotool is missing";
    ASSERT_FALSE(FreeDataFolder().empty()) << "the free data set could not be made";
    int gamePort = 0;
    {
        Orvel::Socket probe;
        ASSERT_TRUE(probe.Listen(0));
        gamePort = probe.LocalPort();
    }
    // Bob's port setting is the relay's: the list tells him Ann's address.
    std::unique_ptr<netplay::DelayProxy> relay;
    if (GetParam().oneWayMs > 0) {
        relay.reset(new netplay::DelayProxy(gamePort, GetParam().oneWayMs, GetParam().jitterMs));
        ASSERT_GT(relay->Port(), 0);
    }
    Game ann("");
    listtest::ListServiceProgram list(DETONAUT_GAMESERVER_PROGRAM, ann.dir);
    ASSERT_GT(list.port, 0) << "the list service did not start";
    std::ofstream(ann.SettingsPath(), std::ios::binary) << SettingsFor(list.port, gamePort);
    Game bob(SettingsFor(list.port, relay ? relay->Port() : gamePort));
    ann.timeScale = bob.timeScale = kTimeScale;

    // Each skips the intro, Ann first: Bob starts once Ann's game is listed,
    // so that his menu does not wait long enough to fall idle.
    auto skipIntro = [](Game& game) -> testing::AssertionResult {
        game.Start();
        if (!game.Focus()) return testing::AssertionFailure() << "no window" << game.Report();
        testing::AssertionResult r = WaitScreen(game, GAME::StateIntro);
        if (r) r = WaitReady(game);
        if (r) r = Press(game, "Return");
        if (r) r = WaitScreen(game, GAME::StateMenu);
        return r;
    };

    // Ann hosts "Friday" with a password.
    ASSERT_TRUE(skipIntro(ann)) << LastLines(ann);
    ASSERT_TRUE(WaitReady(ann));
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
    ASSERT_TRUE(skipIntro(bob)) << LastLines(bob);
    ASSERT_TRUE(WaitReady(bob));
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
            testing::AssertionResult r = Walk(walker, key);
            if (r) r = SettledPositions(ann, after);
            if (!r) return r;
            if (after.x[player] != before.x[player] || after.y[player] != before.y[player])
                return testing::AssertionSuccess();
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
