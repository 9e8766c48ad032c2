// The match over the wire: round starts and frames as one ordered stream on a
// client, the answers the host waits for, the desync check, and the exact
// bytes of the frame and round-start messages.
#include <cstring>
#include <vector>

#include "NetGameSupport.h"
#include "engine/core/RandomGenerator.h"

using namespace NetGameTest;
using GAME::NetworkGame;
using Orvel::Fixed;

namespace {

Fixed Step(int32_t raw) { return Fixed::FromRaw(raw); }

// The host's frame message goes out; the client reads it at once.
TEST_F(NetGame, RoundStartReachingAClientStillOnTheLevelSelectionIsKept) {
    Peer& a = AddClient("Ann");
    host->settings.Set("games_to_win", "7");
    a.listener.current = GAME::StateLevelSelect;
    host->listener.current = GAME::StateInGame;
    const uint64_t programGenerator = Orvel::RandomGenerator::Instance().StateHash();
    host->game.StartRound();
    host->game.Flush();
    ClientFrame(a);
    // Nothing takes it yet: the client is still leaving the level selection,
    // and the host's first frames arrive behind it.
    for (int32_t raw : {1000, 1100}) MatchFrame(Step(raw));
    EXPECT_EQ(a.game.QueuedFrames(), 3u);
    EXPECT_STREQ(a.settings.Get("games_to_win").CStr(), "7");  // stored at once

    Fixed step;
    GAME::ProfileInput inputs[NetworkGame::kSlots];
    EXPECT_FALSE(a.game.NextFrame(step, inputs));  // the round start comes first
    a.game.DropStaleFrames();                      // never drops a round start
    EXPECT_EQ(a.game.QueuedFrames(), 3u);
    ASSERT_TRUE(a.game.TakeRoundStart());
    EXPECT_EQ(a.game.Seed(), host->game.Seed());
    ASSERT_TRUE(a.game.NextFrame(step, inputs));
    EXPECT_EQ(step.Raw(), 1000);
    ASSERT_TRUE(a.game.NextFrame(step, inputs));
    EXPECT_EQ(step.Raw(), 1100);
    EXPECT_FALSE(a.game.NextFrame(step, inputs));
    EXPECT_FALSE(a.game.TakeRoundStart());

    // The seed is for the match's own generator: the program's is not moved
    // (a preview or a layout drawing from it on one machine only must not
    // put the machines out of step).
    EXPECT_EQ(Orvel::RandomGenerator::Instance().StateHash(), programGenerator);
}

TEST_F(NetGame, FramesBeforeARoundStartAreDroppedAndTheStartTaken) {
    Peer& a = AddClient("Ann");
    host->listener.current = GAME::StateInGame;
    // Frames sent while a result message was shown, then the next round.
    MatchFrame(Step(500));
    MatchFrame(Step(600));
    host->game.ReceiveAll();
    host->game.StartRound();
    host->game.Flush();
    ClientFrame(a);
    MatchFrame(Step(700));
    ASSERT_EQ(a.game.QueuedFrames(), 4u);
    ASSERT_TRUE(a.game.TakeRoundStart());
    EXPECT_EQ(a.game.Seed(), host->game.Seed());
    ASSERT_EQ(a.game.QueuedFrames(), 1u);
    Fixed step;
    GAME::ProfileInput inputs[NetworkGame::kSlots];
    ASSERT_TRUE(a.game.NextFrame(step, inputs));
    EXPECT_EQ(step.Raw(), 700);

    // While a message is shown the frames at the head go, and only they.
    MatchFrame(Step(800));
    MatchFrame(Step(900));
    EXPECT_EQ(a.game.QueuedFrames(), 2u);
    a.game.DropStaleFrames();
    EXPECT_EQ(a.game.QueuedFrames(), 0u);
}

// A client answers frame k before simulating it, so the host may send k+1
// before the client reads again: both arrive in one receive and both are
// simulated, in order, with their own inputs.
TEST_F(NetGame, TwoFrameMessagesInOneReceiveAreBothQueuedInOrder) {
    Peer& a = AddClient("Ann");
    host->game.ClaimSlot(0, 0, "Host's pad");
    TakeSlot(a, 1, 0, "Pad");
    host->listener.inputs[0] = Input(GAME::InputUp, 1);
    a.listener.inputs[0] = Input(GAME::InputLeft | GAME::InputPrimary | GAME::InputPrimaryHeld);
    host->listener.current = GAME::StateInGame;
    host->game.ReceiveAll();

    host->game.SendLocalInputs();
    host->game.FrameSync(Step(1092));
    host->game.FrameSync(Step(9999));  // a second frame message in one frame is not sent
    host->game.Flush();
    host->listener.inputs[0] = Input(GAME::InputDown);
    host->game.SendLocalInputs();
    host->game.FrameSync(Step(1093));
    host->game.Flush();
    a.listener.reads.clear();
    ClientFrame(a);
    ASSERT_EQ(a.game.QueuedFrames(), 2u);
    // One reading of the pad for both answers; the press went with the first.
    EXPECT_EQ(a.listener.reads[0], 1);

    Fixed step;
    GAME::ProfileInput inputs[NetworkGame::kSlots];
    ASSERT_TRUE(a.game.NextFrame(step, inputs));
    EXPECT_EQ(step.Raw(), 1092);
    EXPECT_EQ(inputs[0].bits, GAME::InputUp);
    EXPECT_EQ(inputs[0].verticalLast, 1);
    GAME::ProfileInput shown;
    ASSERT_TRUE(a.game.SlotInput(0, shown));
    EXPECT_EQ(shown.bits, GAME::InputUp);  // the slots show the frame being simulated
    EXPECT_EQ(a.game.FrameTime().Raw(), 1092);
    ASSERT_TRUE(a.game.NextFrame(step, inputs));
    EXPECT_EQ(step.Raw(), 1093);
    EXPECT_EQ(inputs[0].bits, GAME::InputDown);
    EXPECT_FALSE(a.game.NextFrame(step, inputs));

    // The host waits for both answers and keeps the later one, with the
    // press of the earlier: no frame has carried it yet.
    host->game.ReceiveAll();
    GAME::ProfileInput annOnHost;
    ASSERT_TRUE(host->game.SlotInput(1, annOnHost));
    EXPECT_EQ(annOnHost.bits, GAME::InputLeft | GAME::InputPrimary | GAME::InputPrimaryHeld);
    // The next frame carries Ann's input to everybody; after it the press is
    // spent, the held buttons stay until her next answer.
    a.listener.inputs[0] = Input(GAME::InputLeft | GAME::InputPrimaryHeld);
    MatchFrame(Step(1094));
    ASSERT_TRUE(a.game.NextFrame(step, inputs));
    EXPECT_EQ(inputs[1].bits, GAME::InputLeft | GAME::InputPrimary | GAME::InputPrimaryHeld);
    host->game.SendLocalInputs();
    host->game.FrameSync(Step(1095));
    host->game.Flush();
    ClientFrame(a);
    ASSERT_TRUE(a.game.NextFrame(step, inputs));
    EXPECT_EQ(inputs[1].bits, GAME::InputLeft | GAME::InputPrimaryHeld);
}

// The host waits after a frame only for clients that will answer it.
TEST_F(NetGame, ClientWithoutASlotDoesNotStallTheHost) {
    Peer& a = AddClient("Ann");
    Peer& b = AddClient("Bea");
    TakeSlot(a, 2, 0, "Pad");
    host->listener.current = GAME::StateInGame;
    host->game.ReceiveAll();
    struct Case {
        const char* what;
        bool withOther;  // a chunk other than the frame rides along
        bool annWaited, beaWaited;
    } cases[] = {
        {"frame only", false, true, false},
        {"frame and a dismissal", true, true, true},
    };
    for (const Case& c : cases) {
        host->game.SendLocalInputs();
        host->game.FrameSync(Step(1092));
        if (c.withOther) host->game.SendDismiss();
        host->game.Flush();
        EXPECT_EQ(host->game.Client(0).awaitingReply, c.annWaited) << c.what;
        EXPECT_EQ(host->game.Client(1).awaitingReply, c.beaWaited) << c.what;
        ClientFrame(a);
        ClientFrame(b);
        host->game.ReceiveAll();
        EXPECT_EQ(host->game.ClientCount(), 2u);
    }
    // A frame-only message gets no acknowledgement from a client without a slot.
    const uint64_t before = b.game.BytesSent();
    MatchFrame(Step(1092));
    EXPECT_EQ(b.game.BytesSent(), before);
    EXPECT_GT(a.game.BytesSent(), 0u);
}

// A client that goes away keeps its players in the match, standing still.
TEST_F(NetGame, DroppedClientsSlotsGetEmptyInput) {
    Peer& a = AddClient("Ann");
    Peer& b = AddClient("Bea");
    TakeSlot(a, 2, 0, "Pad");
    TakeSlot(b, 3, 0, "Pad");
    a.listener.inputs[0] = Input(GAME::InputDown | GAME::InputPrimaryHeld);
    b.listener.inputs[0] = Input(GAME::InputRight);
    MatchFrame(Step(1092));
    MatchFrame(Step(1092));
    GAME::ProfileInput in;
    ASSERT_TRUE(host->game.SlotInput(2, in));
    EXPECT_EQ(in.bits, GAME::InputDown | GAME::InputPrimaryHeld);

    const int32_t annId = a.game.MyId();
    a.game.Reset();  // killed
    host->game.ReceiveAll();
    EXPECT_EQ(host->game.ClientCount(), 1u);
    EXPECT_EQ(host->game.Slot(2).owner, annId);
    EXPECT_EQ(host->game.SlotMode(2), 2);
    ASSERT_TRUE(host->game.SlotInput(2, in));
    EXPECT_TRUE(in.IsEmpty());
    // Bea carries on and sees Ann's player stand still, frame after frame.
    for (int i = 0; i < 3; ++i) MatchFrame(Step(1092));
    Fixed step;
    GAME::ProfileInput inputs[NetworkGame::kSlots];
    int frames = 0;
    while (b.game.NextFrame(step, inputs)) {
        ++frames;
        if (frames > 2) {
            EXPECT_TRUE(inputs[2].IsEmpty());
            EXPECT_EQ(inputs[3].bits, GAME::InputRight);
        }
    }
    EXPECT_EQ(frames, 5);
}

TEST_F(NetGame, DesyncIsReportedWithItsFrame) {
    Peer& a = AddClient("Ann");
    host->game.SetHashInterval(30);
    host->listener.current = GAME::StateInGame;
    host->game.ReceiveAll();
    struct Case {
        int32_t frame;
        uint64_t hostHash, clientHash;
        bool sent;
        bool inStep;
        int32_t desyncFrame;
    } cases[] = {
        {30, 0x1122334455667788ull, 0x1122334455667788ull, true, true, -1},
        {31, 0xAAull, 0xBBull, false, true, -1},  // between two checks nothing is compared
        {60, 0x0123456789ABCDEFull, 0x0123456789ABCDEEull, true, false, 60},
        {90, 0x5ull, 0x5ull, true, false, 60},  // the first frame out of step stays the one told
    };
    for (const Case& c : cases) {
        const uint32_t before = Access::HashOut(host->game).Size();
        EXPECT_TRUE(host->game.ReportStateHash(1, c.frame, c.hostHash));
        EXPECT_EQ(Access::HashOut(host->game).Size() > before, c.sent) << c.frame;
        host->game.FrameSync(Step(1092));
        host->game.Flush();
        ClientFrame(a);
        EXPECT_EQ(a.game.ReportStateHash(1, c.frame, c.clientHash), c.inStep) << c.frame;
        EXPECT_EQ(a.game.DesyncFrame(), c.desyncFrame) << c.frame;
        host->game.ReceiveAll();
    }
    ASSERT_EQ(a.listener.notices.size(), 1u);
    EXPECT_NE(a.listener.notices[0].find("60"), std::string::npos);
    // No hashes with an interval of 0.
    host->game.SetHashInterval(0);
    const uint32_t before = Access::HashOut(host->game).Size();
    host->game.ReportStateHash(1, 120, 1);
    EXPECT_EQ(Access::HashOut(host->game).Size(), before);
}

// The bytes on the wire, written out by hand from the message tables: a
// client id, a frame message and a round start as a raw socket receives them.
TEST_F(NetGame, WireBytesOfIdFrameAndRoundStart) {
    Orvel::Socket raw;
    ASSERT_TRUE(raw.Connect("127.0.0.1", host->game.Port(), true));
    EXPECT_EQ(JoinRaw(host->game, raw, Hello("Raw")),
              (std::vector<uint8_t>{0x0A, 0, 0, 0, 0x05, 0, 0x08, 0, 0, 0, 0x02, 0, 0, 0}));
    ASSERT_EQ(host->game.ClientCount(), 1u);

    host->game.ClaimSlot(0, 0, "Pad");
    host->game.ClaimSlot(9, 1, "Keys");
    host->listener.inputs[0] = Input(GAME::InputUp | GAME::InputRight | GAME::InputPrimary, 1);
    host->listener.inputs[1] = Input(GAME::InputPrimaryHeld);
    host->game.SendLocalInputs();
    host->game.FrameSync(Step(0x00000444));
    host->game.Flush();
    std::vector<uint8_t> frame = {
        0x3C, 0,    0,    0,        // 60 bytes follow
        0x0D, 0,    0x3A, 0, 0, 0,  // chunk 13, 58 bytes from its length on
        0x44, 0x04, 0,    0,        // frame time, raw 16.16
        0x19, 0,    0,    0, 1,     // slot 0: up, right, primary; vertical last
    };
    for (int s = 1; s < 9; ++s) frame.insert(frame.end(), {0, 0, 0, 0, 0});
    frame.insert(frame.end(), {0x80, 0, 0, 0, 0});  // slot 9: primary held
    EXPECT_EQ(ReadMessage(raw), frame);

    host->game.StartRound();
    host->game.Flush();
    const uint32_t seed = static_cast<uint32_t>(host->game.Seed());
    const std::vector<uint8_t> roundStart = {
        0x25,
        0,
        0,
        0,  // 37 bytes follow
        0x0C,
        0,
        0x23,
        0,
        0,
        0,  // chunk 12, 35 bytes from its length on
        static_cast<uint8_t>(seed),
        static_cast<uint8_t>(seed >> 8),
        static_cast<uint8_t>(seed >> 16),
        static_cast<uint8_t>(seed >> 24),
        0,  // world
        3,  // games to win
        3,  // hurry wall size
        0,  // kills win
        2,  // start position (the level selection's default)
        0,
        0,
        0,
        0,  // team mode, annihilation, get ready, no sleepy players
        0xB4,
        0,  // match time 180
        2,
        0,
        2,  // bomb countdown, powerful extras delay, hockey rink slide
        9,
        0,
        0,
        0,
        'B',
        'A',
        'S',
        'I',
        'C',
        '.',
        'S',
        'C',
        'H',
    };
    EXPECT_EQ(ReadMessage(raw), roundStart);
}

// A client whose match stream grows without end is not keeping up: it leaves
// the game instead of holding more and more.
TEST_F(NetGame, ClientThatNeverTakesItsFramesLeaves) {
    Peer& a = AddClient("Ann");
    host->game.ReceiveAll();
    int sent = 0;
    while (a.game.IsActive() && sent < 30000) {
        for (int i = 0; i < 100; ++i, ++sent) {
            host->game.FrameSync(Step(1092));
            host->game.Flush();
        }
        while (a.game.IsActive() && a.game.Transport().HostReadable()) a.game.ReceiveAll();
    }
    EXPECT_FALSE(a.game.IsActive());
    EXPECT_EQ(a.game.QueuedFrames(), 0u);
    EXPECT_GT(sent, 20000);
    EXPECT_LT(sent, 20200);
    EXPECT_EQ(a.listener.switches, std::vector<int32_t>{GAME::StateJoinNetGame});
    ASSERT_EQ(a.listener.notices.size(), 1u);
    EXPECT_NE(a.listener.notices[0].find("keep up"), std::string::npos);
}

// A frame's work of the process-wide session: what arrived is read before the
// update, and the state's data goes out after it.
TEST_F(NetGame, FrameReceivesBeforeAndSendsAfter) {
    NetworkGame& session = NetworkGame::Instance();
    FakeListener listener;
    listener.current = GAME::StateNetLobby;
    session.SetListener(&listener);
    session.SetVersion(kVersion);
    ASSERT_TRUE(session.Open(true, 0, "Detonaut", "", "", "Single"));
    Peer c;
    ASSERT_TRUE(c.game.Open(false, session.Port(), "Detonaut", "127.0.0.1", "", "Ann"));
    Connect(c.game, &session);
    session.AcceptClients(9);
    c.game.Flush();  // hello
    ASSERT_TRUE(Pending(c));
    c.game.ReceiveAll();  // id; acknowledged
    Until([&] { return session.ClientCount() > 0; }, [&] { session.AcceptClients(9); });
    ASSERT_EQ(session.ClientCount(), 1u);
    ASSERT_TRUE(PendingFrom(session, 0));
    session.BeginFrame();
    EXPECT_STREQ(session.Client(0).name.CStr(), "Ann");  // read before the update
    listener.next = GAME::StateColorSelect;              // the update asks for a switch
    session.EndFrame();
    ASSERT_TRUE(Pending(c));
    c.listener.current = GAME::StateNetLobby;
    c.game.ReceiveAll();
    EXPECT_STREQ(c.game.HostNick().CStr(), "Single");
    EXPECT_EQ(c.listener.switches, std::vector<int32_t>{GAME::StateColorSelect});
    session.Reset();
    session.SetListener(nullptr);
    // Without a session a frame's network work does nothing.
    session.BeginFrame();
    session.EndFrame();
    EXPECT_EQ(session.BytesSent(), 0u);
}

// The rules written and read as the wire holds them; a short chunk keeps the
// values it does not reach.
TEST(NetGameRules, WriteReadAndShortChunks) {
    GAME::NetworkGame_MapAndRules sent;
    sent.worldIndex = 11;
    sent.gamesToWin = 9;
    sent.killsWin = true;
    sent.matchTime = 0x1234;
    sent.hockeyRinkSlide = 77;
    sent.schemeFile = "MAZE";
    Orvel::NetworkData data;
    sent.Write(data);
    const uint32_t whole = data.Size() - Orvel::NetworkData::kHeaderSize;
    EXPECT_EQ(whole, 14u + 4u + 4u);
    for (uint32_t cut : {whole, 15u, 10u, 3u, 0u}) {
        Orvel::NetworkData part;
        std::vector<uint8_t> bytes(data.Data(), data.Data() + Orvel::NetworkData::kHeaderSize + cut);
        bytes[0] = static_cast<uint8_t>(cut);
        bytes[1] = bytes[2] = bytes[3] = 0;
        ASSERT_TRUE(part.SetMessage(bytes.data(), static_cast<uint32_t>(bytes.size())));
        GAME::NetworkGame_MapAndRules got;
        got.Read(part);
        EXPECT_EQ(got.worldIndex, cut >= 1 ? 11 : 0) << cut;
        EXPECT_EQ(got.gamesToWin, cut >= 2 ? 9 : 3) << cut;
        EXPECT_EQ(got.killsWin, cut >= 4) << cut;
        EXPECT_EQ(got.matchTime, cut >= 11 ? 0x1234 : 180) << cut;
        EXPECT_EQ(got.hockeyRinkSlide, cut >= 14 ? 77 : 2) << cut;
        EXPECT_STREQ(got.schemeFile.CStr(), cut == whole ? "MAZE" : "BASIC.SCH") << cut;
    }
    // A scheme file name longer than a peer takes is refused.
    Orvel::NetworkData longName;
    for (int i = 0; i < 14; ++i) longName.PutByte(1);
    longName.PutU32(GAME::NetworkGame_MapAndRules::kMaxSchemeFileLength + 1);
    std::vector<char> text(GAME::NetworkGame_MapAndRules::kMaxSchemeFileLength + 1, 'X');
    longName.PutRaw(text.data(), static_cast<uint32_t>(text.size()));
    longName.WriteHeader();
    longName.Rewind();
    longName.SetWriting(false);
    GAME::NetworkGame_MapAndRules got;
    got.Read(longName);
    EXPECT_STREQ(got.schemeFile.CStr(), "BASIC.SCH");
    EXPECT_TRUE(got.killsWin);
}

}  // namespace
