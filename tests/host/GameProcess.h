#pragma once
// The real program as a child process with a private user data folder, its
// input log (--input-log: one line per frame) and its window, which xdotool
// gives the keyboard and presses keys in as a person would. Needs an X
// display (the tests run under Xvfb) and xdotool.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/ProgramTestSupport.h"
#include "tools/make_free_data/FreeData.h"

namespace program_test {

// The free data set, made once for the test program (a clean build has
// none) and removed when the program ends; empty when it could not be made.
struct FreeDataHolder {
    std::string root, data;
    bool tried = false;
    ~FreeDataHolder() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

inline const std::string& FreeDataFolder() {
    static FreeDataHolder holder;
    if (holder.tried) return holder.data;
    holder.tried = true;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/detonaut-free-data-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return holder.data;
    holder.root = buf.data();
    FreeData::Options options;
    FreeData::Summary summary;
    std::string error;
    if (FreeData::Generate(holder.root + "/DATA", options, summary, error)) holder.data = holder.root + "/DATA";
    return holder.data;
}

// A resource folder of its own: everything of the build's, but an empty
// sprite folder, so the first start converts the pictures as on a new machine.
inline std::string PrivateResources(const std::string& dir) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(DETONAUT_BINARY_DIR) / "res";
    const fs::path target = fs::path(dir) / "res";
    std::error_code ec;
    fs::create_directories(target / "sprites", ec);
    for (const fs::directory_entry& e : fs::directory_iterator(source, ec)) {
        if (e.path().filename() == "sprites" || e.path().filename() == "DATA") continue;
        fs::create_symlink(e.path(), target / e.path().filename(), ec);
    }
    return target.string();
}

// One line of the input log.
struct LogLine {
    long frame = -1;
    int nav = -1;
    int bits[3] = {-1, -1, -1};
    int vertical[3] = {-1, -1, -1};
    // The screen shown (the top-level state's id) and the message on it (-1: none).
    int state = -1;
    int sub = -1;
    // In a match: the first two players' positions (16.16); none: pos false.
    bool pos = false;
    int x[2] = {0, 0};
    int y[2] = {0, 0};
};

inline bool ParseLine(const std::string& s, LogLine& out) {
    LogLine l;
    int n = std::sscanf(s.c_str(), "frame=%ld nav=%d p0=%d/%d p1=%d/%d p2=%d/%d", &l.frame, &l.nav, &l.bits[0],
                        &l.vertical[0], &l.bits[1], &l.vertical[1], &l.bits[2], &l.vertical[2]);
    // One profile at least (a fresh start has one).
    if (n < 4) return false;
    if (const char* st = std::strstr(s.c_str(), " state=")) std::sscanf(st, " state=%d sub=%d", &l.state, &l.sub);
    if (const char* ps = std::strstr(s.c_str(), " pos="))
        l.pos = std::sscanf(ps, " pos=%d,%d;%d,%d", &l.x[0], &l.y[0], &l.x[1], &l.y[1]) == 4;
    out = l;
    return true;
}

// The program with a private user data folder, an input log and its window.
class Game {
public:
    explicit Game(const std::string& settingsText) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/detonaut-input-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (mkdtemp(buf.data())) dir = buf.data();
        Capture({"mkdir", "-p", dir + "/xdg/Orvel/Detonaut/dat"});
        std::ofstream(SettingsPath(), std::ios::binary) << settingsText;
    }
    ~Game() {
        Stop();
        if (!dir.empty()) Capture({"rm", "-rf", dir});
    }
    std::string SettingsPath() const { return dir + "/xdg/Orvel/Detonaut/dat/settings.dat"; }
    std::string LogPath() const { return dir + "/input.log"; }

    void Start() {
        Stop();
        defaultArgs.clear();
        bool ownFolders = false;
        for (const std::string& a : extraArgs) ownFolders = ownFolders || a == "--res" || a == "--data";
        if (!ownFolders && !FreeDataFolder().empty())
            defaultArgs = {"--res", PrivateResources(dir), "--data", FreeDataFolder()};
        std::remove(LogPath().c_str());
        consumed = 0;
        window.clear();
        // The child's freopen would write what this process has not yet.
        std::fflush(stdout);
        std::fflush(stderr);
        pid = fork();
        if (pid == 0) {
            setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
            const std::string out = dir + "/stdout", err = dir + "/stderr";
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
            const std::string log = LogPath();
            std::vector<const char*> args = {kProgram, "--allow-software-gl", "--input-log", log.c_str()};
            // Unless told otherwise the game runs on the free data set, in a
            // resource folder of its own (the build's may have no DATA folder).
            for (const std::string& a : defaultArgs) args.push_back(a.c_str());
            for (const std::string& a : extraArgs) args.push_back(a.c_str());
            args.push_back(nullptr);
            execv(kProgram, const_cast<char* const*>(args.data()));
            _exit(127);
        }
    }
    // Closes the window as its close button does; the exit code, or -1 (then killed).
    int Close() {
        if (pid <= 0) return -1;
        kill(pid, SIGTERM);
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Stop();
        return -1;
    }
    void Stop() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    std::string Stderr() const { return ReadText(dir + "/stderr"); }

