#pragma once
// A match over TCP between one host and up to nine clients, in lock-step.
//
// The host listens, optionally lists the game with the game-server list,
// accepts clients and leads everybody through the lobby, the slot (colour)
// selection and the level selection; in a match it sends, every frame, the
// frame time and the input of all ten player slots, and every machine
// simulates that frame with those numbers. A client answers with the input of
// the slots it owns. Nothing of the match state travels: determinism rests on
// the 16.16 arithmetic, identical inputs and frame times, and the random
// generator seeded from the host at the start of each round.
//
// Everything runs on the game thread; every wait is bounded, and a peer that
// stays silent for the silence limit (Orvel::NetLimits) counts as gone.
//
// The session never touches the state tree or the controls itself: it asks
// its NetworkGameListener, so that it runs the same way under the screens, in
// a headless peer and in tests.
//
// It ties the session's parts together, each a class of its own: the
// connections and whole messages (NetworkTransport), the flow of its phases
// (NetworkSessionFlow), the lobby and slots (NetworkLobby), a
// client's match stream (NetworkFrameStream), the host's admission of
// connections (NetworkAdmission), the desync check (NetworkDesyncCheck),
// the game-server list (NetworkListing) and the host's port on the home
// router (Orvel::PortMapper, which works on a thread of its own and is only
// read from here).
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/Fixed.h"
#include "engine/core/TString.h"
#include "engine/net/LocalAddresses.h"
#include "engine/net/NetworkData.h"
#include "engine/net/PortMapper.h"
#include "engine/net/SocketAddress.h"
#include "engine/net/WebAccess.h"
#include "game/match/MatchTypes.h"
#include "game/net/NetworkAdmission.h"
#include "game/net/NetworkDesyncCheck.h"
#include "game/net/NetworkFrameStream.h"
#include "game/net/NetworkListing.h"
#include "game/net/NetworkLobby.h"
#include "game/net/NetworkRelayLink.h"
#include "game/net/NetworkTaggedInputs.h"
#include "game/net/NetworkTransport.h"

namespace Orvel {
class Settings;
}

namespace GAME {

// The message kinds: the chunk ids of a session's messages.
enum NetworkChunk : uint16_t {
    ChunkAck = 0,           // client -> host: int 1
    ChunkHello = 1,         // client -> host: string nick, int version
    ChunkClaimSlot = 2,     // client -> host: byte slot, u16 profile, string name
    ChunkPauseRequest = 3,  // client -> host: byte (ignored)
    ChunkSlotInput = 4,     // client -> host: byte slot, int bits, byte verticalLast
    ChunkClientId = 5,      // host -> client: int id
    ChunkLobbyList = 6,     // host -> client: byte count, count strings
    ChunkSchemes = 7,       // host -> client: the scheme list
    ChunkSlots = 8,         // host -> client: ten slots (int owner, u16 profile, string name)
    ChunkState = 9,         // host -> client: int state
    ChunkRules = 10,        // host -> client: rules
    ChunkPaused = 11,       // host -> client: byte paused
    ChunkRoundStart = 12,   // host -> client: int seed, rules
    ChunkFrame = 13,        // host -> client: int frame time (raw 16.16), ten inputs
    ChunkDismiss = 14,      // host -> client: int 0
    ChunkCountdown = 15,    // host -> client: int (float bits)
    ChunkQuit = 16,         // host -> client: int 0
    // Our extensions, ids past 16. A peer that speaks only chunks 0-16 skips
    // them by their length, but as a client it acknowledges a message it need
    // not answer, so each goes only to a peer that announced it understands
    // it (ChunkExtensions).
    // host -> client: int round, int frame, u32 low, u32 high of the host's
    // match-state hash after that frame of that round.
    ChunkStateHash = 17,
    // client -> host, after the hello in the same message: u32 the extensions
    // it understands. host -> client, alone in a message, in answer: u32 the
    // extensions the host will use with it.
    ChunkExtensions = 18,
    // client -> host, before its inputs in the answer to each frame of a
    // pipelined round: u32 the frames received so far, u32 the frames taken
    // (simulated or dropped) so far.
    ChunkFrameAck = 19,
    // host -> client, before each round start: byte 1 when the round's
    // frames are pipelined, 0 when they are stop-and-wait.
    ChunkFrameMode = 20,
    // host -> client, beside each lobby list (chunk 6): byte count, then
    // count ints, the id of each name of that list in its order (the host's
    // first), so that a client knows whose slot is whose by name.
    ChunkLobbyIds = 21,
    // client -> host, in a predicted round, before the inputs of its slots
    // (chunk 4) in the same message: int round, int frame: those inputs are
    // meant for that frame of that round (the one this machine shows them in).
    ChunkInputFrame = 22,
    // host -> client, in a predicted round, after a frame (chunk 13) when
    // inputs of that client came since the last one: int round, int frame
    // (the newest frame they were meant for), int the frame the host was
    // about to play when they came, so that the client knows how far ahead
    // it must run for its inputs to come in time.
    ChunkInputTiming = 23,
};

// The bits of ChunkExtensions.
enum NetworkExtension : uint32_t {
    ExtensionStateHash = 1u << 0,  // chunk 17
    ExtensionPipeline = 1u << 1,   // chunks 19 and 20
    ExtensionLobbyIds = 1u << 2,   // chunk 21
    ExtensionRollback = 1u << 3,   // chunks 22 and 23, and frame mode 2 (chunk 20)
    kAllExtensions = ExtensionStateHash | ExtensionPipeline | ExtensionLobbyIds | ExtensionRollback,
};

// First error of the last start or join attempt, shown by the network menus.
enum NetworkStatus : int32_t {
    NetStatusNone = 0,
    NetStatusNetworkProblem = 1,   // "Network problem"
    NetStatusCheckParameters = 2,  // "Check your parameters"
    NetStatusNoWebServer = 3,      // "No web server"
    NetStatusServerNotReady = 4,   // "Server not ready"
    NetStatusHidden = 5,           // no text
};

// The match options the host shares (chunks 10 and 12).
struct NetworkGame_MapAndRules {
    // Longest scheme file name taken from a peer.
    static constexpr uint32_t kMaxSchemeFileLength = 255;

