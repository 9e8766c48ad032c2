// Starting and joining through the game-server list, against small HTTP
// servers of the test: one that answers as the list would, one that takes
// the request and never answers. The list is asked beside the frame loop, so
// the tests poll the session as the frames would.
#include <memory>
#include <string>
#include <vector>

#include "NetGameSupport.h"
#include "engine/core/Settings.h"
#include "game/net/NetworkListing.h"
#include "support/ListServers.h"
#include "support/TestFiles.h"

using namespace NetGameTest;
using GAME::ListedGameInfo;
using GAME::NetworkGame;
using GAME::NetworkListing;
using listtest::HangingList;
using ListServer = listtest::AnsweringList;
using Family = Orvel::WebAccess::Family;

namespace {

// The list's address goes into the process-wide setting for one test.
class ListSetting {
public:
    explicit ListSetting(const std::string& base) { Set(base); }
    ~ListSetting() { Orvel::Settings::Instance().Set("gameserver", ""); }
    void Set(const std::string& base) { Orvel::Settings::Instance().Set("gameserver", base.c_str()); }
};

// A shorter wait for the list, for the tests that wait it out.
class ShortWebLimit {
public:
    ShortWebLimit() { Orvel::NetLimits::SetWebTimeoutMs(1000); }
    ~ShortWebLimit() { Orvel::NetLimits::SetWebTimeoutMs(0); }
};

// Polls an open on its way until the list's answer is in (as the menus do
// every frame); whether the session is then live.
bool Settle(NetworkGame& game) {
    EXPECT_TRUE(Until([&] { return !game.IsOpening(); }, [&] { game.PollListing(); }))
        << "the open still waits for the list";
    return game.IsActive();
}

// The requests the list server has answered, once at least `expected` have
// come: it counts a request after answering it, so the client may hold the
// answer a moment before the count shows it.
size_t RequestsAnswered(ListServer& server, size_t expected) {
    Until([&] { return server.Requests().size() >= expected; }, [] {});
    return server.Requests().size();
}

// Polls a host in the lobby until no request to the list is on its way.
void SettleListing(NetworkGame& host) {
    EXPECT_TRUE(Until([&] { return !Access::Listing(host).Busy(); }, [&] { host.KeepListed(0.0f); }))
        << "the list's request is still on its way";
}

// A machine of the test's own, with a global IPv6 address (of the
// documentation range) or without one.
Orvel::SocketAddress WithGlobalIPv6(uint16_t port) {
    Orvel::SocketAddress a;
    Orvel::SocketAddress::FromNumeric("2001:db8::7", port, a);
    return a;
}
Orvel::SocketAddress WithoutGlobalIPv6(uint16_t) { return Orvel::SocketAddress(); }

// A list's address by the name "localhost", which the web client finds at
// 127.0.0.1 (first) and ::1 both.
std::string ByLocalhost(const std::string& base) {
    const std::string numeric = "127.0.0.1";
    std::string named = base;
    named.replace(named.find(numeric), numeric.size(), "localhost");
    return named;
}

// A port free at the moment, for a host that announces its port before it listens.
uint16_t FreePort() {
    Orvel::Socket probe;
    return probe.Listen(0) ? probe.LocalPort() : 0;
}

// Polls a host until neither of its announcements is on its way.
void SettleBothListings(NetworkGame& host) {
    EXPECT_TRUE(Until([&] { return !Access::Listing(host).Busy() && !Access::ListingOther(host).Busy(); },
                      [&] { host.PollListing(); }))
        << "a request to the list is still on its way";
}

TEST(NetGameList, HostAnswersAndTheQuery) {
    using GAME::ListedReach;
    struct Case {
        const char* answer;
        bool opens;
        ListedReach reach;  // what the list says of reaching the game from outside
    } cases[] = {
        {"<p>{master}</p>\n", true, ListedReach::Unknown},
        {"{master}", true, ListedReach::Unknown},
        {"master", true, ListedReach::Unknown},
        {"{master}\nreachable=yes\n", true, ListedReach::Reachable},
        {"{master}\nreachable=no refused\n", true, ListedReach::Refused},
        {"{master}\nreachable=no no-answer\r\n", true, ListedReach::NoAnswer},
        {"{master}\nreachable=no unroutable", true, ListedReach::Unroutable},
        {"{master}\nreachable=yes please\n", true, ListedReach::Unknown},
        {"{master}\nreachable=unknown\n", true, ListedReach::Unknown},
        {"{reachable=yes}\n", false, ListedReach::Unknown},
        {"{ master}", false, ListedReach::Unknown},
        {"{}error: name taken by another host", false, ListedReach::Unknown},
        {"", false, ListedReach::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ListServer server(c.answer);
        ASSERT_TRUE(server.Ready());
        ListSetting setting(server.Base());
        Peer host;
        host.game.Open(true, 0, "Detonaut", "Ann & Bea's game", "s3cret", "Ann");
        EXPECT_EQ(Settle(host.game), c.opens);
        EXPECT_EQ(host.game.Status(), c.opens ? GAME::NetStatusNone : GAME::NetStatusCheckParameters);
        EXPECT_EQ(host.game.IsHost(), c.opens);
        EXPECT_EQ(host.game.ListedReachability(), c.reach);
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // Any free port (0) was taken before the list was asked: the list is
        // told that port, and a game the list refused listens no more.
        const uint16_t port = host.game.Port();
        EXPECT_NE(port, 0);
        EXPECT_EQ(Orvel::Socket().Connect("127.0.0.1", port, true), c.opens) << port;
        // Every value stays one value: blanks, "&" and quotes are encoded. The
        // lobby follows the classic parameters.
        EXPECT_EQ(requests[0],
                  "GET /orvelgameserver.php?cmd=startgame&game=Detonaut&name=Ann%20%26%20Bea%27s%20game&port=" +
                      std::to_string(port) + "&pass=s3cret&players=1&state=open HTTP/1.1");
    }
}

// A host of a list that answers as ours does (it says whether it reached
// the game) announces the game once more over the other family, and renews
// over both; a classic script hears one announcement, as ever. The list is
// reached by the name "localhost": over IPv4 first, so IPv6 follows where
// the machine has a global IPv6 address.
TEST(NetGameList, AHostOfOurListAnnouncesOverTheOtherFamilyToo) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    const struct {
        const char* what;
        const char* answer;
        bool globalIPv6;
        Family other;    // the family announced after the open's
        size_t perTurn;  // announcements at the open and at each renewal
    } cases[] = {
        {"our list, a global IPv6 address", "{master}\nreachable=unknown\n", true, Family::IPv6, 2},
        {"our list, no global IPv6 address", "{master}\nreachable=unknown\n", false, Family::Any, 1},
        {"a classic script", "{master}", true, Family::Any, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListServer server(c.answer);
        ASSERT_TRUE(server.Ready());
        ListSetting setting(ByLocalhost(server.Base()));
        Peer host;
        Access::FindGlobalIPv6(host.game, c.globalIPv6 ? &WithGlobalIPv6 : &WithoutGlobalIPv6);
        host.game.Open(true, FreePort(), "Detonaut", "Twice", "pw", "Ann");
        ASSERT_TRUE(Settle(host.game));
        SettleBothListings(host.game);
        EXPECT_EQ(host.game.ListedFamily(), Family::IPv4);
        EXPECT_EQ(host.game.OtherListedFamily(), c.other);
        ASSERT_EQ(RequestsAnswered(server, c.perTurn), c.perTurn);
        // The same announcement over each family.
        for (const std::string& request : server.Requests())
            EXPECT_EQ(request, "GET /orvelgameserver.php?cmd=startgame&game=Detonaut&name=Twice&port=" +
                                   std::to_string(host.game.Port()) + "&pass=pw&players=1&state=open HTTP/1.1");
        host.game.KeepListed(NetworkGame::kListingRenewSeconds);
        SettleBothListings(host.game);
        EXPECT_EQ(RequestsAnswered(server, 2 * c.perTurn), 2 * c.perTurn);
    }
}

#ifdef DETONAUT_GAMESERVER_PROGRAM
// What the list answers a join over one family: the host's address as
// text, or "refused" with the list's reason.
std::string JoinOver(Family family, const char* gameName) {
    NetworkListing join;
    join.SetFamily(family);
    if (!join.AskJoin(NetworkGame::kProductId, gameName, 4711)) return "not asked";
    if (!Until([&] { return join.Poll() != NetworkListing::Result::Waiting; }, [] {})) return "no answer";
    if (join.Poll() != NetworkListing::Result::Done || join.Addresses().empty())
        return join.Refused() ? "refused" : "failed";
    char text[Orvel::SocketAddress::kTextSize] = {};
    join.Addresses().front().Text(text);
    return text;
}

// A listed host on the project's list service (on "::", reached over
// loopback by both families) is listed by both of its addresses where it
// can be: a join over IPv4 gets the IPv4 one, a join over IPv6 the IPv6
// one; a host listed over IPv6 alone is refused to a join over IPv4.
TEST(NetGameList, AListedHostIsJoinedOverEachFamilyAtItsAddressOfThatFamily) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    fixtures::TempFolder dir("netgame-list");
    ASSERT_FALSE(dir.path.empty());
    listtest::ListServiceProgram service(DETONAUT_GAMESERVER_PROGRAM, dir.path, "::");
    ASSERT_GT(service.port, 0) << fixtures::ReadText(dir / "list-service.out");
    const std::string six = "http://[::1]:" + std::to_string(service.port) + "/orvelgameserver.php";
    const struct {
        const char* name;
        std::string base;
        bool globalIPv6;
        Family first, other;   // the families the host is listed by
        const char* overFour;  // what a join over IPv4 and over IPv6 is answered
        const char* overSix;
    } cases[] = {
        // clang-format off
        {"Both",    service.LocalhostBase(), true,  Family::IPv4, Family::IPv6, "127.0.0.1", "::1"},
        {"Four",    service.LocalhostBase(), false, Family::IPv4, Family::Any,  "127.0.0.1", "127.0.0.1"},
        // The list's address names it over IPv6 alone: the IPv4 announcement cannot go.
        {"Six",     six,                     true,  Family::IPv6, Family::Any,  "refused",   "::1"},
        // clang-format on
    };
    std::vector<std::unique_ptr<Peer>> hosts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListSetting setting(c.base);
        hosts.emplace_back(new Peer);
        NetworkGame& host = hosts.back()->game;
        Access::FindGlobalIPv6(host, c.globalIPv6 ? &WithGlobalIPv6 : &WithoutGlobalIPv6);
        host.Open(true, FreePort(), "Detonaut", c.name, "pw", "Ann");
        ASSERT_TRUE(Settle(host));
        SettleBothListings(host);
        EXPECT_TRUE(host.IsActive()) << "the other family's failure is no failure of the game";
        EXPECT_EQ(host.ListedFamily(), c.first);
        EXPECT_EQ(host.OtherListedFamily(), c.other);
        setting.Set(service.LocalhostBase());
        EXPECT_EQ(JoinOver(Family::IPv4, c.name), c.overFour);
        EXPECT_EQ(JoinOver(Family::IPv6, c.name), c.overSix);
    }
    // A host ends its game from the one family: gone for both.
    ListSetting setting(service.LocalhostBase());
    hosts.front()->game.Reset();
    EXPECT_TRUE(Until([&] { return !hosts.front()->game.EndingListed(); }, [&] { hosts.front()->game.PollListing(); }));
    EXPECT_EQ(JoinOver(Family::IPv4, "Both"), "refused");
    EXPECT_EQ(JoinOver(Family::IPv6, "Both"), "refused");
}
#endif

