/*
 * Draws the art for each world of the free data set: a 40 x 36 solid block cell, a brick cell, a
 * six-frame brick-breaking animation and a 640 x 480 background. DrawSolid and DrawBrick paint one
 * cell on a Canvas. RenderCell resolves that cell to a row-major Pixel vector, which CellPicture
 * converts to a picture. BreakFrame reuses the brick's resolved pixels as flying chunks, and
 * RenderBackground tiles the solid block around an arena floor coloured pixel by pixel. Every
 * random-looking detail comes from a stateless integer hash, so the same world always gives the
 * same output.
 */
#include "WorldArt.h"
#include "DetMath.h"

#include <cmath>

namespace FreeData {

namespace {

const float kPi = 3.14159265f;

// Display name and file stem per world, indexed by world number; World() reads it with
// out-of-range indices falling back to entry 0.
const WorldInfo kWorlds[kWorldCount] = {
    {"Green Acres", "FIELD00"}, {"Dune Sea", "FIELD01"},   {"Frost Bite", "FIELD02"},  {"Magma Core", "FIELD03"},
    {"Deep Woods", "FIELD04"},  {"Coral Cove", "FIELD05"}, {"Old Keep", "FIELD06"},    {"Star Base", "FIELD07"},
    {"Sugar Rush", "FIELD08"},  {"Iron Works", "FIELD09"}, {"Night Watch", "FIELD10"},
};

// Mixes the coordinates and seed with wrapping unsigned multiplies, then uses xor-shifts to fold
// the high bits into the low ones, giving a repeatable pseudo-random word per (x, y, seed).
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Keeps the low 16 bits of the hash and scales them to the closed range 0..1, so 0xFFFF gives
// exactly 1.0. Negative coordinates wrap on the cast but still hash to repeatable values.
float Noise(int x, int y, int seed) {
    return (Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(seed)) & 0xFFFF) / 65535.0f;
}

Paint Block(const Rgb& c, float strength = 0.5f) {
    Paint p;
    p.colour = c;
    p.shading = ShadeSphere;
    p.strength = strength;
    return p;
}

// A bevelled block filling the cell.
void Bevel(Canvas& cv, const Rgb& c, float radius = 2.0f) {
    // The outer box spans the whole 40 x 36 cell. The second box is inset 3 pixels on every side,
    // slightly brighter and with weaker shading, which makes the face look raised.
    cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Block(c, 0.55f), 0.8f, radius);
    cv.Box(3.5f, 3.5f, 33.0f, 29.0f, Block(Brighten(c, 1.05f), 0.25f), 0, radius);
}

// Draws mortar over the whole cell, then rows of bricks, with odd rows shifted left by half a
// brick. For this reason k runs to perRow inclusive, adding one extra brick to fill the right end.
// Each brick is clamped to x 1.3..38.7, and slivers narrower than 2 are dropped. Example with 4
// rows and 3 bricks per row: w = 13. In row 1, brick 0 spans -5.2..6.2 and is clamped to 1.3..6.2,
// so it is kept. In row 0, brick 3 starts at 40.3, so its clamped width is negative and it is
// skipped.
void BrickRows(Canvas& cv, const Rgb& brick, const Rgb& mortar, int rows, int perRow) {
    cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Flat(mortar), 0.8f, 1.0f);
    float h = 35.0f / rows, w = 39.0f / perRow;
    for (int r = 0; r < rows; ++r) {
        float off = (r % 2) ? -w / 2 : 0;
        for (int k = 0; k <= perRow; ++k) {
            float x0 = 0.5f + off + k * w + 0.8f, x1 = x0 + w - 1.6f;
            x0 = std::max(x0, 1.3f);
            x1 = std::min(x1, 38.7f);
            if (x1 - x0 < 2) continue;
            // Each brick gets its own brightness of 0.9 to 1.1 times the base colour, keyed by its
            // row and column.
            Rgb c = Brighten(brick, 0.9f + 0.2f * Noise(r, k, 5));
            cv.Box(x0, 0.5f + r * h + 0.8f, x1 - x0, h - 1.6f, Block(c, 0.5f), 0, 0.8f);
        }
    }
}

