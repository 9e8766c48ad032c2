#pragma once
// The real program as a child process with a private user data folder, its
// input log (--input-log: one line per frame) and its window, which xdotool
// gives the keyboard and presses keys in as a person would. Needs an X
// display (the tests run under Xvfb) and xdotool. Every wait is for something
// the log shows, at most fixtures::kHangLimit; one that runs out says what the program
// was doing (Game::Report).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/ProgramTestSupport.h"
#include "support/TestAssets.h"

namespace program_test {

// One line of the input log.
struct LogLine {
    long frame = -1;
    int nav = -1;
    int bits[3] = {-1, -1, -1};
    int vertical[3] = {-1, -1, -1};
    // The screen shown (the top-level state's id) and the message on it (-1: none).
    int state = -1;
    int sub = -1;
    // Whether keys reach that screen as meant (no switch on its way, no entry
    // animation playing), the game's own time in seconds, and the bytes typed
    // in the frame.
    int ready = -1;
    double gameSeconds = -1.0;
    int typed = 0;
    // In a network session: the peers known by name and the player slots taken
    // (-1: no session).
    int peers = -1;
    int slots = -1;
    // In a match: the first two players' positions (16.16); none: pos false.
    bool pos = false;
    int x[2] = {0, 0};
    int y[2] = {0, 0};
    // A predicted network round: where the two figures are drawn (a
    // correction's glide added); none: drawn false.
    bool drawn = false;
    int drawnX[2] = {0, 0};
    int drawnY[2] = {0, 0};
    // A network client in a match: the host's frames received and taken
    // (-1: not logged).
    long received = -1, taken = -1;
    // Its own inputs' delay as the session counts it: how many came back,
    // and the host's frames the last one took.
    long ownCount = -1, ownLast = -1;
    // Seconds since the program started, by the wall clock, as the frame began.
    double t = -1.0;
    // The names the screen shows, each followed by '|' (the lobby's, the
    // ten slots'), and the victory screen's headline.
    std::string names, headline;
};

inline bool ParseLine(const std::string& s, LogLine& out) {
    LogLine l;
    int n = std::sscanf(s.c_str(), "frame=%ld nav=%d p0=%d/%d p1=%d/%d p2=%d/%d", &l.frame, &l.nav, &l.bits[0],
                        &l.vertical[0], &l.bits[1], &l.vertical[1], &l.bits[2], &l.vertical[2]);
    // One profile at least (a fresh start has one).
    if (n < 4) return false;
    if (const char* st = std::strstr(s.c_str(), " state=")) std::sscanf(st, " state=%d sub=%d", &l.state, &l.sub);
    if (const char* r = std::strstr(s.c_str(), " ready="))
        std::sscanf(r, " ready=%d gt=%lf typed=%d", &l.ready, &l.gameSeconds, &l.typed);
    if (const char* p = std::strstr(s.c_str(), " peers=")) std::sscanf(p, " peers=%d slots=%d", &l.peers, &l.slots);
    if (const char* ps = std::strstr(s.c_str(), " pos="))
        l.pos = std::sscanf(ps, " pos=%d,%d;%d,%d", &l.x[0], &l.y[0], &l.x[1], &l.y[1]) == 4;
    if (const char* d = std::strstr(s.c_str(), " drawn="))
        l.drawn = std::sscanf(d, " drawn=%d,%d;%d,%d", &l.drawnX[0], &l.drawnY[0], &l.drawnX[1], &l.drawnY[1]) == 4;
    if (const char* n = std::strstr(s.c_str(), " net="))
        std::sscanf(n, " net=%ld/%ld own=%ld/%ld", &l.received, &l.taken, &l.ownCount, &l.ownLast);
    if (const char* t = std::strstr(s.c_str(), " t=")) std::sscanf(t, " t=%lf", &l.t);
    // The texts come last on the line (they may hold blanks).
    const size_t names = s.find(" names="), headline = s.find(" headline=");
    if (names != std::string::npos)
        l.names = s.substr(names + 7, headline == std::string::npos ? std::string::npos : headline - names - 7);
    if (headline != std::string::npos) l.headline = s.substr(headline + 10);
    out = l;
    return true;
}

// The bits of a profile's input in the log.
constexpr int kUp = 0x01, kDown = 0x02, kLeft = 0x04, kRight = 0x08, kPrimary = 0x10, kPrimaryHeld = 0x80;

// The program with a private user data folder, an input log and its window.
class Game {
public:
    explicit Game(const std::string& settingsText) {
        dir = fixtures::MakeTempFolder("input");
        fixtures::WriteSettings(dir, settingsText);
    }
    ~Game() {
        Stop();
        fixtures::RemoveFolder(dir);
    }
    std::string SettingsPath() const { return fixtures::SettingsPath(dir); }
    std::string LogPath() const { return dir + "/input.log"; }