// A host that ends its listed game tells the list at once (a request of
// its own that outlives the session; a classic script's answer to it is no
// news). A game that was never listed ends without a word to the list.
TEST(NetGameList, AHostThatEndsItsListedGameTellsTheList) {
    ListServer server("{master}");
    ASSERT_TRUE(server.Ready());
    ListSetting setting(server.Base());
    Peer host;
    host.game.Open(true, 0, "Detonaut", "Over & out", "pw", "Ann");
    ASSERT_TRUE(Settle(host.game));
    const std::string port = std::to_string(host.game.Port());
    host.game.Reset();
    EXPECT_TRUE(host.game.EndingListed());
    EXPECT_TRUE(Until([&] { return !host.game.EndingListed(); }, [&] { host.game.PollListing(); }));
    ASSERT_EQ(RequestsAnswered(server, 2), 2u);
    EXPECT_EQ(server.Requests()[1], "GET /orvelgameserver.php?cmd=endgame&game=Detonaut&name=Over%20%26%20out&port=" +
                                        port + "&pass=pw HTTP/1.1");

    Peer unlisted;
    ASSERT_TRUE(unlisted.game.Open(true, 0, "Detonaut", "", "", "Bea"));
    unlisted.game.Reset();
    EXPECT_FALSE(unlisted.game.EndingListed());
    EXPECT_EQ(server.Requests().size(), 2u);
}

