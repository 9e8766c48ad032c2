// A list service on a free loopback port, with a clock the test moves, and
// the two ways the tests talk to it: httplib's client, and raw bytes over a
// socket (from any 127.x.y.z source address, so a test can be several hosts,
// or from ::1 to a service that listens on IPv6 too).
// The test's side waits up to kPatienceSeconds for an answer: far beyond what
// a busy machine needs, so only a service that never answers runs into it.
#pragma once

#include "services/gameserver/GameList.h"
#include "services/gameserver/GameService.h"
#include "services/gameserver/HttpFrontEnd.h"
#include "services/gameserver/Relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace GameServerTest {

constexpr int kPatienceSeconds = 60;

// The text a game reads from a body: after the first "{", before the last "}".
std::string BraceText(const std::string& body);

struct Reply {
    int status = 0;  // 0: no HTTP answer at all
    std::string body;
    std::string Text() const { return BraceText(body); }
};

// A TCP connection from `source` (a loopback address: 127.x.y.z to
// 127.0.0.1, ::1 to ::1) to the service's port, with the fixture's patience
// on its reads and writes; -1 when it could not be made.
int ConnectFrom(int port, const std::string& source);
// Whether this machine has the IPv6 loopback address (::1).
bool HasIPv6Loopback();
// The service's answer line "KEY=..." after the braces ("reachable=yes"); empty when none.
std::string AnswerLine(const Reply& reply, const std::string& key);
// One request of raw bytes from `source` (a loopback address); the whole
// reply until the server closes, its status line parsed when there is one.
Reply RawExchange(int port, const std::string& bytes, const std::string& source = "127.0.0.1");
// A GET of "/orvelgameserver.php?<query>" (the query sent as given) from `source`.
Reply RawGet(int port, const std::string& query, const std::string& source = "127.0.0.1");

class ListService {
public:
    // With `relay`, the service relays games (its relay at 127.0.0.1). It
    // listens at `bind` ("::": IPv6 and IPv4 alike).
    ListService(const std::string& database, const GameServer::ListLimits& limits, std::atomic<int64_t>* clock,
                int timeoutMs = GameServer::kDefaultTimeoutMs, const GameServer::RelayLimits* relay = nullptr,
                const std::string& bind = "127.0.0.1");
    ~ListService();
    bool Ok() const { return port_ > 0; }
    int Port() const { return port_; }
    GameServer::GameList& List() { return list_; }
    unsigned OpenConnections() const { return front_ ? front_->OpenConnections() : 0; }
    GameServer::Relay* Relay() { return relay_.get(); }

private:
    GameServer::GameList list_;
    std::unique_ptr<GameServer::Relay> relay_;
    std::unique_ptr<GameServer::GameService> service_;
    std::unique_ptr<GameServer::HttpFrontEnd> front_;
    std::thread thread_;
    int port_ = -1;
};

class GameServerFixture : public ::testing::Test {
protected:
    static constexpr int64_t kExpiry = 600;
    static constexpr int64_t kStart = 1800000000;

    void SetUp() override;
    void TearDown() override;
    // Starts (or starts again) the service on the fixture's file, at `bind`.
    void StartService(const std::string& bind = "127.0.0.1");
    void StopService() { service_.reset(); }

    // httplib client requests: the query's values are percent-encoded by httplib.
    Reply Get(const std::string& query);
    Reply Start(const std::string& name, const std::string& pass, int port = 4711,
                const std::string& source = "127.0.0.1");
    Reply Join(const std::string& name, const std::string& source = "127.0.0.1");
    static std::string Encode(const std::string& value);

    std::string database_;
    GameServer::ListLimits limits_;
    // The service's wait for a slow client; a test that waits it out shortens it.
    int timeoutMs_ = GameServer::kDefaultTimeoutMs;
    std::atomic<int64_t> clock_{kStart};
    std::unique_ptr<ListService> service_;
};

}  // namespace GameServerTest
