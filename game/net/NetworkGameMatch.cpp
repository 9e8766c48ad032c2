// The match's side of the session: the round starts and frames the host
// sends, the ones a client takes, the local players' inputs (and the host's
// fair delay of them) and the state hashes of the desync check.
#include "NetworkGame.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/core/RandomGenerator.h"
#include "engine/net/Socket.h"

namespace GAME {

void NetworkGame::StartRound() {
    if (!isHost) return;
    // The match's own generator takes the seed (NetworkMatchStep); this one
    // only draws it.
    Orvel::RandomGenerator random(static_cast<uint32_t>(std::time(nullptr)) ^
                                  static_cast<uint32_t>(Orvel::Socket::NowMs()));
    seed = static_cast<int32_t>(random.Next());
    Orvel::RandomFloat::Instance().Seed(static_cast<uint32_t>(seed));
    rules.Collect(SettingsStore());
    // Pipelined only when every client is this program.
    pipelined = pipelineWanted && transport.ClientCount() != 0;
    predicted = pipelined && predictionWanted;
    for (const auto& c : transport.Clients()) {
        if (!(c->extensions & ExtensionPipeline)) pipelined = predicted = false;
        if (!(c->extensions & ExtensionRollback)) predicted = false;
    }
    {
        Orvel::NetworkData_WriteChunk chunk(ChunkFrameMode, modeOut);
        modeOut.PutByte(predicted ? 2 : pipelined ? 1 : 0);
    }
    NoteOut(ChunkRoundStart);
    {
        Orvel::NetworkData_WriteChunk chunk(ChunkRoundStart, outBuffer);
        outBuffer.PutInt(seed);
        rules.Write(outBuffer);
    }
    frameTime = Orvel::Fixed();
}

bool NetworkGame::TakeRoundStart() {
    if (!stream.TakeRoundStart(seed)) return false;
    Orvel::RandomFloat::Instance().Seed(static_cast<uint32_t>(seed));
    frameTime = Orvel::Fixed();
    return true;
}

void NetworkGame::FrameSync(Orvel::Fixed hostStep) {
    if (!isHost || frameSent) return;
    frameTime = hostStep;
    if (pipelined) {
        const int32_t own = LocalDelayFrames();
        localDelay.sum += static_cast<uint64_t>(own);
        ++localDelay.count;
        if (static_cast<uint32_t>(own) > localDelay.max) localDelay.max = static_cast<uint32_t>(own);
        // Each client's input delay: from the frame it answered to this one.
        for (const auto& c : transport.Clients()) {
            if (!c->inputArrived) continue;
            c->inputArrived = false;
            const uint32_t delay = c->framesSent + 1 - c->framesReceived;
            if (delay > kMaxFramesAhead * 4) continue;  // no answer to a frame yet
            inputDelay.Add(delay);
            const int32_t sample = static_cast<int32_t>(delay) * 256;
            c->delayAverage = c->delayAverage < 0 ? sample : c->delayAverage + (sample - c->delayAverage) / 16;
        }
    }
    NoteOut(ChunkFrame);
    {
        Orvel::NetworkData_WriteChunk chunk(ChunkFrame, outBuffer);
        outBuffer.PutInt(hostStep.Raw());
        for (int i = 0; i < kSlots; ++i) {
            outBuffer.PutInt(lobby.Slot(i).input.bits);
            outBuffer.PutByte(lobby.Slot(i).input.verticalLast);
        }
    }
    frameSent = true;
}

void NetworkGame::DelayFigures::Add(uint32_t frames) {
    sum += frames;
    ++count;
    last = frames;
    if (frames > max) max = frames;
}

bool NetworkGame::NextFrame(Orvel::Fixed& step, ProfileInput inputs[kSlots]) {
    ProfileInput frame[kSlots];
    if (!stream.NextFrame(step, frame)) return false;
    // The slots show the frame being simulated, not the newest one received.
    frameTime = step;
    for (int i = 0; i < kSlots; ++i) {
        if (inputs) inputs[i] = frame[i];
        lobby.At(i).input = frame[i];
        // (a predicting machine showed it when it played it ahead)
        if (lobby.At(i).owner == myId && !Predicting()) NoteShown(i, frame[i]);
        // This machine's change has come back in this frame.
        OwnChange& change = ownChange[i];
        if (change.waiting && (frame[i].bits & ~kPressBits) == change.bits) {
            change.waiting = false;
            ownDelay.Add(stream.FramesTaken() - change.takenAtRead);
        }
    }
    return true;
}

void NetworkGame::DropStaleFrames() { stream.DropStaleFrames(); }

size_t NetworkGame::PlayableFrames() const { return stream.PlayableFrames(); }

int32_t NetworkGame::LocalDelayFrames() const {
    // A predicted round shows everybody's own inputs at once, the host's too.
    if (!isHost || !pipelined || predicted || !fair || transport.ClientCount() == 0) return 0;
    // The clients' mean delay, less the frame the host's own input takes too
    // (read in one frame, sent in the next message).
    int64_t sum = 0, n = 0;
    for (const auto& c : transport.Clients()) {
        if (c->delayAverage < 0) continue;
        sum += c->delayAverage;
        ++n;
    }
    if (n == 0) return 0;
    const int32_t frames = static_cast<int32_t>((sum / n + 128) / 256) - 1;
    return frames < 0                                       ? 0
           : frames > static_cast<int32_t>(kMaxFramesAhead) ? static_cast<int32_t>(kMaxFramesAhead)
                                                            : frames;
}

ProfileInput NetworkGame::DelayLocal(int slot, const ProfileInput& input) {
    std::deque<ProfileInput>& line = localLine[slot];
    line.push_back(input);
    const size_t delay = static_cast<size_t>(LocalDelayFrames());
    // A shorter delay: the inputs it skips give their presses to the next.
    while (line.size() > delay + 1) {
        line[1].bits |= line.front().bits & kPressBits;
        line.pop_front();
    }
    if (line.size() <= delay) {
        // A longer delay: the last input is held meanwhile, without its presses.
        ProfileInput held = localHeld[slot];
        held.bits &= ~kPressBits;
        return held;
    }
    localHeld[slot] = line.front();
    line.pop_front();
    return localHeld[slot];
}

ProfileInput NetworkGame::ReadLocalProfile(uint16_t profile) {
    for (CachedInput& c : inputCache) {
        if (c.profile != profile) continue;
        // Presses belong to the frame that first took them.
        ProfileInput again = c.input;
        again.bits &= ~(InputPrimary | InputSecondary);
        return again;
    }
    CachedInput c;
    c.profile = profile;
    if (listener) c.input = listener->ReadProfileInput(profile);
    inputCache.push_back(c);
    return c.input;
}

void NetworkGame::SendLocalInputs() {
    if (myId == 0 || !IsActive()) return;
    // Every frame is answered, with or without slots: the host's flow control.
    if (isClient && pipelined) WriteFrameAck(inputBuffer);
    for (int i = 0; i < kSlots; ++i) {
        NetworkGame_ColorAssignment& s = lobby.At(i);
        if (s.owner != myId) continue;
        const ProfileInput input = ReadLocalProfile(s.profile);
        NoteRead(i, input);
        if (isHost) {
            s.input = DelayLocal(i, input);
            // The host plays this frame with it (after the delay of a fair round).
            NoteShown(i, s.input);
            continue;
        }
        WriteOwnInput(i, input);
    }
    if (isClient) SendInputs();
}

void NetworkGame::WriteFrameAck(Orvel::NetworkData& out) {
    Orvel::NetworkData_WriteChunk chunk(ChunkFrameAck, out);
    out.PutU32(stream.FramesReceived());
    out.PutU32(stream.FramesTaken());
    takenAcknowledged = stream.FramesTaken();
}

void NetworkGame::WriteOwnInput(int slot, const ProfileInput& input) {
    // A change of the held input is timed until the host's frames carry it.
    const int32_t held = input.bits & ~kPressBits;
    if (held != ownSent[slot]) {
        ownSent[slot] = held;
        ownChange[slot] = OwnChange{true, held, stream.FramesTaken()};
    }
    Orvel::NetworkData_WriteChunk chunk(ChunkSlotInput, inputBuffer);
    inputBuffer.PutByte(static_cast<uint8_t>(slot));
    inputBuffer.PutInt(input.bits);
    inputBuffer.PutByte(input.verticalLast);
}

void NetworkGame::SendInputs() {
    if (inputBuffer.Size() <= Orvel::NetworkData::kHeaderSize) return;
    const bool sent = connected && transport.SendToHost(inputBuffer);
    inputBuffer.BeginWrite();
    if (sent) return;
    if (processing)
        failWhy = kNoticeLostHost;  // acted on once the message is read
    else
        FailAsClient(kNoticeLostHost);
}

uint32_t NetworkGame::ReadOwnInputs(ProfileInput inputs[kSlots]) {
    uint32_t mask = 0;
    for (int i = 0; i < kSlots; ++i) {
        inputs[i] = ProfileInput();
        const NetworkGame_ColorAssignment& s = lobby.Slot(i);
        if (myId == 0 || s.owner != myId) continue;
        inputs[i] = ReadLocalProfile(s.profile);
        NoteRead(i, inputs[i]);
        mask |= 1u << i;
    }
    return mask;
}

void NetworkGame::SendTaggedInputs(int32_t round, int32_t frame, const ProfileInput inputs[kSlots], uint32_t mask) {
    if (!isClient || !connected || myId == 0) return;
    WriteFrameAck(inputBuffer);
    if (mask != 0 && (hostExtensions & ExtensionRollback)) {
        Orvel::NetworkData_WriteChunk chunk(ChunkInputFrame, inputBuffer);
        inputBuffer.PutInt(round);
        inputBuffer.PutInt(frame);
    }
    for (int i = 0; i < kSlots; ++i)
        if (((mask >> i) & 1u) && lobby.Slot(i).owner == myId) WriteOwnInput(i, inputs[i]);
    SendInputs();
}

bool NetworkGame::TakeInputTiming(int32_t& round, int32_t& frame, int32_t& arrived) {
    if (!inputTiming.fresh) return false;
    inputTiming.fresh = false;
    round = inputTiming.round;
    frame = inputTiming.frame;
    arrived = inputTiming.arrived;
    return true;
}

void NetworkGame::SetPlayedFrame(int32_t round, int32_t frame) {
    playRound = round;
    playFrame = frame + 1;
}

void NetworkGame::ApplyTaggedInputs() {
    if (!isHost || !predicted) return;
    const NetworkTaggedInputs::Frame next{playRound, playFrame};
    for (int i = 0; i < kSlots; ++i) {
        NetworkTaggedInputs::Input in;
        bool more = true;
        while (more && tagged.TakeDue(i, next, in, more)) {
            // A press meant for a round that is over is not carried into this one.
            const int32_t bits = in.tag.round < playRound ? in.bits & ~kPressBits : in.bits;
            if (lobby.At(i).owner != myId) TakeSlotInput(i, bits, in.verticalLast);
            if (in.tag.round == playRound && in.tag.frame >= playFrame) {
                ++taggedFigures.onTime;
            } else {
                ++taggedFigures.late;
                if (in.tag.round == playRound)
                    taggedFigures.latestBy =
                        std::max(taggedFigures.latestBy, static_cast<uint32_t>(playFrame - in.tag.frame));
            }
        }
    }
}

void NetworkGame::NoteRead(int slot, const ProfileInput& input) {
    // Nothing is shown in a pause: a change read in one counts from its end.
    if (slot < 0 || slot >= kSlots || paused) return;
    const int32_t held = input.bits & ~kPressBits;
    if (held == shownHeld[slot]) return;
    shownHeld[slot] = held;
    shownChange[slot] = ShownChange{true, held, displayFrame};
}

void NetworkGame::NoteShown(int slot, const ProfileInput& input) {
    if (slot < 0 || slot >= kSlots) return;
    ShownChange& change = shownChange[slot];
    if (!change.waiting || (input.bits & ~kPressBits) != change.bits) return;
    change.waiting = false;
    ownShown.Add(displayFrame - change.readAt + 1);
}

bool NetworkGame::ReportStateHash(int32_t round, int32_t frame, uint64_t hash) {
    if (isHost) {
        if (desync.HostSends(frame)) {
            // Only for the clients that asked for it (see MessageFor).
            Orvel::NetworkData_WriteChunk chunk(ChunkStateHash, hashOut);
            hashOut.PutInt(round);
            hashOut.PutInt(frame);
            hashOut.PutU32(static_cast<uint32_t>(hash));
            hashOut.PutU32(static_cast<uint32_t>(hash >> 32));
        }
        return true;
    }
    if (!isClient) return true;
    const bool wasInStep = desync.DesyncFrame() < 0;
    uint64_t hostHash = 0;
    if (desync.Compare(round, frame, hash, &hostHash) == NetworkDesyncCheck::Result::Differs && wasInStep) {
        std::fprintf(stderr, "detonaut: out of step with the host at round %d frame %d (host %016llx, here %016llx)\n",
                     round, frame, static_cast<unsigned long long>(hostHash), static_cast<unsigned long long>(hash));
        Orvel::StringDynA text;
        text.Format("This machine is out of step with the host since round %d, frame %d.", round, frame);
        if (listener) listener->Notice(text.CStr());
    }
    return desync.DesyncFrame() < 0;
}

bool NetworkGame::WantsStateHash(int32_t round, int32_t frame) const {
    if (isHost) return desync.HostSends(frame);
    return isClient && desync.Expects(round, frame);
}

}  // namespace GAME
