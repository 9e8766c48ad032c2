#pragma once
// The template of an arena: solid blocks and bricks of the 15 x 11 playing
// area, the ten start cells, how many bricks appear, which extras hide under
// them and which extras players start with. Read from the earlier game's
// ".SCH" text files, and sent between machines in a binary form.
#include <cstddef>
#include <cstdint>

#include "MatchTypes.h"
#include "engine/core/TString.h"

namespace Orvel {
class ByteMessage;
class RandomGenerator;
}  // namespace Orvel

namespace GAME {

struct SchemeCell {
    uint8_t kind;   // FieldKind: Free, Solid or Brick
    uint8_t extra;  // ExtraKind hidden here (None = 13); set by DistributeExtras
};
static_assert(sizeof(SchemeCell) == 2, "cells travel as 2 raw bytes each");

struct SchemeExtraRule {
    int32_t bornWith = 0;       // every player starts a round with this many
    int32_t hasOverride = 0;    // non-zero: overrideValue replaces the default weight
    int32_t overrideValue = 0;  // v > 0: exactly v bricks; -n: n-in-10 chance per brick; 0: none
    int32_t forbidden = 0;      // non-zero: a random extra never becomes this kind
};

struct SchemeStart {
    int32_t x = 0;
    int32_t y = 0;
};

class Scheme {
public:
    static constexpr int kWidth = 15;
    static constexpr int kHeight = 11;
    static constexpr int kCellCount = kWidth * kHeight;
    static constexpr int kStartCount = 10;
    static constexpr int kKindCount = kExtraKindCount;
    // The largest bornWith kept: far above any real scheme, small enough that
    // code handing out starting extras one by one cannot be stalled by a file.
    static constexpr int32_t kMaxBornWith = 99;
    // The largest brick count taken from a peer, and the most placements of
    // one exact override: far above any real scheme (a host that counts a row
    // given twice twice sends more than the 165 cells), small enough that a
    // round start stays quick whatever a peer sends.
    static constexpr int32_t kMaxBrickCount = 65535;
    // The longest title kept, in bytes: room for any real scheme's name, and
    // a screen that shows the list stays quick whatever a file or a peer holds.
    static constexpr uint32_t kMaxTitleBytes = 128;
    // Default weights of the kinds Bomb..Random without an override.
    static const int32_t kDefaultWeights[kKindCount];

    Scheme();
    virtual ~Scheme() = default;

    // Cell (x, y) is cells[y * 15 + x].
    SchemeCell cells[kCellCount];
    int32_t brickDensity = 100;  // 0..100: percentage of bricks that appear in a round
    // Brick cells in `cells` for a scheme parsed here; a received one keeps
    // the sender's count (0..kMaxBrickCount), since the extras are drawn
    // modulo it and every machine must draw alike.
    int32_t brickCount = 0;
    SchemeExtraRule extraRules[kKindCount];
    SchemeStart startPositions[kStartCount];  // always inside 0..14 x 0..10
    // "<fileName>: <name line>", at most kMaxTitleBytes (a longer name line
    // is cut at a character boundary).
    Orvel::StringDynA title;
    Orvel::StringDynA fileName;  // "BASIC" for "BASIC.SCH"

    // Reads the text of a ".SCH" file (appending its name lines to `title`).
    // Lines that do not qualify, and out-of-range row, slot and kind numbers,
    // are ignored; always returns true.
    bool Parse(const char* text, size_t length);
    bool Parse(const char* text);
    // What the last Parse found of the lines an arena needs: row lines with
    // all 15 cells and start positions (a scheme from Read counts as whole).
    uint32_t RowsRead() const;
    uint32_t StartsRead() const;
    // All 11 rows and all 10 start positions: an arena can be built from it.
    bool Complete() const { return RowsRead() == kHeight && StartsRead() == kStartCount; }
    // What --check-data and a refused match say of a scheme that is not
    // Complete: "SCHEMES/<file>.SCH is truncated or damaged: ...".
    void DescribeDamage(Orvel::StringDynA& out) const;

    // The kind a cell gets when a round is built: Solid outside the area; a
    // brick survives the density roll (one draw when density is 1..99).
    FieldKind CellKind(int x, int y) const;
    FieldKind CellKind(int x, int y, Orvel::RandomGenerator& random) const;
    // The extra hidden in a cell (None outside the area).
    ExtraKind CellExtra(int x, int y) const;

    // Decides which extra hides under which brick; called at every round start.
    void DistributeExtras();
    void DistributeExtras(Orvel::RandomGenerator& random);

    // A kind Bomb..Ebola that the scheme does not forbid (see the .cpp).
    ExtraKind RandomExtra() const;
    ExtraKind RandomExtra(Orvel::RandomGenerator& random) const;

    // The binary form: 330 cell bytes, start positions, 52 rule numbers,
    // density, brick count, title, fileName. Read returns false on truncated
    // data and then leaves this scheme unchanged; values that are out of range
    // are brought into range as Parse would. The brick count is taken as sent
    // (within 0..kMaxBrickCount), not recounted from the cells.
    bool Write(Orvel::ByteMessage& data) const;
    bool Read(Orvel::ByteMessage& data);

    // Recounts brickCount from the cells.
    void CountBricks();

private:
    void ParseLine(const char* line, size_t length);
    // Appends to the title as much of the text as kMaxTitleBytes leaves room for.
    void AppendToTitle(const char* text, size_t length);

    uint16_t rowsSeen = 0;    // bit y: row y was given with all its cells
    uint16_t startsSeen = 0;  // bit s: start position s was given
};

}  // namespace GAME
