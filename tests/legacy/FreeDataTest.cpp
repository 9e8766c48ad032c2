// The free data set: read back the way the game reads it, converted once more
// and generated once more to see that both come out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "LegacyTestSupport.h"
#include "game/legacy/AniFile.h"
#include "support/TestAssets.h"
#include "tools/make_free_data/AniWriter.h"
#include "tools/make_free_data/FreeData.h"
#include "tools/make_free_data/Sounds.h"

using namespace LegacyTest;

namespace {

// The data set and its converted sprites as the test assets hold them: made
// by the generator and the game's reader, read here. The conversion itself is
// checked where it is made again below.
class FreeDataSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        data = testassets::FreeDataFolder();
        summary = testassets::FreeDataSummary();
        sprites = testassets::ConvertedSprites();
    }
    void SetUp() override {
        ASSERT_FALSE(data.empty());
        ASSERT_FALSE(sprites.empty());
    }

    // Returns false when the file is missing or is not a readable PNG, and leaves the test to
    // report the name.
    static bool Sprite(const std::string& name, GAME::RgbaImage& img) { return LoadPng(sprites + "/" + name, img); }

    // Pixels the game's colour split moves to the player-colour layer.
    static size_t TeamPixels(const GAME::RgbaImage& img) {
        // Counts opaque pixels whose red is below green and where either red equals blue, or blue
        // is at most 16 and red at most 66. For example (40,205,40) counts because red equals
        // blue, and (10,200,5) counts through the second case. Skin (255,212,172) fails because
        // red is above green.
        size_t n = 0;
        for (size_t i = 0; i + 3 < img.pixels.size(); i += 4) {
            uint8_t r = img.pixels[i], g = img.pixels[i + 1], b = img.pixels[i + 2];
            if (img.pixels[i + 3] != 0 && r < g && (r == b || (b <= 16 && r <= 66))) ++n;
        }
        return n;
    }
    // Starts at index 3 and steps by 4, so only the alpha bytes are read; any nonzero alpha counts
    // as opaque.
    static size_t Opaque(const GAME::RgbaImage& img) {
        size_t n = 0;
        for (size_t i = 3; i < img.pixels.size(); i += 4) n += img.pixels[i] != 0;
        return n;
    }

    // These static inline fields are filled once per suite in SetUpTestSuite and shared by every
    // test, so no test may change them.
    static inline std::string data;     // the DATA folder
    static inline std::string sprites;  // its converted pictures
    static inline FreeData::Summary summary;
};

TEST_F(FreeDataSet, HasEveryPartInTheCountsTheGameNeeds) {
    // The number of ANI containers must match the count the generator recorded in its summary.
    std::vector<std::string> ani = FreeData::ListFiles(data + "/ANI");
    EXPECT_GE(ani.size(), 96u);
    EXPECT_EQ(ani.size(), summary.containers);

    std::vector<std::string> schemes = FreeData::ListFiles(data + "/SCHEMES");
    size_t sch = 0;
    // Only names longer than four characters that end in upper-case ".SCH" count, so a bare ".SCH"
    // or a lower-case ".sch" is skipped.
    for (const std::string& n : schemes) sch += n.size() > 4 && n.compare(n.size() - 4, 4, ".SCH") == 0;
    EXPECT_GE(sch, 10u);
    EXPECT_TRUE(Exists(data + "/SCHEMES/BASIC.SCH"));

    // Eleven field backgrounds, FIELD00 to FIELD10, must each decode as 640 x 480.
    for (int w = 0; w < 11; ++w) {
        char name[32];
        std::snprintf(name, sizeof name, "/RES/FIELD%02d.PCX", w);
        Bytes b = ReadBytes(data + name);
        GAME::RgbaImage img;
        ASSERT_TRUE(GAME::DecodePcx(b.data(), b.size(), img)) << name;
        EXPECT_EQ(img.width, 640u);
        EXPECT_EQ(img.height, 480u);
    }
    for (const char* pow : {"BOMB", "FLAME", "GOLD", "SKATE", "PUNCH", "GRAB", "KICK", "SPOOG", "TRIG", "JELLY",
                            "DISEA", "EBOLA", "SLOW", "RAND"}) {
        std::string path = data + "/RES/POW" + pow + ".PCX";
        Bytes b = ReadBytes(path);
        GAME::RgbaImage img;
        EXPECT_TRUE(GAME::DecodePcx(b.data(), b.size(), img)) << path;
    }
}