// The host renews its listing now and then, tells the list soon when its
// lobby changed (but not more often than kListingUpdateSeconds), and once
// when the joins close; then no more.
TEST(NetGameList, ListedHostRenewsAndTellsItsLobby) {
    ListServer server("{master}");
    ASSERT_TRUE(server.Ready());
    ListSetting setting(server.Base());
    Peer host;
    host.game.Open(true, 0, "Detonaut", "Renewed", "", "Ann");
    ASSERT_TRUE(Settle(host.game));
    const NetworkListing& listing = Access::Listing(host.game);
    host.game.KeepListed(NetworkGame::kListingRenewSeconds / 2);
    EXPECT_FALSE(listing.Busy());
    host.game.KeepListed(NetworkGame::kListingRenewSeconds / 2);
    EXPECT_TRUE(listing.Busy());
    SettleListing(host.game);
    ASSERT_EQ(RequestsAnswered(server, 2), 2u);
    EXPECT_NE(server.Requests()[1].find("cmd=startgame&game=Detonaut&name=Renewed&port="), std::string::npos);
    EXPECT_NE(server.Requests()[1].find("&players=1&state=open "), std::string::npos) << server.Requests()[1];
    EXPECT_EQ(server.Requests()[1].find("pass="), std::string::npos);  // no password, no "pass"

    // A client comes: the list hears of it, but not sooner than
    // kListingUpdateSeconds after the last announcement.
    Peer client;
    ASSERT_TRUE(client.game.Open(false, host.game.Port(), "Detonaut", "127.0.0.1", "", "Bea"));
    ASSERT_TRUE(Connect(client.game, &host.game));
    client.game.Flush();  // the hello, which makes the connection a client
    ASSERT_TRUE(Until([&] { return host.game.ClientCount() == 1; },
                      [&] { host.game.AcceptClients(NetworkGame::kMaxClients); }));
    host.game.KeepListed(NetworkGame::kListingUpdateSeconds / 2);
    EXPECT_FALSE(listing.Busy());
    host.game.KeepListed(NetworkGame::kListingUpdateSeconds / 2);
    EXPECT_TRUE(listing.Busy());
    SettleListing(host.game);
    ASSERT_EQ(RequestsAnswered(server, 3), 3u);
    EXPECT_NE(server.Requests()[2].find("&players=2&state=open "), std::string::npos) << server.Requests()[2];
    // Nothing changed: nothing to tell until the renewal is due.
    host.game.KeepListed(NetworkGame::kListingUpdateSeconds);
    EXPECT_FALSE(listing.Busy());

    // The joins close (the slot selection): the list hears it at once, once.
    host.game.CloseListening();
    host.game.PollListing();
    EXPECT_TRUE(listing.Busy());
    SettleListing(host.game);
    ASSERT_EQ(RequestsAnswered(server, 4), 4u);
    EXPECT_NE(server.Requests()[3].find("&players=2&state=running "), std::string::npos) << server.Requests()[3];
    host.game.KeepListed(NetworkGame::kListingRenewSeconds * 2);
    host.game.PollListing();
    EXPECT_FALSE(listing.Busy());
    EXPECT_EQ(server.Requests().size(), 4u);
    // Back in the lobby after the match: open again, said at once.
    ASSERT_TRUE(host.game.ReopenListening());
    host.game.KeepListed(0.0f);
    EXPECT_TRUE(listing.Busy());
    SettleListing(host.game);
    ASSERT_EQ(RequestsAnswered(server, 5), 5u);
    EXPECT_NE(server.Requests()[4].find("&players=2&state=open "), std::string::npos) << server.Requests()[4];
}

