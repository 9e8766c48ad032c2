#include "NetPeer.h"

#include "OptionWords.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/app/VersionInfo.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Settings.h"
#include "game/legacy/Animations.h"
#include "game/match/AnimTiming.h"
#include "game/match/InputScript.h"
#include "game/match/Match.h"
#include "game/match/MatchRollback.h"
#include "game/match/MatchRules.h"
#include "game/match/Players.h"
#include "game/match/Schemes.h"
#include "game/match/SfxManager.h"
#include "game/net/NetworkGame.h"
#include "game/net/NetworkMatchStep.h"
#include "game/net/NetworkReach.h"
#include "game/net/NetworkRound.h"
#include "game/net/NetworkSessionFlow.h"
#include "game/net/NetworkSessionMoves.h"
#include "game/view/MatchView.h"
#include "host/Simulate.h"

namespace NetPeer {

namespace {

using Orvel::StringDynA;
using Clock = std::chrono::steady_clock;

// Frames the host stays in the level selection (so the rules reach everybody
// before the match) and on the victory screen before it quits.
constexpr int kLevelSelectFrames = 5;
constexpr int kVictoryFrames = 5;
// Menu frames are paced to this many per second: nothing there needs more,
// and a host alone in the lobby would otherwise spin.
constexpr int kMenuFramesPerSecond = 100;

// ---------------------------------------------------------------------------
// The screens' part, played without screens.

// The peer's place in the session's flow stands for the screens' state: the
// host moves it on as the screens would, a client follows the host.
class PeerListener : public GAME::NetworkGameListener {
public:
    explicit PeerListener(bool host) : flow(GAME::NetworkPhase::Lobby, host) {}
    void SwitchToState(int32_t stateId) override { switches.push_back(stateId); }
    GAME::ProfileInput ReadProfileInput(int32_t profileIndex) override {
        if (!script || profileIndex < 0 || profileIndex >= slotCount) return GAME::ProfileInput();
        if (frame != cachedFrame) {
            script->InputsAt(frame, cached);
            cachedFrame = frame;
        }
        return cached[slots[profileIndex]];
    }
    // The session writes its notices to the log (stderr) itself.
    void Notice(const char* text) override { lastNotice.Set(text ? text : ""); }
    void StateIds(int32_t& c, int32_t& sub, int32_t& n) const override {
        c = flow.CurrentState();
        sub = -1;
        n = flow.NextState();
    }
    bool In(GAME::NetworkPhase phase) const { return flow.Current() == phase; }