// Converts every container again into a fresh temporary folder and checks the result against the
// stored summary and sprites.
TEST_F(FreeDataSet, EveryContainerConvertsAndTheTotalAddsUp) {
    fixtures::TempFolder converted("freedata");
    ASSERT_FALSE(converted.path.empty());
    uint32_t pixelSum = 0;
    size_t acceptedFiles = 0;
    EXPECT_TRUE(FreeData::ConvertContainers(data + "/ANI", converted.path, pixelSum, acceptedFiles));
    EXPECT_EQ(acceptedFiles, summary.containers);
    EXPECT_EQ(pixelSum, summary.pixelSum) << "the same files give the same total every time";
    // The total is the pixel sum plus the sound bytes, compared after a cast to 32 bits, so both
    // sides wrap the same way.
    EXPECT_EQ(summary.total, static_cast<uint32_t>(summary.pixelSum + FreeData::SoundBytes(data + "/SOUND")));
    // The asset preparation accepts this number; a change to the art changes
    // it, and then the accepted total has to change with it.
    EXPECT_EQ(summary.total, 441638504u);
    // ListFiles gives the names of the freshly written pictures, and their count must equal the
    // summary's sprite count.
    const std::vector<std::string> names = FreeData::ListFiles(converted.path);
    EXPECT_EQ(names.size(), summary.sprites);
    // Every written picture is a valid PNG with something in it, and the same
    // one the other tests here read.
    for (const std::string& name : names) {
        GAME::RgbaImage img;
        ASSERT_TRUE(LoadPng(converted / name, img)) << name;
        EXPECT_GT(Opaque(img), 20u) << name;
        // Each new picture must be byte-identical to the stored one, so the stored sprites really
        // come from this conversion.
        EXPECT_EQ(ReadBytes(converted / name), ReadBytes(sprites + "/" + name)) << name;
    }
    // Comparing the whole lists also means the stored folder holds no extra or missing pictures.
    EXPECT_EQ(FreeData::ListFiles(sprites), names);
}

