// Joining, the lobby, slots, state switches and the rules: a host and clients
// of the session over loopback.
#include <cstdio>
#include <filesystem>
#include <string>

#include "NetGameSupport.h"
#include "engine/core/NameId.h"
#include "game/match/Schemes.h"

using namespace NetGameTest;
using GAME::NetworkGame;

namespace {

uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 73244475u;
    x ^= x >> 16;
    x *= 73244475u;
    x ^= x >> 16;
    return x;
}

TEST(NetGameOpen, RefusesMissingValuesWithCheckYourParameters) {
    struct Case {
        bool host;
        const char* product;
        const char* game;
        const char* nick;
    } cases[] = {
        {true, "", "", "Ann"},
        {true, "Detonaut", "", ""},
        {false, "Detonaut", "", "Ann"},
        {false, nullptr, "1.2.3.4", "Ann"},
        {false, "Detonaut", "1.2.3.4", nullptr},
    };
    for (const Case& c : cases) {
        Peer p;
        EXPECT_FALSE(p.game.Open(c.host, 0, c.product, c.game, "", c.nick));
        EXPECT_EQ(p.game.Status(), GAME::NetStatusCheckParameters);
        EXPECT_FALSE(p.game.IsActive());
    }
    EXPECT_STREQ(NetworkGame::StatusText(GAME::NetStatusCheckParameters), "Check your parameters");
    EXPECT_STREQ(NetworkGame::StatusText(GAME::NetStatusServerNotReady), "Server not ready");
    EXPECT_STREQ(NetworkGame::StatusText(GAME::NetStatusHidden), "");
    EXPECT_STREQ(NetworkGame::StatusText(GAME::NetStatusNone), "");
}

TEST(NetGameOpen, ClientOfAnAddressNobodyListensOnIsNotReady) {
    // A free port: bound once, then given back.
    uint16_t port = 0;
    {
        Orvel::Socket probe;
        ASSERT_TRUE(probe.Listen(0));
        port = probe.LocalPort();
    }
    Peer p;
    if (p.game.Open(false, port, "Detonaut", "127.0.0.1", "", "Ann")) {
        for (int i = 0; i < 20; ++i) EXPECT_FALSE(p.game.ConnectToHost());
        EXPECT_EQ(p.game.Status(), GAME::NetStatusServerNotReady);
    } else {
        EXPECT_EQ(p.game.Status(), GAME::NetStatusNetworkProblem);
    }
    EXPECT_FALSE(p.game.IsConnected());
}

TEST_F(NetGame, ClientsGetIdsFromTwoUpAndTheLobbyListsEverybody) {
    const char* nicks[] = {"Ann", "Bea", "Cid"};
    for (const char* n : nicks) AddClient(n);
    ASSERT_EQ(host->game.ClientCount(), 3u);
    Frame(GAME::StateNetLobby);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(clients[i]->game.MyId(), static_cast<int32_t>(i + 2));
        EXPECT_EQ(host->game.Client(i).id, static_cast<int32_t>(i + 2));
        EXPECT_STREQ(host->game.Client(i).name.CStr(), nicks[i]);
    }
    // A client's list is the host's: the host's nick first.
    for (auto& c : clients) {
        EXPECT_STREQ(c->game.HostNick().CStr(), "Hoster");
        ASSERT_EQ(c->game.ClientCount(), 4u);
        EXPECT_STREQ(c->game.Client(0).name.CStr(), "Hoster");
        EXPECT_EQ(c->game.Client(0).id, NetworkGame::kHostId);
        for (size_t i = 0; i < 3; ++i) EXPECT_STREQ(c->game.Client(i + 1).name.CStr(), nicks[i]);
    }
    // Ids are not given again within the session.
    clients[1]->game.Reset();
    Frame(GAME::StateNetLobby);
    EXPECT_EQ(host->game.ClientCount(), 2u);
    Peer& d = AddClient("Dan");
    EXPECT_EQ(d.game.MyId(), 5);
}

