// Detonaut: the program entry.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "CommandLine.h"
#include "HostWindow.h"
#include "engine/app/GameManager.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/RandomGenerator.h"

int main(int argc, char** argv) {
    CommandLine cmd;
    switch (cmd.Parse(argc, argv, stdout)) {
        case CommandLine::Result::Done:
            return 0;
        case CommandLine::Result::UsageError:
            std::fprintf(stderr, "detonaut: %s\n", cmd.error.CStr());
            CommandLine::PrintUsage(stderr);
            return 2;
        case CommandLine::Result::Run:
            break;
    }
    // The folders are fixed before anything builds a path.
    if (!cmd.resourceFolder.IsEmpty()) Orvel::PathBuilder::SetResourceFolderOverride(cmd.resourceFolder.CStr());
    if (!cmd.dataFolder.IsEmpty()) Orvel::PathBuilder::SetDataFolderOverride(cmd.dataFolder.CStr());

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Orvel::RandomGenerator::Instance().Seed(static_cast<uint32_t>(std::rand()));

    HostOptions options;
    options.allowSoftwareGl = cmd.allowSoftwareGl;
    options.screenshotFile = cmd.screenshotFile;
    options.frames = cmd.frames;
    int code;
    {
        HostWindow host(options);
        code = host.Run();
    }
    Orvel::GameManager::Destroy();
    return code;
}
