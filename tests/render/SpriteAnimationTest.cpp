// Sprite-animation files and the player key: reading (both loop chunk kinds,
// unknown chunks, refusals), the time rules of loops (repeat, ping-pong, end
// with a next loop), the key search, and drawing a key through the registry's
// texture on a real GL context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GLTestContext.h"
#include "engine/core/BlockCompression.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Resources.h"
#include "engine/render/PngCodec.h"
#include "engine/render/RenderResources.h"
#include "engine/render/SpriteAnimation.h"

namespace {

using Orvel::SpriteAnimation;
using Orvel::SpriteAnimationKey;
using Orvel::SpriteAnimationWriter;
using Key = SpriteAnimation::Key;
using LoopSpec = SpriteAnimationWriter::LoopSpec;

// Gives the key the full texture rectangle, 0 to 1 in u and v, whatever quad it is given.
Key MakeKey(float duration, float x0 = 0, float y0 = 0, float x1 = 1, float y1 = 1) {
    Key k;
    k.duration = duration;
    k.x0 = x0, k.y0 = y0, k.x1 = x1, k.y1 = y1;
    k.u0 = 0, k.v0 = 0, k.u1 = 1, k.v1 = 1;
    return k;
}

// Key i gets x0 = i while its other corners keep their defaults, so a test can tell the current
// key by reading x0.
LoopSpec MakeLoop(uint32_t flags, std::vector<float> durations, uint16_t next = SpriteAnimation::kNoNextLoop) {
    LoopSpec loop;
    loop.flags = flags;
    loop.nextLoop = next;
    for (size_t i = 0; i < durations.size(); ++i) loop.keys.push_back(MakeKey(durations[i], float(i)));
    return loop;
}

// An animation made from loops (written with next-loop links), held by the test.
Orvel::SmartPointer<SpriteAnimation> Make(const std::vector<LoopSpec>& loops) {
    SpriteAnimationWriter w;
    // true selects the chunk kind that carries next-loop links, so the next values given to
    // MakeLoop reach the file.
    w.AddLoops(loops, true);
    const std::vector<uint8_t> file = w.File();
    SpriteAnimation* a = new SpriteAnimation;
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value; a failed load still returns the animation.
    EXPECT_TRUE(a->Load(file.data(), file.size()));
    // The smart pointer is made before Release, so the object is already held when the reference
    // from new is dropped.
    Orvel::SmartPointer<SpriteAnimation> held(a);
    a->Release();
    return held;
}

// Writes v least significant byte first: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// memcpy copies the float's bit pattern into the integer without casting pointers between the two
// types.
void PutFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

// ---- time rules -------------------------------------------------------

TEST(SpriteAnimationKeyTest, RepeatingLoopWrapsOnceAndShowsItsKey) {
    // Four keys of 0.1 make a loop of 0.4. Advancing 0.45 wraps once to 0.05, inside key 0, and a
    // repeating loop reports no end.
    auto anim = Make({MakeLoop(SpriteAnimation::kRepeat, {0.1f, 0.1f, 0.1f, 0.1f})});
    SpriteAnimationKey key;
    key.SetAnimation(anim.Get());
    key.SetLoop(0);
    EXPECT_FALSE(key.Advance(0.45f));
    EXPECT_NEAR(key.time, 0.05f, 1e-5f);
    Key k;
    ASSERT_TRUE(key.CurrentKey(k));
    EXPECT_EQ(k.x0, 0.0f);  // key 0
    EXPECT_FALSE(key.backwards);
}

TEST(SpriteAnimationKeyTest, PingPongTurnsAtBothEnds) {
    // Two keys of 0.5 make a loop of 1.0. A step of 1.25 reaches the end, turns and runs 0.25 back
    // to 0.75, moving backwards. A step of 1.0 then runs 0.75 down to 0, turns and runs 0.25
    // forward.
    auto anim = Make({MakeLoop(SpriteAnimation::kPingPong | SpriteAnimation::kRepeat, {0.5f, 0.5f})});
    SpriteAnimationKey key;
    key.SetAnimation(anim.Get());
    key.SetLoop(0);
    EXPECT_FALSE(key.Advance(1.25f));
    EXPECT_NEAR(key.time, 0.75f, 1e-5f);
    EXPECT_TRUE(key.backwards);
    EXPECT_FALSE(key.Advance(1.0f));
    EXPECT_NEAR(key.time, 0.25f, 1e-5f);
    EXPECT_FALSE(key.backwards);
}

TEST(SpriteAnimationKeyTest, EndedLoopSwitchesToItsNextLoopOnce) {
    // Loop 0 lasts 0.4 and names loop 2 as its next loop, passing over loop 1.
    auto anim = Make({MakeLoop(0, {0.2f, 0.2f}, 2), MakeLoop(SpriteAnimation::kRepeat, {1.0f}),
                      MakeLoop(SpriteAnimation::kRepeat, {0.3f, 0.3f})});
    SpriteAnimationKey key;
    key.SetAnimation(anim.Get());
    key.SetLoop(0);
    EXPECT_FALSE(key.Advance(0.3f));
    // 0.3 + 0.2 passes the end at 0.4, so Advance reports it, switches to loop 2 and starts at 0
    // rather than carrying the 0.1 of overshoot.
    EXPECT_TRUE(key.Advance(0.2f));
    EXPECT_EQ(key.loopIndex, 2u);
    EXPECT_EQ(key.time, 0.0f);
    EXPECT_FALSE(key.Advance(0.1f));
    // 0.1 + 0.6 = 0.7 passes loop 2's length of 0.6, but a repeating loop wraps and reports no
    // end.
    EXPECT_FALSE(key.Advance(0.6f));  // loop 2 repeats
}

TEST(SpriteAnimationKeyTest, LoopNamingItselfStaysAtItsEnd) {
    // A loop that does not repeat and names itself as next does not restart: each later Advance
    // reports the end, and the last key stays current.
    auto anim = Make({MakeLoop(0, {0.2f, 0.2f}, 0)});
    SpriteAnimationKey key;
    key.SetAnimation(anim.Get());
    key.SetLoop(0);
    EXPECT_TRUE(key.Advance(0.5f));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(key.Advance(0.1f));
    Key k;
    ASSERT_TRUE(key.CurrentKey(k));
    EXPECT_EQ(k.x0, 1.0f);  // the last key
}

TEST(SpriteAnimationKeyTest, EndedLoopWithoutNextKeepsReturningTrue) {
    auto anim = Make({MakeLoop(0, {0.2f})});
    SpriteAnimationKey key;
    key.SetAnimation(anim.Get());
    key.SetLoop(0);
    EXPECT_FALSE(key.Advance(0.1f));
    // Two steps of 0.1 land exactly on the single key's end of 0.2, and reaching the end exactly
    // already counts as ended.
    EXPECT_TRUE(key.Advance(0.1f));
    EXPECT_TRUE(key.Advance(0.1f));
    EXPECT_EQ(key.loopIndex, 0u);
}

TEST(SpriteAnimationKeyTest, SetLoopRestartsOnlyOnChangeOrFirstCall) {
    auto anim = Make({MakeLoop(SpriteAnimation::kRepeat, {1.0f}), MakeLoop(SpriteAnimation::kRepeat, {1.0f}),
                      MakeLoop(SpriteAnimation::kRepeat, {1.0f})});
    SpriteAnimationKey key;
    key.SetAnimation(anim.Get());
    EXPECT_TRUE(key.restartPending);  // SetAnimation leaves it
    // Advancing before any SetLoop runs the time up to 0.4, and the first SetLoop clears it.
    key.Advance(0.4f);
    key.SetLoop(0);  // first call restarts though the index is the same
    EXPECT_FALSE(key.restartPending);
    EXPECT_EQ(key.time, 0.0f);
    key.Advance(0.4f);
    key.SetLoop(0);
    // The same index again does not restart the loop, so time keeps the 0.4 it reached.
    EXPECT_NEAR(key.time, 0.4f, 1e-6f);
    key.SetLoop(7);  // beyond the three loops
    // Past the last loop, loop 0 stays selected and its time goes back to 0.
    EXPECT_EQ(key.loopIndex, 0u);
    EXPECT_EQ(key.time, 0.0f);

    // SetLoopAndAdvance advances only when it changes the loop.
    key.SetLoopAndAdvance(1, 0.25f);
    EXPECT_EQ(key.loopIndex, 1u);
    EXPECT_NEAR(key.time, 0.25f, 1e-6f);
    // The loop is unchanged, so there is neither a restart nor a step, and time stays at 0.25.
    key.SetLoopAndAdvance(1, 0.25f);
    EXPECT_NEAR(key.time, 0.25f, 1e-6f);
}

TEST(SpriteAnimationKeyTest, AnimationWithoutLoopsIsDroppedAndNothingIsShown) {
    SpriteAnimationWriter w;
    // An empty loop list still gives a file that loads, but a key refuses an animation that has no
    // loops.
    w.AddLoops({}, false);
    const std::vector<uint8_t> file = w.File();
    Orvel::SmartPointer<SpriteAnimation> empty(new SpriteAnimation);
    empty->Release();
    ASSERT_TRUE(empty->Load(file.data(), file.size()));
    SpriteAnimationKey key;
    key.SetAnimation(empty.Get());
    EXPECT_EQ(key.Animation(), nullptr);
    EXPECT_FALSE(key.Advance(1.0f));
    Key k;
    EXPECT_FALSE(key.CurrentKey(k));
}

TEST(SpriteAnimationKeyTest, KeySearchByTime) {
    // Unequal keys 0.1, 0.3, 0.2: key i covers (sum before, sum up to i].
    auto anim = Make({MakeLoop(SpriteAnimation::kRepeat, {0.1f, 0.3f, 0.2f}),
                      MakeLoop(SpriteAnimation::kRepeat, {0.25f, 0.25f, 0.25f, 0.25f})});
    const SpriteAnimation::Loop* unequal = anim->LoopAt(0);
    const SpriteAnimation::Loop* equal = anim->LoopAt(1);
    ASSERT_TRUE(unequal && equal);
    EXPECT_NEAR(unequal->duration, 0.6f, 1e-6f);
    // The loop with keys of different lengths lacks kEqualKeys; the loop of four keys of 0.25 has
    // it.
    EXPECT_EQ(unequal->flags & SpriteAnimation::kEqualKeys, 0u);
    EXPECT_NE(equal->flags & SpriteAnimation::kEqualKeys, 0u);
    // Unequal loop: 0.1 is the end of key 0, so key 0; 0.15 falls in key 1, which runs to 0.4;
    // 0.45 falls in key 2, which runs to 0.6; later times stay on key 2. Equal loop: 0.26 falls in
    // key 1, 1.0 stays on key 3, and -0.5 stays on key 0.
    const struct {
        const SpriteAnimation::Loop* loop;
        float t;
        uint32_t index;
    } cases[] = {{unequal, 0.0f, 0}, {unequal, 0.1f, 0}, {unequal, 0.15f, 1}, {unequal, 0.45f, 2},
                 {unequal, 0.6f, 2}, {unequal, 9.0f, 2}, {equal, 0.0f, 0},    {equal, 0.26f, 1},
                 {equal, 0.99f, 3},  {equal, 1.0f, 3},   {equal, -0.5f, 0}};
    for (const auto& c : cases) EXPECT_EQ(Orvel::SpriteAnimationKeyIndex(*c.loop, c.t), c.index) << c.t;
}

// ---- reading ------------------------------------------------------------

TEST(SpriteAnimationFileTest, WrongMagicIsRefusedAndUnknownChunksAreSkipped) {
    SpriteAnimationWriter w;
    // An unknown chunk kind 9 comes before the loops and an empty chunk of kind 200 after them;
    // Load passes over both.
    w.AddChunk(9, {1, 2, 3, 4, 5, 6, 7});
    w.AddLoops({MakeLoop(SpriteAnimation::kRepeat, {0.1f, 0.2f})}, false);
    w.AddChunk(200, {});
    SpriteAnimation a;
    // File takes the header's magic value as an argument; the file written with this one is
    // refused.
    const std::vector<uint8_t> wrong = w.File(0xEB2476B9u);
    EXPECT_FALSE(a.Load(wrong.data(), wrong.size()));
    // A refused first load leaves the animation without loops.
    EXPECT_EQ(a.LoopCount(), 0u);
    const std::vector<uint8_t> right = w.File();
    ASSERT_TRUE(a.Load(right.data(), right.size()));
    ASSERT_EQ(a.LoopCount(), 1u);
    EXPECT_EQ(a.LoopAt(0)->keyCount, 2u);
    EXPECT_NEAR(a.LoopAt(0)->duration, 0.3f, 1e-6f);  // the stored 0 is replaced
    EXPECT_EQ(a.LoopAt(0)->nextLoop, SpriteAnimation::kNoNextLoop);
}

TEST(SpriteAnimationFileTest, LinkedLoopsStoreTheQuadUpwards) {
    // Written by hand: one loop, next loop 4, the key (0.1, 0, 10, 20, -5, u0..v1).
    std::vector<uint8_t> data;
    // Loop count 1; then for the loop: key count 1, stored duration 0, flags, a two-byte next loop
    // index of 4 (low byte first), and nine floats per key.
    PutU32(data, 1);
    PutU32(data, 1);
    PutFloat(data, 0.0f);
    PutU32(data, SpriteAnimation::kRepeat);
    data.push_back(4), data.push_back(0);
    for (float f : {0.1f, 0.0f, 10.0f, 20.0f, -5.0f, 0.25f, 0.5f, 0.75f, 1.0f}) PutFloat(data, f);
    SpriteAnimationWriter w;
    w.AddChunk(1, data);
    const std::vector<uint8_t> file = w.File();
    SpriteAnimation a;
    ASSERT_TRUE(a.Load(file.data(), file.size()));
    ASSERT_EQ(a.LoopCount(), 1u);
    const Key& k = a.LoopAt(0)->keys[0];
    EXPECT_FLOAT_EQ(k.duration, 0.1f);
    EXPECT_EQ(k.x0, 0.0f);
    // The stored quad 0, 10, 20, -5 reads back as x0 0, y0 5, x1 20, y1 -10: x passes through,
    // while the two y values come back negated and swapped.
    EXPECT_EQ(k.y0, 5.0f);
    EXPECT_EQ(k.x1, 20.0f);
    EXPECT_EQ(k.y1, -10.0f);
    EXPECT_EQ(k.u0, 0.25f);
    EXPECT_EQ(k.v1, 1.0f);
    EXPECT_EQ(a.LoopAt(0)->nextLoop, 4);

    // The writer's round trip keeps every value in both chunk kinds.
    for (bool links : {false, true}) {
        LoopSpec loop = MakeLoop(SpriteAnimation::kPingPong, {0.1f, 0.2f}, links ? 1 : SpriteAnimation::kNoNextLoop);
        loop.keys[1] = MakeKey(0.2f, -3, -4, 5, 6);
        SpriteAnimationWriter again;
        again.AddLoops({loop}, links);
        const std::vector<uint8_t> bytes = again.File();
        SpriteAnimation b;
        ASSERT_TRUE(b.Load(bytes.data(), bytes.size()));
        const Key& k1 = b.LoopAt(0)->keys[1];
        EXPECT_EQ(k1.x0, -3.0f);
        EXPECT_EQ(k1.y0, -4.0f);
        EXPECT_EQ(k1.x1, 5.0f);
        EXPECT_EQ(k1.y1, 6.0f);
        EXPECT_EQ(b.LoopAt(0)->nextLoop, loop.nextLoop);
    }
}

TEST(SpriteAnimationFileTest, LaterLoopChunkReplacesEarlierOne) {
    SpriteAnimationWriter w;
    // A three-loop chunk is followed by a one-loop chunk; only the later one is kept, with no
    // merging.
    w.AddLoops({MakeLoop(0, {1}), MakeLoop(0, {1}), MakeLoop(0, {1})}, false);
    w.AddLoops({MakeLoop(SpriteAnimation::kRepeat, {0.5f, 0.5f, 0.5f})}, true);
    const std::vector<uint8_t> file = w.File();
    SpriteAnimation a;
    ASSERT_TRUE(a.Load(file.data(), file.size()));
    ASSERT_EQ(a.LoopCount(), 1u);
    EXPECT_EQ(a.LoopAt(0)->keyCount, 3u);
}

TEST(SpriteAnimationFileTest, DamagedFilesAreRefusedAndKeepWhatWasLoaded) {
    SpriteAnimationWriter good;
    good.AddLoops({MakeLoop(SpriteAnimation::kRepeat, {0.1f, 0.1f})}, false);
    const std::vector<uint8_t> content = good.Content();

    // Packs a content vector with CompressBlock, so damaged content can be handed to Load.
    auto block = [](const std::vector<uint8_t>& c) {
        std::vector<uint8_t> out;
        Orvel::CompressBlock(c.data(), static_cast<uint32_t>(c.size()), out);
        return out;
    };
    // Overwrites four bytes at a given offset of a copy, low byte first. The case names show that
    // offset 4 holds the range length and offset 9 a chunk length.
    auto patchU32 = [](std::vector<uint8_t> c, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) c[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return c;
    };
    std::vector<uint8_t> hugeLoops, hugeKeys;
    // A loop count far beyond what a four-byte chunk can hold.
    PutU32(hugeLoops, 0x7FFFFFFF);
    // One loop that claims 0x00FFFFFF keys, with no key bytes after its flags.
    PutU32(hugeKeys, 1), PutU32(hugeKeys, 0x00FFFFFF), PutFloat(hugeKeys, 0), PutU32(hugeKeys, 0);
    SpriteAnimationWriter manyLoops, manyKeys;
    manyLoops.AddChunk(0, hugeLoops);
    manyKeys.AddChunk(0, hugeKeys);

    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"nothing", {}},
        {"header only", {0, 0, 0, 4, 0, 0, 0}},
        {"content cut short", block(std::vector<uint8_t>(content.begin(), content.end() - 3))},
        {"range beyond the content", block(patchU32(content, 4, 4096))},
        {"range shorter than its length field", block(patchU32(content, 4, 2))},
        {"chunk beyond the range", block(patchU32(content, 9, 4096))},
        {"chunk shorter than its length field", block(patchU32(content, 9, 3))},
        {"loop count beyond the chunk", manyLoops.File()},
        {"key count beyond the chunk", manyKeys.File()},
    };
    SpriteAnimation a;
    // A good file is loaded first, so each refusal can be checked to leave its single loop of two
    // keys in place.
    const std::vector<uint8_t> file = good.File();
    ASSERT_TRUE(a.Load(file.data(), file.size()));
    for (const auto& c : cases) {
        EXPECT_FALSE(a.Load(c.file.data(), c.file.size())) << c.what;
        ASSERT_EQ(a.LoopCount(), 1u) << c.what;
        EXPECT_EQ(a.LoopAt(0)->keyCount, 2u) << c.what;
    }
}

