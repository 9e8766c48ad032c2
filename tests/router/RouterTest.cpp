// Hosting from home, with real parts: a headless host (detonaut --net-peer)
// on a computer behind a home router with NAT, made in network namespaces
// (tests/support/RouterLab.h) with a real IGD daemon (miniupnpd) on the
// router. The host asks the router to open its port; a player outside joins
// at the address and port the host names, and both play a round whose state
// hashes agree. When the host ends, the router forwards nothing any more.
// Without an IGD the host says why and plays on with a player on its LAN.
// Over IPv6, routed without NAT, the player outside joins at the host's
// global address, which the host names (a stable one, not one deprecated).
//
// The figures are written to the test's output: how long after the host
// listened it named the way in (the mapping, or why there is none), and its
// longest menu frame while a router that answers nothing was being asked.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/ProgramTestSupport.h"
#include "netplay/PeerFolder.h"
#include "netplay/PeerProcess.h"
#include "support/ChildProcess.h"
#include "support/RouterLab.h"
#include "support/TestAssets.h"

namespace {

using fixtures::RouterLab;
using netplay::Lines;
using netplay::Peer;
using netplay::ReadText;

constexpr int kDone = 0;
constexpr int kPatience = 60;
constexpr int kMatchPatience = 120;
// The port the host listens on in the LAN computer (the namespaces are the
// test's own: no other program has it there).
constexpr int kLocalPort = 4711;
// The peers of these tests may ask the router: the test programs' default
// (no router is asked) is taken back for them.
const netplay::Environment kMayMap = {{"DETONAUT_PORT_MAPPING", ""}};

const netplay::PeerFolder& Env() { return netplay::SharedPeerFolder("router"); }

class HostingFromHome : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = RouterLab::CannotRun();
        if (!why.empty()) GTEST_SKIP() << "no network namespaces: " << why;
        if (!Env().ready) GTEST_SKIP() << "the free data set or the sprite conversion is not there";
        dir = fixtures::MakeTempFolder("router-case");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        peers.clear();
        lab.reset();
        fixtures::RemoveFolder(dir);
    }
    bool MakeLab(RouterLab::Router router) {
        lab.reset(new RouterLab(router, dir));
        return lab->Ready();
    }
    static std::vector<std::string> Common() {
        return {"--res", Env().res, "--data", Env().data, "--inputs", Env().inputs};
    }
    // A host on the LAN computer that waits for its clients and plays one round.
    Peer& StartHost(const std::vector<std::string>& extra = {}, int clients = 1) {
        std::vector<std::string> args = {"host",
                                         "--clients",
                                         std::to_string(clients),
                                         "--slots",
                                         "0",
                                         "--port",
                                         std::to_string(kLocalPort),
                                         "--rounds",
                                         "1",
                                         "--match-time",
                                         "20",
                                         "--hash-interval",
                                         "10",
                                         "--wait",
                                         "60"};
        for (const std::string& a : Common()) args.push_back(a);
        args.insert(args.end(), extra.begin(), extra.end());
        peers.emplace_back(new Peer(program_test::kProgram, dir, "host", args, kMayMap, lab->OnLan({})));
        return *peers.back();
    }
    Peer& StartClient(const std::string& address, int port, bool outside) {
        std::vector<std::string> args = {"join",    "--address", address,  "--port", std::to_string(port),
                                         "--slots", "1",         "--nick", "c1"};
        for (const std::string& a : Common()) args.push_back(a);
        peers.emplace_back(
            new Peer(program_test::kProgram, dir, "client", args, {}, outside ? lab->Outside({}) : lab->OnLan({})));
        return *peers.back();
    }
    // Waits for the host's line of how others join; the line, empty when none came.
    std::string ReachLine(Peer& host, const std::string& marker) {
        if (!host.WaitForOutput("listening on port", kPatience)) return "";
        const auto listening = std::chrono::steady_clock::now();
        if (!host.WaitForOutput(marker, kPatience)) return "";
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - listening).count();
        const std::string out = ReadText(host.out);
        const size_t at = out.find(marker);
        const size_t begin = out.rfind('\n', at);
        const size_t end = out.find('\n', at);
        std::printf("[figures] the host's line came %.0f ms after it listened\n", ms);
        return out.substr(begin == std::string::npos ? 0 : begin + 1,
                          end == std::string::npos ? std::string::npos : end - (begin + 1));
    }
    static void ExpectSameFrames(const Peer& host, const Peer& client) {
        const std::vector<std::string> expected = Lines(host.log), got = Lines(client.log);
        EXPECT_GT(expected.size(), 0u);
        EXPECT_EQ(got, expected) << client.log;
    }
    static void PrintMenuFrames(const Peer& host) {
        const std::string said = ReadText(host.out);
        const size_t at = said.find("menu frames before the match");
        if (at == std::string::npos) return;
        const size_t begin = said.rfind('\n', at);
        const size_t end = said.find('\n', at);
        std::printf("[figures] %s\n",
                    said.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin + 1)).c_str());
    }

    std::string dir;
    std::unique_ptr<RouterLab> lab;
    std::vector<std::unique_ptr<Peer>> peers;
};

