#pragma once
// sox, the tool the audio tests make their sound files with.
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

namespace fixtures {

// Runs sox with these arguments to its end, without dithering (so its own raw
// export of a file is the exact reference for a decoder). True when it
// succeeded; what it says goes to the test's standard error.
inline bool Sox(std::vector<std::string> args) {
    args.insert(args.begin(), {"sox", "-D"});
    return RunToEnd(Command(std::move(args))) == 0;
}

}  // namespace fixtures
