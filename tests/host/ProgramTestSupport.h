#pragma once
// The real program as the tests run it (on the fixture library,
// tests/support/ChildProcess.h), and its screenshots.
#include <png.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace program_test {

inline const char* const kProgram = DETONAUT_BINARY_DIR "/detonaut";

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

// The environment variable that runs the program's frame clock faster.
inline const char* const kTimeScaleVariable = "DETONAUT_TIME_SCALE";

// How the program starts in a test's folder `dir`: its own user data folder
// "<dir>/xdg", its output in "<dir>/stdout" and "<dir>/stderr", the variables
// of `environment` ("NAME=VALUE") and the time scale only when asked for,
// whatever the test's own environment holds.
inline fixtures::Launch InFolder(const std::vector<std::string>& argv, const std::string& dir,
                                 const std::vector<std::string>& environment = {}) {
    fixtures::Launch launch;
    launch.argv = argv;
    launch.environment = {"XDG_DATA_HOME=" + dir + "/xdg", kTimeScaleVariable};
    launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
    launch.stdoutFile = dir + "/stdout";
    launch.stderrFile = dir + "/stderr";
    return launch;
}

// Runs the program with these arguments (the program path first) to its end,
// at most `limit`, started as InFolder says. The exit code (128 + n when
// signal n ended it), or -1 (a run that had to be stopped says so on
// standard error, with the end of its output).
inline int RunToEnd(const std::vector<std::string>& argv, const std::string& dir,
                    const std::vector<std::string>& environment = {},
                    std::chrono::milliseconds limit = fixtures::kHangLimit) {
    return fixtures::RunToEnd(InFolder(argv, dir, environment), limit);
}

// How a headless run of the program ended.
struct Outcome {
    int code = -1;  // exit code; 128 + n when signal n ended it, -1 when it had to be stopped
    std::string out, err;
};

// Runs the program with these arguments (the program path first) to its end
// as RunToEnd does, without any display; keeps its output.
inline Outcome RunHeadless(const std::vector<std::string>& argv, const std::string& dir,
                           std::chrono::milliseconds limit = fixtures::kHangLimit) {
    Outcome run;
    run.code = fixtures::RunToEnd(InFolder(argv, dir, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}), limit);
    run.out = fixtures::ReadText(dir + "/stdout");
    run.err = fixtures::ReadText(dir + "/stderr");
    return run;
}

// Cuts every converted picture (*.PNG) of the sprite folder to its first
// half, as a kill during the conversion or a damaged disk leaves them; how
// many were cut.
inline int CutEveryPicture(const std::string& spriteFolder) {
    int cut = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(spriteFolder, ec)) {
        if (e.path().extension() != ".PNG") continue;
        const uintmax_t size = std::filesystem::file_size(e.path(), ec);
        if (ec || size < 2) continue;
        std::filesystem::resize_file(e.path(), size / 2, ec);
        if (!ec) ++cut;
    }
    return cut;
}

// The first picture (*.PNG) of the sprite folder that does not decode whole;
// "" when all do.
inline std::string FirstDamagedPicture(const std::string& spriteFolder) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(spriteFolder, ec)) {
        if (e.path().extension() != ".PNG") continue;
        Picture pic;
        if (!ReadPng(e.path().string(), pic)) return e.path().string();
    }
    return "";
}

}  // namespace program_test
