// The service as people start it: the program with its options, stopped by
// a signal and started again on the same file.
#include "ServiceFixture.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace GameServerTest {
namespace {

// The program running with its standard output in a file of its own.
class Program {
public:
    // Puts the program's own path in front of the options and starts it only when the temporary
    // folder exists. Its standard output goes to a file in that folder, where FirstLine reads it;
    // standard error is thrown away.
    explicit Program(std::vector<std::string> args) : dir_(fixtures::MakeTempFolder("gameserver-program")) {
        args.insert(args.begin(), DETONAUT_GAMESERVER_PROGRAM);
        // Its usage texts and refusals are not the test's output.
        if (!dir_.empty()) process_.Start({args, {}, dir_ + "/stdout", "/dev/null"});
    }
    // Kills the process before removing the folder, so the folder is not removed while the program
    // still has its output file open.
    ~Program() {
        process_.Kill();
        fixtures::RemoveFolder(dir_);
    }
    // The first line the program prints (waits until it comes or the program ends).
    std::string FirstLine() {
        std::string text;
        int code = 0;
        // Rereads the whole output file on each try. It stops at the first newline, or when the
        // program has ended without printing one.
        fixtures::WaitUntil(
            [&] {
                text = fixtures::ReadText(dir_ + "/stdout");
                return text.find('\n') != std::string::npos || process_.Ended(code);
            },
            std::chrono::seconds(kPatienceSeconds));
        // With no newline, find gives npos and substr returns all the text, which is empty if
        // nothing was printed.
        return text.substr(0, text.find('\n'));
    }
    // The port of "listening on http://127.0.0.1:N/..." or "http://[::]:N/...".
    int Port() {
        const std::string line = FirstLine();
        const size_t path = line.find("/orvelgameserver.php");
        const size_t at = path == std::string::npos ? std::string::npos : line.rfind(':', path);
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 1);
    }
    // The exit code (128 + n when signal n ended it), or -1 when it did not end.
    int Wait() { return process_.Wait(); }
    // The test expects 0 here, so SIGTERM must end the program normally rather than with 128 + 15.
    int Stop() {
        process_.Signal(SIGTERM);
        return Wait();
    }

private:
    std::string dir_;
    fixtures::ChildProcess process_;
};

class ProgramTest : public GameServerFixture {};

// Port 0 lets the system choose a free port. The later calls need the first program's port, so
// they read it from its output.
TEST_F(ProgramTest, StartsFromItsOptionsAndKeepsGamesAcrossARestart) {
    const std::vector<std::string> args = {"--port", "0",       "--bind",       "127.0.0.1",
                                           "--db",   database_, "--timeout-ms", "2000"};
    {
        // The inner scope ends this program, stopped and then killed, before the second one opens
        // the same database file.
        Program program(args);
        int port = program.Port();
        ASSERT_GT(port, 0);
        Reply start = RawGet(port, "cmd=startgame&game=Detonaut&name=Saturday&port=4711&pass=pw", "127.0.0.7");
        EXPECT_EQ(start.Text(), "master");
        EXPECT_EQ(program.Stop(), 0);
    }
    Program again(args);
    int port = again.Port();
    ASSERT_GT(port, 0);
    Reply join = RawGet(port, "cmd=joingame&game=Detonaut&name=Saturday&port=4711");
    EXPECT_EQ(join.status, 200);
    // A join from another address still gets the host address registered before the restart, so
    // the game came back from the file.
    EXPECT_EQ(join.Text(), "127.0.0.7");
    EXPECT_EQ(again.Stop(), 0);
}

// Without --bind it listens on every IPv6 and IPv4 address at once, as
// "::" (an address given in brackets is taken as well).
TEST_F(ProgramTest, ListensOnIPv6AndIPv4ByDefault) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    const struct {
        std::vector<std::string> bind;
        const char* shown;
    } cases[] = {{{}, "http://[::]:"}, {{"--bind", "[::]"}, "http://[::]:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Deletes the file so each case starts without the previous case's game.
        std::remove(database_.c_str());
        std::vector<std::string> args = {"--port", "0", "--db", database_};
        args.insert(args.end(), c.bind.begin(), c.bind.end());
        Program program(args);
        EXPECT_NE(program.FirstLine().find(c.shown), std::string::npos) << program.FirstLine();
        const int port = program.Port();
        ASSERT_GT(port, 0);
        const std::string start = "cmd=startgame&game=Detonaut&name=Both&port=4711&pass=pw";
        // One host over IPv4 and one over ::1 both become master. The joins below then expect each
        // joiner to get the host of its own family.
        EXPECT_EQ(RawGet(port, start, "127.0.0.7").Text(), "master");
        EXPECT_EQ(RawGet(port, start, "::1").Text(), "master");
        EXPECT_EQ(RawGet(port, "cmd=joingame&game=Detonaut&name=Both", "127.0.0.9").Text(), "127.0.0.7");
        EXPECT_EQ(RawGet(port, "cmd=joingame&game=Detonaut&name=Both", "::1").Text(), "::1");
        EXPECT_EQ(program.Stop(), 0);
    }
}

