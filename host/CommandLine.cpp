#include "CommandLine.h"

#include "OptionWords.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "engine/app/VersionInfo.h"
#include "engine/core/PathBuilder.h"

using OptionWords::IsFolder;

void CommandLine::PrintUsage(FILE* to) {
    std::fputs(
        "Usage: detonaut [options]\n"
        "  --help                       show this text and quit\n"
        "  --version                    show the version and quit\n"
        "  --res DIR                    resource folder (default: res/ beside the program, or\n"
        "                               ../share/detonaut/res from an installed program's bin/)\n"
        "  --data DIR                   the DATA folder (default: DATA/ in the resource folder)\n"
        "  --allow-software-gl          run on a software OpenGL renderer without asking\n"
        "  --no-sound                   play without sound (no audio device is opened)\n"
        "  --screenshot FILE --frames N run N frames (1..100000), save the last one as PNG, quit\n"
        "  --input-log FILE             append each frame's navigation code and profile input to FILE\n"
        "  --layout FILE [--var name=value ...]\n"
        "                               show one layout file alone (with --screenshot: its frame N)\n"
        "  --gallery DIR                visit every screen in English and German, save a PNG of each in DIR\n"
        "  --gallery-reload             with --gallery: take each screen once more right after its\n"
        "                               layouts were rebuilt, as a language or window size change does\n"
        "  --bind-controls P            ask for the keys of profile P (0..63) at start\n"
        "  --check-data [DIR]           check a DATA folder and report whether the game can run on it\n"
        "  --simulate [options]         play computer matches without window or sound (--simulate --help)\n"
        "  --replay FILE [--simulate]   play a recorded match again, in the window or headless\n"
        "                               (--replay FILE --help)\n"
        "  --net-peer host|join [options]\n"
        "                               one machine of a network game without window or sound, its\n"
        "                               players steered by scripted inputs (--net-peer --help)\n",
        to);
}

CommandLine::Result CommandLine::Parse(int argc, char** argv, FILE* out) {
    bool framesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const bool takesValue = !std::strcmp(arg, "--res") || !std::strcmp(arg, "--data") ||
                                !std::strcmp(arg, "--screenshot") || !std::strcmp(arg, "--frames") ||
                                !std::strcmp(arg, "--input-log") || !std::strcmp(arg, "--layout") ||
                                !std::strcmp(arg, "--var") || !std::strcmp(arg, "--gallery");
        if (!std::strcmp(arg, "--help")) {
            PrintUsage(out);
            return Result::Done;
        }
        if (!std::strcmp(arg, "--version")) {
            // The version the resource folder's version.xml gives (the one
            // the game shows and tells network peers), so --res counts.
            for (int k = 1; k + 1 < argc; ++k)
                if (!std::strcmp(argv[k], "--res") && IsFolder(argv[k + 1]))
                    Orvel::PathBuilder::SetResourceFolderOverride(argv[k + 1]);
            Orvel::VersionInfo version;
            if (!version.Load()) {
                error.Format("--version: no valid %s in %s", Orvel::VersionInfo::kFileName,
                             Orvel::PathBuilder::Instance().Root(Orvel::RootResources).CStr());
                return Result::UsageError;
            }
            Orvel::StringDynA number;
            version.FormatNumber(number);
            std::fprintf(out, "%s %s\n", version.name.CStr(), number.CStr());
            return Result::Done;
        }
        if (!std::strcmp(arg, "--allow-software-gl")) {
            allowSoftwareGl = true;
            continue;
        }
        if (!std::strcmp(arg, "--no-sound")) {
            noSound = true;
            continue;
        }
        if (!std::strcmp(arg, "--gallery-reload")) {
            galleryReload = true;
            continue;
        }
        if (!std::strcmp(arg, "--bind-controls")) {
            errno = 0;
            char* end = nullptr;
            const long p = value ? std::strtol(value, &end, 10) : -1;
            if (!value || errno != 0 || end == value || *end != 0 || p < 0 || p > 63) {
                error.Format("--bind-controls: '%s' is not a profile number from 0 to 63", value ? value : "");
                return Result::UsageError;
            }
            bindControls = p;
            ++i;
            continue;
        }
        if (!takesValue) {
            error.Format("unknown option '%s'", arg);
            return Result::UsageError;
        }
        if (!value || !*value) {
            error.Format("%s needs a value", arg);
            return Result::UsageError;
        }
        ++i;
        if (!std::strcmp(arg, "--res") || !std::strcmp(arg, "--data")) {
            if (!IsFolder(value)) {
                error.Format("%s: '%s' is not a folder", arg, value);
                return Result::UsageError;
            }
            (arg[2] == 'r' ? resourceFolder : dataFolder).Set(value);
        } else if (!std::strcmp(arg, "--input-log")) {
            inputLogFile.Set(value);
        } else if (!std::strcmp(arg, "--layout")) {
            layoutFile.Set(value);
        } else if (!std::strcmp(arg, "--var")) {
            const char* eq = std::strchr(value, '=');
            if (!eq || eq == value) {
                error.Format("--var: '%s' is not name=value", value);
                return Result::UsageError;
            }
            if (variables.Count() >= kMaxVariables) {
                error.Format("--var: at most %u variables", kMaxVariables);
                return Result::UsageError;
            }
            variables.Add(new Orvel::StringDynA(value));
        } else if (!std::strcmp(arg, "--screenshot")) {
            screenshotFile.Set(value);
        } else if (!std::strcmp(arg, "--gallery")) {
            galleryFolder.Set(value);
        } else {
            errno = 0;
            char* end = nullptr;
            const long n = std::strtol(value, &end, 10);
            if (errno != 0 || end == value || *end != 0 || n < 1 || n > kMaxFrames) {
                error.Format("--frames: '%s' is not a number from 1 to %ld", value, kMaxFrames);
                return Result::UsageError;
            }
            frames = n;
            framesGiven = true;
        }
    }
    if (framesGiven && screenshotFile.IsEmpty()) {
        error.Set("--frames needs --screenshot FILE");
        return Result::UsageError;
    }
    if (!screenshotFile.IsEmpty() && !framesGiven) {
        error.Set("--screenshot needs --frames N");
        return Result::UsageError;
    }
    if (!galleryFolder.IsEmpty() && (!screenshotFile.IsEmpty() || !layoutFile.IsEmpty())) {
        error.Set("--gallery cannot be combined with --screenshot or --layout");
        return Result::UsageError;
    }
    if (galleryReload && galleryFolder.IsEmpty()) {
        error.Set("--gallery-reload needs --gallery DIR");
        return Result::UsageError;
    }
    if (variables.Count() > 0 && layoutFile.IsEmpty()) {
        error.Set("--var needs --layout FILE");
        return Result::UsageError;
    }
    return Result::Run;
}
