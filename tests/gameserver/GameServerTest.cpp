// The game-server list service over real HTTP on loopback: taking, joining,
// renewing and forgetting games, its file across restarts, and its answers
// to requests that are wrong, hostile or too many.
#include "ServiceFixture.h"

#include "services/gameserver/PasswordHash.h"

#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

namespace GameServerTest {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ListTest : public GameServerFixture {
protected:
    void SetUp() override {
        GameServerFixture::SetUp();
        StartService();
    }
    // The game `name` answers a join with `address` and `port`.
    void ExpectListed(const std::string& name, const std::string& address, int port) {
        Reply r = Join(name);
        EXPECT_EQ(r.status, 200) << name << ": " << r.body;
        EXPECT_EQ(r.Text(), address) << name;
        EXPECT_NE(r.body.find("\nport=" + std::to_string(port) + "\n"), std::string::npos) << r.body;
    }
    // The answer to `query` once the reachability checks asked for are
    // done (they go beside the requests): `expected`, or what came last.
    std::string OnceChecked(const std::string& query, const std::string& expected) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while ((text = Get(query).Text()) != expected && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return text;
    }
    void ExpectUnknown(const std::string& name) {
        Reply r = Join(name);
        EXPECT_EQ(r.status, 404) << name << ": " << r.body;
        EXPECT_EQ(r.Text(), "") << name;
    }
};

TEST_F(ListTest, StartAnswersMasterAndJoinTheHostsAddress) {
    Reply start = Start("Friday night", "pw", 4711, "127.0.0.2");
    EXPECT_EQ(start.status, 200);
    EXPECT_EQ(start.Text(), "master");
    // Names match without regard to ASCII case; the address is the host's as seen.
    ExpectListed("Friday night", "127.0.0.2", 4711);
    ExpectListed("fRIDAY NIGHT", "127.0.0.2", 4711);
    EXPECT_EQ(Join("Friday night", "127.0.0.9").Text(), "127.0.0.2");
    ExpectUnknown("Friday");
    // Another product keeps its own names.
    Reply other = Get("cmd=joingame&game=Other&name=Friday%20night&port=4711");
    EXPECT_EQ(other.status, 404);
    // A name with "&", "=" and blanks arrives whole when it is percent-encoded.
    EXPECT_EQ(Start("a&b=c d", "pw", 4800).Text(), "master");
    ExpectListed("a&b=c d", "127.0.0.1", 4800);
    ExpectUnknown("a");
    // Names in any language: well-formed UTF-8 of two, three and four bytes.
    EXPECT_EQ(Start("J\xC3\xB6rg \xE2\x98\x85 \xF0\x9F\x92\xA3", "pw", 4801).Text(), "master");
    ExpectListed("J\xC3\xB6rg \xE2\x98\x85 \xF0\x9F\x92\xA3", "127.0.0.1", 4801);
}

// One list, several hosts: who may take, renew or not touch a name.
TEST_F(ListTest, ANameBelongsToItsLiveHostAndPassword) {
    struct Step {
        const char* host;
        const char* pass;
        int port;
        int status;
        const char* text;
        const char* listedAt;  // the address a join answers afterwards
        int listedPort;
    } const steps[] = {
        {"127.0.0.2", "alpha", 4711, 200, "master", "127.0.0.2", 4711},
        {"127.0.0.2", "beta", 4711, 403, "", "127.0.0.2", 4711},   // wrong password
        {"127.0.0.2", "", 4711, 403, "", "127.0.0.2", 4711},       // no password
        {"127.0.0.3", "alpha", 4711, 409, "", "127.0.0.2", 4711},  // another live host
        {"127.0.0.3", "beta", 4712, 409, "", "127.0.0.2", 4711},
        {"127.0.0.2", "alpha", 5000, 200, "master", "127.0.0.2", 5000},  // renewal, new port
        {"127.0.0.2", "ALPHA", 5000, 403, "", "127.0.0.2", 5000},        // passwords are exact
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.host) + " " + s.pass);
        Reply r = Start("Arena", s.pass, s.port, s.host);
        EXPECT_EQ(r.status, s.status) << r.body;
        EXPECT_EQ(r.Text(), s.text);
        if (s.status != 200) {
            EXPECT_EQ(r.body.rfind("{}error: ", 0), 0u) << r.body;
        }
        ExpectListed("Arena", s.listedAt, s.listedPort);
    }
}

TEST_F(ListTest, RenewingKeepsAGameAndSilenceForgetsIt) {
    ASSERT_EQ(Start("Lobby", "pw", 4711).Text(), "master");
    clock_ += kExpiry - 1;
    ExpectListed("Lobby", "127.0.0.1", 4711);
    ASSERT_EQ(Start("Lobby", "pw", 4711).Text(), "master");  // renewal
    clock_ += kExpiry - 1;
    ExpectListed("Lobby", "127.0.0.1", 4711);  // would be gone without the renewal
    clock_ += 1;
    ExpectUnknown("Lobby");
    // The forgotten name is free for anybody, with a password of their own.
    Reply other = Start("Lobby", "new", 4900, "127.0.0.4");
    EXPECT_EQ(other.Text(), "master");
    ExpectListed("Lobby", "127.0.0.4", 4900);
    EXPECT_EQ(Start("Lobby", "pw", 4711).status, 409);
    EXPECT_EQ(Start("Lobby", "new", 4711).status, 409);  // the password alone is not the host
}

// A host that ends its game takes it off the list at once; only that host
// (its address and password) may.
TEST_F(ListTest, ItsHostEndsAGameAndNobodyElse) {
    ASSERT_EQ(Start("Arena", "pw", 4711, "127.0.0.2").Text(), "master");
    auto end = [&](const char* pass, const std::string& source) {
        const std::string query = "cmd=endgame&game=Detonaut&name=Arena&port=4711&pass=" + Encode(pass);
        return RawGet(service_->Port(), query, source);
    };
    struct Step {
        const char* pass;
        const char* source;
        int status;
        const char* text;
        bool listedAfter;
    } const steps[] = {
        {"pw", "127.0.0.3", 403, "", true},        // another address
        {"other", "127.0.0.2", 403, "", true},     // not its password
        {"pw", "127.0.0.2", 200, "ended", false},  // its host
        {"pw", "127.0.0.2", 404, "", false},       // nothing left to end
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.source) + " " + s.pass);
        const Reply r = end(s.pass, s.source);
        EXPECT_EQ(r.status, s.status) << r.body;
        EXPECT_EQ(r.Text(), s.text);
        if (s.listedAfter)
            ExpectListed("Arena", "127.0.0.2", 4711);
        else
            ExpectUnknown("Arena");
    }
    // The name is free at once for anybody.
    EXPECT_EQ(Start("Arena", "new", 4800, "127.0.0.4").Text(), "master");
}