    uint8_t worldIndex = 0;
    uint8_t gamesToWin = 3;
    uint8_t hurryWallSize = 3;
    bool killsWin = false;
    uint8_t startPosition = 0;
    bool teamMode = false;
    bool annihilation = false;
    bool getReady = false;
    bool noSleepyPlayers = false;
    uint16_t matchTime = 180;
    uint8_t bombCountdown = 2;
    uint8_t powerfulExtrasDelay = 0;
    uint8_t hockeyRinkSlide = 2;
    Orvel::StringDynA schemeFile{"BASIC.SCH"};

    // From the settings (the scheme file through the scheme list's entry
    // "scheme_file"; unchanged when neither that entry nor the first exists).
    void Collect(const Orvel::Settings& settings);
    // Into the settings; "scheme_file" becomes the index of schemeFile in the
    // scheme list when it is there (left alone otherwise).
    void Store(Orvel::Settings& settings) const;
    void Write(Orvel::NetworkData& data) const;
    // Reads as many fields as the data holds; a field that is not there keeps its value.
    void Read(Orvel::NetworkData& data);
};

// What the players are told of the others: who was dropped and why, who
// left, that nobody else is left, that the host ended the match. The session
// writes each as a line on stderr too (Describe's words).
struct NetworkPlayerNotice {
    enum Kind : uint8_t {
        Dropped,         // the host let a client go (reason, seconds)
        Left,            // a player left the game
        AllLeft,         // host: no client is left; back to the lobby
        HostEndedMatch,  // client: the host left the match for the level selection
    };
    Kind kind = Left;
    DropReason reason = DropReason::Left;
    uint32_t seconds = 0;    // the limit a drop waited out
    Orvel::StringDynA name;  // the player's nick (the host's, for HostEndedMatch)

