// The session's moves that every driver makes the same way: the host plays
// exactly the rules its clients get (its settings cut to what the wire
// carries), the lobby closes its doors only once somebody joined, and a
// client whose host is not there yet keeps trying until it is.
#include <gtest/gtest.h>

#include <string>

#include "NetGameSupport.h"
#include "engine/core/Settings.h"
#include "engine/net/Socket.h"
#include "game/match/MatchRules.h"
#include "game/net/NetworkSessionMoves.h"

using namespace NetGameTest;
using GAME::NetworkGame;
using GAME::NetworkSessionMoves;

namespace {

// A port nobody listens on right now.
uint16_t FreePort() {
    Orvel::Socket probe;
    if (!probe.Listen(0)) return 0;
    return probe.LocalPort();
}

}  // namespace

// Settings beyond what a byte or a u16 of the wire holds: the host's own
// match would have played them while its clients got the cut values.
TEST_F(NetGame, TheHostPlaysTheRulesItsClientsGet) {
    Peer& c = AddClient("Cleo");
    struct Case {
        const char* key;
        const char* value;
        const char* wire;  // what the host's setting is cut to
        int32_t GAME::MatchRules::*field;
        int32_t played;
    };
    const Case kCases[] = {
        {"games_to_win", "300", "255", &GAME::MatchRules::gamesToWin, 255},
        {"bomb_countdown", "300", "255", &GAME::MatchRules::bombCountdown, 255},
        {"powerful_extras_delay", "1000", "255", &GAME::MatchRules::powerfulExtrasDelay, 255},
        {"hurry_wall_size", "-4", "0", &GAME::MatchRules::hurryRings, 0},
        // Beyond the match's own limit as well: both sides hold it there.
        {"match_time", "70000", "65535", &GAME::MatchRules::matchTime, 30000},
        {"start_position", "2", "2", &GAME::MatchRules::startPosition, 2},
    };
    for (const Case& k : kCases) host->settings.Set(k.key, k.value);
    host->game.ClaimSlot(0, 0, "Anna");
    // The slot selection sends the slots, the level selection the rules.
    HostFrame(GAME::StateColorSelect);
    ClientFrame(c);
    HostFrame(GAME::StateLevelSelect);
    ClientFrame(c);

    GAME::MatchRules hostRules, clientRules;
    NetworkSessionMoves::ReadMatchRules(host->game, host->settings, hostRules);
    NetworkSessionMoves::ReadMatchRules(c.game, c.settings, clientRules);
    for (const Case& k : kCases) {
        EXPECT_EQ(hostRules.*k.field, k.played) << k.key;
        EXPECT_EQ(clientRules.*k.field, k.played) << k.key;
        EXPECT_EQ(std::string(host->settings.Get(k.key).CStr()), k.wire) << k.key;
    }
    // The slots say who plays, on both machines.
    for (int slot = 0; slot < GAME::MatchRules::kPlayers; ++slot) {
        const int32_t person = slot == 0 ? static_cast<int32_t>(GAME::PlayerMode::Human) : 0;
        EXPECT_EQ(hostRules.playerModes[slot], person) << slot;
        EXPECT_EQ(clientRules.playerModes[slot], person) << slot;
    }
}

TEST_F(NetGame, TheLobbyClosesItsDoorsOnlyOnceSomebodyJoined) {
    NetworkSessionMoves::LobbyFrame(host->game, 0.01f);
    EXPECT_FALSE(NetworkSessionMoves::LeaveLobby(host->game));
    // Still listening: a client gets in.
    Peer& c = AddClient("Cleo");
    EXPECT_EQ(host->game.ClientCount(), 1u);
    EXPECT_FALSE(NetworkSessionMoves::LeaveLobby(c.game)) << "only the host leads on";
    EXPECT_TRUE(NetworkSessionMoves::LeaveLobby(host->game));
    // Closed: nobody else is taken.
    Orvel::Socket late;
    ASSERT_TRUE(late.Connect("127.0.0.1", host->game.Port(), false));
    for (int i = 0; i < 50; ++i) NetworkSessionMoves::LobbyFrame(host->game, 0.01f);
    EXPECT_EQ(host->game.PendingCount(), 0u);
    EXPECT_EQ(host->game.ClientCount(), 1u);
}

// The host of the join is not there yet: the client keeps trying, opening
// the join afresh now and then, and is in as soon as the host listens.
TEST(SessionMoves, AJoinKeepsTryingUntilTheHostListens) {
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Peer client;
    ASSERT_TRUE(client.game.Open(false, port, "Detonaut", "127.0.0.1", "", "Cleo"));
    GAME::NetworkJoinRetry retry;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(retry.Frame(client.game, 0.02f), GAME::NetworkJoinRetry::State::Trying) << i;
    // Past the reopen time the join starts again, and goes on trying.
    EXPECT_EQ(retry.Frame(client.game, GAME::NetworkJoinRetry::kReopenSeconds + 1.0f),
              GAME::NetworkJoinRetry::State::Trying);
    EXPECT_TRUE(client.game.IsClient());

    Peer host;
    ASSERT_TRUE(host.game.Open(true, port, "Detonaut", "", "", "Hoster"));
    GAME::NetworkJoinRetry::State state = GAME::NetworkJoinRetry::State::Trying;
    EXPECT_TRUE(Until([&] { return state == GAME::NetworkJoinRetry::State::Connected; },
                      [&] {
                          host.game.AcceptClients(NetworkGame::kMaxClients);
                          state = retry.Frame(client.game, 0.02f);
                      }));
    EXPECT_TRUE(client.game.IsConnected());
}
