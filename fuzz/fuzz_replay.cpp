// Replay files come from outside: read any bytes as a whole file (magic,
// lines and checksum); what is accepted goes through ReplayFuzz.h. Inputs
// whose checksum does not match stop early: fuzz_replay_body reaches the
// lines behind it.
#include <cstddef>
#include <cstdint>

#include "fuzz/ReplayFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GAME::Replay replay;
    Orvel::StringDynA error;
    if (!replay.Parse(reinterpret_cast<const char*>(data), size, error)) {
        replay_fuzz::CheckRefused(replay, error);
        return 0;
    }
    replay_fuzz::CheckAndPlay(replay);
    return 0;
}
