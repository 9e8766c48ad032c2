#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/ByteMessage.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/Scheme.h"

using GAME::ExtraKind;
using GAME::FieldKind;
using GAME::Scheme;

namespace {

const int kWeights[13] = {35, 35, 6, 15, 35, 10, 15, 8, 1, 8, 8, 4, 3};

FieldKind KindAt(const Scheme& s, int x, int y) { return static_cast<FieldKind>(s.cells[y * 15 + x].kind); }

std::string Row(const Scheme& s, int y) {
    std::string r;
    for (int x = 0; x < 15; ++x) {
        FieldKind k = KindAt(s, x, y);
        r += k == FieldKind::Solid ? '#' : (k == FieldKind::Brick ? ':' : '.');
    }
    return r;
}

std::vector<int> BrickExtras(const Scheme& s) {
    std::vector<int> v;
    for (const GAME::SchemeCell& c : s.cells)
        if (c.kind == static_cast<uint8_t>(FieldKind::Brick)) v.push_back(c.extra);
    return v;
}

int CountExtras(const Scheme& s) {
    int n = 0;
    for (const GAME::SchemeCell& c : s.cells) n += c.extra != 13;
    return n;
}

}  // namespace

TEST(SchemeParse, DensityLine) {
    const struct {
        const char* text;
        int density;
    } cases[] = {
        {"", 100},         {"-B,50", 50},  {"-B,150", 100}, {"-B,-5", 100},    {"-B,0", 0},
        {"-B, 75xyz", 75}, {"-B,+30", 30}, {"-B,100", 100}, {"-B,1\n-B,2", 2}, {"-B,99999999999", 100},
        {"B,50", 100},     {"-B50", 100},  {"-B,", 100},    {"-b,50", 100},
    };
    for (const auto& c : cases) {
        Scheme s;
        EXPECT_TRUE(s.Parse(c.text));
        EXPECT_EQ(s.brickDensity, c.density) << c.text;
    }
}