    // The notice in English, as the log has it.
    void Describe(Orvel::StringDynA& out) const;
};

// What the session needs from the program around it.
class NetworkGameListener {
public:
    virtual ~NetworkGameListener() = default;
    // Switch the screens to this state (a host's state message, or a return
    // to a menu after the connection broke).
    virtual void SwitchToState(int32_t stateId) = 0;
    // This frame's input of the local profile with this index (empty when
    // there is no such profile). Called at most once per profile and frame.
    virtual ProfileInput ReadProfileInput(int32_t profileIndex) = 0;
    // Something the player should read: the connection broke, the peers are
    // out of step. Also written to the log by the session.
    virtual void Notice(const char* text) { (void)text; }
    // Something about the other players (logged by the session as well).
    virtual void PlayerNotice(const NetworkPlayerNotice& notice) { (void)notice; }
    // The state shown, its shown sub-state and the state a pending switch
    // leads to (-1 for none); sent by the host after every synchronised frame.
    virtual void StateIds(int32_t& current, int32_t& sub, int32_t& next) const { current = sub = next = -1; }
};

class NetworkGame {
public:
    static constexpr int kSlots = NetworkLobby::kSlots;
    static constexpr int kMaxClients = NetworkLobby::kMaxClients;
    // Joining. A connection becomes a client only with a hello of this
    // program's version in its first message, within the hello limit
    // (NetLimits::AnswerLimitMs); until then it has its id and nothing else:
    // no place in the game, no lobby messages, and nobody waits for it.
    static constexpr uint32_t kMaxGreetingBytes = NetworkTransport::kMaxGreetingBytes;  // the first message
    static constexpr int kMaxPending = NetworkTransport::kMaxPending;                   // connections not yet greeted
    static constexpr int kMaxPendingPerAddress = NetworkTransport::kMaxPendingPerAddress;
    // Connections taken from one address within the attempt window (the rest
    // are closed at once), and connections taken per lobby frame.
    static constexpr int kMaxAttemptsPerAddress = NetworkAdmission::kMaxAttemptsPerAddress;
    static constexpr uint32_t kAttemptWindowMs = NetworkAdmission::kAttemptWindowMs;
    static constexpr int kMaxAcceptsPerFrame = NetworkTransport::kMaxAcceptsPerFrame;
    static constexpr uint16_t kDefaultPort = 4711;
    static constexpr int32_t kHostId = 1;
    // Longest nick, game name, password and profile name taken from a peer.
    static constexpr uint32_t kMaxNameLength = NetworkLobby::kMaxNameLength;
    // Frames between two state hashes the host sends (0: none).
    static constexpr int32_t kDefaultHashInterval = NetworkDesyncCheck::kDefaultInterval;
    // Pipelined rounds: how many frames a client may have left untaken (one
    // behind that far for the answer limit is dropped; the host never waits
    // for it), and the frames a client keeps in hand to even out bursts.
    static constexpr uint32_t kMaxFramesAhead = 64;
    static constexpr size_t kJitterFrames = 3;
    // A listed game is announced again this often while the host takes joins
    // (the list forgets games that are not renewed).
    static constexpr float kListingRenewSeconds = 240.0f;
    // A lobby whose players or state changed is announced again after this
    // long at the soonest.
    static constexpr float kListingUpdateSeconds = 5.0f;
    // A list that checks whether a game can be reached from outside does so
    // a moment after the announcement: the host asks again this soon, this
    // many times at the most, until it says.
    static constexpr float kReachAskSeconds = 3.0f;
    static constexpr int kMaxReachAsks = 5;
    // A game to be hosted through the list's relay asks the list for it this
    // many times at the most (a list without a relay never offers one).
    static constexpr int kMaxRelayAsks = 3;
    static constexpr const char* kProductId = "Detonaut";
    // The setting "Open the port on my router" (on unless "0"): a host asks
    // its router to forward the game's port to it.
    static constexpr const char* kPortMappingSetting = "open_router_port";
    // The setting "relay_hosting": whether a listed game is hosted through
    // the list's relay: "auto" (the default: when the list could not reach
    // it directly), "always" or "never".
    static constexpr const char* kRelaySetting = "relay_hosting";
    // What a client's listener hears when its session ends by itself (the
    // screens show them in the player's language).
    static constexpr const char* kNoticeLostHost = "The connection to the host was lost.";
    static constexpr const char* kNoticeHostQuit = "The host has ended the game.";
    static constexpr const char* kNoticeTooSlow = "This machine could not keep up with the host.";
    // The host closed the connection before it gave this machine its id: it
    // has no room now (a full game, or too many connections waiting).
    static constexpr const char* kNoticeBusy = "The game is busy, try again.";

    // Input delay of the clients in a pipelined round, in frames: from the
    // frame a client answered to the frame of the host that carries its inputs.
    struct DelayFigures {
        uint64_t sum = 0, count = 0;
        uint32_t max = 0, last = 0;
        void Add(uint32_t frames);
    };

    // The process-wide session, created on first use.
    static NetworkGame& Instance();

    NetworkGame();
    ~NetworkGame();  // sends the quit notice to the clients
    NetworkGame(const NetworkGame&) = delete;
    NetworkGame& operator=(const NetworkGame&) = delete;

    // Null: nothing is switched, no input is read.
    void SetListener(NetworkGameListener* l) { listener = l; }
    NetworkGameListener* Listener() const { return listener; }

    // Ends any session: sockets closed, buffers emptied, clients forgotten,
    // every slot free, countdown -1, no address; a host's port mapping on the
    // router is removed beside the frame loop.
    void Reset();
    // Client: this machine leaves the game (its player chose to); the host
    // sees the connection end and plays on with the others.
    void Leave();

    // Starts (host) or joins (client) a game. The product id and nick must not
    // be empty, nor the game name for a join. A host with an empty game name
    // plays without the game-server list; a client whose game name is an
    // address (NetworkListing::CanonicalAddress: IPv4 or IPv6, a port given
    // with it taking the place of `port`) connects to it; otherwise the list
    // is asked. False with
    // Status() set when it fails. The list is asked beside the frame loop:
    // the open is then on its way (IsOpening) until PollListing has the
    // answer, and ends as host or client (IsActive) or failed (Status).
    bool Open(bool host, uint16_t port, const char* productId, const char* gameName, const char* password,
              const char* nick);
    // Tries again with the stored values (the lobby's retry).
    bool Open();
    // An open waits for the game-server list.
    bool IsOpening() const { return opening; }
    // Moves a request to the game-server list on without waiting (an open's,
    // a renewal's); called every frame while one may be on its way. A host
    // whose joins closed tells the list so from here.
    void PollListing();

    // Host of a listed game: whether the list reached it from outside, as
    // its last answer said (Unknown until it answered, or from a classic
    // list): at its IPv4 address where it is listed by one (where classic
    // players reach it), else at the address the open's announcement gave.
    ListedReach ListedReachability() const { return listedReach; }
    // Host: the game is on the game-server list, and the list says whether it reached it.
    bool IsListed() const { return isHost && listed; }
    bool ListChecksReach() const { return listChecksReach; }

    // A listed game that ends (Reset of its host) is taken off the list by a
    // request of its own, which no Reset drops: PollListing moves it on.
    bool EndingListed() const { return farewell.Busy(); }
    // Ends the session (a host tells its clients) and gives the list's
    // farewell and the removal of the port's mapping on the router the web
    // time-out at most to go out: for a program that ends now.
    void Finish();

