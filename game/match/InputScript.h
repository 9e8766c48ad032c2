#pragma once
// Per-frame inputs of the ten player slots, stored as changes: a slot keeps
// its input until a later entry changes it. Used to drive a match from a file
// (tests, the network harness) and to store the inputs of a replay.
//
// Text form, one entry per line:
//   detonaut-inputs 1             first line: magic and format version
//   # comment                     ignored, as are empty lines
//   <frame> <slot> <bits> <vlast> decimal frame >= 0, slot 0..9, bits as
//                                 hexadecimal 0x.. (only the InputBits the
//                                 game knows), verticalLast 0 or 1
// Fields are separated by blanks or tabs; a line may end in "\r\n". Entries
// are in non-decreasing frame order; a slot appears at most once per frame.
// An entry that repeats the slot's current input is accepted and not stored.
// Caps: kMaxEntries entries, frame < 2^31, lines up to kMaxLine bytes, file
// up to kMaxFileSize bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/TString.h"
#include "game/match/MatchTypes.h"

namespace GAME {

class InputScript {
public:
    static constexpr int kSlots = 10;
    static constexpr uint32_t kMaxEntries = 10000000;
    static constexpr size_t kMaxLine = 256;
    static constexpr size_t kMaxFileSize = size_t(256) << 20;
    static constexpr int32_t kKnownBits =
        InputUp | InputDown | InputLeft | InputRight | InputPrimary | InputSecondary | InputPrimaryHeld;
    static constexpr const char* kMagic = "detonaut-inputs 1";

    // One stored change.
    struct Entry {
        int32_t frame;
        uint8_t slot;
        uint8_t verticalLast;
        uint16_t bits;
    };

    // Replaces the contents with the file's; on failure the script is empty
    // and `error` holds a plain reason (with the line number for a bad line).
    bool Load(const char* path, Orvel::StringDynA& error);
    bool Parse(const char* text, size_t n, Orvel::StringDynA& error);
    // Writes the text form atomically; false (and the old file kept) when the
    // file cannot be written or the script is Incomplete.
    bool Save(const char* path, Orvel::StringDynA& error) const;
    // Replaces `out` with the text form.
    void Write(Orvel::StringDynA& out) const;

    // Records the inputs of frame f; only the slots whose input changed are
    // stored. Recording the same frame again replaces what it recorded. A
    // frame below the last recorded one, a negative frame or an entry beyond
    // the cap is dropped and marks the script incomplete.
    void Record(int32_t frame, const ProfileInput inputs[kSlots]);
    // The inputs of frame f for all ten slots (before the first entry every
    // slot is empty). Efficient when frames are asked in increasing order: a
    // cursor remembers where the last call ended (so one script must not be
    // read from two threads at once).
    void InputsAt(int32_t frame, ProfileInput out[kSlots]) const;
    int32_t LastFrame() const;  // last frame with an entry, -1 when empty
    void Clear();

    uint32_t EntryCount() const { return static_cast<uint32_t>(entries.size()); }
    const Entry& EntryAt(uint32_t i) const { return entries[i]; }
    // True when Record had to drop something (the script no longer holds
    // exactly what was played); Save refuses such a script.
    bool Incomplete() const { return incomplete; }

private:
    // Sets one slot's input from `frame` on (frame >= lastRecorded); false
    // when the entry cap is reached.
    bool Apply(int32_t frame, int slot, const ProfileInput& input);
    void ResetCursor() const;

    std::vector<Entry> entries;       // sorted by frame; plain values, may be millions
    ProfileInput current[kSlots];     // the inputs after the last entry
    ProfileInput frameStart[kSlots];  // the inputs before the entries of lastRecorded
    int32_t lastRecorded = -1;
    bool incomplete = false;

    // Read cursor of InputsAt: the inputs in force after entries [0, cursor).
    mutable uint32_t cursor = 0;
    mutable int32_t cursorFrame = -1;
    mutable ProfileInput cursorInputs[kSlots];
};

}  // namespace GAME
