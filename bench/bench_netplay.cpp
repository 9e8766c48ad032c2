// Ten machines of a network game on loopback: one headless host and nine
// headless clients (detonaut --net-peer, real processes) play 10 000 frames
// with scripted players, once with the host as fast as it can and otherwise
// held at 78 frames per second, the clients joined through a relay that
// delays each way by half a round trip of 0, 50, 100 or 150 ms with ±10 ms
// of jitter (±20 ms on the round trip); each with the pipelined rounds of our
// peers and, for comparison, with classic peers (stop-and-wait: these run
// fewer frames behind a delay, where they crawl). Reported: the host's
// simulated frames per second
// and its frames per second in all (between rounds the result is shown for a
// few frames that simulate nothing), the frames on which any client's state
// hash differed from the host's (in-band checks and the complete hash logs),
// the bytes per second per client in each direction, and a frame's round
// trip as the host sees it (from its frame message going out to every
// client's answer being in; stop-and-wait only), and in pipelined rounds the
// clients' input delay: from the frame a client answered to the host's frame
// that carries its inputs, in frames and in milliseconds at the host's pace,
// and each client's own input delay as its player sees it: from the host's
// frame it showed when it read an input to the one it shows that carries it.
//
// Between our peers the rounds are predicted: every machine shows its own
// players' moves at once and corrects its guesses of the others' when the
// host's frames say otherwise; reported for these: how soon a machine's own
// input shows (displayed frames from the one that read it to the first that
// shows it, on the clients and on the host), the clients' rollbacks per
// second, the time a displayed frame spent playing frames again (mean and
// longest), how far a correction moved a figure on the screen (pixels), and
// how often the prediction reached its bound and waited. The same delays are
// also played pipelined without prediction, for comparison.
//
// The same ten machines also play through the game list's own relay (the
// list service started beside them, on loopback): the host hosts through it,
// and the clients join at the game's port there; the relay passes every
// byte, so the figures show what it costs a game.
//
// A second benchmark keeps a host and two clients in the lobby with a
// stranger there (none, a connection that says nothing, one that knocks over
// and over, one that says hello but never reads) and reports the pace of the
// host's menu frames up to the match and its longest menu frame: a stranger
// must not slow the others down (the menus are paced at 100 frames per
// second), and every machine must play to the end.
//
// Needs the program built beside it (DETONAUT_BINARY_DIR/detonaut and its
// res/); the free data set is made into a temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/netplay/DelayProxy.h"
#include "tests/netplay/ListService.h"
#include "tests/netplay/PeerProcess.h"
#include "tests/netplay/Stranger.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"
#include "tools/make_free_data/FreeData.h"

namespace {

constexpr const char* kProgram = DETONAUT_BINARY_DIR "/detonaut";
constexpr int kClients = 9;
constexpr int kJitterMs = 10;  // each way

struct Environment {
    std::string dir, res, data, inputs;
    bool ready = false;
    ~Environment() { fixtures::RemoveFolder(dir); }
};

// The free data set, the build's resources beside it and the pictures
// converted once, before ten processes would do it at the same time.
const Environment& Env() {
    static Environment env;
    static bool made = false;
    if (made) return env;
    made = true;
    env.dir = fixtures::MakeTempFolder("bench-netplay");
    if (env.dir.empty()) return env;
    FreeData::Options options;
    FreeData::Summary summary;
    std::string error;
    env.data = env.dir + "/DATA";
    if (!FreeData::Generate(env.data, options, summary, error)) {
        std::fprintf(stderr, "free data set: %s\n", error.c_str());
        return env;
    }
    env.res = fixtures::PrivateResources(env.dir);
    env.inputs = env.dir + "/inputs.txt";
    const bool script = netplay::WriteScript(env.inputs);
    env.ready = script && fixtures::RunToEnd({{kProgram, "--simulate", "--res", env.res, "--data", env.data,
                                               "--players", "2", "--rounds", "1", "--quiet"},
                                              {},
                                              env.dir + "/prepare.out",
                                              env.dir + "/prepare.err"}) == 0;
    return env;
}

// The number that follows `marker` in a summary line; -1 when it is not there.
double After(const std::string& text, const char* marker) {
    const std::string word = netplay::After(text, marker);
    return word.empty() ? -1.0 : std::atof(word.c_str());
}

// The number just before `marker` ("12.5 frames/s"); -1 when it is not there.
double Before(const std::string& text, const char* marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos || at == 0) return -1.0;
    const size_t blank = text.rfind(' ', at - 1);
    const size_t from = blank == std::string::npos ? 0 : blank + 1;
    return std::atof(text.substr(from, at - from).c_str());
}