TEST(NetGameList, AFullLobbyIsListedAsFull) {
    ListServer server("{master}");
    ASSERT_TRUE(server.Ready());
    ListSetting setting(server.Base());
    Peer host;
    host.game.Open(true, 0, "Detonaut", "Crowded", "", "Ann");
    ASSERT_TRUE(Settle(host.game));
    std::vector<std::unique_ptr<Peer>> guests;
    for (int i = 0; i < NetworkGame::kMaxClients; ++i) {
        guests.emplace_back(new Peer);
        ASSERT_TRUE(guests.back()->game.Open(false, host.game.Port(), "Detonaut", "127.0.0.1", "", "Guest"));
        ASSERT_TRUE(Connect(guests.back()->game, &host.game));
        guests.back()->game.Flush();  // the hello
        ASSERT_TRUE(Until([&] { return host.game.ClientCount() == guests.size(); },
                          [&] { host.game.AcceptClients(NetworkGame::kMaxClients); }));
    }
    host.game.KeepListed(NetworkGame::kListingUpdateSeconds);
    SettleListing(host.game);
    ASSERT_EQ(RequestsAnswered(server, 2), 2u);
    EXPECT_NE(server.Requests()[1].find("&players=10&state=full "), std::string::npos) << server.Requests()[1];
}