    // Client: completes the connection and sends the hello; false while it is
    // not there yet (status "Server not ready").
    bool ConnectToHost();
    // Host: takes the hellos that came, closes the connections that did not
    // say one in time, and accepts waiting connections while fewer than max
    // clients are in (every lobby frame; it never waits).
    void AcceptClients(int max);
    // Host: connections that have not said hello yet.
    size_t PendingCount() const { return transport.PendingCount(); }
    // Host: removes client i from the game (it hears that the game ended for
    // it); its address may not join this game again.
    bool RemoveFromGame(size_t i);
    // Host: the mapping of its port on the home router, as far as it is known
    // now (never waits for the router); Off on a client and with the setting off.
    const Orvel::PortMapper::Outcome& PortMapping() { return portMapper.Poll(); }
    // Host: whether the router may be asked at all (default yes; a game
    // hosted only to be shown asks nobody). Takes effect with the next Open.
    void AllowPortMapping(bool on) { portMappingAllowed = on; }
    // Host: whether its router was asked (the setting was on when it opened).
    bool PortMappingAsked() const { return isHost && portMapper.Started(); }
    // Host of a listed game: its link to the list's relay (Off unless the
    // game is hosted through it).
    const NetworkRelayLink& Relay() const { return relayLink; }
    // Host: this machine's global IPv6 address with the game's port, where
    // players with IPv6 join without any router's help; found once when the
    // game began to listen (invalid when the machine has none).
    const Orvel::SocketAddress& GlobalIPv6() const { return globalIPv6; }
    // Host: listens again on the port (the lobby's entry); false when it cannot.
    bool ReopenListening();
    void CloseListening();
    // Host: renews the listing with the game-server list now and then, and
    // soon after the lobby changed (called every lobby frame with the frame's
    // seconds; polls as PollListing does).
    //
    // A host of this project's list (one whose answers say whether it
    // reached the game) is listed by both of its addresses where it has
    // both: once the open's announcement is answered, the host announces
    // once more, forced over the other family (IPv4 after IPv6; IPv6 after
    // IPv4 when this machine has a global IPv6 address), and each renewal
    // goes over both families that were answered. The list then answers a
    // player over IPv6 with the IPv6 address and everybody else with the
    // IPv4 one. The other family's failure is no failure of the game (one
    // line in the log); a classic list script hears one announcement, as ever.
    void KeepListed(float dt);
    // Host of a listed game: the family the open's announcement went over
    // (Any when not known), and the other family's, once the list took it
    // (Any: none).
    Orvel::WebAccess::Family ListedFamily() const { return listedFamily; }
    Orvel::WebAccess::Family OtherListedFamily() const {
        return otherListed ? otherFamily : Orvel::WebAccess::Family::Any;
    }

    // Once a frame around the screens that take part in a network game
    // (BeginFrame before their update, EndFrame after); each does nothing
    // without an active session.
    // Takes in everything that arrived, then checks the host is not alone.
    void BeginFrame();
    // Sends the state data of the listener's current state, flushes and polls
    // the game-server list.
    void EndFrame();
    // The same with the state ids given (a switch the frame already performed
    // goes out as current = the state left, next = the state entered).
    void EndFrame(int32_t currentState, int32_t subState, int32_t nextState);
    // The parts of BeginFrame and EndFrame.
    void ReceiveAll();
    // Host: the state messages of this frame (a pending switch, and what the
    // state shows: lobby list and schemes, slots, rules).
    void SendStateData(int32_t currentState, int32_t subState, int32_t nextState);
    void Flush();
    // Host without clients outside the start and join menus and the lobby
    // (the listener's current state): back to the start menu.
    void CheckHostAlone();

    // Slots.
    void ClaimSlot(int slot, int profileIndex, const char* profileName);
    void FreeAllSlots();
    const NetworkGame_ColorAssignment& Slot(int slot) const;
    // Input of a slot for the present frame; false for a bad index.
    bool SlotInput(int slot, ProfileInput& out) const;
    // 2 (a person) when the slot is taken, else 0 (off).
    int32_t SlotMode(int slot) const;
    bool EverybodyHasASlot() const;

