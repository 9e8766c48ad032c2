/*
 * Generates the arena scheme files as text. Each SchemeDef holds an 11-row by 15-column grid drawn
 * with '#', ':' and '.', a density and a list of extra rules. Render copies the rows into a padded
 * grid and lets PlaceStarts choose ten start cells and clear the cells around them. It then writes
 * header, row, start and extra-rule lines, each ended by CR LF. MakeSchemes builds the fixed list
 * of definitions and renders each one into a SchemeFile with its file name.
 */
#include "Schemes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace FreeData {

namespace {

// One extra-rule line; the five fields are written after -P in this order, and any kind a scheme
// does not list is written with all four values zero.
struct ExtraRule {
    int kind, bornWith, hasOverride, overrideValue, forbidden;
};

struct SchemeDef {
    const char* file;
    const char* title;
    int density;
    // Rows shorter than 15 characters are padded with '.', and longer ones are cut at 15.
    const char* rows[11];
    std::vector<ExtraRule> rules;
};

// Shared by the first three schemes: '#' at odd columns of odd rows, ':' everywhere else.
const char* const kClassic[11] = {
    ":::::::::::::::", ":#:#:#:#:#:#:#:", ":::::::::::::::", ":#:#:#:#:#:#:#:", ":::::::::::::::", ":#:#:#:#:#:#:#:",
    ":::::::::::::::", ":#:#:#:#:#:#:#:", ":::::::::::::::", ":#:#:#:#:#:#:#:", ":::::::::::::::"};

// Where the ten start slots would like to be; each moves to the nearest cell
// that is not solid and has at least two open sides.
const int kPreferredStarts[10][2] = {{0, 0},  {14, 10}, {14, 0}, {0, 10}, {7, 0},
                                     {7, 10}, {0, 5},   {14, 5}, {4, 4},  {10, 6}};

// Anything outside the 15 by 11 grid counts as solid, so edge cells lose the sides facing out of
// the arena; inside, only '#' is solid.
bool IsSolid(const char grid[11][16], int x, int y) { return x < 0 || y < 0 || x > 14 || y > 10 || grid[y][x] == '#'; }

// Counts the neighbours that are not solid; a corner cell has at most 2, because two of its
// neighbours lie outside.
int OpenSides(const char grid[11][16], int x, int y) {
    return !IsSolid(grid, x - 1, y) + !IsSolid(grid, x + 1, y) + !IsSolid(grid, x, y - 1) + !IsSolid(grid, x, y + 1);
}

// Slots are placed in order, so an earlier slot wins a shared cell and a later slot has to move to
// a further ring.
void PlaceStarts(char grid[11][16], int starts[10][2]) {
    for (int s = 0; s < 10; ++s) {
        bool placed = false;
        // Searches square rings around the preferred cell. Ring 0 is the cell itself; ring r walks
        // the perimeter of the (2r+1)-wide square row by row from the top left. The first cell
        // that is open, has at least two open sides and is not taken wins. Example: in the classic
        // layout, slot 0 at (0, 0) has open neighbours (1, 0) and (0, 1), so it stays at ring 0.
        for (int ring = 0; ring < 15 && !placed; ++ring)
            for (int dy = -ring; dy <= ring && !placed; ++dy)
                for (int dx = -ring; dx <= ring && !placed; ++dx) {
                    // Interior cells were already tried by an earlier ring.
                    if (std::abs(dx) != ring && std::abs(dy) != ring) continue;
                    int x = kPreferredStarts[s][0] + dx, y = kPreferredStarts[s][1] + dy;
                    if (IsSolid(grid, x, y) || OpenSides(grid, x, y) < 2) continue;
                    bool taken = false;
                    for (int o = 0; o < s; ++o) taken |= starts[o][0] == x && starts[o][1] == y;
                    if (taken) continue;
                    starts[s][0] = x;
                    starts[s][1] = y;
                    placed = true;
                }
        // A free start cell with free sides: bricks around it would trap the
        // player before the first bomb.
        const int x = starts[s][0], y = starts[s][1];
        // The cell and its four neighbours become '.' unless solid, so walls and the outside stay
        // as they are. Example: a start at (0, 0) clears (0, 0), (1, 0) and (0, 1).
        const int around[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& d : around)
            if (!IsSolid(grid, x + d[0], y + d[1])) grid[y + d[1]][x + d[0]] = '.';
    }
}

// Column 15 holds a terminating zero, so each row can be printed with %s.
std::string Render(const SchemeDef& def) {
    char grid[11][16];
    for (int y = 0; y < 11; ++y) {
        std::memset(grid[y], '.', 15);
        grid[y][15] = 0;
        std::memcpy(grid[y], def.rows[y], std::min<size_t>(15, std::strlen(def.rows[y])));
    }
    int starts[10][2] = {};
    PlaceStarts(grid, starts);

    std::string text;
    char line[256];
    // Every line, including the last, ends in CR LF.
    auto add = [&](const char* l) {
        text += l;
        text += "\r\n";
    };
    add("; Detonaut free scheme set");
    add("-V,2");
    std::snprintf(line, sizeof line, "-N,%s", def.title);
    add(line);
    std::snprintf(line, sizeof line, "-B,%d", def.density);
    add(line);
    for (int y = 0; y < 11; ++y) {
        // The row index is right-aligned to width 2, e.g. "-R, 3," and "-R,10,".
        std::snprintf(line, sizeof line, "-R,%2d,%s", y, grid[y]);
        add(line);
    }
    for (int s = 0; s < 10; ++s) {
        std::snprintf(line, sizeof line, "-S,%d,%d,%d", s, starts[s][0], starts[s][1]);
        add(line);
    }
    // Writes one -P line for each of the 13 kinds in order, whether the scheme lists it or not; if
    // a kind appears twice in rules, the later entry wins. Example: Gold Rush's {8, 0, 1, 3, 0}
    // gives "-P,8,0,1,3,0".
    for (int k = 0; k < 13; ++k) {
        ExtraRule rule{k, 0, 0, 0, 0};
        for (const ExtraRule& r : def.rules)
            if (r.kind == k) rule = r;
        std::snprintf(line, sizeof line, "-P,%d,%d,%d,%d,%d", k, rule.bornWith, rule.hasOverride, rule.overrideValue,
                      rule.forbidden);
        add(line);
    }
    return text;
}

}  // namespace