TEST(NetGameList, ClientFindsTheHostByName) {
    Peer host;
    ASSERT_TRUE(host.game.Open(true, 0, "Detonaut", "", "", "Hoster"));
    const std::string hostPort = std::to_string(host.game.Port());
    struct Case {
        std::string gameName;
        std::string answer;
        bool asksList;
        bool joins;
        bool overIPv6 = false;
        bool fieldPortWrong = false;  // only the list's "port=" line leads to the host
    } cases[] = {
        {"Friday", "{127.0.0.1}\nport=" + hostPort + "\n", true, true, false, true},
        {"Friday", "{127.0.0.1}\r\nport=" + hostPort + "\r\n", true, true, false, true},
        {"Friday", "{127.0.0.1}\nport=99999\n", true, true},  // no port: the field's
        {"Friday", "{127.0.0.1}\nport=0\n", true, true},
        {"Friday", "{127.0.0.1 port=1}", true, false},
        {"Friday", "{::1}", true, true, true},
        {"Friday", "{[::1]}", true, true, true},
        {"Friday", "{[::1]:1}", true, false},                    // the list names no port in the braces
        {"[::1]:" + hostPort, "{10.0.0.1}", false, true, true},  // that port, not the field's
        {"127.0.0.1:" + hostPort, "{10.0.0.1}", false, true},
        {" ::1 ", "{10.0.0.1}", false, true, true},
        {"Fun: [night]", "{127.0.0.1}", true, true},  // not an address: a name
        {"Friday", "{ 127.000.0.001 }", true, true},  // written as the socket reads it
        {"Friday", "{localhost}", true, true},        // a host name, looked up beside the frames
        {"300.1.1.1", "{127.0.0.1}", true, true},     // not an address: a name
        {"1.2.3.4x", "{127.0.0.1}", true, true},      // nor this
        {"Friday", "{}error: no such game", true, false},
        {"Friday", "{" + std::string(300, 'a') + "}", true, false},
        {"Friday", "{no-such-host.invalid}", true, false},
        {"Friday", "{host/../path}", true, false},  // not a host name: never looked up
        {"127.0.0.1", "{10.0.0.1}", false, true},   // an address: no list
        {" 127.0.0.1 ", "{10.0.0.1}", false, true},
    };
    const bool six = HasIPv6Loopback();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameName + (": " + c.answer));
        if (c.overIPv6 && !six) continue;  // no IPv6 loopback on this machine
        ListServer server(c.answer);
        ASSERT_TRUE(server.Ready());
        ListSetting setting(server.Base());
        Peer client;
        // A port given with the address is the one: the field's is wrong then.
        const bool portGiven = c.fieldPortWrong || c.gameName.find(':' + hostPort) != std::string::npos;
        client.game.Open(false, portGiven ? 1 : host.game.Port(), "Detonaut", c.gameName.c_str(), "", "Bea");
        EXPECT_EQ(Settle(client.game), c.joins);
        const std::vector<std::string> requests = server.Requests();
        EXPECT_EQ(requests.size(), c.asksList ? 1u : 0u);
        if (c.asksList && !requests.empty()) {
            EXPECT_NE(requests[0].find("cmd=joingame&game=Detonaut&name="), std::string::npos);
            EXPECT_EQ(requests[0].find("pass="), std::string::npos);
            EXPECT_EQ(requests[0].find("players="), std::string::npos);
        }
        if (!client.game.IsActive()) {
            EXPECT_EQ(client.game.Status(), GAME::NetStatusCheckParameters);
            continue;
        }
        Connect(client.game, &host.game);
        host.game.AcceptClients(9);
        client.game.Reset();
        host.game.ReceiveAll();
    }
}