TEST(SchemeParse, RowLines) {
    Scheme s;
    s.Parse(
        "-R,3,:#:#\r\n"
        "-R,0,#:#:#:#:#:#:#:#:#:#:#\n"  // longer than 15: cut
        "-R,11,:::::\n"                 // no such row
        "-R,-1,:::::\n"
        "-R, 10 ,  #x:\n"  // blanks before the number; cells start after the comma
        "-V,1,2\n"         // a version line, ignored
        "junk\n");
    EXPECT_EQ(Row(s, 3), ":#:#...........");
    EXPECT_EQ(Row(s, 0), "#:#:#:#:#:#:#:#");
    EXPECT_EQ(Row(s, 10), "..#.:..........");
    for (int y : {1, 2, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(Row(s, y), "...............") << y;
    EXPECT_EQ(s.brickCount, 2 + 7 + 1);
}

TEST(SchemeParse, RowGivenTwiceTakesTheLastLineWhole) {
    // The shorter second line frees the cells the first one set beyond its end,
    // and the brick count follows the cells.
    Scheme s;
    s.Parse("-R,4,#:::::\n-R,4,::\n");
    EXPECT_EQ(Row(s, 4), "::.............");
    EXPECT_EQ(s.brickCount, 2);
    s.Parse("-R,4,::\n-R,4,\n");  // a row number and no cells: the whole row is free
    EXPECT_EQ(Row(s, 4), "...............");
    EXPECT_EQ(s.brickCount, 0);
}

TEST(SchemeParse, NameStartAndRuleLines) {
    Scheme s;
    s.title = "BASIC: ";
    s.Parse(
        "-N,Basic arena\r\n"
        "-N, again\n"
        "-S,2,4,5\n"
        "-S,10,1,1\n"   // no slot 10
        "-S,9,99,-3\n"  // a start cell outside the area is brought inside
        "-P,3,1,1,5,0\n"
        "-P,13,1,1,1,1\n"  // no kind 13
        "-P,4,2\n"         // missing numbers read as 0
        "-P,0,500,0,0,1\n"
        "-P, 6 ,-7,1,-3,1\n");
    EXPECT_STREQ(s.title.CStr(), "BASIC: Basic arena again");
    EXPECT_EQ(s.startPositions[2].x, 4);
    EXPECT_EQ(s.startPositions[2].y, 5);
    EXPECT_EQ(s.startPositions[9].x, 14);
    EXPECT_EQ(s.startPositions[9].y, 0);
    EXPECT_EQ(s.startPositions[0].x, 0);  // not given
    const struct {
        int kind, bornWith, hasOverride, overrideValue, forbidden;
    } rules[] = {
        {3, 1, 1, 5, 0}, {4, 2, 0, 0, 0}, {0, Scheme::kMaxBornWith, 0, 0, 1}, {6, 0, 1, -3, 1}, {12, 0, 0, 0, 0}};
    for (const auto& r : rules) {
        const GAME::SchemeExtraRule& got = s.extraRules[r.kind];
        EXPECT_EQ(got.bornWith, r.bornWith) << r.kind;
        EXPECT_EQ(got.hasOverride, r.hasOverride) << r.kind;
        EXPECT_EQ(got.overrideValue, r.overrideValue) << r.kind;
        EXPECT_EQ(got.forbidden, r.forbidden) << r.kind;
    }
}

TEST(SchemeCells, CellKindAndDensity) {
    Scheme s;
    s.Parse("-R,0,:#:\n-R,1,:::::\n");
    // Outside the area everything is solid, and nothing is drawn for it.
    Orvel::RandomGenerator g(7);
    uint64_t before = g.StateHash();
    for (auto xy : {std::pair<int, int>{-1, 0}, {15, 0}, {0, -1}, {0, 11}, {100, 100}})
        EXPECT_EQ(s.CellKind(xy.first, xy.second, g), FieldKind::Solid);
    EXPECT_EQ(s.CellExtra(-1, 3), ExtraKind::None);
    EXPECT_EQ(s.CellExtra(15, 3), ExtraKind::None);
    // Density 100: bricks stay without a draw.
    EXPECT_EQ(s.CellKind(0, 0, g), FieldKind::Brick);
    EXPECT_EQ(s.CellKind(1, 0, g), FieldKind::Solid);
    EXPECT_EQ(s.CellKind(5, 5, g), FieldKind::Free);
    EXPECT_EQ(g.StateHash(), before);

    s.brickDensity = 0;  // every brick removed, again without a draw
    for (int x = 0; x < 5; ++x) EXPECT_EQ(s.CellKind(x, 1, g), FieldKind::Free);
    EXPECT_EQ(g.StateHash(), before);

    s.brickDensity = 37;  // one draw per brick cell
    Orvel::RandomGenerator twin(7);
    for (int x = 0; x < 5; ++x) {
        FieldKind expected = twin.Next() % 100 < 37 ? FieldKind::Brick : FieldKind::Free;
        EXPECT_EQ(s.CellKind(x, 1, g), expected) << x;
    }
    EXPECT_EQ(s.CellKind(1, 0, g), FieldKind::Solid);  // solid cells draw nothing
    EXPECT_EQ(g.StateHash(), twin.StateHash());
}

// Step by step from the rules, with a generator seeded like the scheme's.
TEST(SchemeExtras, DistributionFollowsTheDrawOrder) {
    Scheme s;
    s.Parse(
        "-R,0,::#:::\n"
        "-R,2,#:\n"
        "-P,1,0,1,2,0\n"    // Flame: exactly 2
        "-P,5,0,1,-4,0\n"   // Punch: 4 in 10
        "-P,7,0,1,0,0\n");  // Spooge: none
    ASSERT_EQ(s.brickCount, 6);
    for (uint32_t seed : {1u, 2u, 12345u, 0xDEADBEEFu}) {
        Orvel::RandomGenerator g(seed), ref(seed);
        s.DistributeExtras(g);

        const int n = 6;
        std::vector<int> slots(n, 13);
        for (int placement = 0; placement < 2; ++placement) {
            int at = static_cast<int>(ref.Next() % n);
            for (int step = 0; step < n; ++step, at = (at + 1) % n) {
                if (slots[at] == 13) {
                    slots[at] = 1;
                    break;
                }
            }
        }
        for (int& v : slots)
            if (v == 13 && (ref.Next() % 2) == 1) v = 255;
        const std::vector<int> plain = {0, 2, 3, 4, 6, 8, 9, 10, 11, 12};  // kinds without an override
        int total = 0;
        for (int k : plain) total += kWeights[k];
        for (int& v : slots) {
            if (v != 13) continue;
            int r = static_cast<int>(ref.Next() % static_cast<uint32_t>(total));
            for (int k : plain) {
                r -= kWeights[k];
                if (r <= 0) {
                    v = k;
                    break;
                }
            }
        }
        for (int& v : slots)
            if (ref.Next() % 10 < 4) v = 5;
        for (int& v : slots)
            if (v == 255) v = 13;

        EXPECT_EQ(BrickExtras(s), slots) << "seed " << seed;
        EXPECT_EQ(g.StateHash(), ref.StateHash()) << "seed " << seed;
        EXPECT_EQ(s.CellExtra(2, 0), ExtraKind::None);  // the solid cell between the bricks
    }
}

TEST(SchemeExtras, ProcessGeneratorAndRepeatability) {
    Scheme s;
    s.Parse("-R,5,:::::::::::::::\n-R,6,:::::::::::::::\n");
    Orvel::RandomGenerator::Instance().Seed(99);
    s.DistributeExtras();
    std::vector<int> first = BrickExtras(s);
    Orvel::RandomGenerator local(99);
    s.DistributeExtras(local);
    EXPECT_EQ(BrickExtras(s), first);
    EXPECT_EQ(local.StateHash(), Orvel::RandomGenerator::Instance().StateHash());
    EXPECT_GT(CountExtras(s), 0);
    EXPECT_LT(CountExtras(s), 30);  // about half the bricks are empty
}

TEST(SchemeExtras, ExactOverridesThatTakeEveryBrick) {
    const struct {
        const char* rule;
        int draws;
    } cases[] = {
        {"-P,3,0,1,3,0\n", 3},  // exactly as many as there are bricks
        {"-P,3,0,1,5,0\n", 5},  // more: the rest is lost, each still draws
        // Absurd counts stop at the most bricks a scheme may count.
        {"-P,3,0,1,2147483647,0\n", Scheme::kMaxBrickCount},
    };
    for (const auto& c : cases) {
        Scheme s;
        s.Parse((std::string("-R,4,:.:.:\n") + c.rule).c_str());
        Orvel::RandomGenerator g(5), ref(5);
        s.DistributeExtras(g);
        EXPECT_EQ(BrickExtras(s), (std::vector<int>{3, 3, 3})) << c.rule;
        // Only the placements drew: no empty-brick and no weighted draws followed.
        for (int i = 0; i < c.draws; ++i) ref.Next();
        EXPECT_EQ(g.StateHash(), ref.StateHash()) << c.rule;
    }
}

TEST(SchemeExtras, AllKindsOverriddenLeavesBricksEmpty) {
    std::string text = "-R,1,::::::::\n";
    for (int k = 0; k < 13; ++k) text += "-P," + std::to_string(k) + ",0,1,0,0\n";
    Scheme s;
    s.Parse(text.c_str());
    Orvel::RandomGenerator g(3), ref(3);
    s.DistributeExtras(g);
    EXPECT_EQ(CountExtras(s), 0);
    for (int i = 0; i < 8; ++i) ref.Next();  // only the empty-brick draw of each slot
    EXPECT_EQ(g.StateHash(), ref.StateHash());

    // With a chance override among them every brick takes that kind; a chance
    // below -10 (even the lowest number there is) acts as -10.
    text += "-P,4,0,1,-2147483648,0\n";
    s.Parse(text.c_str());
    s.DistributeExtras(g);
    EXPECT_EQ(BrickExtras(s), std::vector<int>(8, 4));
}

TEST(SchemeExtras, NoBricksNoDraws) {
    Scheme s;
    s.Parse("-R,0,###\n-P,0,0,1,5,0\n");
    Orvel::RandomGenerator g(1), ref(1);
    s.cells[0].extra = 4;
    s.DistributeExtras(g);
    EXPECT_EQ(CountExtras(s), 0);
    EXPECT_EQ(g.StateHash(), ref.StateHash());
}

TEST(SchemeExtras, RandomExtraDrawOrder) {
    // Each case: which kinds are forbidden, then the expected result and draws
    // taken for the first call, worked out from the reference generator.
    struct Case {
        const char* what;
        uint32_t forbiddenMask;
    };
    const Case cases[] = {
        {"nothing forbidden", 0},
        {"even kinds forbidden", 0x555},
        {"only Gold allowed", 0xfffu & ~(1u << 8)},
        {"everything forbidden", 0xfff},
    };
    for (const Case& c : cases) {
        Scheme s;
        for (int k = 0; k < 12; ++k) s.extraRules[k].forbidden = (c.forbiddenMask >> k) & 1;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            Orvel::RandomGenerator g(seed), ref(seed);
            const ExtraKind got = s.RandomExtra(g);
            uint32_t last = 0;
            int draws = 0;
            do {
                last = ref.Next() % 12;
                ++draws;
            } while (((c.forbiddenMask >> last) & 1) && draws < 50);
            EXPECT_EQ(static_cast<uint32_t>(got), last) << c.what << " seed " << seed;
            EXPECT_EQ(g.StateHash(), ref.StateHash()) << c.what << " seed " << seed;
        }
    }
}

TEST(SchemeExtras, RandomExtraKeepsTheFiftiethDrawWhenAllAreForbidden) {
    Scheme s;
    for (int k = 0; k < 12; ++k) s.extraRules[k].forbidden = 1;
    Orvel::RandomGenerator g(14), ref(14);
    uint32_t fiftieth = 0;
    for (int i = 0; i < 50; ++i) fiftieth = ref.Next() % 12;
    EXPECT_EQ(static_cast<uint32_t>(s.RandomExtra(g)), fiftieth);
    EXPECT_EQ(g.StateHash(), ref.StateHash());
    // A scheme that allows only Gold still gets another kind once in a while.
    for (int k = 0; k < 12; ++k) s.extraRules[k].forbidden = k != 8;
    int notGold = 0;
    for (int i = 0; i < 2000; ++i) notGold += s.RandomExtra(g) != ExtraKind::Gold;
    EXPECT_GT(notGold, 0);
    EXPECT_LT(notGold, 100);
}

TEST(SchemeBinary, RoundTrip) {
    Scheme a;
    a.title = "BASIC: ";
    a.fileName = "BASIC";
    a.Parse("-N,Basic arena\n-B,80\n-R,0,:#:#:\n-R,10,#::::::::::::::\n-S,3,7,8\n-P,2,1,1,-3,1\n-P,12,4,0,0,1\n");
    Orvel::RandomGenerator g(8);
    a.DistributeExtras(g);

    Orvel::ByteMessage d;
    ASSERT_TRUE(a.Write(d));
    EXPECT_EQ(d.Size(), 4u + 330 + 80 + 208 + 8 + 4 + a.title.Length() + 4 + 5);
    d.SetWriting(false);
    Scheme b;
    ASSERT_TRUE(b.Read(d));
    EXPECT_EQ(d.Remaining(), 0u);
    EXPECT_EQ(std::memcmp(a.cells, b.cells, sizeof a.cells), 0);
    EXPECT_EQ(b.brickDensity, 80);
    EXPECT_EQ(b.brickCount, a.brickCount);
    EXPECT_EQ(std::memcmp(a.extraRules, b.extraRules, sizeof a.extraRules), 0);
    EXPECT_EQ(std::memcmp(a.startPositions, b.startPositions, sizeof a.startPositions), 0);
    EXPECT_STREQ(b.title.CStr(), "BASIC: Basic arena");
    EXPECT_STREQ(b.fileName.CStr(), "BASIC");
}

TEST(SchemeBinary, TruncatedDataChangesNothing) {
    Scheme a;
    a.fileName = "X";
    a.Parse("-R,1,:::\n");
    Orvel::ByteMessage full;
    a.Write(full);
    for (uint32_t cut : {1u, 2u, 100u, full.Size() - 5}) {
        Orvel::ByteMessage d;
        d.PutRaw(full.Data() + 4, full.Size() - 4 - cut);
        d.SetWriting(false);
        Scheme b;
        b.fileName = "unchanged";
        EXPECT_FALSE(b.Read(d)) << cut;
        EXPECT_STREQ(b.fileName.CStr(), "unchanged");
        EXPECT_EQ(b.brickCount, 0);
    }
}

TEST(SchemeBinary, DamagedValuesAreBroughtIntoRange) {
    Orvel::ByteMessage d;
    uint8_t cells[330] = {};
    cells[0] = 9;    // no such cell kind
    cells[1] = 200;  // no such extra
    cells[2] = 2;    // a brick
    cells[3] = 4;
    cells[5] = 4;  // an extra under a free cell
    d.PutRaw(cells, sizeof cells);
    for (int i = 0; i < 10; ++i) {
        d.PutInt(i == 0 ? 500 : 1);
        d.PutInt(i == 0 ? -500 : 2);
    }
    for (int k = 0; k < 13; ++k) {
        d.PutInt(k == 0 ? 100000 : 1);
        d.PutInt(0);
        d.PutInt(0);
        d.PutInt(0);
    }
    d.PutInt(300);   // density
    d.PutInt(9999);  // brick count: the sender's, kept
    d.PutString("T", 1);
    d.PutString("F", 1);
    d.SetWriting(false);
    Scheme s;
    ASSERT_TRUE(s.Read(d));
    EXPECT_EQ(KindAt(s, 0, 0), FieldKind::Free);
    EXPECT_EQ(s.CellExtra(0, 0), ExtraKind::None);
    EXPECT_EQ(KindAt(s, 1, 0), FieldKind::Brick);
    EXPECT_EQ(s.CellExtra(1, 0), ExtraKind::Skate);
    EXPECT_EQ(s.CellExtra(2, 0), ExtraKind::None);
    EXPECT_EQ(s.startPositions[0].x, 14);
    EXPECT_EQ(s.startPositions[0].y, 0);
    EXPECT_EQ(s.extraRules[0].bornWith, Scheme::kMaxBornWith);
    EXPECT_EQ(s.brickDensity, 100);
    EXPECT_EQ(s.brickCount, 9999);
}

// The brick count on the wire is the sender's: the extras are drawn modulo it,
// so a machine that recounted would draw differently from a host that counts
// a row given twice twice. Only counts no round start could handle are cut.
TEST(SchemeBinary, TheSendersBrickCountIsKept) {
    const struct {
        int32_t sent, kept;
    } cases[] = {{6, 6},
                 {0, 0},
                 {1, 1},
                 {-5, 0},
                 {Scheme::kMaxBrickCount, Scheme::kMaxBrickCount},
                 {Scheme::kMaxBrickCount + 1, Scheme::kMaxBrickCount},
                 {0x7FFFFFFF, Scheme::kMaxBrickCount}};
    Scheme a;
    a.Parse("-R,4,:::\n-R,4,:::\n");  // here a row given twice counts once
    ASSERT_EQ(a.brickCount, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        a.brickCount = c.sent;
        Orvel::ByteMessage d;
        ASSERT_TRUE(a.Write(d));
        d.SetWriting(false);
        Scheme b;
        ASSERT_TRUE(b.Read(d));
        EXPECT_EQ(b.brickCount, c.kept);
    }
}

TEST(SchemeExtras, AReceivedSchemeDrawsWithTheSendersCount) {
    // Every kind overridden with none: each slot draws once (empty or not), so
    // the draws of a round start count the slots.
    std::string text = "-R,4,:::\n-R,4,:::\n";
    for (int k = 0; k < 13; ++k) text += "-P," + std::to_string(k) + ",0,1,0,0\n";
    Scheme parsed;
    parsed.Parse(text.c_str());
    ASSERT_EQ(parsed.brickCount, 3);
    for (int32_t sent : {6, 3, 1}) {
        SCOPED_TRACE(sent);
        Scheme host = parsed;
        host.brickCount = sent;  // as the host counted
        Orvel::ByteMessage d;
        ASSERT_TRUE(host.Write(d));
        d.SetWriting(false);
        Scheme client;
        ASSERT_TRUE(client.Read(d));
        Orvel::RandomGenerator g(7), ref(7);
        client.DistributeExtras(g);
        for (int i = 0; i < sent; ++i) ref.Next();
        EXPECT_EQ(g.StateHash(), ref.StateHash());
        EXPECT_EQ(CountExtras(client), 0);
    }
    // A count below the bricks hands out only its slots, to the first bricks.
    text += "-P,3,0,1,1,0\n";  // exactly one Kick
    parsed.Parse(text.c_str());
    parsed.brickCount = 1;
    Orvel::RandomGenerator g(7);
    parsed.DistributeExtras(g);
    EXPECT_EQ(BrickExtras(parsed), (std::vector<int>{3, 13, 13}));
}

// Whether a scheme file gave every row and start position an arena needs,
// and what --check-data and a refused match say of one that did not.
TEST(SchemeParse, CompleteOnlyWithAllRowsAndStarts) {
    std::string whole;
    for (int y = 0; y < 11; ++y) whole += "-R," + std::to_string(y) + ",:#:#:#:#:#:#:#:\n";
    for (int s = 0; s < 10; ++s) whole += "-S," + std::to_string(s) + "," + std::to_string(s) + ",0\n";
    const struct {
        const char* what;
        std::string text;
        unsigned rows, starts;
    } cases[] = {
        {"whole", whole, 11, 10},
        {"whole with carriage returns", "-N,x\r\n" + whole, 11, 10},
        {"cut in row 7", whole.substr(0, whole.find("-R,7") + 8), 7, 0},
        {"cut in the start positions", whole.substr(0, whole.find("-S,4")), 11, 4},
        {"empty", "", 0, 0},
        {"garbage", std::string("\x89\x01\xfe-R,zz\n\0\0", 11), 0, 0},
        {"a short row only", "-R,3,#:#\n", 0, 0},
        {"rows out of range", "-R,11,:::::::::::::::\n-R,-1,:::::::::::::::\n-S,10,0,0\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scheme s;
        s.fileName = "CUT";
        s.Parse(c.text.data(), c.text.size());
        EXPECT_EQ(s.RowsRead(), c.rows);
        EXPECT_EQ(s.StartsRead(), c.starts);
        EXPECT_EQ(s.Complete(), c.rows == 11 && c.starts == 10);
        Orvel::StringDynA damage;
        s.DescribeDamage(damage);
        EXPECT_EQ(std::string(damage.CStr()), "SCHEMES/CUT.SCH is truncated or damaged: " + std::to_string(c.rows) +
                                                  " of 11 arena rows and " + std::to_string(c.starts) +
                                                  " of 10 start positions");
    }
    // The binary form holds every cell: a scheme read from it is whole.
    Scheme cut;
    cut.Parse("-R,0,:::::::::::::::\n");
    Orvel::ByteMessage d;
    ASSERT_TRUE(cut.Write(d));
    d.SetWriting(false);
    Scheme received;
    ASSERT_TRUE(received.Read(d));
    EXPECT_TRUE(received.Complete());
}
