// The scripted-input list: what is recorded comes back frame by frame, only
// changes are kept, the text form survives a round trip, and bad text is
// refused with the line at fault.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/InputScript.h"

using GAME::InputScript;
using GAME::ProfileInput;

namespace {

// The number of player slots; every frame carries one ProfileInput per slot.
constexpr int kSlots = InputScript::kSlots;

// A default-built Frame serves as the empty start that scripts are compared against.
struct Frame {
    ProfileInput in[kSlots];
};

// Inputs that change now and then, like a player's: held for a while, then
// another direction, bombs now and then.
std::vector<Frame> MakeInputs(int frames, uint32_t seed) {
    // A fixed seed gives the same input sequence on every run.
    Orvel::RandomGenerator random(seed);
    static const int32_t kChoices[] = {0,
                                       GAME::InputUp,
                                       GAME::InputDown,
                                       GAME::InputLeft,
                                       GAME::InputRight,
                                       GAME::InputUp | GAME::InputLeft,
                                       GAME::InputPrimary,
                                       GAME::InputRight | GAME::InputPrimary | GAME::InputPrimaryHeld,
                                       GAME::InputSecondary};
    std::vector<Frame> out(static_cast<size_t>(frames));
    Frame now;
    for (int f = 0; f < frames; ++f) {
        for (int s = 0; s < kSlots; ++s) {
            // Each slot changes with a chance of one in eight per frame. Otherwise it keeps what
            // `now` already holds, so an input lasts over several frames, as when a player holds a
            // key.
            if (random.Next() % 8 == 0) {
                now.in[s].bits = kChoices[random.Next() % (sizeof kChoices / sizeof kChoices[0])];
                now.in[s].verticalLast = static_cast<uint8_t>(random.Next() % 2);
            }
        }
        out[static_cast<size_t>(f)] = now;
    }
    return out;
}

// Counts slot changes frame by frame, starting from the default Frame. This is the count of
// entries Record should keep when it stores only changes.
size_t CountChanges(const std::vector<Frame>& frames) {
    size_t n = 0;
    Frame before;
    for (const Frame& f : frames) {
        // Differs yields a bool, which adds 0 or 1.
        for (int s = 0; s < kSlots; ++s) n += ProfileInput::Differs(f.in[s], before.in[s]);
        before = f;
    }
    return n;
}

// An ASSERT failing inside this void helper stops only the helper, while the calling test goes on.
// The first mismatching frame and slot is reported.
void ExpectFramesEqual(const InputScript& script, const std::vector<Frame>& frames) {
    ProfileInput got[kSlots];
    for (size_t f = 0; f < frames.size(); ++f) {
        script.InputsAt(static_cast<int32_t>(f), got);
        for (int s = 0; s < kSlots; ++s) {
            ASSERT_FALSE(ProfileInput::Differs(got[s], frames[f].in[s])) << "frame " << f << " slot " << s;
        }
    }
}

// The process id in the file name keeps runs going on at the same time from sharing a file.
std::string TempPath(const char* name) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    return std::string(xdg ? xdg : "/tmp") + "/inputscript/" + std::to_string(getpid()) + "-" + name;
}

}  // namespace

TEST(InputScript, RecordedInputsComeBackThroughTheTextForm) {
    std::vector<Frame> frames = MakeInputs(600, 7);
    InputScript script;
    for (size_t f = 0; f < frames.size(); ++f) script.Record(static_cast<int32_t>(f), frames[f].in);
    // Frames recorded in rising order leave the script complete.
    EXPECT_FALSE(script.Incomplete());
    EXPECT_EQ(script.EntryCount(), CountChanges(frames));
    ExpectFramesEqual(script, frames);

    Orvel::StringDynA text;
    script.Write(text);
    // The written text opens with a format line that Parse checks before any entry.
    ASSERT_TRUE(text.StartsWith("detonaut-inputs 1\n"));
    InputScript back;
    Orvel::StringDynA error;
    ASSERT_TRUE(back.Parse(text.CStr(), text.Length(), error)) << error.CStr();
    EXPECT_EQ(back.EntryCount(), script.EntryCount());
    EXPECT_EQ(back.LastFrame(), script.LastFrame());
    ExpectFramesEqual(back, frames);
    Orvel::StringDynA again;
    back.Write(again);
    // Writing the parsed script again gives the same text byte for byte.
    EXPECT_STREQ(again.CStr(), text.CStr());

    // Through a real file.
    std::string path = TempPath("round.inputs");
    ASSERT_TRUE(script.Save(path.c_str(), error)) << error.CStr();
    InputScript loaded;
    ASSERT_TRUE(loaded.Load(path.c_str(), error)) << error.CStr();
    ExpectFramesEqual(loaded, frames);
    Orvel::DeleteFile(path.c_str());
}

