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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/app/VersionInfo.h"
#include "engine/core/NameId.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Settings.h"
#include "engine/core/Utf8.h"
#include "engine/net/NetLimits.h"
#include "game/match/Schemes.h"
#include "game/net/NetworkListing.h"
#include "game/net/NetworkSessionFlow.h"

namespace GAME {

namespace {

constexpr const char* kLostHost = NetworkGame::kNoticeLostHost;
constexpr const char* kHostQuit = NetworkGame::kNoticeHostQuit;
constexpr const char* kTooSlow = NetworkGame::kNoticeTooSlow;

constexpr int32_t kPressBits = InputPrimary | InputSecondary;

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

void Log(const char* text) { std::fprintf(stderr, "detonaut: %s\n", text); }

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

NetworkGame& NetworkGame::Instance() {
    static NetworkGame instance;
    return instance;
}

NetworkGame::NetworkGame() {
    inBuffer.SetWriting(false);
    Orvel::VersionInfo info;
    if (info.Load()) version = static_cast<int32_t>(info.ver);
    FreeAllSlots();
}

NetworkGame::~NetworkGame() {
    if (isHost) SendQuit();
    Reset();
}

Orvel::Settings& NetworkGame::SettingsStore() const {
    return settings ? *settings : Orvel::Settings::Instance();
}

void NetworkGame::Reset() {
    socket.Close();
    outBuffer.BeginWrite();
    inBuffer.BeginWrite();
    inBuffer.SetWriting(false);
    inputBuffer.BeginWrite();
    clients.clear();
    pending.clear();
    admission.Reset();
    isHost = isClient = connected = dismissed = paused = false;
    pausedBy = 0;
    pauseMakerLeft = false;
    myId = 0;
    countdown = -1.0f;
    serverAddress.Clear();
    hostNick.Clear();
    FreeAllSlots();
    nextClientId = 1;
    frameTime = Orvel::Fixed();
    listing.Cancel();
    opening = false;
    listed = false;
    listingAge = 0.0f;
    frameSent = outHasFrame = outHasOther = false;
    stream.Reset();
    desync.Reset();
    bytesSent = bytesReceived = 0;
    inputCache.clear();
    failWhy = nullptr;
    hostExtensions = 0;
    pipelined = holdFrames = false;
    hashOut.BeginWrite();
    modeOut.BeginWrite();
    takenAcknowledged = 0;
    for (int i = 0; i < kSlots; ++i) {
        pendingPresses[i] = 0;
        localDelay[i].clear();
        localHeld[i] = ProfileInput();
    }
    inputDelay = DelayFigures();
}

void NetworkGame::SetStatus(int32_t s) {
    if (status == NetStatusNone) status = s;
}

const char* NetworkGame::StatusText(int32_t s) {
    switch (s) {
        case NetStatusNetworkProblem: return "Network problem";
        case NetStatusCheckParameters: return "Check your parameters";
        case NetStatusNoWebServer: return "No web server";
        case NetStatusServerNotReady: return "Server not ready";
        default: return "";
    }
}

void NetworkGame::ServerBase(Orvel::StringDynA& out) { NetworkListing::ServerBase(out); }

// ---------------------------------------------------------------------------
// Starting and joining

bool NetworkGame::Open(bool host, uint16_t newPort, const char* newProductId, const char* newGameName,
                       const char* newPassword, const char* newNick) {
    // Copies first: the arguments may be this session's own strings.
    Orvel::StringDynA product(newProductId ? newProductId : ""), name(newGameName ? newGameName : ""),
        pass(newPassword ? newPassword : ""), who;
    NetworkLobby::CopyName(who, newNick);
    Reset();
    status = NetStatusNone;
    if (product.IsEmpty() || who.IsEmpty() || (!host && name.IsEmpty())) {
        SetStatus(NetStatusCheckParameters);
        return false;
    }
    productId = product;
    gameName = name;
    password = pass;
    nick = who;
    port = newPort;
    openAsHost = host;
    return Open();
}

bool NetworkGame::Open() {
    const bool host = openAsHost;
    Reset();
    status = NetStatusNone;
    if (productId.IsEmpty() || nick.IsEmpty() || (!host && gameName.IsEmpty())) {
        SetStatus(NetStatusCheckParameters);
        return false;
    }
    if ((!host && NetworkListing::CanonicalAddress(gameName.CStr(), serverAddress)) || (host && gameName.IsEmpty()))
        return FinishOpen();
    // The list is asked beside the frame loop; PollListing finishes the open
    // when its answer is in.
    listedPlayers = 1;
    listedState = ListedGameState::Open;
    const bool asked = host ? listing.AskStart(productId.CStr(), gameName.CStr(), port, password.CStr(),
                                               listedPlayers, listedState)
                            : listing.AskJoin(productId.CStr(), gameName.CStr(), port);
    if (!asked) {
        SetStatus(NetStatusCheckParameters);
        return false;
    }
    opening = true;
    PollListing();
    return opening || IsActive();
}

bool NetworkGame::FinishOpen() {
    const bool host = openAsHost;
    isHost = host;
    isClient = !host;
    rules.Collect(SettingsStore());
    outBuffer.BeginWrite();
    inBuffer.BeginWrite();
    inBuffer.SetWriting(false);
    inputBuffer.BeginWrite();
    if (isClient) {
        if (!socket.Connect(serverAddress.CStr(), port, false)) {
            SetStatus(NetStatusNetworkProblem);
            Reset();
            return false;
        }
        ConnectToHost();
        return true;
    }
    myId = kHostId;
    hostNick = nick;
    if (!socket.Listen(port)) {
        SetStatus(NetStatusNetworkProblem);
        Reset();
        return false;
    }
    // Port 0 lets the system choose; the session then knows the real one.
    if (port == 0) port = socket.LocalPort();
    connected = true;
    return true;
}

void NetworkGame::PollListing() {
    const NetworkListing::Result result = listing.Poll();
    if (result == NetworkListing::Result::Waiting) return;
    if (opening) {
        opening = false;
        const bool answered = result == NetworkListing::Result::Done;
        if (answered && !openAsHost) serverAddress = listing.Address();
        listing.Cancel();
        if (!answered) {
            SetStatus(NetStatusCheckParameters);
            return;
        }
        listed = openAsHost;
        listingAge = 0.0f;
        FinishOpen();
        return;
    }
    if (result != NetworkListing::Result::Idle) {
        if (result == NetworkListing::Result::Failed) Log("the game-server list did not renew this game");
        listing.Cancel();
    }
    if (!isHost || !listed) return;
    // Once the joins are closed the list hears it at once (the lobby, which
    // renews the listing, is left then).
    uint32_t players = 0;
    ListedGameState state = ListedGameState::Open;
    LobbyForList(players, state);
    if (state == ListedGameState::Running && listedState != ListedGameState::Running) Announce(players, state);
}

void NetworkGame::LobbyForList(uint32_t& players, ListedGameState& state) const {
    players = static_cast<uint32_t>(clients.size()) + 1;
    state = !socket.IsOpen()                                       ? ListedGameState::Running
            : clients.size() >= static_cast<size_t>(kMaxClients) ? ListedGameState::Full
                                                                   : ListedGameState::Open;
}

void NetworkGame::Announce(uint32_t players, ListedGameState state) {
    listingAge = 0.0f;
    listedPlayers = players;
    listedState = state;
    if (!listing.AskStart(productId.CStr(), gameName.CStr(), port, password.CStr(), players, state))
        Log("the game-server list did not renew this game");
}

bool NetworkGame::ConnectToHost() {
    if (!isClient) return false;
    if (connected) return true;
    if (!socket.IsOpen() && !socket.Connect(serverAddress.CStr(), port, false)) {
        SetStatus(NetStatusNetworkProblem);
        return false;
    }
    if (!socket.WaitConnected(Orvel::Socket::kConnectPollMs)) {
        // Refused (the socket is closed then, and the next try starts anew) or
        // still on its way.
        SetStatus(NetStatusServerNotReady);
        return false;
    }
    socket.SetBlocking(true);
    socket.SetNoDelay(false);
    inputBuffer.BeginWrite();
    NoteOut(ChunkHello);
    {
        Orvel::NetworkData_WriteChunk chunk(ChunkHello, outBuffer);
        outBuffer.PutString(nick);
        outBuffer.PutInt(version);
    }
    if (offeredExtensions) {
        // A classic host skips it and never answers: the session stays classic.
        Orvel::NetworkData_WriteChunk chunk(ChunkExtensions, outBuffer);
        outBuffer.PutU32(offeredExtensions);
    }
    connected = true;
    return true;
}

void NetworkGame::AcceptClients(int max) {
    if (!isHost) return;
    if (max > kMaxClients) max = kMaxClients;
    ServePending(max);
    if (!socket.IsOpen()) return;
    // However many knock, one frame takes only so many: the lobby must go on.
    for (int n = 0; n < kMaxAcceptsPerFrame; ++n) {
        std::unique_ptr<Orvel::Socket> s = socket.Accept(0);
        if (!s) return;
        const uint64_t now = Orvel::Socket::NowMs();
        char address[16];
        s->GetPeerAddress(address);
        // A full game turns further players away at once instead of leaving
        // them connected to nobody until their wait runs out.
        if (static_cast<int>(clients.size()) >= max || static_cast<int>(pending.size()) >= kMaxPending ||
            !admission.Allow(address, now, PendingFrom(address), kMaxPendingPerAddress)) {
            s->Close();
            continue;
        }
        s->SetNoDelay(false);
        std::unique_ptr<NetworkGameClient> client(new NetworkGameClient);
        client->socket = std::move(s);
        client->id = ++nextClientId;
        client->acceptedMs = now;
        std::memcpy(client->address, address, sizeof address);
        Orvel::NetworkData welcome(64);
        {
            Orvel::NetworkData_WriteChunk chunk(ChunkClientId, welcome);
            welcome.PutInt(client->id);
        }
        if (SendTo(*client, welcome)) pending.push_back(std::move(client));
    }
}

int NetworkGame::PendingFrom(const char* address) const {
    int n = 0;
    for (const auto& p : pending) n += std::strcmp(p->address, address) == 0 ? 1 : 0;
    return n;
}

int NetworkGame::ReadGreeting(NetworkGameClient& p) {
    Orvel::Socket& s = *p.socket;
    for (;;) {
        size_t need = Orvel::NetworkData::kHeaderSize;
        if (p.greeting.size() >= need) {
            const uint8_t* h = p.greeting.data();
            const uint32_t length = static_cast<uint32_t>(h[0]) | (static_cast<uint32_t>(h[1]) << 8) |
                                    (static_cast<uint32_t>(h[2]) << 16) | (static_cast<uint32_t>(h[3]) << 24);
            if (length > kMaxGreetingBytes) return -1;
            need += length;
        }
        if (p.greeting.size() >= need) break;
        if (!s.WaitReadable(0, 0)) return 0;
        uint8_t chunk[4096];
        const size_t want = need - p.greeting.size();
        const int got = s.Receive(chunk, static_cast<uint32_t>(want < sizeof chunk ? want : sizeof chunk));
        if (got <= 0) return s.IsOpen() ? 0 : -1;
        p.greeting.insert(p.greeting.end(), chunk, chunk + got);
    }
    bytesReceived += p.greeting.size();
    const bool whole = inBuffer.SetMessage(p.greeting.data(), static_cast<uint32_t>(p.greeting.size()));
    p.greeting.clear();
    p.greeting.shrink_to_fit();
    return whole ? 1 : -1;
}

void NetworkGame::ServePending(int max) {
    const uint64_t now = Orvel::Socket::NowMs();
    for (size_t i = 0; i < pending.size();) {
        NetworkGameClient& p = *pending[i];
        bool drop = !p.out.Pump(*p.socket);
        if (!drop) {
            const int read = ReadGreeting(p);
            if (read > 0) {
                // Its first message: a hello of this version, or it is closed.
                const bool greeted = ProcessAsHost(p) && p.greeted;
                inBuffer.BeginWrite();
                inBuffer.SetWriting(false);
                if (greeted && static_cast<int>(clients.size()) < max) {
                    clients.push_back(std::move(pending[i]));
                    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                if (!greeted) Log("a connection that did not say hello was closed");
                drop = true;
            } else if (read < 0 || now - p.acceptedMs >= Orvel::NetLimits::AnswerLimitMs()) {
                if (read == 0) Log("a connection that said no hello in time was closed");
                drop = true;
            }
        }
        if (drop) {
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

bool NetworkGame::RemoveFromGame(size_t i) {
    if (!isHost || i >= clients.size()) return false;
    NetworkGameClient& client = *clients[i];
    admission.Ban(client.address);
    // It hears that the game has ended for it, as from a host that quits.
    Orvel::NetworkData bye(64);
    {
        Orvel::NetworkData_WriteChunk chunk(ChunkQuit, bye);
        bye.PutInt(0);
    }
    SendTo(client, bye);
    RemoveClient(i);
    return true;
}

bool NetworkGame::ReopenListening() {
    if (!isHost) return false;
    if (socket.IsOpen()) return true;
    return socket.Listen(port);
}

void NetworkGame::CloseListening() {
    if (!isHost) return;
    socket.Close();
    pending.clear();  // nobody joins any more
}

void NetworkGame::KeepListed(float dt) {
    PollListing();
    if (!isHost || !listed || !socket.IsOpen()) return;
    if (dt > 0.0f) listingAge += dt;
    if (listing.Busy()) return;
    // Renewed now and then; a lobby that changed is told soon, but not more
    // often than kListingUpdateSeconds however often players come and go. A
    // lobby open again after a match is told at once.
    uint32_t players = 0;
    ListedGameState state = ListedGameState::Open;
    LobbyForList(players, state);
    const bool changed = players != listedPlayers || state != listedState;
    if (listingAge >= kListingRenewSeconds ||
        (changed && (listingAge >= kListingUpdateSeconds || listedState == ListedGameState::Running)))
        Announce(players, state);
}

// ---------------------------------------------------------------------------
// Sending and receiving

void NetworkGame::NoteOut(uint16_t chunkId) {
    if (chunkId == ChunkFrame)
        outHasFrame = true;
    else if (chunkId <= ChunkQuit)
        outHasOther = true;
}

bool NetworkGame::ClientHasExtension(size_t client, uint32_t bit) const {
    return isHost && client < clients.size() && (clients[client]->extensions & bit) != 0;
}

uint32_t NetworkGame::FramesAhead(const NetworkGameClient& client) const {
    return client.framesSent - client.framesTaken;  // modulo 2^32: a wrap does no harm
}

void NetworkGame::SendExtensionAnswer(NetworkGameClient& client) {
    Orvel::NetworkData answer(64);
    {
        Orvel::NetworkData_WriteChunk chunk(ChunkExtensions, answer);
        answer.PutU32(client.extensions);
    }
    SendTo(client, answer);  // a failure shows at its next receive
}

bool NetworkGame::SendTo(NetworkGameClient& client, Orvel::NetworkData& data) {
    if (!client.socket) return false;
    data.WriteHeader();
    if (!client.out.Send(*client.socket, data.Data(), data.Size())) {
        if (client.socket->IsOpen()) Log("a client that does not take what is sent to it was dropped");
        return false;
    }
    bytesSent += data.Size();
    return true;
}

bool NetworkGame::SendToHost(Orvel::NetworkData& data) {
    if (!data.Send(socket)) return false;
    bytesSent += data.Size();
    return true;
}

void NetworkGame::RemoveClient(size_t index) {
    if (index >= clients.size()) return;
    const int32_t id = clients[index]->id;
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(index));
    // The player stays in the match but stands still from now on.
    lobby.StandStill(id);
    // Nobody else would end its pause; it ends once this frame's reading is
    // done (never while a message goes out to the others).
    if (paused && pausedBy == id) pauseMakerLeft = true;
}

void NetworkGame::FailAsClient(const char* why) {
    if (!isClient) return;
    Log(why);
    if (listener) listener->Notice(why);
    Reset();
    if (listener) listener->SwitchToState(StateJoinNetGame);
}

void NetworkGame::ReceiveAll() {
    inputCache.clear();
    if (isHost) {
        // One limit for the whole frame: clients that all went quiet at once
        // hold the host that long, not that long each. It is shorter than the
        // clients' wait for the host's next message (the silence limit): a
        // client that stopped holds the host this long, and the other
        // clients, waiting since the host's last message, must not give up first.
        const uint64_t deadline = Orvel::Socket::NowMs() + Orvel::NetLimits::AnswerLimitMs();
        for (size_t i = 0; i < clients.size();) {
            NetworkGameClient& client = *clients[i];
            // What the client's socket did not take before goes on now.
            bool keep = client.out.Pump(*client.socket);
            for (int n = 0; keep && n < kMaxMessagesPerReceive; ++n) {
                const uint64_t now = Orvel::Socket::NowMs();
                uint32_t wait = now < deadline ? static_cast<uint32_t>(deadline - now) : 0;
                if (!client.awaitingReply && !client.socket->WaitReadable(0, 0)) {
                    // Flow control of a pipelined round: the host waits only
                    // for a client too far behind, and for the answer limit at
                    // most; then it is dropped as a silent one is.
                    if (!pipelined || FramesAhead(client) <= kMaxFramesAhead) break;
                    if (client.behindSinceMs == 0) client.behindSinceMs = now;
                    const uint64_t dropAt = client.behindSinceMs + Orvel::NetLimits::AnswerLimitMs();
                    if (now >= dropAt) {
                        Log("a client fell too far behind and was dropped");
                        keep = false;
                        break;
                    }
                    wait = static_cast<uint32_t>(dropAt - now);
                }
                client.awaitingReply = false;
                // The rest of the last message goes out while the answer is
                // awaited: the client answers once it has all of it.
                const uint64_t waitEnd = Orvel::Socket::NowMs() + wait;
                if (!client.out.WaitReadable(*client.socket, wait)) {
                    keep = false;
                    break;
                }
                const uint64_t after = Orvel::Socket::NowMs();
                if (!inBuffer.Receive(*client.socket, after < waitEnd ? static_cast<uint32_t>(waitEnd - after) : 0)) {
                    keep = false;
                    break;
                }
                bytesReceived += inBuffer.Size();
                keep = ProcessAsHost(client);
            }
            if (keep && FramesAhead(client) <= kMaxFramesAhead) client.behindSinceMs = 0;
            if (keep)
                ++i;
            else
                RemoveClient(i);
        }
        inBuffer.BeginWrite();
        inBuffer.SetWriting(false);
        if (pauseMakerLeft) {
            pauseMakerLeft = false;
            if (paused) {
                Log("the client that paused the game has left; the game goes on");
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
        if (n == 0 && inHand && !socket.WaitReadable(0, 0)) break;
        // Blocks until the host's next message, at most the silence limit.
        if (!inBuffer.Receive(socket)) {
            FailAsClient(kLostHost);
            return;
        }
        bytesReceived += inBuffer.Size();
        if (!ProcessAsClient()) {
            FailAsClient(failWhy ? failWhy : kLostHost);
            return;
        }
        if (!socket.WaitReadable(0, 0) && !buffering()) break;
    }
    Flush();
}

bool NetworkGame::ProcessAsHost(NetworkGameClient& client) {
    // A client answers once for each of its frames: one pause change per answer.
    client.pausedThisFrame = false;
    MessageReading reading(inBuffer);
    while (reading.Next()) {
        Orvel::NetworkData_ReadChunk chunk(inBuffer, Orvel::ChunkBounds::Message);
        const uint32_t body = inBuffer.Position();
        // Nothing of a connection counts before its hello.
        if (!client.greeted && chunk.Id() != ChunkHello) continue;
        switch (chunk.Id()) {
            case ChunkHello: {
                int32_t theirVersion = 0;
                inBuffer.GetStringCut(client.name, kMaxNameLength);  // empty when it did not all arrive
                if (!inBuffer.GetInt(theirVersion) || theirVersion != version) return false;
                client.greeted = true;
                break;
            }
            case ChunkClaimSlot: {
                uint8_t slot = 0;
                uint16_t profile = 0;
                Orvel::StringDynA name;
                if (!inBuffer.GetByte(slot) || !inBuffer.GetU16(profile)) break;
                // A name longer than ours is cut, not refused: the claim must
                // reach every machine alike.
                inBuffer.GetStringCut(name, kMaxNameLength);
                // Only the slot selection sends the slots to everybody: a claim
                // taken elsewhere would change this machine's slots alone.
                if (slot >= kSlots || !InSlotSelection()) break;
                lobby.Claim(slot, client.id, profile, name.CStr());
                break;
            }
            case ChunkPauseRequest:
                if (!client.pausedThisFrame) TogglePauseFor(client.id);
                client.pausedThisFrame = true;
                break;
            case ChunkSlotInput: {
                uint8_t slot = 0;
                // Only the machine that steers a slot speaks for it.
                if (!inBuffer.GetByte(slot) || slot >= kSlots || lobby.At(slot).owner != client.id) break;
                // A value that did not arrive keeps the one before.
                ProfileInput& input = lobby.At(slot).input;
                int32_t bits = input.bits & ~kPressBits;
                inBuffer.GetInt(bits);
                inBuffer.GetByte(input.verticalLast);
                pendingPresses[slot] |= bits & kPressBits;
                input.bits = bits | pendingPresses[slot];
                client.inputArrived = true;
                break;
            }
            case ChunkExtensions: {
                uint32_t theirs = 0;
                if (client.announced || !inBuffer.GetU32(theirs)) break;
                client.announced = true;
                client.extensions = theirs & offeredExtensions;
                SendExtensionAnswer(client);
                break;
            }
            case ChunkFrameAck: {
                uint32_t received = 0, taken = 0;
                if (!(client.extensions & ExtensionPipeline) || !inBuffer.GetU32(received) || !inBuffer.GetU32(taken))
                    break;
                // Nobody has more than was sent, nor took more than it had.
                const uint32_t sent = client.framesSent;
                if (received - client.framesReceived <= sent - client.framesReceived) client.framesReceived = received;
                if (taken - client.framesTaken <= client.framesReceived - client.framesTaken) client.framesTaken = taken;
                break;
            }
            default: break;  // acknowledgements, and kinds this program does not know
        }
        reading.Read(inBuffer.Position() - body);
    }
    return true;
}

bool NetworkGame::ProcessAsClient() {
    processing = true;
    failWhy = nullptr;
    bool other = false;
    bool ok = true;
    MessageReading reading(inBuffer);
    while (ok && reading.Next()) {
        Orvel::NetworkData_ReadChunk chunk(inBuffer, Orvel::ChunkBounds::Message);
        const uint32_t body = inBuffer.Position();
        const uint16_t id = chunk.Id();
        // The extension chunks ask for no acknowledgement (a classic host
        // never sends them); any other kind is acknowledged as it always was.
        if (id != ChunkFrame && id != ChunkStateHash && id != ChunkExtensions && id != ChunkFrameMode) other = true;
        switch (id) {
            case ChunkClientId: {
                int32_t v;
                if (inBuffer.GetInt(v)) myId = v;
                break;
            }
            case ChunkLobbyList: {
                std::vector<Orvel::StringDynA> names;
                if (!NetworkLobby::ReadList(inBuffer, names)) break;
                // The list as the host has it: its own nick first, then its clients.
                clients.clear();
                hostNick.Clear();
                for (size_t i = 0; i < names.size(); ++i) {
                    if (i == 0) hostNick = names[i];
                    std::unique_ptr<NetworkGameClient> record(new NetworkGameClient);
                    record->name = names[i];
                    record->id = i == 0 ? kHostId : 0;  // the others' ids are not sent
                    clients.push_back(std::move(record));
                }
                break;
            }
            case ChunkSchemes: Schemes::Instance().ReadAll(inBuffer); break;
            case ChunkSlots: {
                lobby.ReadSlots(inBuffer);
                break;
            }
            case ChunkState: {
                // Without its number the chunk still ends the countdown and the pause.
                int32_t hostState = -1;
                inBuffer.GetInt(hostState);
                const int32_t state = NetworkSessionFlow::ClientFollows(hostState);
                if (state < 0 && hostState != -1) Log("the host asked for a screen outside the network game; not followed");
                if (state >= 0 && listener) {
                    int32_t current = -1, sub = -1, next = -1;
                    listener->StateIds(current, sub, next);
                    if (current != state && next != state) listener->SwitchToState(state);
                }
                dismissed = true;
                paused = false;
                countdown = -1.0f;
                // Leaving the match ends its pipelined rounds: the menus are
                // stop-and-wait (the next round start says anew).
                if (state >= 0 && state != StateInGame) pipelined = holdFrames = false;
                break;
            }
            case ChunkRules:
                rules.Read(inBuffer);
                rules.Store(SettingsStore());
                break;
            case ChunkPaused: {
                uint8_t v;
                if (inBuffer.GetByte(v)) paused = v != 0;
                break;
            }
            case ChunkRoundStart: {
                const bool queued = stream.ReadRoundStart(inBuffer);
                rules.Read(inBuffer);
                rules.Store(SettingsStore());
                dismissed = false;
                if (!queued) failWhy = kTooSlow;
                break;
            }
            case ChunkFrame: {
                if (!stream.ReadFrame(inBuffer, paused)) {
                    failWhy = kTooSlow;
                    break;
                }
                frameTime = stream.LastStep();
                for (int i = 0; i < kSlots; ++i) lobby.At(i).input = stream.LastInput(i);
                SendLocalInputs();
                break;
            }
            case ChunkDismiss: dismissed = true; break;
            case ChunkCountdown: {
                int32_t bits;
                if (!inBuffer.GetInt(bits)) break;
                float seconds;
                std::memcpy(&seconds, &bits, sizeof seconds);
                countdown = std::isfinite(seconds) ? seconds : -1.0f;
                break;
            }
            case ChunkQuit: failWhy = kHostQuit; break;
            case ChunkExtensions: {
                uint32_t v = 0;
                if (inBuffer.GetU32(v)) hostExtensions = v & offeredExtensions;
                break;
            }
            case ChunkFrameMode: {
                uint8_t v = 0;
                if (inBuffer.GetByte(v)) pipelined = v != 0 && (hostExtensions & ExtensionPipeline);
                break;
            }
            case ChunkStateHash: {
                int32_t round = 0, frame = 0;
                uint32_t low = 0, high = 0;
                if (!inBuffer.GetInt(round) || !inBuffer.GetInt(frame) || !inBuffer.GetU32(low) || !inBuffer.GetU32(high))
                    break;
                desync.Expect(round, frame, (static_cast<uint64_t>(high) << 32) | low);
                break;
            }
            default: break;  // kinds this program does not know, or the clients' own
        }
        reading.Read(inBuffer.Position() - body);
        ok = failWhy == nullptr;
    }
    processing = false;
    if (!ok) return false;
    if (other) {
        NoteOut(ChunkAck);
        Orvel::NetworkData_WriteChunk chunk(ChunkAck, outBuffer);
        outBuffer.PutInt(1);
    }
    return true;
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
    switch (currentState) {
        case StateNetLobby: {
            NoteOut(ChunkLobbyList);
            {
                Orvel::NetworkData_WriteChunk chunk(ChunkLobbyList, outBuffer);
                std::vector<const Orvel::StringDynA*> names;
                for (const auto& c : clients) names.push_back(&c->name);
                NetworkLobby::WriteList(outBuffer, hostNick, names);
            }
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

Orvel::NetworkData& NetworkGame::MessageFor(const NetworkGameClient& client) {
    const bool hash = (client.extensions & ExtensionStateHash) && hashOut.Size() > Orvel::NetworkData::kHeaderSize;
    const bool mode = (client.extensions & ExtensionPipeline) && modeOut.Size() > Orvel::NetworkData::kHeaderSize;
    if (!hash && !mode) return outBuffer;
    const uint32_t h = Orvel::NetworkData::kHeaderSize;
    extendedOut.BeginWrite();
    // The frame mode comes before the round start it belongs to.
    if (mode) extendedOut.PutRaw(modeOut.Data() + h, modeOut.Size() - h);
    extendedOut.PutRaw(outBuffer.Data() + h, outBuffer.Size() - h);
    if (hash) extendedOut.PutRaw(hashOut.Data() + h, hashOut.Size() - h);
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
        for (size_t i = 0; i < clients.size();) {
            NetworkGameClient& client = *clients[i];
            Orvel::NetworkData& message = MessageFor(client);
            if (message.Size() <= h) {
                ++i;
                continue;
            }
            if (!SendTo(client, message)) {
                RemoveClient(i);
                continue;
            }
            if (outHasFrame) ++client.framesSent;
            // Wait for an answer only from a client that will give one: an
            // acknowledgement, or the inputs of its slots for a frame.
            if (!pipelinedMessage && (outHasOther || (outHasFrame && lobby.Owns(client.id)))) client.awaitingReply = true;
            ++i;
        }
        if (outHasFrame) NoteFrameSent();
    } else {
        if (isClient && connected && pipelined && stream.FramesTaken() != takenAcknowledged &&
            stream.FramesReceived() - takenAcknowledged > kMaxFramesAhead / 2) {
            // Many frames taken since the last answer: a host waiting for
            // this client must hear of them even when it sends no more frames.
            Orvel::NetworkData_WriteChunk chunk(ChunkFrameAck, outBuffer);
            outBuffer.PutU32(stream.FramesReceived());
            outBuffer.PutU32(stream.FramesTaken());
            takenAcknowledged = stream.FramesTaken();
        }
        if (outBuffer.Size() > h && isClient && connected) {
            if (!SendToHost(outBuffer)) {
                outBuffer.BeginWrite();
                FailAsClient(kLostHost);
                return;
            }
        }
    }
    outBuffer.BeginWrite();
    hashOut.BeginWrite();
    modeOut.BeginWrite();
    outHasFrame = outHasOther = false;
    frameSent = false;
    inputCache.clear();
}

void NetworkGame::CheckHostAlone() {
    if (!isHost || !clients.empty() || !listener) return;
    int32_t current = -1, sub = -1, next = -1;
    listener->StateIds(current, sub, next);
    if (current < 0 || next == StateHostNetGame || !NetworkSessionFlow::HostAloneLeaves(current)) return;
    listener->SwitchToState(StateHostNetGame);
}

// ---------------------------------------------------------------------------
// Slots

bool NetworkGame::InSlotSelection() const {
    if (!listener) return false;
    int32_t current = -1, sub = -1, next = -1;
    listener->StateIds(current, sub, next);
    // On its way there counts: the clients heard of the switch when it was
    // asked for and may claim at once, and the slots go out from its first frame.
    return current == StateColorSelect || next == StateColorSelect;
}

void NetworkGame::ClaimSlot(int slot, int profileIndex, const char* profileName) {
    if (slot < 0 || slot >= kSlots || profileIndex < 0 || profileIndex > 0xFFFF) return;
    const uint16_t profile = static_cast<uint16_t>(profileIndex);
    if (isHost) {
        lobby.Claim(slot, myId, profile, profileName);
        return;
    }
    if (!isClient) return;
    Orvel::StringDynA name;
    NetworkLobby::CopyName(name, profileName);
    NoteOut(ChunkClaimSlot);
    Orvel::NetworkData_WriteChunk chunk(ChunkClaimSlot, outBuffer);
    outBuffer.PutByte(static_cast<uint8_t>(slot));
    outBuffer.PutU16(profile);
    outBuffer.PutString(name);
}

void NetworkGame::FreeAllSlots() { lobby.FreeAll(); }

const NetworkGame_ColorAssignment& NetworkGame::Slot(int slot) const { return lobby.Slot(slot); }

bool NetworkGame::SlotInput(int slot, ProfileInput& out) const {
    if (slot < 0 || slot >= kSlots) return false;
    out = lobby.Slot(slot).input;
    return true;
}

int32_t NetworkGame::SlotMode(int slot) const {
    return slot >= 0 && slot < kSlots && !lobby.Slot(slot).IsFree() ? static_cast<int32_t>(PlayerMode::Human)
                                                               : static_cast<int32_t>(PlayerMode::Off);
}

bool NetworkGame::EverybodyHasASlot() const {
    if (!lobby.Owns(myId)) return false;
    if (isHost)
        for (const auto& c : clients)
            if (!lobby.Owns(c->id)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Match flow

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
    pipelined = pipelineWanted && !clients.empty();
    for (const auto& c : clients)
        if (!(c->extensions & ExtensionPipeline)) pipelined = false;
    {
        Orvel::NetworkData_WriteChunk chunk(ChunkFrameMode, modeOut);
        modeOut.PutByte(pipelined ? 1 : 0);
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
        // Each client's input delay: from the frame it answered to this one.
        for (auto& c : clients) {
            if (!c->inputArrived) continue;
            c->inputArrived = false;
            const uint32_t delay = c->framesSent + 1 - c->framesReceived;
            if (delay > kMaxFramesAhead * 4) continue;  // no answer to a frame yet
            inputDelay.sum += delay;
            ++inputDelay.count;
            if (delay > inputDelay.max) inputDelay.max = delay;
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

bool NetworkGame::NextFrame(Orvel::Fixed& step, ProfileInput inputs[kSlots]) {
    ProfileInput frame[kSlots];
    if (!stream.NextFrame(step, frame)) return false;
    // The slots show the frame being simulated, not the newest one received.
    frameTime = step;
    for (int i = 0; i < kSlots; ++i) {
        if (inputs) inputs[i] = frame[i];
        lobby.At(i).input = frame[i];
    }
    return true;
}

void NetworkGame::DropStaleFrames() { stream.DropStaleFrames(); }

size_t NetworkGame::PlayableFrames() const { return stream.PlayableFrames(); }

int32_t NetworkGame::LocalDelayFrames() const {
    if (!isHost || !pipelined || !fair || clients.empty()) return 0;
    // The clients' mean delay, less the frame the host's own input takes too
    // (read in one frame, sent in the next message).
    int64_t sum = 0, n = 0;
    for (const auto& c : clients) {
        if (c->delayAverage < 0) continue;
        sum += c->delayAverage;
        ++n;
    }
    if (n == 0) return 0;
    const int32_t frames = static_cast<int32_t>((sum / n + 128) / 256) - 1;
    return frames < 0 ? 0 : frames > static_cast<int32_t>(kMaxFramesAhead) ? static_cast<int32_t>(kMaxFramesAhead) : frames;
}

ProfileInput NetworkGame::DelayLocal(int slot, const ProfileInput& input) {
    std::deque<ProfileInput>& line = localDelay[slot];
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
    if (isClient && pipelined) {
        // Every frame is answered, with or without slots: the host's flow control.
        Orvel::NetworkData_WriteChunk chunk(ChunkFrameAck, inputBuffer);
        inputBuffer.PutU32(stream.FramesReceived());
        inputBuffer.PutU32(stream.FramesTaken());
        takenAcknowledged = stream.FramesTaken();
    }
    for (int i = 0; i < kSlots; ++i) {
        NetworkGame_ColorAssignment& s = lobby.At(i);
        if (s.owner != myId) continue;
        const ProfileInput input = ReadLocalProfile(s.profile);
        if (isHost) {
            s.input = DelayLocal(i, input);
            continue;
        }
        Orvel::NetworkData_WriteChunk chunk(ChunkSlotInput, inputBuffer);
        inputBuffer.PutByte(static_cast<uint8_t>(i));
        inputBuffer.PutInt(input.bits);
        inputBuffer.PutByte(input.verticalLast);
    }
    if (!isClient || inputBuffer.Size() <= Orvel::NetworkData::kHeaderSize) return;
    const bool sent = connected && SendToHost(inputBuffer);
    inputBuffer.BeginWrite();
    if (sent) return;
    if (processing)
        failWhy = kLostHost;  // acted on once the message is read
    else
        FailAsClient(kLostHost);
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

void NetworkGame::TogglePause() {
    if (isHost) {
        TogglePauseFor(myId);
    } else if (isClient) {
        NoteOut(ChunkPauseRequest);
        Orvel::NetworkData_WriteChunk chunk(ChunkPauseRequest, outBuffer);
        outBuffer.PutByte(0);
    }
}

void NetworkGame::TogglePauseFor(int32_t who) {
    if (!isHost) return;
    paused = !paused;
    pausedBy = paused ? who : 0;
    NoteOut(ChunkPaused);
    Orvel::NetworkData_WriteChunk chunk(ChunkPaused, outBuffer);
    outBuffer.PutByte(paused ? 1 : 0);
}

void NetworkGame::SetCountdown(float seconds) {
    countdown = seconds;
    if (!isHost) return;
    int32_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    NoteOut(ChunkCountdown);
    Orvel::NetworkData_WriteChunk chunk(ChunkCountdown, outBuffer);
    outBuffer.PutInt(bits);
}

void NetworkGame::SendDismiss() {
    if (!isHost) return;
    NoteOut(ChunkDismiss);
    Orvel::NetworkData_WriteChunk chunk(ChunkDismiss, outBuffer);
    outBuffer.PutInt(0);
}

bool NetworkGame::TakeDismissed() {
    const bool was = dismissed;
    dismissed = false;
    return was;
}

void NetworkGame::SendQuit() {
    if (!isHost) return;
    NoteOut(ChunkQuit);
    {
        Orvel::NetworkData_WriteChunk chunk(ChunkQuit, outBuffer);
        outBuffer.PutInt(0);
    }
    Flush();
}

// ---------------------------------------------------------------------------

NetworkGameSync::NetworkGameSync() : live(NetworkGame::Instance().IsActive()) {
    if (!live) return;
    NetworkGame& session = NetworkGame::Instance();
    session.ReceiveAll();
    session.CheckHostAlone();
}

NetworkGameSync::~NetworkGameSync() {
    NetworkGame& session = NetworkGame::Instance();
    if (!session.IsActive()) return;
    int32_t current = -1, sub = -1, next = -1;
    if (session.Listener()) session.Listener()->StateIds(current, sub, next);
    session.SendStateData(current, sub, next);
    session.Flush();
    session.PollListing();
}

}  // namespace GAME