// The games as the join menu sees them: names with their lobbies, never a
// password, an address or a port.
TEST_F(ListTest, TheGamesAreListedWithTheirLobbiesAndNothingElse) {
    struct Host {
        const char* name;
        const char* pass;
        int port;
        const char* address;
        const char* lobby;  // what the host says of its lobby
    } const hosts[] = {
        {"Friday night", "fr1day-s3cret", 5101, "127.0.0.2", "&players=3&state=open"},
        {"Arena", "ar3na-s3cret", 5102, "127.0.0.3", "&players=10&state=full"},
        {"Zebra", "z3bra-s3cret", 5103, "127.0.0.4", "&players=4&state=running"},
        {"classic", "cl4ssic-s3cret", 5104, "127.0.0.6", ""},  // a game of the classic protocol says nothing
        {"a}b{c", "br4ce-s3cret", 5105, "127.0.0.7", "&players=2"},
    };
    for (const Host& h : hosts) {
        const std::string query = "cmd=startgame&game=Detonaut&name=" + Encode(h.name) +
                                  "&port=" + std::to_string(h.port) + "&pass=" + Encode(h.pass) + h.lobby;
        ASSERT_EQ(RawGet(service_->Port(), query, h.address).Text(), "master") << h.name;
    }
    ASSERT_EQ(Get("cmd=startgame&game=Other&name=Hidden&port=5106&pass=x&players=2&state=open").Text(), "master");

    // Open games first, then full ones, then running ones, each by name;
    // none of them listens at its port.
    const std::string expected =
        "games\n"
        "a}b{c\t2\topen\tno\n"
        "classic\t0\topen\tno\n"
        "Friday night\t3\topen\tno\n"
        "Arena\t10\tfull\tno\n"
        "Zebra\t4\trunning\tno\n";
    EXPECT_EQ(OnceChecked("cmd=listgames&game=Detonaut", expected), expected);
    Reply r = Get("cmd=listgames&game=Detonaut");
    EXPECT_EQ(r.status, 200) << r.body;
    for (const Host& h : hosts) {
        EXPECT_EQ(r.body.find(h.pass), std::string::npos) << h.pass;
        EXPECT_EQ(r.body.find(h.address), std::string::npos) << h.address;
        EXPECT_EQ(r.body.find(std::to_string(h.port)), std::string::npos) << h.port;
    }
    EXPECT_EQ(r.body.find("127.0.0."), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("Hidden"), std::string::npos) << "another product's game";
    EXPECT_EQ(OnceChecked("cmd=listgames&game=Other", "games\nHidden\t2\topen\tno\n"), "games\nHidden\t2\topen\tno\n");
    // The lobby changes nothing of a join.
    ExpectListed("Friday night", "127.0.0.2", 5101);
    ExpectListed("a}b{c", "127.0.0.7", 5105);

    // Each renewal says how the lobby is now; one that says nothing leaves it unsaid.
    ASSERT_EQ(RawGet(service_->Port(),
                     "cmd=startgame&game=Detonaut&name=Friday%20night&port=5101&pass=fr1day-s3cret&players=5"
                     "&state=running",
                     "127.0.0.2")
                  .Text(),
              "master");
    ASSERT_EQ(Start("Arena", "ar3na-s3cret", 5102, "127.0.0.3").Text(), "master");
    EXPECT_EQ(Get("cmd=listgames&game=Detonaut").Text(),
              "games\n"
              "Arena\t0\topen\tno\n"
              "a}b{c\t2\topen\tno\n"
              "classic\t0\topen\tno\n"
              "Friday night\t5\trunning\tno\n"
              "Zebra\t4\trunning\tno\n");
    // A wrong password changes nothing, lobby included.
    EXPECT_EQ(RawGet(service_->Port(),
                     "cmd=startgame&game=Detonaut&name=Zebra&port=5103&pass=guess&players=1&state=open", "127.0.0.4")
                  .status,
              403);
    EXPECT_NE(Get("cmd=listgames&game=Detonaut").Text().find("Zebra\t4\trunning\tno\n"), std::string::npos);

    // Games that were not renewed leave the list.
    clock_ += kExpiry;
    Reply empty = Get("cmd=listgames&game=Detonaut");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.Text(), "games\n");
}

// A host's announcement is answered with whether the list reached the game
// from outside: one attempt back to the address the request came from, at
// the port it names, made beside the requests and at most once a minute per
// game; the host's next announcement and the list of games say what it found.
TEST_F(ListTest, AHostIsToldWhetherItsGameCanBeReachedFromOutside) {
    // A game that listens at 127.0.0.5, and a listener elsewhere at the port another game names.
    auto listenAt = [](const char* address, int* port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        socklen_t n = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
            if (fd >= 0) close(fd);
            return -1;
        }
        *port = ntohs(a.sin_port);
        return fd;
    };
    int gamePort = 0, elsewherePort = 0;
    const int game = listenAt("127.0.0.5", &gamePort);
    const int elsewhere = listenAt("127.0.0.9", &elsewherePort);
    ASSERT_GE(game, 0);
    ASSERT_GE(elsewhere, 0);
    auto reachLine = [](const Reply& r) {
        const size_t at = r.body.find("\nreachable=");
        return at == std::string::npos ? std::string() : r.body.substr(at + 1, r.body.find('\n', at + 1) - at - 1);
    };
    auto listedOnceChecked = [&](const std::string& expected) {
        return OnceChecked("cmd=listgames&game=Detonaut", expected);
    };
    Reply open = Start("Open door", "pw", gamePort, "127.0.0.5");
    EXPECT_EQ(open.Text(), "master");
    EXPECT_EQ(reachLine(open), "reachable=unknown") << open.body;
    // Nothing listens at the host's address there; the listener at another
    // address with that port is never tried.
    EXPECT_EQ(Start("Closed door", "pw", elsewherePort, "127.0.0.6").Text(), "master");
    EXPECT_EQ(listedOnceChecked("games\nClosed door\t0\topen\tno\nOpen door\t0\topen\tyes\n"),
              "games\nClosed door\t0\topen\tno\nOpen door\t0\topen\tyes\n");
    EXPECT_EQ(reachLine(Start("Open door", "pw", gamePort, "127.0.0.5")), "reachable=yes");
    EXPECT_EQ(reachLine(Start("Closed door", "pw", elsewherePort, "127.0.0.6")), "reachable=no refused");

    // Within the minute nothing is tried again, even though the game stopped listening.
    close(game);
    EXPECT_EQ(reachLine(Start("Open door", "pw", gamePort, "127.0.0.5")), "reachable=yes");
    clock_ += 61;
    EXPECT_EQ(reachLine(Start("Open door", "pw", gamePort, "127.0.0.5")), "reachable=yes") << "until checked again";
    EXPECT_EQ(listedOnceChecked("games\nClosed door\t0\topen\tno\nOpen door\t0\topen\tno\n"),
              "games\nClosed door\t0\topen\tno\nOpen door\t0\topen\tno\n");
    EXPECT_EQ(reachLine(Start("Open door", "pw", gamePort, "127.0.0.5")), "reachable=no refused");
    // An ended game's outcome goes with it.
    ASSERT_EQ(
        RawGet(service_->Port(),
               "cmd=endgame&game=Detonaut&name=Open%20door&port=" + std::to_string(gamePort) + "&pass=pw", "127.0.0.5")
            .Text(),
        "ended");
    EXPECT_EQ(Get("cmd=listgames&game=Detonaut").Text(), "games\nClosed door\t0\topen\tno\n");
    close(elsewhere);
}