// Every machine knows whose slot is whose by nick: the host from the hellos,
// our clients from the ids the host sends beside the lobby list; a classic
// client hears no ids and knows only the host's nick and its own.
TEST_F(NetGame, EveryMachineKnowsThePlayersNicksByTheirIds) {
    AddClient("Ann");
    AddClient("Bea");
    AddClient("Cid");
    Peer& classic = *clients.emplace_back(new Peer);
    classic.game.SetExtensions(0);
    classic.listener.current = GAME::StateJoinNetGame;
    ASSERT_TRUE(classic.game.Open(false, host->game.Port(), "Detonaut", "127.0.0.1", "", "Old"));
    ASSERT_TRUE(Connect(classic.game, &host->game));
    host->game.AcceptClients(NetworkGame::kMaxClients);
    classic.game.Flush();  // the hello
    ASSERT_TRUE(Pending(classic));
    classic.game.ReceiveAll();  // the id
    ASSERT_TRUE(Until([&] { return host->game.ClientCount() == 4; },
                      [&] { host->game.AcceptClients(NetworkGame::kMaxClients); }));
    classic.listener.current = GAME::StateNetLobby;
    // Bea leaves: the ids of the list have a gap.
    clients[1]->game.Reset();
    Frame(GAME::StateNetLobby);
    Frame(GAME::StateNetLobby);
    ASSERT_EQ(host->game.ClientCount(), 3u);

    auto nick = [](const NetworkGame& g, int32_t id) {
        const Orvel::StringDynA* n = g.PeerNick(id);
        return n ? std::string(n->CStr()) : std::string("(unknown)");
    };
    const struct {
        const char* who;
        const NetworkGame* game;
        const char* names[7];  // ids 0..6
    } cases[] = {
        {"the host", &host->game, {"(unknown)", "Hoster", "Ann", "(unknown)", "Cid", "Old", "(unknown)"}},
        {"Ann", &clients[0]->game, {"(unknown)", "Hoster", "Ann", "(unknown)", "Cid", "Old", "(unknown)"}},
        {"Cid", &clients[2]->game, {"(unknown)", "Hoster", "Ann", "(unknown)", "Cid", "Old", "(unknown)"}},
        {"the classic client",
         &classic.game,
         {"(unknown)", "Hoster", "(unknown)", "(unknown)", "(unknown)", "Old", "(unknown)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        for (int32_t id = 0; id < 7; ++id) EXPECT_EQ(nick(*c.game, id), c.names[id]) << "id " << id;
    }
    // The classic client heard the list without the ids chunk it does not know.
    EXPECT_EQ(classic.game.ClientCount(), 4u);
    // A session that ended knows nobody.
    clients[0]->game.Reset();
    EXPECT_EQ(nick(clients[0]->game, 1), "(unknown)");
}

TEST_F(NetGame, BytesCountedOnBothSidesAgree) {
    Peer& a = AddClient("Ann");
    for (int i = 0; i < 3; ++i) Frame(GAME::StateNetLobby);
    host->game.ReceiveAll();  // the last answer
    EXPECT_EQ(host->game.BytesSent(), a.game.BytesReceived());
    EXPECT_EQ(a.game.BytesSent(), host->game.BytesReceived());
}

TEST_F(NetGame, SchemeListOfTheHostArrivesInTheLobby) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("netgame-schemes-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE"}) {
        FILE* f = std::fopen((folder / (std::string(name) + ".SCH")).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "-N,%s arena\n-B,50\n", name);
        std::fclose(f);
    }
    GAME::Schemes& schemes = GAME::Schemes::Instance();
    ASSERT_TRUE(schemes.BuildFrom(folder.c_str()));
    ASSERT_EQ(schemes.Count(), 3u);
    fs::remove_all(folder);

    Peer& a = AddClient("Ann");
    HostFrame(GAME::StateNetLobby);
    schemes.Clear();  // one process: what the client ends up with came over the wire
    ClientFrame(a);
    ASSERT_EQ(schemes.Count(), 3u);
    EXPECT_STREQ(schemes.Get(0)->fileName.CStr(), "ALPHA");
    EXPECT_STREQ(schemes.Get(2)->fileName.CStr(), "CHARLIE");
}