TEST_F(FreeDataSet, SpritesTheAnimationAndWorldFilesNameExist) {
    std::vector<std::string> names;
    // Appends count names made by formatting the pattern with 0 to count - 1. For example,
    // "WBS00%02d.PNG" with 3 gives "WBS0003.PNG".
    auto range = [&](const char* pattern, int count) {
        for (int i = 0; i < count; ++i) {
            char n[32];
            std::snprintf(n, sizeof n, pattern, i);
            names.push_back(n);
        }
    };
    for (const char* d : {"S", "N", "W", "E"}) {
        range((std::string("WALK") + d + "%02d.PNG").c_str(), 8);
        range((std::string("KICK") + d + "%02d.PNG").c_str(), 6);
        range((std::string("WB") + d + "00%02d.PNG").c_str(), 8);
    }
    range("PUNB%04d.PNG", 6);
    for (const char* d : {"N", "W", "E"}) range((std::string("PUN") + d + "%02d.PNG").c_str(), 6);
    // Seventeen death sets, DIE00_ to DIE16_. Only k below 10 gets a leading zero, so k = 3 gives
    // "DIE03_%02d.PNG".
    for (int k = 0; k < 17; ++k)
        range((std::string("DIE") + (k < 10 ? "0" : "") + std::to_string(k) + "_%02d.PNG").c_str(), 8);
    for (int k = 0; k < 6; ++k) range(("TRAP" + std::to_string(k) + "_%02d.PNG").c_str(), 6);
    range("BOMB%02d.PNG", 8);
    range("JELLY%02d.PNG", 8);
    range("TRIGB%02d.PNG", 8);
    for (const char* f : {"FLCEN", "FLMIDN", "FLMIDS", "FLMIDW", "FLMIDE", "FLENDN", "FLENDS", "FLENDW", "FLENDE"})
        range((std::string(f) + "%02d.PNG").c_str(), 5);
    for (const char* x :
         {"POWBOMB", "POWFLAME", "POWDISEA", "POWKICK", "POWSKATE", "POWPUNCH", "POWGRAB", "PWSPOOGE", "POWGOLD",
          "POWTRIG", "POWJELLY", "POWEBOLA", "PWRANDOM", "OPENHOLE", "TRAMP1", "EXTARRE", "CONL1", "CONL12"})
        names.push_back(std::string(x) + ".PNG");
    range("SOLID%02d.PNG", 11);
    range("BRICK%02d.PNG", 11);
    // One brick-break set per world, BRK00_ to BRK10_, each with six frames.
    for (int w = 0; w < 11; ++w)
        range(("BRK" + std::string(w < 10 ? "0" : "") + std::to_string(w) + "_%02d.PNG").c_str(), 6);
    for (const std::string& n : names) EXPECT_TRUE(Exists(sprites + "/" + n)) << n;
    // The carried-bomb frames were renamed, none kept the shared name.
    EXPECT_FALSE(Exists(sprites + "/WWB0000.PNG"));

    // Spot-checks a few sizes. The player frames are 110 square and the floor tiles are 40 x 36;
    // for CONL12 only the width is fixed.
    GAME::RgbaImage img;
    ASSERT_TRUE(Sprite("WALKS00.PNG", img));
    EXPECT_EQ(img.width, 110u);
    EXPECT_EQ(img.height, 110u);
    ASSERT_TRUE(Sprite("CONL12.PNG", img));
    EXPECT_EQ(img.width, 80u);
    ASSERT_TRUE(Sprite("SOLID00.PNG", img));
    EXPECT_EQ(img.width, 40u);
    EXPECT_EQ(img.height, 36u);
}

TEST_F(FreeDataSet, OnlyPlayerBodiesCarryTheTeamColour) {
    // Players: a good part of the body goes to the tinted layer, the face does not.
    for (const char* n : {"WALKS00.PNG", "WALKN03.PNG", "WALKE05.PNG", "WBW0002.PNG", "KICKS02.PNG", "PUNB0003.PNG",
                          "TRAP2_01.PNG", "DIE00_00.PNG"}) {
        GAME::RgbaImage img;
        ASSERT_TRUE(Sprite(n, img)) << n;
        // Each sampled player frame must put more than a quarter of its opaque pixels in the team
        // layer, but not all of them.
        size_t team = TeamPixels(img), all = Opaque(img);
        EXPECT_GT(team, all / 4) << n;
        EXPECT_LT(team, all) << n;
    }
    // Everything else keeps its own colours in every frame.
    for (const std::string& n : FreeData::ListFiles(sprites)) {
        // Uses the same name prefixes that mark player frames elsewhere. Any sprite starting with
        // them, such as PUNB, is treated as a player frame and skipped.
        bool player = n.rfind("WALK", 0) == 0 || n.rfind("WB", 0) == 0 || n.rfind("KICK", 0) == 0 ||
                      n.rfind("PUN", 0) == 0 || n.rfind("TRAP", 0) == 0 || n.rfind("DIE", 0) == 0;
        if (player) continue;
        GAME::RgbaImage img;
        ASSERT_TRUE(Sprite(n, img)) << n;
        // A single team pixel in a non-player picture would be tinted by the game, so the count
        // must be exactly zero.
        EXPECT_EQ(TeamPixels(img), 0u) << n;
    }
}