std::vector<SchemeFile> MakeSchemes() {
    // Extra kinds: 0 bomb, 1 flame, 2 disease, 3 kick, 4 skate, 5 punch,
    // 6 grab, 7 spooge, 8 gold, 9 trigger, 10 jelly, 11 ebola, 12 random.
    std::vector<SchemeDef> defs;
    {
        // The first three schemes copy the kClassic row pointers and differ only in density and
        // extra rules.
        SchemeDef d{"BASIC.SCH", "Classic Battle", 90, {}, {}};
        std::memcpy(d.rows, kClassic, sizeof d.rows);
        defs.push_back(d);
    }
    {
        SchemeDef d{"OPEN.SCH", "Wide Open", 35, {}, {{0, 2, 0, 0, 0}, {1, 1, 0, 0, 0}}};
        std::memcpy(d.rows, kClassic, sizeof d.rows);
        defs.push_back(d);
    }
    {
        SchemeDef d{"GOLDRUSH.SCH",
                    "Gold Rush",
                    100,
                    {},
                    {{8, 0, 1, 3, 0}, {1, 0, 1, -3, 0}, {12, 0, 1, 2, 0}, {2, 0, 1, 0, 1}, {11, 0, 1, 0, 1}}};
        std::memcpy(d.rows, kClassic, sizeof d.rows);
        defs.push_back(d);
    }
    defs.push_back({"CROSS.SCH",
                    "Crossfire",
                    85,
                    {":::::::::::::::", ":#:#:#:#:#:#:#:", ":::::::#:::::::", ":#:#:#:#:#:#:#:", ":::::::#:::::::",
                     ":#####:#:#####:", ":::::::#:::::::", ":#:#:#:#:#:#:#:", ":::::::#:::::::", ":#:#:#:#:#:#:#:",
                     ":::::::::::::::"},
                    {{3, 0, 1, 4, 0}, {5, 0, 1, 3, 0}}});
    defs.push_back({"RING.SCH",
                    "Ring Road",
                    80,
                    {":::::::::::::::", ":#:#:#:#:#:#:#:", "::::.......::::", ":#:.#######.:#:", "::::#:::::#::::",
                     ":#:.#:#:#:#.:#:", "::::#:::::#::::", ":#:.##.#.##.:#:", "::::.......::::", ":#:#:#:#:#:#:#:",
                     ":::::::::::::::"},
                    {{4, 1, 0, 0, 0}, {10, 0, 1, -2, 0}}});
    defs.push_back({"MAZE.SCH",
                    "Labyrinth",
                    75,
                    {"....:::::::....", ".###:#:#:#:###.", ".#:::::::::::#.", ".#:###:#:###:#.",
                     ":::#:::::::#:::", ":#:#:#####:#:#:", ":::#:::::::#:::", ".#:###:#:###:#.", ".#:::::::::::#.",
                     ".###:#:#:#:###.", "....:::::::...."},
                    {{9, 0, 1, 2, 0}, {7, 0, 0, 0, 1}}});
    defs.push_back({"FORTRESS.SCH",
                    "Fortress",
                    95,
                    {":::::::::::::::", ":#:#:#:#:#:#:#:", ":::::::::::::::", ":#:#########:#:", "::::#:::::#::::",
                     ":#:::::::::::#:", "::::#:::::#::::", ":#:#########:#:", ":::::::::::::::", ":#:#:#:#:#:#:#:",
                     ":::::::::::::::"},
                    {{0, 1, 0, 0, 0}, {6, 0, 1, 2, 0}, {8, 0, 1, 1, 0}}});
    defs.push_back({"DIAMOND.SCH",
                    "Diamond Mine",
                    85,
                    {":::::::#:::::::", ":#::::#:#::::#:", ":::::#:::#:::::", "::::#:::::#::::", ":::#:::#:::#:::",
                     "::#:::#:#:::#::", ":::#:::#:::#:::", "::::#:::::#::::", ":::::#:::#:::::", ":#::::#:#::::#:",
                     ":::::::#:::::::"},
                    {{8, 0, 1, 2, 0}, {12, 0, 1, -1, 0}}});
    defs.push_back({"CHAOS.SCH",
                    "Chaos Theory",
                    70,
                    {"::#::::::::#:::", ":::::#:::#:::#:", "#:#::::#::::#::", "::::#::::#:::::", ":#::::#:::::#:#",
                     ":::#:::::#:::::", "#::::#::#:::#::", "::#:::::::#:::#",
                     ":::::#:#:::::#:", ":#:#:::::#:::::", ":::::#:::::#:::"},
                    {{2, 0, 1, -2, 0}, {11, 0, 1, 2, 0}, {12, 0, 1, 3, 0}, {4, 0, 0, 0, 1}}});
    defs.push_back({"ISLANDS.SCH",
                    "Four Islands",
                    100,
                    {":::::.....:::::", ":#:#:.#.#.:#:#:", ":::::.....:::::", ":#:#:.#.#.:#:#:", ":::::.....:::::",
                     "..#.#.#.#.#.#..",
                     ":::::.....:::::", ":#:#:.#.#.:#:#:", ":::::.....:::::", ":#:#:.#.#.:#:#:", ":::::.....:::::"},
                    {{6, 1, 0, 0, 0}, {5, 1, 0, 0, 0}}});
    defs.push_back({"SPLIT.SCH",
                    "Great Wall",
                    90,
                    {":::::::.:::::::", ":#:#:#:#:#:#:#:", ":::::::#:::::::", ":#:#:#:#:#:#:#:", ":::::::#:::::::",
                     ":#:#:#:.:#:#:#:", ":::::::#:::::::", ":#:#:#:#:#:#:#:", ":::::::#:::::::", ":#:#:#:#:#:#:#:",
                     ":::::::.:::::::"},
                    {{5, 0, 1, 5, 0}, {3, 0, 1, 5, 0}, {10, 0, 0, 0, 1}}});
    defs.push_back({"KICKOFF.SCH",
                    "Kick Off",
                    70,
                    {":::::::::::::::", ":::::::::::::::", ":::::::::::::::", ":::::::::::::::", ":::::::::::::::",
                     ":::::::::::::::", ":::::::::::::::", ":::::::::::::::", ":::::::::::::::", ":::::::::::::::",
                     ":::::::::::::::"},
                    {{3, 1, 0, 0, 0}, {5, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {11, 0, 1, 0, 1}, {2, 0, 1, -1, 0}}});

    std::vector<SchemeFile> out;
    // Each definition is rendered once, and files come out in the same order as defs.
    for (const SchemeDef& d : defs) out.push_back({d.file, Render(d)});
    return out;
}

}  // namespace FreeData
