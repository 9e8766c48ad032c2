// The sprite-container reader on containers assembled byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "LegacyTestSupport.h"
#include "game/legacy/AniFile.h"

using namespace LegacyTest;

namespace {

// Each test gets its own pair of temporary folders. SetUp points the converter's class-wide output
// folder and counters at them, so results from one test never leak into another's checks.
class AniFileTest : public ::testing::Test {
protected:
    // The folders must exist before anything else runs. Both the output folder and the counters
    // (pixelSum, repairedPictures, wallGroupCounter, punchGroupCounter) live on the class, so one
    // Load call affects the next.
    void SetUp() override {
        ASSERT_FALSE(out.path.empty());
        ASSERT_FALSE(in.path.empty());
        GAME::AniFile::outputFolder = (out.path + "/").c_str();
        // The counters add up across every Load call, and across tests too. Resetting them here
        // lets each test compare them with exact totals.
        GAME::AniFile::ResetCounters();
    }

    // Writes the container bytes into the input folder and loads them with a fresh AniFile. Load's
    // result is returned, and converted pictures appear in the output folder. The name parameter
    // lets a test convert several containers under different file names.
    bool Convert(const Bytes& file, const std::string& name = "TEST.ANI") {
        std::string path = in / name;
        // EXPECT rather than ASSERT because the helper returns a value. A failed write is still
        // reported, but the load goes ahead.
        EXPECT_TRUE(WriteBytes(path, file));
        GAME::AniFile ani;
        return ani.Load(path.c_str());
    }

    std::string Out(const std::string& name) const { return out / name; }

