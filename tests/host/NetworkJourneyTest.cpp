// Two people on two computers (two copies of the real program, each with its
// own window, under Xvfb, keys pressed with xdotool) play over the network:
// Ann hosts a game by name through the game-server list service, Bob joins
// it by that name, both take a player slot, Ann starts the match, each moves
// their own player and the other's screen shows the same positions; Ann's
// Escape brings both back to the level selection.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/Socket.h"
#include "game/match/MatchTypes.h"
#include "host/GameProcess.h"

extern char** environ;

using program_test::Capture;
using program_test::FreeDataFolder;
using program_test::Game;
using program_test::LogLine;
using program_test::Press;
using program_test::Settle;

namespace {

// The list service on a free port, with its list in a file of its own.
class ListService {
public:
    explicit ListService(const std::string& dir) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {DETONAUT_GAMESERVER_PROGRAM, "--port", "0", "--bind", "127.0.0.1", "--db",
                                         dir + "/list.sqlite"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // It says where it listens on its first line.
        std::string line;
        pollfd p{fds[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
            char c[256];
            const ssize_t n = read(fds[0], c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<size_t>(n));
        }
        close(fds[0]);
        const size_t at = line.find("127.0.0.1:");
        if (at != std::string::npos) port = std::atoi(line.c_str() + at + 10);
    }
    ~ListService() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
    int port = -1;
};

// Waits until the log shows the screen, whatever message it shows.
bool WaitScreen(Game& game, int state, double seconds, LogLine* found = nullptr) {
    return program_test::WaitScreen(game, state, -2, seconds, found);
}

// Types a text into the field being edited and ends the editing.
void TypeField(Game& game, const char* text) {
    Press(game, "Return");
    game.EnsureFocus();
    Capture({"xdotool", "type", "--delay", "120", text});
    Settle(0.3);
    Press(game, "Return");
}

// Holds a key for a while (a player walks).
void Hold(Game& game, const char* key, int ms) {
    game.KeyDown(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    game.KeyUp(key);
}

// The players' positions once they have stood still for a while.
bool SettledPositions(Game& game, LogLine& out) {
    LogLine last;
    int same = 0;
    for (int i = 0; i < 400; ++i) {
        LogLine l;
        if (!game.WaitFor([&](const LogLine& line) {
                l = line;
                return true;
            }))
            return false;
        if (!l.pos) continue;
        const bool unchanged = last.pos && l.x[0] == last.x[0] && l.y[0] == last.y[0] && l.x[1] == last.x[1] &&
                               l.y[1] == last.y[1];
        same = unchanged ? same + 1 : 0;
        last = l;
        if (same >= 20) {
            out = l;
            return true;
        }
    }
    return false;
}

// The end of a game's input log, for a failure's message.
std::string LastLines(const Game& game) {
    // The frames where a key did something, and the last one.
    const std::string text = program_test::ReadText(game.LogPath());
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

TEST(NetworkJourney, AHostListedByNameAndAClientJoiningByThatNamePlayTogether) {
    if (Capture({"sh", "-c", "command -v xdotool"}).empty()) GTEST_SKIP() << "xdotool is missing";
    ASSERT_FALSE(FreeDataFolder().empty()) << "the free data set could not be made";
    int gamePort = 0;
    {
        Orvel::Socket probe;
        ASSERT_TRUE(probe.Listen(0));
        gamePort = probe.LocalPort();
    }
    Game ann("");
    ListService list(ann.dir);
    ASSERT_GT(list.port, 0) << "the list service did not start";
    std::ofstream(ann.SettingsPath(), std::ios::binary) << SettingsFor(list.port, gamePort);
    Game bob(SettingsFor(list.port, gamePort));

    // Both skip the intro (it would also end by itself while the other is busy).
    for (Game* game : {&ann, &bob}) {
        game->Start();
        ASSERT_TRUE(game->Focus()) << game->Stderr();
        ASSERT_TRUE(WaitScreen(*game, GAME::StateIntro, 120)) << game->Stderr();
        Settle();
        Press(*game, "Return");
        ASSERT_TRUE(WaitScreen(*game, GAME::StateMenu, 10)) << LastLines(*game);
    }

    // Ann hosts "Friday" with a password.
    Settle();
    Press(ann, "Down");
    Press(ann, "Return");
    ASSERT_TRUE(WaitScreen(ann, GAME::StateHostNetGame, 10));
    Settle();
    TypeField(ann, "Ann");
    Press(ann, "Down");
    TypeField(ann, "Friday");
    Press(ann, "Down");
    TypeField(ann, "pw");
    Press(ann, "Down", 3);
    Press(ann, "Return");
    ASSERT_TRUE(WaitScreen(ann, GAME::StateNetLobby, 15)) << ann.Stderr();

    // Bob joins "Friday" by its name.
    Settle();
    Press(bob, "Down", 2);
    Press(bob, "Return");
    ASSERT_TRUE(WaitScreen(bob, GAME::StateJoinNetGame, 10)) << LastLines(bob);
    Settle();
    TypeField(bob, "Bob");
    Press(bob, "Down");
    TypeField(bob, "Friday");
    Press(bob, "Down", 2);
    Press(bob, "Return");
    ASSERT_TRUE(WaitScreen(bob, GAME::StateNetLobby, 15)) << bob.Stderr();

    // Ann leads both to the slot selection once Bob is in.
    Settle(1.0);
    bool slots = false;
    for (int i = 0; i < 10 && !slots; ++i) {
        Press(ann, "Return");
        slots = WaitScreen(ann, GAME::StateColorSelect, 2);
    }
    ASSERT_TRUE(slots) << ann.Stderr();
    ASSERT_TRUE(WaitScreen(bob, GAME::StateColorSelect, 10)) << bob.Stderr();

    // Each takes a slot with the fire button: Ann the first, Bob the second.
    Settle();
    Press(ann, "Control_L");
    Press(bob, "Down");
    Press(bob, "Control_L");
    Settle(0.5);
    // Continue (above the first slot, the list wraps to the host's actions).
    Press(ann, "Up", 3);
    Press(ann, "Return");
    ASSERT_TRUE(WaitScreen(ann, GAME::StateLevelSelect, 10)) << ann.Stderr();
    ASSERT_TRUE(WaitScreen(bob, GAME::StateLevelSelect, 10)) << bob.Stderr();

    // Ann starts the match; both play it.
    Settle();
    Press(ann, "Return");
    ASSERT_TRUE(WaitScreen(ann, GAME::StateInGame, 20)) << ann.Stderr();
    ASSERT_TRUE(WaitScreen(bob, GAME::StateInGame, 20)) << bob.Stderr();
    LogLine annStart, bobStart;
    ASSERT_TRUE(SettledPositions(ann, annStart)) << ann.Stderr();
    ASSERT_TRUE(SettledPositions(bob, bobStart)) << bob.Stderr();
    EXPECT_EQ(annStart.x[0], bobStart.x[0]);
    EXPECT_EQ(annStart.y[0], bobStart.y[0]);
    EXPECT_EQ(annStart.x[1], bobStart.x[1]);
    EXPECT_EQ(annStart.y[1], bobStart.y[1]);

    // Each moves their own player; both screens agree on where everybody stands.
    for (const char* key : {"Right", "Left", "Down", "Up"}) Hold(ann, key, 400);
    for (const char* key : {"Left", "Right", "Up", "Down"}) Hold(bob, key, 400);
    LogLine annEnd, bobEnd;
    ASSERT_TRUE(SettledPositions(ann, annEnd)) << ann.Stderr();
    ASSERT_TRUE(SettledPositions(bob, bobEnd)) << bob.Stderr();
    EXPECT_TRUE(annEnd.x[0] != annStart.x[0] || annEnd.y[0] != annStart.y[0]) << "Ann's player did not move";
    EXPECT_TRUE(annEnd.x[1] != annStart.x[1] || annEnd.y[1] != annStart.y[1]) << "Bob's player did not move";
    EXPECT_EQ(annEnd.x[0], bobEnd.x[0]);
    EXPECT_EQ(annEnd.y[0], bobEnd.y[0]);
    EXPECT_EQ(annEnd.x[1], bobEnd.x[1]);
    EXPECT_EQ(annEnd.y[1], bobEnd.y[1]);
    EXPECT_EQ(ann.Stderr().find("out of step"), std::string::npos) << ann.Stderr();
    EXPECT_EQ(bob.Stderr().find("out of step"), std::string::npos) << bob.Stderr();

    // Ann's Escape brings both back to the level selection.
    Press(ann, "Escape");
    ASSERT_TRUE(WaitScreen(ann, GAME::StateLevelSelect, 10)) << ann.Stderr();
    ASSERT_TRUE(WaitScreen(bob, GAME::StateLevelSelect, 10)) << bob.Stderr();

    EXPECT_EQ(ann.Close(), 0);
    // Bob sees the host go and returns to the join menu.
    EXPECT_TRUE(WaitScreen(bob, GAME::StateJoinNetGame, 15)) << bob.Stderr();
    EXPECT_EQ(bob.Close(), 0);
}
