// Network play with real processes on loopback: a headless host and headless
// clients (detonaut --net-peer) go through the lobby, the colour and level
// selection into a match, their players steered by one scripted input file,
// and every machine writes the state hash of every simulated frame. The logs
// must agree line by line; the faults below must leave the others playing (or
// send them back with "connection lost") and never hang: every wait here is
// bounded, and every process a test starts is killed when it ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/net/NetLimits.h"
#include "engine/net/WebAccess.h"
#include "host/GameProcess.h"
#include "netplay/DelayProxy.h"
#include "netplay/ListService.h"
#include "netplay/PeerFolder.h"
#include "netplay/PeerProcess.h"
#include "netplay/Stranger.h"
#include "support/TestAssets.h"

namespace {

namespace fs = std::filesystem;
using netplay::Lines;
using netplay::Peer;
using netplay::ReadText;
using Orvel::NetLimits::kSilenceVariable;
using Orvel::NetLimits::kWebVariable;

// The exit codes of the peer (host/NetPeer.h).
constexpr int kDone = 0, kBadOptions = 2, kNoConnection = 3, kConnectionLost = 4, kOutOfStep = 5;

// How long a test waits for a peer to end or to say something, in seconds:
// far beyond what a busy machine needs, so that only a peer that hangs runs
// into it.
constexpr int kPatience = 60;
// A whole match may take longer than that on a busy machine.
constexpr int kMatchPatience = 120;

// The peers whose wait for silence a test waits out get a short limit, so
// that the test takes about a second instead of ten: a client's silence
// limit, and a host's, whose wait for its clients' answers is half of it.
// The other peers of the test keep the game's limit.
const netplay::Environment kQuickClient = {{kSilenceVariable, "1000"}};
const netplay::Environment kQuickHost = {{kSilenceVariable, "2000"}};

const netplay::PeerFolder& Env() { return netplay::SharedPeerFolder("netplay"); }

// A test's folder with its peers; everything is removed when it ends.
class Netplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Env().ready) GTEST_SKIP() << "the free data set or the sprite conversion is not there";
        dir = fixtures::MakeTempFolder("netplay-case");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        peers.clear();
        fixtures::RemoveFolder(dir);
    }
    static std::vector<std::string> Common() {
        return {"--res", Env().res, "--data", Env().data, "--inputs", Env().inputs};
    }
    Peer& StartHost(int clients, const std::vector<std::string>& extra, const netplay::Environment& env = {}) {
        std::vector<std::string> args = {
            "host", "--clients", std::to_string(clients), "--slots", "0", "--hash-interval", "10", "--wait", "60"};
        if (std::find(extra.begin(), extra.end(), "--port") == extra.end()) args.insert(args.end(), {"--port", "0"});
        // A data folder of the test's own takes the place of the shared one.
        const bool ownData = std::find(extra.begin(), extra.end(), "--data") != extra.end();
        const std::vector<std::string> common = Common();
        for (size_t i = 0; i < common.size(); ++i) {
            if (ownData && common[i] == "--data") {
                ++i;
                continue;
            }
            args.push_back(common[i]);
        }
        for (const std::string& a : extra) args.push_back(a);
        peers.emplace_back(new Peer(program_test::kProgram, dir, "host", args, env));
        return *peers.back();
    }
    Peer& StartClient(int port, int slot, const std::vector<std::string>& extra = {},
                      const netplay::Environment& env = {}) {
        std::vector<std::string> args = netplay::JoinArguments(port, slot);
        for (const std::string& a : Common()) args.push_back(a);
        for (const std::string& a : extra) args.push_back(a);
        peers.emplace_back(new Peer(program_test::kProgram, dir,
                                    "client" + std::to_string(slot) + "_" + std::to_string(peers.size()), args, env));
        return *peers.back();
    }
    // The host's log and each given client's log agree line by line.
    static void ExpectSameFrames(const Peer& host, const std::vector<Peer*>& clients) {
        const std::vector<std::string> expected = Lines(host.log);
        EXPECT_GT(expected.size(), 0u);
        for (const Peer* c : clients) {
            const std::vector<std::string> got = Lines(c->log);
            EXPECT_EQ(got.size(), expected.size()) << c->log;
            const size_t n = std::min(got.size(), expected.size());
            for (size_t i = 0; i < n; ++i)
                if (got[i] != expected[i]) {
                    ADD_FAILURE() << c->log << " line " << i + 1 << ": " << got[i] << " instead of " << expected[i];
                    break;
                }
        }
    }

    std::string dir;
    std::vector<std::unique_ptr<Peer>> peers;
};

// ---------------------------------------------------------------------------