// Art of the indestructible block per world. Worlds 0 to 9 have their own case; every other index,
// including 10, gets the tombstone.
void DrawSolid(Canvas& cv, int world) {
    switch (world) {
        case 0:  // grey stone
            Bevel(cv, MakeRgb(160, 160, 168));
            cv.Capsule(9, 10, 15, 16, 0.5f, 0.5f, Flat(MakeRgb(100, 100, 110)), 0);
            cv.Capsule(15, 16, 13, 22, 0.5f, 0.5f, Flat(MakeRgb(100, 100, 110)), 0);
            break;
        case 1:  // sandstone with carved lines
            Bevel(cv, MakeRgb(222, 184, 120));
            for (int k = 0; k < 3; ++k)
                cv.Capsule(7, 11.0f + 7 * k, 33, 11.0f + 7 * k, 0.7f, 0.7f, Flat(MakeRgb(170, 130, 80)), 0);
            break;
        case 2:  // ice
            Bevel(cv, MakeRgb(110, 180, 235), 3.0f);
            cv.Capsule(8, 28, 26, 6, 1.4f, 1.0f, Flat(MakeRgb(240, 252, 255)), 0);
            cv.Capsule(16, 30, 31, 12, 0.8f, 0.6f, Flat(MakeRgb(230, 248, 255)), 0);
            break;
        case 3: {  // basalt with glowing cracks
            Bevel(cv, MakeRgb(112, 100, 104));
            Paint lava = Flat(MakeRgb(255, 120, 30));
            cv.Capsule(6, 8, 16, 17, 0.9f, 0.6f, lava, 0);
            cv.Capsule(16, 17, 13, 29, 0.6f, 0.5f, lava, 0);
            cv.Capsule(16, 17, 31, 22, 0.7f, 0.5f, lava, 0);
            break;
        }
        case 4: {  // tree stump seen from above
            cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Block(MakeRgb(70, 110, 50), 0.3f), 0.8f, 3.0f);
            cv.Ellipse(20, 18, 16.5f, 15.0f, Block(MakeRgb(120, 78, 44)), 1.0f);
            cv.Ellipse(20, 18, 13.0f, 11.5f, Flat(MakeRgb(214, 170, 112)), 0.6f);
            for (int k = 1; k <= 3; ++k)
                cv.Ellipse(20, 18, 3.2f * k, 2.8f * k, Flat(k % 2 ? MakeRgb(196, 150, 96) : MakeRgb(214, 170, 112)),
                           0.5f);
            break;
        }
        case 5: {  // coral rock
            cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Block(MakeRgb(236, 120, 110), 0.5f), 0.8f, 6.0f);
            for (int k = 0; k < 7; ++k)
                cv.Circle(7.0f + 4.5f * k, 9.0f + 18.0f * Noise(k, 1, 9), 2.4f, Flat(MakeRgb(200, 80, 80)), 0.4f);
            break;
        }
        case 6:  // castle granite
            BrickRows(cv, MakeRgb(110, 110, 122), MakeRgb(50, 50, 58), 2, 2);
            break;
        case 7: {  // riveted metal
            Bevel(cv, MakeRgb(120, 140, 170), 1.0f);
            for (float x : {6.0f, 34.0f})
                for (float y : {6.0f, 30.0f}) cv.Circle(x, y, 1.8f, Block(MakeRgb(200, 210, 225)), 0.5f);
            cv.Box(10, 15, 20, 6, Flat(MakeRgb(80, 95, 120)), 0.5f, 1.0f);
            break;
        }
        case 8: {  // chocolate
            cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Flat(MakeRgb(70, 40, 24)), 0.8f, 2.0f);
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 2; ++k)
                    cv.Box(2.5f + 18.0f * k, 2.5f + 16.0f * r, 17.0f, 15.0f, Block(MakeRgb(120, 72, 40), 0.6f), 0,
                           2.0f);
            break;
        }
        case 9: {  // steel with hazard stripes
            Bevel(cv, MakeRgb(130, 134, 140), 1.0f);
            // Diagonal yellow and black stripes with period 8 along x + y. The +100 keeps the fmod
            // argument positive, because fmod of a negative value is negative and would flip the
            // stripe test.
            cv.Shade(4, 12, 36, 24, [](float x, float y, Rgb& out) {
                out = std::fmod(x + y + 100.0f, 8.0f) < 4.0f ? MakeRgb(250, 200, 30) : MakeRgb(30, 30, 30);
                return true;
            });
            break;
        }
        // The stone outline is 13 points on a half ellipse centred at (20, 14), with radii 12 and
        // 11, for angles pi to 2 pi. Since sine is negative there, the arc bulges upwards: k = 6
        // gives (20, 3), and the ends are (8, 14) and (32, 14). The two base corners at y 33 close
        // the shape.
        default: {  // tombstone on dark grass
            cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Flat(MakeRgb(40, 44, 70)), 0.8f, 2.0f);
            std::vector<Vec2> stone;
            for (int k = 0; k <= 12; ++k) {
                float a = kPi + kPi * k / 12;
                stone.push_back({20 + Cos(a) * 12.0f, 14 + Sin(a) * 11.0f});
            }
            stone.push_back({32, 33});
            stone.push_back({8, 33});
            cv.Polygon(stone, Block(MakeRgb(150, 150, 165), 0.5f), 1.0f);
            Paint engrave = Flat(MakeRgb(90, 90, 105));
            // Two crossing strokes engrave a cross on the stone.
            cv.Capsule(20, 9, 20, 23, 1.0f, 1.0f, engrave, 0);
            cv.Capsule(15, 13, 25, 13, 1.0f, 1.0f, engrave, 0);
            break;
        }
    }
}

