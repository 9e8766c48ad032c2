#pragma once
// Headless network peers (detonaut --net-peer) as child processes, and the
// scripted inputs they play with; shared by the network harness tests and the
// network benchmark.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/match/InputScript.h"

namespace netplay {

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string NewFolder(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// Every slot walks, turns every few frames and lays bombs now and then; the
// pattern differs per slot and repeats with a period no round reaches.
inline bool WriteScript(const std::string& path) {
    GAME::InputScript script;
    static const int32_t kDirections[4] = {GAME::InputUp, GAME::InputRight, GAME::InputDown, GAME::InputLeft};
    uint32_t state = 12345;
    GAME::ProfileInput inputs[GAME::InputScript::kSlots];
    for (int32_t frame = 0; frame < 8000; ++frame) {
        for (int slot = 0; slot < GAME::InputScript::kSlots; ++slot) {
            GAME::ProfileInput& in = inputs[slot];
            in.bits &= ~GAME::InputPrimary;  // a press lasts one frame
            if ((frame + slot * 3) % 16 != 0) continue;
            state = state * 1103515245u + 12345u;
            const int32_t direction = kDirections[(state >> 16) & 3];
            in.bits = direction | (((state >> 8) % 6 == 0) ? GAME::InputPrimary : 0);
            in.verticalLast = (direction & (GAME::InputUp | GAME::InputDown)) ? 1 : 0;
        }
        script.Record(frame, inputs);
    }
    Orvel::StringDynA error;
    if (script.Save(path.c_str(), error)) return true;
    std::fprintf(stderr, "cannot write the input script: %s\n", error.CStr());
    return false;
}

// The word that follows `marker` in `text` (up to a blank or line end);
// empty when the marker is not there or nothing follows it.
inline std::string After(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) return "";
    const size_t from = at + marker.size();
    const size_t end = text.find_first_of(" ,;\n", from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

inline std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Environment variables a peer gets besides the test's own.
using Environment = std::vector<std::pair<std::string, std::string>>;

// One peer process; killed (and reaped) when the object goes.
class Peer {
public:
    // Runs `program --net-peer args... --hash-log <dir>/<name>.log` with its
    // output in <dir>/<name>.out and .err, its user folder in <dir>/xdg and
    // the variables of `env` set.
    Peer(const std::string& program, const std::string& dir, const std::string& name,
         const std::vector<std::string>& args, const Environment& env = {})
        : out(dir + "/" + name + ".out"), err(dir + "/" + name + ".err"), log(dir + "/" + name + ".log") {
        std::fflush(stdout);
        std::fflush(stderr);
        pid = fork();
        if (pid == 0) {
            setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
            for (const auto& v : env) setenv(v.first.c_str(), v.second.c_str(), 1);
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
            std::vector<std::string> all = {program, "--net-peer"};
            all.insert(all.end(), args.begin(), args.end());
            all.insert(all.end(), {"--hash-log", log});
            std::vector<char*> raw;
            for (const std::string& a : all) raw.push_back(const_cast<char*>(a.c_str()));
            raw.push_back(nullptr);
            execv(raw[0], raw.data());
            _exit(127);
        }
    }
    ~Peer() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit code; -1 while still running after `seconds`; 128 + n when
    // ended by signal n.
    int Wait(int seconds) {
        if (pid <= 0) return code;
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    void Signal(int sig) {
        if (pid > 0) kill(pid, sig);
    }
    // Waits (bounded) until the hash log has at least n lines.
    bool WaitForFrames(size_t n, int seconds = 60) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (Lines(log).size() >= n) return true;
            if (Wait(0) >= 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The port a host listens on (its first line), 0 when it did not say in time.
    int Port(int seconds = 60) {
        for (int i = 0; i < seconds * 20; ++i) {
            const std::string port = After(ReadText(out), "listening on port ");
            if (!port.empty() && port.find_first_not_of("0123456789") == std::string::npos) return std::stoi(port);
            if (Wait(0) >= 0) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    std::string Report() const { return "stdout: " + ReadText(out) + "\nstderr: " + ReadText(err); }

    const std::string out, err, log;
    pid_t pid = -1;
    int code = -1;
};

}  // namespace netplay