// One attempt each, on what a host could name: a port or address that
// cannot be one is never tried; the outcomes kept are bounded.
TEST(Reachability, OnlyARealAddressAndPortAreTriedAndTheOutcomesAreBounded) {
    using GameServer::Reach;
    EXPECT_EQ(GameServer::ReachabilityChecker::Probe("not an address", 4711, 100), Reach::Unroutable);
    EXPECT_EQ(GameServer::ReachabilityChecker::Probe("127.0.0.1", 0, 100), Reach::Unroutable);
    EXPECT_EQ(GameServer::ReachabilityChecker::Probe("127.0.0.1", 70000, 100), Reach::Unroutable);
    // Checks off: nothing is tried, nothing is known.
    GameServer::ReachLimits off;
    off.waitMs = 0;
    GameServer::ReachabilityChecker none(off);
    EXPECT_EQ(none.Request("g", "127.0.0.1", 4711, 0), Reach::Unknown);
    EXPECT_EQ(none.Last("g"), Reach::Unknown);
    // Two kept at the most: the oldest goes.
    GameServer::ReachLimits few;
    few.delayMs = 0;
    few.maxKept = 2;
    GameServer::ReachabilityChecker small(few);
    for (int i = 0; i < 3; ++i) small.Request("g" + std::to_string(i), "not an address", 4711, i);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    while (small.Last("g2") != Reach::Unroutable && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    EXPECT_EQ(small.Last("g2"), Reach::Unroutable);
    EXPECT_EQ(small.Last("g1"), Reach::Unroutable);
    EXPECT_EQ(small.Last("g0"), Reach::Unknown);
}

// The caller's address as the list keeps a host's: IPv4 unwrapped from an
// IPv4-mapped address, IPv6 written one way, nothing that names no place
// beyond the caller's own link.
TEST(HostAddresses, AsTheListKeepsThemAndCountsThem) {
    // clang-format off
    const struct { const char* remote; const char* kept; bool overIPv6; } cases[] = {
        {"127.0.0.2",            "127.0.0.2",   false},
        {"::ffff:203.0.113.7",   "203.0.113.7", false},
        {"2001:db8::5",          "2001:db8::5", true},
        {"2001:DB8:0:0:0:0:0:5", "2001:db8::5", true},
        {"::1",                  "::1",         true},
        {"fe80::1",              "",            true},
        {"::",                   "",            true},
        {"ff02::1",              "",            true},
        {"::ffff:2001:db8::1",   "",            false},  // no address at all
        {"not an address",       "",            false},
        {"",                     "",            false},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(GameServer::GameService::HostAddress(c.remote), c.kept) << c.remote;
        EXPECT_EQ(GameServer::GameService::CameOverIPv6(c.remote), c.overIPv6) << c.remote;
    }
    // clang-format off
    const struct { const char* address; const char* origin; } origins[] = {
        {"203.0.113.7",              "203.0.113.7"},
        {"2001:db8:1:2:3:4:5:6",     "2001:db8:1:2::/64"},
        {"2001:db8:1:2::9",          "2001:db8:1:2::/64"},
        {"::1",                      "::/64"},
    };
    // clang-format on
    for (const auto& o : origins) EXPECT_EQ(GameServer::GameList::Origin(o.address), o.origin) << o.address;
}

// The list on one dual-stack socket: IPv4 callers (from 127.x.y.z) and IPv6
// callers (from ::1) reach the same service.
class DualStackTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        if (!HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
        StartService("::");
    }
    Reply Ask(const std::string& cmd, const std::string& name, const std::string& pass, int port,
              const std::string& source) {
        std::string query = "cmd=" + cmd + "&game=Detonaut&name=" + Encode(name) + "&port=" + std::to_string(port);
        if (!pass.empty()) query += "&pass=" + Encode(pass);
        return RawGet(service_->Port(), query, source);
    }
};

// A host announced over both families is joined over the caller's family;
// one announced over IPv6 alone only by a caller over IPv6; the other
// family is added only with the game's password, and either address ends it.
TEST_F(DualStackTest, AGameKeepsAnAddressPerFamilyAndAJoinGetsTheCallersFamily) {
    struct Step {
        const char* cmd;
        const char* name;
        const char* pass;
        int port;
        const char* from;
        int status;
        const char* text;  // between the braces
        int joinPort;      // a join's "port=" line
    } const steps[] = {
        // clang-format off
        {"startgame", "Both", "pw",    4711, "127.0.0.2", 200, "master",    0},
        {"startgame", "Both", "pw",    4800, "::1",       200, "master",    0},  // its host's other family
        {"joingame",  "Both", "",      4711, "127.0.0.9", 200, "127.0.0.2", 4711},
        {"joingame",  "Both", "",      4711, "::1",       200, "::1",       4800},
        {"startgame", "Both", "pw",    4711, "127.0.0.3", 409, "",          0},  // another IPv4 host
        {"startgame", "Both", "pw",    4801, "::1",       200, "master",    0},  // renewed
        {"joingame",  "Both", "",      4711, "::1",       200, "::1",       4801},
        {"startgame", "Six",  "pw",    4712, "::1",       200, "master",    0},
        {"joingame",  "Six",  "",      4711, "127.0.0.9", 404, "",          0},  // "IPv6 only"
        {"joingame",  "Six",  "",      4711, "::1",       200, "::1",       4712},
        {"startgame", "Six",  "pw",    4713, "127.0.0.6", 200, "master",    0},  // its IPv4 side
        {"joingame",  "Six",  "",      4711, "127.0.0.9", 200, "127.0.0.6", 4713},
        {"startgame", "Four", "pw",    4714, "127.0.0.4", 200, "master",    0},
        {"startgame", "Four", "guess", 4714, "::1",       403, "",          0},  // the other family, wrong password
        {"joingame",  "Four", "",      4711, "::1",       200, "127.0.0.4", 4714},  // no IPv6 address: the IPv4 one
        {"endgame",   "Both", "guess", 4711, "::1",       403, "",          0},
        {"endgame",   "Both", "pw",    4711, "::1",       200, "ended",     0},  // from its IPv6 address
        {"joingame",  "Both", "",      4711, "127.0.0.9", 404, "",          0},
        {"endgame",   "Six",  "pw",    4712, "127.0.0.6", 200, "ended",     0},  // from its IPv4 address
        {"joingame",  "Six",  "",      4711, "::1",       404, "",          0},
        {"joingame",  "Four", "",      4711, "127.0.0.9", 200, "127.0.0.4", 4714},
        // clang-format on
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.cmd) + " " + s.name + " " + s.pass + " from " + s.from);
        const Reply r = Ask(s.cmd, s.name, s.pass, s.port, s.from);
        EXPECT_EQ(r.status, s.status) << r.body;
        EXPECT_EQ(r.Text(), s.text) << r.body;
        if (s.joinPort) {
            EXPECT_EQ(AnswerLine(r, "port"), "port=" + std::to_string(s.joinPort)) << r.body;
        }
        if (s.status != 200) {
            EXPECT_EQ(r.body.rfind("{}error: ", 0), 0u) << r.body;
        }
    }
    // The refusal of a game with an IPv6 address alone says why.
    ASSERT_EQ(Ask("startgame", "Six again", "pw", 4715, "::1").Text(), "master");
    const Reply sixOnly = Ask("joingame", "Six again", "", 4711, "127.0.0.9");
    EXPECT_EQ(sixOnly.status, 404);
    EXPECT_NE(sixOnly.body.find("IPv6 only"), std::string::npos) << sixOnly.body;
}

