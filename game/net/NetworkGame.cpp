// The session's life: starting, joining and ending it, the host's joins and
// listing, the slots, and pause, countdown, dismissal and quitting. The
// messages are read and sent in NetworkGameMessages.cpp, the match's frames
// and inputs go in NetworkGameMatch.cpp.
#include "NetworkGame.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/app/VersionInfo.h"
#include "engine/core/Settings.h"
#include "engine/net/LocalAddresses.h"
#include "engine/net/NetLimits.h"
#include "game/net/NetworkListing.h"
#include "game/net/NetworkSessionFlow.h"

namespace GAME {

// ---------------------------------------------------------------------------
// Life cycle

NetworkGame& NetworkGame::Instance() {
    static NetworkGame instance;
    return instance;
}

NetworkGame::NetworkGame() {
    Orvel::VersionInfo info;
    if (info.Load()) version = static_cast<int32_t>(info.ver);
    FreeAllSlots();
}

NetworkGame::~NetworkGame() {
    // The listener may be gone already; nobody is told of what ends now.
    listener = nullptr;
    if (isHost) SendQuit();
    Reset();
}

Orvel::Settings& NetworkGame::SettingsStore() const { return settings ? *settings : Orvel::Settings::Instance(); }

void NetworkGame::Reset() {
    // A listed game ends: the list forgets it at once instead of showing it
    // until its listing runs out.
    if (isHost && listed && !farewell.AskEnd(productId.CStr(), gameName.CStr(), port, password.CStr()))
        farewell.Cancel();
    // Removed on the mapper's own thread; the frame goes on at once.
    portMapper.Stop();
    relayLink.Stop();
    relayed.clear();
    relayOffer = NetworkListing::RelayOffer();
    relayAsks = 0;
    globalIPv6 = Orvel::SocketAddress();
    transport.Reset();
    outBuffer.BeginWrite();
    inputBuffer.BeginWrite();
    lobbyList.clear();
    lobbyIds.clear();
    isHost = isClient = connected = dismissed = paused = false;
    pausedBy = 0;
    pauseMakerLeft = false;
    myId = 0;
    countdown = -1.0f;
    serverAddress.Clear();
    hostAddresses.clear();
    hostNick.Clear();
    FreeAllSlots();
    nextClientId = 1;
    frameTime = Orvel::Fixed();
    listing.Cancel();
    listingOther.Cancel();
    listedFamily = otherFamily = Orvel::WebAccess::Family::Any;
    otherListed = otherFailLogged = false;
    opening = false;
    listed = false;
    listedReach = ListedReach::Unknown;
    listChecksReach = false;
    reachAsks = 0;
    listingAge = 0.0f;
    frameSent = outHasFrame = outHasOther = false;
    stream.Reset();
    desync.Reset();
    inputCache.clear();
    failWhy = nullptr;
    hostExtensions = 0;
    pipelined = holdFrames = false;
    predicted = predicting = false;
    playRound = 0;
    playFrame = 1;
    tagged.Reset();
    inputTiming.fresh = false;
    hashOut.BeginWrite();
    modeOut.BeginWrite();
    lobbyIdsOut.BeginWrite();
    takenAcknowledged = 0;
    for (int i = 0; i < kSlots; ++i) {
        pendingPresses[i] = 0;
        ownSent[i] = 0;
        ownChange[i] = OwnChange();
        localLine[i].clear();
        localHeld[i] = ProfileInput();
        shownChange[i] = ShownChange();
        shownHeld[i] = 0;
    }
    rosterChanged = false;
    ClearFigures();
}

void NetworkGame::ClearFigures() {
    inputDelay = DelayFigures();
    localDelay = DelayFigures();
    longestAnswerWaitMs = 0.0;
}

void NetworkGame::Leave() {
    if (!isClient) return;
    NetworkLog("this machine has left the game");
    Reset();
}

void NetworkGame::Finish() {
    if (isHost) SendQuit();
    Reset();
    const uint64_t end = Orvel::Socket::NowMs() + Orvel::NetLimits::WebTimeoutMs();
    while (EndingListed() && Orvel::Socket::NowMs() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PollListing();
    }
    farewell.Cancel();
    const uint64_t left = Orvel::Socket::NowMs() < end ? end - Orvel::Socket::NowMs() : 0;
    if (!portMapper.AwaitRemoval(static_cast<uint32_t>(left)))
        NetworkLog("the router did not confirm in time that the game's port is closed again");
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
    // Kept when a session ends, for whoever reports on it then.
    ownDelay = DelayFigures();
    ownShown = DelayFigures();
    taggedFigures = TaggedFigures();
    // A farewell still on its way could reach the list after this start and
    // take off the game it starts anew (the same name renews it anyway).
    farewell.Cancel();
    status = NetStatusNone;
    if (productId.IsEmpty() || nick.IsEmpty() || (!host && gameName.IsEmpty())) {
        SetStatus(NetStatusCheckParameters);
        return false;
    }
    uint16_t givenPort = 0;
    if (!host && NetworkListing::CanonicalAddress(gameName.CStr(), serverAddress, &givenPort)) {
        // "[2001:db8::1]:4711" or "192.0.2.7:4711": that port, not the field's.
        if (givenPort) port = givenPort;
        Orvel::SocketAddress direct;
        if (Orvel::SocketAddress::FromNumeric(serverAddress.CStr(), port, direct)) hostAddresses.push_back(direct);
        return FinishOpen();
    }
    if (host && gameName.IsEmpty()) return FinishOpen();
    // A listed game on any free port listens first: the list is told the
    // port players reach, never 0 (which it refuses).
    if (host && port == 0) {
        if (!transport.Listen(0)) {
            SetStatus(NetStatusNetworkProblem);
            return false;
        }
        port = transport.LocalPort();
    }
    // The list is asked beside the frame loop; PollListing finishes the open
    // when its answer is in.
    listedPlayers = 1;
    listedState = ListedGameState::Open;
    listedPort = port;
    const bool asked = host ? listing.AskStart(productId.CStr(), gameName.CStr(), port, password.CStr(), listedPlayers,
                                               listedState, RelayChoice() == RelayUse::Always)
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
    transport.ClearIn();
    inputBuffer.BeginWrite();
    if (isClient) {
        if (!transport.StartConnect(hostAddresses)) {
            SetStatus(NetStatusNetworkProblem);
            Reset();
            return false;
        }
        ConnectToHost();
        return true;
    }
    myId = kHostId;
    hostNick = nick;
    if (!transport.Listening() && !transport.Listen(port)) {
        SetStatus(NetStatusNetworkProblem);
        Reset();
        return false;
    }
    // Port 0 lets the system choose; the session then knows the real one.
    if (port == 0) port = transport.LocalPort();
    connected = true;
    // The listening socket takes IPv6 wherever the system has it, which a
    // machine with a global IPv6 address does: players with IPv6 reach the
    // game there directly. The kernel gives its list of addresses at once.
    globalIPv6 = findGlobalIPv6(port);
    // Players elsewhere reach the game through the home router once it
    // forwards the port; it is asked beside the frame loop.
    const Orvel::StringDynA& mapping = SettingsStore().Get(kPortMappingSetting);
    if (portMappingAllowed && (mapping.IsEmpty() || mapping.ToBool())) portMapper.Start(port);
    return true;
}

void NetworkGame::PollListing() {
    // A classic list script does not know the farewell; its answer is no news.
    if (farewell.Poll() != NetworkListing::Result::Waiting) farewell.Cancel();
    PollOtherListing();
    const NetworkListing::Result result = listing.Poll();
    if (result == NetworkListing::Result::Waiting) return;
    if (opening) {
        opening = false;
        const bool answered = result == NetworkListing::Result::Done;
        if (answered && !openAsHost) {
            hostAddresses = listing.Addresses();
            char text[Orvel::SocketAddress::kTextSize] = {};
            if (!hostAddresses.empty()) hostAddresses.front().Text(text);
            serverAddress = text;
            // The list may name another port than the field's (the host's
            // router's, or the relay's).
            if (!hostAddresses.empty() && hostAddresses.front().Port()) port = hostAddresses.front().Port();
        }
        if (answered && openAsHost) {
            listedReach = listing.Reach();
            listChecksReach = listing.ChecksReach();
            relayOffer = listing.Relay();
            listedFamily = listing.AnsweredFamily();
        }
        listing.Cancel();
        if (!answered) {
            // A listed game that listened early (any free port) closes again.
            transport.CloseListening();
            SetStatus(NetStatusCheckParameters);
            return;
        }
        listed = openAsHost;
        listingAge = 0.0f;
        if (FinishOpen()) {
            ConsiderRelay();
            ConsiderOtherFamily();
        }
        return;
    }
    if (result != NetworkListing::Result::Idle) {
        if (result == NetworkListing::Result::Failed) NetworkLog("the game-server list did not renew this game");
        if (result == NetworkListing::Result::Done && isHost) {
            // Over IPv6, while the IPv4 announcement says what classic players find.
            if (listedFamily != Orvel::WebAccess::Family::IPv6 || !otherListed) listedReach = listing.Reach();
            listChecksReach = listing.ChecksReach();
            if (!listing.Relay().addresses.empty()) relayOffer = listing.Relay();
            ConsiderRelay();
        }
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
    players = static_cast<uint32_t>(transport.ClientCount()) + 1;
    state = !transport.Listening()                                        ? ListedGameState::Running
            : transport.ClientCount() >= static_cast<size_t>(kMaxClients) ? ListedGameState::Full
                                                                          : ListedGameState::Open;
}

uint16_t NetworkGame::AnnouncedPort() {
    // Players outside come through the router: at the port it gave.
    const Orvel::PortMapper::Outcome& mapping = portMapper.Poll();
    return mapping.state == Orvel::PortMapper::State::Mapped && mapping.externalPort != 0 ? mapping.externalPort : port;
}

void NetworkGame::Announce(uint32_t players, ListedGameState state) {
    listingAge = 0.0f;
    listedPlayers = players;
    listedState = state;
    listedPort = AnnouncedPort();
    // The relay's offer is asked for only once the game is to be hosted
    // through it, and only by the open's family: a token belongs to one
    // address of the host.
    const bool askRelay = WantsRelay() && relayLink.GetState() == NetworkRelayLink::State::Off;
    if (askRelay) ++relayAsks;
    if (!listing.AskStart(productId.CStr(), gameName.CStr(), PortOver(listedFamily), password.CStr(), players, state,
                          askRelay))
        NetworkLog("the game-server list did not renew this game");
    if (otherListed) AnnounceOther(players, state);
}

uint16_t NetworkGame::PortOver(Orvel::WebAccess::Family family) {
    return family == Orvel::WebAccess::Family::IPv6 ? port : AnnouncedPort();
}

void NetworkGame::ConsiderOtherFamily() {
    using Family = Orvel::WebAccess::Family;
    // Only this project's list keeps two addresses of a game (its answers
    // say whether it reached the game); a classic script would take the
    // second announcement for another host.
    if (!isHost || !listed || !listChecksReach) return;
    if (listedFamily == Family::IPv6)
        otherFamily = Family::IPv4;
    else if (listedFamily == Family::IPv4 && globalIPv6.IsValid())
        otherFamily = Family::IPv6;
    else
        return;
    AnnounceOther(listedPlayers, listedState);
}

void NetworkGame::AnnounceOther(uint32_t players, ListedGameState state) {
    listingOther.SetFamily(otherFamily);
    if (!listingOther.AskStart(productId.CStr(), gameName.CStr(), PortOver(otherFamily), password.CStr(), players,
                               state))
        PollOtherListing();
}

void NetworkGame::PollOtherListing() {
    const NetworkListing::Result result = listingOther.Poll();
    if (result == NetworkListing::Result::Idle || result == NetworkListing::Result::Waiting) return;
    const bool four = otherFamily == Orvel::WebAccess::Family::IPv4;
    if (result == NetworkListing::Result::Done) {
        otherListed = true;
        // Classic players join at the IPv4 address: its reach is the one the host goes by.
        if (four) listedReach = listingOther.Reach();
    } else if (!otherFailLogged) {
        // The game stays listed by the address the open gave.
        otherFailLogged = true;
        NetworkLog(four ? "the game-server list did not take this game's IPv4 address"
                        : "the game-server list did not take this game's IPv6 address");
    }
    listingOther.Cancel();
}

NetworkGame::RelayUse NetworkGame::RelayChoice() const {
    const Orvel::StringDynA& value = SettingsStore().Get(kRelaySetting);
    if (value.Equals("always")) return RelayUse::Always;
    if (value.Equals("never")) return RelayUse::Never;
    return RelayUse::Auto;
}

bool NetworkGame::WantsRelay() const {
    if (!isHost || !listed) return false;
    const RelayUse use = RelayChoice();
    // Auto: once the list found that players cannot reach the game directly.
    const bool unreachable = listedReach == ListedReach::Refused || listedReach == ListedReach::NoAnswer ||
                             listedReach == ListedReach::Unroutable;
    return use == RelayUse::Always || (use == RelayUse::Auto && unreachable);
}

void NetworkGame::ConsiderRelay() {
    if (relayLink.GetState() != NetworkRelayLink::State::Off || relayOffer.addresses.empty() || !WantsRelay()) return;
    NetworkLog("hosting through the game list's relay");
    relayLink.Start(relayOffer.addresses, relayOffer.address.CStr(), std::string(relayOffer.token.CStr()));
}

void NetworkGame::PollRelay() {
    if (!isHost) return;
    relayLink.Poll(transport.Listening(), [this](std::unique_ptr<Orvel::Socket> s, const char* address) {
        relayed.emplace_back(std::move(s), address);
    });
}

bool NetworkGame::ConnectToHost() {
    if (!isClient) return false;
    if (connected) return true;
    switch (transport.ConnectToHost(hostAddresses)) {
        case NetworkTransport::Link::Failed: SetStatus(NetStatusNetworkProblem); return false;
        case NetworkTransport::Link::Waiting: SetStatus(NetStatusServerNotReady); return false;
        case NetworkTransport::Link::Up: break;
    }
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
    // Its first message: a hello of this version, or it is closed.
    transport.ServePending(max, [this](NetworkGameClient& p) { return ProcessAsHost(p) && p.greeted; });
    const auto welcome = [this](NetworkGameClient& c) {
        c.id = ++nextClientId;
        Orvel::NetworkData message(64);
        {
            Orvel::NetworkData_WriteChunk chunk(ChunkClientId, message);
            message.PutInt(c.id);
        }
        return transport.SendTo(c, message);
    };
    transport.Accept(max, welcome);
    // Players through the relay come in as those who knock at the port.
    PollRelay();
    for (auto& r : relayed) transport.Admit(std::move(r.first), r.second.c_str(), max, welcome);
    relayed.clear();
}

bool NetworkGame::RemoveFromGame(size_t i) {
    if (!isHost || i >= transport.ClientCount()) return false;
    NetworkGameClient& client = transport.Client(i);
    transport.Ban(client.address);
    // It hears that the game has ended for it, as from a host that quits.
    Orvel::NetworkData bye(64);
    {
        Orvel::NetworkData_WriteChunk chunk(ChunkQuit, bye);
        bye.PutInt(0);
    }
    transport.SendTo(client, bye);
    const int32_t id = client.id;
    transport.RemoveClient(i);
    lobby.StandStill(id);
    return true;
}

bool NetworkGame::ReopenListening() {
    if (!isHost) return false;
    if (transport.Listening()) return true;
    return transport.Listen(port);
}

void NetworkGame::CloseListening() {
    if (!isHost) return;
    transport.CloseListening();
    relayed.clear();
}

void NetworkGame::KeepListed(float dt) {
    PollListing();
    if (!isHost || !listed || !transport.Listening()) return;
    if (dt > 0.0f) listingAge += dt;
    if (listing.Busy() || listingOther.Busy()) return;
    // Renewed now and then; a lobby that changed is told soon, but not more
    // often than kListingUpdateSeconds however often players come and go. A
    // lobby open again after a match is told at once.
    uint32_t players = 0;
    ListedGameState state = ListedGameState::Open;
    LobbyForList(players, state);
    // A router that opened another outside port than the game's own: the
    // list hands that one out (and checks it) from now on.
    const uint16_t outside = AnnouncedPort();
    const bool portMoved = outside != port && outside != listedPort;
    const bool changed = players != listedPlayers || state != listedState || portMoved;
    const bool askReach = listChecksReach && listedReach == ListedReach::Unknown && reachAsks < kMaxReachAsks &&
                          listingAge >= kReachAskSeconds;
    // A game to be hosted through the relay asks for its offer at once (a
    // list without a relay says nothing: asked a few times only).
    const bool askRelay = WantsRelay() && relayOffer.addresses.empty() &&
                          relayLink.GetState() == NetworkRelayLink::State::Off && relayAsks < kMaxRelayAsks &&
                          (relayAsks == 0 || listingAge >= kReachAskSeconds);
    if (listingAge >= kListingRenewSeconds || askReach || askRelay ||
        (changed && (listingAge >= kListingUpdateSeconds || listedState == ListedGameState::Running))) {
        if (askReach) ++reachAsks;
        Announce(players, state);
    }
}

// ---------------------------------------------------------------------------
// Clients

bool NetworkGame::ClientHasExtension(size_t client, uint32_t bit) const {
    return isHost && client < transport.ClientCount() && (transport.Client(client).extensions & bit) != 0;
}

void NetworkPlayerNotice::Describe(Orvel::StringDynA& out) const {
    switch (kind) {
        case Left: out.Format("%s has left the game", name.CStr()); return;
        case AllLeft: out.Set("Everybody else has left the game"); return;
        case HostEndedMatch: out.Format("%s has ended the match", name.CStr()); return;
        case Dropped: break;
    }
    switch (reason) {
        case DropReason::NoAnswer: out.Format("%s was dropped: no answer for %u s", name.CStr(), seconds); return;
        case DropReason::HalfMessage:
            out.Format("%s was dropped: a message left unfinished for %u s", name.CStr(), seconds);
            return;
        case DropReason::TooFarBehind:
            out.Format("%s was dropped: too far behind for %u s", name.CStr(), seconds);
            return;
        case DropReason::NotReading:
            out.Format("%s was dropped: it does not take what is sent to it", name.CStr());
            return;
        case DropReason::Refused: out.Format("%s was dropped: its message was refused", name.CStr()); return;
        case DropReason::Left: out.Format("%s has left the game", name.CStr()); return;
    }
}

void NetworkGame::Tell(const NetworkPlayerNotice& notice) {
    Orvel::StringDynA line;
    notice.Describe(line);
    NetworkLog(line.CStr());
    if (listener) listener->PlayerNotice(notice);
}

void NetworkGame::RemoveClient(size_t index, DropReason why) {
    if (index >= transport.ClientCount()) return;
    const NetworkGameClient& client = transport.Client(index);
    const int32_t id = client.id;
    NetworkPlayerNotice notice;
    notice.kind = why == DropReason::Left ? NetworkPlayerNotice::Left : NetworkPlayerNotice::Dropped;
    notice.reason = why;
    notice.seconds = (Orvel::NetLimits::AnswerLimitMs() + 999) / 1000;
    if (client.name.IsEmpty())
        notice.name.Format("client %d", id);
    else
        notice.name = client.name;
    transport.RemoveClient(index);
    Tell(notice);
    // The other clients hear of it by the lobby list, which outside the
    // lobby goes out for this alone.
    rosterChanged = true;
    // The player stays in the match but stands still from now on: what it
    // sent for frames still to come is dropped too.
    for (int i = 0; i < kSlots; ++i)
        if (lobby.Slot(i).owner == id) tagged.Clear(i);
    lobby.StandStill(id);
    // Nobody else would end its pause; it ends once this frame's reading is
    // done (never while a message goes out to the others).
    if (paused && pausedBy == id) pauseMakerLeft = true;
}

void NetworkGame::FailAsClient(const char* why) {
    if (!isClient) return;
    NetworkLog(why);
    if (listener) listener->Notice(why);
    Reset();
    if (listener) listener->SwitchToState(StateJoinNetGame);
}

void NetworkGame::CheckHostAlone() {
    if (!isHost || transport.ClientCount() != 0 || !listener) return;
    int32_t current = -1, sub = -1, next = -1;
    listener->StateIds(current, sub, next);
    if (current < 0 || next == StateNetLobby || next == StateHostNetGame ||
        !NetworkSessionFlow::HostAloneLeaves(current))
        return;
    // Its players wait for new company in the lobby, which takes joins again.
    NetworkPlayerNotice notice;
    notice.kind = NetworkPlayerNotice::AllLeft;
    Tell(notice);
    listener->SwitchToState(StateNetLobby);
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

const Orvel::StringDynA* NetworkGame::PeerNick(int32_t owner) const {
    if (owner == 0 || !IsActive()) return nullptr;
    if (owner == myId) return &nick;
    if (owner == kHostId) return &hostNick;
    if (isHost) {
        for (const auto& c : transport.Clients())
            if (c->id == owner) return c->greeted ? &c->name : nullptr;
        return nullptr;
    }
    for (const auto& record : lobbyList)
        if (record->id == owner) return &record->name;
    return nullptr;
}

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
        for (const auto& c : transport.Clients())
            if (!lobby.Owns(c->id)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Pause, countdown, dismissal and quitting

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
    // A client behind (a pipelined round waits for nobody) still gets the
    // frames it lacks and the notice, unless it stopped taking them.
    transport.Drain(Orvel::NetLimits::AnswerLimitMs());
}

// ---------------------------------------------------------------------------

void NetworkGame::BeginFrame() {
    if (!IsActive()) return;
    ++displayFrame;
    ReceiveAll();
    CheckHostAlone();
}

void NetworkGame::EndFrame() {
    if (!IsActive()) return;
    // The state ids are read now, so a switch requested in this frame goes
    // out in this frame.
    int32_t current = -1, sub = -1, next = -1;
    if (Listener()) Listener()->StateIds(current, sub, next);
    EndFrame(current, sub, next);
}

void NetworkGame::EndFrame(int32_t currentState, int32_t subState, int32_t nextState) {
    if (!IsActive()) return;
    SendStateData(currentState, subState, nextState);
    Flush();
    PollListing();
    PollRelay();
}

}  // namespace GAME