TEST(InputScript, AsksInAnyOrderGiveTheSameInputs) {
    std::vector<Frame> frames = MakeInputs(300, 11);
    InputScript script;
    for (size_t f = 0; f < frames.size(); ++f) script.Record(static_cast<int32_t>(f), frames[f].in);
    Orvel::RandomGenerator random(3);
    ProfileInput got[kSlots];
    for (int i = 0; i < 500; ++i) {
        // Frames 300 to 339 lie past the last recorded one, so the expected inputs there are those
        // of frame 299.
        int f = static_cast<int>(random.Next() % 340);  // beyond the last frame the last inputs hold
        script.InputsAt(f, got);
        const Frame& want = frames[static_cast<size_t>(f < 300 ? f : 299)];
        for (int s = 0; s < kSlots; ++s) ASSERT_FALSE(ProfileInput::Differs(got[s], want.in[s])) << f;
    }
}

TEST(InputScript, StoresOnlyChanges) {
    InputScript script;
    ProfileInput in[kSlots];
    // An empty script reports -1 as its last frame.
    EXPECT_EQ(script.LastFrame(), -1);
    // Inputs equal to the empty start are never stored, however many frames they are recorded for.
    for (int f = 0; f < 100; ++f) script.Record(f, in);  // all empty: nothing to keep
    EXPECT_EQ(script.EntryCount(), 0u);
    EXPECT_EQ(script.LastFrame(), -1);

    in[3].bits = GAME::InputLeft;
    // A hundred frames of the same held input make a single entry, at the frame where it began.
    for (int f = 100; f < 200; ++f) script.Record(f, in);
    ASSERT_EQ(script.EntryCount(), 1u);
    EXPECT_EQ(script.EntryAt(0).frame, 100);
    EXPECT_EQ(script.EntryAt(0).slot, 3);
    in[3].verticalLast = 1;  // the order of directions counts as a change too
    script.Record(200, in);
    EXPECT_EQ(script.EntryCount(), 2u);

    // Recording a frame again replaces its entries; going back to what the
    // frame began with removes the entry.
    in[5].bits = GAME::InputPrimary;
    // Recording frame 201 again replaces that frame's entries instead of adding to them, so the
    // count stays at three.
    script.Record(201, in);
    EXPECT_EQ(script.EntryCount(), 3u);
    in[5].bits = GAME::InputSecondary;
    script.Record(201, in);
    EXPECT_EQ(script.EntryCount(), 3u);
    ProfileInput got[kSlots];
    script.InputsAt(201, got);
    EXPECT_EQ(got[5].bits, GAME::InputSecondary);
    in[5].bits = 0;
    script.Record(201, in);
    EXPECT_EQ(script.EntryCount(), 2u);
    // With frame 201's only entry gone, the last frame falls back to 200.
    EXPECT_EQ(script.LastFrame(), 200);

    // Unknown bits are not kept (the text form could not carry them).
    in[0].bits = 0x40;
    script.Record(202, in);
    EXPECT_EQ(script.EntryCount(), 2u);

    // An earlier frame cannot be recorded any more.
    EXPECT_FALSE(script.Incomplete());
    script.Record(150, in);
    // Recording a frame before the last one marks the script incomplete, and Save then refuses to
    // write it.
    EXPECT_TRUE(script.Incomplete());
    Orvel::StringDynA error;
    EXPECT_FALSE(script.Save(TempPath("incomplete.inputs").c_str(), error));
    EXPECT_FALSE(error.IsEmpty());
    // Clear empties the entries and also drops the incomplete mark.
    script.Clear();
    EXPECT_FALSE(script.Incomplete());
    EXPECT_EQ(script.EntryCount(), 0u);
}