// Art of the destructible brick per world. Worlds 0 to 9 have their own case; every other index
// gets the pumpkin. BreakFrame cuts up this same picture.
void DrawBrick(Canvas& cv, int world) {
    switch (world) {
        case 0: BrickRows(cv, MakeRgb(190, 70, 50), MakeRgb(120, 110, 100), 4, 3); break;
        case 1: {  // wooden crate
            cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Block(MakeRgb(150, 82, 44), 0.4f), 0.8f, 1.0f);
            for (int k = 0; k < 4; ++k)
                cv.Capsule(4, 7.0f + 7.5f * k, 36, 7.0f + 7.5f * k, 0.5f, 0.5f, Flat(MakeRgb(100, 52, 28)), 0);
            Paint plank = Block(MakeRgb(118, 64, 34), 0.4f);
            cv.Box(2, 2, 36, 4, plank, 0.6f);
            cv.Box(2, 30, 36, 4, plank, 0.6f);
            cv.Capsule(5, 29, 35, 7, 2.0f, 2.0f, plank, 0.6f);
            break;
        }
        case 2: {  // packed snow
            cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Block(MakeRgb(235, 242, 250), 0.35f), 0.8f, 5.0f);
            cv.Capsule(10, 24, 18, 18, 0.7f, 0.5f, Flat(MakeRgb(160, 190, 225)), 0);
            cv.Capsule(18, 18, 26, 21, 0.5f, 0.5f, Flat(MakeRgb(160, 190, 225)), 0);
            cv.Ellipse(26, 9, 5, 2, Flat(MakeRgb(255, 255, 255)), 0);
            break;
        }
        case 3: {  // cracked rock
            std::vector<Vec2> rock = {{2, 10},  {10, 1.5f}, {30, 2}, {38.5f, 12},
                                      {37, 30}, {26, 35},   {8, 34}, {1.5f, 24}};
            cv.Polygon(rock, Block(MakeRgb(170, 100, 60), 0.5f), 1.0f);
            Paint crack = Flat(MakeRgb(80, 40, 30));
            cv.Capsule(12, 6, 20, 18, 0.6f, 0.6f, crack, 0);
            cv.Capsule(20, 18, 17, 30, 0.6f, 0.5f, crack, 0);
            cv.Capsule(20, 18, 31, 24, 0.5f, 0.4f, crack, 0);
            break;
        }
        case 4: {  // bush
            // A 3 x 3 grid of overlapping leaf circles, centred at x 8, 20, 32 and y 8, 18, 28,
            // each shaded from 0.85 to 1.15 of the base green.
            for (int k = 0; k < 9; ++k) {
                float x = 8.0f + 12.0f * (k % 3), y = 8.0f + 10.0f * (k / 3);
                cv.Circle(x, y, 8.0f, Block(Brighten(MakeRgb(70, 140, 50), 0.85f + 0.3f * Noise(k, 0, 4)), 0.55f),
                          0.9f);
            }
            for (int k = 0; k < 5; ++k)
                cv.Circle(6.0f + 7.0f * k, 10.0f + 15.0f * Noise(k, 2, 4), 1.3f, Flat(MakeRgb(230, 60, 60)), 0.4f);
            break;
        }
        case 5: {  // barrel
            cv.Ellipse(20, 18, 16.5f, 17.0f, Block(MakeRgb(170, 110, 60), 0.5f), 1.0f);
            for (int k = -1; k <= 1; ++k)
                cv.Capsule(20.0f + 7.0f * k, 3, 20.0f + 7.0f * k, 33, 0.5f, 0.5f, Flat(MakeRgb(120, 75, 40)), 0);
            Paint hoop = Block(MakeRgb(150, 150, 160), 0.5f);
            cv.Box(4.5f, 8, 31, 3, hoop, 0.5f, 1.0f);
            cv.Box(4.5f, 25, 31, 3, hoop, 0.5f, 1.0f);
            break;
        }
        case 6: BrickRows(cv, MakeRgb(196, 190, 176), MakeRgb(110, 104, 96), 3, 2); break;
        case 7: {  // energy crate
            cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Block(MakeRgb(90, 70, 140), 0.5f), 0.8f, 2.0f);
            cv.Box(6, 6, 28, 24, Flat(MakeRgb(40, 20, 70)), 0.6f, 2.0f);
            // Measures each pixel's vertical distance from the curve y = 18 + 5 sin(x / 2). Within
            // 2.5 pixels it blends from near-white on the curve to purple at the edge. Outside
            // that band it returns false, so only the band is painted.
            cv.Shade(7, 7, 33, 29, [](float x, float y, Rgb& out) {
                float d = std::fabs(Sin(x * 0.5f) * 5.0f + 18.0f - y);
                if (d > 2.5f) return false;
                out = Mix(MakeRgb(255, 240, 255), MakeRgb(200, 90, 255), d / 2.5f);
                return true;
            });
            break;
        }
        case 8: {  // cake
            cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Block(MakeRgb(240, 200, 150), 0.4f), 0.8f, 3.0f);
            // The pink icing covers the top 14 rows. The circles below then give its lower edge a
            // scalloped drip at y 14.5.
            cv.Box(0.5f, 0.5f, 39.0f, 14.0f, Block(MakeRgb(255, 150, 200), 0.4f), 0.8f, 3.0f);
            for (int k = 0; k < 4; ++k) cv.Circle(6.0f + 9.5f * k, 14.5f, 3.0f, Flat(MakeRgb(255, 150, 200)), 0);
            for (int k = 0; k < 8; ++k) {
                // Sprinkle colours cycle blue, yellow, white with k % 3. Their heights vary from 4
                // to 10 by noise.
                Rgb c =
                    k % 3 == 0 ? MakeRgb(90, 200, 255) : (k % 3 == 1 ? MakeRgb(255, 240, 80) : MakeRgb(255, 255, 255));
                float x = 4.0f + 4.5f * k, y = 4.0f + 6.0f * Noise(k, 3, 8);
                cv.Capsule(x, y, x + 2, y + 1, 0.6f, 0.6f, Flat(c), 0);
            }
            cv.Capsule(3, 25, 37, 25, 1.0f, 1.0f, Flat(MakeRgb(200, 90, 90)), 0);
            break;
        }
        case 9: {  // cardboard box
            cv.Box(0.5f, 0.5f, 39.0f, 35.0f, Block(MakeRgb(200, 160, 110), 0.4f), 0.8f, 1.0f);
            cv.Box(16, 0.5f, 8, 35, Flat(MakeRgb(215, 190, 140)), 0.4f);
            cv.Capsule(5, 28, 12, 28, 0.6f, 0.6f, Flat(MakeRgb(120, 80, 50)), 0);
            cv.Capsule(5, 31, 10, 31, 0.6f, 0.6f, Flat(MakeRgb(120, 80, 50)), 0);
            break;
        }
        default: {  // pumpkin
            for (int k = -1; k <= 1; ++k)
                cv.Ellipse(20.0f + 8.0f * k, 20, 9.5f, 14.0f, Block(MakeRgb(240, 130, 30), 0.55f), 0.9f);
            cv.Capsule(20, 7, 22, 2, 1.6f, 1.4f, Flat(MakeRgb(90, 70, 30)), 0.6f);
            Paint glow = Flat(MakeRgb(255, 230, 90));
            // Two triangular eyes mirrored about x = 20, and a jagged mouth, all in flat glow
            // colour.
            cv.Polygon({{12, 17}, {16, 13}, {17, 18}}, glow, 0);
            cv.Polygon({{28, 17}, {24, 13}, {23, 18}}, glow, 0);
            cv.Polygon({{11, 23}, {29, 23}, {26, 28}, {20, 26}, {14, 28}}, glow, 0);
            break;
        }
    }
}

