// Detonaut: the program entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "CommandLine.h"
#include "Gallery.h"
#include "HostWindow.h"
#include "LayoutViewer.h"
#include "NetPeer.h"
#include "OptionWords.h"
#include "ReplayRun.h"
#include "Simulate.h"
#include "engine/app/GameManager.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/RandomGenerator.h"
#include "game/legacy/DataCheck.h"
#include "game/screens/GameRegistration.h"

int main(int argc, char** argv) {
    // A replay, shown or played through headless (--replay FILE [--simulate]).
    if (ReplayRun::Requested(argc, argv)) return ReplayRun::Main(argc, argv);
    // The simulation has its own options and never makes a window.
    if (Simulate::Requested(argc, argv)) return Simulate::Main(argc, argv);
    // So has the headless network peer.
    if (NetPeer::Requested(argc, argv)) return NetPeer::Main(argc, argv);
    // "--check-data [DIR]" reports whether the game can run on a DATA folder
    // (DIR, else the one --data or --res names, else the default) and exits.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check-data") != 0) continue;
        const char* folder = i + 1 < argc && argv[i + 1][0] != '-' ? argv[i + 1] : nullptr;
        for (int k = 1; k + 1 < argc; ++k) {
            if (!std::strcmp(argv[k], "--res")) Orvel::PathBuilder::SetResourceFolderOverride(argv[k + 1]);
            if (!std::strcmp(argv[k], "--data")) Orvel::PathBuilder::SetDataFolderOverride(argv[k + 1]);
        }
        return GAME::RunDataCheck(folder, stdout);
    }
    CommandLine cmd;
    switch (cmd.Parse(argc, argv, stdout)) {
        case CommandLine::Result::Done: return 0;
        case CommandLine::Result::UsageError:
            std::fprintf(stderr, "detonaut: %s\n", cmd.error.CStr());
            CommandLine::PrintUsage(stderr);
            return 2;
        case CommandLine::Result::Run: break;
    }
    // The folders are fixed before anything builds a path.
    OptionWords::ApplyFolders(cmd.resourceFolder, cmd.dataFolder);

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Orvel::RandomGenerator::Instance().Seed(static_cast<uint32_t>(std::rand()));

    // The layout viewer and the gallery only show something: they read the
    // player's settings and write nothing of the player's.
    if (!cmd.layoutFile.IsEmpty() || !cmd.galleryFolder.IsEmpty()) Orvel::PathBuilder::KeepWritesApart(true);
    if (!cmd.layoutFile.IsEmpty()) return LayoutViewer::Run(cmd);

    // The screens exist before the settings are read and the window shows.
    GAME::RegisterGameStates(*HostWindow::CreateManager());

    HostOptions options;
    options.allowSoftwareGl = cmd.allowSoftwareGl || !cmd.galleryFolder.IsEmpty();
    options.noSound = cmd.noSound;
    options.screenshotFile = cmd.screenshotFile;
    options.frames = cmd.frames;
    options.inputLogFile = cmd.inputLogFile;
    options.bindControls = cmd.bindControls;
    int code;
    {
        HostWindow host(options);
        Gallery gallery(cmd.galleryFolder.IsEmpty() ? "." : cmd.galleryFolder.CStr(), cmd.galleryReload);
        if (!cmd.galleryFolder.IsEmpty()) host.SetFrameHook(&gallery);
        code = host.Run();
    }
    Orvel::GameManager::Destroy();
    return code;
}
