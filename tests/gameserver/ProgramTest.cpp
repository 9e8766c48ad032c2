// The service as people start it: the program with its options, stopped by
// a signal and started again on the same file.
#include "ServiceFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

extern char** environ;

namespace GameServerTest {
namespace {

// The program running with a pipe on its standard output.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // Its usage texts and refusals are not the test's output.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        args.insert(args.begin(), DETONAUT_GAMESERVER_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0) {
            close(out_);
        }
    }
    // The first line the program prints (waits until it comes or the output ends).
    std::string FirstLine() {
        std::string line;
        pollfd p{out_, POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, kPatienceSeconds * 1000) == 1) {
            char c[256];
            ssize_t n = read(out_, c, sizeof c);
            if (n <= 0) {
                break;
            }
            line.append(c, static_cast<size_t>(n));
        }
        return line.substr(0, line.find('\n'));
    }
    int Port() {
        std::string line = FirstLine();
        size_t at = line.find("127.0.0.1:");
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 10);
    }
    // The exit code, or -1 when it did not end normally.
    int Wait() {
        int status = 0;
        pid_t done = waitpid(pid_, &status, 0);
        pid_ = -1;
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Stop() {
        kill(pid_, SIGTERM);
        return Wait();
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class ProgramTest : public GameServerFixture {};

TEST_F(ProgramTest, StartsFromItsOptionsAndKeepsGamesAcrossARestart) {
    const std::vector<std::string> args = {"--port", "0", "--bind", "127.0.0.1", "--db", database_, "--timeout-ms",
                                           "2000"};
    {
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
    EXPECT_EQ(join.Text(), "127.0.0.7");
    EXPECT_EQ(again.Stop(), 0);
}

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
        {{"--help"}, 0},
        {{"--port", "0", "--bind", "127.0.0.1", "--db", database_ + ".notes"}, 1},
    };
    const std::string notes = "not a database, and worth keeping\n";
    {
        std::ofstream out(database_ + ".notes", std::ios::binary);
        out << notes;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Program program(c.args);
        EXPECT_EQ(program.Wait(), c.exitCode);
    }
    std::ifstream in(database_ + ".notes", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), notes);
}

}  // namespace
}  // namespace GameServerTest
