/*
 * Stores the inputs of ten slots as a frame-sorted list of changes, and turns that list into a
 * line-based text form and back. Record and Parse both add entries through Apply, which keeps the
 * list minimal: it compares each input with the slot's current input and, within one frame, with
 * the input the slot had when that frame began. InputsAt replays the list with a mutable cursor,
 * so reading frames in increasing order walks each entry only once. Parse checks every line and
 * empties the script at the first error. Write produces the text that Parse reads back, and Save
 * writes it to a file.
 */
#include "game/match/InputScript.h"

#include <cstdio>
#include <cstring>

#include "engine/core/FileSystem.h"
#include "engine/core/TextLines.h"

namespace GAME {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for any character outside 0-9, a-f and A-F, which the caller takes as a rejection.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal without sign or leading "+", at most `maxValue`.
bool ParseDecimal(const char* s, size_t n, int64_t maxValue, int64_t& value) {
    // Ten digits are enough for 2147483647, and capping the length first keeps v far inside
    // int64_t. For example, "9999999999" evaluates to 9999999999 and is then refused against a
    // maxValue of 0x7FFFFFFF.
    if (n == 0 || n > 10) return false;
    int64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!IsDigit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
    }
    if (v > maxValue) return false;
    value = v;
    return true;
}

// "0x" followed by one to eight hexadecimal digits.
bool ParseHex(const char* s, size_t n, uint32_t& value) {
    // A length of 3 to 10 means "0x" plus one to eight digits, so the shifts below never push a
    // digit out of 32 bits. "0x1A" gives 0x1a, and "0x" alone fails.
    if (n < 3 || n > 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    uint32_t v = 0;
    for (size_t i = 2; i < n; ++i) {
        int d = HexValue(s[i]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    value = v;
    return true;
}

using Token = Orvel::TextField;

// The token as printable text for a message (cut, control bytes replaced).
void Quote(const Token& t, Orvel::StringDynA& out) {
    out.AppendChar('\'');
    // Only the first 24 bytes are shown, with "..." when the token was longer. Bytes outside
    // printable ASCII become '?', so the message stays on one readable line.
    size_t n = t.length > 24 ? 24 : t.length;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(t.text[i]);
        out.AppendChar(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    if (n < t.length) out.Append("...");
    out.AppendChar('\'');
}

void Fail(Orvel::StringDynA& error, uint32_t line, const char* what, const Token* token = nullptr,
          const char* after = nullptr) {
    error.Format("line %u: %s", line, what);
    if (token) {
        error.AppendChar(' ');
        Quote(*token, error);
    }
    if (after) error.Append(after);
}

}  // namespace

// shrink_to_fit gives back the storage of a script that may have held millions of entries. current
// and frameStart return to empty inputs, so a new recording starts from the same all-empty state
// that InputsAt reports before the first entry.
void InputScript::Clear() {
    entries.clear();
    entries.shrink_to_fit();
    for (int i = 0; i < kSlots; ++i) {
        current[i] = ProfileInput();
        frameStart[i] = ProfileInput();
    }
    // -1 lets frame 0 be the next frame recorded.
    lastRecorded = -1;
    incomplete = false;
    ResetCursor();
}

// This is const because the cursor fields are mutable. It places the cursor before the first entry
// with every slot empty, which is where InputsAt replays forward from.
void InputScript::ResetCursor() const {
    cursor = 0;
    cursorFrame = -1;
    for (int i = 0; i < kSlots; ++i) cursorInputs[i] = ProfileInput();
}

int32_t InputScript::LastFrame() const { return entries.empty() ? -1 : entries.back().frame; }

bool InputScript::Apply(int32_t frame, int slot, const ProfileInput& input) {
    // The first call for a new frame saves every slot's input before that frame's entries. Later
    // calls for the same frame compare against this saved state.
    if (frame > lastRecorded) {
        for (int i = 0; i < kSlots; ++i) frameStart[i] = current[i];
        lastRecorded = frame;
    }
    // A second value for the slot in the same frame replaces the first, and
    // disappears when it brings the slot back to where the frame began.
    for (size_t i = entries.size(); i-- > 0 && entries[i].frame == frame;) {
        if (entries[i].slot != slot) continue;
        if (!ProfileInput::Differs(input, frameStart[slot])) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            entries[i].bits = static_cast<uint16_t>(input.bits);
            entries[i].verticalLast = input.verticalLast;
        }
        // The entry was edited or erased in place, so a cursor that had already passed it would be
        // stale; the cursor restarts from the beginning.
        current[slot] = input;
        ResetCursor();
        return true;
    }
    // Nothing is stored when the input equals the slot's present one, because the list holds
    // changes only.
    if (!ProfileInput::Differs(input, current[slot])) return true;
    // At the cap, the change is refused and current is left as it was, so current still matches
    // the stored list.
    if (entries.size() >= kMaxEntries) return false;
    entries.push_back(Entry{frame, static_cast<uint8_t>(slot), input.verticalLast, static_cast<uint16_t>(input.bits)});
    current[slot] = input;
    return true;
}

// A frame equal to lastRecorded is accepted and rewrites that frame through Apply. Lower or
// negative frames store nothing and only set the incomplete flag.
void InputScript::Record(int32_t frame, const ProfileInput inputs[kSlots]) {
    if (frame < 0 || frame < lastRecorded) {
        incomplete = true;
        return;
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        ProfileInput in;
        // Only what the text form can carry: unknown bits would not survive a save.
        in.bits = inputs[slot].bits & kKnownBits;
        // Any nonzero verticalLast becomes 1, because the text form accepts only 0 or 1.
        in.verticalLast = inputs[slot].verticalLast ? 1 : 0;
        // A refused slot does not stop the remaining slots from being recorded.
        if (!Apply(frame, slot, in)) incomplete = true;
    }
}

// A frame below the last one asked for restarts the replay from the first entry; otherwise only
// entries from the cursor up to `frame` are applied. Example: with entries at frames 0, 4 and 9,
// InputsAt(5) applies the first two, InputsAt(9) then applies only the third, and InputsAt(2)
// resets and applies only frame 0's.
void InputScript::InputsAt(int32_t frame, ProfileInput out[kSlots]) const {
    if (frame < cursorFrame) ResetCursor();
    const size_t n = entries.size();
    while (cursor < n && entries[cursor].frame <= frame) {
        const Entry& e = entries[cursor];
        cursorInputs[e.slot].bits = e.bits;
        cursorInputs[e.slot].verticalLast = e.verticalLast;
        ++cursor;
    }
    cursorFrame = frame;
    for (int i = 0; i < kSlots; ++i) out[i] = cursorInputs[i];
}

bool InputScript::Parse(const char* text, size_t n, Orvel::StringDynA& error) {
    // Clearing first means that every failure path below leaves the script empty.
    Clear();
    error.Clear();
    // The size cap is checked before any line is scanned.
    if (n > kMaxFileSize) {
        error.Format("the inputs are larger than %u MB", static_cast<unsigned>(kMaxFileSize >> 20));
        return false;
    }
    if (!text || n == 0) {
        error.Format("the inputs are empty (the first line must be '%s')", kMagic);
        return false;
    }
    // This counts accepted entry lines, including those Apply does not store, so capping lines at
    // kMaxEntries also keeps the stored entries under the cap.
    uint64_t entryLines = 0;
    int32_t previousFrame = -1;
    // This is a bitmask indexed by slot. Slots only go up to 9, so it fits in 32 bits.
    uint32_t seenInFrame = 0;  // slots that already have an entry in previousFrame
    Orvel::TextLines lines(text, n);
    Orvel::TextField whole;
    bool ok = true;
    while (ok && lines.Next(whole)) {
        const uint32_t lineNumber = lines.Number();
        const char* line = whole.text;
        const size_t length = whole.length;
        if (lines.RawLength() > kMaxLine) {
            error.Format("line %u: longer than %u bytes", lineNumber, static_cast<unsigned>(kMaxLine));
            ok = false;
            break;
        }
        if (std::memchr(line, 0, length)) {
            Fail(error, lineNumber, "holds a zero byte");
            ok = false;
            break;
        }
        size_t first = 0;
        while (first < length && IsBlank(line[first])) ++first;
        // The first line must be the magic word followed by version 1. It is never treated as a
        // comment or blank line, because that test comes after this block. The magic word with
        // another version gets a version message; anything else gets the general one.
        if (lineNumber == 1) {
            Token t[3];
            int count = Orvel::SplitFields(whole, t, 2);
            if (count >= 1 && t[0].length == 15 && std::memcmp(t[0].text, "detonaut-inputs", 15) == 0) {
                if (count == 2 && t[1].length == 1 && t[1].text[0] == '1') continue;
                if (count == 2) {
                    Fail(error, lineNumber, "format version", &t[1], " is not one this program reads (it reads 1)");
                    ok = false;
                    break;
                }
            }
            error.Format("line 1: not a list of inputs (the first line must be '%s')", kMagic);
            ok = false;
            break;
        }
        // Lines that are empty, all blanks, or start with '#' after leading blanks are skipped.
        if (first == length || line[first] == '#') continue;

        Token t[4];
        int count = Orvel::SplitFields(whole, t, 4);
        if (count != 4) {
            if (count > 4) {
                error.Format("line %u: more than 4 fields (frame slot bits vertical-last)", lineNumber);
            } else {
                error.Format("line %u: %d fields instead of 4 (frame slot bits vertical-last)", lineNumber, count);
            }
            ok = false;
            break;
        }
        int64_t frame = 0, slot = 0, vlast = 0;
        uint32_t bits = 0;
        // The checks run in field order, so the message names the first bad field. ParseDecimal's
        // upper bound for the slot is kSlots - 1, which is 9.
        if (!ParseDecimal(t[0].text, t[0].length, 0x7FFFFFFF, frame)) {
            Fail(error, lineNumber, "frame", &t[0], " is not a number from 0 to 2147483647");
            ok = false;
        } else if (!ParseDecimal(t[1].text, t[1].length, kSlots - 1, slot)) {
            Fail(error, lineNumber, "slot", &t[1], " is not a number from 0 to 9");
            ok = false;
        } else if (!ParseHex(t[2].text, t[2].length, bits)) {
            Fail(error, lineNumber, "bits", &t[2], " are not a hexadecimal number such as 0x1a");
            ok = false;
        } else if (bits & ~static_cast<uint32_t>(kKnownBits)) {
            Fail(error, lineNumber, "bits", &t[2], " hold an input this program does not know");
            ok = false;
        } else if (t[3].length != 1 || !ParseDecimal(t[3].text, 1, 1, vlast)) {
            Fail(error, lineNumber, "vertical-last", &t[3], " is neither 0 nor 1");
            ok = false;
        } else if (frame < previousFrame) {
            error.Format("line %u: frame %d comes after frame %d (entries must be in frame order)", lineNumber,
                         static_cast<int>(frame), static_cast<int>(previousFrame));
            ok = false;
        } else if (++entryLines > kMaxEntries) {
            error.Format("line %u: more than %u entries", lineNumber, static_cast<unsigned>(kMaxEntries));
            ok = false;
        }
        if (!ok) break;
        // The slot mask restarts whenever the frame moves on. For example, "5 2 ..." twice is
        // refused, while "5 2 ..." followed by "6 2 ..." is accepted.
        if (frame != previousFrame) seenInFrame = 0;
        if (seenInFrame & (1u << slot)) {
            error.Format("line %u: slot %d is given twice for frame %d", lineNumber, static_cast<int>(slot),
                         static_cast<int>(frame));
            ok = false;
            break;
        }
        seenInFrame |= 1u << slot;
        previousFrame = static_cast<int32_t>(frame);
        ProfileInput in;
        in.bits = static_cast<int32_t>(bits);
        in.verticalLast = static_cast<uint8_t>(vlast);
        Apply(previousFrame, static_cast<int>(slot), in);  // cannot hit the cap: entry lines are capped
    }
    // A reader that produced no line at all means the text is treated as empty.
    if (ok && lines.Number() == 0) {
        error.Format("the inputs are empty (the first line must be '%s')", kMagic);
        ok = false;
    }
    // On failure, the entries parsed so far are dropped, so the script ends empty and the reason
    // stays in error.
    if (!ok) {
        Orvel::StringDynA reason(error);
        Clear();
        error = reason;
        return false;
    }
    // After a successful parse, InputsAt starts reading from the first entry.
    ResetCursor();
    return true;
}

bool InputScript::Load(const char* path, Orvel::StringDynA& error) {
    // Clearing before the read means a file that cannot be read also leaves the script empty.
    Clear();
    std::vector<uint8_t> data;
    if (!Orvel::ReadFileExplained(path, data, kMaxFileSize, error)) return false;
    return Parse(reinterpret_cast<const char*>(data.data()), data.size(), error);
}

void InputScript::Write(Orvel::StringDynA& out) const {
    out.Clear();
    // "2147483647 9 0xbf 1\n" is the longest line: reserve once, then append.
    out.Reserve(static_cast<unsigned>(entries.size() * 24 + 64));
    out.Append(kMagic);
    out.AppendChar('\n');
    char line[48];
    for (const Entry& e : entries) {
        int k =
            std::snprintf(line, sizeof line, "%d %d 0x%02x %d\n", static_cast<int>(e.frame), static_cast<int>(e.slot),
                          static_cast<unsigned>(e.bits), static_cast<int>(e.verticalLast));
        // A formatting failure adds nothing for that entry.
        if (k > 0) out.Append(line, k);
    }
}

bool InputScript::Save(const char* path, Orvel::StringDynA& error) const {
    error.Clear();
    // A script that dropped entries or frames is never written, so a saved file always replays
    // exactly what was recorded.
    if (incomplete) {
        error.Set("the recorded inputs are incomplete (too many entries or frames out of order)");
        return false;
    }
    Orvel::StringDynA text;
    Write(text);
    return Orvel::SaveFileAtomic(path, text.CStr(), text.Length(), error);
}

}  // namespace GAME
