// The program's own menu effects from the synthesiser: short, clear of
// clipping, starting and ending in silence (no click when they start or
// are cut off by their end), and loadable as sound effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/SoundDecode.h"
#include "tools/make_music/OggWriter.h"
#include "tools/make_music/Synth.h"

namespace {

TEST(MenuSounds, ShortCleanAndLoadable) {
    const std::vector<Music::Track>& sounds = Music::MenuSounds();
    ASSERT_EQ(sounds.size(), 2u);
    struct Expect {
        const char* file;
        double seconds;
    };
    const Expect expected[] = {{"menu_move.ogg", 0.3}, {"menu_exit.ogg", 0.5}};
    for (size_t n = 0; n < sounds.size(); ++n) {
        const Music::Track& t = sounds[n];
        SCOPED_TRACE(t.file);
        EXPECT_EQ(t.file, expected[n].file);
        std::vector<int16_t> s;
        std::string error;
        ASSERT_TRUE(Music::Render(t, s, error)) << error;
        const size_t frames = s.size() / 2;
        EXPECT_NEAR(double(frames) / Music::kSampleRate, expected[n].seconds, 0.005);
        int peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 3000) << "audible";
        EXPECT_LT(peak, 24000) << "well clear of full scale";
        // It starts from silence, and its last 10 ms are quiet: nothing
        // rings over the end.
        const size_t edge = Music::kSampleRate / 100;
        int tail = 0;
        for (size_t i = 0; i < edge * 2; ++i) tail = std::max(tail, std::abs(int(s[s.size() - 1 - i])));
        EXPECT_LT(std::abs(int(s[0])) + std::abs(int(s[1])), peak / 50) << "starts from silence";
        EXPECT_LT(tail, peak / 50) << "ends in silence";

        std::vector<unsigned char> ogg;
        ASSERT_TRUE(Music::EncodeOgg(s, Music::kSampleRate, 0.5f, ogg, error)) << error;
        Orvel::SoundSamples decoded;
        ASSERT_TRUE(Orvel::DecodeOggSound(ogg.data(), ogg.size(), decoded));
        EXPECT_EQ(decoded.channels, 2);
        EXPECT_EQ(decoded.rate, Music::kSampleRate);
        EXPECT_EQ(decoded.size / 4, frames);
    }
}

}  // namespace