    // Match flow.
    // Host: draws the round's seed (the match's generator takes it), and
    // sends the round start with the rules.
    void StartRound();
    // Client: what the host sent for the match arrives as one ordered stream
    // of round starts and frames, however many come in one receive and
    // whatever screen the client is on at the time.
    // True when the next thing in that stream is a round start: frames before
    // it (sent while a message was shown) are dropped, the start is taken and
    // Seed() becomes its seed.
    bool TakeRoundStart();
    int32_t Seed() const { return seed; }
    // Host: this frame's time and the ten inputs go out (at most once per
    // frame). Client: nothing (frames are taken with NextFrame).
    void FrameSync(Orvel::Fixed hostStep);
    // Client: the oldest frame not yet simulated, unless a round start comes
    // first (then false, and the round start stays for TakeRoundStart).
    bool NextFrame(Orvel::Fixed& step, ProfileInput inputs[kSlots]);
    // Client: drops the frames at the head of the stream (the host's frames
    // while a message is shown), never a round start or what follows it.
    void DropStaleFrames();
    size_t QueuedFrames() const { return stream.Size(); }
    // Client: the host's frames received, and taken (simulated or dropped),
    // since the session began.
    uint32_t FramesReceived() const { return stream.FramesReceived(); }
    uint32_t FramesTaken() const { return stream.FramesTaken(); }
    // Reads the local profiles of this machine's slots; the host keeps them,
    // a client sends them.
    void SendLocalInputs();
    // Desync check: after simulating a frame of a round, each machine reports
    // its state hash. The host sends it every HashInterval frames; a client
    // compares it with the host's. False on a client once out of step.
    bool ReportStateHash(int32_t round, int32_t frame, uint64_t hash);
    // Whether ReportStateHash would use the hash of that frame (the host sends
    // it, or a client has the host's to compare): the others need not be made.
    bool WantsStateHash(int32_t round, int32_t frame) const;
    void SetHashInterval(int32_t frames) { desync.SetInterval(frames); }
    int32_t HashInterval() const { return desync.Interval(); }

    // Extensions this machine offers (client) or accepts (host); 0 makes it a
    // classic peer. Takes effect with the next Open.
    void SetExtensions(uint32_t mask) { offeredExtensions = mask & kAllExtensions; }
    uint32_t HostExtensions() const { return hostExtensions; }
    // Host: whether a client announced an extension.
    bool ClientHasExtension(size_t client, uint32_t bit) const;
    // The present round's frames are pipelined (host: every client is ours).
    bool Pipelined() const { return pipelined; }
    // Host: pipeline the rounds when every client can (default on).
    void SetPipelining(bool on) { pipelineWanted = on; }
    // Host: its own players' inputs wait as long as the clients' take to
    // reach it, so that nobody is favoured (default on; pipelined rounds
    // that are not predicted only).
    void SetFair(bool on) { fair = on; }
    // Host: predict the rounds when every client can (default on): each
    // machine shows its own players' inputs at once and predicts the others
    // (NetworkMatchStep), the clients' inputs carry the frame they are meant
    // for, and nobody's inputs are held back for fairness.
    void SetPrediction(bool on) { predictionWanted = on; }
    // The present round is predicted (host: every client is ours and agreed).
    bool Predicted() const { return predicted; }
    // Client of a predicted round: its match step predicts (set every frame
    // of play): the inputs of its slots go out once per displayed frame with
    // the frame they are meant for (SendTaggedInputs) instead of with each
    // answer, and a receive never waits for the host.
    void SetPredicting(bool on) { predicting = on; }
    bool Predicting() const { return predicting && predicted && !paused; }
    // Client: reads this frame's inputs of its own slots (each profile once
    // per frame); bit i of the result: slot i is this machine's.
    uint32_t ReadOwnInputs(ProfileInput inputs[kSlots]);
    // Client of a predicted round: its answer, with the inputs of the slots
    // in `mask` meant for `frame` of `round`.
    void SendTaggedInputs(int32_t round, int32_t frame, const ProfileInput inputs[kSlots], uint32_t mask);
    // Client: the host's newest word on when this machine's inputs came
    // (chunk 23); false when none came since the last call.
    bool TakeInputTiming(int32_t& round, int32_t& frame, int32_t& arrived);
    // Host: the frame it plays next is frame + 1 of `round` (its match step
    // says so after each frame and at each round start).
    void SetPlayedFrame(int32_t round, int32_t frame);
    // Host of a predicted round: the clients' inputs due in the frame it
    // plays next take their slots.
    void ApplyTaggedInputs();
    // Host: the clients' inputs of predicted rounds played in the frame
    // they were meant for, and those played later (late, and by how many
    // frames at most), since the last Open.
    struct TaggedFigures {
        uint64_t onTime = 0, late = 0;
        uint32_t latestBy = 0;
    };
    const TaggedFigures& TaggedInputs() const { return taggedFigures; }
    // How soon this machine's own players' inputs show: in displayed frames
    // from the one that read a change of held directions and buttons to the
    // first that shows it (1: the very frame it was read in). Every machine
    // counts it; an ended session keeps its figures until the next Open.
    const DelayFigures& OwnInputShown() const { return ownShown; }
    // The inputs of slot `slot` of this machine are shown in this displayed
    // frame (the match step says so when it plays them).
    void NoteShown(int slot, const ProfileInput& input);
    int32_t LocalDelayFrames() const;
    const DelayFigures& InputDelay() const { return inputDelay; }
    // Client: how long its own players' inputs take to show, in the host's
    // frames: from the frame taken (and shown) when an input was read to the
    // one taken that carries it back. Counted for each change of the held
    // directions and buttons of a slot, from an Open on (an ended session
    // keeps its figures).
    const DelayFigures& OwnInputDelay() const { return ownDelay; }
    // Host: the most frames a client of a pipelined round has left untaken.
    uint32_t MostFramesAhead() const;
    // Host: its own players' delay in the frames it sent in pipelined
    // rounds (the delay ends with the match; the figures stay until ClearFigures).
    const DelayFigures& OwnDelay() const { return localDelay; }
    // Host: the longest time one ReceiveAll waited for its clients' answers,
    // in milliseconds (a pipelined round waits for nobody).
    double LongestAnswerWaitMs() const { return longestAnswerWaitMs; }
    // Starts the figures above (and the input delay) afresh.
    void ClearFigures();
    // Client: frames queued before any round start.
    size_t PlayableFrames() const;
    // Client: the match is playing, so a receive in a pipelined round waits
    // until the jitter buffer holds kJitterFrames (or nothing comes).
    void HoldFrames(bool on) { holdFrames = on; }
    // The first frame at which a client found itself out of step (-1: never).
    int32_t DesyncFrame() const { return desync.DesyncFrame(); }

