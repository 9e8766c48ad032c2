// Starting and joining through the game-server list, against a small HTTP
// server of the test that answers as the list would.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetGameSupport.h"
#include "engine/core/Settings.h"

using namespace NetGameTest;
using GAME::NetworkGame;

namespace {

// Answers every request with the same body and keeps the request lines.
class ListServer {
public:
    explicit ListServer(std::string answer) : body(std::move(answer)) {
        ready = listening.Listen(0);
        if (ready) thread = std::thread([this] { Serve(); });
    }
    ~ListServer() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    bool Ready() const { return ready; }
    std::string Base() const {
        return "http://127.0.0.1:" + std::to_string(listening.LocalPort()) + "/orvelgameserver.php";
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

private:
    void Serve() {
        while (!stop) {
            std::unique_ptr<Orvel::Socket> peer = listening.Accept(50);
            if (!peer) continue;
            std::string head;
            char c = 0;
            while (head.size() < 16384 && head.find("\r\n\r\n") == std::string::npos) {
                if (!peer->ReceiveExactly(&c, 1, 5000)) break;
                head.push_back(c);
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                requests.push_back(head.substr(0, head.find("\r\n")));
            }
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
            peer->SendAll(reply.data(), static_cast<uint32_t>(reply.size()));
        }
    }

    Orvel::Socket listening;
    std::string body;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::string> requests;
    bool ready = false;
};

// The list's address goes into the process-wide setting for one test.
class ListSetting {
public:
    explicit ListSetting(const std::string& base) { Orvel::Settings::Instance().Set("gameserver", base.c_str()); }
    ~ListSetting() { Orvel::Settings::Instance().Set("gameserver", ""); }
};

TEST(NetGameList, HostAnswersAndTheQuery) {
    struct Case {
        const char* answer;
        bool opens;
    } cases[] = {
        {"<p>{master}</p>\n", true},
        {"{master}", true},
        {"master", true},
        {"{ master}", false},
        {"{}error: name taken by another host", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ListServer server(c.answer);
        ASSERT_TRUE(server.Ready());
        ListSetting setting(server.Base());
        Peer host;
        EXPECT_EQ(host.game.Open(true, 0, "Detonaut", "Ann & Bea's game", "s3cret", "Ann"), c.opens);
        EXPECT_EQ(host.game.Status(), c.opens ? GAME::NetStatusNone : GAME::NetStatusCheckParameters);
        EXPECT_EQ(host.game.IsHost(), c.opens);
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // Every value stays one value: blanks, "&" and quotes are encoded.
        EXPECT_EQ(requests[0],
                  "GET /orvelgameserver.php?cmd=startgame&game=Detonaut&name=Ann%20%26%20Bea%27s%20game&port=0"
                  "&pass=s3cret HTTP/1.1");
    }
}

TEST(NetGameList, ListedHostRenewsWhileListening) {
    ListServer server("{master}");
    ASSERT_TRUE(server.Ready());
    ListSetting setting(server.Base());
    Peer host;
    ASSERT_TRUE(host.game.Open(true, 0, "Detonaut", "Renewed", "", "Ann"));
    host.game.KeepListed(NetworkGame::kListingRenewSeconds / 2);
    EXPECT_EQ(server.Requests().size(), 1u);
    host.game.KeepListed(NetworkGame::kListingRenewSeconds / 2);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_NE(server.Requests()[1].find("cmd=startgame&game=Detonaut&name=Renewed"), std::string::npos);
    EXPECT_EQ(server.Requests()[1].find("pass="), std::string::npos);  // no password, no "pass"
    // Not while the joins are closed.
    host.game.CloseListening();
    host.game.KeepListed(NetworkGame::kListingRenewSeconds * 2);
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(NetGameList, ClientFindsTheHostByName) {
    Peer host;
    ASSERT_TRUE(host.game.Open(true, 0, "Detonaut", "", "", "Hoster"));
    struct Case {
        const char* gameName;
        std::string answer;
        bool asksList;
        bool joins;
    } cases[] = {
        {"Friday", "{127.0.0.1}\nport=4711\n", true, true},
        {"Friday", "{localhost}", true, true},
        {"300.1.1.1", "{127.0.0.1}", true, true},  // not an address: a name
        {"Friday", "{}error: no such game", true, false},
        {"Friday", "{" + std::string(300, 'a') + "}", true, false},
        {"127.0.0.1", "{10.0.0.1}", false, true},  // an address: no list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameName + (": " + c.answer));
        ListServer server(c.answer);
        ASSERT_TRUE(server.Ready());
        ListSetting setting(server.Base());
        Peer client;
        const bool opened = client.game.Open(false, host.game.Port(), "Detonaut", c.gameName, "", "Bea");
        EXPECT_EQ(opened, c.joins);
        const std::vector<std::string> requests = server.Requests();
        EXPECT_EQ(requests.size(), c.asksList ? 1u : 0u);
        if (c.asksList && !requests.empty()) {
            EXPECT_NE(requests[0].find("cmd=joingame&game=Detonaut&name="), std::string::npos);
            EXPECT_EQ(requests[0].find("pass="), std::string::npos);
        }
        if (!opened) {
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
    EXPECT_FALSE(host.game.Open(true, 0, "Detonaut", "Somewhere", "x", "Ann"));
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

}  // namespace
