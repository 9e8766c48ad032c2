// What only peers of this program say to each other: the extensions they
// announce, the pipelined rounds between them, and that a classic peer hears
// none of it and loses no input.
#include <utility>
#include <vector>

#include "NetGameSupport.h"

using namespace NetGameTest;
using GAME::NetworkGame;
using Orvel::Fixed;

namespace {

Fixed Step(int32_t raw) { return Fixed::FromRaw(raw); }

// The chunks of a whole message (header included), as (id, body).
std::vector<std::pair<uint16_t, Bytes>> Chunks(const Bytes& message) {
    std::vector<std::pair<uint16_t, Bytes>> out;
    size_t at = 4;
    while (at + 6 <= message.size()) {
        const uint16_t id = static_cast<uint16_t>(message[at] | (message[at + 1] << 8));
        const uint32_t length = message[at + 2] | (message[at + 3] << 8) | (message[at + 4] << 16) |
                                (static_cast<uint32_t>(message[at + 5]) << 24);
        if (length < 4 || at + 2 + length > message.size()) break;
        out.emplace_back(id, Bytes(message.begin() + at + 6, message.begin() + at + 2 + length));
        at += 2 + length;
    }
    return out;
}

int32_t IntAt(const Bytes& b, size_t at) {
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                (static_cast<uint32_t>(b[at + 3]) << 24));
}

// A client that knows only the classic chunks, written from the message
// tables alone: it answers a frame at once with the inputs of its slot, and
// any message with other chunks with an acknowledgement after that.
struct ClassicClient {
    explicit ClassicClient(uint16_t port) { connected = socket.Connect("127.0.0.1", port, true); }
    // The next message of the host; counts the chunks it should never get.
    Bytes Read() {
        Bytes m = ReadMessage(socket);
        EXPECT_FALSE(m.empty()) << "the host sent nothing";
        for (const auto& c : Chunks(m))
            if (c.first > GAME::ChunkQuit) ++unknownChunks;
        return m;
    }
    // The slot's input in the frame of a message (-1: no frame in it).
    static int32_t FrameBits(const Bytes& message, int slot) {
        for (const auto& c : Chunks(message))
            if (c.first == GAME::ChunkFrame && c.second.size() >= 4 + 5u * NetworkGame::kSlots)
                return IntAt(c.second, 4 + 5 * static_cast<size_t>(slot));
        return -1;
    }
    // The answers to a message: `inputs` (one message each) when it holds a
    // frame, then the acknowledgement when it holds anything else. They go
    // out in one write, so that the host finds them all there at once.
    void Answer(const Bytes& message, const std::vector<int32_t>& inputs) {
        bool frame = false, other = false;
        for (const auto& c : Chunks(message)) {
            if (c.first == GAME::ChunkFrame) {
                frame = true;
            } else {
                other = true;
            }
        }
        Bytes out;
        if (frame) {
            for (int32_t bits : inputs)
                out = Join({out, Message(Chunk(GAME::ChunkSlotInput, Join({Bytes{1}, Int(bits), Bytes{0}})))});
        }
        if (other) out = Join({out, Message(Chunk(GAME::ChunkAck, Int(1)))});
        if (!out.empty()) {
            EXPECT_TRUE(Send(socket, out));
        }
    }
    Orvel::Socket socket;
    bool connected = false;
    int unknownChunks = 0;
};

