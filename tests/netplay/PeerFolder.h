#pragma once
// What the peers a test process starts share: a resource folder of its own
// on the free data set, with the test run's converted pictures in it before
// any peer starts (the peers would otherwise convert them all at once into
// the same folder), and the input script. Made on first use in each process
// (ctest runs every test in a process of its own).
#include <cstdio>
#include <string>

#include "netplay/PeerProcess.h"
#include "support/TestAssets.h"
#include "support/TestFiles.h"

namespace netplay {

struct PeerFolder {
    std::string dir, res, data, inputs;
    bool ready = false;
    ~PeerFolder() { fixtures::RemoveFolder(dir); }
};

// The process's folder, made under a temporary folder named after `name` on
// the first call.
inline const PeerFolder& SharedPeerFolder(const char* name) {
    static PeerFolder env;
    static bool made = false;
    if (made) return env;
    made = true;
    env.dir = fixtures::MakeTempFolder(name);
    env.data = testassets::FreeDataFolder();
    if (env.dir.empty() || env.data.empty()) return env;
    std::string error;
    env.res = testassets::BuildResources(env.dir, testassets::Sprites::Copied, error);
    env.inputs = env.dir + "/inputs.txt";
    const bool script = WriteScript(env.inputs);
    const bool sprites = !env.res.empty();
    if (!sprites) std::fprintf(stderr, "sprites: %s\n", error.c_str());
    env.ready = sprites && script;
    return env;
}

}  // namespace netplay