void BM_NetplayTenMachines(benchmark::State& state) {
    const Environment& env = Env();
    if (!env.ready) {
        state.SkipWithError("the data set or the program is not there");
        return;
    }
    const std::string fps = std::to_string(state.range(0));
    const int roundTripMs = static_cast<int>(state.range(1));
    const bool classic = state.range(2) != 0;
    const int frames = static_cast<int>(state.range(3));
    const bool listRelay = state.range(4) != 0;
    const bool predict = state.range(5) != 0;
    std::vector<std::string> common = {"--res",    env.res,  "--data", env.data, "--inputs",
                                       env.inputs, "--wait", "120",    "--quiet"};
    if (classic) common.push_back("--classic");
    double hostDisplayFps = 0, hostFps = 0, answerWait = 0, answerWaitMax = 0, sentPerClient = 0, receivedPerClient = 0;
    double hostToClient = 0, desyncs = 0, delayMean = -1, delayMax = -1, ownMean = -1, ownMax = -1;
    double shownMean = -1, shownMax = -1, hostShownMean = -1, hostShownMax = -1, rollbacksPerSecond = -1;
    double resimMean = -1, resimMax = -1, correctionMean = -1, correctionMax = -1, predictionWaits = -1;
    for (auto _ : state) {
        const fixtures::TempFolder folder("bench-netplay-run");
        const std::string& dir = folder.path;
        std::vector<std::string> hostArgs = {"host",
                                             "--port",
                                             "0",
                                             "--clients",
                                             std::to_string(kClients),
                                             "--slots",
                                             "0",
                                             "--frames",
                                             std::to_string(frames),
                                             "--fps",
                                             fps,
                                             "--games-to-win",
                                             "1000",
                                             "--match-time",
                                             "60",
                                             "--hash-interval",
                                             "30",
                                             "--predict",
                                             predict ? "1" : "0"};
        hostArgs.insert(hostArgs.end(), common.begin(), common.end());
        std::unique_ptr<netplay::ListService> list;
        if (listRelay) {
            list.reset(new netplay::ListService(dir, netplay::ListService::RelayOptions()));
            const std::string url = list->Url();
            if (url.empty()) {
                state.SkipWithError("the game list did not start");
                break;
            }
            // A listed game is announced before it listens: a port of its own.
            hostArgs[2] = std::to_string(netplay::FreePort());
            hostArgs.insert(hostArgs.end(),
                            {"--gameserver", url, "--game", "bench", "--pass", "bench", "--relay", "always"});
        }
        netplay::Peer host(kProgram, dir, "host", hostArgs);
        int port = host.Port();
        if (port <= 0) {
            state.SkipWithError("the host did not start");
            break;
        }
        if (listRelay) {
            const std::string said = "join through the relay at 127.0.0.1:";
            port = host.WaitForOutput(said) ? std::atoi(netplay::After(netplay::ReadText(host.out), said).c_str()) : 0;
            if (port <= 0) {
                state.SkipWithError(("the host did not host through the relay: " + host.Report()).c_str());
                break;
            }
        }
        std::unique_ptr<netplay::DelayProxy> proxy;
        if (roundTripMs > 0) {
            proxy.reset(new netplay::DelayProxy(port, roundTripMs / 2, kJitterMs));
            if (proxy->Port() <= 0) {
                state.SkipWithError("the delaying relay did not start");
                break;
            }
        }
        const int joinPort = proxy ? proxy->Port() : port;
        std::vector<std::unique_ptr<netplay::Peer>> clients;
        for (int i = 1; i <= kClients; ++i) {
            std::vector<std::string> args = netplay::JoinArguments(joinPort, i);
            args.insert(args.end(), common.begin(), common.end());
            clients.emplace_back(new netplay::Peer(kProgram, dir, "client" + std::to_string(i), args));
        }
        if (host.Wait(1800) != 0) {
            state.SkipWithError(("the host did not play to the end: " + host.Report()).c_str());
            break;
        }
        const std::string hostOut = netplay::ReadText(host.out);
        hostFps = Before(hostOut, " frames/s");
        hostDisplayFps = Before(hostOut, " display frames/s");
        answerWait = After(hostOut, "waited for answers mean ");
        answerWaitMax = After(hostOut, " ms max ");
        hostToClient = After(hostOut, "sent ") / kClients;
        delayMean = After(hostOut, "input delay mean ");
        delayMax = After(hostOut, " frames max ");
        {
            const std::string shown = netplay::After(hostOut, "own input shown mean ");
            hostShownMean = shown.empty() ? -1.0 : std::atof(shown.c_str());
            hostShownMax = After(hostOut, ("own input shown mean " + shown + " max ").c_str());
        }
        // Every frame of every client against the host's.
        const std::vector<std::string> expected = netplay::Lines(host.log);
        sentPerClient = receivedPerClient = desyncs = 0;
        ownMean = ownMax = -1;
        double ownSum = 0;
        int ownClients = 0;
        double shownSum = 0, rollbackSum = 0, resimSum = 0, correctionSum = 0;
        int shownClients = 0, predictedClients = 0, correctedClients = 0;
        shownMax = resimMax = correctionMax = -1;
        predictionWaits = 0;
        for (const auto& c : clients) {
            const int code = c->Wait(60);
            const std::string out = netplay::ReadText(c->out);
            sentPerClient += After(out, "sent ") / kClients;
            receivedPerClient += After(out, "received ") / kClients;
            // Its own inputs, from the frame shown when read to the frame shown that carries them.
            const size_t own = out.find("own input delay mean ");
            if (own != std::string::npos) {
                ownSum += After(out.substr(own), "own input delay mean ");
                ++ownClients;
                const double longest = After(out.substr(own), " frames max ");
                if (longest > ownMax) ownMax = longest;
            }
            // Its own inputs on its own screen, in displayed frames.
            const std::string shown = netplay::After(out, "own input shown mean ");
            if (!shown.empty()) {
                shownSum += std::atof(shown.c_str());
                ++shownClients;
                shownMax = std::max(shownMax, After(out, ("own input shown mean " + shown + " max ").c_str()));
            }
            if (out.find(", predicted: ") != std::string::npos) {
                ++predictedClients;
                rollbackSum += Before(out.substr(out.find(", predicted: ")), " a second");
                predictionWaits += After(out, ", waits ");
                resimSum += After(out, "resimulation mean ");
                resimMax = std::max(resimMax, After(out.substr(out.find("resimulation mean ")), " ms max "));
                const size_t corrected = out.find(", corrections ");
                if (corrected != std::string::npos) {
                    ++correctedClients;
                    correctionSum += After(out.substr(corrected), " mean ");
                    correctionMax = std::max(correctionMax, After(out.substr(corrected), " px max "));
                }
            }
            const std::vector<std::string> got = netplay::Lines(c->log);
            size_t differing =
                got.size() > expected.size() ? got.size() - expected.size() : expected.size() - got.size();
            for (size_t i = 0; i < got.size() && i < expected.size(); ++i) differing += got[i] != expected[i];
            desyncs += static_cast<double>(differing) + (code != 0 ? 1.0 : 0.0);
        }
        if (expected.size() != static_cast<size_t>(frames)) desyncs += 1;
        if (ownClients > 0) ownMean = ownSum / ownClients;
        shownMean = shownClients > 0 ? shownSum / shownClients : -1;
        rollbacksPerSecond = predictedClients > 0 ? rollbackSum / predictedClients : -1;
        resimMean = predictedClients > 0 ? resimSum / predictedClients : -1;
        correctionMean = correctedClients > 0 ? correctionSum / correctedClients : -1;
        clients.clear();
    }
    state.counters["host_fps"] = hostFps;
    state.counters["host_display_fps"] = hostDisplayFps;
    state.counters["desync_frames"] = desyncs;
    state.counters["client_sent_Bps"] = sentPerClient;
    state.counters["client_received_Bps"] = receivedPerClient;
    state.counters["host_to_client_Bps"] = hostToClient;
    // How long the host waited each frame for the clients' answers.
    state.counters["host_wait_ms"] = answerWait;
    state.counters["host_wait_max_ms"] = answerWaitMax;
    const double frameMs = state.range(0) > 0 ? 1000.0 / static_cast<double>(state.range(0)) : 0.0;
    state.counters["input_delay_frames"] = delayMean;
    state.counters["input_delay_max_frames"] = delayMax;
    state.counters["input_delay_ms"] = delayMean >= 0 ? delayMean * frameMs : -1;
    state.counters["input_delay_max_ms"] = delayMax >= 0 ? delayMax * frameMs : -1;
    // A client's own inputs on its own screen (pipelined rounds): the delay
    // above, its jitter buffer and the frame that answered, in the host's frames.
    state.counters["own_input_delay_frames"] = ownMean;
    state.counters["own_input_delay_max_frames"] = ownMax;
    // The goal: within the round trip plus two frames; the mean against the
    // relay's mean round trip, the longest against its longest (the jitter
    // of both ways on top).
    state.counters["delay_bound_ms"] = roundTripMs + 2 * frameMs;
    state.counters["delay_bound_max_ms"] = roundTripMs + (roundTripMs > 0 ? 2 * kJitterMs : 0) + 2 * frameMs;
    // Displayed frames from reading a change of one's own input to showing
    // it (1: the frame that read it), the clients' mean and longest, the host's.
    state.counters["own_shown_frames"] = shownMean;
    state.counters["own_shown_max_frames"] = shownMax;
    state.counters["host_own_shown_frames"] = hostShownMean;
    state.counters["host_own_shown_max_frames"] = hostShownMax;
    // Predicted rounds, per client: rollbacks a second, the time a displayed
    // frame spent playing frames again (mean; the longest of any client),
    // how far corrections moved a figure (pixels), and displayed frames the
    // prediction waited at its bound (all clients).
    state.counters["rollbacks_per_s"] = rollbacksPerSecond;
    state.counters["resim_ms_per_frame"] = resimMean;
    state.counters["resim_max_ms"] = resimMax;
    state.counters["correction_px"] = correctionMean;
    state.counters["correction_max_px"] = correctionMax;
    state.counters["prediction_waits"] = predictionWaits;
}