    // Host: pauses or resumes the match for everybody. Client: asks the host to.
    // A pause ends by itself when the client that made it leaves.
    void TogglePause();
    bool Paused() const { return paused; }
    void SetCountdown(float seconds);
    float Countdown() const { return countdown; }
    void SendDismiss();
    bool TakeDismissed();
    void SendQuit();

    bool IsHost() const { return isHost; }
    bool IsClient() const { return isClient; }
    bool IsConnected() const { return connected; }
    // A session is live (started as host or joined as client).
    bool IsActive() const { return isHost || isClient; }
    int32_t MyId() const { return myId; }
    int32_t Status() const { return status; }
    int32_t Version() const { return version; }
    void SetVersion(int32_t v) { version = v; }
    uint16_t Port() const { return port; }
    // Host: the connected clients. Client: the lobby list as the host sends
    // it, the host's nick first (id kHostId), then its clients (id 0).
    size_t ClientCount() const { return isHost ? transport.ClientCount() : lobbyList.size(); }
    const NetworkGameClient& Client(size_t i) const { return isHost ? transport.Client(i) : *lobbyList[i]; }
    // The host's nick (on a client, the first of the lobby list).
    const Orvel::StringDynA& HostNick() const { return hostNick; }
    // The nick the machine with this id gave when it joined (the host's own
    // for kHostId); null when this machine does not know it: an id nobody
    // has, a client that has not said hello, or, on a client, a host that
    // sends no ids with its lobby list (a classic one; only the host's own
    // nick is known then).
    const Orvel::StringDynA* PeerNick(int32_t owner) const;
    const NetworkGame_MapAndRules& Rules() const { return rules; }
    Orvel::Fixed FrameTime() const { return frameTime; }

    // The text of a status code (empty for 0 and 5), in English; the menus
    // look up the localised one.
    static const char* StatusText(int32_t status);
    // Game-server list base address: the setting "gameserver", or the built-in one.
    static void ServerBase(Orvel::StringDynA& out);

    // Bytes sent and received since the last Reset (measurements).
    uint64_t BytesSent() const { return transport.BytesSent(); }
    uint64_t BytesReceived() const { return transport.BytesReceived(); }
    // The connections and the messages on them.
    NetworkTransport& Transport() { return transport; }
    const NetworkTransport& Transport() const { return transport; }

private:
    friend struct NetworkGameTestAccess;

    // The buttons pressed in this frame (not held).
    static constexpr int32_t kPressBits = InputPrimary | InputSecondary;

    // The rest of an open once the list (if asked) has answered.
    bool FinishOpen();
    // Host: what the list is told of the lobby, and telling it.
    void LobbyForList(uint32_t& players, ListedGameState& state) const;
    void Announce(uint32_t players, ListedGameState state);
    // The port players outside join at: the router's, once it mapped one.
    uint16_t AnnouncedPort();
    // Processes one received message (the transport's inBuffer); false when
    // the connection must end (a host drops that client, a client returns to
    // the join menu). Each reads the chunks in turn and hands each kind to
    // its reader below (NetworkGameMessages.cpp).
    bool ProcessAsHost(NetworkGameClient& client);
    bool ProcessAsClient();
    // Client: whether a chunk of this kind is one this session reads: an
    // extension chunk only once the host granted its bit (ChunkExtensions
    // once this machine offered any).
    bool Granted(uint16_t chunkId) const;
    static constexpr uint16_t kUnknownChunk = 0xFFFF;
    // The host's readers of a client's chunks; a hello of another version
    // ends the connection.
    bool ReadHello(NetworkGameClient& client, Orvel::NetworkData& in);
    void ReadClaim(NetworkGameClient& client, Orvel::NetworkData& in);
    void ReadPauseRequest(NetworkGameClient& client);
    void ReadSlotInput(NetworkGameClient& client, Orvel::NetworkData& in);
    void ReadExtensions(NetworkGameClient& client, Orvel::NetworkData& in);
    void ReadFrameAck(NetworkGameClient& client, Orvel::NetworkData& in);
    void ReadInputFrame(NetworkGameClient& client, Orvel::NetworkData& in);
    // A client's input of a slot (chunk 4's values) takes the slot now.
    void TakeSlotInput(int slot, int32_t bits, uint8_t verticalLast);
    // A client's readers of the host's chunks; one that must end the session
    // sets failWhy.
    void ReadLobbyList(Orvel::NetworkData& in);
    // Host: chunk 6's body (its nick, then its clients').
    void WriteLobbyList(Orvel::NetworkData& out) const;
    // Host: chunk 21 for the lobby list just written (sent only to those who asked).
    void WriteLobbyIds();
    void ReadState(Orvel::NetworkData& in);
    void ReadRules(Orvel::NetworkData& in);
    void ReadPaused(Orvel::NetworkData& in);
    void ReadRoundStart(Orvel::NetworkData& in);
    void ReadFrame(Orvel::NetworkData& in);
    void ReadCountdown(Orvel::NetworkData& in);
    void ReadHostExtensions(Orvel::NetworkData& in);
    void ReadFrameMode(Orvel::NetworkData& in);
    void ReadStateHash(Orvel::NetworkData& in);
    void ReadLobbyIds(Orvel::NetworkData& in);
    void ReadInputTiming(Orvel::NetworkData& in);
    // Client: gives the lobby list's records the ids the host sent for them
    // (when both describe the same list).
    void LinkLobbyIds();
    // Host: drops client i for this reason (said on stderr and to the
    // listener); its players stand still from now on.
    void RemoveClient(size_t index, DropReason why);
    // Host: a client that sent nothing whole for too long: why it goes.
    DropReason SilenceReason(const NetworkGameClient& client) const;
    // Tells the log and the listener.
    void Tell(const NetworkPlayerNotice& notice);
    void FailAsClient(const char* why);
    void SetStatus(int32_t s);