    void Start() {
        Stop();
        defaultArgs.clear();
        bool ownFolders = false;
        for (const std::string& a : extraArgs) ownFolders = ownFolders || a == "--res" || a == "--data";
        if (!ownFolders && !testassets::FreeDataFolder().empty())
            defaultArgs = {"--res", fixtures::PrivateResources(dir), "--data", testassets::FreeDataFolder()};
        std::remove(LogPath().c_str());
        readOffset = 0;
        unread.clear();
        unreadAt = 0;
        lastLine.clear();
        window.clear();
        // Unless told otherwise the game runs on the free data set, in a
        // resource folder of its own (the build's may have no DATA folder).
        std::vector<std::string> args = {kProgram, "--allow-software-gl", "--input-log", LogPath()};
        args.insert(args.end(), defaultArgs.begin(), defaultArgs.end());
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<std::string> environment;
        if (timeScale > 1) environment.push_back(std::string(kTimeScaleVariable) + "=" + std::to_string(timeScale));
        if (!process.Start(InFolder(args, dir, environment))) ADD_FAILURE() << process.Problem();
    }
    // Whether the program has ended (its exit code, 128 + n when signal n
    // ended it, is in `code`).
    bool Ended(int& code) { return process.Ended(code); }
    // Waits until the program ends by itself; its exit code (128 + n when
    // signal n ended it), or -1 when it did not end in time (then it is stopped).
    int WaitForEnd() {
        const int code = process.Wait();
        if (code != -1 || process.Pid() <= 0) return code;
        ADD_FAILURE() << "the program did not end within " << fixtures::kHangLimit.count() << " s" << Report();
        Stop();
        return -1;
    }
    // Closes the window as its close button does; the exit code, or -1 (then killed).
    int Close() {
        int code = -1;
        if (Ended(code)) return code;
        process.Signal(SIGTERM);
        return WaitForEnd();
    }
    void Stop() { process.Kill(); }
    std::string Stderr() const { return fixtures::ReadText(dir + "/stderr"); }

    // What the program was doing, for the message of a wait that ran out: the
    // last frame it logged, the end of its standard error and a picture of the
    // screen, kept after the test.
    std::string Report() {
        int code = -1;
        std::string r = "\n--- the program ";
        r += Ended(code) ? "has ended (exit code " + std::to_string(code) + ")" : "is running";
        r += "; its last frame: " + (lastLine.empty() ? std::string("(none logged)") : lastLine);
        r += "\n--- the end of its standard error:\n" + fixtures::LastLines(Stderr(), 20);
        r += "\n--- the screen: " + Screenshot();
        return r;
    }

