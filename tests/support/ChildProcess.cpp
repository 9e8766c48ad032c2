/*
 * Starts programs for the tests with posix_spawn, using the test's environment plus the launch's
 * changes and optional output files, and tracks the child by its pid. Ended reaps the child
 * without blocking and turns its status into an exit code, or 128 plus the signal number. Wait
 * polls Ended through WaitUntil, and Kill sends SIGKILL and reaps. RunToEnd combines these, and on
 * a timeout it kills the child and prints the tail of its output files. FirstOutputLine runs a
 * command with its standard output sent into a pipe.
 */
#include "support/ChildProcess.h"

#include "support/TestFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

// The process environment, which is copied for Start and passed as-is by FirstOutputLine.
extern char** environ;

namespace fixtures {

namespace {

// The test's environment with the launch's changes applied, in the order the
// test's own lists them (changed values in place, new ones at the end).
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    // No program a test starts asks the home router to open a port (so that
    // nothing of a test leaves the machine), unless the launch says so: the
    // tests of the router's part run in network namespaces of their own.
    std::vector<std::string> all = {"DETONAUT_PORT_MAPPING=0"};
    // The default goes first, so a launch entry of the same name removes it and replaces it.
    all.insert(all.end(), changes.begin(), changes.end());
    // Each change drops every entry with that name, then appends the change if it has '=':
    // "PATH=/x" replaces PATH at the end, and "HOME" only removes HOME.
    for (const std::string& change : all) {
        const size_t eq = change.find('=');
        const std::string name = change.substr(0, eq);
        // An entry such as "=x" has no name and is ignored.
        if (name.empty()) continue;
        std::vector<std::string> kept;
        for (std::string& v : env)
            if (v.compare(0, name.size() + 1, name + "=") != 0) kept.push_back(std::move(v));
        env.swap(kept);
        if (eq != std::string::npos) env.push_back(change);
    }
    return env;
}

// The pointers point into `strings`, which must outlive them unchanged; the trailing null ends the
// argv/envp array.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> raw;
    for (std::string& s : strings) raw.push_back(&s[0]);
    raw.push_back(nullptr);
    return raw;
}

// A name with a slash is used as a path; otherwise posix_spawnp searches PATH.
bool HasSlash(const std::string& program) { return program.find('/') != std::string::npos; }

int StatusCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // For example, a child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

bool ChildProcess::Start(const Launch& launch) {
    // Any earlier child is killed and reaped, so the pid is never lost.
    Kill();
    problem.clear();
    code = -1;
    // Required because args[0] is used below as the program.
    if (launch.argv.empty()) {
        problem = "no program to start";
        return false;
    }
    std::vector<std::string> args = launch.argv, env = ChildEnvironment(launch.environment);
    std::vector<char*> rawArgs = Pointers(args), rawEnv = Pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output files are created or truncated, with mode 0644.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (!launch.stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, launch.stdoutFile.c_str(), flags, 0644);
    if (!launch.stderrFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, launch.stderrFile.c_str(), flags, 0644);
    // What this process has buffered goes out before the child writes.
    std::fflush(stdout);
    std::fflush(stderr);
    // posix_spawn returns an error number rather than setting errno, which is why `failed` is
    // given to strerror.
    const int failed = HasSlash(args[0])
                           ? posix_spawn(&pid, rawArgs[0], &actions, nullptr, rawArgs.data(), rawEnv.data())
                           : posix_spawnp(&pid, rawArgs[0], &actions, nullptr, rawArgs.data(), rawEnv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid = -1;
        problem = "cannot start " + args[0] + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

bool ChildProcess::Ended(int& result) {
    // pid is positive only until the child is reaped; after that, and when nothing was started,
    // the stored code (-1 if never set) is returned at once.
    if (pid > 0) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs, and this case counts as not ended.
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        pid = -1;
        code = StatusCode(status);
    }
    result = code;
    return true;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
    int result = -1;
    // On timeout the result is -1 and the child keeps running.
    return WaitUntil([&] { return Ended(result); }, limit) ? result : -1;
}

void ChildProcess::Signal(int signal) {
    if (pid > 0) kill(pid, signal);
}

void ChildProcess::Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    // The code is kept only if the reap succeeds; pid is cleared either way.
    if (waitpid(pid, &status, 0) == pid) code = StatusCode(status);
    pid = -1;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The condition is checked before the deadline, so a condition that already holds succeeds
        // even with a zero limit.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

int RunToEnd(const Launch& launch, std::chrono::milliseconds limit) {
    ChildProcess child;
    if (!child.Start(launch)) {
        std::fprintf(stderr, "%s\n", child.Problem().c_str());
        return -1;
    }
    const int code = child.Wait(limit);
    if (code != -1) return code;
    // Reached only on timeout, because Wait gives -1 only while the child runs here.
    child.Kill();
    std::string output;
    if (!launch.stdoutFile.empty()) output += LastLines(ReadText(launch.stdoutFile), 10) + "\n";
    if (!launch.stderrFile.empty()) output += LastLines(ReadText(launch.stderrFile), 20) + "\n";
    // The limit is printed in whole seconds, truncated, so 1500 ms shows as 1 s.
    std::fprintf(stderr, "%s did not end within %lld s and was stopped; the end of its output:\n%s",
                 launch.argv[0].c_str(), static_cast<long long>(limit.count() / 1000), output.c_str());
    return -1;
}

std::string FirstOutputLine(const std::vector<std::string>& argv) {
    if (argv.empty()) return "";
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except the copy that dup2 puts on its
    // standard output.
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    std::vector<std::string> args = argv;
    std::vector<char*> raw = Pointers(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    // Unlike Start, this passes the test's environment unchanged.
    const int failed = HasSlash(args[0]) ? posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ)
                                         : posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read sees end of file once the child's copy is
    // closed.
    close(fds[1]);
    std::string out;
    if (failed == 0) {
        char buf[256];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    const size_t nl = out.find('\n');
    // Output with no newline is returned whole.
    return nl == std::string::npos ? out : out.substr(0, nl);
}

}  // namespace fixtures