TEST(InputScript, ReadsCommentsBlanksAndRepeats) {
    const char* text =
        "detonaut-inputs 1\r\n"
        "# a comment\n"
        "\n"
        "   \t\n"
        "  # an indented comment\n"
        "0 0 0x00 0\n"  // repeats the empty start: not stored
        "5\t2\t0x1 0\r\n"
        "5 1 0X11 1   \n"
        "9 2 0x01 0\n"  // no change: not stored
        "12 2 0x0 0";   // no line break at the end
    InputScript script;
    Orvel::StringDynA error;
    // Parse accepts CRLF and LF line ends, tabs, trailing spaces, blank and commented lines, an
    // upper-case 0X prefix and a last line with no break. This leaves the frame 5 entries for
    // slots 2 and 1 and the frame 12 entry for slot 2.
    ASSERT_TRUE(script.Parse(text, std::strlen(text), error)) << error.CStr();
    EXPECT_EQ(script.EntryCount(), 3u);
    EXPECT_EQ(script.LastFrame(), 12);
    ProfileInput got[kSlots];
    // Before frame 5, slot 2 still has the empty start.
    script.InputsAt(4, got);
    EXPECT_EQ(got[2].bits, 0);
    script.InputsAt(11, got);
    EXPECT_EQ(got[2].bits, GAME::InputUp);
    EXPECT_EQ(got[1].bits, GAME::InputUp | GAME::InputPrimary);
    EXPECT_EQ(got[1].verticalLast, 1);
    // At frame 12 slot 2 returns to 0, while slot 1 keeps its frame 5 value.
    script.InputsAt(12, got);
    EXPECT_EQ(got[2].bits, 0);
    EXPECT_EQ(got[1].bits, GAME::InputUp | GAME::InputPrimary);
}

TEST(InputScript, RefusesBadTextWithTheLine) {
    // Ten bytes of fields plus kMaxLine spaces make the line kMaxLine + 10 bytes long.
    const std::string longLine = "1 0 0x01 0" + std::string(InputScript::kMaxLine, ' ');
    const struct {
        std::string text;
        const char* reason;  // part of the message
    } cases[] = {
        {"", "empty"},
        {"detonaut-input 1\n", "line 1: not a list of inputs"},
        {"# comment first\ndetonaut-inputs 1\n", "line 1: not a list of inputs"},
        {"detonaut-inputs\n", "line 1: not a list of inputs"},
        {"detonaut-inputs 2\n0 0 0x01 0\n", "line 1: format version '2'"},
        {"detonaut-inputs 1 extra\n", "line 1: not a list of inputs"},
        {"detonaut-inputs 1\n0 0 0x01\n", "line 2: 3 fields instead of 4"},
        {"detonaut-inputs 1\n\n0 0 0x01 0 7\n", "line 3: more than 4 fields"},
        {"detonaut-inputs 1\n-1 0 0x01 0\n", "line 2: frame '-1'"},
        {"detonaut-inputs 1\n+1 0 0x01 0\n", "line 2: frame '+1'"},
        {"detonaut-inputs 1\n2147483648 0 0x01 0\n", "line 2: frame '2147483648'"},
        {"detonaut-inputs 1\n99999999999 0 0x01 0\n", "line 2: frame"},
        {"detonaut-inputs 1\n1x 0 0x01 0\n", "line 2: frame '1x'"},
        {"detonaut-inputs 1\n1 10 0x01 0\n", "line 2: slot '10'"},
        {"detonaut-inputs 1\n1 a 0x01 0\n", "line 2: slot 'a'"},
        {"detonaut-inputs 1\n1 0 1 0\n", "line 2: bits '1'"},
        {"detonaut-inputs 1\n1 0 0x 0\n", "line 2: bits '0x'"},
        {"detonaut-inputs 1\n1 0 0xg1 0\n", "line 2: bits '0xg1'"},
        {"detonaut-inputs 1\n1 0 0x000000001 0\n", "line 2: bits"},
        {"detonaut-inputs 1\n1 0 0x40 0\n", "line 2: bits '0x40' hold an input"},
        {"detonaut-inputs 1\n1 0 0x100 0\n", "line 2: bits '0x100' hold an input"},
        {"detonaut-inputs 1\n1 0 0x01 2\n", "line 2: vertical-last '2'"},
        {"detonaut-inputs 1\n1 0 0x01 01\n", "line 2: vertical-last '01'"},
        {"detonaut-inputs 1\n5 0 0x01 0\n4 1 0x01 0\n", "line 3: frame 4 comes after frame 5"},
        {"detonaut-inputs 1\n5 0 0x01 0\n5 0 0x02 0\n", "line 3: slot 0 is given twice for frame 5"},
        {"detonaut-inputs 1\n1 0 0x01 0 # note\n", "line 2: more than 4 fields"},
        {std::string("detonaut-inputs 1\n1 0 0x01 0\n# a\0b\n", 35), "line 3: holds a zero byte"},
        {"detonaut-inputs 1\n" + longLine + "\n", "line 2: longer than 256 bytes"},
    };
    for (const auto& c : cases) {
        InputScript script;
        Orvel::StringDynA error;
        EXPECT_FALSE(script.Parse(c.text.data(), c.text.size(), error)) << c.text;
        EXPECT_NE(std::string(error.CStr()).find(c.reason), std::string::npos)
            << "text: " << c.text << "\nmessage: " << error.CStr() << "\nexpected: " << c.reason;
        // Nothing of a refused text is kept.
        EXPECT_EQ(script.EntryCount(), 0u);
        EXPECT_EQ(script.LastFrame(), -1);
    }
}

