// The menus on a wide window, in both settings of "Stretch picture": the
// game's main menu as the display shows it keeps its own aspect (the round
// bomb of the logo stays round) and the backdrop fills the sides. Needs an X
// display (each test of this program gets its own, 1280 x 1024) and
// ImageMagick's import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/GameProcess.h"
#include "host/ProgramTestSupport.h"

namespace {

using program_test::Game;
using program_test::LogLine;
using program_test::Picture;
using program_test::ReadPng;

// The logo's bomb is dark blue: blue well above red and green, and not light.
bool BombBlue(const uint8_t* p) { return p[2] >= p[0] + 12 && p[2] >= p[1] + 8 && p[2] < 140; }

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    size_t pixels = 0;
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
};

// The largest patch of bomb blue (its pixels joined side by side): the logo's
// bomb, far larger than anything blue in the dimmed backdrop.
Box LargestBombPatch(const Picture& pic) {
    std::vector<uint8_t> seen(static_cast<size_t>(pic.width) * pic.height, 0);
    std::vector<int> stack;
    Box best;
    for (int start = 0; start < pic.width * pic.height; ++start) {
        if (seen[start] || !BombBlue(pic.At(start % pic.width, start / pic.width))) continue;
        Box b;
        b.x0 = b.x1 = start % pic.width;
        b.y0 = b.y1 = start / pic.width;
        seen[start] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % pic.width, y = i / pic.width;
            ++b.pixels;
            b.x0 = std::min(b.x0, x);
            b.x1 = std::max(b.x1, x);
            b.y0 = std::min(b.y0, y);
            b.y1 = std::max(b.y1, y);
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= pic.width || n[1] >= pic.height) continue;
                const int j = n[1] * pic.width + n[0];
                if (seen[j] || !BombBlue(pic.At(n[0], n[1]))) continue;
                seen[j] = 1;
                stack.push_back(j);
            }
        }
        if (b.pixels > best.pixels) best = b;
    }
    return best;
}

// The mean brightness (0..255) of a rectangle of the picture.
double MeanBrightness(const Picture& pic, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) sum += (pic.At(x, y)[0] + pic.At(x, y)[1] + pic.At(x, y)[2]) / 3.0;
    return n ? sum / static_cast<double>(n) : 0.0;
}

}  // namespace

TEST(WideMenu, TheMenuKeepsItsAspectAndTheBackdropFillsTheSides) {
    struct Case {
        int width, height;
        bool stretch;
    };
    // 16:9 and 16:10 windows, and 4:3 for comparison.
    const Case cases[] = {{1280, 720, false}, {1280, 720, true}, {1152, 720, false}, {960, 720, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.stretch ? " stretched" : ""));
        Game game("<settings><fullscreen value=\"0\"/><stretch value=\"" + std::string(c.stretch ? "1" : "0") +
                  "\"/><window_left value=\"0\"/><window_top value=\"0\"/><window_right value=\"" +
                  std::to_string(c.width) + "\"/><window_bottom value=\"" + std::to_string(c.height) +
                  "\"/><window_maximized value=\"0\"/></settings>");
        // The title goes on to the menu by itself; a faster clock makes it quick.
        game.timeScale = 10;
        game.Start();
        ASSERT_TRUE(game.Focus()) << game.Report();
        LogLine ready;
        ASSERT_TRUE(game.WaitFor([](const LogLine& l) { return l.state == 1 && l.ready == 1; }, &ready))
            << game.Report();
        // The logo has popped in (it then only breathes, evenly).
        ASSERT_TRUE(game.WaitFor([&](const LogLine& l) { return l.gameSeconds > ready.gameSeconds + 1.0; }))
            << game.Report();
        const std::string file = game.dir + "/menu.png";
        ASSERT_TRUE(game.WindowPicture(file)) << game.Report();
        Picture pic;
        ASSERT_TRUE(ReadPng(file, pic));
        ASSERT_EQ(pic.width, c.width);
        ASSERT_EQ(pic.height, c.height);

        // Round: as wide as it is high (squashed to the window it was a third wider).
        const Box bomb = LargestBombPatch(pic);
        ASSERT_GT(bomb.Height(), c.height / 10) << "no bomb found" << game.Report();
        const double ratio = static_cast<double>(bomb.Width()) / bomb.Height();
        EXPECT_NEAR(ratio, 1.0, 0.06) << bomb.Width() << " x " << bomb.Height() << " at " << bomb.x0 << "," << bomb.y0
                                      << "; " << file;
        // In the middle of the window, at the top of the menu.
        EXPECT_NEAR((bomb.x0 + bomb.x1) / 2.0, c.width / 2.0, c.width * 0.1);
        EXPECT_LT(bomb.y1, c.height / 2);
        // The backdrop, not black bars, beside the menu's own 4:3.
        const int side = (c.width - c.height * 4 / 3) / 2;
        if (side > 8) {
            EXPECT_GT(MeanBrightness(pic, 2, c.height / 3, side - 2, c.height * 2 / 3), 15.0) << "left; " << file;
            EXPECT_GT(MeanBrightness(pic, c.width - side + 2, c.height / 3, c.width - 2, c.height * 2 / 3), 15.0)
                << "right; " << file;
        }
        EXPECT_EQ(game.Close(), 0) << game.Stderr();
    }
}