// One classic client (slot 1) and one of ours (slot 2) in a game whose host
// checks the state hash every frame: the classic client never sees a chunk
// past id 16, answers every frame once, and every input it sends,
// a press among several answers too, is in the host's next frame. Ours gets
// every check. With a classic peer in it the game stays stop-and-wait.
TEST_F(NetGame, ClassicClientHearsOnlyClassicChunksAndLosesNoInput) {
    Peer& bea = AddClient("Bea");
    ClassicClient old(host->game.Port());
    ASSERT_TRUE(old.connected);
    host->listener.current = GAME::StateColorSelect;  // where claims are taken
    const Bytes id = JoinRaw(host->game, old.socket,
                             Message(Join({Chunk(GAME::ChunkHello, Join({Text("Old"), Int(kVersion)})),
                                           Chunk(GAME::ChunkClaimSlot, Join({Bytes{1, 0, 0}, Text("Keys")}))})));
    ASSERT_EQ(host->game.ClientCount(), 2u);
    EXPECT_EQ(Chunks(id).front().first, GAME::ChunkClientId);
    bea.game.ClaimSlot(2, 0, "Pad");
    bea.game.Flush();
    HostFrame(GAME::StateColorSelect);
    old.Answer(old.Read(), {});
    ClientFrame(bea);
    EXPECT_TRUE(host->game.ClientHasExtension(0, GAME::ExtensionStateHash));
    EXPECT_FALSE(host->game.ClientHasExtension(1, GAME::ExtensionStateHash));
    ASSERT_EQ(host->game.Slot(1).owner, host->game.Client(1).id);
    ASSERT_EQ(host->game.Slot(2).owner, host->game.Client(0).id);

    host->game.SetHashInterval(1);
    host->listener.current = GAME::StateInGame;
    host->game.ReceiveAll();
    host->game.StartRound();
    host->game.Flush();
    EXPECT_FALSE(host->game.Pipelined());
    old.Answer(old.Read(), {});
    ClientFrame(bea);
    EXPECT_FALSE(bea.game.Pipelined());

    int32_t expected = 0;  // what the next frame must carry for the classic client
    int presses = 0;
    for (int32_t k = 1; k <= 60; ++k) {
        SCOPED_TRACE(k);
        host->game.ReceiveAll();
        host->game.SendLocalInputs();
        host->game.FrameSync(Step(1092));
        host->game.ReportStateHash(1, k, 0x1000u + static_cast<uint64_t>(k));
        host->game.Flush();
        ClientFrame(bea);
        EXPECT_TRUE(bea.game.WantsStateHash(1, k));
        const Bytes frame = old.Read();
        EXPECT_EQ(ClassicClient::FrameBits(frame, 1), expected);
        // Every third frame a bomb; every fourth two answers arrive before the
        // host reads, the press in the first.
        const int32_t held = (k % 2 ? GAME::InputLeft : GAME::InputUp);
        const int32_t press = k % 3 == 0 ? GAME::InputPrimary : 0;
        presses += press ? 1 : 0;
        if (k % 4 == 0 && press) {
            old.Answer(frame, {held | press, held});
        } else {
            old.Answer(frame, {held | press});
        }
        expected = held | press;
    }
    EXPECT_GT(presses, 10);
    EXPECT_EQ(old.unknownChunks, 0);
    EXPECT_EQ(host->game.ClientCount(), 2u);
}

// A session of our peers only: the host pipelines the round, waits for no
// answer, takes each input into the next frame it sends (a press once), and
// measures the delay; with the fair option its own players wait as long.
TEST_F(NetGame, OurPeersPipelineTheRound) {
    Peer& a = AddClient("Ann");
    host->game.ClaimSlot(0, 0, "Host's pad");
    TakeSlot(a, 1, 0, "Pad");
    EXPECT_TRUE(host->game.ClientHasExtension(0, GAME::ExtensionPipeline));
    EXPECT_EQ(a.game.HostExtensions(), static_cast<uint32_t>(GAME::kAllExtensions));
    host->listener.current = GAME::StateInGame;
    host->game.ReceiveAll();
    host->game.StartRound();
    host->game.Flush();
    EXPECT_TRUE(host->game.Pipelined());
    ClientFrame(a);
    ASSERT_TRUE(a.game.Pipelined());
    ASSERT_TRUE(a.game.TakeRoundStart());

    auto hostFrame = [&] {
        host->game.ReceiveAll();
        host->game.SendLocalInputs();
        host->game.FrameSync(Step(1092));
        host->game.Flush();
        EXPECT_FALSE(host->game.Client(0).awaitingReply);
    };
    // Four frames before the client reads any: nobody waited.
    a.listener.inputs[0] = Input(GAME::InputRight | GAME::InputPrimary);
    for (int i = 0; i < 4; ++i) hostFrame();
    ClientFrame(a);  // four frames in, four answers out (the press in the first)
    EXPECT_EQ(a.game.QueuedFrames(), 4u);
    hostFrame();  // the fifth carries them
    hostFrame();  // the sixth the held button alone
    ClientFrame(a);
    Fixed step;
    GAME::ProfileInput inputs[NetworkGame::kSlots];
    std::vector<int32_t> annBits;
    while (a.game.NextFrame(step, inputs)) annBits.push_back(inputs[1].bits);
    EXPECT_EQ(annBits, (std::vector<int32_t>{0, 0, 0, 0, GAME::InputRight | GAME::InputPrimary, GAME::InputRight}));
    // Her answer to frame 4 went into frame 5: one frame.
    EXPECT_EQ(host->game.InputDelay().max, 1u);
    EXPECT_EQ(host->game.LocalDelayFrames(), 0);
}