TEST(NetGameList, UnreachableListFailsTheStart) {
    uint16_t port = 0;
    {
        Orvel::Socket probe;
        ASSERT_TRUE(probe.Listen(0));
        port = probe.LocalPort();
    }
    ListSetting setting("http://127.0.0.1:" + std::to_string(port) + "/orvelgameserver.php");
    Peer host;
    host.game.Open(true, 0, "Detonaut", "Somewhere", "x", "Ann");
    EXPECT_FALSE(Settle(host.game));
    EXPECT_EQ(host.game.Status(), GAME::NetStatusCheckParameters);
    EXPECT_FALSE(host.game.IsActive());
    // Empty "gameserver": the built-in address.
    Orvel::Settings::Instance().Set("gameserver", "");
    Orvel::StringDynA base;
    NetworkGame::ServerBase(base);
    EXPECT_TRUE(base.StartsWith("http://"));
    Orvel::Settings::Instance().Set("gameserver", "http://list.example/x.php");
    NetworkGame::ServerBase(base);
    EXPECT_STREQ(base.CStr(), "http://list.example/x.php");
}

// A list that takes the request and never answers holds no frame: the open
// waits while every poll comes back, leaving drops the request at once, and
// the list's time-out ends it by itself.
TEST(NetGameList, AListThatNeverAnswersHoldsNoFrame) {
    HangingList server;
    ASSERT_TRUE(server.Ready());
    ListSetting setting(server.Base());
    for (bool asHost : {true, false}) {
        SCOPED_TRACE(asHost ? "host" : "client");
        Peer peer;
        const int before = server.Asked();
        ASSERT_TRUE(peer.game.Open(asHost, 4711, "Detonaut", "Stuck", "", "Ann"));
        EXPECT_TRUE(peer.game.IsOpening());
        EXPECT_FALSE(peer.game.IsActive());
        ASSERT_TRUE(Until([&] { return server.Asked() > before; }, [&] { peer.game.PollListing(); }))
            << "the request never reached the list";
        int polls = 0;
        for (; polls < 200 && peer.game.IsOpening(); ++polls) peer.game.PollListing();
        EXPECT_EQ(polls, 200) << "each poll came back with the open still waiting";
        // Leaving the menu ends the session: the request goes with it.
        const int closed = server.ClosedByClient();
        peer.game.Reset();
        EXPECT_FALSE(peer.game.IsOpening());
        EXPECT_EQ(peer.game.Status(), GAME::NetStatusNone);
        EXPECT_TRUE(Until([&] { return server.Ended() > before; }, [] {}));
        EXPECT_EQ(server.ClosedByClient(), closed + 1) << "the connection was dropped";
    }
    // Left alone, the open gives up after the list's time-out.
    ShortWebLimit shortWait;
    Peer host;
    host.game.Open(true, 0, "Detonaut", "Stuck", "", "Ann");
    EXPECT_FALSE(Settle(host.game));
    EXPECT_EQ(host.game.Status(), GAME::NetStatusCheckParameters);
}

// A renewal that hangs holds up nobody either: the host takes a client
// meanwhile, and the request ends with the session.
TEST(NetGameList, ARenewalThatNeverAnswersHoldsUpTheLobbyNot) {
    ListServer list("{master}");
    HangingList hanging;
    ASSERT_TRUE(list.Ready() && hanging.Ready());
    ListSetting setting(list.Base());
    Peer host;
    host.game.Open(true, 0, "Detonaut", "Lobby", "", "Ann");
    ASSERT_TRUE(Settle(host.game));
    setting.Set(hanging.Base());
    host.game.KeepListed(NetworkGame::kListingRenewSeconds);
    ASSERT_TRUE(Until([&] { return hanging.Asked() == 1; }, [&] { host.game.KeepListed(0.0f); }));
    Peer client;
    ASSERT_TRUE(client.game.Open(false, host.game.Port(), "Detonaut", "127.0.0.1", "", "Bea"));
    ASSERT_TRUE(Connect(client.game, &host.game));
    client.game.Flush();  // the hello
    EXPECT_TRUE(Until([&] { return host.game.ClientCount() == 1; },
                      [&] {
                          host.game.AcceptClients(NetworkGame::kMaxClients);
                          host.game.KeepListed(0.0f);
                      }));
    EXPECT_TRUE(Access::Listing(host.game).Busy());
    host.game.Reset();
    EXPECT_TRUE(Until([&] { return hanging.Ended() == 1; }, [] {}));
    EXPECT_EQ(hanging.ClosedByClient(), 1);
}