    // Finds the window and gives it the keyboard.
    bool Focus() {
        const auto deadline = std::chrono::steady_clock::now() + fixtures::kHangLimit;
        while (window.empty() && std::chrono::steady_clock::now() < deadline) {
            window = fixtures::FirstOutputLine({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                                std::to_string(process.Pid()), "--name", "^Detonaut"});
            int code = 0;
            if (window.empty() && Ended(code)) break;
            if (window.empty()) std::this_thread::sleep_for(fixtures::kPollInterval);
        }
        if (window.empty()) return false;
        fixtures::FirstOutputLine({"xdotool", "windowfocus", "--sync", window});
        return true;
    }
    // Other windows on the same display (the other player's) may take the
    // keyboard: take it back before every key.
    void EnsureFocus() {
        if (!window.empty() && fixtures::FirstOutputLine({"xdotool", "getwindowfocus"}) != window)
            fixtures::FirstOutputLine({"xdotool", "windowfocus", "--sync", window});
    }
    // The keys. Each ends with a question to the X server, whose answer
    // comes once the server has handed the key to the window.
    void KeyDown(const char* key) {
        EnsureFocus();
        fixtures::FirstOutputLine({"xdotool", "keydown", key, "getmouselocation"});
    }
    void KeyUp(const char* key) {
        EnsureFocus();
        fixtures::FirstOutputLine({"xdotool", "keyup", key, "getmouselocation"});
    }
    void Tap(const char* key) {
        EnsureFocus();
        fixtures::FirstOutputLine({"xdotool", "key", key, "getmouselocation"});
    }
    // How far the program has written its log: a frame logged after this
    // began after the call.
    size_t LogBytes() const {
        struct stat st;
        return stat(LogPath().c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    }
    // Waits for `count` frames logged from the byte `mark` on.
    bool WaitForFramesAfter(size_t mark, int count) {
        int seen = 0;
        return WaitForLine([&](const std::string&) { return lastLineStart >= mark && ++seen >= count; });
    }

    // Waits for a new log line that satisfies the test; the lines before it
    // are passed over. False when the program ends or fixtures::kHangLimit runs out.
    bool WaitFor(const std::function<bool(const LogLine&)>& test, LogLine* found = nullptr) {
        return WaitForLine([&](const std::string& line) {
            LogLine l;
            if (!ParseLine(line, l) || !test(l)) return false;
            if (found) *found = l;
            return true;
        });
    }
    bool WaitForLine(const std::function<bool(const std::string&)>& test) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + fixtures::kHangLimit;
        auto lastNews = Clock::now();
        while (Clock::now() < deadline) {
            std::string line;
            while (NextLine(line)) {
                lastNews = Clock::now();
                if (test(line)) return true;
                if (lastNews > deadline) return false;
            }
            int code = 0;
            if (Ended(code)) {
                // What it wrote before it ended counts.
                while (NextLine(line))
                    if (test(line)) return true;
                return false;
            }
            // The log stands still while the window has lost the keyboard.
            if (Clock::now() - lastNews > std::chrono::milliseconds(500)) {
                EnsureFocus();
                lastNews = Clock::now();
            }
            std::this_thread::sleep_for(fixtures::kPollInterval);
        }
        return false;
    }
    // The program's window as the display shows it (ImageMagick's import),
    // saved as PNG; false when it could not be taken.
    bool WindowPicture(const std::string& path) {
        if (!Focus()) return false;
        std::remove(path.c_str());
        fixtures::FirstOutputLine({"import", "-window", window, path});
        struct stat st;
        return stat(path.c_str(), &st) == 0 && st.st_size > 0;
    }
    // The next few lines, for checks over several frames.
    std::vector<LogLine> Next(size_t count) {
        std::vector<LogLine> lines;
        const bool got = WaitFor([&](const LogLine& l) {
            lines.push_back(l);
            return lines.size() >= count;
        });
        if (!got) ADD_FAILURE() << "only " << lines.size() << " of " << count << " frames logged" << Report();
        return lines;
    }

    // Options after the input log's.
    std::vector<std::string> extraArgs;
    std::vector<std::string> defaultArgs;
    // More than 1: the program's clock runs this many times faster (the game
    // plays the same frames, its waits between them shrink).
    int timeScale = 1;
    std::string dir;
    fixtures::ChildProcess process;
    std::string window;

private:
    // The next whole line of the log not taken yet; false when there is none.
    bool NextLine(std::string& line) {
        size_t nl = unread.find('\n', unreadAt);
        if (nl == std::string::npos) {
            // Only the start of a line is left: keep it, read what came since.
            unread.erase(0, unreadAt);
            unreadAt = 0;
            std::ifstream in(LogPath(), std::ios::binary);
            if (in && in.seekg(static_cast<std::streamoff>(readOffset))) {
                const std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                readOffset += more.size();
                unread += more;
            }
            nl = unread.find('\n');
            if (nl == std::string::npos) return false;
        }
        line = unread.substr(unreadAt, nl - unreadAt);
        lastLineStart = readOffset - unread.size() + unreadAt;
        unreadAt = nl + 1;
        lastLine = line;
        return true;
    }
    // A picture of the whole display, in a file that outlives the test.
    std::string Screenshot() const {
        if (fixtures::FirstOutputLine({"sh", "-c", "command -v import"}).empty())
            return "none (ImageMagick's import is missing)";
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/detonaut-screen-XXXXXX.png";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        const int fd = mkstemps(buf.data(), 4);
        if (fd < 0) return "none (no file for it)";
        close(fd);
        fixtures::FirstOutputLine({"import", "-window", "root", buf.data()});
        struct stat st;
        if (stat(buf.data(), &st) != 0 || st.st_size == 0) return "none (import could not take it)";
        return buf.data();
    }