// The reader fills every see-through pixel of the Spooge extra with opaque
// black. The free tile is whole, so only the corners that the other (rounded)
// tiles leave open turn black, next to the same dark rim, and the rest of the
// tile looks like its neighbours.
TEST_F(FreeDataSet, SpoogeTileLooksLikeTheOtherExtrasAfterTheReadersRule) {
    // The twelve extras the Spooge tile is compared with. PWSPOOGE itself is left out, because it
    // is the one under test.
    const char* const others[] = {"POWBOMB", "POWFLAME", "POWDISEA", "POWKICK",  "POWSKATE", "POWPUNCH",
                                  "POWGRAB", "POWGOLD",  "POWTRIG",  "POWJELLY", "POWEBOLA", "PWRANDOM"};
    // Packs a pixel as red in the low byte and alpha in the top byte. Shifting right by 24
    // therefore gives the alpha, and opaque black is 0xFF000000.
    auto at = [](const GAME::RgbaImage& img, uint32_t x, uint32_t y) {
        const uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
        return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
    };
    std::vector<GAME::RgbaImage> tiles;
    for (const char* n : others) {
        tiles.emplace_back();
        ASSERT_TRUE(Sprite(std::string(n) + ".PNG", tiles.back())) << n;
        ASSERT_EQ(tiles.back().width, 40u);
        ASSERT_EQ(tiles.back().height, 36u);
    }
    GAME::RgbaImage spooge;
    ASSERT_TRUE(Sprite("PWSPOOGE.PNG", spooge));
    ASSERT_EQ(spooge.width, 40u);
    ASSERT_EQ(spooge.height, 36u);

    // The open corners of the other tiles: the same in every one, a few pixels
    // in each corner and nothing else.
    std::set<std::pair<uint32_t, uint32_t>> open;
    // The open set is taken from the first tile only; the loop further down requires every other
    // tile to match it exactly.
    for (uint32_t y = 0; y < 36; ++y)
        for (uint32_t x = 0; x < 40; ++x)
            if ((at(tiles[0], x, y) >> 24) == 0) open.insert({x, y});
    ASSERT_FALSE(open.empty()) << "the tiles are rounded";
    // An open pixel must lie within four pixels of a corner on both axes: x < 4 or x > 35, and y <
    // 4 or y > 31.
    for (const auto& xy : open) {
        EXPECT_TRUE((xy.first < 4 || xy.first > 35) && (xy.second < 4 || xy.second > 31))
            << xy.first << "," << xy.second << " is not in a corner";
    }
    for (size_t t = 1; t < tiles.size(); ++t)
        for (uint32_t y = 0; y < 36; ++y)
            for (uint32_t x = 0; x < 40; ++x)
                EXPECT_EQ((at(tiles[t], x, y) >> 24) == 0, open.count({x, y}) == 1)
                    << others[t] << " " << x << "," << y;

    // The rule left nothing see-through and blackened exactly those corners.
    const uint32_t black = 0xFF000000u;
    // No Spooge pixel may be transparent, and opaque black must appear exactly at the open
    // corners. Pure black anywhere else also fails.
    for (uint32_t y = 0; y < 36; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            const uint32_t v = at(spooge, x, y);
            EXPECT_NE(v >> 24, 0u) << x << "," << y;
            EXPECT_EQ(v == black, open.count({x, y}) == 1) << x << "," << y;
        }

    // The rim, three pixels wide, is the tile most of the others have.
    size_t differ = 0, ring = 0;
    // The rim band is 40 x 36 = 1440 pixels minus the 34 x 30 = 1020 inside it, so 420 pixels
    // before the open corners are removed. The check that ring is above 200 keeps the corner set
    // small.
    for (uint32_t y = 0; y < 36; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            // Skips the inner pixels and the open corners, which were checked above.
            if (!(x < 3 || x > 36 || y < 3 || y > 32) || open.count({x, y})) continue;
            // Votes count each packed colour over the twelve tiles. On a tie, max_element returns
            // the first of the highest counts in map order, which is the smallest packed value.
            std::map<uint32_t, int> votes;
            for (const GAME::RgbaImage& t : tiles) ++votes[at(t, x, y)];
            const auto common = std::max_element(votes.begin(), votes.end(),
                                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            ++ring;
            differ += at(spooge, x, y) != common->first;
        }
    EXPECT_GT(ring, 200u);
    EXPECT_EQ(differ, 0u) << "rim pixels unlike the other tiles";
}

// The scheme text rules: "-", kind letter, ",", then fields.
struct ParsedScheme {
    // Maps each kind letter to the text after "-X," on each of its lines, in file order.
    std::map<char, std::vector<std::string>> lines;
    // Holds 11 rows of 15 cells, with a sixteenth byte that stays zero from the initializer.
    char cells[11][16] = {};
    // Only meaningful where startSet is true, because these entries are never initialized.
    int starts[10][2];
    bool startSet[10] = {};
};

ParsedScheme ParseScheme(const std::string& text) {
    ParsedScheme s;
    // Fills 15 dots per row, so a row line that is short or missing leaves open cells, and the
    // sixteenth byte stays zero.
    for (auto& row : s.cells) std::memset(row, '.', 15);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Moves past the newline; at the last line without one, pos lands past the end and the
        // loop stops.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Needs "-", a kind letter, a comma and at least one more character. For example "-B,70"
        // stores "70" under 'B', while "-B," is dropped.
        if (line.size() <= 3 || line[0] != '-' || line[2] != ',') continue;
        std::string rest = line.substr(3);
        s.lines[line[1]].push_back(rest);
        if (line[1] == 'R') {
            // A row line reads "row,cells", and atoi takes the leading row number. If there is no
            // comma, find gives npos, which plus one wraps to 0, so the whole rest is taken as
            // cells.
            int row = std::atoi(rest.c_str());
            std::string cells = rest.substr(rest.find(',') + 1);
            // At most 15 characters are copied, and row numbers outside 0 to 10 are ignored.
            if (row >= 0 && row <= 10) std::memcpy(s.cells[row], cells.data(), std::min<size_t>(15, cells.size()));
        }
        if (line[1] == 'S') {
            int slot = 0, x = 0, y = 0;
            // A start line is "slot,x,y" and is stored only when all three numbers parse and the
            // slot is 0 to 9.
            if (std::sscanf(rest.c_str(), "%d,%d,%d", &slot, &x, &y) == 3 && slot >= 0 && slot < 10) {
                s.starts[slot][0] = x;
                s.starts[slot][1] = y;
                s.startSet[slot] = true;
            }
        }
    }
    return s;
}