// Each address of a game is checked on its own, and a host hears the
// outcome for the family its announcement came over; the list of games
// says, to each caller, what the address it would join at gave.
TEST_F(DualStackTest, EachAddressIsCheckedForReachOnItsOwn) {
    // The game listens at 127.0.0.5 only: its IPv6 address is refused at that port.
    const int game = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.5", &a.sin_addr);
    socklen_t n = sizeof a;
    ASSERT_GE(game, 0);
    ASSERT_EQ(bind(game, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(game, 4), 0);
    ASSERT_EQ(getsockname(game, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const int port = ntohs(a.sin_port);
    EXPECT_EQ(AnswerLine(Ask("startgame", "Split", "pw", port, "127.0.0.5"), "reachable"), "reachable=unknown");
    EXPECT_EQ(AnswerLine(Ask("startgame", "Split", "pw", port, "::1"), "reachable"), "reachable=unknown");
    // The checks go beside the requests: the host asks again until they are in.
    auto reachOnceChecked = [&](const std::string& from, const std::string& expected) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while ((line = AnswerLine(Ask("startgame", "Split", "pw", port, from), "reachable")) != expected &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return line;
    };
    EXPECT_EQ(reachOnceChecked("127.0.0.5", "reachable=yes"), "reachable=yes");
    EXPECT_EQ(reachOnceChecked("::1", "reachable=no refused"), "reachable=no refused");
    EXPECT_EQ(RawGet(service_->Port(), "cmd=listgames&game=Detonaut", "127.0.0.9").Text(),
              "games\nSplit\t0\topen\tyes\n");
    EXPECT_EQ(RawGet(service_->Port(), "cmd=listgames&game=Detonaut", "::1").Text(), "games\nSplit\t0\topen\tno\n");
    close(game);
}

// A game's addresses as the list keeps them, each with its own life, and
// the bound of games per address counting every address of a game (an
// IPv6 one by its /64).
TEST_F(ListTest, AGamesAddressesLiveOnTheirOwnAndEachCountsForItsAddress) {
    StopService();
    limits_.maxGamesPerAddress = 2;
    StartService();
    GameServer::ReachLimits off;
    off.waitMs = 0;
    GameServer::GameService direct(
        service_->List(), [this] { return clock_.load(); }, off);
    auto ask = [&](const std::string& cmd, const std::string& name, const std::string& pass, const std::string& from) {
        GameServer::Parameters p = {{"cmd", cmd}, {"game", "Detonaut"}, {"name", name}, {"port", "4711"}};
        if (!pass.empty()) p.push_back({"pass", pass});
        return direct.Handle(p, from);
    };
    auto joinText = [&](const std::string& name, const std::string& from) {
        return BraceText(ask("joingame", name, "", from).body);
    };
    ASSERT_EQ(BraceText(ask("startgame", "A", "pw", "203.0.113.7").body), "master");
    ASSERT_EQ(BraceText(ask("startgame", "A", "pw", "2001:db8::5").body), "master");
    ASSERT_EQ(BraceText(ask("startgame", "B", "pw", "2001:db8::5").body), "master");
    // 2001:db8::5 holds two games now, one of them as a second address; an
    // IPv6 address counts by its /64, which its household holds whole.
    GameServer::Answer full = ask("startgame", "C", "pw", "2001:db8::5");
    EXPECT_EQ(full.status, 503) << full.body;
    EXPECT_EQ(ask("startgame", "C", "pw", "2001:db8::99").status, 503);
    EXPECT_EQ(BraceText(ask("startgame", "C", "pw", "2001:db8:1::5").body), "master");
    ASSERT_EQ(BraceText(ask("startgame", "D", "pw", "198.51.100.1").body), "master");
    full = ask("startgame", "D", "pw", "2001:db8::5");
    EXPECT_EQ(full.status, 503) << full.body;
    EXPECT_EQ(joinText("D", "2001:db8::9"), "198.51.100.1");
    // Another IPv6 address while the game's is live: another host.
    EXPECT_EQ(ask("startgame", "A", "pw", "2001:db8::6").status, 409);
    // Only its IPv4 address is renewed: its IPv6 one runs out, the game stays.
    clock_ += kExpiry - 1;
    ASSERT_EQ(BraceText(ask("startgame", "A", "pw", "203.0.113.7").body), "master");
    EXPECT_EQ(joinText("A", "2001:db8::9"), "2001:db8::5");
    clock_ += 1;
    EXPECT_EQ(joinText("A", "2001:db8::9"), "203.0.113.7");
    EXPECT_EQ(ask("endgame", "A", "pw", "2001:db8::5").status, 403) << "an address the game no longer has";
    // The host's new IPv6 address takes the place of the old one.
    ASSERT_EQ(BraceText(ask("startgame", "A", "pw", "2001:db8::6").body), "master");
    EXPECT_EQ(joinText("A", "2001:db8::9"), "2001:db8::6");
    EXPECT_EQ(joinText("A", "192.0.2.1"), "203.0.113.7");
    // Neither renewed: gone, and its name free.
    clock_ += kExpiry;
    EXPECT_EQ(ask("joingame", "A", "", "192.0.2.1").status, 404);
    EXPECT_EQ(service_->List().LiveGames(clock_), 0);
    EXPECT_EQ(BraceText(ask("startgame", "A", "other", "2001:db8::7").body), "master");
}

// The relay takes its host only from the address its token was given for:
// with the relay's address of one family, that is the game's address of
// that family, whichever family asks for the relay.
TEST_F(ListTest, TheRelaysTokenIsForTheGamesAddressOfTheRelaysFamily) {
    GameServer::RelayLimits relayLimits;
    relayLimits.controlPort = 0;
    GameServer::Relay relay(relayLimits);
    GameServer::ReachLimits off;
    off.waitMs = 0;
    GameServer::GameService direct(
        service_->List(), [this] { return clock_.load(); }, off, &relay, "203.0.113.50");
    auto start = [&](const std::string& from, bool askRelay) {
        GameServer::Parameters p = {
            {"cmd", "startgame"}, {"game", "Detonaut"}, {"name", "Far"}, {"port", "4711"}, {"pass", "pw"}};
        if (askRelay) p.push_back({"relay", "1"});
        return direct.Handle(p, from);
    };
    // Over IPv6 before the host's IPv4 address is known: no token yet.
    GameServer::Answer first = start("2001:db8::5", true);
    EXPECT_EQ(BraceText(first.body), "master");
    EXPECT_EQ(first.body.find("\nrelay="), std::string::npos) << first.body;
    ASSERT_EQ(BraceText(start("203.0.113.7", false).body), "master");
    const std::string overSix = AnswerLine(Reply{200, start("2001:db8::5", true).body}, "relay");
    const std::string overFour = AnswerLine(Reply{200, start("203.0.113.7", true).body}, "relay");
    EXPECT_EQ(overSix.rfind("relay=203.0.113.50 ", 0), 0u) << overSix;
    EXPECT_EQ(overSix, overFour) << "one token, for the IPv4 address";
}

TEST_F(ListTest, TheListOfGamesIsBounded) {
    StopService();
    limits_.maxGamesPerAddress = 1000;
    StartService();
    constexpr int kMany = GameServer::kMaxListedGames + 5;
    for (int i = 0; i < kMany; ++i) {
        GameServer::StartRequest request;
        request.product = "Detonaut";
        request.name = "game " + std::to_string(1000 + i);
        request.password = "pw";
        request.address = "127.0.0.1";
        request.port = 4711;
        request.players = 1 + i % 9;
        ASSERT_EQ(service_->List().Start(request, clock_), GameServer::StartResult::Taken) << i;
    }
    const std::string text = Get("cmd=listgames&game=Detonaut").Text();
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 1u + GameServer::kMaxListedGames) << "the marker and the games";
    EXPECT_EQ(text.rfind("games\ngame 1000\t1\topen\tunknown\n", 0), 0u) << text.substr(0, 80);
}

// A list file of the version that knew nothing of lobbies keeps its games.
TEST_F(ListTest, AListOfTheVersionBeforeIsTakenOnWithItsGames) {
    StopService();
    std::remove(database_.c_str());
    GameServer::PasswordHash hash;
    ASSERT_TRUE(GameServer::MakePasswordHash("old-pw", &hash));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL;"
                               "CREATE TABLE games (product TEXT NOT NULL, name_key TEXT NOT NULL, name TEXT NOT NULL,"
                               " address TEXT NOT NULL, port INTEGER NOT NULL, salt BLOB NOT NULL, hash BLOB NOT NULL,"
                               " iterations INTEGER NOT NULL, expires INTEGER NOT NULL,"
                               " PRIMARY KEY (product, name_key));"
                               "CREATE INDEX games_expires ON games (expires);"
                               "CREATE INDEX games_address ON games (address, expires);"
                               "PRAGMA user_version=1;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "INSERT INTO games VALUES ('Detonaut', 'old game', 'Old Game', '127.0.0.8',"
                                     " 4800, ?1, ?2, ?3, ?4)",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_blob(s, 1, hash.salt.data(), static_cast<int>(hash.salt.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 2, hash.hash.data(), static_cast<int>(hash.hash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, hash.iterations);
        sqlite3_bind_int64(s, 4, clock_ + kExpiry);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    StartService();
    ExpectListed("Old Game", "127.0.0.8", 4800);
    EXPECT_EQ(Get("cmd=listgames&game=Detonaut").Text(), "games\nOld Game\t0\topen\tunknown\n");
    EXPECT_EQ(Start("Old Game", "wrong", 4800, "127.0.0.8").status, 403);
    ASSERT_EQ(RawGet(service_->Port(), "cmd=startgame&game=Detonaut&name=Old%20Game&port=4800&pass=old-pw&players=2",
                     "127.0.0.8")
                  .Text(),
              "master");
    EXPECT_EQ(OnceChecked("cmd=listgames&game=Detonaut", "games\nOld Game\t2\topen\tno\n"),
              "games\nOld Game\t2\topen\tno\n");
    // Opened again, it is a list of this version; what a check found is known again after the next announcement.
    StopService();
    StartService();
    EXPECT_EQ(Get("cmd=listgames&game=Detonaut").Text(), "games\nOld Game\t2\topen\tunknown\n");
}

// A list file of the version that knew only IPv4 addresses keeps its games,
// and its hosts may add their IPv6 addresses.
TEST_F(ListTest, AListOfIPv4AddressesAloneIsTakenOnWithItsGames) {
    StopService();
    std::remove(database_.c_str());
    GameServer::PasswordHash hash;
    ASSERT_TRUE(GameServer::MakePasswordHash("old-pw", &hash));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL;"
                               "CREATE TABLE games (product TEXT NOT NULL, name_key TEXT NOT NULL, name TEXT NOT NULL,"
                               " address TEXT NOT NULL, port INTEGER NOT NULL, salt BLOB NOT NULL, hash BLOB NOT NULL,"
                               " iterations INTEGER NOT NULL, expires INTEGER NOT NULL,"
                               " players INTEGER NOT NULL DEFAULT 0, state INTEGER NOT NULL DEFAULT 0,"
                               " PRIMARY KEY (product, name_key));"
                               "CREATE INDEX games_expires ON games (expires);"
                               "CREATE INDEX games_address ON games (address, expires);"
                               "PRAGMA user_version=2;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "INSERT INTO games VALUES ('Detonaut', 'old game', 'Old Game', '127.0.0.8',"
                                     " 4800, ?1, ?2, ?3, ?4, 3, 1)",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_blob(s, 1, hash.salt.data(), static_cast<int>(hash.salt.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 2, hash.hash.data(), static_cast<int>(hash.hash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, hash.iterations);
        sqlite3_bind_int64(s, 4, clock_ + kExpiry);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    StartService();
    ExpectListed("Old Game", "127.0.0.8", 4800);
    EXPECT_EQ(Get("cmd=listgames&game=Detonaut").Text(), "games\nOld Game\t3\tfull\tunknown\n");
    GameServer::ReachLimits off;
    off.waitMs = 0;
    GameServer::GameService direct(
        service_->List(), [this] { return clock_.load(); }, off);
    auto ask = [&](const std::string& cmd, const std::string& pass, const std::string& from) {
        return direct.Handle(
            {{"cmd", cmd}, {"game", "Detonaut"}, {"name", "Old Game"}, {"port", "4900"}, {"pass", pass}}, from);
    };
    EXPECT_EQ(ask("startgame", "wrong", "2001:db8::5").status, 403);
    EXPECT_EQ(BraceText(ask("joingame", "", "2001:db8::9").body), "127.0.0.8");
    ASSERT_EQ(BraceText(ask("startgame", "old-pw", "2001:db8::5").body), "master");
    EXPECT_EQ(ask("joingame", "", "2001:db8::9").body, "{2001:db8::5}\nport=4900\n");
    ExpectListed("Old Game", "127.0.0.8", 4800);
    // Opened again, it is a list of this version, with both addresses.
    StopService();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(database_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s, 0), 3);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    StartService();
    ExpectListed("Old Game", "127.0.0.8", 4800);
    GameServer::GameService again(
        service_->List(), [this] { return clock_.load(); }, off);
    EXPECT_EQ(again.Handle({{"cmd", "joingame"}, {"game", "Detonaut"}, {"name", "Old Game"}}, "2001:db8::9").body,
              "{2001:db8::5}\nport=4900\n");
}

TEST_F(ListTest, TheListSurvivesARestartWithOnlyHashesOfPasswords) {
    const std::string secret = "correct horse battery staple";
    ASSERT_EQ(Start("One", secret, 4711, "127.0.0.2").Text(), "master");
    ASSERT_EQ(Start("Two", secret, 4712, "127.0.0.3").Text(), "master");
    ASSERT_EQ(Start("Three", "other", 4713, "127.0.0.4").Text(), "master");
    StopService();

    EXPECT_EQ(ReadFile(database_).find(secret), std::string::npos);
    EXPECT_EQ(ReadFile(database_ + "-wal").find(secret), std::string::npos);
    // Same password, different salts: the stored hashes differ.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(DISTINCT hash), COUNT(DISTINCT salt), COUNT(*) FROM games", -1, &s,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 3);
    EXPECT_EQ(sqlite3_column_int(s, 1), 3);
    EXPECT_EQ(sqlite3_column_int(s, 2), 3);
    sqlite3_finalize(s);
    sqlite3_close(db);

    clock_ += 10;
    StartService();
    ExpectListed("One", "127.0.0.2", 4711);
    ExpectListed("Two", "127.0.0.3", 4712);
    ExpectListed("Three", "127.0.0.4", 4713);
    EXPECT_EQ(Start("One", "wrong", 4711, "127.0.0.2").status, 403);
    EXPECT_EQ(Start("One", secret, 4711, "127.0.0.2").Text(), "master");
    EXPECT_EQ(Start("Two", secret, 4711, "127.0.0.2").status, 409);
    EXPECT_EQ(service_->List().LiveGames(clock_), 3);

    // Expiry counts across a restart too.
    StopService();
    clock_ += kExpiry;
    StartService();
    ExpectUnknown("Two");
    EXPECT_EQ(service_->List().LiveGames(clock_), 0);
}

TEST_F(ListTest, AFileThatIsNotAListIsRefusedAndLeftAlone) {
    StopService();
    // Another program's SQLite file, made by SQLite itself.
    auto database = [](const char* sql) {
        return [sql](const std::string& path) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_close(db);
        };
    };
    auto bytes = [](std::string content) {
        return [content](const std::string& path) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << content;
        };
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    } const cases[] = {
        {"text", bytes("these are my notes, not a database\n")},
        {"damaged header", bytes(std::string("SQLite format 3\0", 16) + std::string(4080, '\x7f'))},
        {"an empty file", bytes("")},
        {"another program's database", database("CREATE TABLE notes (day TEXT, text TEXT);"
                                                "INSERT INTO notes VALUES ('monday', 'milk');")},
        {"another program's database in WAL mode",
         database("PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);")},
        {"a games table of another shape", database("CREATE TABLE games (id INTEGER, title TEXT);"
                                                    "PRAGMA user_version=1;")},
        {"a games table of another shape, version 2", database("CREATE TABLE games (id INTEGER, title TEXT);"
                                                               "PRAGMA user_version=2;")},
        {"a games table of another shape, version 3", database("CREATE TABLE games (id INTEGER, title TEXT);"
                                                               "PRAGMA user_version=3;")},
        {"a list of a later version", database("CREATE TABLE games (id INTEGER, title TEXT);"
                                               "PRAGMA user_version=4;")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(database_.c_str());
        ASSERT_NO_FATAL_FAILURE(c.make(database_));
        const std::string before = ReadFile(database_);
        GameServer::GameList list;
        std::string error;
        EXPECT_FALSE(list.Open(database_, &error));
        EXPECT_NE(error.find(database_), std::string::npos) << error;
        EXPECT_EQ(ReadFile(database_), before) << "left byte for byte";
        EXPECT_FALSE(std::filesystem::exists(database_ + "-wal"));
        EXPECT_FALSE(std::filesystem::exists(database_ + "-shm"));
    }
    // A file that does not exist is made, and opened again as the list it is.
    std::remove(database_.c_str());
    {
        GameServer::GameList list;
        std::string error;
        ASSERT_TRUE(list.Open(database_, &error)) << error;
    }
    GameServer::GameList again;
    std::string error;
    EXPECT_TRUE(again.Open(database_, &error)) << error;
}

TEST_F(ListTest, ManyGamesAreBoundedPerAddressAndInAll) {
    StopService();
    limits_.maxGames = 42;
    limits_.maxGamesPerAddress = 10;
    StartService();
    for (int host = 0; host < 4; ++host) {
        const std::string address = "127.0.1." + std::to_string(host + 1);
        for (int g = 0; g < 10; ++g) {
            ASSERT_EQ(Start("game " + std::to_string(host) + "-" + std::to_string(g), "pw", 4711, address).Text(),
                      "master");
        }
        Reply over = Start("one too many " + std::to_string(host), "pw", 4711, address);
        EXPECT_EQ(over.status, 503);
        EXPECT_NE(over.body.find("this address"), std::string::npos) << over.body;
    }
    EXPECT_EQ(Start("n1", "pw", 4711, "127.0.2.1").Text(), "master");
    EXPECT_EQ(Start("n2", "pw", 4711, "127.0.2.2").Text(), "master");
    Reply full = Start("newcomer", "pw", 4711, "127.0.2.1");
    EXPECT_EQ(full.status, 503);
    EXPECT_NE(full.body.find("full"), std::string::npos) << full.body;
    // A full list still renews its own games and answers joins.
    EXPECT_EQ(Start("game 2-5", "pw", 4800, "127.0.1.3").Text(), "master");
    ExpectListed("game 2-5", "127.0.1.3", 4800);
    ExpectListed("game 0-0", "127.0.1.1", 4711);
    EXPECT_EQ(service_->List().LiveGames(clock_), 42);
    // Expired games make room.
    clock_ += kExpiry;
    EXPECT_EQ(Start("newcomer", "pw", 4711, "127.0.2.1").Text(), "master");
    EXPECT_EQ(service_->List().LiveGames(clock_), 1);
}

TEST_F(ListTest, HostsRacingForOneNameLeaveOneWinner) {
    constexpr int kHosts = 8;
    std::vector<Reply> replies(kHosts);
    std::vector<std::thread> threads;
    for (int h = 0; h < kHosts; ++h) {
        threads.emplace_back([this, h, &replies] {
            replies[h] = Start("Contested", "pw" + std::to_string(h), 4711 + h, "127.0.3." + std::to_string(h + 1));
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    int winner = -1;
    for (int h = 0; h < kHosts; ++h) {
        if (replies[h].status == 200) {
            EXPECT_EQ(winner, -1) << "two hosts took the name";
            winner = h;
            EXPECT_EQ(replies[h].Text(), "master");
        } else {
            EXPECT_EQ(replies[h].status, 409) << replies[h].body;
        }
    }
    ASSERT_NE(winner, -1);
    ExpectListed("Contested", "127.0.3." + std::to_string(winner + 1), 4711 + winner);
}

// Requests that are malformed, oversized or hostile: each gets a plain
// refusal whose braces are empty (so no game reads an address or "master"
// from it), and the game listed before is untouched afterwards.
TEST_F(ListTest, MalformedRequestsAreRefusedAndGoodDataStays) {
    // Some of the requests never end: the service gives up on them after its
    // wait for a slow client, shortened here so that each takes a second.
    timeoutMs_ = 1000;
    StartService();
    ASSERT_EQ(Start("Keeper", "keep", 4711, "127.0.0.5").Text(), "master");
    const std::string good = "cmd=startgame&game=Detonaut&pass=p&";
    struct Case {
        const char* what;
        std::string query;
        int status;
    } const cases[] = {
        {"nothing", "", 400},
        {"no cmd", "game=Detonaut&name=x&port=4711", 400},
        {"unknown cmd", "cmd=dropgame&name=Keeper&port=4711", 400},
        {"cmd twice", "cmd=joingame&cmd=startgame&name=Keeper&port=4711", 400},
        {"no name", good + "port=4711", 400},
        {"empty name", good + "name=&port=4711", 400},
        {"name too long", good + "name=" + std::string(65, 'n') + "&port=4711", 400},
        {"name twice", good + "name=Keeper&name=Mine&port=4711", 400},
        {"control byte in name", good + "name=Kee%01per&port=4711", 400},
        {"nul in name", good + "name=Keeper%00&port=4711", 400},
        {"delete in name", good + "name=%7F&port=4711", 400},
        {"line break in name", good + "name=a%0D%0Ab&port=4711", 400},
        {"bytes that are not UTF-8 in name", good + "name=%ff%fe%c0%80&port=4711", 400},
        {"overlong slash in name", good + "name=a%c0%afb&port=4711", 400},
        {"cut UTF-8 sequence in name", good + "name=J%c3&port=4711", 400},
        {"lone continuation byte in name", good + "name=%80abc&port=4711", 400},
        {"surrogate in name", good + "name=%ed%a0%80&port=4711", 400},
        {"code point above U%2B10FFFF in name", good + "name=%f4%90%80%80&port=4711", 400},
        {"C1 control in name", good + "name=a%c2%85b&port=4711", 400},
        {"no port", good + "name=x", 400},
        {"empty port", good + "name=x&port=", 400},
        {"port 0", good + "name=x&port=0", 400},
        {"port 65536", good + "name=x&port=65536", 400},
        {"negative port", good + "name=x&port=-1", 400},
        {"signed port", good + "name=x&port=+80", 400},
        {"port with letters", good + "name=x&port=12a", 400},
        {"huge port", good + "name=x&port=99999999999999999999", 400},
        {"join with bad port", "cmd=joingame&name=Keeper&port=abc", 400},
        {"password too long", "cmd=startgame&name=x&port=1&pass=" + std::string(65, 'p'), 400},
        {"product too long", "cmd=startgame&name=x&port=1&pass=p&game=" + std::string(33, 'g'), 400},
        {"too many parameters", good + "name=x&port=1&a=1&b=1&c=1&d=1&e=1&f=1&g=1&h=1&i=1&j=1&k=1&l=1", 400},
        {"players with letters", good + "name=x&port=1&players=3a", 400},
        {"players below zero", good + "name=x&port=1&players=-1", 400},
        {"more players than a lobby holds", good + "name=x&port=1&players=256", 400},
        {"players twice", good + "name=x&port=1&players=1&players=2", 400},
        {"an unknown state", good + "name=x&port=1&state=closed", 400},
        {"an empty state", good + "name=x&port=1&state=", 400},
        {"a listing of a product too long", "cmd=listgames&game=" + std::string(33, 'g'), 400},
        {"request too long", good + "name=x&port=1&junk=" + std::string(4100, 'j'), 414},
        {"request above the HTTP bound", good + "name=x&port=1&junk=" + std::string(9000, 'j'), 414},
        {"hijack from another host", "cmd=startgame&game=Detonaut&name=KEEPER&port=1&pass=keep", 409},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = RawGet(service_->Port(), c.query);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(r.Text(), "") << r.body;
        EXPECT_EQ(r.body.rfind("{}error: ", 0), 0u) << r.body;
        ExpectListed("Keeper", "127.0.0.5", 4711);
    }

    const std::string join = "GET /orvelgameserver.php?cmd=joingame&name=Keeper HTTP/1.1\r\nHost: l\r\n";
    struct RawCase {
        const char* what;
        std::string bytes;
        int status;  // 0: the server may also just close the connection
    } const raw[] = {
        {"garbage line", "garbage\r\n\r\n", 0},
        {"HTTP/0.9", "GET /\r\n\r\n", 400},
        {"half a request", "GET /orvelgameserver.php?cmd=joingame&na", 0},
        {"huge POST",
         "POST /orvelgameserver.php HTTP/1.1\r\nHost: l\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000000, 'x'),
         413},
        // The library reads no body for a GET: the answer is the query's.
        {"GET with a big body", join + "Content-Length: 10000\r\n\r\n" + std::string(10000, 'b'), 0},
        {"absurd length", join + "Content-Length: 99999999999999999999999\r\n\r\n", 0},
        {"huge chunk", join + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\n" + std::string(5000, 'c'), 0},
        {"small POST",
         "POST /?cmd=startgame&name=Keeper&port=1&pass=x HTTP/1.1\r\nHost: l\r\nContent-Length: 0\r\n\r\n", 405},
        {"header line too long", join + "X-Long: " + std::string(10000, 'h') + "\r\n\r\n", 0},
    };
    for (const RawCase& c : raw) {
        SCOPED_TRACE(c.what);
        Reply r = RawExchange(service_->Port(), c.bytes);
        if (c.status != 0) {
            EXPECT_EQ(r.status, c.status) << r.body;
        }
        EXPECT_TRUE(r.status == 0 || r.status >= 400) << r.status;
        // What the HTTP layer refuses itself may come with its own page; it
        // never answers the request (no "master", no host's address).
        EXPECT_EQ(r.Text().find("master"), std::string::npos) << r.body;
        EXPECT_EQ(r.Text().find("127.0.0.5"), std::string::npos) << r.body;
        ExpectListed("Keeper", "127.0.0.5", 4711);
    }

    // Random requests made of the real keys and hostile values: every answer
    // is either a refusal or a well-formed one, and Keeper stays.
    std::mt19937 random(1234);
    const char* const keys[] = {"cmd", "game", "name", "port", "pass", "x", "", "%", "cmd%00"};
    const std::string values[] = {"startgame", "joingame", "Keeper", "keeper", "Detonaut",           "4711", "0",   "",
                                  "%",         "%zz",      "%FF%FE", "%00",    std::string(70, 'v'), "a+b",  "%26", "=",
                                  "-5",        "65535",    "keep"};
    for (int i = 0; i < 300; ++i) {
        std::string query;
        int parts = static_cast<int>(random() % 7);
        for (int p = 0; p < parts; ++p) {
            if (p) {
                query += random() % 9 ? "&" : "&&";
            }
            query += keys[random() % std::size(keys)];
            if (random() % 8) {
                query += "=";
            }
            query += values[random() % std::size(values)];
        }
        Reply r = RawGet(service_->Port(), query, random() % 2 ? "127.0.0.1" : "127.0.0.5");
        ASSERT_NE(r.status, 0) << query;
        if (r.status == 200) {
            EXPECT_TRUE(r.Text() == "master" || r.Text() == "127.0.0.5" || r.Text() == "127.0.0.1") << query;
        } else {
            EXPECT_EQ(r.Text(), "") << query << " -> " << r.body;
        }
    }
    ExpectListed("Keeper", "127.0.0.5", 4711);
}

TEST_F(ListTest, IdleConnectionsHoldUpNobodyAndOneAddressCannotTakeThemAll) {
    // A thousand connections that never say anything, from twenty addresses:
    // the others' requests are still answered (each within the patience of
    // a minute; a server with a worker per connection would make them wait
    // for every idle one in turn). The process needs a file per connection
    // on both ends.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 4096 && files.rlim_max > files.rlim_cur) {
        files.rlim_cur = files.rlim_max < 4096 ? files.rlim_max : 4096;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < 2600) GTEST_SKIP() << "the process may open only " << files.rlim_cur << " files";
    std::vector<int> idle;
    for (int a = 0; a < 20; ++a)
        for (int i = 0; i < 50; ++i) {
            const int fd = ConnectFrom(service_->Port(), "127.0.2." + std::to_string(a + 1));
            ASSERT_GE(fd, 0);
            idle.push_back(fd);
        }
    // The server takes connections in when it gets to them: wait until it has them all.
    for (long spins = 0; spins < 100000000L && service_->OpenConnections() < idle.size(); ++spins)
        std::this_thread::yield();
    EXPECT_GE(service_->OpenConnections(), idle.size());
    ASSERT_EQ(Start("Busy", "pw", 4711, "127.0.0.9").status, 200);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Join("Busy").Text(), "127.0.0.9") << i;

    // One address holds at most its share: beyond it, its connections are closed unanswered.
    const std::string kJoinBusy = "cmd=joingame&game=Detonaut&name=Busy";
    std::vector<int> greedy;
    for (unsigned i = 0; i < GameServer::kMaxConnectionsPerAddress; ++i) {
        const int fd = ConnectFrom(service_->Port(), "127.0.3.1");
        ASSERT_GE(fd, 0);
        greedy.push_back(fd);
    }
    for (long spins = 0; spins < 100000000L && service_->OpenConnections() < idle.size() + greedy.size(); ++spins)
        std::this_thread::yield();
    ASSERT_GE(service_->OpenConnections(), idle.size() + greedy.size());
    EXPECT_EQ(RawGet(service_->Port(), kJoinBusy, "127.0.3.1").status, 0);
    EXPECT_EQ(Join("Busy").Text(), "127.0.0.9") << "other addresses are still served";
    for (int fd : greedy) close(fd);
    greedy.clear();
    // Once its connections are gone, the address is served again.
    Reply again;
    for (int tries = 0; tries < 600 && again.status != 200; ++tries) {
        again = RawGet(service_->Port(), kJoinBusy, "127.0.3.1");
        if (again.status != 200) std::this_thread::yield();
    }
    EXPECT_EQ(again.status, 200);
    for (int fd : idle) close(fd);
}

// Raises the limit of open files to `wanted` where the hard limit allows;
// the limit in force.
rlim_t RaiseFileLimit(rlim_t wanted) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < wanted && files.rlim_max > files.rlim_cur) {
        files.rlim_cur = files.rlim_max < wanted ? files.rlim_max : wanted;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    getrlimit(RLIMIT_NOFILE, &files);
    return files.rlim_cur;
}

TEST_F(ListTest, TricklingConnectionsFromManyAddressesCannotKeepARequestOut) {
    // Every connection the service takes, and more, from 65 addresses at
    // their cap each, every one holding half a request line. The time-out is
    // long, so closing late requests is not what lets the request in.
    StopService();
    timeoutMs_ = 60000;
    StartService();
    ASSERT_TRUE(service_->Ok());
    const unsigned kAddresses = 65;
    const unsigned total = kAddresses * GameServer::kMaxConnectionsPerAddress;
    ASSERT_GT(total, GameServer::kMaxConnections);
    // A file per connection on both ends, in this one process.
    const rlim_t files = RaiseFileLimit(2 * total + 256);
    if (files < 2 * total + 256) GTEST_SKIP() << "the process may open only " << files << " files";
    std::vector<int> trickling;
    for (unsigned a = 0; a < kAddresses; ++a)
        for (unsigned i = 0; i < GameServer::kMaxConnectionsPerAddress; ++i) {
            const int fd = ConnectFrom(service_->Port(), "127.0.4." + std::to_string(a + 1));
            ASSERT_GE(fd, 0) << a << "/" << i;
            ASSERT_EQ(send(fd, "GET /orvelgameserver.php?cmd=jo", 31, MSG_NOSIGNAL), 31);
            trickling.push_back(fd);
        }
    // The service has taken as many as it keeps.
    for (long spins = 0; spins < 100000000L && service_->OpenConnections() < GameServer::kMaxConnections; ++spins)
        std::this_thread::yield();
    ASSERT_GE(service_->OpenConnections(), GameServer::kMaxConnections);

    const auto start = std::chrono::steady_clock::now();
    const Reply r = RawGet(service_->Port(), "cmd=joingame&game=Detonaut&name=Nobody", "127.0.5.1");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 404) << r.body;
    // Answered while every trickling connection still stands (they would
    // hold a request out for the whole 60 s time-out); how long it took is
    // a figure for the log, not a limit a busy machine could miss.
    const long long waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    EXPECT_LT(waitedMs, timeoutMs_ / 2) << waitedMs << " ms";
    RecordProperty("answered_after_ms", std::to_string(waitedMs));
    // Room was made by closing connections that had waited longest: once
    // those are gone, no more are open than the service keeps.
    for (long spins = 0; spins < 100000000L && service_->OpenConnections() > GameServer::kMaxConnections; ++spins)
        std::this_thread::yield();
    EXPECT_LE(service_->OpenConnections(), GameServer::kMaxConnections);
    for (int fd : trickling) close(fd);
}

TEST_F(ListTest, ARequestThatTricklesInIsClosedWhenItTakesTooLong) {
    // Each byte comes well within the idle time-out (1 s), so only a limit
    // on the whole request's time closes it (at 2 s). Without one, all 600
    // bytes would go in.
    StopService();
    timeoutMs_ = 1000;
    StartService();
    ASSERT_TRUE(service_->Ok());
    const int fd = ConnectFrom(service_->Port(), "127.0.6.1");
    ASSERT_GE(fd, 0);
    const std::string line = "GET /orvelgameserver.php?cmd=joingame&game=Detonaut&name=" + std::string(600, 'x');
    size_t sent = 0;
    bool closed = false;
    while (!closed && sent < line.size()) {
        if (send(fd, line.data() + sent, 1, MSG_NOSIGNAL) != 1) {
            closed = true;
            break;
        }
        ++sent;
        // The pace of the trickle: a byte each 200 ms unless the service closes first.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char c;
            closed = recv(fd, &c, 1, 0) <= 0;
        }
    }
    EXPECT_TRUE(closed) << "all " << sent << " bytes were taken";
    close(fd);
    // Others are served as before.
    EXPECT_EQ(RawGet(service_->Port(), "cmd=joingame&game=Detonaut&name=Nobody", "127.0.6.1").status, 404);
}

}  // namespace
}  // namespace GameServerTest
