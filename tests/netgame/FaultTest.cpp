// Peers that go away, stay silent, send garbage or do not belong: the others
// carry on or return to the menus, nobody crashes or waits for ever.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NetGameSupport.h"

using namespace NetGameTest;
using GAME::NetworkGame;

namespace {

const std::string kLost = "The connection to the host was lost.";
const std::string kQuit = "The host has ended the game.";
const Bytes kAck = Message(Chunk(GAME::ChunkAck, Int(1)));
const Bytes kPauseRequest = Message(Chunk(GAME::ChunkPauseRequest, Bytes{0}));

// A client joined to a "host" that is only a socket of the test.
struct ClientOfRawHost {
    explicit ClientOfRawHost(uint32_t extensions = GAME::kAllExtensions) {
        if (!listening.Listen(0)) return;
        client.listener.current = GAME::StateNetLobby;
        client.game.SetExtensions(extensions);
        if (!client.game.Open(false, listening.LocalPort(), "Detonaut", "127.0.0.1", "", "Ann")) return;
        if (!Connect(client.game, nullptr)) return;
        peer = listening.Accept(kPatienceMs);
        if (!peer) return;
        client.game.Flush();
        hello = ReadMessage(*peer);
        ok = true;
    }
    Orvel::Socket listening;
    std::unique_ptr<Orvel::Socket> peer;
    Peer client;
    Bytes hello;
    bool ok = false;
};

// Our client announces its extensions after the hello (a classic host skips
// that chunk); a client that offers none says exactly the classic hello.
TEST(NetGameClientFaults, HelloCarriesNickAndVersion) {
    const Bytes classic = Chunk(GAME::ChunkHello, Join({Text("Ann"), Int(kVersion)}));
    struct Case {
        uint32_t extensions;
        Bytes hello;
    } cases[] = {
        {GAME::kAllExtensions, Message(Join({classic, Chunk(GAME::ChunkExtensions, Int(0xF))}))},
        {GAME::ExtensionStateHash, Message(Join({classic, Chunk(GAME::ChunkExtensions, Int(1))}))},
        {0, Message(classic)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions);
        ClientOfRawHost h(c.extensions);
        ASSERT_TRUE(h.ok);
        EXPECT_EQ(h.hello, c.hello);
    }
}

// The frames a client has queued, taken: each frame's step, then the bits
// of the ten slots.
std::vector<std::vector<int32_t>> TakeFrames(Peer& p) {
    std::vector<std::vector<int32_t>> frames;
    Orvel::Fixed step;
    GAME::ProfileInput inputs[NetworkGame::kSlots];
    while (p.game.NextFrame(step, inputs)) {
        frames.push_back({step.Raw()});
        for (const GAME::ProfileInput& in : inputs) frames.back().push_back(in.bits);
    }
    return frames;
}

std::vector<int32_t> FrameOf(int32_t step, std::initializer_list<int32_t> bits) {
    std::vector<int32_t> frame = {step};
    frame.insert(frame.end(), bits.begin(), bits.end());
    frame.resize(1 + NetworkGame::kSlots, 0);
    return frame;
}

// What a broken or hostile host may send, and what the client makes of it.
// Chunks are read as every peer of the protocol reads them: values run on
// past a chunk's end up to the end of the message, a value that is not there
// keeps the one before, and the chunk's end is then taken from its length
// when the message holds it (back, when the values ran past it or the length
// is shorter than its own field) or else left where the values stopped.
TEST(NetGameClientFaults, GarbageFromTheHost) {
    Bytes tooManyNames = {255};
    for (int i = 0; i < 255; ++i) tooManyNames = Join({tooManyNames, Text("N" + std::to_string(i))});
    Bytes threeSlots;
    for (int i = 0; i < 3; ++i) threeSlots = Join({threeSlots, Int(2), Bytes{0, 0}, Text("Pad")});
    Bytes threeInputs = Int(1092);
    for (int i = 0; i < 3; ++i) threeInputs = Join({threeInputs, Int(1), Bytes{0}});
    Bytes hundredEmptyFrames;  // each frame reads on over the next nine
    for (int i = 0; i < 100; ++i) hundredEmptyFrames = Join({hundredEmptyFrames, Chunk(GAME::ChunkFrame, {})});
    Bytes tenInputs = Int(500);
    for (int i = 0; i < NetworkGame::kSlots; ++i) tenInputs = Join({tenInputs, Int(i + 16), Bytes{0}});
    float nan = std::nanf("");
    float two = 2.0f;
    int32_t nanBits, twoBits;
    std::memcpy(&nanBits, &nan, sizeof nanBits);
    std::memcpy(&twoBits, &two, sizeof twoBits);

    struct Case {
        const char* what;
        Bytes bytes;
        bool survives;
        std::string notice;  // when it does not
        std::function<void(Peer&)> check;
        bool acked = true;  // a message with chunks other than frames is acknowledged
    } cases[] = {
        {"four gigabytes announced", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, false, kLost, nullptr},
        {"just over the message cap announced", Join({Int((64 << 20) - 3), Bytes(16, 0)}), false, kLost, nullptr},
        {"unknown chunk kinds and a tail too short for a chunk",
         Message(Join({Chunk(99, Int(5)), Chunk(0xFFFF, {}), Bytes{1, 2, 3}})), true, "",
         [](Peer& p) { EXPECT_EQ(p.game.MyId(), 0); }},
        {"a chunk longer than its message is read as far as it goes",
         Message(Join({Chunk(5, Int(7)), ChunkClaiming(5, 1000, Int(9))})), true, "",
         [](Peer& p) { EXPECT_EQ(p.game.MyId(), 9); }},
        // The id's value comes from the next chunk's bytes; then the reading
        // goes back to the end the length gives (2 bytes after the id), where
        // a chunk 0 (an acknowledgement) of length 9 stands.
        {"a chunk length below its own field", Message(Join({ChunkClaiming(5, 2, Int(9)), Chunk(5, Int(3))})), true, "",
         [](Peer& p) { EXPECT_EQ(p.game.MyId(), 9); }},
        {"a chunk shorter than its values reads on into the next, which is read as well",
         Message(Join({Chunk(GAME::ChunkClientId, Bytes{1, 2}), Chunk(GAME::ChunkPaused, Bytes{1})})), true, "",
         [](Peer& p) {
             EXPECT_EQ(p.game.MyId(), 0x000B0201);  // 01 02, then the next chunk's id 0B 00
             EXPECT_TRUE(p.game.Paused());
         }},
        {"a lobby list of 255 names", Message(Chunk(GAME::ChunkLobbyList, tooManyNames)), true, "",
         [](Peer& p) {
             EXPECT_STREQ(p.game.HostNick().CStr(), "N0");
             ASSERT_EQ(p.game.ClientCount(), static_cast<size_t>(NetworkGame::kMaxClients + 1));
             EXPECT_STREQ(p.game.Client(9).name.CStr(), "N9");
         }},
        {"a name over the cap",
         Message(Chunk(GAME::ChunkLobbyList, Join({Bytes{2}, Text("Host"), Text(std::string(65, 'x'))}))), true, "",
         [](Peer& p) {
             // Taken, cut to the length this program keeps.
             EXPECT_STREQ(p.game.HostNick().CStr(), "Host");
             ASSERT_EQ(p.game.ClientCount(), 2u);
             EXPECT_EQ(p.game.Client(1).name.CStr(), std::string(NetworkGame::kMaxNameLength, 'x'));
         }},
        {"slots cut short: the three that arrived", Message(Chunk(GAME::ChunkSlots, threeSlots)), true, "",
         [](Peer& p) {
             for (int i = 0; i < NetworkGame::kSlots; ++i) {
                 EXPECT_EQ(p.game.Slot(i).owner, i < 3 ? 2 : 0) << i;
                 EXPECT_STREQ(p.game.Slot(i).name.CStr(), i < 3 ? "Pad" : "") << i;
             }
         }},
        // A frame cut short is a frame: the host waits for its answer.
        {"a frame cut short", Message(Chunk(GAME::ChunkFrame, threeInputs)), true, "",
         [](Peer& p) {
             EXPECT_EQ(TakeFrames(p), (std::vector<std::vector<int32_t>>{FrameOf(1092, {1, 1, 1})}));
         },
         false},
        {"a frame with no values repeats the one before",
         Message(Join({Chunk(GAME::ChunkFrame, tenInputs), Chunk(GAME::ChunkFrame, {})})), true, "",
         [](Peer& p) {
             const std::vector<int32_t> whole = FrameOf(500, {16, 17, 18, 19, 20, 21, 22, 23, 24, 25});
             EXPECT_EQ(TakeFrames(p), (std::vector<std::vector<int32_t>>{whole, whole}));
         },
         false},
        // Slot 1's bits are the next chunk's id and length, its last byte and
        // slot 2's bits that chunk's value; then the dismissal is read as well.
        {"a frame cut short before another chunk",
         Message(Join({ChunkClaiming(GAME::ChunkFrame, 13, Join({Int(1092), Int(3), Bytes{1}})),
                       Chunk(GAME::ChunkDismiss, Int(0))})),
         true, "",
         [](Peer& p) {
             EXPECT_EQ(TakeFrames(p), (std::vector<std::vector<int32_t>>{FrameOf(1092, {3, 0x0008000E, 0})}));
             EXPECT_TRUE(p.game.TakeDismissed());
         }},
        // The chunks read 54 bytes each of a message of 604: after the
        // 23rd they have read more than twice its length.
        {"chunks that read the message over and over", Message(hundredEmptyFrames), true, "",
         [](Peer& p) { EXPECT_EQ(p.game.QueuedFrames(), 23u); }, false},
        {"a round start without a seed keeps the last",
         Message(Join({Chunk(GAME::ChunkRoundStart, Int(4242)), Chunk(GAME::ChunkRoundStart, {})})), true, "",
         [](Peer& p) {
             for (int i = 0; i < 2; ++i) {
                 ASSERT_TRUE(p.game.TakeRoundStart()) << i;
                 EXPECT_EQ(p.game.Seed(), 4242) << i;
             }
         }},
        {"state 999", Message(Chunk(GAME::ChunkState, Int(999))), true, "",
         [](Peer& p) { EXPECT_TRUE(p.listener.switches.empty()); }},
        {"a countdown that is not a number",
         Message(Join({Chunk(GAME::ChunkCountdown, Int(twoBits)), Chunk(GAME::ChunkCountdown, Int(nanBits))})), true,
         "", [](Peer& p) { EXPECT_EQ(p.game.Countdown(), -1.0f); }},
        {"the host quits", Message(Join({Chunk(GAME::ChunkQuit, Int(0)), Chunk(GAME::ChunkClientId, Int(4))})), false,
         kQuit, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientOfRawHost h;
        ASSERT_TRUE(h.ok);
        ASSERT_TRUE(Send(*h.peer, c.bytes));
        h.client.game.ReceiveAll();
        EXPECT_EQ(h.client.game.IsActive(), c.survives);
        if (c.survives) {
            EXPECT_TRUE(h.client.listener.notices.empty());
            if (c.check) c.check(h.client);
            // Everything but a lone frame is acknowledged: the next message
            // the client sends, a pause request of the test, comes right
            // after the acknowledgement or, without one, first.
            h.client.game.TogglePause();
            h.client.game.Flush();
            if (c.acked) {
                EXPECT_EQ(ReadMessage(*h.peer), kAck);
            }
            EXPECT_EQ(ReadMessage(*h.peer), kPauseRequest);
        } else {
            EXPECT_EQ(h.client.listener.switches, std::vector<int32_t>{GAME::StateJoinNetGame});
            ASSERT_EQ(h.client.listener.notices.size(), 1u);
            EXPECT_EQ(h.client.listener.notices[0], c.notice);
            // Nothing was allocated for what was only announced.
            EXPECT_LT(h.client.game.Transport().InBuffer().Capacity(), 1u << 20);
        }
    }
}

// A frame cut short is a frame like any other: the client answers it with
// the inputs of its slot at once, so the host waiting for them goes on.
TEST(NetGameClientFaults, AFrameCutShortIsAnswered) {
    ClientOfRawHost h(0);  // a classic client: its answer is the input alone
    ASSERT_TRUE(h.ok);
    h.client.listener.inputs[0] = Input(GAME::InputLeft, 0);
    Bytes slots;  // slot 0 the client's (id 2), the others free
    for (int i = 0; i < NetworkGame::kSlots; ++i) slots = Join({slots, Int(i == 0 ? 2 : 0), Bytes{0, 0}, Text("")});
    ASSERT_TRUE(Send(*h.peer, Message(Join({Chunk(GAME::ChunkClientId, Int(2)), Chunk(GAME::ChunkSlots, slots)}))));
    h.client.game.ReceiveAll();
    ASSERT_EQ(ReadMessage(*h.peer), kAck);
    ASSERT_EQ(h.client.game.Slot(0).owner, 2);
    // The frame time and one input of ten.
    ASSERT_TRUE(Send(*h.peer, Message(Chunk(GAME::ChunkFrame, Join({Int(1092), Int(GAME::InputUp), Bytes{1}})))));
    h.client.game.ReceiveAll();
    EXPECT_EQ(ReadMessage(*h.peer),
              Message(Chunk(GAME::ChunkSlotInput, Join({Bytes{0}, Int(GAME::InputLeft), Bytes{0}}))));
    EXPECT_EQ(h.client.game.QueuedFrames(), 1u);
}

// The extension chunks count only where the host granted their bits: a
// client that offered none reads a state hash or a frame mode as an unknown
// chunk (skipped and acknowledged), so a host's wrong hash never puts it out
// of step; one that was granted them acts on them.
TEST(NetGameClientFaults, ExtensionChunksCountOnlyWhenGranted) {
    struct Case {
        uint32_t offered;
        bool granted;
    } cases[] = {{0, false}, {GAME::kAllExtensions, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        ClientOfRawHost h(c.offered);
        ASSERT_TRUE(h.ok);
        // The host's answer to the offer grants everything, as a host of ours
        // would (a client that offered nothing skips it).
        ASSERT_TRUE(Send(*h.peer, Message(Chunk(GAME::ChunkExtensions, Int(GAME::kAllExtensions)))));
        h.client.game.ReceiveAll();
        ASSERT_TRUE(
            Send(*h.peer, Message(Join({Chunk(GAME::ChunkFrameMode, Bytes{1}),
                                        Chunk(GAME::ChunkStateHash, Join({Int(1), Int(30), Int(7), Int(0)}))}))));
        h.client.game.ReceiveAll();
        ASSERT_TRUE(h.client.game.IsActive());
        EXPECT_EQ(h.client.game.Pipelined(), c.granted);
        EXPECT_EQ(h.client.game.WantsStateHash(1, 30), c.granted);
        EXPECT_EQ(h.client.game.ReportStateHash(1, 30, 8), !c.granted);
        EXPECT_EQ(h.client.game.DesyncFrame() >= 0, c.granted);
        if (!c.granted) {
            // Both messages were chunks it does not know: acknowledged as such.
            EXPECT_EQ(ReadMessage(*h.peer), kAck);
            EXPECT_EQ(ReadMessage(*h.peer), kAck);
        }
    }
}

// A host may ask a client for any screen. The client follows only the
// switches of the network game's own flow: never to the asset preparation,
// the farewell (which saves and quits), a message below the match or the
// menus outside the game. The chunk's other effects hold either way.
TEST(NetGameClientFaults, AClientFollowsTheHostOnlyThroughTheNetworkGamesScreens) {
    ClientOfRawHost h;
    ASSERT_TRUE(h.ok);
    h.client.listener.current = -1;  // no screen shown: every switch followed would show
    for (int32_t state = -2; state <= GAME::kStateIdCount; ++state) {
        SCOPED_TRACE(state);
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
        h.client.listener.switches.clear();
        ASSERT_TRUE(Send(*h.peer, Message(Join({Chunk(GAME::ChunkCountdown, Int(0x40000000)),
                                                Chunk(GAME::ChunkState, Int(state))}))));
        h.client.game.ReceiveAll();
        ASSERT_TRUE(h.client.game.IsActive());
        if (expected < 0)
            EXPECT_TRUE(h.client.listener.switches.empty());
        else
            EXPECT_EQ(h.client.listener.switches, std::vector<int32_t>{expected});
        EXPECT_EQ(h.client.game.Countdown(), -1.0f);
        EXPECT_EQ(ReadMessage(*h.peer), kAck);
    }
}

// A host that says nothing: the client gives up after the silence limit
// instead of waiting for ever, and goes back to the join menu.
TEST(NetGameClientFaults, SilentHostEndsTheJoinAfterTheLimit) {
    ShortSilence quick;
    ClientOfRawHost h;
    ASSERT_TRUE(h.ok);
    h.client.game.ReceiveAll();
    EXPECT_FALSE(h.client.game.IsActive());
    EXPECT_EQ(h.client.listener.switches, std::vector<int32_t>{GAME::StateJoinNetGame});
    EXPECT_EQ(h.client.listener.notices, std::vector<std::string>{kLost});
}

TEST_F(NetGame, HostThatGoesAwayOrQuitsSendsClientsToTheJoinMenu) {
    struct Case {
        const char* what;
        bool quit;
        std::string notice;
    } cases[] = {{"killed", false, kLost}, {"quits", true, kQuit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Peer& a = AddClient("Ann");
        Peer& b = AddClient("Bea");
        Frame(GAME::StateNetLobby);
        if (c.quit)
            host->game.SendQuit();
        else
            host->game.Reset();
        for (Peer* p : {&a, &b}) {
            p->listener.current = GAME::StateInGame;
            ASSERT_TRUE(Pending(*p));
            p->game.ReceiveAll();
            EXPECT_FALSE(p->game.IsActive());
            EXPECT_EQ(p->listener.switches, std::vector<int32_t>{GAME::StateJoinNetGame});
            EXPECT_EQ(p->listener.notices, std::vector<std::string>{c.notice});
        }
        clients.clear();
    }
}

TEST_F(NetGame, KilledClientLeavesTheOthersPlaying) {
    Peer& a = AddClient("Ann");
    Peer& b = AddClient("Bea");
    Frame(GAME::StateNetLobby);
    a.game.Reset();
    Frame(GAME::StateNetLobby);
    EXPECT_EQ(host->game.ClientCount(), 1u);
    Frame(GAME::StateNetLobby);
    EXPECT_TRUE(b.game.IsConnected());
    ASSERT_EQ(b.game.ClientCount(), 2u);
    EXPECT_STREQ(b.game.Client(0).name.CStr(), "Hoster");
    EXPECT_STREQ(b.game.Client(1).name.CStr(), "Bea");
}

TEST_F(NetGame, ClientOfAnotherVersionIsDropped) {
    Peer& a = AddClient("Ann");
    Peer& old = AddClient("Old", kVersion - 1);
    Frame(GAME::StateNetLobby);
    EXPECT_EQ(host->game.ClientCount(), 1u);
    EXPECT_STREQ(host->game.Client(0).name.CStr(), "Ann");
    EXPECT_TRUE(a.game.IsConnected());
    // The old client sees its connection end.
    EXPECT_FALSE(old.game.IsActive());
    EXPECT_EQ(old.listener.switches, std::vector<int32_t>{GAME::StateJoinNetGame});
}

// Host side: raw bytes from a machine that joined (said hello); whether the
// host keeps it. The host reads chunks as every peer does (see
// GarbageFromTheHost), in the slot selection, where it takes claims.
TEST_F(NetGame, GarbageFromAClient) {
    Peer& a = AddClient("Ann");
    const std::string cut(NetworkGame::kMaxNameLength, 'y');
    struct Case {
        const char* what;
        Bytes bytes;
        bool kept;
        int claimed = -1;  // the slot the message takes
        std::string name;  // and the name it gets
    } cases[] = {
        {"four gigabytes announced", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, false, -1, ""},
        {"text where a length belongs", {'G', 'A', 'R', 'B', 'A', 'G', 'E', '!'}, false, -1, ""},
        {"unknown chunks and junk", Message(Join({Chunk(77, Int(1)), Bytes{9, 9, 9, 9, 9}})), true, -1, ""},
        // Slot and profile arrived, the name did not: it is empty.
        {"a chunk longer than its message", Message(ChunkClaiming(GAME::ChunkClaimSlot, 900, Bytes{1, 0, 0})), true, 1,
         ""},
        // A name longer than this program keeps is cut, and the claim taken.
        {"a claim with a name over the cap",
         Message(Chunk(GAME::ChunkClaimSlot, Join({Bytes{4, 0, 0}, Text(std::string(65, 'y'))}))), true, 4, cut},
        // Back into its own length field: chunk 0 there claims more than the
        // message holds, and what follows is read from the middle of the claim.
        {"a chunk of length 0 derails the reading",
         Message(Join({ChunkClaiming(77, 0, {}), Chunk(GAME::ChunkClaimSlot, Join({Bytes{2, 0, 0}, Text("Z")}))})),
         true, -1, ""},
        {"a hello of another version", Message(Chunk(GAME::ChunkHello, Join({Text("X"), Int(kVersion + 1)}))), false,
         -1, ""},
        {"a hello without a version", Message(Chunk(GAME::ChunkHello, Text("X"))), false, -1, ""},
        {"an empty message", Message({}), true, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Orvel::Socket raw;
        ASSERT_TRUE(raw.Connect("127.0.0.1", host->game.Port(), true));
        ASSERT_FALSE(JoinRaw(host->game, raw, Hello("Raw")).empty());  // its id
        ASSERT_EQ(host->game.ClientCount(), 2u);
        ASSERT_TRUE(Send(raw, c.bytes));
        ASSERT_TRUE(PendingFrom(host->game, 1));
        host->listener.current = GAME::StateColorSelect;
        host->game.ReceiveAll();
        EXPECT_EQ(host->game.ClientCount(), c.kept ? 2u : 1u);
        for (int s = 0; s < NetworkGame::kSlots; ++s) EXPECT_EQ(host->game.Slot(s).IsFree(), s != c.claimed) << s;
        if (c.claimed >= 0) {
            EXPECT_EQ(host->game.Slot(c.claimed).name.CStr(), c.name);
            host->game.FreeAllSlots();
        }
        EXPECT_LT(host->game.Transport().InBuffer().Capacity(), 1u << 20);
        raw.Close();
        // Ann plays on.
        Frame(GAME::StateNetLobby);
        Frame(GAME::StateNetLobby);
        EXPECT_EQ(host->game.ClientCount(), 1u);
        EXPECT_TRUE(a.game.IsConnected());
    }
}

// Pause requests in bulk: one client changes the pause at most once in a
// message (its answer for one frame), so a message full of them cannot flip
// it back and forth.
TEST_F(NetGame, AClientChangesThePauseAtMostOnceAMessage) {
    AddClient("Ann");
    Orvel::Socket raw;
    ASSERT_TRUE(raw.Connect("127.0.0.1", host->game.Port(), true));
    ASSERT_FALSE(JoinRaw(host->game, raw, Hello("Raw")).empty());  // its id
    ASSERT_EQ(host->game.ClientCount(), 2u);
    struct Case {
        int requests;  // in one message
        bool paused;   // afterwards
    } const cases[] = {{8, true}, {1, false}, {2, true}, {255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requests);
        Bytes chunks;
        for (int i = 0; i < c.requests; ++i) {
            const Bytes one = Chunk(GAME::ChunkPauseRequest, Bytes{0});
            chunks.insert(chunks.end(), one.begin(), one.end());
        }
        ASSERT_TRUE(Send(raw, Message(chunks)));
        ASSERT_TRUE(PendingFrom(host->game, 1));
        host->game.ReceiveAll();
        EXPECT_EQ(host->game.Paused(), c.paused);
    }
}

// The pause belongs to the machine that made it: when the client that paused
// leaves, the game goes on for the others instead of waiting for a request
// that can no longer come (a headless host has nobody else to end it). A
// pause of another machine stays when somebody else leaves.
TEST_F(NetGame, APauseEndsWhenTheClientThatMadeItLeaves) {
    Peer& a = AddClient("Ann");
    Peer& b = AddClient("Bea");
    Peer& c = AddClient("Cid");
    Peer& d = AddClient("Dan");
    Frame(GAME::StateNetLobby);  // everybody has the lobby list
    std::vector<Peer*> in = {&a, &b, &c, &d};
    auto leave = [&](Peer& p) {
        const size_t before = host->game.ClientCount();
        p.game.Reset();
        HostFrame(GAME::StateInGame);
        ASSERT_EQ(host->game.ClientCount(), before - 1);
        // The others hear who left (the lobby list) and answer it.
        in.erase(std::find(in.begin(), in.end(), &p));
        for (Peer* other : in) ClientFrame(*other);
    };
    a.game.TogglePause();
    a.game.Flush();
    ASSERT_TRUE(PendingFrom(host->game, 0));
    HostFrame(GAME::StateInGame);
    ASSERT_TRUE(host->game.Paused());
    for (Peer* p : {&a, &b, &c, &d}) ClientFrame(*p);
    EXPECT_TRUE(c.game.Paused());

    leave(b);
    EXPECT_TRUE(host->game.Paused()) << "Bea did not pause";
    leave(a);
    EXPECT_FALSE(host->game.Paused()) << "Ann paused and left";
    for (Peer* p : {&c, &d}) EXPECT_FALSE(p->game.Paused());
    EXPECT_EQ(c.listener.playerNotices, (std::vector<std::string>{"Bea has left the game", "Ann has left the game"}));

    host->game.TogglePause();
    HostFrame(GAME::StateInGame);
    for (Peer* p : {&c, &d}) ClientFrame(*p);
    leave(d);
    EXPECT_TRUE(host->game.Paused()) << "the host's own pause";
    EXPECT_TRUE(c.game.Paused());
}

// Nine clients fill the game; a tenth machine is turned away at once and the
// nine play on.
TEST_F(NetGame, EleventhMachineIsTurnedAway) {
    for (int i = 0; i < NetworkGame::kMaxClients; ++i) AddClient(("P" + std::to_string(i)).c_str());
    ASSERT_EQ(host->game.ClientCount(), 9u);
    Peer late;
    late.listener.current = GAME::StateJoinNetGame;
    ASSERT_TRUE(late.game.Open(false, host->game.Port(), "Detonaut", "127.0.0.1", "", "Late"));
    Until([&] { return !late.game.IsActive() || late.game.IsConnected(); },
          [&] {
              host->game.AcceptClients(NetworkGame::kMaxClients);
              late.game.ConnectToHost();
          });
    host->game.AcceptClients(NetworkGame::kMaxClients);
    if (late.game.IsConnected()) {
        late.game.Flush();
        if (late.game.IsActive()) {
            ASSERT_TRUE(Pending(late));
            late.game.ReceiveAll();
        }
    }
    EXPECT_FALSE(late.game.IsConnected());
    EXPECT_EQ(host->game.ClientCount(), 9u);
    Frame(GAME::StateNetLobby);
    for (auto& c : clients) {
        EXPECT_TRUE(c->game.IsConnected());
        EXPECT_EQ(c->game.ClientCount(), 10u);  // the host and the nine
    }
}

}  // namespace