// A host that counts a row given twice twice sends that count; the client
// draws its extras with it, as the host does, instead of counting again.
TEST_F(NetGame, TheClientKeepsTheHostsBrickCount) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("netgame-bricks-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    FILE* f = std::fopen((folder / "TWICE.SCH").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "-N,row given twice\n-R,3,:::::\n-R,3,:::::\n");
    std::fclose(f);
    GAME::Schemes& schemes = GAME::Schemes::Instance();
    ASSERT_TRUE(schemes.BuildFrom(folder.c_str()));
    fs::remove_all(folder);
    ASSERT_EQ(schemes.Count(), 1u);
    ASSERT_EQ(schemes.Get(0)->brickCount, 5);
    schemes.Get(0)->brickCount = 10;  // as a classic host counts the file

    Peer& a = AddClient("Ann");
    HostFrame(GAME::StateNetLobby);
    schemes.Clear();  // one process: what the client ends up with came over the wire
    ClientFrame(a);
    ASSERT_EQ(schemes.Count(), 1u);
    EXPECT_EQ(schemes.Get(0)->brickCount, 10);
}

// Claims from the host and two clients, in order, and who owns the slot after each.
TEST_F(NetGame, ClaimsTakeToggleAndRespectOthers) {
    Peer& a = AddClient("Ann");
    Peer& b = AddClient("Bea");
    Frame(GAME::StateColorSelect);
    const int32_t A = a.game.MyId(), B = b.game.MyId(), H = NetworkGame::kHostId;
    struct Step {
        const char* what;
        int who;  // 0 host, 1 Ann, 2 Bea
        int slot, profile;
        int checkSlot;
        int32_t owner;
    } steps[] = {
        {"the host takes slot 0", 0, 0, 0, 0, H},
        {"Ann cannot take the host's slot", 1, 0, 0, 0, H},
        {"Ann takes slot 1", 1, 1, 0, 1, A},
        {"Ann's profile moves to slot 2", 1, 2, 0, 2, A},
        {"... and slot 1 is free again", 1, 2, 0, 1, 0},
        {"Ann's second profile takes slot 1", 1, 1, 1, 1, A},
        {"Bea takes slot 3", 2, 3, 0, 3, B},
        {"Ann's claim of slot 2 again gives it back", 1, 2, 0, 2, 0},
        {"the host's second claim gives slot 0 back", 0, 0, 0, 0, 0},
        {"Bea takes slot 0 now", 2, 0, 0, 0, B},
        {"... leaving slot 3", 2, 0, 0, 3, 0},
    };
    for (const Step& s : steps) {
        // A step that only looks at another slot repeats no claim.
        const bool repeat =
            &s != steps && s.who == (&s - 1)->who && s.slot == (&s - 1)->slot && s.profile == (&s - 1)->profile;
        if (!repeat) {
            if (s.who == 0)
                host->game.ClaimSlot(s.slot, s.profile, "Host's pad");
            else
                TakeSlot(s.who == 1 ? a : b, s.slot, s.profile, "Pad");
        }
        Frame(GAME::StateColorSelect);
        EXPECT_EQ(host->game.Slot(s.checkSlot).owner, s.owner) << s.what;
        for (auto& c : clients) EXPECT_EQ(c->game.Slot(s.checkSlot).owner, s.owner) << s.what << " (client's view)";
    }
    // The key mixes the name's hash with the owner, plus the profile.
    const GAME::NetworkGame_ColorAssignment& slot1 = host->game.Slot(1);
    ASSERT_EQ(slot1.owner, A);
    EXPECT_EQ(slot1.key, Mix(Orvel::HashName("Pad") + static_cast<uint32_t>(A)) + 1u);
    EXPECT_EQ(a.game.Slot(1).key, slot1.key);
    EXPECT_EQ(host->game.SlotMode(1), 2);
    EXPECT_EQ(host->game.SlotMode(3), 0);
    EXPECT_EQ(host->game.SlotMode(10), 0);
    EXPECT_TRUE(host->game.EverybodyHasASlot() == false);  // the host has none now
    host->game.ClaimSlot(5, 0, "Host's pad");
    EXPECT_TRUE(host->game.EverybodyHasASlot());
}