    NetworkGameListener* listener = nullptr;

    // The connections; the message being read is its inBuffer.
    NetworkTransport transport;
    Orvel::NetworkData outBuffer{8192};
    Orvel::NetworkData inputBuffer{8192};

    bool isHost = false, isClient = false, connected = false, paused = false;
    int32_t myId = 0;
    NetworkLobby lobby;  // the slots
    NetworkGame_MapAndRules rules;
    int32_t seed = 0;
    Orvel::Fixed frameTime;
    // Client: the lobby list as the host sends it (the host's clients are
    // the transport's).
    std::vector<std::unique_ptr<NetworkGameClient>> lobbyList;
    // Client: the ids of the lobby list as the host last sent them.
    std::vector<int32_t> lobbyIds;
    int32_t status = 0;
    Orvel::StringDynA serverAddress, nick, productId, gameName, password, hostNick;
    // Client: the host's addresses with the port, tried in turn (serverAddress
    // is the first as text).
    std::vector<Orvel::SocketAddress> hostAddresses;
    int32_t nextClientId = 1;
    bool dismissed = false;
    float countdown = -1.0f;
    uint16_t port = kDefaultPort;
    int32_t version = 0;

    // Beyond the classic fields.
    bool listed = false;  // the game is on the game-server list
    ListedReach listedReach = ListedReach::Unknown;
    uint16_t listedPort = 0;       // the port the list was last told
    bool listChecksReach = false;  // the list's answers say whether it reached the game
    int reachAsks = 0;             // announcements made only to learn that
    float listingAge = 0.0f;       // seconds since it was last announced
    NetworkListing listing;
    NetworkListing farewell;  // a listed game's end, told to the list
    // Host of a listed game: its announcement over the other family (see KeepListed).
    NetworkListing listingOther;
    Orvel::WebAccess::Family listedFamily = Orvel::WebAccess::Family::Any;  // the open's went over it
    Orvel::WebAccess::Family otherFamily = Orvel::WebAccess::Family::Any;   // announced over it (Any: none)
    bool otherListed = false;                                               // the list took the other family's address
    bool otherFailLogged = false;                                           // its failure was written to the log
    // Announces the game over the other family once the open's announcement
    // was answered, where that fits (see KeepListed).
    void ConsiderOtherFamily();
    void AnnounceOther(uint32_t players, ListedGameState state);
    void PollOtherListing();
    // The port a family's players join at: the router's outside port over
    // IPv4, the game's own over IPv6 (no router stands between).
    uint16_t PortOver(Orvel::WebAccess::Family family);
    bool opening = false;        // an open waits for the list's answer
    uint32_t listedPlayers = 0;  // what the list was last told
    ListedGameState listedState = ListedGameState::Open;
    bool frameSent = false;  // a frame message is in outBuffer already
    // Client: the host's round starts and frames, in order.
    NetworkFrameStream stream;
    NetworkDesyncCheck desync;
    // Host: the game's port on the home router.
    Orvel::PortMapper portMapper;
    bool portMappingAllowed = true;
    // Host of a listed game: the list's relay, where it offered one, and the
    // players' connections through it that the lobby takes next.
    NetworkListing::RelayOffer relayOffer;
    NetworkRelayLink relayLink;
    std::vector<std::pair<std::unique_ptr<Orvel::Socket>, std::string>> relayed;
    enum class RelayUse : uint8_t { Auto, Always, Never };
    int relayAsks = 0;
    RelayUse RelayChoice() const;
    // The game is to be hosted through the relay (the setting, and what the
    // list found of reaching it directly).
    bool WantsRelay() const;
    // Takes the list's offer of its relay from its last answer, and starts
    // the link when the game is to be hosted through it.
    void ConsiderRelay();
    // Moves the link on (every frame, so that the relay hears from the host
    // also during a match).
    void PollRelay();
    Orvel::SocketAddress globalIPv6;  // see GlobalIPv6
    // Where it is read from (tests give the machine one of their own).
    Orvel::SocketAddress (*findGlobalIPv6)(uint16_t port) = &Orvel::LocalAddresses::GlobalIPv6;

