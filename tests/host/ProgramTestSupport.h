#pragma once
// Helpers of the tests that run the real program as a child process and talk
// to its window through xdotool.
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace program_test {

inline const char* const kProgram = DETONAUT_BINARY_DIR "/detonaut";

// A folder of the test's own under $TMPDIR (or /tmp): "<tag>-XXXXXX"; empty when
// none could be made.
inline std::string MakeTempDir(const char* tag) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/detonaut-" + tag + "-XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

// A screenshot as 8-bit RGB rows, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline bool ReadPng(const std::string& path, Picture& pic) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The deadline of every wait on the program: long enough for a busy machine
// running a sanitizer build.
constexpr std::chrono::seconds kWaitLimit{120};
// How often a wait looks again.
constexpr std::chrono::milliseconds kPollInterval{10};

// The environment variable that runs the program's frame clock faster.
inline const char* const kTimeScaleVariable = "DETONAUT_TIME_SCALE";

// The last `lines` lines of a text.
inline std::string Tail(const std::string& text, int lines) {
    if (text.empty()) return text;
    // A last line without its line break counts as well.
    size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
    for (int n = 0; n < lines && end > 0; ++n) {
        const size_t nl = text.rfind('\n', end - 1);
        if (nl == std::string::npos) return text;
        end = nl;
    }
    return end == 0 && text[0] != '\n' ? text : text.substr(end + 1);
}

// Sets the variables ("NAME=VALUE") in a child before it starts the program;
// the time scale only when asked for, whatever the test's own environment holds.
inline void SetChildEnvironment(const std::vector<std::string>& environment) {
    unsetenv(kTimeScaleVariable);
    for (const std::string& v : environment) {
        const size_t eq = v.find('=');
        if (eq != std::string::npos) setenv(v.substr(0, eq).c_str(), v.c_str() + eq + 1, 1);
    }
}

// Runs the program with these arguments (the program path first) to its end,
// at most `limit`, with its own user data folder "<dir>/xdg", its output in
// "<dir>/stdout" and "<dir>/stderr" and the variables of `environment`
// ("NAME=VALUE"). The exit code, or -1 (a run that had to be stopped says so
// on standard error, with the end of its output).
inline int RunToEnd(const std::vector<std::string>& argv, const std::string& dir,
                    const std::vector<std::string>& environment = {},
                    std::chrono::seconds limit = kWaitLimit) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
        SetChildEnvironment(environment);
        if (!freopen((dir + "/stdout").c_str(), "w", stdout) || !freopen((dir + "/stderr").c_str(), "w", stderr))
            _exit(126);
        std::vector<char*> raw;
        for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(kPollInterval);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::string out = Tail(ReadText(dir + "/stdout"), 10), err = Tail(ReadText(dir + "/stderr"), 20);
    std::fprintf(stderr, "%s did not end within %lld s and was stopped; the end of its output:\n%s\n%s\n",
                 argv[0].c_str(), static_cast<long long>(limit.count()), out.c_str(), err.c_str());
    return -1;
}

// How a headless run of the program ended.
struct Outcome {
    int code = -1;  // exit code; -1 when it crashed or had to be stopped
    std::string out, err;
};

// Runs the program with these arguments (the program path first) without any
// display, with its own user data folder "<dir>/xdg" and its output kept in
// "<dir>/stdout" and "<dir>/stderr"; stops it after `seconds`.
inline Outcome RunHeadless(const std::vector<std::string>& argv, const std::string& dir, int seconds) {
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
        SetChildEnvironment({});
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        std::vector<char*> raw;
        for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    Outcome run;
    if (pid < 0) return run;
    int status = 0;
    bool done = false;
    for (int i = 0; i < seconds * 20 && !done; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            done = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    run.code = done && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

// Runs a command without a shell and returns its first output line ("" on failure).
inline std::string Capture(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(0, nl);
}

}  // namespace program_test