TEST_F(Netplay, HostAndThreeClientsPlayAWholeMatchInStep) {
    Peer& host = StartHost(3, {"--games-to-win", "2", "--match-time", "40", "--rounds", "30"});
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Report();
    std::vector<Peer*> clients;
    for (int slot = 1; slot <= 3; ++slot) clients.push_back(&StartClient(port, slot));
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    for (Peer* c : clients) EXPECT_EQ(c->Wait(kPatience), kDone) << c->Report();
    // The scripted players fight: somebody won the match before the round cap
    // (standing players would only ever draw on the clock).
    EXPECT_NE(ReadText(host.out).find("match won"), std::string::npos) << host.Report();
    for (Peer* c : clients) {
        EXPECT_NE(ReadText(c->out).find("desyncs 0"), std::string::npos) << c->Report();
        EXPECT_EQ(ReadText(c->err).find("out of step"), std::string::npos) << c->Report();
    }
    ExpectSameFrames(host, clients);
    // Every round's frames count from 1 and the rounds from 1.
    const std::vector<std::string> lines = Lines(host.log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, 4), "1 1 ");
    EXPECT_NE(lines.back().substr(0, 2), "1 ") << "the match took more than one round";
}

TEST_F(Netplay, DesyncIsReportedWithTheFrame) {
    Peer& host = StartHost(2, {"--match-time", "40", "--rounds", "1"});
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Report();
    Peer& good = StartClient(port, 1);
    // Draws one extra random number after frame 25 of round 1: the hash of
    // frame 26 differs, and the host's next check (every 10 frames) is at 30.
    Peer& bad = StartClient(port, 2, {"--test-desync-after", "25"});
    EXPECT_EQ(bad.Wait(kMatchPatience), kOutOfStep) << bad.Report();
    EXPECT_NE(ReadText(bad.err).find("round 1 frame 30"), std::string::npos) << bad.Report();
    EXPECT_NE(ReadText(bad.out).find("desyncs 1"), std::string::npos) << bad.Report();
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    EXPECT_EQ(good.Wait(kPatience), kDone) << good.Report();
    ExpectSameFrames(host, {&good});
    // Up to frame 25 the faulty machine agreed, from 26 on it did not.
    const std::vector<std::string> expected = Lines(host.log), got = Lines(bad.log);
    ASSERT_GE(got.size(), 30u);
    ASSERT_GE(expected.size(), 30u);
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(got[i], expected[i]) << "frame " << i + 1;
    EXPECT_NE(got[25], expected[25]);
    EXPECT_EQ(good.Wait(0), kDone);
}

using netplay::FreePort;
using netplay::ListService;

// A host lists its game by name; a client finds it by that name alone.
TEST_F(Netplay, ClientJoinsAListedGameByName) {
    if (!fs::exists(ListService::kProgram)) GTEST_SKIP() << "the list service is not built";
    ListService list(dir);
    const std::string url = list.Url(kPatience);
    ASSERT_FALSE(url.empty()) << ReadText(dir + "/list.err");
    // The list hands out the host's address; both sides know the port.
    const std::string name = "Bomb & Co night";  // blanks and "&" travel percent-encoded
    // Their requests to the list wait for its answer as long as the test would.
    const netplay::Environment patientWeb = {{kWebVariable, std::to_string(kPatience * 1000)}};
    // The port is picked before the host listens on it (a listed host is
    // announced first): another program may take it meanwhile, and the host
    // then says it cannot listen. A few ports are tried.
    std::string port;
    Peer* started = nullptr;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        port = std::to_string(FreePort());
        Peer& candidate = StartHost(1,
                                    {"--gameserver", url, "--game", name, "--pass", "secret", "--rounds", "1",
                                     "--match-time", "20", "--port", port},
                                    patientWeb);
        if (candidate.Port() > 0) started = &candidate;
    }
    ASSERT_NE(started, nullptr) << peers.back()->Report();
    Peer& host = *started;
    std::vector<std::string> args = {"join", "--gameserver", url, "--game", name, "--port", port, "--slots", "1"};
    for (const std::string& a : Common()) args.push_back(a);
    peers.emplace_back(new Peer(program_test::kProgram, dir, "client", args, patientWeb));
    Peer& client = *peers.back();
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    EXPECT_EQ(client.Wait(kPatience), kDone) << client.Report();
    ExpectSameFrames(host, {&client});
    // The host that ended its game took it off the list as it went.
    Orvel::WebAccess web;
    Orvel::StringDynA games;
    ASSERT_TRUE(web.Request((url + "?cmd=listgames&game=Detonaut").c_str()) && web.ReadAll());
    web.GetText(games);
    EXPECT_STREQ(games.CStr(), "{games\n}\n");
    // A name nobody lists is no game to join.
    std::vector<std::string> wrong = {"join",   "--gameserver", url,      "--game", "nobody here",
                                      "--port", port,           "--wait", "2"};
    for (const std::string& a : Common()) wrong.push_back(a);
    EXPECT_EQ(program_test::RunToEnd(
                  [&] {
                      std::vector<std::string> all = {program_test::kProgram, "--net-peer"};
                      all.insert(all.end(), wrong.begin(), wrong.end());
                      return all;
                  }(),
                  dir),
              kNoConnection)
        << ReadText(dir + "/stderr");
}

