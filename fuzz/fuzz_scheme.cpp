// Scheme files and scheme messages come from outside: parse any text, use the
// result the way a round does, and send it through the binary form and back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/ByteMessage.h"
#include "engine/core/RandomGenerator.h"
#include "game/match/Scheme.h"
#include "game/match/Schemes.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// What the rest of the game relies on, whatever the input was. A parsed
// scheme counts its bricks; a received one keeps the sender's count.
void CheckInvariants(const GAME::Scheme& s, bool parsed = true) {
    int bricks = 0;
    for (const GAME::SchemeCell& c : s.cells) {
        Check(c.kind <= 2);
        Check(c.extra <= 13);
        Check(c.extra == 13 || c.kind == 2);
        bricks += c.kind == 2;
    }
    if (parsed)
        Check(bricks == s.brickCount);
    else
        Check(s.brickCount >= 0 && s.brickCount <= GAME::Scheme::kMaxBrickCount);
    Check(s.brickDensity >= 0 && s.brickDensity <= 100);
    for (const GAME::SchemeStart& p : s.startPositions) Check(p.x >= 0 && p.x < 15 && p.y >= 0 && p.y < 11);
    for (const GAME::SchemeExtraRule& r : s.extraRules)
        Check(r.bornWith >= 0 && r.bornWith <= GAME::Scheme::kMaxBornWith);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > GAME::Schemes::kMaxFileSize) return 0;
    GAME::Scheme s;
    s.title = "FUZZ: ";
    s.fileName = "FUZZ";
    Check(s.Parse(reinterpret_cast<const char*>(data), size));
    Orvel::RandomGenerator random(static_cast<uint32_t>(size));
    s.DistributeExtras(random);
    CheckInvariants(s);
    for (int y = -1; y <= 11; ++y) {
        for (int x = -1; x <= 15; ++x) {
            GAME::FieldKind kind = s.CellKind(x, y, random);
            Check(static_cast<int>(kind) >= 0 && static_cast<int>(kind) <= 2);
            Check(static_cast<int>(s.CellExtra(x, y)) <= 13);
        }
    }
    Check(static_cast<int>(s.RandomExtra(random)) < 12);

    Orvel::ByteMessage message;
    Check(s.Write(message));
    message.SetWriting(false);
    GAME::Scheme back;
    Check(back.Read(message));
    Check(message.Remaining() == 0);
    Check(std::memcmp(back.cells, s.cells, sizeof s.cells) == 0);
    Check(std::memcmp(back.extraRules, s.extraRules, sizeof s.extraRules) == 0);
    Check(std::memcmp(back.startPositions, s.startPositions, sizeof s.startPositions) == 0);
    Check(back.brickDensity == s.brickDensity && back.brickCount == s.brickCount);
    Check(back.title == s.title && back.fileName == s.fileName);

    // The same bytes taken as a message from a peer: one scheme, then a list.
    Orvel::ByteMessage raw;
    raw.PutRaw(data, static_cast<uint32_t>(size));
    raw.SetWriting(false);
    GAME::Scheme received;
    if (received.Read(raw)) {
        CheckInvariants(received, false);
        received.DistributeExtras(random);
        CheckInvariants(received, false);
    }
    raw.Rewind();
    GAME::Schemes list;
    list.ReadAll(raw);
    Check(list.Count() <= GAME::Schemes::kMaxSchemes);
    for (uint32_t i = 0; i < list.Count(); ++i) CheckInvariants(*list.Get(i), false);
    return 0;
}