// Bad options exit with 2 and --help with 0. A database path whose content is not a list exits
// with 1.
TEST_F(ProgramTest, RefusesBadOptionsAndAFileThatIsNotAList) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } const cases[] = {
        {{"--port", "65536"}, 2},
        {{"--port", "80x"}, 2},
        {{"--port"}, 2},
        {{"--expiry", "0"}, 2},
        {{"--max-games", "-1"}, 2},
        {{"--max-games", "+5"}, 2},
        {{"--timeout-ms", "99"}, 2},
        {{"--timeout-ms", "600001"}, 2},
        {{"--timeout-ms", "1s"}, 2},
        {{"--timeout-ms", ""}, 2},
        {{"--frobnicate"}, 2},
        {{"--relay-address", ""}, 2},
        {{"--relay-address", "relay.example.org\nport=1"}, 2},
        {{"--relay-address", "[2001:db8::1]"}, 2},
        {{"--relay-port", "65536"}, 2},
        {{"--relay-ports", "4882-4782"}, 2},
        {{"--relay-ports", "0-10"}, 2},
        {{"--relay-ports", "4782"}, 2},
        {{"--relay-ports", "4782-"}, 2},
        {{"--relay-games", "0"}, 2},
        {{"--relay-rate", "1023"}, 2},
        {{"--relay-idle", "0"}, 2},
        {{"--relay-wait-ms", "99"}, 2},
        {{"--help"}, 0},
        {{"--port", "0", "--bind", "127.0.0.1", "--db", database_ + ".notes"}, 1},
    };
    // Written before the loop and read back after it, to show that the refusing program left the
    // file unchanged.
    const std::string notes = "not a database, and worth keeping\n";
    {
        std::ofstream out(database_ + ".notes", std::ios::binary);
        out << notes;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Program program(c.args);
        // Each program is expected to end on its own; Wait returns -1 if it does not.
        EXPECT_EQ(program.Wait(), c.exitCode);
    }
    std::ifstream in(database_ + ".notes", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), notes);
}

TEST_F(ProgramTest, RelaysAGameWhenStartedWithARelayAddress) {
    // Relay port 0 makes the system pick the control port, which the reply then reports.
    Program program({"--port", "0", "--bind", "127.0.0.1", "--db", database_, "--relay-address", "relay.example.org",
                     "--relay-port", "0", "--relay-ports", "20000-65000"});
    const int port = program.Port();
    ASSERT_GT(port, 0);
    Reply start = RawGet(port, "cmd=startgame&game=Detonaut&name=Saturday&port=4711&relay=1");
    EXPECT_EQ(start.Text(), "master");
    // "relay=relay.example.org CONTROLPORT TOKEN"
    const size_t at = start.body.find("\nrelay=relay.example.org ");
    ASSERT_NE(at, std::string::npos) << start.body;
    // 25 is the length of "\nrelay=relay.example.org ", so atoi starts at the control port.
    const int control = std::atoi(start.body.c_str() + at + 25);
    // The body ends with the 32-character token and a newline, so the token is the 33 characters
    // before the end, without the last one.
    const std::string token = start.body.substr(start.body.size() - 33, 32);
    ASSERT_GT(control, 0) << start.body;
    const int fd = ConnectFrom(control, "127.0.0.1");
    ASSERT_GE(fd, 0);
    const std::string line = "HOST " + token + "\n";
    ASSERT_EQ(send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    std::string answer;
    char c = 0;
    while (recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    ASSERT_EQ(answer.compare(0, 5, "PORT "), 0) << answer;
    Reply join = RawGet(port, "cmd=joingame&game=Detonaut&name=Saturday");
    EXPECT_EQ(join.Text(), "relay.example.org");
    // Once the host holds the relay, the join names the relay and the port it gave in "PORT n".
    EXPECT_NE(join.body.find("\nport=" + answer.substr(5) + "\n"), std::string::npos) << join.body;
    close(fd);
    EXPECT_EQ(program.Stop(), 0);
}

}  // namespace
}  // namespace GameServerTest