// Only the slot selection sends the slots to the clients, so only there does
// the host take a claim: one that arrives in another state (late, after the
// host moved on, or early) changes nothing anywhere.
TEST_F(NetGame, ClaimsCountOnlyInTheSlotSelection) {
    Peer& a = AddClient("Ann");
    Frame(GAME::StateColorSelect);
    for (int32_t state : {GAME::StateNetLobby, GAME::StateLevelSelect, GAME::StateInGame}) {
        SCOPED_TRACE(state);
        a.game.ClaimSlot(3, 0, "Pad");
        a.game.Flush();
        ASSERT_TRUE(PendingFrom(host->game, 0));
        host->listener.current = state;
        host->game.ReceiveAll();
        Frame(GAME::StateColorSelect);  // the slots go out
        EXPECT_TRUE(host->game.Slot(3).IsFree());
        EXPECT_TRUE(a.game.Slot(3).IsFree());
    }
    // On the host's way to the slot selection a claim counts: the clients
    // hear of the switch when it is asked for and may claim at once.
    a.game.ClaimSlot(3, 0, "Pad");
    a.game.Flush();
    ASSERT_TRUE(PendingFrom(host->game, 0));
    host->listener.current = GAME::StateNetLobby;
    host->listener.next = GAME::StateColorSelect;
    host->game.ReceiveAll();
    host->listener.next = -1;
    Frame(GAME::StateColorSelect);
    EXPECT_EQ(host->game.Slot(3).owner, a.game.MyId());
    EXPECT_EQ(a.game.Slot(3).owner, a.game.MyId());
}

// After a claim the claimer's profile keeps no other slot, whatever the claim
// did: took the slot, gave it back, or found it taken by someone else.
TEST_F(NetGame, AClaimFreesTheProfilesOtherSlotsEvenWhenItFails) {
    Peer& a = AddClient("Ann");
    host->game.ClaimSlot(0, 0, "Host's pad");
    TakeSlot(a, 1, 0, "Pad");
    TakeSlot(a, 2, 1, "Other pad");
    const int32_t A = a.game.MyId(), H = NetworkGame::kHostId;
    ASSERT_EQ(host->game.Slot(1).owner, A);
    // Ann's profile 0 asks for the host's slot: refused, and slot 1 freed.
    TakeSlot(a, 0, 0, "Pad");
    for (Peer* p : {host.get(), &a}) {
        EXPECT_EQ(p->game.Slot(0).owner, H);
        EXPECT_TRUE(p->game.Slot(1).IsFree());
        EXPECT_EQ(p->game.Slot(2).owner, A);  // another profile's slot stays
    }
    // The host's own claims follow the same rule.
    host->game.ClaimSlot(4, 0, "Host's pad");
    EXPECT_TRUE(host->game.Slot(0).IsFree());
    host->game.ClaimSlot(2, 0, "Host's pad");  // Ann's: refused
    EXPECT_TRUE(host->game.Slot(4).IsFree());
    EXPECT_EQ(host->game.Slot(2).owner, A);
}