TEST_F(FreeDataSet, SchemesAreCompleteAndPlayable) {
    bool exact = false, chance = false, born = false, forbidden = false;
    std::set<std::string> layouts;
    for (const std::string& name : FreeData::ListFiles(data + "/SCHEMES")) {
        Bytes b = ReadBytes(data + "/SCHEMES/" + name);
        ParsedScheme s = ParseScheme(std::string(b.begin(), b.end()));
        EXPECT_EQ(s.lines['V'].size(), 1u) << name << ": a version line";
        ASSERT_EQ(s.lines['N'].size(), 1u) << name;
        ASSERT_EQ(s.lines['B'].size(), 1u) << name;
        // The density must lie in 1 to 100.
        int density = std::atoi(s.lines['B'][0].c_str());
        EXPECT_TRUE(density > 0 && density <= 100) << name;
        ASSERT_EQ(s.lines['R'].size(), 11u) << name;
        // Every row must hold exactly 15 cells after its number, matching the 15 columns the
        // parser copies.
        for (const std::string& r : s.lines['R']) EXPECT_EQ(r.substr(r.find(',') + 1).size(), 15u) << name;
        std::string layout;
        // The (pointer, count) constructor takes exactly 15 characters from each row, ignoring the
        // zero byte after them.
        for (auto& row : s.cells) layout += std::string(row, 15);
        layouts.insert(layout);
        EXPECT_NE(layout.find(':'), std::string::npos) << name << " has bricks";
        // Cells off the 15 x 11 grid count as solid, as does '#', so edge starts lose those
        // neighbours.
        auto solid = [&](int x, int y) { return x < 0 || y < 0 || x > 14 || y > 10 || s.cells[y][x] == '#'; };
        std::set<int> used;
        for (int slot = 0; slot < 10; ++slot) {
            ASSERT_TRUE(s.startSet[slot]) << name << " slot " << slot;
            int x = s.starts[slot][0], y = s.starts[slot][1];
            EXPECT_FALSE(solid(x, y)) << name << " slot " << slot;
            EXPECT_EQ(s.cells[y][x], '.') << name << " slot " << slot << " starts free";
            // At least two of the four neighbours must be open.
            int open = !solid(x - 1, y) + !solid(x + 1, y) + !solid(x, y - 1) + !solid(x, y + 1);
            EXPECT_GE(open, 2) << name << " slot " << slot;
            // y * 15 + x is unique for each cell, so a repeated key means two slots share a start.
            EXPECT_TRUE(used.insert(y * 15 + x).second) << name << " slot " << slot << " shares its cell";
        }
        // Each scheme has 13 extra lines with five integers each.
        ASSERT_EQ(s.lines['P'].size(), 13u) << name;
        for (const std::string& p : s.lines['P']) {
            int kind, a, o, v, f;
            ASSERT_EQ(std::sscanf(p.c_str(), "%d,%d,%d,%d,%d", &kind, &a, &o, &v, &f), 5) << name;
            // The four flags are collected over all schemes: o set with v above 0, o set with v
            // from -10 to -1, a above 0, and f nonzero.
            exact |= o && v > 0;
            chance |= o && v < 0 && v >= -10;
            born |= a > 0;
            forbidden |= f != 0;
        }
    }
    EXPECT_GE(layouts.size(), 10u) << "layouts differ";
    EXPECT_TRUE(exact && chance && born && forbidden) << "the extra rules use every feature";
}

