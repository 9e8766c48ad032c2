// How this session reads and sends where the message format alone does not say:
// - A message is read chunk after chunk while at least a chunk header (6
//   bytes) is left, as every peer of the game reads it: a chunk's values
//   may run on past its end, a value that did not arrive keeps the one
//   before (a frame cut short is still a frame), and the reading goes on at
//   the chunk's announced end when the message holds it (back, for a length
//   shorter than its own field) or else where the values stopped. Only a
//   message whose chunks have read more than twice its length is read no
//   further: overlapping chunks must not make one message cost without end.
// - Chunk 15 goes out whenever the host's lobby sets its countdown (every
//   lobby frame); a client keeps the last value until a state switch.
// - The host waits after a flush only for clients that will answer it (see
//   Flush), and for all of them together at most half the silence limit, so
//   that the other clients outwait a host held by a stopped client.
// - Between peers of this program (both announced ChunkExtensions) a round's
//   frames may be pipelined: the host sends a frame every frame without
//   waiting for answers, and a client's inputs go into the next frame the
//   host sends after they arrive. The host alone decides the frame an input
//   belongs to, so every machine simulates the same inputs. With any classic
//   client in the game every round runs stop-and-wait as above.
// - A press (fire buttons) that reached the host is never lost to a later
//   message of the same client before a frame carried it.
#include "NetworkGame.h"

#include <cmath>
#include <cstring>

#include "engine/core/Settings.h"
#include "engine/net/NetLimits.h"
#include "game/match/Schemes.h"
#include "game/net/NetworkSessionFlow.h"