// The 40 x 36 size is the grid cell of the floor and border. BreakFrame and RenderBackground index
// the result as row * 40 + column.
std::vector<Pixel> RenderCell(void (*draw)(Canvas&, int), int world) {
    Canvas cv(40, 36, 3);
    draw(cv, world);
    return cv.Resolve();
}

Picture16 CellPicture(void (*draw)(Canvas&, int), int world) {
    ToPictureOptions options;
    // Automatic outlining is turned off so the art can reach the cell edges.
    options.autoOutline = false;  // blocks fill their cell
    return ToPicture16(RenderCell(draw, world), 40, 36, options);
}

// A brick bursting into pieces and dust, from the brick's own picture.
Picture16 BreakFrame(int world, int frame) {
    // The output is the 40 x 36 brick plus a 10-pixel margin on every side, so chunks and dust
    // have room to fly out.
    const int W = 60, H = 56, ox = 10, oy = 10;
    std::vector<Pixel> brick = RenderCell(DrawBrick, world);
    // t runs from 0 at frame 0 to 1 at frame 5.
    const float t = frame / 5.0f;
    Canvas dust(W, H, 2);
    // Frame 0 has no dust: it shows the intact brick with cracks.
    if (frame > 0) {
        for (int k = 0; k < 6; ++k) {
            // Six puffs sit at 60-degree steps, turned by 0.4 radians, around the canvas centre
            // (30, 28). They move outwards from radius 4 to 16, squashed to 0.8 vertically. Their
            // size, (5 + 4t)(1 - 0.5t), is 5.22 at t = 0.2 and 4.5 at t = 1.
            float a = 2 * kPi * k / 6 + 0.4f;
            float r = 4.0f + 12.0f * t;
            float g = 0.75f + 0.05f * (k % 3);
            Paint puff = Ball(Rgb{g, g * 0.97f, g * 0.92f});
            dust.Circle(30 + Cos(a) * r, 28 + Sin(a) * r * 0.8f, (5.0f + 4.0f * t) * (1.0f - 0.5f * t), puff, 0.8f);
        }
    }
    std::vector<Pixel> out = dust.Resolve();
    // From frame 4 the dust thins out in 2 x 2 blocks. Pixels whose noise falls below 0.3 times
    // (frame - 3) are cleared: about 30 percent at frame 4 and 60 percent at frame 5.
    if (frame >= 4)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (Noise(x / 2, y / 2, 77) < 0.3f * (frame - 3)) out[static_cast<size_t>(y) * W + x].opaque = false;
    // Twelve chunks fly outwards and fall.
    const int cols = 4, rows = 3, cw = 10, ch = 12;
    // The brick is cut into 4 x 3 chunks of 10 x 12 pixels. cx and cy are each chunk centre's
    // offset from the brick centre (20, 18); for example, chunk (0, 0) has cx = -15 and cy = -12.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            float cx = c * cw + cw / 2.0f - 20.0f, cy = r * ch + ch / 2.0f - 18.0f;
            // Normalising by this length sends each chunk straight away from the centre. The +1
            // keeps the divisor above zero.
            float len = std::sqrt(cx * cx + cy * cy) + 1.0f;
            float spread = frame == 0 ? 0.0f : 4.0f + 16.0f * t;
            // On top of the outward push, dy adds a fall of 10 t squared, which is 10 pixels by
            // the last frame.
            float dx = cx / len * spread, dy = cy / len * spread + 10.0f * t * t;
            // Only the spacing of the source pixels shrinks, to 0.45 at t = 1. Each pixel is still
            // copied singly, so shrunken chunks overwrite themselves.
            float scale = 1.0f - 0.55f * t;
            // The last frame drops half the chunks in a checkerboard pattern.
            if (frame == 5 && (r + c) % 2 == 0) continue;
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) {
                    const Pixel& src = brick[static_cast<size_t>(r * ch + y) * 40 + c * cw + x];
                    if (!src.opaque) continue;
                    // At frame 0 the shift is zero and the scale is 1, so the chunk lands
                    // unchanged inside the margin. For example, c = 0, x = 0 gives 10 + 20 - 15 -
                    // 5 = 10.
                    int tx = static_cast<int>(std::lround(ox + 20 + cx + dx + (x - cw / 2.0f) * scale));
                    int ty = static_cast<int>(std::lround(oy + 18 + cy + dy + (y - ch / 2.0f) * scale));
                    if (tx < 0 || ty < 0 || tx >= W || ty >= H) continue;
                    Pixel p = src;
                    // Darkening each chunk's last column and row draws the grid along which the
                    // brick will split.
                    if (frame == 0 && (x == cw - 1 || y == ch - 1)) p.colour = MakeRgb(40, 30, 30);  // cracks first
                    out[static_cast<size_t>(ty) * W + tx] = p;
                }
        }
    // The frame is converted with default picture options, unlike the cells.
    return ToPicture16(out, W, H);
}