TEST(SpriteAnimationFileTest, NonNumbersReadAsZero) {
    std::vector<uint8_t> data;
    PutU32(data, 1);
    // One loop of two keys, with stored duration 0 and flags; chunk kind 0 has no next-loop bytes.
    PutU32(data, 2), PutFloat(data, 0), PutU32(data, SpriteAnimation::kRepeat);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 9; ++i) PutFloat(data, k == 0 && i == 0 ? -1.0f : (i == 0 ? NAN : INFINITY));
    SpriteAnimationWriter w;
    w.AddChunk(0, data);
    const std::vector<uint8_t> file = w.File();
    SpriteAnimation a;
    ASSERT_TRUE(a.Load(file.data(), file.size()));
    const SpriteAnimation::Loop* loop = a.LoopAt(0);
    EXPECT_EQ(loop->duration, 0.0f);
    EXPECT_EQ(loop->keys[0].duration, 0.0f);  // negative durations count as 0
    EXPECT_EQ(loop->keys[1].x0, 0.0f);
    SpriteAnimationKey key;
    key.SetAnimation(&a);
    key.SetLoop(0);
    // On this zero-length loop no step ends the loop, whether the step is zero, negative, NaN or
    // infinite, and the time stays finite.
    for (float dt : {0.0f, 1.0f, -1.0f, NAN, INFINITY}) EXPECT_FALSE(key.Advance(dt));
    Key k;
    EXPECT_TRUE(key.CurrentKey(k));
    EXPECT_TRUE(std::isfinite(key.time));
    key.SetAnimation(nullptr);  // the stack animation must not be released by the key
}

