// A host that takes its players through the game list's relay: what it reads
// of the relay's lines, and its side of the relay's talk against a relay
// played by the test on real loopback sockets (the list service's own relay
// is met in the game-server tests).
#include <functional>
#include <memory>
#include <string>

#include "NetGameSupport.h"
#include "game/net/NetworkReach.h"
#include "game/net/NetworkRelayLink.h"
#include "support/ListServers.h"

using namespace NetGameTest;
using GAME::NetworkGame;
using GAME::NetworkRelayLink;

namespace {

const std::string kToken = "00112233445566778899aabbccddeeff";

TEST(RelayLink, ReadsTheRelaysLines) {
    using Kind = NetworkRelayLink::Line::Kind;
    const struct {
        std::string line;
        Kind kind;
        uint32_t number;
        const char* text;
    } cases[] = {
        // clang-format off
        {"PORT 4782",                Kind::Port,    4782, ""},
        {"PORT 65535",               Kind::Port,    65535, ""},
        {"PORT 0",                   Kind::Unknown, 0, ""},
        {"PORT 65536",               Kind::Unknown, 0, ""},
        {"PORT 47 82",               Kind::Unknown, 0, ""},
        {"PORT",                     Kind::Unknown, 0, ""},
        {"OPEN 1 203.0.113.7",       Kind::Open,    1, "203.0.113.7"},
        {"OPEN 12 2001:db8::7",      Kind::Open,    12, "2001:db8::7"},
        {"OPEN 3 ::ffff:192.0.2.1",  Kind::Open,    3, "192.0.2.1"},  // counted as the IPv4 address it is
        {"OPEN 1 player.example",    Kind::Unknown, 0, ""},           // only an address counts and bans
        {"OPEN 0 203.0.113.7",       Kind::Unknown, 0, ""},
        {"OPEN -1 203.0.113.7",      Kind::Unknown, 0, ""},
        {"OPEN 1  203.0.113.7",      Kind::Unknown, 0, ""},
        {"OPEN 1 203.0.113.7 x",     Kind::Unknown, 0, ""},
        {"OPEN 1234567890 1.2.3.4",  Kind::Unknown, 0, ""},
        {"PONG",                     Kind::Pong,    0, ""},
        {"ERROR unknown token",      Kind::Error,   0, "unknown token"},
        {"ERROR ",                   Kind::Unknown, 0, ""},
        {"ERROR bad\x01",            Kind::Unknown, 0, ""},
        {"port 4782",                Kind::Unknown, 0, ""},
        {"",                         Kind::Unknown, 0, ""},
        {"ERROR " + std::string(300, 'x'), Kind::Unknown, 0, ""},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const NetworkRelayLink::Line line = NetworkRelayLink::Read(c.line);
        EXPECT_EQ(line.kind, c.kind);
        if (c.kind == Kind::Unknown) continue;
        EXPECT_EQ(line.number, c.number);
        EXPECT_EQ(line.text, c.text);
    }
}

// The relay's side of the talk, played by the test: its control port, the
// lines it reads and writes.
class TestRelay {
public:
    TestRelay() { listening.Listen(0); }
    uint16_t Port() const { return listening.LocalPort(); }
    // The list's answer to the host: not reached from outside, and this relay.
    std::string ListAnswer() const {
        return "{master}\nreachable=no refused\nrelay=127.0.0.1 " + std::to_string(Port()) + " " + kToken + "\n";
    }
    // The next connection to the control port, while `step` runs.
    std::unique_ptr<Orvel::Socket> Take(const std::function<void()>& step) {
        std::unique_ptr<Orvel::Socket> s;
        Until([&] { return (s = listening.Accept(0)) != nullptr; }, step);
        return s;
    }
    // One line from the connection, while `step` runs.
    static std::string ReadLine(Orvel::Socket& s, const std::function<void()>& step) {
        std::string line;
        Until(
            [&] {
                char c = 0;
                while (s.WaitReadable(0, 0) && s.Receive(&c, 1) == 1) {
                    if (c == '\n') return true;
                    line += c;
                }
                return !s.IsOpen();
            },
            step);
        return line;
    }
    static void Say(Orvel::Socket& s, const std::string& text) {
        s.SendAll(text.data(), static_cast<uint32_t>(text.size()));
    }

private:
    Orvel::Socket listening;
};

class ListSetting {
public:
    explicit ListSetting(const std::string& base) { Orvel::Settings::Instance().Set("gameserver", base.c_str()); }
    ~ListSetting() { Orvel::Settings::Instance().Set("gameserver", ""); }
};

// A host of a listed game whose list says it is unreachable and offers the
// test's relay; the host's lobby frames run while the test waits.
struct RelayedHost {
    RelayedHost() : list(relay.ListAnswer()), setting(list.Base()) {}
    // Opens the game and takes its control connection once the host said
    // HOST with the game's token; null (and a failure) otherwise.
    std::unique_ptr<Orvel::Socket> Open() {
        EXPECT_TRUE(list.Ready());
        EXPECT_TRUE(host.game.Open(true, 0, "Detonaut", "Friday", "", "Hoster"));
        if (!Until([&] { return host.game.IsActive(); }, [&] { host.game.PollListing(); })) return nullptr;
        std::unique_ptr<Orvel::Socket> control = relay.Take(Frame());
        EXPECT_TRUE(control);
        if (control) {
            EXPECT_EQ(TestRelay::ReadLine(*control, Frame()), "HOST " + kToken);
        }
        return control;
    }
    std::function<void()> Frame() {
        return [this] { host.game.AcceptClients(NetworkGame::kMaxClients); };
    }