TEST(NetGameList, AnswersToTheListOfGames) {
    const struct {
        const char* what;
        std::string body;
        bool understood;
        std::vector<std::string> games;  // "name|players|state"
    } cases[] = {
        {"our list",
         "{games\nFriday night\t3\topen\nArena\t10\tfull\nZebra\t4\trunning\n}\n",
         true,
         {"Friday night|3|open", "Arena|10|full", "Zebra|4|running"}},
        {"none", "{games\n}\n", true, {}},
        {"none, no line break", "{games}", true, {}},
        {"around an HTML page", "<p>{games\r\nA\t1\topen\r\n}</p>", true, {"A|1|open"}},
        {"names with braces", "{games\na}b{c\t2\topen\n}", true, {"a}b{c|2|open"}},
        {"fields left out or unknown",
         "{games\nBare\nOdd\tmany\tsleeping\tmore\n\nBig\t999\tfull\n}",
         true,
         {"Bare|0|open", "Odd|0|open", "Big|0|full"}},
        {"lines that make no game",
         "{games\n\tnameless\t1\topen\n" + std::string(65, 'n') + "\t1\topen\nC\x01x\t1\n}",
         true,
         {}},
        {"a classic host answer", "{master}", false, {}},
        {"a classic join answer", "{192.168.1.2}\nport=4711\n", false, {}},
        {"a classic refusal", "{}error: unknown cmd\n", false, {}},
        {"a page without braces", "<html>Not found</html>", false, {}},
        {"a game named games", "{gamesX\nA\t1\topen\n}", false, {}},
        {"nothing", "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ListedGameInfo> games;
        EXPECT_EQ(NetworkListing::ReadGames(Orvel::StringDynA(c.body.c_str()), games), c.understood);
        std::vector<std::string> seen;
        for (const ListedGameInfo& g : games)
            seen.push_back(std::string(g.name.CStr()) + "|" + std::to_string(g.players) + "|" +
                           NetworkListing::StateWord(g.state));
        EXPECT_EQ(seen, c.games);
    }
    // At most kMaxGames games are taken.
    std::string many = "{games\n";
    for (size_t i = 0; i < NetworkListing::kMaxGames + 20; ++i) many += "g" + std::to_string(i) + "\t1\topen\n";
    std::vector<ListedGameInfo> games;
    EXPECT_TRUE(NetworkListing::ReadGames(Orvel::StringDynA((many + "}").c_str()), games));
    EXPECT_EQ(games.size(), NetworkListing::kMaxGames);
}

// What a host reads of the list's offer of its relay.
TEST(NetGameList, TheRelaysOffer) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    const struct {
        std::string body;
        const char* address;  // nullptr: no offer
        uint16_t port;
    } cases[] = {
        {"{master}\nreachable=no refused\nrelay=203.0.113.5 4781 " + token + "\n", "203.0.113.5", 4781},
        {"{master}\nrelay=relay.example.org 4781 " + token + "\r\n", "relay.example.org", 4781},
        {"{master}\nrelay=2001:db8::5 4781 " + token, "2001:db8::5", 4781},
        {"{master}\nrelay=010.0.0.1 1 " + token, "10.0.0.1", 1},
        {"{master}\n", nullptr, 0},
        {"{relay=203.0.113.5 4781 " + token + "}", nullptr, 0},  // inside the braces: no line of ours
        {"{master}\nrelay=203.0.113.5 0 " + token, nullptr, 0},
        {"{master}\nrelay=203.0.113.5 65536 " + token, nullptr, 0},
        {"{master}\nrelay=203.0.113.5  4781 " + token, nullptr, 0},
        {"{master}\nrelay=203.0.113.5 4781 " + token.substr(1), nullptr, 0},
        {"{master}\nrelay=203.0.113.5 4781 " + token + "0", nullptr, 0},
        {"{master}\nrelay=203.0.113.5 4781 0123456789ABCDEF0123456789abcdef", nullptr, 0},
        {"{master}\nrelay=host/../x 4781 " + token, nullptr, 0},
        {"{master}\nrelay=" + std::string(254, 'a') + " 4781 " + token, nullptr, 0},
        {"{master}\nrelay=203.0.113.5 4781", nullptr, 0},
        {"{master}\nrelay=", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        NetworkListing::RelayOffer offer;
        EXPECT_EQ(NetworkListing::ReadRelay(Orvel::StringDynA(c.body.c_str()), offer), c.address != nullptr);
        if (!c.address) continue;
        EXPECT_STREQ(offer.address.CStr(), c.address);
        EXPECT_EQ(offer.port, c.port);
        EXPECT_STREQ(offer.token.CStr(), token.c_str());
    }
}

// What a join reads as the host's address (the rest is a game's name): the
// address written as a socket reads it, and a port given with it.
TEST(NetGameList, DirectAddresses) {
    const struct {
        const char* text;
        const char* address;  // nullptr: not an address
        uint16_t port;        // the port given with it (0: none)
    } cases[] = {
        // clang-format off
        {"127.0.0.1",             "127.0.0.1",         0},
        {" 10.1.2.3\t",           "10.1.2.3",          0},
        {"010.001.000.255",       "10.1.0.255",        0},
        {"0.0.0.0",               "0.0.0.0",           0},
        {"192.0.2.7:4711",        "192.0.2.7",         4711},
        {"::1",                   "::1",               0},
        {" ::1 ",                 "::1",               0},
        {"[::1]",                 "::1",               0},
        {"[2001:db8::1]:4711",    "2001:db8::1",       4711},
        {" [2001:DB8::1]:65535 ", "2001:DB8::1",       65535},
        {"2001:db8::1:4711",      "2001:db8::1:4711",  0},  // without brackets the last group is no port
        {"::ffff:192.0.2.7",      "::ffff:192.0.2.7",  0},
        {"[fe80::1%lo]:4711",     "fe80::1%lo",        4711},
        {"[1111:2222:3333:4444:5555:6666:7777:8888]:65535", "1111:2222:3333:4444:5555:6666:7777:8888", 65535},
        {"256.1.1.1",             nullptr, 0},
        {"1.2.3",                 nullptr, 0},
        {"1.2.3.4.5",             nullptr, 0},
        {"1.2.3.4x",              nullptr, 0},
        {"1.2.3.-4",              nullptr, 0},
        {"1..2.3",                nullptr, 0},
        {"+1.2.3.4",              nullptr, 0},
        {"1.2.3.0004",            nullptr, 0},
        {"1.2.3.4:",              nullptr, 0},
        {"1.2.3.4:0",             nullptr, 0},
        {"1.2.3.4:65536",         nullptr, 0},
        {"1.2.3.4:47 11",         nullptr, 0},
        {"[::1]:",                nullptr, 0},
        {"[::1]:x",               nullptr, 0},
        {"[::1]x",                nullptr, 0},
        {"[::1",                  nullptr, 0},
        {"::1]",                  nullptr, 0},
        {"[]",                    nullptr, 0},
        {"[127.0.0.1]",           nullptr, 0},
        {"[::1]:4711:1",          nullptr, 0},
        {"1::2::3",               nullptr, 0},
        {"Fun: night",            nullptr, 0},
        {"",                      nullptr, 0},
        {"localhost",             nullptr, 0},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Orvel::StringDynA out;
        uint16_t port = 0;
        EXPECT_EQ(NetworkListing::CanonicalAddress(c.text, out, &port), c.address != nullptr);
        if (!c.address) continue;
        EXPECT_STREQ(out.CStr(), c.address);
        EXPECT_EQ(port, c.port);
        // Without room for a port (an answer of the list), an address with one is none.
        EXPECT_EQ(NetworkListing::CanonicalAddress(c.text, out), c.port == 0);
    }
}

}  // namespace