// Floor of the playing area: 15 x 11 cells of 40 x 36 from (20, 68).
Rgb FloorColour(int world, int x, int y) {
    // cx and cy are the cell indices, and u and v are the offsets inside the cell. Only arena
    // pixels are passed in, so all four are non-negative. odd chequers the cells. n is per-pixel
    // grain in -0.5..0.5, and n2 is coarser grain over 4 x 4 blocks, each seeded by the world.
    int cx = (x - 20) / 40, cy = (y - 68) / 36;
    int u = (x - 20) % 40, v = (y - 68) % 36;
    bool odd = (cx + cy) % 2 == 1;
    float n = Noise(x, y, world) - 0.5f;
    float n2 = Noise(x / 4, y / 4, world + 50) - 0.5f;
    Rgb c;
    switch (world) {
        case 0:  // grass
            c = odd ? MakeRgb(86, 150, 62) : MakeRgb(96, 162, 70);
            c = Brighten(c, 1.0f + 0.18f * n + 0.1f * n2);
            if (Noise(x, y / 3, 9) > 0.93f) c = Brighten(c, 0.75f);
            break;
        case 1:  // sand ripples
            c = MakeRgb(230, 200, 140);
            c = Brighten(c, 1.0f + 0.06f * Sin(0.35f * y + 0.15f * x + 3 * n2) + 0.08f * n);
            if (odd) c = Brighten(c, 0.96f);
            break;
        case 2:  // ice tiles
            c = odd ? MakeRgb(200, 230, 248) : MakeRgb(214, 238, 252);
            c = Brighten(c, 1.0f + 0.05f * n);
            // The values are integers, so this holds only on the cell diagonal u == v. A noise
            // test on the cell index picks about half the tiles to get this bright streak.
            if (std::fabs(static_cast<float>(u - v) * 0.9f) < 0.8f && Noise(cx, cy, 3) > 0.5f)
                c = MakeRgb(245, 252, 255);
            break;
        case 3:  // scorched cobbles
            c = odd ? MakeRgb(96, 50, 44) : MakeRgb(106, 56, 48);
            c = Brighten(c, 1.0f + 0.2f * n2 + 0.08f * n);
            // Cobbles come in rows 9 pixels high with a dark joint on each row's first line.
            // Vertical joints fall every 10 pixels and move 5 pixels right per row, so
            // neighbouring rows are staggered.
            if (std::fmod(static_cast<float>(u) + (v / 9) * 5, 10.0f) < 1.0f || v % 9 == 0) c = MakeRgb(60, 30, 28);
            break;
        case 4:  // forest floor
            c = odd ? MakeRgb(94, 80, 50) : MakeRgb(102, 88, 56);
            c = Brighten(c, 1.0f + 0.25f * n2 + 0.1f * n);
            if (Noise(x / 3, y / 3, 21) > 0.9f) c = MakeRgb(70, 110, 50);
            break;
        case 5:  // wet sand
            c = odd ? MakeRgb(222, 196, 150) : MakeRgb(232, 206, 160);
            c = Brighten(c, 1.0f + 0.08f * n + 0.06f * n2);
            if (Noise(x / 2, y / 2, 31) > 0.97f) c = MakeRgb(255, 240, 230);
            break;
        case 6:  // flagstones
            // Each cell is split into 2 x 2 slabs of 20 x 18 pixels. Each slab takes its
            // brightness from noise on its own slab index, with dark joints on slab edges.
            c = Brighten(MakeRgb(150, 146, 136), 0.9f + 0.2f * Noise(cx * 2 + u / 20, cy * 2 + v / 18, 6) + 0.08f * n);
            if (u % 20 == 0 || v % 18 == 0) c = MakeRgb(90, 86, 80);
            break;
        case 7:  // metal grid
            c = odd ? MakeRgb(60, 66, 80) : MakeRgb(66, 72, 88);
            c = Brighten(c, 1.0f + 0.06f * n);
            // Each 10 x 9 grid line is a dark line followed by a light one. Where both tests hit,
            // the light line is written last and wins.
            if (u % 10 == 0 || v % 9 == 0) c = MakeRgb(40, 44, 56);
            if (u % 10 == 1 || v % 9 == 1) c = MakeRgb(90, 98, 116);
            break;
        case 8:  // candy check
            c = odd ? MakeRgb(255, 200, 225) : MakeRgb(255, 245, 250);
            c = Brighten(c, 1.0f + 0.03f * n);
            break;
        case 9:  // concrete with markings
            c = Brighten(MakeRgb(140, 140, 136), 1.0f + 0.12f * n + 0.1f * n2);
            if (u == 0 || v == 0) c = MakeRgb(110, 110, 106);
            // A 4-pixel yellow marking is centred in cells of columns 2, 7 and 12.
            if (cx % 5 == 2 && u >= 18 && u <= 21) c = MakeRgb(220, 190, 40);
            break;
        default:  // night grass
            c = odd ? MakeRgb(40, 58, 70) : MakeRgb(46, 64, 78);
            c = Brighten(c, 1.0f + 0.2f * n + 0.1f * n2);
            break;
    }
    return c;
}

