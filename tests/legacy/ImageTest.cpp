// Picture decoders and PNG writing: hand-made PCX files for the exact rules,
// and pictures made by ImageMagick and libjpeg's tools for the real formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "LegacyTestSupport.h"
#include "game/legacy/Image.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

using namespace LegacyTest;

namespace {

// The fields are plain ints, so the differences in Near cannot wrap.
struct Rgba {
    int r, g, b, a;
};

// Rows are stored one after another at 4 bytes per pixel; the caller keeps x below the width and y
// below the height.
Rgba At(const GAME::RgbaImage& img, uint32_t x, uint32_t y) {
    const uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult Near(const Rgba& got, const Rgba& want, int tolerance) {
    // Every channel, alpha included, must lie within the tolerance. A failure prints both colours.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a
                                         << ") want (" << want.r << "," << want.g << "," << want.b << "," << want.a
                                         << ")";
}

// --- PCX by hand -----------------------------------------------------------

struct PcxLayout {
    int manufacturer = 10, version = 5, encoding = 1, bits = 8;
    // Seven pixels per row with 8 bytes per line leave one padding byte at the end of each row.
    uint32_t xmin = 0, ymin = 0, width = 7, height = 2, bytesPerLine = 8;
};

// Builds a 128-byte header. The 16-bit little-endian fields at offsets 4 to 10 hold xmin, ymin,
// xmax and ymax; with a width of 7 and xmin 0, xmax is 6.
Bytes PcxHeader(const PcxLayout& s) {
    Bytes b(128, 0);
    b[0] = static_cast<uint8_t>(s.manufacturer);
    b[1] = static_cast<uint8_t>(s.version);
    b[2] = static_cast<uint8_t>(s.encoding);
    b[3] = static_cast<uint8_t>(s.bits);
    auto put = [&](size_t at, uint32_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(4, s.xmin);
    put(6, s.ymin);
    put(8, s.xmin + s.width - 1);
    put(10, s.ymin + s.height - 1);
    // Sets one colour plane.
    b[65] = 1;
    put(66, s.bytesPerLine);
    return b;
}

// Palette entry i is (i, 255 - i, i * 3 % 256); the marker before it is
// deliberately wrong, as it is not read.
Bytes PcxFile(const PcxLayout& s, const Bytes& data) {
    // The data is followed by a single marker byte and 256 RGB entries, so the palette takes the
    // last 768 bytes.
    Bytes b = PcxHeader(s);
    Append(b, data);
    b.push_back(0x33);
    for (int i = 0; i < 256; ++i) {
        b.push_back(static_cast<uint8_t>(i));
        b.push_back(static_cast<uint8_t>(255 - i));
        b.push_back(static_cast<uint8_t>(i * 3 % 256));
    }
    return b;
}

// Matches palette entry i with full alpha. For example 200 gives (200, 55, 88, 255), since 600 mod
// 256 is 88.
Rgba PaletteColour(int i) { return {i, 255 - i, i * 3 % 256, 255}; }

TEST(PcxDecoder, WidthSevenWithEightBytesPerLineRawAndRunLength) {
    // Row 0: 1..7 then padding 250; row 1: 200 x7 then padding 251.
    const Bytes raw = {1, 2, 3, 4, 5, 6, 7, 250, 200, 200, 200, 200, 200, 200, 200, 251};
    // The same rows coded: literals below 192 stand alone, 200 needs a run;
    // the last run of row 0 continues into row 1.
    const Bytes coded = {1, 2, 3, 4, 5, 6, 7, 0xC1, 250, 0xC7, 200, 0xC1, 251};
    // Both encodings must decode to the same picture: a row of colours 1 to 7, then a row of
    // colour 200, with the padding bytes ignored.
    for (int encoding = 0; encoding < 2; ++encoding) {
        PcxLayout layout;
        layout.encoding = encoding;
        GAME::RgbaImage img;
        Bytes file = PcxFile(layout, encoding ? coded : raw);
        ASSERT_TRUE(GAME::DecodePcx(file.data(), file.size(), img)) << encoding;
        ASSERT_EQ(img.width, 7u);
        ASSERT_EQ(img.height, 2u);
        for (uint32_t x = 0; x < 7; ++x) {
            EXPECT_TRUE(Near(At(img, x, 0), PaletteColour(static_cast<int>(x + 1)), 0)) << encoding << " x " << x;
            EXPECT_TRUE(Near(At(img, x, 1), PaletteColour(200), 0)) << encoding << " x " << x;
        }
    }
    // A run may also carry across the end of a row.
    PcxLayout layout;
    // 0xC8 is a run of eight: eight 9s fill row 0's seven pixels plus its padding, and eight 10s
    // fill row 1.
    Bytes across = {0xC8, 9, 0xC8, 10};  // 8 x 9 fills row 0 with its padding, then row 1
    Bytes file = PcxFile(layout, across);
    GAME::RgbaImage img;
    ASSERT_TRUE(GAME::DecodePcx(file.data(), file.size(), img));
    EXPECT_TRUE(Near(At(img, 6, 0), PaletteColour(9), 0));
    EXPECT_TRUE(Near(At(img, 0, 1), PaletteColour(10), 0));
}

// Each bad file must be refused and must leave the picture empty, with width 0.
TEST(PcxDecoder, RefusesWhatItCannotRead) {
    const Bytes raw16(16, 1);
    struct Case {
        const char* what;
        Bytes file;
    };
    auto with = [&](void (*change)(PcxLayout&), const Bytes& data) {
        PcxLayout s;
        change(s);
        return PcxFile(s, data);
    };
    std::vector<Case> cases = {
        {"version 6", with([](PcxLayout& s) { s.version = 6; }, raw16)},
        {"4 bits", with([](PcxLayout& s) { s.bits = 4; }, raw16)},
        {"manufacturer 9", with([](PcxLayout& s) { s.manufacturer = 9; }, raw16)},
        {"lines shorter than the width", with([](PcxLayout& s) { s.bytesPerLine = 6; }, raw16)},
        {"xmax before xmin", with(
                                 [](PcxLayout& s) {
                                     // With xmin 20 and a width of 0, xmax is written as 19, one
                                     // below xmin.
                                     s.xmin = 20;
                                     s.width = 0;
                                 },
                                 raw16)},
        {"raw data too short", with(
                                   [](PcxLayout& s) {
                                       // Raw rows for height 3 need 3 × 8 = 24 bytes, but only 16
                                       // are given.
                                       s.encoding = 0;
                                       s.height = 3;
                                   },
                                   raw16)},
        {"run-length data too short", with([](PcxLayout& s) { s.height = 3; }, raw16)},
        {"run without its value", with([](PcxLayout& s) { s.height = 1; }, Bytes{1, 2, 0xC5})},
        {"huge picture from a few bytes",
         with([](PcxLayout& s) { s.width = s.bytesPerLine = s.height = 8000; }, Bytes(200, 0xFF))},
        {"header only", PcxHeader(PcxLayout())},
        {"128 bytes", Bytes(128, 10)},
        {"nothing", Bytes()},
    };
    // Six hundred bytes are fewer than the 128-byte header plus a 769-byte palette block.
    Bytes small = PcxHeader(PcxLayout());
    small.resize(600, 0);  // longer than the header, too short for a palette
    cases.push_back({"no room for the palette", small});
    for (const Case& c : cases) {
        GAME::RgbaImage img;
        EXPECT_FALSE(GAME::DecodePcx(c.file.data(), c.file.size(), img)) << c.what;
        EXPECT_EQ(img.width, 0u) << c.what;
    }
    PcxLayout old;
    // Version 0 must still be accepted where 6 is refused.
    old.version = 0;
    Bytes ok = PcxFile(old, raw16);
    GAME::RgbaImage img;
    EXPECT_TRUE(GAME::DecodePcx(ok.data(), ok.size(), img)) << "version 0 is allowed";
}

TEST(ImageKind, FromTheFirstThreeCharactersOfTheExtension) {
    const std::pair<const char*, int> cases[] = {
        {"a.png", GAME::ImageKindPng},  {"B.PNG", GAME::ImageKindPng},   {"dir.x/c.Pcx", GAME::ImageKindPcx},
        {"d.jpg", GAME::ImageKindJpeg}, {"e.JPEG", GAME::ImageKindJpeg}, {"f.jpe", GAME::ImageKindJpeg},
        {"g.pngx", GAME::ImageKindPng}, {"h.pn", GAME::ImageKindNone},   {"noext", GAME::ImageKindNone},
        {"i.tga", GAME::ImageKindNone}, {"j.", GAME::ImageKindNone},
    };
    // Only the first three characters after the last dot decide the kind, so "pngx" is PNG and
    // "pn" is none.
    for (const auto& c : cases) EXPECT_EQ(GAME::ImageKindFromName(c.first), c.second) << c.first;
    EXPECT_EQ(GAME::ImageKindFromName(nullptr), GAME::ImageKindNone);
}

// --- Real files from real tools --------------------------------------------

class ToolPictures : public ::testing::Test {
protected:
    // Prefers the fixed path and otherwise leaves the lookup to the PATH.
    static std::string Convert() { return Exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert"; }

    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        // Skips instead of failing when ImageMagick cannot run.
        if (!Run({Convert(), "-version"}))
            GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps.sh installs it)";
    }

    // Runs a tool to its end, its output in the temporary folder; a failure
    // carries the end of what it said.
    ::testing::AssertionResult Run(const std::vector<std::string>& argv) {
        // Output goes to files in the temporary folder. On a nonzero exit, the last five lines of
        // the error output are reported.
        fixtures::Launch launch = fixtures::Command(argv);
        launch.stdoutFile = dir / "tool-output.txt";
        launch.stderrFile = dir / "tool-errors.txt";
        const int code = fixtures::RunToEnd(launch);
        if (code == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << argv[0] << " ended with " << code << ": "
                                             << fixtures::LastLines(fixtures::ReadText(launch.stderrFile), 5);
    }

    // A file of the temporary folder as a tool names it: "png8:a.png" stays
    // a format prefix with the folder's path after it.
    std::string Here(const std::string& name) const {
        // For example, "png8:a.png" becomes "png8:" followed by the folder path and "a.png".
        const size_t colon = name.find(':');
        return colon == std::string::npos ? dir / name : name.substr(0, colon + 1) + (dir / name.substr(colon + 1));
    }

    bool Decode(const std::string& name, GAME::RgbaImage& img) {
        Bytes b = ReadBytes(dir / name);
        // The decoder kind comes from the name's extension, and a missing or empty file gives
        // false.
        return !b.empty() && GAME::DecodeImage(b.data(), b.size(), GAME::ImageKindFromName(name.c_str()), img);
    }

    // A 9 x 8 picture of four blocks: red | green over blue | yellow, the left
    // column 4 pixels wide and the right one 5, so a PCX needs padded lines.
    // The command that makes it into `out`, with `options` (words apart).
    std::vector<std::string> Blocks(const std::string& colours, const std::string& options, const std::string& out) {
        std::istringstream in(colours);
        std::string a, b, c, d;
        in >> a >> b >> c >> d;
        // Appends the two top blocks side by side (4 + 5 = 9 wide), does the same for the bottom
        // pair, and stacks the rows (4 + 4 = 8 high).
        std::vector<std::string> argv = {Convert(), "-size",   "4x4",     "xc:" + a, "-size", "5x4",
                                         "xc:" + b, "+append", "(",       "-size",   "4x4",   "xc:" + c,
                                         "-size",   "5x4",     "xc:" + d, "+append", ")",     "-append"};
        std::istringstream words(options);
        for (std::string word; words >> word;) argv.push_back(word);
        argv.push_back(Here(out));
        return argv;
    }

    void ExpectBlocks(const GAME::RgbaImage& img, const Rgba (&want)[4], int tolerance, const char* what) {
        ASSERT_EQ(img.width, 9u) << what;
        ASSERT_EQ(img.height, 8u) << what;
        // Each probe point lies inside one block, clear of its borders.
        const uint32_t probes[4][2] = {{1, 1}, {6, 1}, {1, 6}, {6, 6}};
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(Near(At(img, probes[k][0], probes[k][1]), want[k], tolerance)) << what << " block " << k;
    }

    // Each test gets its own folder, which all the helpers above write into.
    fixtures::TempFolder dir{"image"};
};

TEST_F(ToolPictures, PcxFromImageMagick) {
    ASSERT_TRUE(Run(Blocks("#FF0000 #00FF00 #0000FF #FFFF00", "-type palette", "blocks.pcx")));
    Bytes b = ReadBytes(dir / "blocks.pcx");
    ASSERT_GT(b.size(), 128u);
    // Byte 3 holds the bits per pixel, and bytes 66 to 67 hold the bytes per line, little-endian.
    ASSERT_EQ(b[3], 8) << "expected an 8-bit picture";
    EXPECT_GE(b[66] | (b[67] << 8), 9) << "lines hold the whole width";
    GAME::RgbaImage img;
    ASSERT_TRUE(Decode("blocks.pcx", img));
    const Rgba want[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    ExpectBlocks(img, want, 0, "pcx");
}

TEST_F(ToolPictures, PngKindsAllBecomeEightBitRgba) {
    struct Case {
        const char* what;
        const char* colours;
        const char* options;
        const char* file;
        Rgba want[4];
        int tolerance;
    };
    // clang-format off
    const Case cases[] = {
        {"palette", "#FF0000 #00FF00 #0000FF #FFFF00", "-type palette", "png8:pal.png",
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}}, 0},
        {"16-bit colour", "#FFFF00008080 #000080800000 #101020203030 #FFFFFFFF0000", "-depth 16", "png48:deep.png",
         {{255, 0, 128, 255}, {0, 128, 0, 255}, {16, 32, 48, 255}, {255, 255, 0, 255}}, 0},
        {"grey", "#404040 #C0C0C0 #000000 #FFFFFF", "-colorspace Gray -type Grayscale -depth 8", "grey.png",
         {{64, 64, 64, 255}, {192, 192, 192, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}, 0},
        // Values one above a multiple of 257 need all 16 bits, so the file keeps them.
        {"16-bit grey", "#404140414041 #C0C1C0C1C0C1 #000100010001 #FFFEFFFEFFFE", "-colorspace Gray -type Grayscale -depth 16",
         "grey16.png",
         {{64, 64, 64, 255}, {192, 192, 192, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}, 0},
        {"alpha", "rgba(255,0,0,1) rgba(0,255,0,0.5) rgba(0,0,255,0) rgba(255,255,0,0.25)", "", "png32:alpha.png",
         {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {255, 255, 0, 64}}, 1},
        {"grey with alpha", "graya(50%,1) graya(100%,0.5) graya(0%,1) graya(100%,1)", "-type GrayscaleAlpha", "greya.png",
         {{128, 128, 128, 255}, {255, 255, 255, 128}, {0, 0, 0, 255}, {255, 255, 255, 255}}, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string file = c.file;
        // Strips any format prefix, so Decode reads "pal.png" and picks the kind from its
        // extension.
        std::string plain = file.substr(file.find(':') == std::string::npos ? 0 : file.find(':') + 1);
        // For alpha 0.5 the file may hold 127 or 128, hence the tolerance of 1.
        ASSERT_TRUE(Run(Blocks(c.colours, c.options, file))) << c.what;
        GAME::RgbaImage img;
        ASSERT_TRUE(Decode(plain, img)) << c.what;
        ExpectBlocks(img, c.want, c.tolerance, c.what);
    }
}

TEST_F(ToolPictures, JpegColourAndGrey) {
    ASSERT_TRUE(Run(Blocks("#FF0000 #00FF00 #0000FF #FFFF00", "-quality 95", "colour.jpg")));
    // The PPM serves as cjpeg's input, so the decoder also sees libjpeg's own encoder.
    ASSERT_TRUE(Run(Blocks("#FF0000 #00FF00 #0000FF #FFFF00", "", "blocks.ppm")));
    ASSERT_TRUE(Run({"cjpeg", "-quality", "95", "-outfile", Here("cj.jpg"), Here("blocks.ppm")}));
    ASSERT_TRUE(Run({"cjpeg", "-grayscale", "-quality", "95", "-outfile", Here("grey.jpg"), Here("blocks.ppm")}));
    const Rgba colour[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    GAME::RgbaImage img;
    ASSERT_TRUE(Decode("colour.jpg", img));
    // A tolerance of 40 allows for lossy compression at block edges.
    ExpectBlocks(img, colour, 40, "convert jpeg");
    ASSERT_TRUE(Decode("cj.jpg", img));
    ExpectBlocks(img, colour, 40, "cjpeg");
    // Grey levels of the four colours (ITU-R 601 weights).
    const Rgba grey[4] = {{76, 76, 76, 255}, {150, 150, 150, 255}, {29, 29, 29, 255}, {226, 226, 226, 255}};
    ASSERT_TRUE(Decode("grey.jpg", img));
    ExpectBlocks(img, grey, 12, "grey jpeg");
}

TEST_F(ToolPictures, DamagedFilesAreRefusedOrDecodedWithoutHarm) {
    ASSERT_TRUE(Run(Blocks("#FF0000 #00FF00 #0000FF #FFFF00", "-type palette", "png8:p.png")));
    ASSERT_TRUE(Run(Blocks("#FF0000 #00FF00 #0000FF #FFFF00", "-quality 90", "j.jpg")));
    Bytes png = ReadBytes(dir / "p.png");
    Bytes jpg = ReadBytes(dir / "j.jpg");
    ASSERT_GT(png.size(), 60u);
    ASSERT_GT(jpg.size(), 60u);
    GAME::RgbaImage img;
    // A PNG cut before its image data ends is refused.
    EXPECT_FALSE(GAME::DecodePng(png.data(), png.size() / 2, img));
    EXPECT_FALSE(GAME::DecodePng(png.data(), 8, img));
    // A JPEG cut short may decode (libjpeg fills the rest) but never larger than announced.
    if (GAME::DecodeJpeg(jpg.data(), jpg.size() / 2, img)) {
        EXPECT_EQ(img.width, 9u);
        EXPECT_EQ(img.pixels.size(), 9u * 8u * 4u);
    }
    Bytes junk(500);
    // The junk bytes follow i × 37 + 11, so they are the same on every run.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 37 + 11);
    for (int kind : {GAME::ImageKindPng, GAME::ImageKindJpeg, GAME::ImageKindPcx, GAME::ImageKindNone})
        EXPECT_FALSE(GAME::DecodeImage(junk.data(), junk.size(), kind, img)) << kind;
    // The wrong decoder for a file refuses it.
    EXPECT_FALSE(GAME::DecodeImage(png.data(), png.size(), GAME::ImageKindJpeg, img));
    EXPECT_FALSE(GAME::DecodeImage(jpg.data(), jpg.size(), GAME::ImageKindPng, img));
}

// --- Writing ---------------------------------------------------------------

TEST(PngWriter, RoundTripAndNoOverwrite) {
    fixtures::TempFolder dir("image");
    ASSERT_FALSE(dir.path.empty());
    GAME::RgbaImage img;
    img.width = 3;
    img.height = 2;
    // Six pixels of 4 bytes each, including fully transparent and partly transparent alpha, must
    // survive unchanged.
    img.pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 250, 251, 252, 253, 9, 9, 9, 255};
    const std::string path = dir / "p.png";
    ASSERT_TRUE(GAME::WritePng(path.c_str(), img, 6, false));
    GAME::RgbaImage back;
    ASSERT_TRUE(LoadPng(path, back));
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.pixels, img.pixels);

    // Without overwrite an existing file stays; with it the file is replaced.
    GAME::RgbaImage other = img;
    other.pixels[0] = 7;
    // With overwrite false an existing file is refused, and its first byte stays 255.
    EXPECT_FALSE(GAME::WritePng(path.c_str(), other, 6, false));
    ASSERT_TRUE(LoadPng(path, back));
    EXPECT_EQ(back.pixels[0], 255);
    EXPECT_TRUE(GAME::WritePng(path.c_str(), other, 9, true));
    ASSERT_TRUE(LoadPng(path, back));
    EXPECT_EQ(back.pixels[0], 7);

    // A link planted at the name is not followed.
    const std::string target = dir / "target.png", link = dir / "link.png";
    // The link points at a file that does not exist. The write must fail and must not create the
    // target.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(GAME::WritePng(link.c_str(), img, 6, false));
    EXPECT_FALSE(Exists(target));

    // Broken pictures and unwritable places write nothing.
    GAME::RgbaImage broken = img;
    // Dropping one byte leaves 23 of the 24 bytes a 3 x 2 picture needs.
    broken.pixels.pop_back();
    EXPECT_FALSE(GAME::WritePng((dir / "broken.png").c_str(), broken, 6, false));
    EXPECT_FALSE(Exists(dir / "broken.png"));
    EXPECT_FALSE(GAME::WritePng((dir / "missing/dir.png").c_str(), img, 6, false));
    // No temporary files are left behind: the folder holds p.png and link.png.
    std::vector<std::string> left;
    // Only p.png and the link itself may remain.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"link.png", "p.png"}));
}

}  // namespace