// The demo animation the program ships: a bomb that breathes and jolts.
TEST(SpriteAnimationFileTest, DemoBombAnimationReads) {
    std::vector<uint8_t> bytes;
    // The source-directory macro is joined to the path by string literal concatenation.
    ASSERT_TRUE(Orvel::ReadFilePath(DETONAUT_SOURCE_DIR "/res/sprites_anim/bomb_pulse.sanim", bytes));
    SpriteAnimation a;
    ASSERT_TRUE(a.Load(bytes.data(), bytes.size()));
    ASSERT_EQ(a.LoopCount(), 2u);
    EXPECT_EQ(a.LoopAt(0)->flags & 3u, 3u);
    EXPECT_EQ(a.LoopAt(1)->nextLoop, 0);
    EXPECT_TRUE(a.HasTextureName());
    EXPECT_EQ(a.TextureId(), Orvel::HashName("sprites/BOMB00"));

    // The jolt plays once and hands over to the breathing loop.
    SpriteAnimationKey key;
    key.SetAnimation(&a);
    key.SetLoop(1);
    int ends = 0;
    // Forty steps of 1/60 cover about 0.67 s. Exactly one step reports an end, the one where loop
    // 1 hands over, and loop 0 reports none in the steps that remain.
    for (int i = 0; i < 40; ++i) ends += key.Advance(1.0f / 60.0f) ? 1 : 0;
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(key.loopIndex, 0u);
    key.SetAnimation(nullptr);
}

