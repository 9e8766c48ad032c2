#include "Scheme.h"

#include <cstring>
#include <vector>

#include "engine/core/ByteMessage.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Utf8.h"

namespace GAME {

const int32_t Scheme::kDefaultWeights[Scheme::kKindCount] = {35, 35, 6, 15, 35, 10, 15, 8, 1, 8, 8, 4, 3};

namespace {

constexpr uint8_t kUndecided = static_cast<uint8_t>(ExtraKind::None);
constexpr uint8_t kEmpty = 255;

// Reads a number as the C library's atol does (leading blanks, a sign, digits
// up to the first other character), saturating at the 32-bit range, then moves
// past the next "," or to the end of the line.
int32_t ReadNumber(const char*& p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f' || *p == '\r' || *p == '\n')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        if (value <= 0x80000000LL) value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    if (value < -0x80000000LL) value = -0x80000000LL;
    while (p < end && *p != ',') ++p;
    if (p < end) ++p;
    return static_cast<int32_t>(value);
}

int32_t ClampDensity(int32_t d) { return (d > 100 || d < 0) ? 100 : d; }

int32_t ClampBornWith(int32_t n) { return n < 0 ? 0 : (n > Scheme::kMaxBornWith ? Scheme::kMaxBornWith : n); }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

Scheme::Scheme() {
    for (SchemeCell& c : cells) {
        c.kind = static_cast<uint8_t>(FieldKind::Free);
        c.extra = kUndecided;
    }
}

bool Scheme::Parse(const char* text) { return Parse(text, text ? std::strlen(text) : 0); }

uint32_t Scheme::RowsRead() const { return static_cast<uint32_t>(__builtin_popcount(rowsSeen)); }
uint32_t Scheme::StartsRead() const { return static_cast<uint32_t>(__builtin_popcount(startsSeen)); }

void Scheme::DescribeDamage(Orvel::StringDynA& out) const {
    out.Format("SCHEMES/%s.SCH is truncated or damaged: %u of 11 arena rows and %u of 10 start positions",
               fileName.CStr(), RowsRead(), StartsRead());
}

bool Scheme::Parse(const char* text, size_t length) {
    brickCount = 0;
    rowsSeen = startsSeen = 0;
    if (text) {
        // Lines end at line feeds; carriage returns anywhere are dropped, so a
        // line is gathered without them before it is read.
        Orvel::StringDynA line;
        size_t i = 0;
        while (i < length) {
            size_t lineEnd = i;
            while (lineEnd < length && text[lineEnd] != '\n') ++lineEnd;
            line.Clear();
            size_t runStart = i;
            for (size_t k = i; k <= lineEnd; ++k) {
                if (k == lineEnd || text[k] == '\r') {
                    if (k > runStart) line.Append(text + runStart, static_cast<int>(k - runStart));
                    runStart = k + 1;
                }
            }
            ParseLine(line.CStr(), line.Length());
            i = lineEnd + 1;
        }
    }
    // Counted from the cells rather than per row line: a row given twice must
    // not count its bricks twice, or slots would be handed to bricks that do not exist.
    CountBricks();
    return true;
}

void Scheme::AppendToTitle(const char* text, size_t length) {
    const uint32_t room = title.Length() < kMaxTitleBytes ? kMaxTitleBytes - title.Length() : 0;
    const uint32_t n = length < room ? static_cast<uint32_t>(length) : room;
    // A cut never splits a character (a text that is not UTF-8 is cut where it falls).
    const uint32_t whole = n < length ? Orvel::Utf8BytesWithin(text, static_cast<uint32_t>(length), n) : n;
    if (whole > 0) title.Append(text, static_cast<int>(whole));
}

void Scheme::ParseLine(const char* line, size_t length) {
    if (length <= 3 || line[0] != '-' || line[2] != ',') return;
    const char* p = line + 3;
    const char* end = line + length;
    switch (line[1]) {
        case 'B': brickDensity = ClampDensity(ReadNumber(p, end)); break;
        case 'N': AppendToTitle(p, static_cast<size_t>(end - p)); break;
        case 'R': {
            int32_t row = ReadNumber(p, end);
            if (row < 0 || row >= kHeight) return;
            if (end - p >= kWidth) rowsSeen |= static_cast<uint16_t>(1u << row);
            // A row line sets the whole row: cells past the end of a short line are free,
            // also when an earlier line for the same row put something there.
            for (int x = 0; x < kWidth; ++x) {
                FieldKind kind = FieldKind::Free;
                if (p < end) {
                    kind = *p == '#' ? FieldKind::Solid : (*p == ':' ? FieldKind::Brick : FieldKind::Free);
                    ++p;
                }
                cells[row * kWidth + x].kind = static_cast<uint8_t>(kind);
            }
            break;
        }
        case 'S': {
            int32_t slot = ReadNumber(p, end);
            if (slot < 0 || slot >= kStartCount) return;
            startsSeen |= static_cast<uint16_t>(1u << slot);
            int32_t x = ReadNumber(p, end);
            int32_t y = ReadNumber(p, end);
            // Start cells outside the area would put a player into the wall.
            startPositions[slot].x = Clamp(x, 0, kWidth - 1);
            startPositions[slot].y = Clamp(y, 0, kHeight - 1);
            break;
        }
        case 'P': {
            int32_t kind = ReadNumber(p, end);
            if (kind < 0 || kind >= kKindCount) return;
            SchemeExtraRule& r = extraRules[kind];
            r.bornWith = ClampBornWith(ReadNumber(p, end));
            r.hasOverride = ReadNumber(p, end);
            r.overrideValue = ReadNumber(p, end);
            r.forbidden = ReadNumber(p, end);
            break;
        }
        default: break;
    }
}

void Scheme::CountBricks() {
    brickCount = 0;
    for (const SchemeCell& c : cells)
        if (c.kind == static_cast<uint8_t>(FieldKind::Brick)) ++brickCount;
}

FieldKind Scheme::CellKind(int x, int y) const { return CellKind(x, y, Orvel::RandomGenerator::Instance()); }

FieldKind Scheme::CellKind(int x, int y, Orvel::RandomGenerator& random) const {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return FieldKind::Solid;
    FieldKind kind = static_cast<FieldKind>(cells[y * kWidth + x].kind);
    if (kind == FieldKind::Brick && brickDensity < 100) {
        if (brickDensity <= 0) return FieldKind::Free;
        return random.Next() % 100 < static_cast<uint32_t>(brickDensity) ? FieldKind::Brick : FieldKind::Free;
    }
    return kind;
}

ExtraKind Scheme::CellExtra(int x, int y) const {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return ExtraKind::None;
    return static_cast<ExtraKind>(cells[y * kWidth + x].extra);
}

void Scheme::DistributeExtras() { DistributeExtras(Orvel::RandomGenerator::Instance()); }

void Scheme::DistributeExtras(Orvel::RandomGenerator& random) {
    for (SchemeCell& c : cells) c.extra = kUndecided;
    // One slot per counted brick. The count of a received scheme is the
    // sender's and may pass the bricks in `cells` (the slots beyond them hand
    // out nothing) or fall short of them (those bricks get no extra).
    const uint32_t count = static_cast<uint32_t>(Clamp(brickCount, 0, kMaxBrickCount));
    if (count == 0) return;

    std::vector<uint8_t> slots(count, kUndecided);
    uint32_t undecided = count;

    uint32_t totalWeight = 0;
    for (int k = 0; k < kKindCount; ++k)
        if (!extraRules[k].hasOverride) totalWeight += static_cast<uint32_t>(kDefaultWeights[k]);

    // Exact overrides: each placement starts at a random slot and takes the
    // next undecided one. Every placement draws its number, also when no slot
    // is left for it, so the draws stay those of every other machine; capping
    // the placements keeps a damaged file from stalling the round start.
    for (int k = 0; k < kKindCount; ++k) {
        const SchemeExtraRule& r = extraRules[k];
        if (!r.hasOverride || r.overrideValue <= 0) continue;
        int32_t placements = r.overrideValue > kMaxBrickCount ? kMaxBrickCount : r.overrideValue;
        for (int32_t n = 0; n < placements; ++n) {
            uint32_t s = random.Next() % count;
            for (uint32_t step = 0; undecided > 0 && step < count; ++step) {
                if (slots[s] == kUndecided) {
                    slots[s] = static_cast<uint8_t>(k);
                    --undecided;
                    break;
                }
                if (++s == count) s = 0;
            }
        }
    }

    for (uint32_t s = 0; s < count; ++s)
        if (slots[s] == kUndecided && (random.Next() & 1u)) slots[s] = kEmpty;

    // Weighted choice among the kinds without an override. When every kind has
    // one there is nothing to choose from and the slot stays without an extra.
    if (totalWeight > 0) {
        for (uint32_t s = 0; s < count; ++s) {
            if (slots[s] != kUndecided) continue;
            int64_t r = random.Next() % totalWeight;
            for (int k = 0; k < kKindCount; ++k) {
                if (extraRules[k].hasOverride) continue;
                r -= kDefaultWeights[k];
                if (r <= 0) {
                    slots[s] = static_cast<uint8_t>(k);
                    break;
                }
            }
        }
    }

    // Chance overrides, over every slot; a later kind may overwrite an earlier
    // one. A chance below -10 acts as -10: every brick.
    for (uint32_t s = 0; s < count; ++s) {
        for (int k = 0; k < kKindCount; ++k) {
            const SchemeExtraRule& r = extraRules[k];
            if (!r.hasOverride || r.overrideValue >= 0) continue;
            uint32_t n = r.overrideValue < -10 ? 10u : static_cast<uint32_t>(-r.overrideValue);
            if (random.Next() % 10 < n) slots[s] = static_cast<uint8_t>(k);
        }
    }

    uint32_t k = 0;
    for (SchemeCell& c : cells) {
        if (c.kind != static_cast<uint8_t>(FieldKind::Brick)) continue;
        if (k >= count) break;
        uint8_t v = slots[k++];
        c.extra = v == kEmpty ? kUndecided : v;
    }
}

ExtraKind Scheme::RandomExtra() const { return RandomExtra(Orvel::RandomGenerator::Instance()); }

// Draws random % 12 until the kind is allowed, at most 50 draws. Should all 50
// land on forbidden kinds, the last draw stands even though it is forbidden:
// schemes that forbid every kind rely on getting a random one anyway.
ExtraKind Scheme::RandomExtra(Orvel::RandomGenerator& random) const {
    constexpr int kChoices = 12;
    uint32_t kind = 0;
    for (int draw = 0; draw < 50; ++draw) {
        kind = random.Next() % kChoices;
        if (!extraRules[kind].forbidden) break;
    }
    return static_cast<ExtraKind>(kind);
}

bool Scheme::Write(Orvel::ByteMessage& data) const {
    bool ok = data.PutRaw(cells, sizeof cells);
    for (const SchemeStart& s : startPositions) ok = ok && data.PutInt(s.x) && data.PutInt(s.y);
    for (const SchemeExtraRule& r : extraRules)
        ok = ok && data.PutInt(r.bornWith) && data.PutInt(r.hasOverride) && data.PutInt(r.overrideValue) &&
             data.PutInt(r.forbidden);
    ok = ok && data.PutInt(brickDensity) && data.PutInt(brickCount);
    ok = ok && data.PutString(title) && data.PutString(fileName);
    return ok;
}

bool Scheme::Read(Orvel::ByteMessage& data) {
    SchemeCell newCells[kCellCount];
    SchemeStart newStarts[kStartCount];
    SchemeExtraRule newRules[kKindCount];
    int32_t density = 0;
    int32_t bricks = 0;
    Orvel::StringDynA newTitle;
    Orvel::StringDynA newFileName;
    bool ok = data.GetRaw(newCells, sizeof newCells);
    for (SchemeStart& s : newStarts) ok = ok && data.GetInt(s.x) && data.GetInt(s.y);
    for (SchemeExtraRule& r : newRules)
        ok = ok && data.GetInt(r.bornWith) && data.GetInt(r.hasOverride) && data.GetInt(r.overrideValue) &&
             data.GetInt(r.forbidden);
    ok = ok && data.GetInt(density) && data.GetInt(bricks);
    ok = ok && data.GetString(newTitle) && data.GetString(newFileName);
    if (!ok) return false;

    // The other side is not trusted: only kinds a scheme can hold, extras the
    // game knows and only under bricks, and start cells inside the area.
    for (int i = 0; i < kCellCount; ++i) {
        uint8_t kind = newCells[i].kind;
        cells[i].kind = kind <= static_cast<uint8_t>(FieldKind::Brick) ? kind : static_cast<uint8_t>(FieldKind::Free);
        bool brick = cells[i].kind == static_cast<uint8_t>(FieldKind::Brick);
        cells[i].extra = brick && newCells[i].extra <= kUndecided ? newCells[i].extra : kUndecided;
    }
    for (int i = 0; i < kStartCount; ++i) {
        startPositions[i].x = Clamp(newStarts[i].x, 0, kWidth - 1);
        startPositions[i].y = Clamp(newStarts[i].y, 0, kHeight - 1);
    }
    for (int k = 0; k < kKindCount; ++k) {
        extraRules[k] = newRules[k];
        extraRules[k].bornWith = ClampBornWith(newRules[k].bornWith);
    }
    brickDensity = ClampDensity(density);
    // The sender's count, as it drew its extras with it (a host that counts a
    // row given twice twice draws modulo that); only brought within what a
    // round start handles.
    brickCount = Clamp(bricks, 0, kMaxBrickCount);
    title.Clear();
    AppendToTitle(newTitle.CStr(), newTitle.Length());
    fileName = newFileName;
    // The binary form holds every cell and start position.
    rowsSeen = static_cast<uint16_t>((1u << kHeight) - 1);
    startsSeen = static_cast<uint16_t>((1u << kStartCount) - 1);
    return true;
}

}  // namespace GAME