// Colours of the frame around the arena.
Rgb FrameColour(int world) {
    // Indexed directly by world, so world must be in 0..kWorldCount - 1.
    const Rgb frames[kWorldCount] = {MakeRgb(60, 90, 40), MakeRgb(150, 110, 60), MakeRgb(90, 130, 170),
                                     MakeRgb(50, 20, 20), MakeRgb(40, 60, 30),   MakeRgb(40, 110, 150),
                                     MakeRgb(60, 60, 70), MakeRgb(20, 20, 40),   MakeRgb(200, 120, 170),
                                     MakeRgb(70, 70, 74), MakeRgb(20, 20, 40)};
    return frames[world];
}

}  // namespace

// Any index outside 0..kWorldCount - 1 returns world 0.
const WorldInfo& World(int index) { return kWorlds[index < 0 || index >= kWorldCount ? 0 : index]; }

// Builds the RGB background. The arena is 600 x 396, exactly 15 x 11 floor cells from (20, 68);
// everything else is border, tiled with the world's solid block.
RgbImage RenderBackground(int world) {
    RgbImage img;
    img.width = 640;
    img.height = 480;
    img.rgb.resize(640 * 480 * 3);
    std::vector<Pixel> solid = RenderCell(DrawSolid, world);
    Rgb frame = FrameColour(world);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            Rgb c;
            bool arena = x >= 20 && x < 620 && y >= 68 && y < 464;
            if (arena) {
                c = FloorColour(world, x, y);
                // The border wall casts a short shadow onto the floor.
                int sx = x - 20, sy = y - 68;
                // The top shadow darkens from 0.62 at the first floor row to 0.92 at row 6. The
                // left shadow darkens from 0.7 to 0.94 over 5 columns. Where both apply, the top
                // one is used.
                if (sy < 7)
                    c = Brighten(c, 0.62f + 0.05f * sy);
                else if (sx < 5)
                    c = Brighten(c, 0.7f + 0.06f * sx);
            } else {
                // The border cells carry the world's solid block.
                int gx = ((x + 60) % 40), gy = ((y + 4) % 36);
                const Pixel& p = solid[static_cast<size_t>(gy) * 40 + gx];
                c = p.opaque ? Brighten(p.colour, 0.8f) : frame;
                if (y < 40) {
                    // Score and clock band: a light panel, so that every player
                    // colour of the two score rows (at y 14 and 29) reads on it,
                    // and a dark box round the clock and HURRY (drawn from y 17).
                    const float t = y / 40.0f;
                    // A vertical blend from a light tint at the top to a darker one at y 40, so
                    // the band reads as a panel. Rows 38 and 39 form a dark underline. The clock
                    // box spans x 500..631 and y 8..35, with a bright one-pixel rim.
                    c = Mix(Brighten(Mix(frame, MakeRgb(200, 205, 215), 0.7f), 1.05f),
                            Brighten(Mix(frame, MakeRgb(150, 155, 170), 0.6f), 0.95f), t);
                    if (y >= 38) c = Brighten(frame, 0.3f);
                    if (x >= 500 && x < 632 && y >= 8 && y < 36) {
                        c = (x == 500 || x == 631 || y == 8 || y == 35) ? Brighten(frame, 1.3f) : MakeRgb(16, 16, 24);
                    }
                }
            }
            // Channels in 0..1 become bytes, with +0.5 rounding to the nearest value.
            img.Set(x, y, static_cast<uint8_t>(c.r * 255 + 0.5f), static_cast<uint8_t>(c.g * 255 + 0.5f),
                    static_cast<uint8_t>(c.b * 255 + 0.5f));
        }
    return img;
}

// For each world, appends three containers in the order solid, brick, breaking. Names carry the
// two-digit world number: world 3 gives SOLID03.ANI and BRICK03.ANI, and its last breaking frame
// is BRK03_05.TGA. Only the breaking container holds six frames and is marked as a sequence.
void AddWorldContainers(std::vector<ContainerPlan>& out) {
    for (int w = 0; w < kWorldCount; ++w) {
        ContainerPlan solid, brick, breaking;
        solid.fileName = Name("SOLID%02d.ANI", w);
        solid.frames.push_back({Name("SOLID%02d.TGA", w), CellPicture(DrawSolid, w)});
        brick.fileName = Name("BRICK%02d.ANI", w);
        brick.frames.push_back({Name("BRICK%02d.TGA", w), CellPicture(DrawBrick, w)});
        breaking.fileName = Name("BREAK%02d.ANI", w);
        breaking.asSequence = true;
        for (int f = 0; f < 6; ++f) breaking.frames.push_back({Name("BRK%02d_%02d.TGA", w, f), BreakFrame(w, f)});
        out.push_back(solid);
        out.push_back(brick);
        out.push_back(breaking);
    }
}

}  // namespace FreeData
