// The list's relay over real sockets on loopback: a host's token opens a port
// of its game's own, players that connect there are announced to the host and
// bridged to the connections it opens back, and everything a peer may try
// against the relay's bounds is refused or held back.
#include "ServiceFixture.h"

#include "services/gameserver/RelayLoop.h"
#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace GameServerTest {
namespace {

using Clock = std::chrono::steady_clock;

void SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// A line without its "\n"; "<closed>" when the connection ends first.
std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (recv(fd, &c, 1, 0) == 1) {
        if (c == '\n') return line;
        line += c;
    }
    return "<closed>";
}

// Exactly `n` bytes, or what came before the connection ended.
std::string ReadBytes(int fd, size_t n) {
    std::string bytes(n, '\0');
    size_t have = 0;
    while (have < n) {
        const ssize_t got = recv(fd, &bytes[have], n - have, 0);
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    return bytes;
}

// Whether the other side closes the connection (reads whatever comes before).
bool EndsWithoutMore(int fd, std::string* more = nullptr) {
    char bytes[4096];
    for (;;) {
        const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
        if (n < 0) return false;  // the fixture's patience ran out
        if (more) more->append(bytes, static_cast<size_t>(n));
    }
}

// A connection that is kept closed when the test's scope ends.
struct Socket {
    int fd = -1;
    explicit Socket(int f = -1) : fd(f) {}
    ~Socket() {
        if (fd >= 0) close(fd);
    }
    Socket(Socket&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

// Whether a connection to the port is refused (nothing listens there).
bool Refused(int port) {
    const int fd = ConnectFrom(port, "127.0.0.1");
    if (fd >= 0) close(fd);
    return fd < 0;
}

class RelayTest : public GameServerFixture {
protected:
    void SetUp() override {
        GameServerFixture::SetUp();
        relay_.bindAddress = "127.0.0.1";
        relay_.controlPort = 0;
        // A range of its own for each test program's run, below the ports
        // the system hands out for outgoing connections (32768 and up), so
        // that a connection of another test cannot take one of them; a port
        // another program listens on is passed over.
        relay_.firstPort = 20000 + static_cast<int>(getpid() % 600) * 20;
        relay_.lastPort = relay_.firstPort + 19;
    }
    void StartRelay() {
        service_ = std::make_unique<ListService>(database_, limits_, &clock_, timeoutMs_, &relay_);
        ASSERT_TRUE(service_->Ok());
    }
    int ControlPort() { return service_->Relay()->ControlPort(); }

    // The game's token from a "startgame" that asks for the relay; empty
    // when the answer has no relay line.
    std::string TokenFor(const std::string& name, const std::string& source = "127.0.0.1") {
        Reply r = RawGet(service_->Port(), "cmd=startgame&game=Detonaut&name=" + name + "&port=4711&relay=1", source);
        EXPECT_EQ(r.Text(), "master") << r.body;
        const std::string prefix = "\nrelay=127.0.0.1 " + std::to_string(ControlPort()) + " ";
        const size_t at = r.body.find(prefix);
        if (at == std::string::npos) return std::string();
        const std::string token = r.body.substr(at + prefix.size(), 32);
        EXPECT_EQ(r.body.substr(at + prefix.size() + 32), "\n") << r.body;
        return token;
    }
    // A control connection that sent "HOST token" and read the answer.
    Socket Host(const std::string& token, std::string* answer, const std::string& source = "127.0.0.1") {
        Socket s(ConnectFrom(ControlPort(), source));
        SendAll(s.fd, "HOST " + token + "\n");
        *answer = ReadLine(s.fd);
        return s;
    }
    // The host's side of a player's pair.
    Socket Data(const std::string& token, const std::string& id, const std::string& first = std::string(),
                const std::string& source = "127.0.0.1") {
        Socket s(ConnectFrom(ControlPort(), source));
        SendAll(s.fd, "DATA " + token + " " + id + "\n" + first);
        return s;
    }
    int PortOf(const std::string& answer) {
        return answer.compare(0, 5, "PORT ") == 0 ? std::atoi(answer.c_str() + 5) : -1;
    }
    std::string JoinAnswer(const std::string& name) {
        Reply r = Join(name);
        return r.Text() + r.body.substr(r.body.find('}') + 1);
    }

    GameServer::RelayLimits relay_;
};

TEST_F(RelayTest, AHostWithItsTokenGetsAPortAndPlayersArePassedThroughBothWays) {
    StartRelay();
    EXPECT_EQ(Join("Saturday").status, 404);  // no such game yet
    const std::string token = TokenFor("Saturday");
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    // A renewal by the same host keeps the token; a game that does not ask gets none.
    EXPECT_EQ(TokenFor("Saturday"), token);
    Reply classic = Start("Sunday", "");
    EXPECT_EQ(classic.body.find("relay="), std::string::npos) << classic.body;
    EXPECT_NE(TokenFor("Monday"), token);
    EXPECT_EQ(RawGet(service_->Port(), "cmd=startgame&game=Detonaut&name=Tuesday&port=4711&relay=yes").status, 400);
    EXPECT_EQ(JoinAnswer("Saturday"), "127.0.0.1\nport=4711\n");

    std::string answer;
    Socket control = Host(token, &answer);
    const int port = PortOf(answer);
    ASSERT_GE(port, relay_.firstPort) << answer;
    ASSERT_LE(port, relay_.lastPort) << answer;
    // While the host holds its relay, players are sent there.
    EXPECT_EQ(JoinAnswer("Saturday"), "127.0.0.1\nport=" + std::to_string(port) + "\n");

    // A player connects (from an address of its own) and speaks first.
    Socket player(ConnectFrom(port, "127.0.0.5"));
    ASSERT_GE(player.fd, 0);
    SendAll(player.fd, "hello before");
    EXPECT_EQ(ReadLine(control.fd), "OPEN 1 127.0.0.5");
    SendAll(control.fd, "PING\n");
    EXPECT_EQ(ReadLine(control.fd), "PONG");

    // The host's answer, with its first bytes in the same packet as its line.
    Socket data = Data(token, "1", "from the host");
    EXPECT_EQ(ReadBytes(data.fd, 12), "hello before");
    EXPECT_EQ(ReadBytes(player.fd, 13), "from the host");

    // Much more, both ways at once, arrives whole and in order.
    std::string big(150000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    std::thread toPlayer([&] { SendAll(data.fd, big); });
    std::thread toHost([&] { SendAll(player.fd, big); });
    EXPECT_TRUE(ReadBytes(player.fd, big.size()) == big);
    EXPECT_TRUE(ReadBytes(data.fd, big.size()) == big);
    toPlayer.join();
    toHost.join();

    // The player leaves: what it sent last still arrives, then the host's side ends.
    SendAll(player.fd, "bye");
    player.Close();
    std::string rest;
    EXPECT_TRUE(EndsWithoutMore(data.fd, &rest));
    EXPECT_EQ(rest, "bye");
    // The game's relay stays for the next player, with the next id.
    Socket second(ConnectFrom(port, "127.0.0.6"));
    EXPECT_EQ(ReadLine(control.fd), "OPEN 2 127.0.0.6");
}

TEST_F(RelayTest, APlayerThatSendsMoreThanTheRelayHoldsBeforeItsPairingLosesNothing) {
    StartRelay();
    const std::string token = TokenFor("Saturday");
    std::string answer;
    Socket control = Host(token, &answer);
    const int port = PortOf(answer);
    ASSERT_GT(port, 0) << answer;
    Socket player(ConnectFrom(port, "127.0.0.1"));
    ASSERT_EQ(ReadLine(control.fd), "OPEN 1 127.0.0.1");
    // Far more than the relay holds for a pair and the sockets' buffers take:
    // the player is held back until its host answers.
    std::string early(4 * GameServer::kRelayPairBuffer + 12345, '\0');
    for (size_t i = 0; i < early.size(); ++i) early[i] = static_cast<char>(i % 251);
    std::thread sender([&] { SendAll(player.fd, early); });
    Socket data = Data(token, "1");
    EXPECT_TRUE(ReadBytes(data.fd, early.size()) == early);
    sender.join();
}

TEST_F(RelayTest, AnIPv6ListenerTakesIPv4PlayersAndHostsByTheirIPv4Addresses) {
    // The family comes from the bind address; an IPv4 peer of an IPv6
    // socket is seen as an IPv4-mapped address and named by its IPv4 one.
    relay_.bindAddress = "::ffff:127.0.0.1";
    StartRelay();
    const std::string token = TokenFor("Saturday");
    std::string answer;
    Socket control = Host(token, &answer);
    const int port = PortOf(answer);
    ASSERT_GT(port, 0) << answer;
    Socket player(ConnectFrom(port, "127.0.0.5"));
    EXPECT_EQ(ReadLine(control.fd), "OPEN 1 127.0.0.5");
    Socket data = Data(token, "1", "over six");
    EXPECT_EQ(ReadBytes(player.fd, 8), "over six");
    Socket stranger = Host(TokenFor("Sunday"), &answer, "127.0.0.2");
    EXPECT_EQ(answer, "ERROR wrong address");
}

TEST_F(RelayTest, ControlLinesThatAreNotTheRelaysAreRefused) {
    StartRelay();
    const std::string token = TokenFor("Saturday");
    ASSERT_FALSE(token.empty());
    std::string held;
    Socket first = Host(token, &held);
    ASSERT_GT(PortOf(held), 0) << held;
    const std::string other = TokenFor("Sunday");
    struct Case {
        const char* what;
        std::string bytes;
        std::string source;
        std::string answer;  // the line before the connection closes, or "<closed>"
    } const cases[] = {
        {"unknown token", "HOST 0123456789abcdef0123456789abcdef\n", "127.0.0.1", "ERROR unknown token"},
        {"another address", "HOST " + other + "\n", "127.0.0.2", "ERROR wrong address"},
        {"a second host", "HOST " + token + "\n", "127.0.0.1", "ERROR in use"},
        {"a short token", "HOST 0123\n", "127.0.0.1", "<closed>"},
        {"upper-case hex", "HOST " + std::string(32, 'A') + "\n", "127.0.0.1", "<closed>"},
        {"an unknown word", "HELLO\n", "127.0.0.1", "<closed>"},
        {"a line too long", std::string(201, 'x'), "127.0.0.1", "<closed>"},
        {"an empty line", "\n", "127.0.0.1", "<closed>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Socket s(ConnectFrom(ControlPort(), c.source));
        ASSERT_GE(s.fd, 0);
        SendAll(s.fd, c.bytes);
        EXPECT_EQ(ReadLine(s.fd), c.answer);
        EXPECT_TRUE(EndsWithoutMore(s.fd));
    }
    // The first host keeps its game through all of it.
    SendAll(first.fd, "PING\n");
    EXPECT_EQ(ReadLine(first.fd), "PONG");
    // A line on the control connection that is not a PING ends the game.
    SendAll(first.fd, "PONG\n");
    EXPECT_TRUE(EndsWithoutMore(first.fd));
}

TEST_F(RelayTest, OnlyTheHostsAnswerToAWaitingPlayerIsBridged) {
    relay_.pairWaitMs = 2000;
    StartRelay();
    const std::string token = TokenFor("Saturday");
    const std::string other = TokenFor("Sunday");
    std::string answer;
    Socket control = Host(token, &answer);
    const int port = PortOf(answer);
    ASSERT_GT(port, 0) << answer;
    Socket player(ConnectFrom(port, "127.0.0.1"));
    ASSERT_EQ(ReadLine(control.fd), "OPEN 1 127.0.0.1");
    struct Case {
        const char* what;
        std::string token, id, source;
    } const cases[] = {
        {"another game's token", other, "1", "127.0.0.1"},
        {"an unknown id", token, "2", "127.0.0.1"},
        {"a zero id", token, "0", "127.0.0.1"},
        {"a leading zero", token, "01", "127.0.0.1"},
        {"another address", token, "1", "127.0.0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Socket data = Data(c.token, c.id, "not for the player", c.source);
        EXPECT_TRUE(EndsWithoutMore(data.fd));
    }
    Socket data = Data(token, "1", "for the player");
    EXPECT_EQ(ReadBytes(player.fd, 14), "for the player");
    // An id already paired is not paired again.
    Socket again = Data(token, "1", "twice");
    EXPECT_TRUE(EndsWithoutMore(again.fd));

    // A player the host never answers is closed after its wait, and a late
    // answer finds nobody.
    Socket waiting(ConnectFrom(port, "127.0.0.1"));
    ASSERT_EQ(ReadLine(control.fd), "OPEN 2 127.0.0.1");
    EXPECT_TRUE(EndsWithoutMore(waiting.fd));
    Socket late = Data(token, "2");
    EXPECT_TRUE(EndsWithoutMore(late.fd));
    // The bridged pair lives on.
    SendAll(data.fd, "still here");
    EXPECT_EQ(ReadBytes(player.fd, 10), "still here");
}

TEST_F(RelayTest, AGameTakesTenPlayersAndTheRelayItsGamesAndPortsBounded) {
    relay_.maxGames = 2;
    relay_.firstLineMs = 600000;  // the quiet connections below stay for the whole test
    relay_.lastPort = relay_.firstPort + 1;
    StartRelay();
    const std::string token = TokenFor("Saturday");
    std::string answer;
    Socket control = Host(token, &answer);
    const int port = PortOf(answer);
    ASSERT_GT(port, 0) << answer;
    std::vector<Socket> players;
    for (int i = 1; i <= 10; ++i) {
        players.emplace_back(ConnectFrom(port, "127.0.0.1"));
        EXPECT_EQ(ReadLine(control.fd), "OPEN " + std::to_string(i) + " 127.0.0.1");
    }
    Socket eleventh(ConnectFrom(port, "127.0.0.1"));
    EXPECT_TRUE(EndsWithoutMore(eleventh.fd));
    // One leaves: its place is free again (once the relay has seen it go,
    // a newcomer is announced instead of closed at once).
    players[3].Close();
    Socket next;
    ASSERT_TRUE(fixtures::WaitUntil([&] {
        Socket probe(ConnectFrom(port, "127.0.0.1"));
        pollfd fds[2] = {{control.fd, POLLIN, 0}, {probe.fd, POLLIN, 0}};
        if (poll(fds, 2, kPatienceSeconds * 1000) <= 0 || !(fds[0].revents & POLLIN)) return false;
        next = std::move(probe);
        return true;
    }));
    EXPECT_EQ(ReadLine(control.fd), "OPEN 11 127.0.0.1");

    // One address holds at most 32 connections that have not said what they are.
    std::vector<Socket> quiet;
    for (size_t i = 0; i < GameServer::kRelayFirstLinePerAddress; ++i)
        quiet.emplace_back(ConnectFrom(ControlPort(), "127.0.0.9"));
    Socket over(ConnectFrom(ControlPort(), "127.0.0.9"));
    EXPECT_TRUE(EndsWithoutMore(over.fd));
    for (Socket& q : quiet) {
        pollfd w{q.fd, POLLIN, 0};
        EXPECT_EQ(poll(&w, 1, 0), 0) << "a connection within the bound was closed";
    }

    // The range's other port is held by somebody else: no free port.
    std::string second;
    const std::string sunday = TokenFor("Sunday");
    int bound = 0;
    const int blocker =
        GameServer::RelayListen("127.0.0.1", port == relay_.firstPort ? relay_.lastPort : relay_.firstPort, &bound);
    if (blocker >= 0) {
        Socket refused = Host(sunday, &second);
        EXPECT_EQ(second, "ERROR no free port");
        close(blocker);
    }
    Socket taken = Host(sunday, &second);
    EXPECT_GT(PortOf(second), 0) << second;
    Socket third = Host(TokenFor("Monday"), &second);
    EXPECT_EQ(second, "ERROR too many games");
}

TEST_F(RelayTest, ClosingTheControlConnectionOrEndingTheGameClosesItsRelay) {
    StartRelay();
    for (const bool byEnd : {false, true}) {
        SCOPED_TRACE(byEnd ? "endgame" : "control closed");
        const std::string name = byEnd ? "Sunday" : "Saturday";
        Reply taken =
            RawGet(service_->Port(), "cmd=startgame&game=Detonaut&name=" + name + "&port=4711&pass=pw&relay=1");
        const size_t at = taken.body.find("relay=");
        ASSERT_NE(at, std::string::npos) << taken.body;
        const std::string token = taken.body.substr(taken.body.size() - 33, 32);
        std::string answer;
        Socket control = Host(token, &answer);
        const int port = PortOf(answer);
        ASSERT_GT(port, 0) << answer;
        Socket player(ConnectFrom(port, "127.0.0.1"));
        ASSERT_EQ(ReadLine(control.fd), "OPEN 1 127.0.0.1");
        Socket data = Data(token, "1", "x");
        ASSERT_EQ(ReadBytes(player.fd, 1), "x");
        Socket waiting(ConnectFrom(port, "127.0.0.1"));
        ASSERT_EQ(ReadLine(control.fd), "OPEN 2 127.0.0.1");
        if (byEnd) {
            Reply ended = RawGet(service_->Port(), "cmd=endgame&game=Detonaut&name=" + name + "&port=4711&pass=pw");
            EXPECT_EQ(ended.Text(), "ended");
            EXPECT_TRUE(EndsWithoutMore(control.fd));
        } else {
            control.Close();
        }
        EXPECT_TRUE(EndsWithoutMore(player.fd));
        EXPECT_TRUE(EndsWithoutMore(data.fd));
        EXPECT_TRUE(EndsWithoutMore(waiting.fd));
        EXPECT_TRUE(fixtures::WaitUntil([&] { return Refused(port); }));
        if (byEnd) {
            // The token is gone with the game.
            Socket again = Host(token, &answer);
            EXPECT_EQ(answer, "ERROR unknown token");
            EXPECT_EQ(Join(name).status, 404);
        } else {
            // Joins go to the host's own address again; the token opens a new relay.
            EXPECT_TRUE(fixtures::WaitUntil([&] { return JoinAnswer(name) == "127.0.0.1\nport=4711\n"; }));
            Socket again = Host(token, &answer);
            EXPECT_GT(PortOf(answer), 0) << answer;
        }
    }
}

TEST_F(RelayTest, SilentConnectionsAreClosedAfterTheirWait) {
    relay_.idleMs = 2000;
    relay_.firstLineMs = 300;
    StartRelay();
    // A connection that never says what it is.
    Socket mute(ConnectFrom(ControlPort(), "127.0.0.1"));
    EXPECT_TRUE(EndsWithoutMore(mute.fd));

    const std::string token = TokenFor("Saturday");
    std::string answer;
    Socket control = Host(token, &answer);
    const int port = PortOf(answer);
    ASSERT_GT(port, 0) << answer;
    Socket player(ConnectFrom(port, "127.0.0.1"));
    ASSERT_EQ(ReadLine(control.fd), "OPEN 1 127.0.0.1");
    Socket data = Data(token, "1", "x");
    ASSERT_EQ(ReadBytes(player.fd, 1), "x");
    // A pair that passes nothing is closed while its host keeps pinging.
    EXPECT_TRUE(fixtures::WaitUntil([&] {
        SendAll(control.fd, "PING\n");
        if (ReadLine(control.fd) != "PONG") return true;
        pollfd p{player.fd, POLLIN, 0};
        return poll(&p, 1, 50) == 1;
    }));
    EXPECT_TRUE(EndsWithoutMore(player.fd));
    EXPECT_TRUE(EndsWithoutMore(data.fd));
    SendAll(control.fd, "PING\n");
    EXPECT_EQ(ReadLine(control.fd), "PONG");
    // A control connection that stops pinging loses its game.
    EXPECT_TRUE(EndsWithoutMore(control.fd));
    EXPECT_TRUE(fixtures::WaitUntil([&] { return Refused(port); }));
}

TEST_F(RelayTest, AGameOverItsRateIsSlowedNotCut) {
    relay_.bytesPerSecond = 20 * 1024;
    StartRelay();
    const int64_t burst = GameServer::RelayBurst(relay_.bytesPerSecond);
    const std::string token = TokenFor("Saturday");
    const auto start = Clock::now();
    std::string answer;
    Socket control = Host(token, &answer);
    const int port = PortOf(answer);
    ASSERT_GT(port, 0) << answer;
    Socket player(ConnectFrom(port, "127.0.0.1"));
    ASSERT_EQ(ReadLine(control.fd), "OPEN 1 127.0.0.1");
    Socket data = Data(token, "1");
    std::string sent(96 * 1024, '\0');  // well beyond the burst
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i % 253);
    std::thread sender([&] { SendAll(data.fd, sent); });
    std::string received;
    char bytes[4096];
    int64_t worst = INT64_MIN;  // received beyond what the rate allows, at its worst
    while (received.size() < sent.size()) {
        const ssize_t n = recv(player.fd, bytes, sizeof bytes, 0);
        if (n <= 0) break;
        received.append(bytes, static_cast<size_t>(n));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        worst = std::max(worst, static_cast<int64_t>(received.size()) -
                                    static_cast<int64_t>(seconds * static_cast<double>(relay_.bytesPerSecond)) - burst);
    }
    sender.join();
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size();
    EXPECT_LE(worst, 0) << "bytes beyond rate * time + burst";
}

}  // namespace
}  // namespace GameServerTest