// Answers that reach the host five frames after the frame they answer: the
// host's own player waits as long (less the frame its own input takes
// anyway), a press included; without the fair option it does not wait.
TEST_F(NetGame, FairHostDelaysItsOwnPlayersAsLongAsTheClients) {
    Orvel::Socket raw;
    ASSERT_TRUE(raw.Connect("127.0.0.1", host->game.Port(), true));
    host->listener.current = GAME::StateColorSelect;  // where claims are taken
    ASSERT_FALSE(
        JoinRaw(host->game, raw,
                Message(Join({Chunk(GAME::ChunkHello, Join({Text("Far"), Int(kVersion)})),
                              // pipelined, not predicted: a round that predicts delays nobody
                              Chunk(GAME::ChunkExtensions, Int(GAME::kAllExtensions & ~GAME::ExtensionRollback)),
                              Chunk(GAME::ChunkClaimSlot, Join({Bytes{3, 0, 0}, Text("P")}))})))
            .empty());  // the id
    ASSERT_EQ(host->game.ClientCount(), 1u);
    ASSERT_FALSE(ReadMessage(raw).empty());  // the answer to the extensions
    host->game.ClaimSlot(0, 0, "Host's pad");
    host->listener.current = GAME::StateInGame;
    host->game.StartRound();
    host->game.Flush();
    ASSERT_TRUE(host->game.Pipelined());
    ASSERT_FALSE(ReadMessage(raw).empty());  // the round start
    for (int32_t k = 1; k <= 30; ++k) {
        host->game.ReceiveAll();
        host->game.SendLocalInputs();
        host->game.FrameSync(Step(1092));
        host->game.Flush();
        ASSERT_FALSE(ReadMessage(raw).empty());
        if (k <= 5) continue;
        ASSERT_TRUE(
            Send(raw, Message(Join({Chunk(GAME::ChunkFrameAck, Join({Int(k - 5), Int(k - 5)})),
                                    Chunk(GAME::ChunkSlotInput, Join({Bytes{3}, Int(GAME::InputUp), Bytes{1}}))}))));
        ASSERT_TRUE(PendingFrom(host->game, 0));
    }
    host->game.ReceiveAll();
    host->game.FrameSync(Step(1092));  // takes the measure of the last answer
    host->game.Flush();
    EXPECT_EQ(host->game.InputDelay().max, 6u);
    EXPECT_EQ(host->game.InputDelay().sum, 6u * host->game.InputDelay().count);
    ASSERT_EQ(host->game.LocalDelayFrames(), 5);

    host->listener.inputs[0] = Input(GAME::InputDown | GAME::InputPrimary);
    std::vector<int32_t> own;
    for (int i = 0; i < 7; ++i) {
        host->game.SendLocalInputs();
        own.push_back(host->game.Slot(0).input.bits);
        host->game.Flush();
        host->listener.inputs[0] = Input(GAME::InputDown);
    }
    // Five frames of what was there before (nothing), then the press, once.
    EXPECT_EQ(own, (std::vector<int32_t>{0, 0, 0, 0, 0, GAME::InputDown | GAME::InputPrimary, GAME::InputDown}));
    host->game.SetFair(false);
    EXPECT_EQ(host->game.LocalDelayFrames(), 0);
    host->listener.inputs[0] = Input(GAME::InputUp);
    host->game.SendLocalInputs();
    EXPECT_EQ(host->game.Slot(0).input.bits, GAME::InputUp);
}

