#pragma once
// Headless network peers (detonaut --net-peer) as child processes (on the
// fixture library, tests/support/ChildProcess.h), and the
// scripted inputs they play with; shared by the network harness tests and the
// network benchmark.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/match/InputScript.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"

namespace netplay {

using fixtures::ReadText;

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

// The arguments of a client that joins the host on this machine's `port`
// with player slot `slot`, named "c<slot>".
inline std::vector<std::string> JoinArguments(int port, int slot) {
    return {"join",
            "--address",
            "127.0.0.1",
            "--port",
            std::to_string(port),
            "--slots",
            std::to_string(slot),
            "--nick",
            "c" + std::to_string(slot)};
}

// Environment variables a peer gets besides the test's own.
using Environment = std::vector<std::pair<std::string, std::string>>;

// One peer process; killed (and reaped) when the object goes.
class Peer {
public:
    // Runs `program --net-peer args... --hash-log <dir>/<name>.log` with its
    // output in <dir>/<name>.out and .err, its user folder in <dir>/xdg and
    // the variables of `env` set (one with an empty value removed). `prefix`
    // runs it through another command (such as "ip netns exec NS").
    Peer(const std::string& program, const std::string& dir, const std::string& name,
         const std::vector<std::string>& args, const Environment& env = {}, const std::vector<std::string>& prefix = {})
        : out(dir + "/" + name + ".out"), err(dir + "/" + name + ".err"), log(dir + "/" + name + ".log") {
        fixtures::Launch launch;
        launch.argv = prefix;
        launch.argv.insert(launch.argv.end(), {program, "--net-peer"});
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.argv.insert(launch.argv.end(), {"--hash-log", log});
        launch.environment = {"XDG_DATA_HOME=" + dir + "/xdg"};
        for (const auto& v : env) launch.environment.push_back(v.second.empty() ? v.first : v.first + "=" + v.second);
        launch.stdoutFile = out;
        launch.stderrFile = err;
        if (!process.Start(launch)) std::fprintf(stderr, "%s\n", process.Problem().c_str());
    }
    // The exit code; -1 while still running after `seconds`; 128 + n when
    // ended by signal n.
    int Wait(int seconds) { return process.Wait(std::chrono::seconds(seconds)); }
    void Signal(int sig) { process.Signal(sig); }
    // Waits (bounded) until the hash log has at least n lines.
    bool WaitForFrames(size_t n, int seconds = 60) {
        bool ended = false;
        const bool enough = fixtures::WaitUntil([&] { return Lines(log).size() >= n || (ended = Wait(0) >= 0); },
                                                std::chrono::seconds(seconds));
        return enough && !ended;
    }
    // The port a host listens on (its first line), 0 when it did not say in time.
    int Port(int seconds = 60) {
        int port = 0;
        fixtures::WaitUntil(
            [&] {
                const std::string said = After(ReadText(out), "listening on port ");
                if (!said.empty() && said.size() < 6 && said.find_first_not_of("0123456789") == std::string::npos)
                    port = std::stoi(said);
                return port > 0 || Wait(0) >= 0;
            },
            std::chrono::seconds(seconds));
        return port;
    }
    // Waits (bounded) until its standard output holds `text`; false when it
    // ends before.
    bool WaitForOutput(const std::string& text, int seconds = 60) {
        bool said = false;
        fixtures::WaitUntil([&] { return (said = ReadText(out).find(text) != std::string::npos) || Wait(0) >= 0; },
                            std::chrono::seconds(seconds));
        return said;
    }
    std::string Report() const { return "stdout: " + ReadText(out) + "\nstderr: " + ReadText(err); }

    const std::string out, err, log;

private:
    fixtures::ChildProcess process;
};

}  // namespace netplay