    // The pixel (R, G, B, A) at x, y of a converted picture.
    std::vector<int> PixelOf(const std::string& name, uint32_t x, uint32_t y) {
        GAME::RgbaImage img;
        // A missing picture or an out-of-range coordinate gives an empty vector. Any four-value
        // comparison then fails instead of reading past the buffer.
        if (!LoadPng(Out(name), img) || x >= img.width || y >= img.height) return {};
        // Pixels are four bytes each, stored row by row. For example, (x 1, y 1) in a 3-wide
        // picture starts at byte (1 * 3 + 1) * 4 = 16.
        const uint8_t* p = &img.pixels[(y * img.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // Counts every entry in the output folder, so a count of zero shows that a refused file left
    // nothing behind.
    size_t FilesWritten() const { return Names(out.path).size(); }

    // The names in a folder (none when it cannot be read).
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code forms of the iterator constructor and increment() never throw. A missing
        // or unreadable folder stops the loop with whatever was gathered so far, usually nothing.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        return names;
    }

    // out receives the converted pictures and in holds the containers written by Convert. Both are
    // members, so they exist before SetUp checks their paths.
    fixtures::TempFolder out{"ani-out"}, in{"ani-in"};
};

TEST_F(AniFileTest, SixteenBitPixelsBecomeRgbaWithKeyAndMagentaTransparency) {
    // Pixels equal to the picture's key lose their alpha but keep their colour. Each channel is 16
    // on a 5-bit scale, so 16 * 255 / 31 is about 131.6, which the expectation rounds to 132.
    const uint16_t key = 0x4210;  // 16, 16, 16
    // magenta, key colour, white, a magenta-family colour, pure blue
    Bytes coded = Literal16({0x7C1F, key, 0x7FFF, 0x7CBD, 0x001F});
    // The first argument of Picture is the pixel type (4 is the 16-bit type used throughout),
    // followed by width 5, height 1, the key and the coded data.
    ASSERT_TRUE(Convert(Container(Frame("PIX.TGA", Picture(4, 5, 1, key, coded)))));
    GAME::RgbaImage img;
    ASSERT_TRUE(LoadPng(Out("PIX.PNG"), img));
    ASSERT_EQ(img.width, 5u);
    ASSERT_EQ(img.height, 1u);
    // Pure magenta is fully transparent, and unlike the key its colour is cleared to zero as well.
    EXPECT_EQ(PixelOf("PIX.PNG", 0, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(PixelOf("PIX.PNG", 1, 0), (std::vector<int>{132, 132, 132, 0}));  // keeps its colour, no alpha
    EXPECT_EQ(PixelOf("PIX.PNG", 2, 0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(PixelOf("PIX.PNG", 3, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(PixelOf("PIX.PNG", 4, 0), (std::vector<int>{0, 0, 255, 255}));  // red's top bits differ from blue's
    // The sum adds the raw 16-bit value of every decoded 16-bit pixel, transparent ones included:
    // all five values here.
    EXPECT_EQ(GAME::AniFile::pixelSum, 0x7C1Fu + key + 0x7FFFu + 0x7CBDu + 0x001Fu);
}

TEST_F(AniFileTest, RunLengthCountsCarryAcrossRows) {
    // 3 x 2: a run of one (0x80), a literal of one (0x00), then a run of four
    // that continues from the end of the first row into the second.
    Bytes coded = Run16(1, 0x7C00);
    Append(coded, Literal16({0x03E0}));
    Append(coded, Run16(4, 0x001F));
    // 3 x 2 gives six pixels, and the data supplies exactly 1 + 1 + 4 = 6. Decoding only succeeds
    // if the four-pixel run crosses the row boundary.
    ASSERT_TRUE(Convert(Container(Frame("RUN.TGA", Picture(4, 3, 2, 0x7C1F, coded)))));
    EXPECT_EQ(PixelOf("RUN.PNG", 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(PixelOf("RUN.PNG", 1, 0), (std::vector<int>{0, 255, 0, 255}));
    // i % 3 is the column and i / 3 the row, so i = 2..5 covers (2,0), (0,1), (1,1) and (2,1): the
    // last pixel of row one and all of row two.
    for (uint32_t i = 2; i < 6; ++i)
        EXPECT_EQ(PixelOf("RUN.PNG", i % 3, i / 3), (std::vector<int>{0, 0, 255, 255})) << i;
}

TEST_F(AniFileTest, RawDepthsKeepTheirValuesWithZeroAlpha) {
    struct Case {
        uint32_t type;
        Bytes coded;
        std::vector<int> first, second;
    };
    // Packet headers use the same notation as the run-length test: 0x80 marks a run and the low
    // bits hold the count minus one. So 0x01 is a literal of two pixels and 0x81 a run of two. The
    // 24-bit case therefore reads six bytes as two pixels of three bytes each.
    const Case cases[] = {
        {11, {0x01, 0x05, 0xFE}, {5, 0, 0, 0}, {254, 0, 0, 0}},                             // 8 bits
        {10, {0x81, 0x0C}, {12, 0, 0, 0}, {12, 0, 0, 0}},                                   // 4 bits, one byte each
        {5, {0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, {16, 32, 48, 0}, {64, 80, 96, 0}},  // 24 bits
    };
    for (const Case& c : cases) {
        // Running SetUp again resets the counters for each depth. The output names differ by type,
        // so each case's PNG stays separate in the shared folder.
        SetUp();
        std::string name = "RAW" + std::to_string(c.type) + ".TGA";
        // Each case is a 2 x 1 picture with key 0.
        ASSERT_TRUE(Convert(Container(Frame(name, Picture(c.type, 2, 1, 0, c.coded)))));
        std::string png = "RAW" + std::to_string(c.type) + ".PNG";
        EXPECT_EQ(PixelOf(png, 0, 0), c.first) << c.type;
        EXPECT_EQ(PixelOf(png, 1, 0), c.second) << c.type;
    }
    EXPECT_EQ(GAME::AniFile::pixelSum, 0u);  // only 16-bit pixels are counted
}

TEST_F(AniFileTest, RefusedFilesWriteNothing) {
    Bytes good = Container(Frame("OK.TGA", SolidPicture16(2, 2, 0x7FFF)));
    Bytes shortLength = good;
    shortLength[10] -= 1;  // stored length one byte short of the real size
    Bytes longLength = good;
    longLength[10] += 1;
    Bytes badSignature = good;
    badSignature[9] = '_';
    // Only the first 16 bytes are kept, with a stored length of zero: a container header with
    // nothing after it.
    Bytes headerOnly(good.begin(), good.begin() + 16);
    headerOnly[10] = headerOnly[11] = headerOnly[12] = headerOnly[13] = 0;
    const std::pair<const char*, Bytes> cases[] = {
        {"length one short", shortLength},
        {"length one long", longLength},
        {"signature", badSignature},
        {"16 bytes", headerOnly},
        {"empty", Bytes()},
    };
    // The output folder is shared by every case, so a count still at zero after each case shows
    // that none of the earlier cases wrote anything either.
    for (const auto& c : cases) {
        EXPECT_FALSE(Convert(c.second)) << c.first;
        EXPECT_EQ(FilesWritten(), 0u) << c.first;
    }
    GAME::AniFile missing;
    EXPECT_FALSE(missing.Load((in / "does-not-exist.ANI").c_str()));
    // The unmodified container does convert. This shows each refusal came from its edit, and the
    // output name is the frame's name with TGA replaced by PNG.
    EXPECT_TRUE(Convert(good));
    EXPECT_TRUE(Exists(Out("OK.PNG")));
}

// The container itself is sound, so Load still returns true. Only the damaged picture is skipped
// and never written.
TEST_F(AniFileTest, PicturesThatCannotBeDecodedAreAbsent) {
    // A 4 x 4 picture needs 16 pixels, but the run supplies only 10.
    Bytes truncated = Picture(4, 4, 4, 0, Run16(10, 0x1234));             // 16 pixels wanted, 10 given
    // The header 0x01 asks for two 16-bit values, but only three bytes follow it.
    Bytes cutValue = Picture(4, 2, 1, 0, Bytes{0x01, 0x34, 0x12, 0x56});  // second value lacks a byte
    Bytes huge = Picture(4, 4096, 4097, 0, Run16(128, 1));
    Bytes wide = Picture(4, 65535, 65535, 0, Bytes(64, 0xFF));
    Bytes pastEnd = Picture(4, 1, 1, 0, Literal16({1}));
    pastEnd[10 + 4] = 0xFF;  // header length 0xFFFF: far more extra header than the chunk holds
    pastEnd[10 + 5] = 0xFF;
    const std::pair<const char*, Bytes> cases[] = {
        {"truncated run", truncated},
        {"truncated value", cutValue},
        {"larger than allowed", huge},
        {"more pixels than data", wide},
        {"unknown type", Picture(7, 1, 1, 0, Literal16({1}))},
        {"zero width", Picture(4, 0, 5, 0, Literal16({1}))},
        {"zero height", Picture(4, 5, 0, 0, Literal16({1}))},
        {"header cut short", Chunk("CIMG", Bytes{4, 0, 24, 0, 0})},
        {"extra header past the end", pastEnd},
    };
    // Every case reuses the name BAD.TGA, so a single Exists check per case would also catch a PNG
    // left behind by an earlier case.
    for (const auto& c : cases) {
        EXPECT_TRUE(Convert(Container(Frame("BAD.TGA", c.second)))) << c.first;
        EXPECT_FALSE(Exists(Out("BAD.PNG"))) << c.first;
    }
    // None of the pixels decoded before a failure reach the sum, not even the ten pixels of the
    // truncated run. Pixels only count once a picture decodes completely.
    EXPECT_EQ(GAME::AniFile::pixelSum, 0u);
}

TEST_F(AniFileTest, FramesInSequencesAndSkippedChunksAreConverted) {
    // Nesting runs SEQ, then STAT, then FRAM. HEAD chunks at each level and the top-level JUNK
    // chunk are skipped over, not treated as errors.
    Bytes state = Chunk("HEAD", Bytes(8, 0));
    Append(state, Frame("INSEQ.TGA", SolidPicture16(3, 3, 0x03E0)));
    Bytes seq = Chunk("HEAD", Bytes(4, 1));
    Append(seq, Chunk("STAT", state));
    Bytes all = Chunk("JUNK", Bytes(5, 9));
    Append(all, Chunk("SEQ ", seq));
    Bytes extra = Name("EXTRA.TGA");
    Append(extra, Picture(4, 1, 1, 0, Literal16({0x7FFF}), 40));  // 16 bytes of extra header
    Append(all, Chunk("FRAM", extra));
    // A picture named before its name arrives stays unnamed.
    Bytes early = Picture(4, 1, 1, 0, Literal16({0x7FFF}));
    Append(early, Name("LATE.TGA"));
    Append(all, Chunk("FRAM", early));
    ASSERT_TRUE(Convert(Container(all)));
    EXPECT_EQ(PixelOf("INSEQ.PNG", 2, 2), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(PixelOf("EXTRA.PNG", 0, 0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_FALSE(Exists(Out("LATE.PNG")));
    // Exactly two files, INSEQ and EXTRA. The early picture is not written under LATE or under any
    // other name.
    EXPECT_EQ(FilesWritten(), 2u);
}

TEST_F(AniFileTest, AnOverlongChunkEndsItsLevel) {
    Bytes all = Frame("FIRST.TGA", SolidPicture16(1, 1, 0x7FFF));
    Bytes bad = Chunk("FRAM", Bytes());
    // The chunk's size field starts at byte 4, after the four-letter tag.
    bad[4] = 0xFF;  // claims far more than the file holds
    bad[5] = 0xFF;
    Append(all, bad);
    Append(all, Frame("AFTER.TGA", SolidPicture16(1, 1, 0x7FFF)));
    // Load still succeeds and keeps what came before the bad chunk. But the frame after it is
    // never reached, so the reader does not skip ahead to resync.
    ASSERT_TRUE(Convert(Container(all)));
    EXPECT_TRUE(Exists(Out("FIRST.PNG")));
    EXPECT_FALSE(Exists(Out("AFTER.PNG")));
}

// A whole picture that exists is never replaced (the first container to make
// a name keeps it, and a picture changed by hand stays), but one that is cut
// short or is no PNG at all is written again and counted.
TEST_F(AniFileTest, ExistingPicturesAreKeptUnlessTheyAreCutShort) {
    // The first conversion creates ONCE.PNG, and each case then reconverts the same container over
    // a prepared file.
    const Bytes other = Container(Frame("ONCE.TGA", SolidPicture16(2, 2, 0x001F)));
    ASSERT_TRUE(Convert(other));
    const Bytes converted = ReadBytes(Out("ONCE.PNG"));
    // Must be longer than 40 bytes so the half-length cut and the 12-byte cut give real, different
    // truncations. A PNG's final IEND chunk is 12 bytes (length, type and CRC), so dropping 12
    // removes exactly that chunk.
    ASSERT_GT(converted.size(), 40u);
    // Another whole PNG: what a player may have drawn over ours.
    ASSERT_TRUE(Convert(Container(Frame("MINE.TGA", SolidPicture16(3, 3, 0x7C00)))));
    const Bytes mine = ReadBytes(Out("MINE.PNG"));
    ASSERT_FALSE(mine.empty());
    // Each case gives the bytes placed in ONCE.PNG before reconverting, and whether the converter
    // must replace them.
    const struct {
        const char* what;
        Bytes before;
        bool rewritten;
    } cases[] = {
        {"whole picture of another look", mine, false},
        {"the same picture", converted, false},
        {"cut in half", Bytes(converted.begin(), converted.begin() + converted.size() / 2), true},
        {"cut before its end chunk", Bytes(converted.begin(), converted.end() - 12), true},
        {"not a picture", Bytes{'m', 'i', 'n', 'e'}, true},
        {"empty", Bytes{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset on every pass, so repairedPictures counts only this case's conversion.
        GAME::AniFile::ResetCounters();
        ASSERT_TRUE(WriteBytes(Out("ONCE.PNG"), c.before));
        ASSERT_TRUE(Convert(other));
        // A kept file must be byte-for-byte what was placed there. A rewritten one must match the
        // first conversion exactly, which also shows that conversion produces the same bytes every
        // time.
        EXPECT_EQ(ReadBytes(Out("ONCE.PNG")), c.rewritten ? converted : c.before);
        EXPECT_EQ(GAME::AniFile::repairedPictures, c.rewritten ? 1u : 0u);
    }
}

TEST_F(AniFileTest, NamesStartingWithWMustBeFullSize) {
    // An uppercase W name at 64 x 64 is refused while 110 x 110 is written. The lowercase w name
    // is written even at 64 x 64.
    Bytes all = Frame("WSMALL.TGA", SolidPicture16(64, 64, 0x7FFF));
    Append(all, Frame("WFULL.TGA", SolidPicture16(110, 110, 0x7FFF)));
    Append(all, Frame("wlower.TGA", SolidPicture16(64, 64, 0x7FFF)));
    ASSERT_TRUE(Convert(Container(all)));
    EXPECT_FALSE(Exists(Out("WSMALL.PNG")));
    EXPECT_TRUE(Exists(Out("WFULL.PNG")));
    EXPECT_TRUE(Exists(Out("wlower.PNG")));
}

TEST_F(AniFileTest, WallGroupsAreRenamedInTheOrderMet) {
    // Five groups of the same names; each colour marks its group.
    const uint16_t colours[5] = {0x7C00, 0x03E0, 0x001F, 0x7FE0, 0x03FF};
    Bytes first, rest;
    Append(first, Frame("WWB0000.TGA", SolidPicture16(110, 110, colours[0])));
    Append(first, Frame("WWB0001.TGA", SolidPicture16(110, 110, colours[0])));
    // A repeated WWB0000 starts a new group, so this frame belongs to group two.
    Append(first, Frame("WWB0000.TGA", SolidPicture16(110, 110, colours[1])));
    for (int g = 2; g < 5; ++g) Append(rest, Frame("WWB0000.TGA", SolidPicture16(110, 110, colours[g])));
    // The groups may come from several files; the counter runs on.
    ASSERT_TRUE(Convert(Container(first), "A.ANI"));
    // The group counter is stored on the class and keeps counting from A.ANI into B.ANI. Groups
    // three to five therefore continue the sequence.
    ASSERT_TRUE(Convert(Container(rest), "B.ANI"));
    // Groups are renamed in the order met: the first to WBS, the second to WBN, the third to WBW
    // and the fourth to WBE. The fifth keeps WWB. The number part of each name is kept, so WWB0001
    // becomes WBS0001.
    const std::pair<const char*, int> expected[] = {{"WBS0000.PNG", 0}, {"WBS0001.PNG", 0}, {"WBN0000.PNG", 1},
                                                    {"WBW0000.PNG", 2}, {"WBE0000.PNG", 3}, {"WWB0000.PNG", 4}};
    for (const auto& e : expected) {
        GAME::RgbaImage img;
        ASSERT_TRUE(LoadPng(Out(e.first), img)) << e.first;
        uint16_t c = colours[e.second];
        // Expects 255 when the colour's 5-bit field is non-zero and 0 otherwise. This holds
        // because each colour's fields are either 0 or 31.
        EXPECT_EQ(img.pixels[0], (c >> 10 & 31) ? 255 : 0) << e.first;
        EXPECT_EQ(img.pixels[1], (c >> 5 & 31) ? 255 : 0) << e.first;
        EXPECT_EQ(img.pixels[2], (c & 31) ? 255 : 0) << e.first;
    }
    EXPECT_EQ(GAME::AniFile::wallGroupCounter, 5u);
}

TEST_F(AniFileTest, TheFirstPunchGroupIsDropped) {
    // A PUNB frame seen before any PUNB0000 opens a group is written normally.
    Bytes all = Frame("PUNB0005.TGA", SolidPicture16(2, 2, 0x7C00));  // before any group: written
    Append(all, Frame("PUNB0000.TGA", SolidPicture16(2, 2, 0x03E0)));
    Append(all, Frame("PUNB0001.TGA", SolidPicture16(2, 2, 0x03E0)));
    // The second PUNB0000 starts group two. Group one's green pictures are dropped, and group
    // two's blue ones are written under the same names.
    Append(all, Frame("PUNB0000.TGA", SolidPicture16(2, 2, 0x001F)));
    Append(all, Frame("PUNB0001.TGA", SolidPicture16(2, 2, 0x001F)));
    ASSERT_TRUE(Convert(Container(all)));
    EXPECT_EQ(PixelOf("PUNB0005.PNG", 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(PixelOf("PUNB0000.PNG", 0, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(PixelOf("PUNB0001.PNG", 0, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(GAME::AniFile::punchGroupCounter, 2u);
}

TEST_F(AniFileTest, SpoogeTransparencyTurnsBlackAndTheConveyorIsDoubled) {
    // With a magenta key on PWSPOOGE, the keyed pixel becomes opaque black rather than
    // transparent.
    Bytes all = Frame("PWSPOOGE.TGA", Picture(4, 2, 1, 0x7C1F, Literal16({0x7C1F, 0x7FFF})));
    // 3 x 2 conveyor: columns a b c; the doubled picture is a b a b.
    Append(all,
           Frame("CONL1.TGA", Picture(4, 3, 2, 0x7C1F, Literal16({0x7C00, 0x03E0, 0x001F, 0x7C00, 0x03E0, 0x001F}))));
    ASSERT_TRUE(Convert(Container(all)));
    EXPECT_EQ(PixelOf("PWSPOOGE.PNG", 0, 0), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(PixelOf("PWSPOOGE.PNG", 1, 0), (std::vector<int>{255, 255, 255, 255}));
    GAME::RgbaImage doubled, plain;
    ASSERT_TRUE(LoadPng(Out("CONL12.PNG"), doubled));
    ASSERT_TRUE(LoadPng(Out("CONL1.PNG"), plain));
    EXPECT_EQ(doubled.width, 4u);
    EXPECT_EQ(doubled.height, 2u);
    EXPECT_EQ(plain.width, 3u);
    const std::vector<int> red{255, 0, 0, 255}, green{0, 255, 0, 255};
    for (uint32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(PixelOf("CONL12.PNG", 0, y), red);
        EXPECT_EQ(PixelOf("CONL12.PNG", 1, y), green);
        EXPECT_EQ(PixelOf("CONL12.PNG", 2, y), red);
        EXPECT_EQ(PixelOf("CONL12.PNG", 3, y), green);
    }
}

TEST_F(AniFileTest, NamesThatWouldLeaveTheFolderAreNotWritten) {
    // Covers a parent path, a forward slash, a backslash and a control byte in the name.
    const char* names[] = {"../ESCAPE.TGA", "SUB/DIR.TGA", "BACK\\SLASH.TGA", "CTRL\x01.TGA"};
    Bytes all;
    for (const char* n : names) Append(all, Frame(n, SolidPicture16(1, 1, 0x7FFF)));
    // This name has a zero byte inside it. It is refused instead of being cut short at the zero.
    Bytes embedded = Chunk("FNAM", Bytes{'N', 'U', 0, 'L', '.', 'T', 'G', 'A', 0});
    Append(embedded, SolidPicture16(1, 1, 0x7FFF));
    Append(all, Chunk("FRAM", embedded));
    ASSERT_TRUE(Convert(Container(all)));
    EXPECT_EQ(FilesWritten(), 0u);
    // Checks the parent folder directly, since FilesWritten only looks inside the output folder.
    EXPECT_FALSE(Exists(out.path + "/../ESCAPE.PNG"));
}

TEST_F(AniFileTest, DamagedFilesNeverCrashAndOnlyWriteValidPictures) {
    Bytes base;
    Append(base, Frame("A.TGA", SolidPicture16(5, 4, 0x1234)));
    Bytes seq = Chunk("STAT", Frame("B.TGA", Picture(4, 3, 3, 0, Literal16({1, 2, 3, 4, 5, 6, 7, 8, 9}))));
    Append(base, Chunk("SEQ ", seq));
    Bytes good = Container(base);
    // A fixed seed makes every run damage the same bytes in the same way, so any failure can be
    // reproduced.
    uint32_t state = 12345;
    for (int round = 0; round < 400; ++round) {
        Bytes damaged = good;
        // Rounds cycle through one to six replaced bytes.
        int flips = 1 + round % 6;
        for (int k = 0; k < flips; ++k) {
            state = state * 1664525u + 1013904223u;
            // Positions start at 16, so the container header's first 16 bytes are never
            // overwritten.
            size_t at = 16 + (state >> 8) % (damaged.size() - 16);
            damaged[at] = static_cast<uint8_t>(state >> 24);
        }
        // Every fifth round also truncates the file to a length between 16 and one byte short of
        // its size.
        if (round % 5 == 0) damaged.resize(16 + (state >> 4) % (damaged.size() - 16));
        // The result is ignored on purpose: all that matters is that no input crashes the reader.
        Convert(damaged);
    }
    // Whatever was written is a complete picture.
    int checked = 0;
    for (const std::string& name : Names(out.path)) {
        GAME::RgbaImage img;
        EXPECT_TRUE(LoadPng(Out(name), img)) << name;
        ++checked;
    }
    // At least one picture must survive the damage, so the completeness check above has something
    // to check.
    EXPECT_GT(checked, 0);
}

}  // namespace