// ---- drawing through the registry's texture ------------------------------

class SpriteAnimationDrawTest : public rendertest::RenderTest {};

TEST_F(SpriteAnimationDrawTest, DrawsTheKeysRectangleOfTheNamedTexture) {
    Orvel::RegisterRenderResourceKinds();
    // A 2 x 1 picture: red on the left, green on the right.
    const uint8_t pixels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    std::vector<uint8_t> png;
    ASSERT_TRUE(Orvel::EncodePngRgba(pixels, 2, 1, 6, png));
    // The picture becomes a real file under XDG_DATA_HOME, and the registry is given its path.
    const std::string path = std::string(std::getenv("XDG_DATA_HOME")) + "/anim_pic.png";
    ASSERT_TRUE(Orvel::CreateFolderFor(path.c_str()));
    ASSERT_TRUE(Orvel::WriteFileAtomic(path.c_str(), png.data(), png.size()));
    ASSERT_NE(Orvel::Resources::Instance().Register("anim_pic_test", path.c_str(), Orvel::ResourceTexture), nullptr);

    // Loop 0: two keys, each a 40 x 40 quad from one half of the picture.
    LoopSpec loop;
    loop.flags = SpriteAnimation::kRepeat;
    // Each quad runs from -20 to 20 on both axes, so it is 40 units wide and centred on the draw
    // position.
    Key left = MakeKey(0.5f, -20, -20, 20, 20), right = left;
    left.u0 = 0.0f, left.u1 = 0.5f;
    right.u0 = 0.5f, right.u1 = 1.0f;
    loop.keys = {left, right};
    SpriteAnimationWriter w;
    w.AddLoops({loop}, false);
    w.AddTexture("anim_pic_test.png");  // animation files name textures whole: no such entry
    SpriteAnimationWriter named;
    named.AddLoops({loop}, false);
    named.AddTexture("anim_pic_test");
    const std::vector<uint8_t> file = named.File();
    SpriteAnimation* a = new SpriteAnimation;
    ASSERT_TRUE(a->Load(file.data(), file.size()));
    // The name registered above gives the animation a texture at load time.
    ASSERT_NE(a->GetTexture(), nullptr);

    // A name that the registry does not know loads, and draws nothing.
    const std::vector<uint8_t> unknown = w.File();
    SpriteAnimation b;
    ASSERT_TRUE(b.Load(unknown.data(), unknown.size()));
    EXPECT_EQ(b.GetTexture(), nullptr);

    SpriteAnimationKey key;
    key.SetAnimation(a);
    // The key has taken the animation before this Release, and from here it keeps the animation
    // alive.
    a->Release();
    key.SetLoop(0);
    Orvel::RAL::Enable(Orvel::CapBlend);
    Orvel::RAL::SetBlend(Orvel::BlendSrcAlpha, Orvel::BlendOneMinusSrcAlpha);
    const float white[4] = {1, 1, 1, 1};
    // At scale 1 the left key draws a 40 x 40 red quad around (64, 64).
    ASSERT_TRUE(key.Draw(64.0f, 64.0f, 1.0f, 1.0f, white));
    // A step of 0.6 passes the first key of 0.5, so the green right key is current.
    key.Advance(0.6f);
    // Scale 1.5 makes the quad 60 wide around x 160, from 130 to 190.
    ASSERT_TRUE(key.Draw(160.0f, 64.0f, 1.5f, 1.5f, white));
    // Pixels are read only after the flush, which pushes out the batched quads.
    Orvel::RAL::FlushBatch();
    // Bilinear filtering mixes a little of the other half in near the middle.
    auto near = [this](int x, int y, uint32_t want) {
        const uint32_t got = gl->PixelAtTop(x, y);
        for (int shift = 8; shift < 32; shift += 8) {
            const int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
            if (a - b > 12 || b - a > 12) return testing::AssertionFailure() << std::hex << got << " at " << x;
        }
        return testing::AssertionSuccess();
    };
    EXPECT_TRUE(near(64, 64, rendertest::Rgba(255, 0, 0, 255)));
    EXPECT_TRUE(near(160, 64, rendertest::Rgba(0, 255, 0, 255)));
    EXPECT_TRUE(near(187, 64, rendertest::Rgba(0, 255, 0, 255)));  // scaled 1.5: 30 pixels each side
    // 193 lies past the right edge at 190, so it shows the background.
    EXPECT_TRUE(near(193, 64, rendertest::Rgba(0, 0, 0, 255)));
    // 100 lies between the first quad (44 to 84) and the second (130 to 190).
    EXPECT_TRUE(near(100, 64, rendertest::Rgba(0, 0, 0, 255)));
}

}  // namespace
