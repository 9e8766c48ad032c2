// A client's match stream on its own: round starts and frames in order, the
// counts the host's flow control hears, and bodies cut short.
#include <gtest/gtest.h>

#include <vector>

#include "engine/net/NetworkData.h"
#include "game/net/NetworkFrameStream.h"

namespace {

using GAME::NetworkFrameStream;
using GAME::ProfileInput;

// A message body to read: the values given, nothing more.
class Body {
public:
    explicit Body(const std::vector<int32_t>& ints, const std::vector<uint8_t>& tail = {}) {
        for (int32_t v : ints) data.PutInt(v);
        for (uint8_t b : tail) data.PutByte(b);
        data.WriteHeader();
        data.Rewind();
        data.SetWriting(false);
    }
    Orvel::NetworkData data;
};

// A whole frame: step, then bits and verticalLast for each slot (bits = base + slot).
void PutFrame(Orvel::NetworkData& d, int32_t step, int32_t base) {
    d.PutInt(step);
    for (int i = 0; i < NetworkFrameStream::kSlots; ++i) {
        d.PutInt(base + i);
        d.PutByte(static_cast<uint8_t>(i & 1));
    }
}

bool ReadFrame(NetworkFrameStream& s, int32_t step, int32_t base, bool paused = false) {
    Orvel::NetworkData d;
    PutFrame(d, step, base);
    d.WriteHeader();
    d.Rewind();
    d.SetWriting(false);
    return s.ReadFrame(d, paused);
}

bool ReadStart(NetworkFrameStream& s, int32_t seed) {
    Body b({seed});
    return s.ReadRoundStart(b.data);
}

TEST(FrameStream, FramesAndRoundStartsComeOutInOrder) {
    NetworkFrameStream s;
    ASSERT_TRUE(ReadFrame(s, 100, 0));  // before any round start: stale
    ASSERT_TRUE(ReadStart(s, 42));
    ASSERT_TRUE(ReadFrame(s, 200, 10));
    ASSERT_TRUE(ReadFrame(s, 300, 20));
    ASSERT_TRUE(ReadStart(s, 43));
    EXPECT_EQ(s.Size(), 5u);
    EXPECT_EQ(s.PlayableFrames(), 1u);

    Orvel::Fixed step;
    ProfileInput in[NetworkFrameStream::kSlots];
    // A round start is taken only through TakeRoundStart, which drops what stands before it.
    int32_t seed = 0;
    ASSERT_TRUE(s.TakeRoundStart(seed));
    EXPECT_EQ(seed, 42);
    EXPECT_EQ(s.FramesTaken(), 1u);
    ASSERT_TRUE(s.NextFrame(step, in));
    EXPECT_EQ(step.Raw(), 200);
    EXPECT_EQ(in[3].bits, 13);
    EXPECT_EQ(in[3].verticalLast, 1);
    ASSERT_TRUE(s.NextFrame(step, in));
    EXPECT_EQ(step.Raw(), 300);
    EXPECT_FALSE(s.NextFrame(step, in));  // the next round start stays
    EXPECT_EQ(s.Size(), 1u);
    ASSERT_TRUE(s.TakeRoundStart(seed));
    EXPECT_EQ(seed, 43);
    EXPECT_FALSE(s.TakeRoundStart(seed));
    EXPECT_EQ(s.FramesReceived(), 3u);
    EXPECT_EQ(s.FramesTaken(), 3u);
}

TEST(FrameStream, DroppingStaleFramesStopsAtARoundStart) {
    NetworkFrameStream s;
    ReadFrame(s, 1, 0);
    ReadFrame(s, 2, 0);
    ReadStart(s, 7);
    ReadFrame(s, 3, 0);
    s.DropStaleFrames();
    EXPECT_EQ(s.Size(), 2u);
    EXPECT_EQ(s.FramesTaken(), 2u);
    s.DropStaleFrames();
    EXPECT_EQ(s.Size(), 2u);
}

// A paused session simulates nothing the host sends meanwhile, yet the host
// hears the frames as taken (its flow control must not wait for them).
TEST(FrameStream, FramesWhilePausedAreCountedNotQueued) {
    NetworkFrameStream s;
    ReadStart(s, 1);
    ASSERT_TRUE(ReadFrame(s, 500, 0, true));
    ASSERT_TRUE(ReadFrame(s, 600, 0, true));
    EXPECT_EQ(s.Size(), 1u);
    EXPECT_EQ(s.FramesReceived(), 2u);
    EXPECT_EQ(s.FramesTaken(), 2u);
    EXPECT_EQ(s.LastStep().Raw(), 600);
}

// Values that did not arrive keep the last ones, as every peer reads them.
TEST(FrameStream, BodiesCutShortKeepTheLastValues) {
    NetworkFrameStream s;
    ReadStart(s, 9);
    ReadFrame(s, 1000, 50);
    {
        Body shortStart(std::vector<int32_t>{});
        ASSERT_TRUE(s.ReadRoundStart(shortStart.data));
    }
    {
        // The step and slot 0's bits arrive; everything after is the last frame's.
        Body shortFrame({2000, 77});
        ASSERT_TRUE(s.ReadFrame(shortFrame.data, false));
    }
    int32_t seed = 0;
    Orvel::Fixed step;
    ProfileInput in[NetworkFrameStream::kSlots];
    ASSERT_TRUE(s.TakeRoundStart(seed));
    EXPECT_EQ(seed, 9);
    ASSERT_TRUE(s.NextFrame(step, in));
    ASSERT_TRUE(s.TakeRoundStart(seed));
    EXPECT_EQ(seed, 9);
    ASSERT_TRUE(s.NextFrame(step, in));
    EXPECT_EQ(step.Raw(), 2000);
    EXPECT_EQ(in[0].bits, 77);
    EXPECT_EQ(in[0].verticalLast, 0);
    EXPECT_EQ(in[9].bits, 59);
    EXPECT_EQ(in[9].verticalLast, 1);
}

TEST(FrameStream, AFullStreamTakesNothingMoreAndResetEmptiesIt) {
    NetworkFrameStream s;
    ReadStart(s, 1);
    while (s.Size() < NetworkFrameStream::kMaxQueued) ASSERT_TRUE(ReadFrame(s, 1, 0));
    const uint32_t received = s.FramesReceived();
    EXPECT_FALSE(ReadFrame(s, 1, 0));
    EXPECT_FALSE(ReadStart(s, 2));
    EXPECT_EQ(s.FramesReceived(), received);
    EXPECT_EQ(s.Size(), NetworkFrameStream::kMaxQueued);
    s.Reset();
    EXPECT_TRUE(s.Empty());
    EXPECT_EQ(s.FramesReceived(), 0u);
    EXPECT_EQ(s.FramesTaken(), 0u);
    EXPECT_EQ(s.LastStep().Raw(), 0);
}

}  // namespace
