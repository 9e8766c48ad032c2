/*
 * Test helpers for the game list service. ListService opens the list database and can start a
 * relay. It wraps both in a GameService that reads the time from the test's atomic clock, and
 * serves it over HTTP on a background thread. Tests reach it in two ways: through httplib (Get),
 * or through raw sockets bound to a chosen loopback source address (RawExchange, RawGet). They
 * read its answers with BraceText and AnswerLine. GameServerFixture gives each test its own
 * database folder; StartService replaces any running service and TearDown stops it.
 */
#include "ServiceFixture.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace GameServerTest {

// Keeps what lies between the first "{" and the last "}", so "x{ab}y" gives "ab". With neither
// brace the body comes back unchanged.
std::string BraceText(const std::string& body) {
    std::string text = body;
    size_t open = text.find('{');
    if (open != std::string::npos) {
        text.erase(0, open + 1);
    }
    // Searched after the prefix is erased, so a "}" that came before the first "{" can no longer
    // match.
    size_t close = text.rfind('}');
    if (close != std::string::npos) {
        text.erase(close);
    }
    return text;
}

int ConnectFrom(int port, const std::string& source) {
    // Any colon picks IPv6, but only "::1" is accepted on that path; any other IPv6 source returns
    // -1.
    const bool six = source.find(':') != std::string::npos;
    int fd = socket(six ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    // Without these timeouts a service that never answers would block send or recv forever instead
    // of failing after kPatienceSeconds.
    timeval timeout{kPatienceSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (six) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(static_cast<uint16_t>(port));
        to.sin6_addr = in6addr_loopback;
        if (source != "::1" || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Probes for ::1 by binding to it, which needs no listening peer.
bool HasIPv6Loopback() {
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

std::string AnswerLine(const Reply& reply, const std::string& key) {
    const size_t brace = reply.body.rfind('}');
    // The search starts at the last "}" and needs the key at the start of a line. For a body
    // "{...}\nreachable=yes\n" and key "reachable", it returns "reachable=yes", key included.
    const size_t at = reply.body.find("\n" + key + "=", brace == std::string::npos ? 0 : brace);
    if (at == std::string::npos) return std::string();
    const size_t end = reply.body.find('\n', at + 1);
    return reply.body.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

Reply RawExchange(int port, const std::string& bytes, const std::string& source) {
    Reply reply;
    const int fd = ConnectFrom(port, source);
    if (fd < 0) {
        return reply;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a connection the server closed into an error, instead of a
        // SIGPIPE that would end the test process.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;  // the server may close early on an oversized request
        }
        sent += static_cast<size_t>(n);
    }
    // The write side stays open: the HTTP library takes a half-closed
    // connection for a gone client and answers nothing.
    std::string received;
    char buffer[4096];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Stops once more than 1 MiB (1 << 20 bytes) has arrived.
        if (n <= 0 || received.size() > (1u << 20)) {
            break;
        }
        received.append(buffer, static_cast<size_t>(n));
        // A kept-alive connection stays open: stop at the end of the answer.
        size_t head = received.find("\r\n\r\n");
        // 16 is the length of "Content-Length: ". With the header end at 100 and a length of 20,
        // reading stops at 124 bytes. Without that header the loop runs until the server closes or
        // the timeout expires.
        size_t length = received.find("Content-Length: ");
        if (head != std::string::npos && length != std::string::npos && length < head &&
            received.size() >= head + 4 + std::strtoul(received.c_str() + length + 16, nullptr, 10)) {
            break;
        }
    }
    close(fd);
    int status = 0;
    // Leaves status at 0 when no HTTP status line arrived.
    if (std::sscanf(received.c_str(), "HTTP/1.%*d %d", &status) == 1) {
        reply.status = status;
    }
    size_t head = received.find("\r\n\r\n");
    // Everything after the headers, taken as it came, without decoding.
    reply.body = head == std::string::npos ? std::string() : received.substr(head + 4);
    return reply;
}

Reply RawGet(int port, const std::string& query, const std::string& source) {
    return RawExchange(
        port, "GET /orvelgameserver.php?" + query + " HTTP/1.1\r\nHost: list\r\nConnection: close\r\n\r\n", source);
}

// When any step fails, port_ stays -1 and Ok() reports false.
ListService::ListService(const std::string& database, const GameServer::ListLimits& limits, std::atomic<int64_t>* clock,
                         int timeoutMs, const GameServer::RelayLimits* relay, const std::string& bind)
    : list_(limits) {
    std::string error;
    if (!list_.Open(database, &error)) {
        ADD_FAILURE() << error;
        return;
    }
    // The reachability checks go at once: a test waits for their outcome.
    GameServer::ReachLimits reach;
    reach.delayMs = 0;
    std::string relayAddress;
    if (relay) {
        relay_ = std::make_unique<GameServer::Relay>(*relay);
        std::string error;
        if (relay_->Start(&error) < 0) {
            ADD_FAILURE() << error;
            return;
        }
        relayAddress = "127.0.0.1";
    }
    service_ = std::make_unique<GameServer::GameService>(
        list_, [clock] { return clock->load(); }, reach, relay_.get(), relayAddress);
    front_ = std::make_unique<GameServer::HttpFrontEnd>(*service_, 4, timeoutMs);
    // Port 0 lets the system pick a free port; Bind returns it, and a value of 0 or less leaves
    // the thread unstarted.
    port_ = front_->Bind(bind, 0);
    if (port_ > 0) {
        thread_ = std::thread([this] { front_->Run(); });
    }
}

// Stopping the front end before the join lets Run return. The relay and list are closed only after
// no request thread can use them.
ListService::~ListService() {
    if (front_) {
        front_->Stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    if (relay_) {
        relay_->Stop();
    }
    list_.Close();
}

void GameServerFixture::SetUp() {
    // A folder per test name, emptied first, so each test starts without the database of an
    // earlier run.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path dir = std::filesystem::path(xdg ? xdg : "/tmp") / "gameserver" /
                                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    database_ = (dir / "games.sqlite").string();
    limits_.expirySeconds = kExpiry;
}

void GameServerFixture::TearDown() { StopService(); }

void GameServerFixture::StartService(const std::string& bind) {
    // The old service is destroyed first, which closes its list before the new one opens the same
    // file.
    service_.reset();
    service_ = std::make_unique<ListService>(database_, limits_, &clock_, timeoutMs_, nullptr, bind);
    ASSERT_TRUE(service_->Ok());
}

std::string GameServerFixture::Encode(const std::string& value) { return httplib::detail::encode_query_param(value); }

Reply GameServerFixture::Get(const std::string& query) {
    httplib::Client client("127.0.0.1", service_->Port());
    client.set_read_timeout(kPatienceSeconds, 0);
    client.set_write_timeout(kPatienceSeconds, 0);
    Reply reply;
    // The result is false when no connection or answer came, leaving status 0.
    if (auto res = client.Get(("/orvelgameserver.php?" + query).c_str())) {
        reply.status = res->status;
        reply.body = res->body;
    }
    return reply;
}

Reply GameServerFixture::Start(const std::string& name, const std::string& pass, int port, const std::string& source) {
    std::string query = "cmd=startgame&game=Detonaut&name=" + Encode(name) + "&port=" + std::to_string(port);
    if (!pass.empty()) {
        query += "&pass=" + Encode(pass);
    }
    // Other sources go through raw sockets so the source address can be set; the name is encoded
    // the same way on both paths.
    if (source == "127.0.0.1") {
        return Get(query);
    }
    return RawGet(service_->Port(), query, source);
}

Reply GameServerFixture::Join(const std::string& name, const std::string& source) {
    std::string query = "cmd=joingame&game=Detonaut&name=" + Encode(name) + "&port=4711";
    if (source == "127.0.0.1") {
        return Get(query);
    }
    return RawGet(service_->Port(), query, source);
}

}  // namespace GameServerTest