    GAME::NetworkSessionFlow flow;
    // Switches the session asked for during the last frame, in order.
    std::vector<int32_t> switches;
    // Scripted inputs: profile index k steers slot slots[k]; the row read is
    // the number of frames this machine has simulated in the present round.
    const GAME::InputScript* script = nullptr;
    int slots[Options::kSlots] = {};
    int slotCount = 0;
    int32_t frame = 0;
    StringDynA lastNotice;

private:
    int32_t cachedFrame = -1;
    GAME::ProfileInput cached[GAME::InputScript::kSlots];
};

// Writes one line per simulated frame, and perturbs the generator once when
// a test asks for it.
class FrameLog : public GAME::NetworkMatchStep::Observer {
public:
    FrameLog(FILE* file, Orvel::RandomGenerator& rng, int32_t desyncAfter)
        : file(file), rng(&rng), desyncAfter(desyncAfter) {}
    void AfterFrame(int32_t round, int32_t frame, uint64_t hash) override {
        ++total;
        if (file) std::fprintf(file, "%d %d %016llx\n", round, frame, static_cast<unsigned long long>(hash));
        if (round == 1 && frame == desyncAfter) rng->Next();
    }
    int64_t total = 0;

private:
    FILE* file;
    Orvel::RandomGenerator* rng;
    int32_t desyncAfter;
};

// Moves `due` on by a period and sleeps until then; far behind, it starts
// afresh from now rather than race to catch up. The time slept.
Clock::duration SleepUntilDue(Clock::time_point& due, Clock::duration period) {
    due += period;
    const Clock::time_point now = Clock::now();
    if (due > now) {
        std::this_thread::sleep_until(due);
        return Clock::now() - now;
    }
    if (now - due > std::chrono::milliseconds(100)) due = now;
    return Clock::duration{};
}

// A predicting client's pace: the host's frames a second as they came over
// the last second or so (they come at the host's rate, however uneven the
// way), in seconds per frame.
class ClientPace {
public:
    double Period(uint32_t received, double fallback) {
        const Clock::time_point now = Clock::now();
        if (!started) {
            started = true;
            since = now;
            from = received;
        }
        const double seconds = std::chrono::duration<double>(now - since).count();
        const uint32_t frames = received - from;
        if (seconds >= 1.0 && frames > 0) {
            period = seconds / frames;
            since = now;
            from = received;
        }
        const double p = period > 0.0 ? period : fallback;
        // Between 10 and 1000 frames a second.
        return p < 0.001 ? 0.001 : p > 0.1 ? 0.1 : p;
    }

private:
    bool started = false;
    Clock::time_point since;
    uint32_t from = 0;
    double period = 0.0;
};

// Measures the match part of the run.
struct Measure {
    Clock::time_point start, lastFlush;
    // Time the host slept for its pace since its last message went out.
    Clock::duration slept{};
    bool started = false, flushed = false;
    uint64_t sentAtStart = 0, receivedAtStart = 0;
    // The session's counts as last seen (a client's session forgets them
    // when its connection ends).
    uint64_t sent = 0, received = 0;
    // Frames of the match screen, whether they simulated or not (round
    // starts, results shown).
    int64_t displayFrames = 0;
    // Host: match frames sent while the game was paused.
    int64_t pausedFrames = 0;
    // Host: some round was pipelined (the session forgets it when the match ends).
    bool pipelined = false;
    bool predicted = false;
    // Host: the session's longest wait for answers in one frame, as it was
    // when the match ended (-1: it has not ended).
    double longestWaitInMatch = -1.0;
    // Host: the clients still in the game when the match ended (-1: it has not ended).
    int64_t clientsAtEnd = -1;
    // Host: how long each frame waited for the clients' answers to the last
    // message (a frame's round trip when stop-and-wait; a pipelined host
    // hardly waits).
    double answerWaitSum = 0.0, answerWaitMax = 0.0;
    int64_t answerWaits = 0;
};

class Peer {
public:
    Peer(const Options& o, GAME::InputScript* script, FILE* hashLog)
        : options(o),
          session(GAME::NetworkGame::Instance()),
          match(players, 1u, sfx, timing, worlds),
          rng(match.Random()),
          round(session, match, rng),
          log(hashLog, rng, o.desyncAfter),
          listener(o.host) {
        listener.script = script;
        listener.slotCount = o.slotCount;
        for (int i = 0; i < o.slotCount; ++i) listener.slots[i] = o.slots[i];
        round.Step().SetObserver(&log);
        // Corrections are measured on the screen's scale.
        round.Step().SetCellSize(GAME::MatchView::kCellWidth, GAME::MatchView::kCellHeight);
        hostStep = Orvel::Fixed::FromRaw(Orvel::Fixed::kOne / o.stepHz);
    }

    int Run();

private:
    // One frame: receive, the work of the state shown, send.
    int HostFrame();
    int ClientFrame();
    // A client's part of the match in this frame; an exit code, or -1 to go on.
    int ClientMatchWork();
    // The match of state 7 begins with the rules in the settings.
    bool BeginMatch();
    void ClaimSlots();
    // Host: says how others join once the router's answer is known (and
    // again when it changes), and at once where players with IPv6 join.
    void TellReach();
    int TakenSlots() const;
    int NamedClients() const;
    void PrintSummary(const char* how);
    bool SetupTimedOut() const { return Clock::now() - setupStart > std::chrono::seconds(options.waitSeconds); }

    const Options& options;
    GAME::NetworkGame& session;
    GAME::Players players;
    GAME::SfxManager sfx;
    GAME::AnimTiming timing;
    GAME::AnimatedWorldSource worlds;
    // Every round re-seeds the match's own generator with the round's seed.
    GAME::Match match;
    Orvel::RandomGenerator& rng;
    GAME::NetworkRound round;
    FrameLog log;
    PeerListener listener;
    Orvel::Fixed hostStep;