TEST(InputScript, Caps) {
    // The longest line and the last frame are still read.
    std::string line = "2147483647 9 0xbf 1";
    // The line is padded to exactly kMaxLine bytes. With the largest int32 frame and the highest
    // accepted slot it is still read.
    line += std::string(InputScript::kMaxLine - line.size(), ' ');
    std::string text = "detonaut-inputs 1\n" + line + "\n";
    InputScript script;
    Orvel::StringDynA error;
    ASSERT_TRUE(script.Parse(text.data(), text.size(), error)) << error.CStr();
    EXPECT_EQ(script.LastFrame(), 2147483647);

    // A file beyond the size cap is refused before it is read (sparse file).
    std::string big = TempPath("big.inputs");
    Orvel::CreateFolderFor(big.c_str());
    {
        FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("detonaut-inputs 1\n", f);
        std::fclose(f);
        // Writing the header and then growing the file with truncate to kMaxFileSize + 1 bytes
        // means Load can only refuse it by size, before reading the contents.
        ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(InputScript::kMaxFileSize) + 1), 0);
    }
    EXPECT_FALSE(script.Load(big.c_str(), error));
    EXPECT_NE(std::string(error.CStr()).find("larger than 256 MB"), std::string::npos) << error.CStr();
    EXPECT_EQ(script.EntryCount(), 0u);
    Orvel::DeleteFile(big.c_str());

    EXPECT_FALSE(script.Load(TempPath("missing.inputs").c_str(), error));
    EXPECT_NE(std::string(error.CStr()).find("cannot open"), std::string::npos) << error.CStr();

    // The entry cap: recording stops there and says so.
    ProfileInput in[kSlots];
    // Every slot alternates between up and down each frame, so each frame adds kSlots entries.
    // That is frames * kSlots = kMaxEntries in all, which the next check confirms.
    uint32_t frames = InputScript::kMaxEntries / kSlots;
    for (uint32_t f = 0; f < frames; ++f) {
        for (int s = 0; s < kSlots; ++s) in[s].bits = (f & 1) ? GAME::InputDown : GAME::InputUp;
        script.Record(static_cast<int32_t>(f), in);
    }
    EXPECT_EQ(script.EntryCount(), InputScript::kMaxEntries);
    EXPECT_FALSE(script.Incomplete());
    for (int s = 0; s < kSlots; ++s) in[s].bits = 0;
    // Going back to empty would add entries past the cap. Recording refuses them, marks the script
    // incomplete and keeps the count at the cap.
    script.Record(static_cast<int32_t>(frames), in);
    EXPECT_TRUE(script.Incomplete());
    EXPECT_EQ(script.EntryCount(), InputScript::kMaxEntries);

    // And a text with one entry too many is refused.
    Orvel::StringDynA full;
    script.Write(full);
    // The extra line carries a frame after every recorded one, so the only rule left to refuse it
    // is the entry cap.
    full.Append("99999999 0 0x01 0\n");
    InputScript parsed;
    EXPECT_FALSE(parsed.Parse(full.CStr(), full.Length(), error));
    EXPECT_NE(std::string(error.CStr()).find("more than 10000000 entries"), std::string::npos) << error.CStr();
}