    // The log's bytes read so far, and those of them not taken as lines yet (from
    // unreadAt on).
    size_t readOffset = 0;
    std::string unread;
    size_t unreadAt = 0;
    // Where in the log the last line taken begins.
    size_t lastLineStart = 0;
    std::string lastLine;
};

// Waits until the log shows the screen (and, unless -2, the message) for a
// few frames running.
inline testing::AssertionResult WaitScreen(Game& game, int state, int sub, LogLine* found = nullptr) {
    int run = 0;
    const bool shown = game.WaitFor(
        [&](const LogLine& l) {
            run = l.state == state && (sub == -2 || l.sub == sub) ? run + 1 : 0;
            return run >= 3;
        },
        found);
    if (shown) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the screen " << state << " (message " << sub << ") did not show"
                                       << game.Report();
}

// Waits until keys reach the screen shown as a person means them: its entry
// animation has played and no switch is on its way.
inline testing::AssertionResult WaitReady(Game& game) {
    if (game.WaitFor([](const LogLine& l) { return l.ready == 1; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the screen never got ready for keys" << game.Report();
}

// How the log shows that a frame took a key: the navigation code of the menu
// keys, the first profile's fire button for Left Ctrl. Empty for other keys.
inline std::function<bool(const LogLine&)> KeyTaken(const std::string& key) {
    static const struct {
        const char* key;
        int nav;
    } kNavigation[] = {{"Pause", 1}, {"Escape", 2}, {"Return", 3}, {"Up", 4}, {"Down", 5}, {"Left", 6}, {"Right", 7}};
    for (const auto& k : kNavigation)
        if (key == k.key) return [nav = k.nav](const LogLine& l) { return l.nav == nav; };
    if (key == "Control_L") return [](const LogLine& l) { return l.bits[0] >= 0 && (l.bits[0] & kPrimary) != 0; };
    return {};
}

// Key presses, each one tapped and waited for until a frame has taken it and
// the frames after it have seen the key let go (the screen acted on it, and a
// tap of the same key after it is a press of its own). `taken`: the frame
// that took the last one.
inline testing::AssertionResult Press(Game& game, const char* key, int times = 1, LogLine* taken = nullptr) {
    const std::function<bool(const LogLine&)> isTaken = KeyTaken(key);
    if (!isTaken) return testing::AssertionFailure() << "the log does not show when a frame takes " << key;
    for (int i = 0; i < times; ++i) {
        game.Tap(key);
        // The key is up by now; the frames logged from here on may still have
        // looked before, the second of them has not.
        const size_t released = game.LogBytes();
        if (!game.WaitFor(isTaken, taken))
            return testing::AssertionFailure()
                   << "no frame took " << key << " (press " << i + 1 << " of " << times << ")" << game.Report();
        if (!game.WaitForFramesAfter(released, 2))
            return testing::AssertionFailure() << "the frames stopped after " << key << game.Report();
    }
    return testing::AssertionSuccess();
}

// Types a text into the field being edited; waits until the frames have taken
// all of it.
inline testing::AssertionResult TypeText(Game& game, const std::string& text) {
    game.EnsureFocus();
    fixtures::FirstOutputLine({"xdotool", "type", "--delay", "120", text});
    size_t typed = 0;
    if (game.WaitFor([&](const LogLine& l) {
            typed += l.typed > 0 ? static_cast<size_t>(l.typed) : 0;
            return typed >= text.size();
        }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the frames took " << typed << " of the " << text.size() << " bytes of '"
                                       << text << "'" << game.Report();
}

// Holds a key down for `seconds` of the game's time, counted from the first
// frame whose profile `profile` shows the input `bit`, then lets go and waits
// for a frame without it.
inline testing::AssertionResult Hold(Game& game, const char* key, int profile, int bit, double seconds) {
    auto has = [&](const LogLine& l) { return l.bits[profile] >= 0 && (l.bits[profile] & bit) != 0; };
    game.KeyDown(key);
    LogLine down;
    bool ok = game.WaitFor(has, &down) &&
              game.WaitFor([&](const LogLine& l) { return l.gameSeconds >= down.gameSeconds + seconds; });
    game.KeyUp(key);
    ok = ok && game.WaitFor([&](const LogLine& l) { return !has(l); });
    if (ok) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "holding " << key << " did not reach profile " << profile << game.Report();
}

// The players' positions once they have stood still for twenty frames running.
inline testing::AssertionResult SettledPositions(Game& game, LogLine& out) {
    LogLine last;
    int same = 0;
    const bool settled = game.WaitFor([&](const LogLine& l) {
        if (!l.pos) return false;
        const bool unchanged =
            last.pos && l.x[0] == last.x[0] && l.y[0] == last.y[0] && l.x[1] == last.x[1] && l.y[1] == last.y[1];
        same = unchanged ? same + 1 : 0;
        last = l;
        return same >= 20;
    });
    out = last;
    if (settled) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the players did not stand still" << game.Report();
}

}  // namespace program_test