TEST_F(FreeDataSet, EverySoundOfTheTableIsThere) {
    // Forty table slots with forty distinct element names, each having at least one variant.
    ASSERT_EQ(FreeData::SoundTable().size(), 40u);
    std::set<std::string> elements;
    for (const auto& slot : FreeData::SoundTable()) {
        elements.insert(slot.element);
        EXPECT_FALSE(slot.variants.empty()) << slot.element;
    }
    EXPECT_EQ(elements.size(), 40u);
    std::vector<std::string> all;
    for (const auto& slot : FreeData::SoundTable())
        for (const char* v : slot.variants) all.push_back(v);
    // The cheat sound sits outside the table but is read and counted like the rest.
    all.push_back(FreeData::kCheatSound);
    uint64_t bytes = 0;
    for (const std::string& name : all) {
        Bytes b = ReadBytes(data + "/SOUND/" + name + ".RSS");
        ASSERT_FALSE(b.empty()) << name;
        // An even size fits the 16-bit samples read below.
        EXPECT_EQ(b.size() % 2, 0u) << name;
        // The limit is 2 × 44100 × 2 = 176400 bytes.
        EXPECT_LT(b.size(), 2u * 44100 * 2) << name << " is short";
        int peak = 0;
        for (size_t i = 0; i + 1 < b.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<int16_t>(b[i] | (b[i + 1] << 8))));
        EXPECT_GT(peak, 8000) << name << " is audible";
        bytes += b.size();
    }
    // Every byte read, the cheat sound included, must add up to the summary's sound count.
    EXPECT_EQ(bytes, summary.soundBytes);
    std::string xml = FreeData::SoundsXml();
    EXPECT_NE(xml.find("<sounds>"), std::string::npos);
    EXPECT_NE(xml.find("<extra_ebola value=\"XEBOLA1\"/>"), std::string::npos);
}

TEST_F(FreeDataSet, GenerationIsRepeatableAndKeepsOtherData) {
    fixtures::TempFolder again("freedata");
    ASSERT_FALSE(again.path.empty());
    FreeData::Summary second;
    std::string error;
    // Generates a complete second copy into a fresh folder.
    ASSERT_TRUE(FreeData::Generate(again.path + "/DATA", FreeData::Options(), second, error)) << error;
    EXPECT_EQ(second.total, summary.total);
    // Every file of the stored set must reappear byte for byte in the second copy.
    for (const char* sub : {"/ANI", "/SCHEMES", "/RES", "/SOUND"})
        for (const std::string& name : FreeData::ListFiles(data + sub))
            EXPECT_EQ(ReadBytes(data + sub + "/" + name), ReadBytes(again.path + "/DATA" + sub + "/" + name)) << name;
    // A folder that already holds files is not written into.
    FreeData::Summary third;
    // A second Generate into the now-filled folder must fail and set an error text.
    EXPECT_FALSE(FreeData::Generate(again.path + "/DATA", FreeData::Options(), third, error));
    EXPECT_FALSE(error.empty());
}