struct MappedCase {
    const char* name;
    RouterLab::Router router;
    const char* way;  // as the host names it
};

class HostingThroughTheRouter : public HostingFromHome, public ::testing::WithParamInterface<MappedCase> {};

TEST_P(HostingThroughTheRouter, APlayerOutsideJoinsAtTheMappedAddress) {
    const MappedCase& c = GetParam();
    ASSERT_TRUE(MakeLab(c.router)) << lab->Problem();
    Peer& host = StartHost();
    const std::string line = ReachLine(host, "Players on the internet join at ");
    ASSERT_FALSE(line.empty()) << host.Report() << "\nrouter: " << lab->RouterLog();
    const std::string where = netplay::After(line, "join at ");
    const size_t colon = where.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;
    EXPECT_EQ(where.substr(0, colon), RouterLab::kRouterOutside) << line;
    const int externalPort = std::stoi(where.substr(colon + 1));
    EXPECT_NE(line.find(std::string("(opened by ") + c.way + ")"), std::string::npos) << line;
    EXPECT_TRUE(lab->Forwards(externalPort)) << lab->RouterLog();

    Peer& client = StartClient(RouterLab::kRouterOutside, externalPort, true);
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    EXPECT_EQ(client.Wait(kPatience), kDone) << client.Report();
    ExpectSameFrames(host, client);
    EXPECT_NE(ReadText(client.out).find("desyncs 0"), std::string::npos) << client.Report();
    // The host removed the mapping as it ended.
    EXPECT_FALSE(lab->Forwards(externalPort)) << lab->RouterLog();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Routers, HostingThroughTheRouter, ::testing::Values(
    MappedCase{"Upnp",   RouterLab::Router::Upnp,   "UPnP"},
    MappedCase{"NatPmp", RouterLab::Router::NatPmp, "NAT-PMP"},
    // A router that speaks both is asked NAT-PMP first.
    MappedCase{"Both",   RouterLab::Router::Both,   "NAT-PMP"}),
    [](const ::testing::TestParamInfo<MappedCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(HostingFromHome, WithoutAnIgdTheHostSaysWhyAndPlaysOn) {
    ASSERT_TRUE(MakeLab(RouterLab::Router::Silent)) << lab->Problem();
    Peer& host = StartHost();
    const std::string line = ReachLine(host, "did not open the port");
    ASSERT_FALSE(line.empty()) << host.Report();
    EXPECT_NE(line.find("(no UPnP or NAT-PMP answer): forward TCP port 4711 to this computer"), std::string::npos)
        << line;
    // A player on the same LAN joins the host directly.
    Peer& client = StartClient(RouterLab::kHostAddress, kLocalPort, false);
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    EXPECT_EQ(client.Wait(kPatience), kDone) << client.Report();
    ExpectSameFrames(host, client);
    PrintMenuFrames(host);
}

// Nothing lets players through the router: the game list (outside, with its
// relay) finds the game unreachable, and the host then hosts through the
// relay. Nine players outside join there: eight by the game's name (the list
// answers the relay's address and the game's port) and one who knows nothing
// of relays (it speaks only the classic chunks) at the address the host
// names; everybody plays the same frames.
TEST_F(HostingFromHome, WithoutAnIgdTheGameIsHostedThroughTheListsRelay) {
    ASSERT_TRUE(MakeLab(RouterLab::Router::Silent)) << lab->Problem();
    const std::string list = DETONAUT_BINARY_DIR "/services/gameserver/detonaut_gameserver";
    if (access(list.c_str(), X_OK) != 0) GTEST_SKIP() << "the list service is not built";
    fixtures::ChildProcess service({lab->Outside({list, "--port", "4780", "--bind", RouterLab::kOutsideAddress, "--db",
                                                  dir + "/list.db", "--relay-address", RouterLab::kOutsideAddress,
                                                  "--relay-port", "4781", "--relay-ports", "4782-4791"}),
                                    {},
                                    dir + "/list.out",
                                    dir + "/list.err"});
    ASSERT_TRUE(fixtures::WaitUntil([&] { return ReadText(dir + "/list.out").find("relay at") != std::string::npos; },
                                    std::chrono::seconds(kPatience)))
        << ReadText(dir + "/list.err");
    const std::string url = std::string("http://") + RouterLab::kOutsideAddress + ":4780/orvelgameserver.php";
    const std::string name = "Behind NAT";
    Peer& host = StartHost({"--gameserver", url, "--game", name, "--pass", "pw"}, 9);
    EXPECT_FALSE(ReachLine(host, "did not open the port").empty()) << host.Report();
    // The list could not call the router's outside address back.
    EXPECT_FALSE(ReachLine(host, "Not reachable from the internet").empty()) << host.Report();
    const std::string line = ReachLine(host, "join through the relay at ");
    ASSERT_FALSE(line.empty()) << host.Report() << "\nlist: " << ReadText(dir + "/list.err");
    const std::string where = netplay::After(line, "relay at ");
    EXPECT_EQ(where.substr(0, where.rfind(':')), RouterLab::kOutsideAddress) << line;

    std::vector<Peer*> clients;
    for (int slot = 1; slot <= 9; ++slot) {
        std::vector<std::string> args = slot == 9
                                            ? std::vector<std::string>{"join", "--address", where, "--classic"}
                                            : std::vector<std::string>{"join", "--gameserver", url, "--game", name};
        args.insert(args.end(), {"--slots", std::to_string(slot), "--nick", "c" + std::to_string(slot)});
        for (const std::string& a : Common()) args.push_back(a);
        peers.emplace_back(
            new Peer(program_test::kProgram, dir, "client" + std::to_string(slot), args, {}, lab->Outside({})));
        clients.push_back(peers.back().get());
    }
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    for (Peer* client : clients) {
        EXPECT_EQ(client->Wait(kPatience), kDone) << client->Report();
        ExpectSameFrames(host, *client);
    }
    PrintMenuFrames(host);
}

// IPv6 needs no mapping: the router routes it to the LAN without NAT. The
// host names its global address, and the player outside, who has no IPv4
// route into the LAN, joins there.
TEST_F(HostingFromHome, APlayerOutsideJoinsAtTheGlobalIPv6Address) {
    ASSERT_TRUE(MakeLab(RouterLab::Router::V6)) << lab->Problem();
    // One more global address whose preferred time is over: the kernel lists
    // it first, and the host names the one that stays instead.
    ASSERT_EQ(fixtures::RunToEnd(fixtures::Command(
                  lab->OnLan({"ip", "addr", "add", "2001:db8:1::5/64", "dev", "eth0", "nodad", "preferred_lft", "0"}))),
              0);
    Peer& host = StartHost();
    const std::string line = ReachLine(host, "Players with IPv6 join at ");
    ASSERT_FALSE(line.empty()) << host.Report();
    const std::string where = netplay::After(line, "join at ");
    EXPECT_EQ(where, "[" + std::string(RouterLab::kHostIPv6) + "]:" + std::to_string(kLocalPort)) << line;
    const size_t colon = where.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;

    Peer& client = StartClient(where.substr(0, colon), std::stoi(where.substr(colon + 1)), true);
    EXPECT_EQ(host.Wait(kMatchPatience), kDone) << host.Report();
    EXPECT_EQ(client.Wait(kPatience), kDone) << client.Report();
    ExpectSameFrames(host, client);
    EXPECT_NE(ReadText(client.out).find("desyncs 0"), std::string::npos) << client.Report();
}

TEST_F(HostingFromHome, WithTheOptionOffTheRouterIsNotAsked) {
    ASSERT_TRUE(MakeLab(RouterLab::Router::Both)) << lab->Problem();
    std::vector<std::string> args = {"host",        "--clients", "1",      "--port", std::to_string(kLocalPort),
                                     "--open-port", "0",         "--wait", "60"};
    for (const std::string& a : Common()) args.push_back(a);
    peers.emplace_back(new Peer(program_test::kProgram, dir, "host", args, kMayMap, lab->OnLan({})));
    Peer& host = *peers.back();
    const std::string line = ReachLine(host, "forward TCP port 4711 to this computer by hand");
    EXPECT_FALSE(line.empty()) << host.Report();
    EXPECT_FALSE(lab->Forwards(kLocalPort)) << lab->RouterLog();
}

}  // namespace