// A client that stops taking frames: the host goes on past the bound
// without ever waiting for it, and drops it once it has stayed behind for the
// (shortened) answer limit, saying who and why.
TEST_F(NetGame, PipelinedClientFarBehindIsDroppedWithoutWaiting) {
    ShortSilence quick;
    Peer& a = AddClient("Ann");
    TakeSlot(a, 1, 0, "Pad");
    host->listener.current = GAME::StateInGame;
    host->game.ReceiveAll();
    host->game.StartRound();
    host->game.Flush();
    ClientFrame(a);
    ASSERT_TRUE(host->game.Pipelined());
    host->game.ClearFigures();
    uint32_t frames = 0;
    EXPECT_TRUE(Until([&] { return host->game.ClientCount() == 0; },
                      [&] {
                          host->game.ReceiveAll();
                          host->game.FrameSync(Step(1092));
                          host->game.Flush();
                          ++frames;
                      }));
    EXPECT_GT(frames, NetworkGame::kMaxFramesAhead);
    EXPECT_EQ(host->game.LongestAnswerWaitMs(), 0.0);
    EXPECT_EQ(host->listener.playerNotices, std::vector<std::string>{"Ann was dropped: no answer for 1 s"});
}

// A classic host sends its real time step while paused; whatever arrives
// while the session is paused is not simulated, what came before is.
TEST_F(NetGame, FramesArrivingWhilePausedAreNotSimulated) {
    Peer& a = AddClient("Ann");
    host->game.SetPipelining(false);
    host->listener.current = GAME::StateInGame;
    MatchFrame(Step(1000));
    host->game.TogglePause();
    MatchFrame(Step(1001));  // in the same message as the pause
    MatchFrame(Step(1002));
    EXPECT_TRUE(a.game.Paused());
    host->game.TogglePause();
    MatchFrame(Step(1003));
    EXPECT_FALSE(a.game.Paused());
    Fixed step;
    std::vector<int32_t> steps;
    while (a.game.NextFrame(step, nullptr)) steps.push_back(step.Raw());
    EXPECT_EQ(steps, (std::vector<int32_t>{1000, 1003}));
}

