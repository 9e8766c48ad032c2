// The lines of a replay file without its checksum line: mutated inputs reach
// every line of the reader instead of stopping at a checksum that no longer
// matches. What is accepted goes through ReplayFuzz.h (written back, sealed
// and read again as a whole file, then played).
#include <cstddef>
#include <cstdint>

#include "fuzz/ReplayFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GAME::Replay replay;
    Orvel::StringDynA error;
    if (!replay.ParseBody(reinterpret_cast<const char*>(data), size, error)) {
        replay_fuzz::CheckRefused(replay, error);
        return 0;
    }
    replay_fuzz::CheckAndPlay(replay);
    return 0;
}