// The generator's writer is the exact inverse of the game's reader.
TEST(AniWriterRoundTrip, PicturesComeBackPixelForPixel) {
    fixtures::TempFolder dir("freedata");
    ASSERT_FALSE(dir.path.empty());
    // Directs the reader's picture output into the temporary folder. The counters are reset before
    // the load whose pixelSum is compared below.
    GAME::AniFile::outputFolder = (dir.path + "/").c_str();
    GAME::AniFile::ResetCounters();
    uint32_t state = 99;
    // A linear congruential generator with a fixed seed of 99, so every run builds the same twelve
    // pictures.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    FreeData::AniWriter writer;
    writer.SetHeaderLength(40);  // with a skipped extra header block
    std::vector<FreeData::AniFrame> frames;
    uint32_t expectedSum = 0;
    for (int k = 0; k < 12; ++k) {
        FreeData::AniFrame f;
        f.name = "RT" + std::to_string(k) + ".TGA";
        // Widths run from 1 to 140 and heights from 1 to 30, so single-pixel sides are covered.
        f.picture.width = 1 + next() % 140;
        f.picture.height = 1 + next() % 30;
        size_t n = f.picture.width * f.picture.height;
        // Long runs, lone values, alternation and the key colour all mixed.
        while (f.picture.pixels.size() < n) {
            // The top 15 bits of the next value are used.
            uint16_t v = static_cast<uint16_t>(next() >> 17);
            if (next() % 5 == 0) v = FreeData::kKeyColour;
            // One run in four is long (1 to 300 pixels) and the rest are single pixels; every run
            // is clipped at the picture's size.
            size_t len = next() % 4 == 0 ? 1 + next() % 300 : 1;
            for (size_t i = 0; i < len && f.picture.pixels.size() < n; ++i) f.picture.pixels.push_back(v);
        }
        // The 32-bit sum may wrap, the same way as the reader's counter it is compared with.
        for (uint16_t v : f.picture.pixels) expectedSum += v;
        frames.push_back(f);
    }
    for (size_t k = 0; k < frames.size(); ++k) {
        // The first six frames are added one by one. At k == 6 the remaining six go in as a single
        // sequence, and later values of k add nothing.
        if (k < 6)
            writer.AddFrame(frames[k]);
        else if (k == 6)
            writer.AddSequence(std::vector<FreeData::AniFrame>(frames.begin() + 6, frames.end()));
    }
    Bytes file = writer.Bytes();
    std::string path = dir / "rt.ani";
    ASSERT_TRUE(WriteBytes(path, file));
    GAME::AniFile ani;
    ASSERT_TRUE(ani.Load(path.c_str()));
    EXPECT_EQ(GAME::AniFile::pixelSum, expectedSum);
    for (const FreeData::AniFrame& f : frames) {
        GAME::RgbaImage img;
        // The reader names each output after the frame with TGA swapped for PNG, so "RT3.TGA" is
        // read back as "RT3.PNG".
        std::string png = f.name.substr(0, f.name.size() - 3) + "PNG";
        ASSERT_TRUE(LoadPng(dir / png, img)) << png;
        ASSERT_EQ(img.width, f.picture.width);
        ASSERT_EQ(img.height, f.picture.height);
        // Checked against Picture16ToRgba, so the key colour and the 16-bit expansion must come
        // back exactly as the generator's own conversion gives them.
        EXPECT_EQ(img.pixels, FreeData::Picture16ToRgba(f.picture)) << png;
    }
}

}  // namespace
