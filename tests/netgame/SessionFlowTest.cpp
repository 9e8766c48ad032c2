// The flow of a network session on its own: which moves between its phases
// the host may lead, and which of the host's switches a client follows.
#include <gtest/gtest.h>

#include "game/net/NetworkSessionFlow.h"

namespace {

using GAME::NetworkPhase;
using GAME::NetworkSessionFlow;

constexpr NetworkPhase kPhases[] = {NetworkPhase::None,  NetworkPhase::Start, NetworkPhase::Lobby,  NetworkPhase::Slots,
                                    NetworkPhase::Level, NetworkPhase::Match, NetworkPhase::Victory};

// Every move, as a table: rows are the phase left, columns the phase entered
// (None, Start, Lobby, Slots, Level, Match, Victory).
TEST(SessionFlow, AllowedMovesAsATable) {
    const bool kAllowed[7][7] = {
        /* None    */ {0, 0, 0, 0, 0, 0, 0},
        /* Start   */ {0, 0, 1, 0, 0, 0, 0},
        /* Lobby   */ {0, 1, 0, 1, 0, 0, 0},
        /* Slots   */ {0, 1, 1, 0, 1, 0, 0},
        /* Level   */ {0, 1, 0, 1, 0, 1, 0},
        /* Match   */ {0, 1, 0, 0, 1, 0, 1},
        /* Victory */ {0, 1, 0, 0, 1, 0, 0},
    };
    for (int from = 0; from < 7; ++from)
        for (int to = 0; to < 7; ++to)
            EXPECT_EQ(NetworkSessionFlow::Allowed(kPhases[from], kPhases[to]), kAllowed[from][to])
                << "from " << from << " to " << to;
}

// A phase is the id of the screen that shows it, on the wire too.
TEST(SessionFlow, PhasesAndStateIds) {
    const struct {
        int32_t state;
        NetworkPhase phase;
        int32_t hostState, clientState;
    } kCases[] = {
        {GAME::StateHostNetGame, NetworkPhase::Start, GAME::StateHostNetGame, GAME::StateJoinNetGame},
        {GAME::StateJoinNetGame, NetworkPhase::Start, GAME::StateHostNetGame, GAME::StateJoinNetGame},
        {GAME::StateNetLobby, NetworkPhase::Lobby, GAME::StateNetLobby, GAME::StateNetLobby},
        {GAME::StateColorSelect, NetworkPhase::Slots, GAME::StateColorSelect, GAME::StateColorSelect},
        {GAME::StateLevelSelect, NetworkPhase::Level, GAME::StateLevelSelect, GAME::StateLevelSelect},
        {GAME::StateInGame, NetworkPhase::Match, GAME::StateInGame, GAME::StateInGame},
        {GAME::StateVictory, NetworkPhase::Victory, GAME::StateVictory, GAME::StateVictory},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(NetworkSessionFlow::PhaseOf(c.state), c.phase) << c.state;
        EXPECT_EQ(NetworkSessionFlow::StateOf(c.phase, true), c.hostState) << c.state;
        EXPECT_EQ(NetworkSessionFlow::StateOf(c.phase, false), c.clientState) << c.state;
    }
    EXPECT_EQ(NetworkSessionFlow::StateOf(NetworkPhase::None, true), -1);
}

// The client's check of the host's chunk 9: the session's screens are
// followed (the host's start menu as the join menu), nothing else is.
TEST(SessionFlow, ClientFollowsOnlyTheSessionsScreens) {
    for (int32_t state = -2; state < GAME::kStateIdCount + 2; ++state) {
        int32_t expected = -1;
        switch (state) {
            case GAME::StateHostNetGame: expected = GAME::StateJoinNetGame; break;
            case GAME::StateJoinNetGame:
            case GAME::StateNetLobby:
            case GAME::StateColorSelect:
            case GAME::StateLevelSelect:
            case GAME::StateInGame:
            case GAME::StateVictory: expected = state; break;
            default: break;
        }
        EXPECT_EQ(NetworkSessionFlow::ClientFollows(state), expected) << state;
    }
    EXPECT_EQ(NetworkSessionFlow::ClientFollows(INT32_MIN), -1);
    EXPECT_EQ(NetworkSessionFlow::ClientFollows(INT32_MAX), -1);
}

// A flow of its own takes a move asked for at the end of the frame, and
// refuses one the table does not hold.
TEST(SessionFlow, RequestAndAdvance) {
    NetworkSessionFlow flow(NetworkPhase::Lobby, true);
    EXPECT_EQ(flow.CurrentState(), GAME::StateNetLobby);
    EXPECT_EQ(flow.NextState(), -1);
    EXPECT_FALSE(flow.Advance());
    EXPECT_FALSE(flow.Request(NetworkPhase::Match));
    EXPECT_EQ(flow.NextState(), -1);
    ASSERT_TRUE(flow.Request(NetworkPhase::Slots));
    EXPECT_EQ(flow.Current(), NetworkPhase::Lobby);
    EXPECT_EQ(flow.NextState(), GAME::StateColorSelect);
    ASSERT_TRUE(flow.Advance());
    EXPECT_EQ(flow.Current(), NetworkPhase::Slots);
    EXPECT_EQ(flow.NextState(), -1);
    ASSERT_TRUE(flow.Request(NetworkPhase::Start));
    EXPECT_EQ(flow.NextState(), GAME::StateHostNetGame);

    NetworkSessionFlow client(NetworkPhase::Lobby, false);
    client.Follow(NetworkPhase::Start);
    EXPECT_EQ(client.CurrentState(), GAME::StateJoinNetGame);
}

TEST(SessionFlow, AHostLeftAloneLeavesAllButTheMenusOfJoining) {
    for (int32_t state = 0; state < GAME::kStateIdCount; ++state) {
        const bool stays =
            state == GAME::StateHostNetGame || state == GAME::StateJoinNetGame || state == GAME::StateNetLobby;
        EXPECT_EQ(NetworkSessionFlow::HostAloneLeaves(state), !stays) << state;
    }
}

}  // namespace
