// An animation file of arbitrary bytes read through the game's XML reader into
// an animation set, then advanced and laid out for drawing. The first byte
// picks the animation's name and mode (names decide the colour split and the
// death rules) and whether pictures are decoded; the rest is the file. A small
// sprite folder with good, cropped, green and broken pictures is made once.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "game/legacy/Anim.h"
#include "game/legacy/Image.h"
#include "game/legacy/SpriteFolder.h"

namespace {

// Fills a picture that is transparent black except for an opaque r,g,b rectangle inset by margin
// on every side. For 16x16 with margin 4, rows and columns 4 to 11 are filled. For 4x4 with margin
// 2, the loop never runs, so EMPTY.PNG is fully transparent.
GAME::RgbaImage Picture(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint32_t margin) {
    GAME::RgbaImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    for (uint32_t y = margin; y + margin < h; ++y)
        for (uint32_t x = margin; x + margin < w; ++x) {
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    return img;
}

struct Fixture {
    // Builds a private temporary folder, writes the sprites into it, and only then points the
    // resource folder override at its root.
    Fixture() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-anim-XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        root = pattern + "/";
        const std::string sprites = root + "sprites/";
        Orvel::CreateFolderFor(sprites.c_str());
        GAME::WritePng((sprites + "A.PNG").c_str(), Picture(12, 10, 200, 200, 0, 0), 1, true);
        GAME::WritePng((sprites + "CROP.PNG").c_str(), Picture(16, 16, 90, 60, 200, 4), 1, true);
        GAME::WritePng((sprites + "G.PNG").c_str(), Picture(8, 8, 10, 200, 10, 1), 1, true);
        GAME::WritePng((sprites + "EMPTY.PNG").c_str(), Picture(4, 4, 0, 0, 0, 2), 1, true);
        // Writes S00, S01 and S02, which are 6, 7 and 8 pixels wide.
        for (int i = 0; i < 3; ++i) {
            const std::string name = sprites + "S0" + std::to_string(i) + ".PNG";
            GAME::WritePng(name.c_str(), Picture(6 + i, 6, 30, 180, 30, 0), 1, true);
        }
        const char junk[] = "\x89PNG\r\n\x1a\n not really";
        // Written byte for byte rather than through WritePng.
        Orvel::WriteFileAtomic((sprites + "BAD.PNG").c_str(), junk, sizeof junk - 1);
        Orvel::PathBuilder::SetResourceFolderOverride(root.c_str());
    }
    // The fixture is a function-local static, so the folder is deleted when the program exits.
    ~Fixture() { Orvel::DeleteFolder(root.c_str()); }
    std::string root;
};

// Built on the first call only; each run calls it before reading its input.
const Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

struct Subject {
    const char* name;
    int mode;
};
const Subject kSubjects[] = {{"die10", 0}, {"die13", 0}, {"die03", 0}, {"walk_up", 0}, {"bomb", 0}, {"brick00", 2}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TheFixture();
    if (size < 1) return 0;
    const uint8_t control = data[0];
    // The low four bits pick a subject modulo six; for example 0x0B gives 11 % 6 = 5, which is
    // brick00 with mode 2. Bits 0x10, 0x20, 0x40 and 0x80 choose timing-only, double size, a
    // second load and the step.
    const Subject& subject = kSubjects[(control & 0x0F) % (sizeof kSubjects / sizeof kSubjects[0])];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    GAME::Anim anim(subject.name, subject.mode);
    anim.timingOnly = (control & 0x10) != 0;
    anim.layers[0].doubleSize = anim.layers[1].doubleSize = (control & 0x20) != 0;
    anim.LoadText(text.c_str());
    if (control & 0x40) anim.LoadText(text.c_str());  // loading again appends

    GAME::AnimDrawList list;
    // The raw step is 500, or 500 + 128 * 97 = 12916 when the top bit is set.
    const Orvel::Fixed step = Orvel::Fixed::FromRaw(static_cast<int32_t>(500 + (control & 0x80) * 97));
    for (int i = 0; i < 64; ++i) {
        anim.Advance(step);
        anim.PrepareDraw(320.0f, 240.0f, list);
        // Each quad must carry a picture whose pixel buffer holds exactly width * height * 4
        // bytes.
        for (int q = 0; q < list.count; ++q)
            if (!list.quads[q].picture ||
                list.quads[q].picture->pixels.size() !=
                    static_cast<size_t>(list.quads[q].picture->width) * list.quads[q].picture->height * 4)
                std::abort();
    }
    GAME::AnimClip clip;
    anim.FillClip(clip);
    // The clip's frame count must match the animation's own count.
    if (clip.frameCount != static_cast<int32_t>(anim.FrameCount())) std::abort();
    GAME::SpriteFolder::Instance().Refresh();
    return 0;
}