    Clock::time_point setupStart;
    int32_t framesInState = 0;
    int32_t messageFrames = 0;  // frames the present result has been shown (host)
    bool resultClosed = false;  // the host's close of the present result came (client)
    int32_t lobbyFull = -1;     // the lobby frame in which every expected client was there
    // The host's menu frames (lobby, slot and level selection) up to the
    // match: how many, since when, and the longest.
    int32_t menuFrames = 0;
    Clock::time_point menuStart, menuLastFrame;
    double menuLongestMs = 0.0;
    bool matchBegun = false;
    bool finished = false;  // the victory screen was reached
    bool quit = false;
    bool pauseAsked = false;
    bool left = false;  // this client left the game (--test-leave-at)
    int32_t pausedMessages = 0;
    Measure measure;
    ClientPace pace;
    GAME::NetworkReach::Line reachTold = GAME::NetworkReach::Line::None;
    GAME::ListedReach listedReachTold = GAME::ListedReach::Unknown;
    GAME::NetworkRelayLink::State relayTold = GAME::NetworkRelayLink::State::Off;
    bool ipv6Told = false;
};

int Peer::TakenSlots() const {
    int n = 0;
    for (int i = 0; i < GAME::NetworkGame::kSlots; ++i) n += session.Slot(i).IsFree() ? 0 : 1;
    return n;
}

int Peer::NamedClients() const {
    int n = 0;
    for (size_t i = 0; i < session.ClientCount(); ++i) n += session.Client(i).name.IsEmpty() ? 0 : 1;
    return n;
}

void Peer::ClaimSlots() {
    for (int k = 0; k < options.slotCount; ++k) {
        StringDynA name;
        name.Format("%s/%d", options.nick.CStr(), k);
        session.ClaimSlot(options.slots[k], k, name.CStr());
    }
}

void Peer::TellReach() {
    using GAME::NetworkReach;
    if (!options.host || !session.IsHost()) return;
    const Orvel::PortMapper::Outcome& mapping = session.PortMapping();
    const NetworkReach::Line line = NetworkReach::Choose(true, session.PortMappingAsked(), mapping);
    StringDynA text;
    if (!ipv6Told) {
        ipv6Told = true;
        NetworkReach::DescribeIPv6(session.GlobalIPv6(), text);
        if (!text.IsEmpty()) std::printf("net-peer host: %s\n", text.CStr());
        std::fflush(stdout);
    }
    if (line != reachTold && line != NetworkReach::Line::Opening) {
        reachTold = line;
        NetworkReach::Describe(line, mapping, session.Port(), text);
        std::printf("net-peer host: %s\n", text.CStr());
        std::fflush(stdout);
    }
    // What the game-server list found, once it said.
    const GAME::ListedReach listed = session.ListedReachability();
    if (listed != listedReachTold && listed != GAME::ListedReach::Unknown) {
        listedReachTold = listed;
        NetworkReach::DescribeListed(session.IsListed(), session.ListChecksReach(), listed, text);
        if (!text.IsEmpty()) std::printf("net-peer host: %s\n", text.CStr());
        std::fflush(stdout);
    }
    // A game hosted through the list's relay: where players join it there.
    const GAME::NetworkRelayLink::State relay = session.Relay().GetState();
    if (relay != relayTold && relay != GAME::NetworkRelayLink::State::Connecting) {
        relayTold = relay;
        NetworkReach::DescribeRelay(session.Relay(), text);
        if (!text.IsEmpty()) std::printf("net-peer host: %s\n", text.CStr());
        std::fflush(stdout);
    }
}

bool Peer::BeginMatch() {
    GAME::MatchRules rules;
    GAME::NetworkSessionMoves::ReadMatchRules(session, Orvel::Settings::Instance(), rules);
    GAME::Schemes& schemes = GAME::Schemes::Instance();
    GAME::Scheme* scheme = rules.schemeIndex >= 0 ? schemes.Get(static_cast<uint32_t>(rules.schemeIndex)) : nullptr;
    if (!match.Begin(rules, scheme)) {
        std::fprintf(stderr, "detonaut: no scheme at index %d: the match cannot start\n", rules.schemeIndex);
        return false;
    }
    matchBegun = true;
    if (options.host && !options.quiet && menuFrames > 1) {
        // The pace of the menus before the match: a stranger in the lobby must not hold them.
        const double seconds = std::chrono::duration<double>(menuLastFrame - menuStart).count();
        std::printf("net-peer host: %d menu frames before the match in %.2f s, %.1f a second, longest frame %.1f ms\n",
                    menuFrames, seconds, seconds > 0.0 ? (menuFrames - 1) / seconds : 0.0, menuLongestMs);
    }
    // A state switch leaves the dismissal flag set; it belongs to no message here.
    session.TakeDismissed();
    // The summary's figures are the match's.
    session.ClearFigures();
    measure.start = Clock::now();
    measure.started = true;
    measure.sentAtStart = session.BytesSent();
    measure.receivedAtStart = session.BytesReceived();
    if (!options.quiet) {
        int people = 0;
        for (int i = 0; i < GAME::MatchRules::kPlayers; ++i)
            people += rules.playerModes[i] == static_cast<int32_t>(GAME::PlayerMode::Human);
        std::printf("net-peer: match on scheme %s with %d players\n", scheme->fileName.CStr(), people);
        std::fflush(stdout);
    }
    return true;
}

int Peer::HostFrame() {
    using GAME::NetworkPhase;
    const int32_t current = listener.flow.CurrentState();
    if (listener.In(NetworkPhase::Lobby) || listener.In(NetworkPhase::Slots) || listener.In(NetworkPhase::Level)) {
        const Clock::time_point now = Clock::now();
        if (menuFrames++ == 0) menuStart = menuLastFrame = now;
        const double ms = std::chrono::duration<double, std::milli>(now - menuLastFrame).count();
        if (ms > menuLongestMs) menuLongestMs = ms;
        menuLastFrame = now;
    }
    const uint64_t sentBefore = session.BytesSent();
    // The frame's network work around its own: what arrived first, and what
    // it wrote goes out on every way out of it.
    session.BeginFrame();
    const int hostResult = [&]() -> int {
        if (measure.flushed) {
            // The host has just read the clients' answers to its last message:
            // the time since it went out, less the time the host slept for its
            // pace (when the answers may have been waiting already).
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - measure.lastFlush - measure.slept).count();
            measure.answerWaitSum += ms;
            if (ms > measure.answerWaitMax) measure.answerWaitMax = ms;
            ++measure.answerWaits;
            measure.flushed = false;
        }
        switch (current) {
            case GAME::StateNetLobby:
                GAME::NetworkSessionMoves::LobbyFrame(session, 1.0f / kMenuFramesPerSecond);
                if (NamedClients() >= options.clients && NamedClients() == static_cast<int>(session.ClientCount())) {
                    if (lobbyFull < 0) {
                        lobbyFull = framesInState;
                        std::printf("net-peer host: %d clients joined\n", NamedClients());
                        std::fflush(stdout);
                    }
                    // The lobby's countdown: late-comers may still knock meanwhile.
                    if (framesInState - lobbyFull >= options.lobbyFrames &&
                        GAME::NetworkSessionMoves::LeaveLobby(session))
                        listener.flow.Request(NetworkPhase::Slots);
                    break;
                }
                lobbyFull = -1;  // somebody left (or has not said hello yet): the countdown starts again
                if (SetupTimedOut()) {
                    std::fprintf(stderr, "detonaut: %d of %d clients joined within %d s\n", NamedClients(),
                                 options.clients, options.waitSeconds);
                    return kExitNoConnection;
                }
                break;
            case GAME::StateColorSelect: {
                if (framesInState == 0) ClaimSlots();
                const int expected =
                    options.players > 0 ? options.players : options.slotCount + static_cast<int>(session.ClientCount());
                if (GAME::NetworkSessionMoves::SlotsReady(session) && TakenSlots() >= expected) {
                    listener.flow.Request(NetworkPhase::Level);
                } else if (SetupTimedOut()) {
                    std::fprintf(stderr, "detonaut: %d of %d slots taken within %d s\n", TakenSlots(), expected,
                                 options.waitSeconds);
                    return kExitNoConnection;
                }
                break;
            }
            case GAME::StateLevelSelect:
                if (framesInState + 1 >= kLevelSelectFrames) listener.flow.Request(NetworkPhase::Match);
                break;
            case GAME::StateInGame: {
                if (!matchBegun && !BeginMatch()) return kExitFailed;
                const bool paused = session.Paused();
                if (paused) ++measure.pausedFrames;
                if (!paused && match.Phase() == GAME::MatchPhase::Playing && options.fps == 0 &&
                    session.MostFramesAhead() > GAME::NetworkGame::kMaxFramesAhead) {
                    // Unpaced, the host goes as fast as its clients take the frames:
                    // it holds its next frame while one is too far behind (and
                    // the session drops one that stays there).
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    break;
                }
                listener.frame = round.Step().FramesInRound();
                // A result is shown for --message-frames frames.
                const bool close = !paused && round.ResultShown() && ++messageFrames >= options.messageFrames;
                if (close) messageFrames = 0;
                const GAME::NetworkRound::Event event = round.Frame(hostStep, close);
                const bool end = round.Over() || (options.frames > 0 && log.total >= options.frames) ||
                                 (event == GAME::NetworkRound::Event::ResultClosed && options.rounds > 0 &&
                                  match.RoundsPlayed() >= options.rounds);
                if (end) listener.flow.Request(NetworkPhase::Victory);
                break;
            }
            case GAME::StateVictory:
                GAME::NetworkSessionMoves::AfterMatchFrame(session, hostStep);
                if (framesInState + 1 >= kVictoryFrames) {
                    session.SendQuit();
                    quit = true;
                }
                break;
            default: break;
        }
        return -1;
    }();
    session.EndFrame();
    if (hostResult >= 0) return hostResult;
    if (listener.In(NetworkPhase::Match)) {
        ++measure.displayFrames;
        measure.pipelined = measure.pipelined || session.Pipelined();
        measure.predicted = measure.predicted || session.Predicted();
        // A frame that sent nothing waits for no answers.
        measure.lastFlush = Clock::now();
        measure.slept = Clock::duration{};
        measure.flushed = session.BytesSent() != sentBefore;
    }
    // The session's own switches: a host left without clients goes back to its menu.
    for (int32_t id : listener.switches) {
        if (id == GAME::StateNetLobby && current != GAME::StateNetLobby) {
            std::fprintf(stderr, "detonaut: every client has gone\n");
            listener.switches.clear();
            return kExitConnectionLost;
        }
    }
    listener.switches.clear();
    if (listener.flow.Next() != NetworkPhase::None) {
        if (listener.In(NetworkPhase::Match) || listener.flow.Next() == NetworkPhase::Victory) finished = true;
        if (listener.In(NetworkPhase::Match)) {
            measure.longestWaitInMatch = session.LongestAnswerWaitMs();
            measure.clientsAtEnd = static_cast<int64_t>(session.ClientCount());
        }
        listener.flow.Advance();
        framesInState = 0;
        setupStart = Clock::now();
    } else {
        ++framesInState;
    }
    return -1;
}

int Peer::ClientMatchWork() {
    const GAME::NetworkMatchStep& step = round.Step();
    // A predicting machine reads its inputs for the frame it plays ahead.
    listener.frame = step.Predicting() ? step.NextOwnFrame() - 1 : step.FramesInRound();
    if (options.leaveAt > 0 && step.Round() == 1 && step.FramesInRound() >= options.leaveAt) {
        session.Leave();
        left = true;
        return kExitDone;
    }
    if (options.pauseAt > 0) {
        // The test's pause: asked for once, ended after a number of the host's messages.
        if (session.Paused()) {
            if (pausedMessages == 0) {
                std::printf("paused in frame %d of round 1\n", step.FramesInRound());
                std::fflush(stdout);
            }
            if (++pausedMessages == options.pauseMessages) session.TogglePause();
        } else if (!pauseAsked && step.Round() == 1 && step.FramesInRound() >= options.pauseAt) {
            session.TogglePause();
            pauseAsked = true;
        }
    }
    // The host's close of a result stands for the boxes a window closes with it.
    if (round.ResultShown() && session.TakeDismissed()) resultClosed = true;
    round.Frame(Orvel::Fixed(), resultClosed);
    if (!round.ResultShown()) resultClosed = false;
    // The session has said where (stderr and the notice).
    return step.OutOfStep() ? kExitOutOfStep : -1;
}

int Peer::ClientFrame() {
    session.BeginFrame();
    const int result = [&]() -> int {
        // The frames of this message that came before a switch away from the
        // match belong to the match: they are simulated first.
        if (listener.In(GAME::NetworkPhase::Match) && matchBegun) {
            const int r = ClientMatchWork();
            if (r >= 0) return r;
        }
        // The host's switches of this message, in order.
        for (int32_t id : listener.switches) {
            // What the host played of the match before it left, this machine plays too.
            if (listener.In(GAME::NetworkPhase::Match) && matchBegun && id != GAME::StateInGame) round.Leave();
            if (id == GAME::StateJoinNetGame || id == GAME::StateHostNetGame || id == GAME::StateMenu) {
                listener.switches.clear();
                return finished ? kExitDone : kExitConnectionLost;
            }
            if (id == listener.flow.CurrentState()) continue;
            listener.flow.Follow(GAME::NetworkSessionFlow::PhaseOf(id));
            if (id == GAME::StateColorSelect) ClaimSlots();
            if (id == GAME::StateInGame && !matchBegun) {
                if (!BeginMatch()) return kExitFailed;
                const int r = ClientMatchWork();
                if (r >= 0) return r;
            }
            if (id == GAME::StateVictory) finished = true;
        }
        listener.switches.clear();
        if (listener.In(GAME::NetworkPhase::Victory))
            GAME::NetworkSessionMoves::AfterMatchFrame(session, Orvel::Fixed());
        return -1;
    }();
    session.EndFrame();
    if (result >= 0) return result;
    if (!session.IsConnected()) return finished ? kExitDone : kExitConnectionLost;
    return -1;
}

void Peer::PrintSummary(const char* how) {
    const double seconds = measure.started ? std::chrono::duration<double>(Clock::now() - measure.start).count() : 0.0;
    const double perSecond = seconds > 0.0 ? 1.0 / seconds : 0.0;
    if (session.IsActive()) {
        measure.sent = session.BytesSent();
        measure.received = session.BytesReceived();
    }
    const uint64_t sent = measure.sent - measure.sentAtStart;
    const uint64_t received = measure.received - measure.receivedAtStart;
    std::printf("net-peer %s: %s; %lld frames in %d rounds, %.2f s, %.1f frames/s, sent %.0f B/s, received %.0f B/s",
                options.host ? "host" : "client", how, static_cast<long long>(log.total), match.RoundsPlayed(), seconds,
                static_cast<double>(log.total) * perSecond, static_cast<double>(sent) * perSecond,
                static_cast<double>(received) * perSecond);
    if (options.host) std::printf(", %.1f display frames/s", static_cast<double>(measure.displayFrames) * perSecond);
    if (options.host && measure.pausedFrames > 0)
        std::printf(", %lld frames paused", static_cast<long long>(measure.pausedFrames));
    if (options.host) {
        const GAME::NetworkGame::DelayFigures& d = session.InputDelay();
        if (d.count > 0)
            std::printf(", input delay mean %.2f frames max %u frames",
                        static_cast<double>(d.sum) / static_cast<double>(d.count), d.max);
        // The host's own players wait as long in a fair round (as measured while it was pipelined).
        const GAME::NetworkGame::DelayFigures& own = session.OwnDelay();
        if (own.count > 0)
            std::printf(", own delay mean %.2f frames max %u frames",
                        static_cast<double>(own.sum) / static_cast<double>(own.count), own.max);
        std::printf(", %s", measure.predicted ? "predicted" : measure.pipelined ? "pipelined" : "stop-and-wait");
        const GAME::NetworkGame::TaggedFigures& tagged = session.TaggedInputs();
        if (tagged.onTime + tagged.late > 0)
            std::printf(", client inputs on time %llu late %llu (by at most %u frames)",
                        static_cast<unsigned long long>(tagged.onTime), static_cast<unsigned long long>(tagged.late),
                        tagged.latestBy);
        // Measured inside the session: the longest it waited in one frame for its clients.
        std::printf(", longest wait for answers %.3f ms",
                    measure.longestWaitInMatch >= 0.0 ? measure.longestWaitInMatch : session.LongestAnswerWaitMs());
    }
    if (options.host && measure.answerWaits > 0) {
        std::printf(", waited for answers mean %.3f ms max %.3f ms, %zu clients",
                    measure.answerWaitSum / measure.answerWaits, measure.answerWaitMax,
                    measure.clientsAtEnd >= 0 ? static_cast<size_t>(measure.clientsAtEnd) : session.ClientCount());
    }
    if (!options.host) {
        // From the frame taken when its own input was read to the frame taken that carries it.
        const GAME::NetworkGame::DelayFigures& own = session.OwnInputDelay();
        if (own.count > 0)
            std::printf(", own input delay mean %.2f frames max %u frames",
                        static_cast<double>(own.sum) / static_cast<double>(own.count), own.max);
        std::printf(", desyncs %d", round.Step().OutOfStep() ? 1 : 0);
        if (const GAME::MatchRollback* rollback = round.Step().Rollback()) {
            const GAME::MatchRollback::Counts& c = rollback->Figures();
            std::printf(", predicted: rollbacks %llu, %.1f a second, resimulated %llu frames (largest %d), waits %llu",
                        static_cast<unsigned long long>(c.rollbacks), static_cast<double>(c.rollbacks) * perSecond,
                        static_cast<unsigned long long>(c.resimulatedFrames), c.largestResimulation,
                        static_cast<unsigned long long>(c.waits));
            const GAME::NetworkMatchStep::PredictionFigures& p = round.Step().Prediction();
            if (p.displayFrames > 0)
                std::printf(", resimulation mean %.3f ms max %.3f ms a displayed frame",
                            p.resimulationMs / static_cast<double>(p.displayFrames), p.longestResimulationMs);
            if (p.corrections > 0)
                std::printf(", corrections %llu mean %.1f px max %.1f px",
                            static_cast<unsigned long long>(p.corrections),
                            p.correctionSum / static_cast<double>(p.corrections), p.largestCorrection);
        }
    }
    {
        // From the displayed frame that read a change of its own players' input to the first that shows it.
        const GAME::NetworkGame::DelayFigures& shown = session.OwnInputShown();
        if (shown.count > 0)
            std::printf(", own input shown mean %.2f max %u frames",
                        static_cast<double>(shown.sum) / static_cast<double>(shown.count), shown.max);
    }
    if (match.Phase() == GAME::MatchPhase::Over) std::printf(", match won");
    std::printf("\n");
    std::fflush(stdout);
}

int Peer::Run() {
    session.SetListener(&listener);
    session.SetVersion(options.version);
    session.SetExtensions(options.classic ? 0u : static_cast<uint32_t>(GAME::kAllExtensions));
    session.SetPipelining(options.pipeline);
    session.SetFair(options.fair);
    session.SetPrediction(options.predict);
    if (options.hashInterval >= 0) session.SetHashInterval(options.hashInterval);
    sfx.LoadTable();
    // The timing the rules wait for, from the animation files as the match
    // screen has it (converting the sprites first when needed).
    StringDynA note;
    if (!Simulate::ConvertSprites(note) || !GAME::Animations::LoadTiming(timing)) {
        GAME::AnimTiming::MakeDefaults(timing);
        std::fprintf(stderr, "detonaut: %s: the built-in stand-in timing is used\n",
                     note.IsEmpty() ? "the animation files are incomplete" : note.CStr());
    }

    const char* product = GAME::NetworkGame::kProductId;
    setupStart = Clock::now();
    bool opened;
    if (options.host) {
        session.Open(true, options.port, product, options.gameName.CStr(), options.password.CStr(),
                     options.nick.CStr());
        // The game-server list answers beside the frames; this peer has nothing else to do meanwhile.
        while (session.IsOpening() && !SetupTimedOut()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            session.PollListing();
        }
        opened = session.IsActive();
    } else {
        const char* target = !options.address.IsEmpty() ? options.address.CStr() : options.gameName.CStr();
        session.Open(false, options.port, product, target, options.password.CStr(), options.nick.CStr());
        // The join menu's retries; the host may not listen (or be listed)
        // yet either: a join that fails starts again until --wait runs out.
        GAME::NetworkJoinRetry retry;
        Clock::time_point last = Clock::now();
        while (!session.IsConnected()) {
            if (SetupTimedOut()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(session.IsOpening() ? 5 : 20));
            const Clock::time_point now = Clock::now();
            const float seconds = std::chrono::duration<float>(now - last).count();
            last = now;
            if (retry.Frame(session, seconds) == GAME::NetworkJoinRetry::State::Failed) {
                session.Open();
                retry.Restart();
            }
        }
        opened = session.IsConnected();
    }
    if (!opened) {
        std::fprintf(stderr, "detonaut: could not %s: %s\n", options.host ? "start the game" : "join the game",
                     GAME::NetworkGame::StatusText(session.Status())[0]
                         ? GAME::NetworkGame::StatusText(session.Status())
                         : "no connection");
        session.SetListener(nullptr);
        session.Reset();
        return kExitNoConnection;
    }
    // Always said: whoever started a host on port 0 learns the port here.
    std::printf("net-peer %s: %s on port %u\n", options.host ? "host" : "client",
                options.host ? "listening" : "connected", static_cast<unsigned>(session.Port()));
    std::fflush(stdout);

    int result = -1;
    const auto menuPeriod = std::chrono::microseconds(1000000 / kMenuFramesPerSecond);
    const auto matchPeriod =
        options.fps > 0 ? std::chrono::nanoseconds(1000000000LL / options.fps) : std::chrono::nanoseconds(0);
    Clock::time_point due = Clock::now();
    while (result < 0) {
        const bool inMatch = listener.In(GAME::NetworkPhase::Match);
        result = options.host ? HostFrame() : ClientFrame();
        TellReach();
        if (session.IsActive()) {
            measure.sent = session.BytesSent();
            measure.received = session.BytesReceived();
        }
        if (quit && result < 0) result = kExitDone;
        if (!options.host) {
            // A client lives by the host's messages, which pace it; its waits
            // outside the match are bounded as the host's.
            if (result < 0 && !matchBegun && !finished && SetupTimedOut()) {
                std::fprintf(stderr, "detonaut: the match did not begin within %d s\n", options.waitSeconds);
                result = kExitNoConnection;
            }
            // A predicting client waits for nobody: it keeps the pace at
            // which the host's frames come, as a display of the same rate
            // would (the host's frame time until that is known).
            if (result < 0 && session.Predicting()) {
                const double seconds = pace.Period(session.FramesReceived(), round.Step().LastStep().ToFloat());
                SleepUntilDue(due, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
            } else {
                due = Clock::now();
            }
            continue;
        }
        // The host sets the pace: menus at a calm rate, the match at --fps.
        const auto period = inMatch ? matchPeriod : menuPeriod;
        if (period.count() == 0) {
            due = Clock::now();
            continue;
        }
        measure.slept += SleepUntilDue(due, std::chrono::duration_cast<Clock::duration>(period));
    }
    if (result == kExitDone)
        PrintSummary(left ? "left the game" : "played to the end");
    else if (result == kExitConnectionLost)
        PrintSummary("connection lost");
    else if (result == kExitOutOfStep)
        PrintSummary("out of step");
    else if (measure.started)
        PrintSummary("stopped");
    // Ending the session tells the clients (host) or closes the connection,
    // and takes a listed game off the list.
    session.SetListener(nullptr);
    session.Finish();
    return result;
}

}  // namespace

int Main(int argc, char** argv) {
    Options options;
    StringDynA error;
    int exitCode = 0;
    if (OptionTable::EndsAfterParse(Parse(argc, argv, options, error, stdout), error, "--net-peer", kExitDone,
                                    kExitBadOptions, exitCode))
        return exitCode;
    OptionWords::ApplyFolders(options.resourceFolder, options.dataFolder);

    // Nothing of this run is ever saved: the settings live in memory only.
    Orvel::Settings& settings = Orvel::Settings::Instance();
    if (!options.gameServer.IsEmpty()) settings.Set("gameserver", options.gameServer.CStr());
    settings.Set(GAME::NetworkGame::kPortMappingSetting, options.openPort ? "1" : "0");
    settings.Set(GAME::NetworkGame::kRelaySetting, options.relay.CStr());
    if (!options.versionGiven) {
        Orvel::VersionInfo version;
        if (!version.Load()) {
            std::fprintf(stderr, "detonaut: no valid %s in the resource folder\n", Orvel::VersionInfo::kFileName);
            return kExitFailed;
        }
        options.version = static_cast<int32_t>(version.ver);
    }

    GAME::InputScript script;
    if (!options.inputsFile.IsEmpty() && !script.Load(options.inputsFile.CStr(), error)) {
        std::fprintf(stderr, "detonaut: %s: %s\n", options.inputsFile.CStr(), error.CStr());
        return kExitBadOptions;
    }
    FILE* hashLog = nullptr;
    if (!options.hashLogFile.IsEmpty()) {
        hashLog = std::fopen(options.hashLogFile.CStr(), "w");
        if (!hashLog) {
            std::fprintf(stderr, "detonaut: cannot write %s: %s\n", options.hashLogFile.CStr(), std::strerror(errno));
            return kExitFailed;
        }
    }

    // The schemes: the host's from its DATA folder, a client's from the host.
    GAME::Schemes& schemes = GAME::Schemes::Instance();
    if (options.host && !schemes.Build()) {
        std::fprintf(stderr, "detonaut: no schemes in the DATA folder\n");
        if (hashLog) std::fclose(hashLog);
        return kExitFailed;
    }
    // The match rules as the level selection leaves them (the host's from its options), in memory.
    MatchRuleOptions::StoreSettings(options.rules, settings);
    if (options.host && options.schemeIndexGiven) settings.SetInt("scheme_file", options.schemeIndex);

    int code;
    {
        Peer peer(options, options.inputsFile.IsEmpty() ? nullptr : &script, hashLog);
        code = peer.Run();
    }
    if (hashLog && std::fclose(hashLog) != 0 && code == kExitDone) {
        std::fprintf(stderr, "detonaut: cannot write %s\n", options.hashLogFile.CStr());
        code = kExitFailed;
    }
    return code;
}

}  // namespace NetPeer