    TestRelay relay;
    listtest::AnsweringList list;
    ListSetting setting;
    Peer host;
};

std::string RelayLine(NetworkGame& game) {
    Orvel::StringDynA text;
    GAME::NetworkReach::DescribeRelay(game.Relay(), text);
    return text.CStr();
}

// A listed host that the list could not reach takes a player through the
// relay: it asks for the game's port, answers the relay's announcement of
// the player with a connection of its own, and the player joins on it with
// the address the relay saw.
TEST(RelayLink, AnUnreachableListedHostTakesAPlayerThroughTheRelay) {
    RelayedHost setup;
    Peer& host = setup.host;
    TestRelay& relay = setup.relay;
    const std::function<void()> frame = setup.Frame();
    std::unique_ptr<Orvel::Socket> control = setup.Open();
    ASSERT_TRUE(control);
    EXPECT_EQ(host.game.Relay().GetState(), NetworkRelayLink::State::Connecting);
    EXPECT_EQ(RelayLine(host.game), "Opening a port on the game list's relay\xE2\x80\xA6");

    TestRelay::Say(*control, "PORT 4790\nOPEN 7 192.0.2.99\n");
    std::unique_ptr<Orvel::Socket> data = relay.Take(frame);
    ASSERT_TRUE(data);
    EXPECT_EQ(TestRelay::ReadLine(*data, frame), "DATA " + kToken + " 7");
    EXPECT_EQ(host.game.Relay().GetState(), NetworkRelayLink::State::Open);
    EXPECT_EQ(RelayLine(host.game), "Players on the internet join through the relay at 127.0.0.1:4790");

    // From here on the connection is the player's: the host's id comes, a
    // hello makes it a client, counted by the address the relay saw.
    ASSERT_TRUE(Until([&] { return data->WaitReadable(0, 0); }, frame));
    EXPECT_FALSE(ReadMessage(*data).empty());
    ASSERT_TRUE(Send(*data, Hello("Bea")));
    ASSERT_TRUE(Until([&] { return host.game.ClientCount() == 1; }, frame));
    EXPECT_STREQ(host.game.Client(0).address, "192.0.2.99");

    // Once the joins are closed, the relay's announcements are passed over.
    host.game.CloseListening();
    TestRelay::Say(*control, "OPEN 8 192.0.2.98\nPONG\n");
    for (int i = 0; i < 20; ++i) host.game.EndFrame(-1, -1, -1);
    EXPECT_EQ(host.game.Relay().Opening(), 0u);
    EXPECT_EQ(host.game.Relay().GetState(), NetworkRelayLink::State::Open);

    // The session's end closes the control connection: the relay ends the port.
    host.game.Reset();
    EXPECT_EQ(TestRelay::ReadLine(*control, [] {}), "");
    EXPECT_FALSE(control->IsOpen());
}

// What ends the relay's part: its refusal, its connection lost, or a line
// that is none of its own; the lobby says the relay could not take the game.
TEST(RelayLink, ARefusalOrALostRelayFailsTheLink) {
    const struct {
        const char* what;
        std::string say;  // empty: the relay closes the connection
        const char* why;
    } cases[] = {
        {"refused", "ERROR unknown token\n", "the relay refused: unknown token"},
        {"lost", "", "the connection to the relay was lost"},
        {"not its line", "HELLO\n", "the relay said what cannot be read"},
        {"a line without end", std::string(300, 'x'), "the relay said what cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RelayedHost setup;
        Peer& host = setup.host;
        const std::function<void()> frame = setup.Frame();
        std::unique_ptr<Orvel::Socket> control = setup.Open();
        ASSERT_TRUE(control);
        if (c.say.empty())
            control->Close();
        else
            TestRelay::Say(*control, c.say);
        ASSERT_TRUE(Until([&] { return host.game.Relay().GetState() == NetworkRelayLink::State::Failed; }, frame));
        EXPECT_EQ(host.game.Relay().Why(), c.why);
        EXPECT_EQ(RelayLine(host.game), "The game list's relay could not take this game");
        // The game goes on without it.
        EXPECT_TRUE(host.game.IsHost());
    }
}

}  // namespace