namespace GAME {

namespace {

// Messages read from one peer in one ReceiveAll: a peer that sends without
// pause must not keep the frame from ending.
constexpr int kMaxMessagesPerReceive = 256;

// The chunks of one message are read as every peer of the protocol reads
// them (Orvel::ChunkBounds::Message): while a chunk header's 6 bytes are left,
// values may run past a chunk's end, and a damaged length sends the reading
// back or leaves it where the values stopped. Chunks that overlap so read
// bytes again; a message whose chunks have read more than twice its size is
// read no further, so that no message costs more than a few times its length.
class MessageReading {
public:
    explicit MessageReading(const Orvel::NetworkData& d) : data(d), budget(2ull * d.Size()) {}
    bool Next() const { return data.Remaining() >= 6 && spent <= budget; }
    void Read(uint32_t bytes) { spent += bytes; }

private:
    const Orvel::NetworkData& data;
    uint64_t budget, spent = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Receiving

uint32_t NetworkGame::FramesAhead(const NetworkGameClient& client) const {
    return client.framesSent - client.framesTaken;  // modulo 2^32: a wrap does no harm
}

uint32_t NetworkGame::MostFramesAhead() const {
    uint32_t most = 0;
    if (!isHost || !pipelined) return 0;
    for (const auto& c : transport.Clients())
        if (FramesAhead(*c) > most) most = FramesAhead(*c);
    return most;
}

void NetworkGame::ReceiveAll() {
    inputCache.clear();
    if (isHost) {
        // One limit for the whole frame: clients that all went quiet at once
        // hold the host that long, not that long each. It is shorter than the
        // clients' wait for the host's next message (the silence limit): a
        // client that stopped holds the host this long, and the other
        // clients, waiting since the host's last message, must not give up
        // first. Only an awaited answer (a stop-and-wait message) is waited
        // for; what else comes is taken as far as it has come, so a message
        // sent in halves holds nobody.
        const uint32_t limit = Orvel::NetLimits::AnswerLimitMs();
        const uint64_t begin = Orvel::Socket::NowMs();
        const uint64_t deadline = begin + limit;
        double waited = 0.0;
        for (size_t i = 0; i < transport.ClientCount();) {
            NetworkGameClient& client = transport.Client(i);
            // What the client's socket did not take before goes on now.
            bool keep = transport.Pump(client);
            DropReason why = DropReason::Left;
            for (int n = 0; keep && n < kMaxMessagesPerReceive; ++n) {
                const NetworkTransport::Receipt r = transport.Take(client);
                if (r == NetworkTransport::Receipt::Whole) {
                    client.awaitingReply = false;
                    keep = ProcessAsHost(client);
                    if (!keep) why = DropReason::Refused;
                    continue;
                }
                if (r != NetworkTransport::Receipt::Partial) {
                    keep = false;
                    why = r == NetworkTransport::Receipt::Closed ? DropReason::Left : DropReason::Refused;
                    break;
                }
                if (!client.awaitingReply) break;
                const uint64_t now = Orvel::Socket::NowMs();
                const bool more = now < deadline && transport.Await(client, static_cast<uint32_t>(deadline - now));
                waited += static_cast<double>(Orvel::Socket::NowMs() - now);
                if (!more) {
                    keep = false;
                    why = !client.socket->IsOpen() ? DropReason::Left : SilenceReason(client);
                }
            }
            if (keep && pipelined && FramesAhead(client) > kMaxFramesAhead) {
                // Flow control of a pipelined round: the host plays on, and a
                // client that stays too far behind for the answer limit goes.
                const uint64_t now = Orvel::Socket::NowMs();
                if (client.behindSinceMs == 0) client.behindSinceMs = now;
                if (now - client.behindSinceMs >= limit) {
                    keep = false;
                    why = SilenceReason(client);
                    if (why == DropReason::NoAnswer && now - client.heardMs < limit) why = DropReason::TooFarBehind;
                }
            } else if (keep) {
                client.behindSinceMs = 0;
            }
            if (keep)
                ++i;
            else
                RemoveClient(i, why);
        }
        if (waited > longestAnswerWaitMs) longestAnswerWaitMs = waited;
        transport.ClearIn();
        if (pauseMakerLeft) {
            pauseMakerLeft = false;
            if (paused) {
                NetworkLog("the client that paused the game has left; the game goes on");
                TogglePauseFor(myId);
            }
        }
        return;
    }
    if (!isClient || !connected) return;
    // In a pipelined session the client does not wait while it has frames to
    // take (the host may be waiting for it to take them), and while a round
    // is played it keeps a few in hand, waiting only when it has fewer.
    // Otherwise it waits for the host's next message, which paces it.
    auto enough = [this] {
        const size_t playable = stream.PlayableFrames();
        return playable >= kJitterFrames || playable < stream.Size();  // or a round start is next
    };
    const bool playing = pipelined && holdFrames && !paused;
    auto buffering = [&] { return playing && !enough(); };
    const bool inHand = pipelined && !paused && (holdFrames ? enough() : !stream.Empty());
    for (int n = 0; n < kMaxMessagesPerReceive; ++n) {
        // A predicting machine plays on its own clock and never waits; a
        // host silent for the silence limit is gone all the same.
        if (n == 0 && Predicting() && !transport.HostReadable()) {
            if (Orvel::Socket::NowMs() - hostHeardMs >= Orvel::NetLimits::SilentPeerLimitMs()) {
                FailAsClient(kNoticeLostHost);
                return;
            }
            break;
        }
        if (n == 0 && inHand && !transport.HostReadable()) break;
        // Blocks until the host's next message, at most the silence limit.
        if (!transport.ReceiveFromHost()) {
            // Turned away before its id: the host had no room for it.
            FailAsClient(myId == 0 && transport.HostClosed() ? kNoticeBusy : kNoticeLostHost);
            return;
        }
        hostHeardMs = Orvel::Socket::NowMs();
        if (!ProcessAsClient()) {
            FailAsClient(failWhy ? failWhy : kNoticeLostHost);
            return;
        }
        // A screen switch is acted on before anything after it is read: the
        // frames before it belong to the match (a client far behind plays
        // them first), and a quit right after it must not drop them.
        if (switched) break;
        if (!transport.HostReadable() && !buffering()) break;
    }
    Flush();
}

DropReason NetworkGame::SilenceReason(const NetworkGameClient& client) const {
    // A message begun and not finished is what holds it; otherwise nothing came.
    return client.incoming.empty() ? DropReason::NoAnswer : DropReason::HalfMessage;
}

// ---------------------------------------------------------------------------
// The host reads a client's message

bool NetworkGame::ProcessAsHost(NetworkGameClient& client) {
    Orvel::NetworkData& in = transport.InBuffer();
    // A client answers once for each of its frames: one pause change per answer.
    client.pausedThisFrame = false;
    // A message's inputs are meant for a frame only when it says so itself.
    client.inputTagged = false;
    MessageReading reading(in);
    while (reading.Next()) {
        Orvel::NetworkData_ReadChunk chunk(in, Orvel::ChunkBounds::Message);
        const uint32_t body = in.Position();
        // Nothing of a connection counts before its hello.
        if (!client.greeted && chunk.Id() != ChunkHello) continue;
        switch (chunk.Id()) {
            case ChunkHello:
                if (!ReadHello(client, in)) return false;
                break;
            case ChunkClaimSlot: ReadClaim(client, in); break;
            case ChunkPauseRequest: ReadPauseRequest(client); break;
            case ChunkSlotInput: ReadSlotInput(client, in); break;
            case ChunkExtensions: ReadExtensions(client, in); break;
            case ChunkFrameAck: ReadFrameAck(client, in); break;
            case ChunkInputFrame: ReadInputFrame(client, in); break;
            default: break;  // acknowledgements, and kinds this program does not know
        }
        reading.Read(in.Position() - body);
    }
    return true;
}

bool NetworkGame::ReadHello(NetworkGameClient& client, Orvel::NetworkData& in) {
    int32_t theirVersion = 0;
    in.GetStringCut(client.name, kMaxNameLength);  // empty when it did not all arrive
    if (!in.GetInt(theirVersion) || theirVersion != version) return false;
    client.greeted = true;
    return true;
}

void NetworkGame::ReadClaim(NetworkGameClient& client, Orvel::NetworkData& in) {
    uint8_t slot = 0;
    uint16_t profile = 0;
    Orvel::StringDynA name;
    if (!in.GetByte(slot) || !in.GetU16(profile)) return;
    // A name longer than ours is cut, not refused: the claim must reach every
    // machine alike.
    in.GetStringCut(name, kMaxNameLength);
    // Only the slot selection sends the slots to everybody: a claim taken
    // elsewhere would change this machine's slots alone.
    if (slot >= kSlots || !InSlotSelection()) return;
    lobby.Claim(slot, client.id, profile, name.CStr());
}

void NetworkGame::ReadPauseRequest(NetworkGameClient& client) {
    if (!client.pausedThisFrame) TogglePauseFor(client.id);
    client.pausedThisFrame = true;
}

void NetworkGame::ReadSlotInput(NetworkGameClient& client, Orvel::NetworkData& in) {
    uint8_t slot = 0;
    // Only the machine that steers a slot speaks for it.
    if (!in.GetByte(slot) || slot >= kSlots || lobby.At(slot).owner != client.id) return;
    // A value that did not arrive keeps the one before.
    const ProfileInput& input = lobby.At(slot).input;
    int32_t bits = input.bits & ~kPressBits;
    uint8_t verticalLast = input.verticalLast;
    in.GetInt(bits);
    in.GetByte(verticalLast);
    client.inputArrived = true;
    if (!predicted || !client.inputTagged) {
        TakeSlotInput(slot, bits, verticalLast);
        return;
    }
    // Predicted round: it waits for the frame it is meant for.
    const NetworkTaggedInputs::Frame next{playRound, playFrame};
    NetworkTaggedInputs::Input early;
    if (tagged.Add(slot, NetworkTaggedInputs::Input{{client.tagRound, client.tagFrame}, bits, verticalLast}, next,
                   early))
        TakeSlotInput(slot, early.bits, early.verticalLast);
}

void NetworkGame::TakeSlotInput(int slot, int32_t bits, uint8_t verticalLast) {
    ProfileInput& input = lobby.At(slot).input;
    input.verticalLast = verticalLast;
    pendingPresses[slot] |= bits & kPressBits;
    input.bits = bits | pendingPresses[slot];
}

void NetworkGame::ReadInputFrame(NetworkGameClient& client, Orvel::NetworkData& in) {
    int32_t round = 0, frame = 0;
    if (!(client.extensions & ExtensionRollback) || !in.GetInt(round) || !in.GetInt(frame)) return;
    client.inputTagged = true;
    client.tagRound = round;
    client.tagFrame = frame;
    // Told back with the next frame: when the newest of its inputs came.
    if (round == playRound && (!client.timingFresh || frame >= client.timingFrame)) {
        client.timingFresh = true;
        client.timingRound = round;
        client.timingFrame = frame;
        client.timingArrived = playFrame;
    }
}

void NetworkGame::ReadExtensions(NetworkGameClient& client, Orvel::NetworkData& in) {
    uint32_t theirs = 0;
    // A host that speaks only the classic chunks skips it, as a classic host does.
    if (offeredExtensions == 0 || client.announced || !in.GetU32(theirs)) return;
    client.announced = true;
    client.extensions = theirs & offeredExtensions;
    // Answered alone, at once; a failure shows at its next receive.
    Orvel::NetworkData answer(64);
    {
        Orvel::NetworkData_WriteChunk chunk(ChunkExtensions, answer);
        answer.PutU32(client.extensions);
    }
    transport.SendTo(client, answer);
}

void NetworkGame::ReadFrameAck(NetworkGameClient& client, Orvel::NetworkData& in) {
    uint32_t received = 0, taken = 0;
    if (!(client.extensions & ExtensionPipeline) || !in.GetU32(received) || !in.GetU32(taken)) return;
    // Nobody has more than was sent, nor took more than it had.
    const uint32_t sent = client.framesSent;
    if (received - client.framesReceived <= sent - client.framesReceived) client.framesReceived = received;
    if (taken - client.framesTaken <= client.framesReceived - client.framesTaken) client.framesTaken = taken;
}

// ---------------------------------------------------------------------------
// A client reads the host's message

bool NetworkGame::ProcessAsClient() {
    Orvel::NetworkData& in = transport.InBuffer();
    processing = true;
    failWhy = nullptr;
    switched = false;
    bool other = false;
    MessageReading reading(in);
    while (failWhy == nullptr && reading.Next()) {
        Orvel::NetworkData_ReadChunk chunk(in, Orvel::ChunkBounds::Message);
        const uint32_t body = in.Position();
        // An extension chunk whose bit was not granted is an unknown kind here.
        const uint16_t id = Granted(chunk.Id()) ? chunk.Id() : kUnknownChunk;
        // The extension chunks ask for no acknowledgement (a classic host
        // never sends them); any other kind is acknowledged as it always was.
        if (id != ChunkFrame && id != ChunkStateHash && id != ChunkExtensions && id != ChunkFrameMode &&
            id != ChunkLobbyIds && id != ChunkInputTiming)
            other = true;
        switch (id) {
            case ChunkClientId: in.GetInt(myId); break;
            case ChunkLobbyList: ReadLobbyList(in); break;
            case ChunkSchemes: Schemes::Instance().ReadAll(in); break;
            case ChunkSlots: lobby.ReadSlots(in); break;
            case ChunkState: ReadState(in); break;
            case ChunkRules: ReadRules(in); break;
            case ChunkPaused: ReadPaused(in); break;
            case ChunkRoundStart: ReadRoundStart(in); break;
            case ChunkFrame: ReadFrame(in); break;
            case ChunkDismiss: dismissed = true; break;
            case ChunkCountdown: ReadCountdown(in); break;
            case ChunkQuit: failWhy = NetworkGame::kNoticeHostQuit; break;
            case ChunkExtensions: ReadHostExtensions(in); break;
            case ChunkFrameMode: ReadFrameMode(in); break;
            case ChunkStateHash: ReadStateHash(in); break;
            case ChunkLobbyIds: ReadLobbyIds(in); break;
            case ChunkInputTiming: ReadInputTiming(in); break;
            default: break;  // kinds this program does not know, or the clients' own
        }
        reading.Read(in.Position() - body);
    }
    processing = false;
    if (failWhy) return false;
    if (other) {
        NoteOut(ChunkAck);
        Orvel::NetworkData_WriteChunk chunk(ChunkAck, outBuffer);
        outBuffer.PutInt(1);
    }
    return true;
}

bool NetworkGame::Granted(uint16_t chunkId) const {
    switch (chunkId) {
        case ChunkExtensions: return offeredExtensions != 0;
        case ChunkStateHash: return (hostExtensions & ExtensionStateHash) != 0;
        case ChunkFrameMode: return (hostExtensions & ExtensionPipeline) != 0;
        case ChunkInputTiming: return (hostExtensions & ExtensionRollback) != 0;
        default: return true;
    }
}

void NetworkGame::ReadLobbyList(Orvel::NetworkData& in) {
    std::vector<Orvel::StringDynA> names;
    if (!NetworkLobby::ReadList(in, names)) return;
    // Whoever was in the list before and is no longer has left (the host
    // sends the list again for that outside the lobby).
    std::vector<const Orvel::StringDynA*> gone;
    for (size_t i = 1; i < lobbyList.size(); ++i) gone.push_back(&lobbyList[i]->name);
    for (size_t i = 1; i < names.size(); ++i)
        for (size_t k = 0; k < gone.size(); ++k)
            if (gone[k]->Equals(names[i].CStr())) {
                gone.erase(gone.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
    std::vector<Orvel::StringDynA> left;
    for (const Orvel::StringDynA* name : gone) left.push_back(*name);
    // The list as the host has it: its own nick first, then its clients.
    lobbyList.clear();
    hostNick.Clear();
    for (size_t i = 0; i < names.size(); ++i) {
        if (i == 0) hostNick = names[i];
        auto record = std::make_unique<NetworkGameClient>();
        record->name = names[i];
        record->id = i == 0 ? kHostId : 0;  // the others' come beside the list, from a host that sends them
        lobbyList.push_back(std::move(record));
    }
    for (const Orvel::StringDynA& name : left) {
        NetworkPlayerNotice notice;
        notice.kind = NetworkPlayerNotice::Left;
        notice.name = name;
        Tell(notice);
    }
    LinkLobbyIds();
}

void NetworkGame::ReadLobbyIds(Orvel::NetworkData& in) {
    if (!(hostExtensions & ExtensionLobbyIds)) return;
    uint8_t count = 0;
    if (!in.GetByte(count)) return;
    std::vector<int32_t> ids;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!in.GetInt(id)) return;  // cut short: the ids before stay as they were
        if (i <= static_cast<uint32_t>(kMaxClients)) ids.push_back(id);
    }
    lobbyIds = std::move(ids);
    LinkLobbyIds();
}

void NetworkGame::LinkLobbyIds() {
    // Both come in the same message, in either order; ids of another list
    // (a count that differs) name nobody.
    if (lobbyIds.size() != lobbyList.size()) return;
    for (size_t i = 0; i < lobbyList.size(); ++i)
        lobbyList[i]->id = i == 0 ? kHostId : (lobbyIds[i] == kHostId ? 0 : lobbyIds[i]);
}

void NetworkGame::ReadState(Orvel::NetworkData& in) {
    // Without its number the chunk still ends the countdown and the pause.
    int32_t hostState = -1;
    in.GetInt(hostState);
    const int32_t state = NetworkSessionFlow::ClientFollows(hostState);
    if (state < 0 && hostState != -1) NetworkLog("the host asked for a screen outside the network game; not followed");
    if (state >= 0 && listener) {
        int32_t current = -1, sub = -1, next = -1;
        listener->StateIds(current, sub, next);
        if (current == StateInGame && state == StateLevelSelect && next != state) {
            // Out of the match but not to its victory: the host has left it.
            NetworkPlayerNotice notice;
            notice.kind = NetworkPlayerNotice::HostEndedMatch;
            notice.name = hostNick;
            Tell(notice);
        }
        if (current != state && next != state) {
            listener->SwitchToState(state);
            switched = true;
        }
    }
    dismissed = true;
    paused = false;
    countdown = -1.0f;
    // Leaving the match ends its pipelined rounds: the menus are
    // stop-and-wait (the next round start says anew).
    if (state >= 0 && state != StateInGame) pipelined = holdFrames = false;
}

void NetworkGame::ReadRules(Orvel::NetworkData& in) {
    rules.Read(in);
    rules.Store(SettingsStore());
}

void NetworkGame::ReadPaused(Orvel::NetworkData& in) {
    uint8_t v;
    if (in.GetByte(v)) paused = v != 0;
}

void NetworkGame::ReadRoundStart(Orvel::NetworkData& in) {
    const bool queued = stream.ReadRoundStart(in);
    ReadRules(in);
    dismissed = false;
    if (!queued) failWhy = NetworkGame::kNoticeTooSlow;
}

void NetworkGame::ReadFrame(Orvel::NetworkData& in) {
    if (!stream.ReadFrame(in, paused)) {
        failWhy = NetworkGame::kNoticeTooSlow;
        return;
    }
    frameTime = stream.LastStep();
    for (int i = 0; i < kSlots; ++i) lobby.At(i).input = stream.LastInput(i);
    // A predicting machine answers once per displayed frame, from its step.
    if (!Predicting()) SendLocalInputs();
}

void NetworkGame::ReadCountdown(Orvel::NetworkData& in) {
    int32_t bits;
    if (!in.GetInt(bits)) return;
    float seconds;
    std::memcpy(&seconds, &bits, sizeof seconds);
    countdown = std::isfinite(seconds) ? seconds : -1.0f;
}

void NetworkGame::ReadHostExtensions(Orvel::NetworkData& in) {
    uint32_t v = 0;
    if (in.GetU32(v)) hostExtensions = v & offeredExtensions;
}

void NetworkGame::ReadFrameMode(Orvel::NetworkData& in) {
    uint8_t v = 0;
    if (!in.GetByte(v)) return;
    pipelined = v != 0 && (hostExtensions & ExtensionPipeline);
    predicted = v == 2 && (hostExtensions & ExtensionRollback);
}

void NetworkGame::ReadInputTiming(Orvel::NetworkData& in) {
    int32_t round = 0, frame = 0, arrived = 0;
    if (!in.GetInt(round) || !in.GetInt(frame) || !in.GetInt(arrived)) return;
    inputTiming.fresh = true;
    inputTiming.round = round;
    inputTiming.frame = frame;
    inputTiming.arrived = arrived;
}

void NetworkGame::ReadStateHash(Orvel::NetworkData& in) {
    int32_t round = 0, frame = 0;
    uint32_t low = 0, high = 0;
    if (!in.GetInt(round) || !in.GetInt(frame) || !in.GetU32(low) || !in.GetU32(high)) return;
    desync.Expect(round, frame, (static_cast<uint64_t>(high) << 32) | low);
}

// ---------------------------------------------------------------------------
// Sending

void NetworkGame::NoteOut(uint16_t chunkId) {
    if (chunkId == ChunkFrame)
        outHasFrame = true;
    else if (chunkId <= ChunkQuit)
        outHasOther = true;
}

void NetworkGame::SendStateData(int32_t currentState, int32_t subState, int32_t nextState) {
    (void)subState;
    if (!isHost) return;
    if (nextState != -1 && nextState != currentState) {
        NoteOut(ChunkState);
        Orvel::NetworkData_WriteChunk chunk(ChunkState, outBuffer);
        outBuffer.PutInt(nextState);
        paused = false;
        pausedBy = 0;
        if (nextState != StateInGame) pipelined = false;
    }
    if (rosterChanged && currentState != StateNetLobby && transport.ClientCount() != 0) {
        // Somebody left outside the lobby: the others learn who by the list.
        NoteOut(ChunkLobbyList);
        {
            Orvel::NetworkData_WriteChunk chunk(ChunkLobbyList, outBuffer);
            WriteLobbyList(outBuffer);
        }
        WriteLobbyIds();
    }
    rosterChanged = false;
    switch (currentState) {
        case StateNetLobby: {
            NoteOut(ChunkLobbyList);
            {
                Orvel::NetworkData_WriteChunk chunk(ChunkLobbyList, outBuffer);
                WriteLobbyList(outBuffer);
            }
            WriteLobbyIds();
            NoteOut(ChunkSchemes);
            Orvel::NetworkData_WriteChunk chunk(ChunkSchemes, outBuffer);
            Schemes::Instance().WriteAll(outBuffer);
            break;
        }
        case StateColorSelect: {
            NoteOut(ChunkSlots);
            Orvel::NetworkData_WriteChunk chunk(ChunkSlots, outBuffer);
            lobby.WriteSlots(outBuffer);
            break;
        }
        case StateLevelSelect: {
            rules.Collect(SettingsStore());
            NoteOut(ChunkRules);
            Orvel::NetworkData_WriteChunk chunk(ChunkRules, outBuffer);
            rules.Write(outBuffer);
            break;
        }
        default: break;
    }
}

void NetworkGame::WriteLobbyIds() {
    // The ids of the lobby list just written, for the clients that read them (MessageFor).
    Orvel::NetworkData_WriteChunk chunk(ChunkLobbyIds, lobbyIdsOut);
    lobbyIdsOut.PutByte(static_cast<uint8_t>(transport.ClientCount() + 1));
    lobbyIdsOut.PutInt(kHostId);
    for (const auto& c : transport.Clients()) lobbyIdsOut.PutInt(c->id);
}

void NetworkGame::WriteLobbyList(Orvel::NetworkData& out) const {
    std::vector<const Orvel::StringDynA*> names;
    for (const auto& c : transport.Clients()) names.push_back(&c->name);
    NetworkLobby::WriteList(out, hostNick, names);
}

Orvel::NetworkData& NetworkGame::MessageFor(const NetworkGameClient& client) {
    const bool hash = (client.extensions & ExtensionStateHash) && hashOut.Size() > Orvel::NetworkData::kHeaderSize;
    const bool mode = (client.extensions & ExtensionPipeline) && modeOut.Size() > Orvel::NetworkData::kHeaderSize;
    const bool ids = (client.extensions & ExtensionLobbyIds) && lobbyIdsOut.Size() > Orvel::NetworkData::kHeaderSize;
    const bool timing = predicted && outHasFrame && client.timingFresh && (client.extensions & ExtensionRollback);
    if (!hash && !mode && !ids && !timing) return outBuffer;
    const uint32_t h = Orvel::NetworkData::kHeaderSize;
    extendedOut.BeginWrite();
    // The frame mode comes before the round start it belongs to.
    if (mode) extendedOut.PutRaw(modeOut.Data() + h, modeOut.Size() - h);
    extendedOut.PutRaw(outBuffer.Data() + h, outBuffer.Size() - h);
    if (hash) extendedOut.PutRaw(hashOut.Data() + h, hashOut.Size() - h);
    if (ids) extendedOut.PutRaw(lobbyIdsOut.Data() + h, lobbyIdsOut.Size() - h);
    if (timing) {
        Orvel::NetworkData_WriteChunk chunk(ChunkInputTiming, extendedOut);
        extendedOut.PutInt(client.timingRound);
        extendedOut.PutInt(client.timingFrame);
        extendedOut.PutInt(client.timingArrived);
    }
    return extendedOut;
}

void NetworkGame::NoteFrameSent() {
    // The presses went out with this frame; the next frame carries only what
    // arrives until then (held buttons stay held).
    for (int i = 0; i < kSlots; ++i) {
        pendingPresses[i] = 0;
        if (lobby.At(i).owner != myId) lobby.At(i).input.bits &= ~kPressBits;
    }
}

void NetworkGame::Flush() {
    const uint32_t h = Orvel::NetworkData::kHeaderSize;
    if (isHost && (outBuffer.Size() > h || hashOut.Size() > h || modeOut.Size() > h)) {
        // In a pipelined round the match's messages wait for no answer.
        const bool pipelinedMessage = pipelined && (outHasFrame || modeOut.Size() > h);
        for (size_t i = 0; i < transport.ClientCount();) {
            NetworkGameClient& client = transport.Client(i);
            Orvel::NetworkData& message = MessageFor(client);
            if (message.Size() <= h) {
                ++i;
                continue;
            }
            if (!transport.SendTo(client, message)) {
                RemoveClient(i, client.socket && client.socket->IsOpen() ? DropReason::NotReading : DropReason::Left);
                continue;
            }
            if (outHasFrame) {
                ++client.framesSent;
                client.timingFresh = false;
            }
            // Wait for an answer only from a client that will give one: an
            // acknowledgement, or the inputs of its slots for a frame.
            if (!pipelinedMessage && (outHasOther || (outHasFrame && lobby.Owns(client.id))))
                client.awaitingReply = true;
            ++i;
        }
        if (outHasFrame) NoteFrameSent();
    } else {
        if (isClient && connected && pipelined && stream.FramesTaken() != takenAcknowledged &&
            stream.FramesReceived() - takenAcknowledged > kMaxFramesAhead / 2) {
            // Many frames taken since the last answer: a host waiting for
            // this client must hear of them even when it sends no more frames.
            WriteFrameAck(outBuffer);
        }
        if (outBuffer.Size() > h && isClient && connected) {
            if (!transport.SendToHost(outBuffer)) {
                outBuffer.BeginWrite();
                FailAsClient(kNoticeLostHost);
                return;
            }
        }
    }
    outBuffer.BeginWrite();
    hashOut.BeginWrite();
    modeOut.BeginWrite();
    lobbyIdsOut.BeginWrite();
    outHasFrame = outHasOther = false;
    frameSent = false;
    inputCache.clear();
}

}  // namespace GAME