// Arguments: the host's pace in frames per second (0: as fast as it can),
// the round trip through the relay in ms (0: no relay), classic peers (1)
// or ours (0), frames, whether they play through the game list's relay (1),
// and whether our peers predict (1) or only pipeline (0).
BENCHMARK(BM_NetplayTenMachines)
    ->ArgNames({"fps", "rtt_ms", "classic", "frames", "list_relay", "predict"})
    ->Args({0, 0, 0, 10000, 0, 1})
    ->Args({78, 0, 0, 10000, 0, 1})
    ->Args({78, 50, 0, 10000, 0, 1})
    ->Args({78, 100, 0, 10000, 0, 1})
    ->Args({78, 150, 0, 10000, 0, 1})
    ->Args({78, 200, 0, 10000, 0, 1})
    ->Args({78, 0, 0, 10000, 0, 0})
    ->Args({78, 150, 0, 10000, 0, 0})
    ->Args({0, 0, 1, 10000, 0, 0})
    ->Args({78, 0, 1, 10000, 0, 0})
    ->Args({78, 50, 1, 1000, 0, 0})
    ->Args({78, 100, 1, 500, 0, 0})
    ->Args({78, 150, 1, 500, 0, 0})
    ->Args({0, 0, 0, 10000, 1, 1})
    ->Args({78, 0, 0, 10000, 1, 1})
    ->Args({78, 0, 1, 10000, 1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Argument: the stranger (0 none, 1 silent, 2 knocking, 3 stops reading).
void BM_LobbyWithAStranger(benchmark::State& state) {
    const Environment& env = Env();
    if (!env.ready) {
        state.SkipWithError("the data set or the program is not there");
        return;
    }
    const int kind = static_cast<int>(state.range(0));
    const std::string version = "4242";
    std::vector<std::string> common = {"--res",    env.res,  "--data", env.data,           "--inputs",
                                       env.inputs, "--wait", "120",    "--version-number", version};
    double menuFps = 0, longestMs = 0, done = 0;
    for (auto _ : state) {
        const fixtures::TempFolder folder("bench-lobby-run");
        const std::string& dir = folder.path;
        std::vector<std::string> hostArgs = {"host", "--port",         "0",    "--clients", "2",   "--slots",
                                             "0",    "--lobby-frames", "1000", "--frames",  "100", "--match-time",
                                             "60"};
        hostArgs.insert(hostArgs.end(), common.begin(), common.end());
        netplay::Peer host(kProgram, dir, "host", hostArgs);
        const int port = host.Port();
        if (port <= 0) {
            state.SkipWithError("the host did not start");
            break;
        }
        std::unique_ptr<netplay::Stranger> stranger;
        if (kind > 0) {
            const netplay::Stranger::Kind kinds[] = {netplay::Stranger::Silent, netplay::Stranger::Knocking,
                                                     netplay::Stranger::StopsReading};
            stranger.reset(new netplay::Stranger(kinds[kind - 1], port, std::stoi(version)));
            if (!stranger->Connected()) {
                state.SkipWithError("the stranger could not connect");
                break;
            }
        }
        std::vector<std::unique_ptr<netplay::Peer>> clients;
        for (int i = 1; i <= 2; ++i) {
            std::vector<std::string> args = netplay::JoinArguments(port, i);
            args.insert(args.end(), common.begin(), common.end());
            clients.emplace_back(new netplay::Peer(kProgram, dir, "client" + std::to_string(i), args));
        }
        if (stranger) {
            // Every peer comes from the one loopback address: the knocking
            // starts once the two are in, or it would use up the address's tries.
            host.WaitForOutput("2 clients joined");
            if (!stranger->Start()) {
                state.SkipWithError("the stranger's hello did not go out");
                break;
            }
        }
        const int code = host.Wait(600);
        const std::string hostOut = netplay::ReadText(host.out);
        menuFps = Before(hostOut, " a second");
        longestMs = After(hostOut, "longest frame ");
        done = code == 0 ? 1 : 0;
        for (const auto& c : clients) done = c->Wait(60) == 0 ? done : 0;
        clients.clear();
        stranger.reset();
    }
    state.counters["menu_fps"] = menuFps;
    state.counters["longest_menu_frame_ms"] = longestMs;
    state.counters["all_played_to_the_end"] = done;
}

BENCHMARK(BM_LobbyWithAStranger)
    ->ArgNames({"stranger"})
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