// The extension chunks byte for byte, as a raw client of ours sees them.
TEST_F(NetGame, WireBytesOfTheExtensions) {
    Orvel::Socket raw;
    ASSERT_TRUE(raw.Connect("127.0.0.1", host->game.Port(), true));
    host->listener.current = GAME::StateColorSelect;  // where claims are taken
    // Hello and the extensions it understands, the answer alone in a message.
    ASSERT_EQ(JoinRaw(host->game, raw,
                      Message(Join({Chunk(GAME::ChunkHello, Join({Text("Raw"), Int(kVersion)})),
                                    Chunk(GAME::ChunkExtensions, Int(0x7)),
                                    Chunk(GAME::ChunkClaimSlot, Join({Bytes{3, 0, 0}, Text("P")}))}))),
              Message(Chunk(GAME::ChunkClientId, Int(2))));
    ASSERT_EQ(host->game.ClientCount(), 1u);
    EXPECT_EQ(ReadMessage(raw), Message(Chunk(GAME::ChunkExtensions, Bytes{0x07, 0x00, 0x00, 0x00})));
    // The lobby list, and after it the ids of its names: the host's, then the client's.
    host->game.SendStateData(GAME::StateNetLobby, -1, -1);
    host->game.Flush();
    const Bytes lobby = ReadMessage(raw);
    const Bytes ids = {0x15, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    ASSERT_GE(lobby.size(), 4 + ids.size());
    EXPECT_EQ(lobby[4], GAME::ChunkLobbyList);
    EXPECT_EQ(Bytes(lobby.end() - static_cast<long>(ids.size()), lobby.end()), ids);
    ASSERT_TRUE(Send(raw, Message(Chunk(GAME::ChunkAck, Int(1)))));
    ASSERT_TRUE(PendingFrom(host->game, 0));
    host->game.ReceiveAll();
    // A round start: the frame mode comes first.
    host->listener.current = GAME::StateInGame;
    host->game.StartRound();
    host->game.Flush();
    const Bytes start = ReadMessage(raw);
    ASSERT_GE(start.size(), 11u);
    EXPECT_EQ(Bytes(start.begin() + 4, start.begin() + 11), (Bytes{0x14, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(start[11], GAME::ChunkRoundStart);
    // A frame with a state hash after it.
    host->game.FrameSync(Step(0x444));
    host->game.ReportStateHash(1, 30, 0x1122334455667788ull);
    host->game.Flush();
    const Bytes frame = ReadMessage(raw);
    const Bytes hash = {0x11, 0x00, 0x14, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1E,
                        0x00, 0x00, 0x00, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    ASSERT_GE(frame.size(), 4 + 56 + hash.size());
    EXPECT_EQ(frame[4], GAME::ChunkFrame);
    EXPECT_EQ(Bytes(frame.end() - static_cast<long>(hash.size()), frame.end()), hash);
    // The client's answer: frames received and taken, then its inputs; the
    // input goes into the next frame, and the taken count is the host's flow control.
    ASSERT_TRUE(
        Send(raw, Message(Join({Chunk(GAME::ChunkFrameAck, Join({Int(1), Int(1)})),
                                Chunk(GAME::ChunkSlotInput, Join({Bytes{3}, Int(GAME::InputUp), Bytes{1}}))}))));
    ASSERT_TRUE(PendingFrom(host->game, 0));
    host->game.ReceiveAll();
    host->game.FrameSync(Step(0x444));
    host->game.Flush();
    EXPECT_EQ(ClassicClient::FrameBits(ReadMessage(raw), 3), GAME::InputUp);
    EXPECT_EQ(host->game.InputDelay().max, 1u);
}

// A predicted round on the wire: frame mode 2; the client's inputs carry the
// frame they are meant for and wait for it (one that comes after its frame
// goes into the next frame played); the host tells the client when they came.
TEST_F(NetGame, WireBytesOfAPredictedRound) {
    Orvel::Socket raw;
    ASSERT_TRUE(raw.Connect("127.0.0.1", host->game.Port(), true));
    host->listener.current = GAME::StateColorSelect;
    ASSERT_EQ(JoinRaw(host->game, raw,
                      Message(Join({Chunk(GAME::ChunkHello, Join({Text("Raw"), Int(kVersion)})),
                                    Chunk(GAME::ChunkExtensions, Int(0xF)),
                                    Chunk(GAME::ChunkClaimSlot, Join({Bytes{3, 0, 0}, Text("P")}))}))),
              Message(Chunk(GAME::ChunkClientId, Int(2))));
    EXPECT_EQ(ReadMessage(raw), Message(Chunk(GAME::ChunkExtensions, Bytes{0x0F, 0x00, 0x00, 0x00})));
    host->game.ClaimSlot(0, 0, "Host's pad");
    host->listener.current = GAME::StateInGame;
    host->game.StartRound();
    host->game.SetPlayedFrame(1, 0);
    host->game.Flush();
    ASSERT_TRUE(host->game.Predicted());
    EXPECT_EQ(host->game.LocalDelayFrames(), 0);
    const Bytes start = ReadMessage(raw);
    ASSERT_GE(start.size(), 11u);
    EXPECT_EQ(Bytes(start.begin() + 4, start.begin() + 11), (Bytes{0x14, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02}));

    // The client's inputs: Up meant for frame 3 of round 1, Down meant for
    // frame 1 (already played when it comes), each after its chunk 22.
    auto answer = [](int32_t frame, int32_t bits) {
        return Message(Join({Chunk(GAME::ChunkFrameAck, Join({Int(0), Int(0)})),
                             Chunk(GAME::ChunkInputFrame, Join({Int(1), Int(frame)})),
                             Chunk(GAME::ChunkSlotInput, Join({Bytes{3}, Int(bits), Bytes{1}}))}));
    };
    // Plays frame `frame` as the match step does; its message.
    auto play = [&](int32_t frame) {
        host->game.ReceiveAll();
        host->game.SendLocalInputs();
        host->game.ApplyTaggedInputs();
        host->game.FrameSync(Step(0x444));
        host->game.SetPlayedFrame(1, frame);
        host->game.Flush();
        return ReadMessage(raw);
    };
    ASSERT_TRUE(Send(raw, answer(3, GAME::InputUp)));
    ASSERT_TRUE(PendingFrom(host->game, 0));
    const Bytes first = play(1);
    EXPECT_EQ(ClassicClient::FrameBits(first, 3), 0) << "an input before its frame";
    // Told back with the frame: meant for frame 3 of round 1, came before frame 1.
    bool told = false;
    for (const auto& c : Chunks(first))
        if (c.first == GAME::ChunkInputTiming) {
            told = true;
            EXPECT_EQ(c.second, Join({Int(1), Int(3), Int(1)}));
        }
    EXPECT_TRUE(told);
    const Bytes second = play(2);
    EXPECT_EQ(ClassicClient::FrameBits(second, 3), 0);
    for (const auto& c : Chunks(second)) EXPECT_NE(c.first, GAME::ChunkInputTiming) << "told once";
    EXPECT_EQ(ClassicClient::FrameBits(play(3), 3), GAME::InputUp) << "in the frame it was meant for";
    // Late: meant for frame 1, played in frame 4, the next one.
    ASSERT_TRUE(Send(raw, answer(1, GAME::InputDown)));
    ASSERT_TRUE(PendingFrom(host->game, 0));
    EXPECT_EQ(ClassicClient::FrameBits(play(4), 3), GAME::InputDown) << "a late input is played at once";
    // Two late ones in one message: each gets a frame of its own, in order
    // (a short hold is not swallowed by the release after it).
    ASSERT_TRUE(Send(raw, Join({answer(2, GAME::InputLeft), answer(3, GAME::InputDown)})));
    ASSERT_TRUE(PendingFrom(host->game, 0));
    EXPECT_EQ(ClassicClient::FrameBits(play(5), 3), GAME::InputLeft);
    EXPECT_EQ(ClassicClient::FrameBits(play(6), 3), GAME::InputDown);
    // Far ahead: waits at most NetworkTaggedInputs::kMaxAhead frames.
    ASSERT_TRUE(Send(raw, answer(1000000, GAME::InputLeft)));
    ASSERT_TRUE(PendingFrom(host->game, 0));
    int32_t frame = 7;
    for (; frame < 7 + GAME::NetworkTaggedInputs::kMaxAhead; ++frame)
        ASSERT_EQ(ClassicClient::FrameBits(play(frame), 3), GAME::InputDown) << frame;
    EXPECT_EQ(ClassicClient::FrameBits(play(frame), 3), GAME::InputLeft);
}

// A client that goes while its inputs wait for their frames: they are
// dropped with it, and its player stands still from then on.
TEST_F(NetGame, ADroppedClientsWaitingInputsGoWithIt) {
    Orvel::Socket raw;
    ASSERT_TRUE(raw.Connect("127.0.0.1", host->game.Port(), true));
    host->listener.current = GAME::StateColorSelect;
    ASSERT_FALSE(JoinRaw(host->game, raw,
                         Message(Join({Chunk(GAME::ChunkHello, Join({Text("Gone"), Int(kVersion)})),
                                       Chunk(GAME::ChunkExtensions, Int(0xF)),
                                       Chunk(GAME::ChunkClaimSlot, Join({Bytes{3, 0, 0}, Text("P")}))})))
                     .empty());
    ASSERT_FALSE(ReadMessage(raw).empty());  // the answer to the extensions
    host->listener.current = GAME::StateInGame;
    host->game.StartRound();
    host->game.SetPlayedFrame(1, 0);
    host->game.Flush();
    ASSERT_TRUE(host->game.Predicted());
    ASSERT_FALSE(ReadMessage(raw).empty());
    // Up meant for frame 5, then the client is gone.
    ASSERT_TRUE(
        Send(raw, Message(Join({Chunk(GAME::ChunkFrameAck, Join({Int(0), Int(0)})),
                                Chunk(GAME::ChunkInputFrame, Join({Int(1), Int(5)})),
                                Chunk(GAME::ChunkSlotInput, Join({Bytes{3}, Int(GAME::InputUp), Bytes{1}}))}))));
    ASSERT_TRUE(PendingFrom(host->game, 0));
    raw.Close();
    for (int32_t frame = 1; frame <= 10; ++frame) {
        host->game.ReceiveAll();
        host->game.ApplyTaggedInputs();
        host->game.FrameSync(Step(0x444));
        host->game.SetPlayedFrame(1, frame);
        host->game.Flush();
        GAME::ProfileInput in;
        ASSERT_TRUE(host->game.SlotInput(3, in));
        EXPECT_EQ(in.bits, 0) << "frame " << frame;
    }
    EXPECT_EQ(host->game.ClientCount(), 0u);
    EXPECT_EQ(host->game.TaggedInputs().onTime + host->game.TaggedInputs().late, 0u);
}

}  // namespace
