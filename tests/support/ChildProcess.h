#pragma once
// Running a program from a test: the program (the game, the list service, a
// tool) as a child process with its arguments, the environment changes it
// needs and its standard output and error in files, and waiting on it. Every
// wait waits on a condition; its limit only guards against a hang, so a test
// on a busy machine never runs into it.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

// The limit of every wait on a child or on what it writes: far beyond what a
// busy machine running a sanitizer build needs.
constexpr std::chrono::seconds kHangLimit{120};
// How often a wait looks again.
constexpr std::chrono::milliseconds kPollInterval{10};

// What to start.
struct Launch {
    // The program first: a path, or a name looked up in PATH.
    std::vector<std::string> argv;
    // Changes to the test's own environment: "NAME=VALUE" sets, "NAME" removes.
    // DETONAUT_PORT_MAPPING=0 comes first (no child asks a router to open a
    // port); a change of it here overrides that.
    std::vector<std::string> environment;
    // Where standard output and error go (made or emptied); empty: where the test's own go.
    std::string stdoutFile, stderrFile;
};

// A launch of the arguments alone: the test's environment and output.
inline Launch Command(std::vector<std::string> argv) {
    Launch launch;
    launch.argv = std::move(argv);
    return launch;
}

// One child process; stopped (SIGKILL) and reaped when the object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(const Launch& launch) { Start(launch); }
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (a child still running from an earlier start is
    // killed first). False when it could not be started; Problem() says why.
    bool Start(const Launch& launch);
    // Whether it has ended; then `code` holds how (see Wait). Never blocks.
    bool Ended(int& code);
    // Waits until it ends, at most `limit`: its exit code, 128 + n when signal
    // n ended it, -1 when it is still running (it is left running) or never started.
    int Wait(std::chrono::milliseconds limit = kHangLimit);
    // Sends a signal while it runs.
    void Signal(int signal);
    // Kills it (SIGKILL) and reaps it when it runs.
    void Kill();
    // Its process id while it runs or has not been reaped, else -1.
    pid_t Pid() const { return pid; }
    const std::string& Problem() const { return problem; }

private:
    pid_t pid = -1;
    int code = -1;
    std::string problem;
};

// Waits until `condition` holds, looking every kPollInterval, at most `limit`.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kHangLimit);

// Runs the program to its end, at most `limit`: its exit code as
// ChildProcess::Wait gives it. A run that has to be stopped gives -1 and says
// so on standard error, with the end of its output files.
int RunToEnd(const Launch& launch, std::chrono::milliseconds limit = kHangLimit);

// Runs a command (a name looked up in PATH, or a path) to its end and returns
// the first line of its standard output ("" when it has none or cannot start).
std::string FirstOutputLine(const std::vector<std::string>& argv);

}  // namespace fixtures