// What a client sends for slots it must not speak for is refused by the host.
TEST_F(NetGame, HostRefusesInputsAndClaimsOutsideWhatAClientOwns) {
    Peer& a = AddClient("Ann");
    Peer& b = AddClient("Bea");
    host->game.ClaimSlot(0, 0, "Host's pad");
    TakeSlot(a, 1, 0, "Pad");
    ASSERT_EQ(host->game.Slot(1).owner, a.game.MyId());
    const int32_t held = GAME::InputLeft | GAME::InputPrimary;
    struct Case {
        const char* what;
        bool fromAnn;
        uint16_t chunk;
        uint8_t slot;
        bool accepted;
    } cases[] = {
        {"Ann's input for her slot", true, GAME::ChunkSlotInput, 1, true},
        {"Bea's input for Ann's slot", false, GAME::ChunkSlotInput, 1, false},
        {"Ann's input for the host's slot", true, GAME::ChunkSlotInput, 0, false},
        {"Ann's input for a free slot", true, GAME::ChunkSlotInput, 4, false},
        {"input for slot 10", true, GAME::ChunkSlotInput, 10, false},
        {"input for slot 255", true, GAME::ChunkSlotInput, 255, false},
        {"claim of slot 10", false, GAME::ChunkClaimSlot, 10, false},
        {"claim of slot 200", false, GAME::ChunkClaimSlot, 200, false},
    };
    for (const Case& c : cases) {
        Peer& sender = c.fromAnn ? a : b;
        // Sent as a message of its own, past what the session would send.
        Orvel::NetworkData out(64);
        {
            Orvel::NetworkData_WriteChunk chunk(c.chunk, out);
            out.PutByte(c.slot);
            if (c.chunk == GAME::ChunkSlotInput) {
                out.PutInt(held);
                out.PutByte(1);
            } else {
                out.PutU16(0);
                out.PutString("Pad", 3);
            }
        }
        ASSERT_TRUE(sender.game.Transport().SendToHost(out));
        Frame(GAME::StateColorSelect);
        int taken = 0;
        for (int s = 0; s < NetworkGame::kSlots; ++s) {
            GAME::ProfileInput in;
            ASSERT_TRUE(host->game.SlotInput(s, in));
            EXPECT_EQ(in.bits == held, c.accepted && s == c.slot) << c.what << ", slot " << s;
            if (!host->game.Slot(s).IsFree()) ++taken;
        }
        EXPECT_EQ(taken, 2) << c.what;
        EXPECT_EQ(host->game.ClientCount(), 2u) << c.what;
        // Ann lets go again before the next case.
        Orvel::NetworkData again(64);
        {
            Orvel::NetworkData_WriteChunk chunk(GAME::ChunkSlotInput, again);
            again.PutByte(1);
            again.PutInt(0);
            again.PutByte(0);
        }
        ASSERT_TRUE(a.game.Transport().SendToHost(again));
        Frame(GAME::StateColorSelect);
    }
    GAME::ProfileInput none;
    EXPECT_FALSE(host->game.SlotInput(10, none));
    EXPECT_FALSE(host->game.SlotInput(-1, none));
}

// The host's pending switch reaches the clients as its state; the start menu
// of the host is the join menu of a client, and a client already there (or on
// its way) is not switched again.
TEST_F(NetGame, StateSwitchesFollowTheHost) {
    Peer& a = AddClient("Ann");
    struct Case {
        int32_t hostNext;
        int32_t clientCurrent, clientNext;
        int32_t expected;  // -1: no switch
    } cases[] = {
        {GAME::StateColorSelect, GAME::StateNetLobby, -1, GAME::StateColorSelect},
        {GAME::StateLevelSelect, GAME::StateColorSelect, -1, GAME::StateLevelSelect},
        {GAME::StateInGame, GAME::StateLevelSelect, -1, GAME::StateInGame},
        {GAME::StateHostNetGame, GAME::StateInGame, -1, GAME::StateJoinNetGame},
        {GAME::StateLevelSelect, GAME::StateLevelSelect, -1, -1},
        {GAME::StateLevelSelect, GAME::StateColorSelect, GAME::StateLevelSelect, -1},
        {GAME::StateHostNetGame, GAME::StateJoinNetGame, -1, -1},
    };
    for (const Case& c : cases) {
        a.listener.current = c.clientCurrent;
        a.listener.next = c.clientNext;
        a.listener.switches.clear();
        host->game.SetCountdown(3.0f);
        Frame(GAME::StateNetLobby, c.hostNext);
        if (c.expected < 0)
            EXPECT_TRUE(a.listener.switches.empty()) << c.hostNext;
        else
            EXPECT_EQ(a.listener.switches, std::vector<int32_t>{c.expected}) << c.hostNext;
        // The switch ends any countdown and pause, and dismisses a message.
        EXPECT_EQ(a.game.Countdown(), -1.0f);
        EXPECT_FALSE(a.game.Paused());
        EXPECT_TRUE(a.game.TakeDismissed());
        EXPECT_FALSE(a.game.TakeDismissed());
    }
    // Without a switch the countdown stays.
    host->game.SetCountdown(2.5f);
    Frame(GAME::StateNetLobby);
    EXPECT_EQ(a.game.Countdown(), 2.5f);
}