// A host that nobody could reach directly hosts through the list's relay:
// nine clients come through it, eight by the game's name (the list answers
// the relay's address and the game's port there) and one that speaks only
// the classic chunks by the address the host shows. Everybody plays the same
// frames; the relay passes every byte of them.
TEST_F(Netplay, NineClientsPlayThroughTheListsRelay) {
    if (!fs::exists(ListService::kProgram)) GTEST_SKIP() << "the list service is not built";
    ListService list(dir, ListService::RelayOptions());
    const std::string url = list.Url(kPatience);
    ASSERT_FALSE(url.empty()) << ReadText(dir + "/list.err");
    const netplay::Environment patientWeb = {{kWebVariable, std::to_string(kPatience * 1000)}};
    const std::string name = "Behind the provider";
    Peer* started = nullptr;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        Peer& candidate = StartHost(9,
                                    {"--gameserver", url, "--game", name, "--pass", "secret", "--relay", "always",
                                     "--rounds", "1", "--match-time", "20", "--port", std::to_string(FreePort())},
                                    patientWeb);
        if (candidate.Port() > 0) started = &candidate;
    }
    ASSERT_NE(started, nullptr) << peers.back()->Report();
    Peer& host = *started;
    const std::string said = "Players on the internet join through the relay at 127.0.0.1:";
    ASSERT_TRUE(host.WaitForOutput(said)) << host.Report();
    const std::string relayPort = netplay::After(ReadText(host.out), said);
    ASSERT_FALSE(relayPort.empty());
    std::vector<Peer*> clients;
    for (int slot = 1; slot <= 9; ++slot) {
        std::vector<std::string> args =
            slot == 9 ? std::vector<std::string>{"join", "--address", "127.0.0.1:" + relayPort, "--classic"}
                      : std::vector<std::string>{"join", "--gameserver", url, "--game", name};
        args.insert(args.end(), {"--slots", std::to_string(slot), "--nick", "c" + std::to_string(slot)});
        for (const std::string& a : Common()) args.push_back(a);
        peers.emplace_back(new Peer(program_test::kProgram, dir, "client" + std::to_string(slot), args, patientWeb));
        clients.push_back(peers.back().get());
    }
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    for (Peer* c : clients) {
        EXPECT_EQ(c->Wait(kPatience), kDone) << c->Report();
        // Every client was taken through the relay's port, not the host's own.
        EXPECT_NE(ReadText(c->out).find("connected on port " + relayPort), std::string::npos) << c->Report();
    }
    ExpectSameFrames(host, clients);
}

// Whether this machine has the IPv6 loopback address (::1).
bool HasIPv6Loopback() {
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// The host's one port takes clients over IPv6 beside IPv4: one joins by the
// IPv6 address with the port apart, one by the address in brackets with its
// port (its --port says another), one over IPv4; they play the same frames.
TEST_F(Netplay, ClientsJoinOverIPv6AndIPv4) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    Peer& host = StartHost(3, {"--match-time", "20", "--rounds", "1"});
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Report();
    const std::vector<std::vector<std::string>> joins = {
        {"join", "--address", "::1", "--port", std::to_string(port), "--slots", "1", "--nick", "c1"},
        {"join", "--address", "[::1]:" + std::to_string(port), "--port", "1", "--slots", "2", "--nick", "c2"},
        netplay::JoinArguments(port, 3)};
    std::vector<Peer*> clients;
    for (const std::vector<std::string>& join : joins) {
        std::vector<std::string> args = join;
        for (const std::string& a : Common()) args.push_back(a);
        peers.emplace_back(new Peer(program_test::kProgram, dir, "client" + std::to_string(clients.size() + 1), args));
        clients.push_back(peers.back().get());
    }
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    for (Peer* c : clients) EXPECT_EQ(c->Wait(kPatience), kDone) << c->Report();
    ExpectSameFrames(host, clients);
}

// Whole matches in the ways a game can run: through a long and uneven way
// between the homes, with a client that speaks only the classic chunks, and
// with a client that pauses the game for a while. Every machine plays the
// same frames; the host says how it ran the rounds.
struct ModeCase {
    const char* name;
    int oneWayMs, jitterMs;                         // a delaying relay between the host and every client (0: none)
    std::vector<std::vector<std::string>> clients;  // each client's own options
    const char* hostRan;                            // "predicted", "pipelined" or "stop-and-wait"
    bool paused;                                    // the host sent frames while paused
    std::vector<std::string> hostOptions;
};