    // What the stored values of the last Open start: a game (true) or a join.
    bool openAsHost = false;
    // Null: the process-wide settings (tests give each peer its own).
    Orvel::Settings* settings = nullptr;
    Orvel::Settings& SettingsStore() const;
    // What outBuffer holds, so a host knows which clients will answer a flush.
    bool outHasFrame = false, outHasOther = false;
    void NoteOut(uint16_t chunkId);
    // Host: the slot selection is shown or on its way (the listener's
    // states): the only state whose slots go out to the clients.
    bool InSlotSelection() const;
    // Host: the pause changes at the request of a machine (kHostId: its own).
    void TogglePauseFor(int32_t who);
    int32_t pausedBy = 0;         // who made the present pause (0: none)
    bool pauseMakerLeft = false;  // and has left since
    // A client failure found while a message is being read is acted on when
    // the reading is done.
    bool processing = false;
    const char* failWhy = nullptr;
    bool switched = false;  // the message read asked the screens to switch
    // Each local profile is read once per frame; a frame that needs it again
    // (two frame messages in one receive) repeats it without the presses.
    struct CachedInput {
        uint16_t profile = 0;
        ProfileInput input;
    };
    std::vector<CachedInput> inputCache;
    ProfileInput ReadLocalProfile(uint16_t profile);

    // Extensions and pipelined rounds.
    uint32_t offeredExtensions = kAllExtensions;
    uint32_t hostExtensions = 0;  // client: what the host will use (0: a classic host)
    bool pipelined = false;
    bool pipelineWanted = true, fair = true;
    bool predictionWanted = true, predicted = false, predicting = false;
    // Host: the frame it plays next, and the clients' inputs waiting for
    // their frames (predicted rounds).
    int32_t playRound = 0, playFrame = 1;
    NetworkTaggedInputs tagged;
    TaggedFigures taggedFigures;
    // Client: when the host's last message came (a predicting machine never
    // waits for the next, so it keeps the silence limit itself).
    uint64_t hostHeardMs = 0;
    // Client: the host's newest chunk 23.
    struct {
        bool fresh = false;
        int32_t round = 0, frame = 0, arrived = 0;
    } inputTiming;
    // Every machine: displayed frames counted (BeginFrame), and a change of
    // each own slot's held input on its way to the screen.
    uint32_t displayFrame = 0;
    struct ShownChange {
        bool waiting = false;
        int32_t bits = 0;
        uint32_t readAt = 0;
    };
    ShownChange shownChange[kSlots];
    int32_t shownHeld[kSlots] = {};
    DelayFigures ownShown;
    // A change of a held input of an own slot was read in this frame.
    void NoteRead(int slot, const ProfileInput& input);
    // Client: the answer's parts: the frames received and taken (chunk 19,
    // into `out`), an own slot's input (chunk 4, into inputBuffer), and
    // inputBuffer sent when it holds anything.
    void WriteFrameAck(Orvel::NetworkData& out);
    void WriteOwnInput(int slot, const ProfileInput& input);
    void SendInputs();
    bool holdFrames = false;
    // Host: extension chunks of this frame, each sent only to the clients
    // that understand it, in a message built per client (extendedOut).
    Orvel::NetworkData hashOut{256};
    Orvel::NetworkData modeOut{64};
    Orvel::NetworkData lobbyIdsOut{128};
    Orvel::NetworkData extendedOut{8192};
    // Client: the stream's frames taken as last sent to the host.
    uint32_t takenAcknowledged = 0;
    // Host: presses of a client's slot that arrived since the last frame went
    // out; a later message of the same client must not wipe them.
    int32_t pendingPresses[kSlots] = {};
    // Host, fair rounds: its own inputs on their way through the delay.
    std::deque<ProfileInput> localLine[kSlots];
    ProfileInput localHeld[kSlots];
    DelayFigures inputDelay;
    // Client: each slot's held input as last sent, and a change on its way
    // back (with the frames taken when it was read).
    struct OwnChange {
        bool waiting = false;
        int32_t bits = 0;
        uint32_t takenAtRead = 0;
    };
    int32_t ownSent[kSlots] = {};
    OwnChange ownChange[kSlots];
    DelayFigures ownDelay;
    DelayFigures localDelay;
    double longestAnswerWaitMs = 0.0;
    // Host: a client left outside the lobby; the others get the lobby list
    // (chunk 6) once more, and so learn who left.
    bool rosterChanged = false;
    ProfileInput DelayLocal(int slot, const ProfileInput& input);
    uint32_t FramesAhead(const NetworkGameClient& client) const;
    // Host: the message of this flush for one client (classic chunks only for a classic one).
    Orvel::NetworkData& MessageFor(const NetworkGameClient& client);
    void NoteFrameSent();
};

}  // namespace GAME