    // Finds the window and gives it the keyboard.
    bool Focus() {
        for (int i = 0; i < 200 && window.empty(); ++i) {
            window = Capture({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^Detonaut"});
            if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (window.empty()) return false;
        Capture({"xdotool", "windowfocus", "--sync", window});
        return true;
    }
    // Other test programs may open windows on the same display meanwhile,
    // and a new window takes the keyboard: take it back before every key.
    void EnsureFocus() {
        if (!window.empty() && Capture({"xdotool", "getwindowfocus"}) != window)
            Capture({"xdotool", "windowfocus", "--sync", window});
    }
    void KeyDown(const char* key) {
        EnsureFocus();
        Capture({"xdotool", "keydown", key});
    }
    void KeyUp(const char* key) {
        EnsureFocus();
        Capture({"xdotool", "keyup", key});
    }
    void Tap(const char* key) {
        EnsureFocus();
        Capture({"xdotool", "key", key});
    }

    // Waits (at most 15 s) for a new log line that satisfies the test; the
    // lines before it are passed over. False on time-out.
    bool WaitFor(const std::function<bool(const LogLine&)>& test, LogLine* found = nullptr) {
        return WaitForLine([&](const std::string& line) {
            LogLine l;
            if (!ParseLine(line, l) || !test(l)) return false;
            if (found) *found = l;
            return true;
        });
    }
    bool WaitForLine(const std::function<bool(const std::string&)>& test) {
        for (int i = 0; i < 300; ++i) {
            const std::string text = ReadText(LogPath());
            size_t pos = consumed;
            while (true) {
                const size_t nl = text.find('\n', pos);
                if (nl == std::string::npos) break;
                const std::string line = text.substr(pos, nl - pos);
                pos = nl + 1;
                consumed = pos;
                if (test(line)) return true;
            }
            // The log stands still while the window has lost the keyboard.
            if (i % 10 == 9) EnsureFocus();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The newest whole line of the log (the lines before it are passed over);
    // false when there is none yet.
    bool Latest(LogLine& out) {
        const std::string text = ReadText(LogPath());
        const size_t end = text.rfind('\n');
        if (end == std::string::npos || end + 1 <= consumed) return false;
        const size_t begin = text.rfind('\n', end - 1);
        const size_t from = begin == std::string::npos ? 0 : begin + 1;
        consumed = end + 1;
        return ParseLine(text.substr(from, end - from), out);
    }
    // The next few lines, for checks over several frames.
    std::vector<LogLine> Next(size_t count) {
        std::vector<LogLine> lines;
        WaitFor([&](const LogLine& l) {
            lines.push_back(l);
            return lines.size() >= count;
        });
        return lines;
    }

    // Options after the input log's.
    std::vector<std::string> extraArgs;
    std::vector<std::string> defaultArgs;
    std::string dir;
    pid_t pid = -1;
    std::string window;
    size_t consumed = 0;
};

// Waits until the log shows the screen (and, unless -2, the message) for a
// few frames running; false after `seconds`.
inline bool WaitScreen(Game& game, int state, int sub, double seconds, LogLine* found = nullptr) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    int run = 0;
    while (std::chrono::steady_clock::now() < until) {
        LogLine l;
        const bool got = game.WaitFor([&](const LogLine& line) {
            l = line;
            return true;
        });
        if (!got) continue;
        if (l.state == state && (sub == -2 || l.sub == sub)) {
            if (++run >= 3) {
                if (found) *found = l;
                return true;
            }
        } else {
            run = 0;
        }
    }
    return false;
}

// Lets the screen's entry animation finish before keys reach it.
inline void Settle(double seconds = 0.6) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

// One key press, with time for the frame that takes it.
inline void Press(Game& game, const char* key, int times = 1) {
    for (int i = 0; i < times; ++i) {
        game.Tap(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(180));
    }
}

}  // namespace program_test