class NetplayMode : public Netplay, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(NetplayMode, EveryMachinePlaysTheSameFrames) {
    const ModeCase& c = GetParam();
    std::vector<std::string> hostArgs = {"--frames", "500", "--games-to-win", "100", "--match-time", "60"};
    // Over the relay the match is paced as a game is, so that the clients'
    // answers come back within it.
    if (c.oneWayMs > 0) hostArgs.insert(hostArgs.end(), {"--fps", "60"});
    hostArgs.insert(hostArgs.end(), c.hostOptions.begin(), c.hostOptions.end());
    Peer& host = StartHost(static_cast<int>(c.clients.size()), hostArgs);
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Report();
    std::unique_ptr<netplay::DelayProxy> proxy;
    if (c.oneWayMs > 0) {
        proxy.reset(new netplay::DelayProxy(port, c.oneWayMs, c.jitterMs));
        ASSERT_GT(proxy->Port(), 0);
    }
    std::vector<Peer*> clients;
    for (size_t i = 0; i < c.clients.size(); ++i)
        clients.push_back(&StartClient(proxy ? proxy->Port() : port, static_cast<int>(i) + 1, c.clients[i]));
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    for (Peer* client : clients) EXPECT_EQ(client->Wait(kPatience), kDone) << client->Report();
    ExpectSameFrames(host, clients);
    EXPECT_EQ(Lines(host.log).size(), 500u);
    const std::string said = ReadText(host.out);
    EXPECT_NE(said.find(std::string(", ") + c.hostRan), std::string::npos) << host.Report();
    EXPECT_EQ(said.find("frames paused") != std::string::npos, c.paused) << host.Report();
    for (Peer* client : clients) {
        const std::string out = ReadText(client->out);
        EXPECT_NE(out.find("desyncs 0"), std::string::npos) << client->Report();
        // Over a long way the others' turns are guessed wrong now and then,
        // and undone: the frames above are the host's all the same.
        if (std::string(c.hostRan) == "predicted" && c.oneWayMs > 0) {
            const std::string rollbacks = netplay::After(out, "predicted: rollbacks ");
            ASSERT_FALSE(rollbacks.empty()) << client->Report();
            EXPECT_GT(std::stoi(rollbacks), 0) << client->Report();
        }
    }
    // Every machine says how soon its own players' moves showed; a predicted
    // round shows them in the frame that read them, whatever the distance.
    for (const std::unique_ptr<Peer>& peer : peers) {
        const std::string mean = netplay::After(ReadText(peer->out), "own input shown mean ");
        ASSERT_FALSE(mean.empty()) << peer->Report();
        if (std::string(c.hostRan) == "predicted") {
            EXPECT_LT(std::stod(mean), 1.1) << peer->Report();
        }
    }
    if (c.oneWayMs > 0 && std::string(c.hostRan) == "pipelined") {
        // The fair host's own players waited as the clients' inputs did: the
        // figure is the match's, not what is left of it once it has ended.
        const std::string own = netplay::After(said, "own delay mean ");
        const std::string max = netplay::After(said, "own delay mean " + own + " frames max ");
        ASSERT_FALSE(max.empty()) << host.Report();
        EXPECT_GT(std::stoi(max), 0) << host.Report();
        EXPECT_GT(std::stod(own), 0.0) << host.Report();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetplayMode,
    ::testing::Values(
        ModeCase{"RoundTrip150Jitter20", 75, 10, {{}, {}}, "predicted", false, {}},
        ModeCase{"RoundTrip150Jitter20Pipelined", 75, 10, {{}, {}}, "pipelined", false, {"--predict", "0"}},
        ModeCase{"ClassicClient", 0, 0, {{"--classic"}, {}}, "stop-and-wait", false, {}},
        ModeCase{"ClientPausesPredicted", 0, 0, {{"--test-pause-at", "40"}, {}}, "predicted", true, {}},
        ModeCase{"ClientPausesPipelined", 0, 0, {{"--test-pause-at", "40"}, {}}, "pipelined", true, {"--predict", "0"}},
        ModeCase{"ClassicClientPauses", 0, 0, {{"--classic", "--test-pause-at", "40"}}, "stop-and-wait", true, {}}),
    [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

// Something happens to one machine while the match runs.
enum class Fault { KillClient, StopClient, KillHost, StopHost, KillPausingClient };
struct FaultCase {
    const char* name;
    Fault fault;
};

class NetplayFault : public Netplay, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(NetplayFault, OthersCarryOnOrReturn) {
    const FaultCase& c = GetParam();
    // Whoever waits out the silence of the stopped machine: the clients of a
    // stopped host, the host of a stopped client (the other clients, waiting
    // for the host meanwhile, keep the long limit and so outwait it).
    const netplay::Environment& hostEnv = c.fault == Fault::StopClient ? kQuickHost : netplay::Environment();
    const netplay::Environment& clientEnv = c.fault == Fault::StopHost ? kQuickClient : netplay::Environment();
    // A paced match long enough to hit it in its middle.
    Peer& host =
        StartHost(3, {"--fps", "60", "--frames", "600", "--games-to-win", "100", "--match-time", "60"}, hostEnv);
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Report();
    std::vector<Peer*> clients;
    // The pausing client stays paused until it is killed: the others must
    // not stay paused with it.
    const bool pauses = c.fault == Fault::KillPausingClient;
    for (int slot = 1; slot <= 3; ++slot) {
        std::vector<std::string> extra;
        if (slot == 1 && pauses) extra = {"--test-pause-at", "40", "--test-pause-for", "0"};
        clients.push_back(&StartClient(port, slot, extra, clientEnv));
    }
    const bool hostHit = c.fault == Fault::KillHost || c.fault == Fault::StopHost;
    Peer& victim = hostHit ? host : *clients[0];
    if (pauses) {
        ASSERT_TRUE(victim.WaitForOutput("paused in frame")) << victim.Report();
    } else {
        ASSERT_TRUE(victim.WaitForFrames(60)) << victim.Report();
    }
    victim.Signal(c.fault == Fault::StopClient || c.fault == Fault::StopHost ? SIGSTOP : SIGKILL);
    if (hostHit) {
        // Within the silence limit and some slack, never for ever.
        for (Peer* client : clients) EXPECT_EQ(client->Wait(kPatience), kConnectionLost) << client->Report();
        return;
    }
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    const std::vector<Peer*> others(clients.begin() + 1, clients.end());
    for (Peer* other : others) EXPECT_EQ(other->Wait(kPatience), kDone) << other->Report();
    ExpectSameFrames(host, others);
    EXPECT_EQ(Lines(host.log).size(), 600u);
    if (pauses) {
        EXPECT_NE(ReadText(host.out).find("frames paused"), std::string::npos) << host.Report();
    }
}

// A stopped client holds the host until its wait for answers runs out; the
// other clients, waiting for the host's next frame meanwhile, must outwait it.
INSTANTIATE_TEST_SUITE_P(Cases, NetplayFault,
                         ::testing::Values(FaultCase{"KilledClient", Fault::KillClient},
                                           FaultCase{"SilentClient", Fault::StopClient},
                                           FaultCase{"KilledHost", Fault::KillHost},
                                           FaultCase{"SilentHost", Fault::StopHost},
                                           FaultCase{"KilledWhilePaused", Fault::KillPausingClient}),
                         [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// A client stopped in a pipelined round holds nobody: the host never waits
// for it (its own count of the longest wait for answers stays far below the
// limit), the others' frames flow on, and once it has been behind for the
// answer limit it is dropped with one line that names it and says why.
TEST_F(Netplay, AStoppedClientInAPipelinedRoundHoldsNobody) {
    Peer& host = StartHost(3, {"--fps", "78", "--frames", "1000", "--games-to-win", "1000", "--match-time", "120"});
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Report();
    Peer& a = StartClient(port, 3);
    Peer& b = StartClient(port, 5);
    Peer& victim = StartClient(port, 7);
    ASSERT_TRUE(victim.WaitForFrames(60)) << victim.Report();
    victim.Signal(SIGSTOP);
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    EXPECT_EQ(a.Wait(kPatience), kDone) << a.Report();
    EXPECT_EQ(b.Wait(kPatience), kDone) << b.Report();
    ExpectSameFrames(host, {&a, &b});
    EXPECT_EQ(Lines(host.log).size(), 1000u);
    const std::string said = ReadText(host.out);
    // (a predicted round is pipelined: nobody waits for answers)
    EXPECT_NE(said.find(", predicted"), std::string::npos) << host.Report();
    const std::string wait = netplay::After(said, "longest wait for answers ");
    ASSERT_FALSE(wait.empty()) << host.Report();
    EXPECT_LT(std::stod(wait), 200.0) << host.Report();
    // One line, naming it, with the game's answer limit (half the silence limit).
    const std::string err = ReadText(host.err);
    const std::string line =
        "c7 was dropped: no answer for " + std::to_string(Orvel::NetLimits::kDefaultSilentPeerLimitMs / 2000) + " s";
    EXPECT_NE(err.find(line), std::string::npos) << host.Report();
    EXPECT_EQ(err.find("was dropped"), err.rfind("was dropped")) << host.Report();
    // The others are told that it is gone.
    for (Peer* other : {&a, &b}) {
        EXPECT_NE(ReadText(other->err).find("c7 has left the game"), std::string::npos) << other->Report();
    }
    victim.Signal(SIGKILL);
}

// A client leaves the match (its player's confirmed Escape): the host and
// the other clients play on, in step, and everybody is told who left, also
// when the others speak only the classic chunks (the lobby list tells them).
// A host that is left alone goes back to its lobby and is told why.
struct LeaveCase {
    const char* name;
    int clients;                        // the one in slot 2 leaves
    std::vector<std::string> stayArgs;  // the options of the others
    int hostCode;
};

class NetplayLeave : public Netplay, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(NetplayLeave, TheOthersPlayOnAndAreTold) {
    const LeaveCase& c = GetParam();
    Peer& host =
        StartHost(c.clients, {"--fps", "60", "--frames", "400", "--games-to-win", "100", "--match-time", "60"});
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Report();
    std::vector<Peer*> others;
    Peer* leaver = nullptr;
    for (int slot = 1; slot <= c.clients; ++slot) {
        if (slot == 2 || c.clients == 1) {
            leaver = &StartClient(port, slot, {"--test-leave-at", "60"});
            continue;
        }
        others.push_back(&StartClient(port, slot, c.stayArgs));
    }
    EXPECT_EQ(leaver->Wait(kMatchPatience), kDone) << leaver->Report();
    EXPECT_NE(ReadText(leaver->out).find("left the game"), std::string::npos) << leaver->Report();
    EXPECT_EQ(host.Wait(kMatchPatience), c.hostCode) << host.Report();
    const std::string left = std::string(c.clients == 1 ? "c1" : "c2") + " has left the game";
    EXPECT_NE(ReadText(host.err).find(left), std::string::npos) << host.Report();
    EXPECT_EQ(ReadText(host.err).find("was dropped"), std::string::npos) << host.Report();
    if (others.empty()) {
        EXPECT_NE(ReadText(host.err).find("Everybody else has left the game"), std::string::npos) << host.Report();
        return;
    }
    for (Peer* other : others) {
        EXPECT_EQ(other->Wait(kPatience), kDone) << other->Report();
        EXPECT_NE(ReadText(other->err).find(left), std::string::npos) << other->Report();
    }
    ExpectSameFrames(host, others);
    EXPECT_EQ(Lines(host.log).size(), 400u);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetplayLeave,
                         ::testing::Values(LeaveCase{"Pipelined", 3, {}, kDone},
                                           LeaveCase{"ClassicOthers", 3, {"--classic"}, kDone},
                                           LeaveCase{"HostLeftAlone", 1, {}, kConnectionLost}),
                         [](const ::testing::TestParamInfo<LeaveCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Raw bytes from a stranger.

// True when the other side closes the connection within `seconds` (what it
// sends before is read and passed over).
bool ClosedByPeer(int fd, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buf[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
    return false;
}

struct StrangerCase {
    const char* name;
    std::string bytes;
};

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

const StrangerCase kStrangers[] = {
    // A length no message of the game comes near: refused before allocating.
    {"FourGigabyteLength", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 4, 0, 0, 0})},
    // Text where a message should be: the length reads as 1.2 GB.
    {"Text", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
    // A message of plausible length whose chunks claim more than it holds,
    // an unknown kind, a slot input for slot 200 and a hello cut short.
    {"BrokenChunks", Bytes({30,        0,        0,    0,   /*id*/ 1, 0, /*len*/ 0xF0,
                            0xFF,      0xFF,     0x7F, 'x', 'y',
                            /*id*/ 99, 0,        2,    0,   0,        0, 0,
                            0,         /*id*/ 4, 0,    6,   0,        0, 0,
                            200,       1,        0,    0,   0,        0})},
};

class NetplayStrangerAtHost : public Netplay, public ::testing::WithParamInterface<StrangerCase> {};

// The host drops the stranger and plays with its real clients.
TEST_P(NetplayStrangerAtHost, IsDroppedAndTheGamePlays) {
    // The host may wait out the stranger's silence.
    Peer& host = StartHost(2, {"--match-time", "30", "--frames", "300"}, kQuickHost);
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Report();
    const int fd = netplay::ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    const std::string& bytes = GetParam().bytes;
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    Peer& a = StartClient(port, 1);
    Peer& b = StartClient(port, 2);
    // Dropped at once, or at the latest when it stays silent for the limit.
    EXPECT_TRUE(ClosedByPeer(fd, kPatience)) << host.Report();
    close(fd);
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    EXPECT_EQ(a.Wait(kPatience), kDone) << a.Report();
    EXPECT_EQ(b.Wait(kPatience), kDone) << b.Report();
    ExpectSameFrames(host, {&a, &b});
}

INSTANTIATE_TEST_SUITE_P(Cases, NetplayStrangerAtHost, ::testing::ValuesIn(kStrangers),
                         [](const ::testing::TestParamInfo<StrangerCase>& i) { return std::string(i.param.name); });

class NetplayStrangerAsHost : public Netplay, public ::testing::WithParamInterface<StrangerCase> {};

// A client that reaches something other than a host gives up plainly.
TEST_P(NetplayStrangerAsHost, ClientReturnsWithConnectionLost) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    // The client may wait out the stranger's silence.
    Peer& client = StartClient(ntohs(a.sin_port), 1, {}, kQuickClient);
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, kPatience * 1000), 1) << client.Report();
    const int fd = accept(listener, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    const std::string& bytes = GetParam().bytes;
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    // The client ends by itself (at once, or after the silence limit) and says why.
    EXPECT_EQ(client.Wait(kPatience), kConnectionLost) << client.Report();
    close(fd);
    close(listener);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetplayStrangerAsHost, ::testing::ValuesIn(kStrangers),
                         [](const ::testing::TestParamInfo<StrangerCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Hostile connections in the lobby: they hold nobody. The real clients get a
// silence limit of two seconds, so that a host frame held that long by the
// stranger (as a silent connection once held it for half the host's limit,
// and a stopped reader for the send time-out) would send them home.

const netplay::Environment kTwoSecondClient = {{kSilenceVariable, "2000"}};
constexpr int32_t kVersionNumber = 4242;

// The free data set with many more schemes (copies of its first, sorted
// after it): a host with a long scheme list sends a large lobby message
// every frame. Empty when it cannot be made.
std::string DataWithManySchemes(const std::string& dir, int copies) {
    const fs::path from = Env().data, to = fs::path(dir) / "data";
    std::error_code ec;
    fs::create_directories(to / "SCHEMES", ec);
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        if (entry.path().filename() == "SCHEMES") continue;
        fs::create_directory_symlink(entry.path(), to / entry.path().filename(), ec);
        if (ec) return "";
    }
    std::vector<fs::path> schemes;
    for (const auto& entry : fs::directory_iterator(from / "SCHEMES", ec)) schemes.push_back(entry.path());
    if (ec || schemes.empty()) return "";
    std::sort(schemes.begin(), schemes.end());
    for (const fs::path& scheme : schemes) fs::copy_file(scheme, to / "SCHEMES" / scheme.filename(), ec);
    for (int i = 0; i < copies && !ec; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ZZ%03d.SCH", i);
        fs::copy_file(schemes.front(), to / "SCHEMES" / name, ec);
    }
    return ec ? "" : to.string();
}

struct StrangerJoinCase {
    const char* name;
    netplay::Stranger::Kind kind;
};

class NetplayHostileJoin : public Netplay, public ::testing::WithParamInterface<StrangerJoinCase> {};

TEST_P(NetplayHostileJoin, HoldsNobodyAndTheGamePlays) {
    const StrangerJoinCase& c = GetParam();
    const std::vector<std::string> version = {"--version-number", std::to_string(kVersionNumber)};
    std::vector<std::string> hostArgs = {"--match-time", "30", "--frames", "300", "--lobby-frames", "300"};
    hostArgs.insert(hostArgs.end(), version.begin(), version.end());
    if (c.kind == netplay::Stranger::StopsReading) {
        // A lobby message of some 300 kB a frame: what the stranger does not
        // read fills its socket and its queue within the lobby's frames.
        const std::string data = DataWithManySchemes(dir, 400);
        ASSERT_FALSE(data.empty());
        hostArgs.insert(hostArgs.end(), {"--data", data});
    }
    Peer& host = StartHost(2, hostArgs);
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Report();

    // The stranger comes first and is there while the others join.
    netplay::Stranger stranger(c.kind, port, kVersionNumber);
    ASSERT_TRUE(stranger.Connected());
    Peer& a = StartClient(port, 1, version, kTwoSecondClient);
    Peer& b = StartClient(port, 2, version, kTwoSecondClient);
    if (c.kind == netplay::Stranger::Knocking) {
        // Every peer here comes from the one loopback address: the knocking
        // starts once the two are in, or it would use up the address's tries.
        ASSERT_TRUE(host.WaitForOutput("net-peer host: 2 clients joined", kPatience)) << host.Report();
    }
    ASSERT_TRUE(stranger.Start());
    // Closed once the hello limit has passed, or (the reader that stops) once
    // what it does not read has filled its queue at the host.
    EXPECT_TRUE(stranger.ClosedByHost(kPatience)) << host.Report();
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    EXPECT_EQ(a.Wait(kPatience), kDone) << a.Report();
    EXPECT_EQ(b.Wait(kPatience), kDone) << b.Report();
    ExpectSameFrames(host, {&a, &b});
    EXPECT_EQ(Lines(host.log).size(), 300u);
    const std::string said = ReadText(host.err);
    if (c.kind == netplay::Stranger::StopsReading) {
        EXPECT_NE(said.find("Stops was dropped: it does not take what is sent to it"), std::string::npos)
            << host.Report();
    }
    if (c.kind == netplay::Stranger::Knocking) {
        EXPECT_GT(stranger.Knocks(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NetplayHostileJoin,
                         ::testing::Values(StrangerJoinCase{"SilentConnection", netplay::Stranger::Silent},
                                           StrangerJoinCase{"KnockingOverAndOver", netplay::Stranger::Knocking},
                                           StrangerJoinCase{"StopsReading", netplay::Stranger::StopsReading}),
                         [](const ::testing::TestParamInfo<StrangerJoinCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// One client too many, or of another version: it is turned away, the game
// goes on without it.

struct ExtraCase {
    const char* name;
    int clients;  // the host waits for this many
    std::vector<std::string> oddArgs;
    // The odd one knocks once the others are in and the lobby is still open;
    // otherwise it comes first.
    bool late;
};

class NetplayExtraClient : public Netplay, public ::testing::WithParamInterface<ExtraCase> {};

TEST_P(NetplayExtraClient, IsTurnedAway) {
    const ExtraCase& c = GetParam();
    Peer& host = StartHost(c.clients, {"--match-time", "30", "--frames", "300", "--lobby-frames", "500"});
    const int port = host.Port();
    ASSERT_GT(port, 0) << host.Report();
    std::vector<std::string> oddArgs = {"--wait", "20"};
    for (const std::string& a : c.oddArgs) oddArgs.push_back(a);
    // It asks for the last slot, which one of the others takes as well: were
    // it let in, two machines would claim one slot.
    Peer* odd = c.late ? nullptr : &StartClient(port, c.clients, oddArgs);
    std::vector<Peer*> clients;
    for (int i = 1; i <= c.clients; ++i) clients.push_back(&StartClient(port, i, {"--wait", "60"}));
    if (c.late) {
        const std::string joined = "net-peer host: " + std::to_string(c.clients) + " clients joined";
        ASSERT_TRUE(host.WaitForOutput(joined, kPatience)) << host.Report();
        odd = &StartClient(port, c.clients, oddArgs);
    }
    // Turned away at once (a full lobby closes the connection; a host drops
    // another version), or refused once the lobby has closed.
    const int code = odd->Wait(kPatience);
    EXPECT_TRUE(code == kNoConnection || code == kConnectionLost) << code << " " << odd->Report();
    EXPECT_EQ(Lines(odd->log).size(), 0u);
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    for (Peer* client : clients) EXPECT_EQ(client->Wait(kPatience), kDone) << client->Report();
    ExpectSameFrames(host, clients);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetplayExtraClient,
                         ::testing::Values(ExtraCase{"OtherVersion", 2, {"--version-number", "999999"}, false},
                                           ExtraCase{"EleventhMachine", 9, {}, true}),
                         [](const ::testing::TestParamInfo<ExtraCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------

// A silence limit in the environment that is no number of milliseconds is
// named on stderr, and the game's own limit holds.
TEST_F(Netplay, ABadSilenceLimitIsNamedAndTheDefaultKept) {
    std::vector<std::string> args = {"host", "--port", "0", "--wait", "1"};
    for (const std::string& a : Common()) args.push_back(a);
    const netplay::Environment env = {{kSilenceVariable, "soon"}};
    Peer& host = *peers.emplace_back(new Peer(program_test::kProgram, dir, "host", args, env));
    EXPECT_EQ(host.Wait(kPatience), kNoConnection) << host.Report();
    EXPECT_NE(ReadText(host.err).find(std::string(kSilenceVariable) +
                                      "=soon is not a whole number of milliseconds; 10000 is used"),
              std::string::npos)
        << host.Report();
}

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    int code;
};

class NetplayCommandLine : public Netplay, public ::testing::WithParamInterface<CommandCase> {
protected:
    // A wrong command line needs no data set.
    void SetUp() override {
        if (GetParam().code != kBadOptions) return Netplay::SetUp();
        dir = fixtures::MakeTempFolder("netplay-case");
        ASSERT_FALSE(dir.empty());
    }
};

TEST_P(NetplayCommandLine, ExitCode) {
    const CommandCase& c = GetParam();
    std::vector<std::string> args = {program_test::kProgram, "--net-peer"};
    for (const std::string& a : c.args) args.push_back(a);
    if (c.code != kBadOptions)
        for (const std::string& a : Common()) args.push_back(a);
    const int code = program_test::RunToEnd(args, dir);
    EXPECT_EQ(code, c.code) << ReadText(dir + "/stderr");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetplayCommandLine,
    ::testing::Values(
        CommandCase{"NoRole", {}, kBadOptions}, CommandCase{"UnknownRole", {"serve"}, kBadOptions},
        CommandCase{"JoinWithoutAddress", {"join"}, kBadOptions},
        CommandCase{"SlotGivenTwice", {"host", "--slots", "0,0"}, kBadOptions},
        CommandCase{"SlotOutOfRange", {"host", "--slots", "10"}, kBadOptions},
        CommandCase{"TooManyClients", {"host", "--clients", "10"}, kBadOptions},
        CommandCase{"RoundsAreTheHosts", {"join", "--address", "127.0.0.1", "--rounds", "2"}, kBadOptions},
        CommandCase{"PortOutOfRange", {"host", "--port", "70000"}, kBadOptions},
        CommandCase{"ListedWithoutPassword", {"host", "--game", "name"}, kBadOptions},
        CommandCase{"AddressAndName", {"join", "--address", "127.0.0.1", "--game", "x"}, kBadOptions},
        // --address takes an address (a name would be a game's name on the list).
        CommandCase{"AddressIsAName", {"join", "--address", "localhost"}, kBadOptions},
        CommandCase{"AddressWithPortZero", {"join", "--address", "[::1]:0"}, kBadOptions},
        CommandCase{"AddressWithPortUnbracketed", {"join", "--address", "::1]:4711"}, kBadOptions},
        // Nobody listens on port 1: bounded retries, then "could not connect".
        CommandCase{"NobodyListens", {"join", "--address", "127.0.0.1", "--port", "1", "--wait", "1"}, kNoConnection},
        // No client comes.
        CommandCase{"NoClientComes", {"host", "--port", "0", "--wait", "1"}, kNoConnection}),
    [](const ::testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

}  // namespace