TEST_F(NetGame, PauseAndDismissTravel) {
    Peer& a = AddClient("Ann");
    Frame(GAME::StateNetLobby);
    a.game.TogglePause();  // a request: the host decides
    EXPECT_FALSE(a.game.Paused());
    a.game.Flush();
    Frame(GAME::StateInGame);  // the host takes the request ...
    EXPECT_TRUE(host->game.Paused());
    EXPECT_TRUE(a.game.Paused());  // ... and its answer arrives in the same frame
    host->game.TogglePause();
    Frame(GAME::StateInGame);
    EXPECT_FALSE(a.game.Paused());

    EXPECT_FALSE(a.game.TakeDismissed());
    host->game.SendDismiss();
    Frame(GAME::StateInGame);
    EXPECT_TRUE(a.game.TakeDismissed());
    EXPECT_FALSE(a.game.TakeDismissed());
}

TEST_F(NetGame, RulesOfTheLevelSelectionEndInTheClientsSettings) {
    Peer& a = AddClient("Ann");
    struct Value {
        const char* key;
        const char* value;
    } values[] = {
        {"world_index", "7"},       {"games_to_win", "5"}, {"hurry_wall_size", "2"},  {"kills_win", "1"},
        {"start_position", "4"},    {"team_mode", "1"},    {"anihilation_mode", "1"}, {"get_ready", "1"},
        {"no_sleepy_players", "1"}, {"match_time", "300"}, {"bomb_countdown", "4"},   {"powerful_extras_delay", "30"},
        {"hockey_rink_slide", "9"},
    };
    for (const Value& v : values) host->settings.Set(v.key, v.value);
    Frame(GAME::StateLevelSelect);
    for (const Value& v : values) EXPECT_STREQ(a.settings.Get(v.key).CStr(), v.value) << v.key;
    EXPECT_EQ(a.game.Rules().matchTime, 300);
    EXPECT_TRUE(a.game.Rules().annihilation);

    // Values beyond what the wire holds arrive at its edge, not wrapped.
    host->settings.Set("games_to_win", "300");
    host->settings.Set("match_time", "-5");
    Frame(GAME::StateLevelSelect);
    EXPECT_STREQ(a.settings.Get("games_to_win").CStr(), "255");
    EXPECT_STREQ(a.settings.Get("match_time").CStr(), "0");
}

// A host whose clients have all gone waits for new ones in the lobby (which
// takes joins again), and its players are told why.
TEST_F(NetGame, HostAloneOutsideTheMenusGoesBackToTheLobby) {
    struct Case {
        int32_t current, next;
        bool back;
    } cases[] = {
        {GAME::StateColorSelect, -1, true},
        {GAME::StateInGame, -1, true},
        {GAME::StateVictory, -1, true},
        {GAME::StateNetLobby, -1, false},
        {GAME::StateHostNetGame, -1, false},
        {GAME::StateJoinNetGame, -1, false},
        {GAME::StateInGame, GAME::StateNetLobby, false},
        {GAME::StateInGame, GAME::StateHostNetGame, false},
    };
    for (const Case& c : cases) {
        host->listener.current = c.current;
        host->listener.next = c.next;
        host->listener.switches.clear();
        host->listener.playerNotices.clear();
        host->game.CheckHostAlone();
        EXPECT_EQ(host->listener.switches.size(), c.back ? 1u : 0u) << c.current;
        if (c.back) {
            EXPECT_EQ(host->listener.switches[0], GAME::StateNetLobby);
            EXPECT_EQ(host->listener.playerNotices, std::vector<std::string>{"Everybody else has left the game"});
        } else {
            EXPECT_TRUE(host->listener.playerNotices.empty());
        }
    }
    // With a client it stays.
    AddClient("Ann");
    host->listener.current = GAME::StateInGame;
    host->listener.next = -1;
    host->listener.switches.clear();
    host->game.CheckHostAlone();
    EXPECT_TRUE(host->listener.switches.empty());
}

TEST_F(NetGame, ListeningClosesAndOpensAgain) {
    host->game.CloseListening();
    Peer late;
    // Nobody listens now: the join cannot complete.
    if (late.game.Open(false, host->game.Port(), "Detonaut", "127.0.0.1", "", "Late")) {
        for (int i = 0; i < 20; ++i) {
            host->game.AcceptClients(9);
            EXPECT_FALSE(late.game.ConnectToHost());
        }
    }
    EXPECT_EQ(host->game.ClientCount(), 0u);
    ASSERT_TRUE(host->game.ReopenListening());
    Peer& a = AddClient("Ann");
    EXPECT_EQ(a.game.MyId(), 2);
}

}  // namespace
