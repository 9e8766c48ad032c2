// Fonts come from the resource folder and texts from language files and the
// network (player names): open any bytes as a face, and lay out any bytes as
// UTF-8 text in real faces, with the options that change the layout. Runs
// without a render layer: glyphs are rendered and measured, nothing is drawn.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/CanvasFont.h"
#include "engine/render/Font.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& RealFace() {
    static const std::vector<uint8_t> bytes = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return bytes;
}

// Two faces kept across inputs, so glyphs rendered on demand pile up to the
// limits: one with coverage-only glyphs, one painted with a gradient and a
// shadow up and to the right.
Orvel::Font* Plain() {
    static Orvel::Font* font = [] {
        Orvel::Font* f = new Orvel::Font;
        f->size = 12;
        f->LoadFromFile(RealFace().data(), RealFace().size());
        return f;
    }();
    return font;
}

Orvel::Font* Painted() {
    static Orvel::Font* font = [] {
        Orvel::Font* f = new Orvel::Font;
        f->size = 9;
        f->bold = true;
        f->premultiply = true;
        const uint8_t top[4] = {255, 255, 255, 255}, middle[4] = {255, 200, 0, 255}, bottom[4] = {200, 0, 0, 255},
                      shadow[4] = {0, 0, 0, 160};
        std::memcpy(f->topColour, top, 4);
        std::memcpy(f->middleColour, middle, 4);
        std::memcpy(f->bottomColour, bottom, 4);
        std::memcpy(f->shadowColour, shadow, 4);
        f->shadowOffset[0] = 3;
        f->shadowOffset[1] = -5;
        f->LoadFromFile(RealFace().data(), RealFace().size());
        return f;
    }();
    return font;
}

void LayOut(Orvel::Font& font, const uint8_t* data, size_t size) {
    if (!font.IsLoaded() || size < 2) return;
    const uint8_t options = data[0];
    font.fixedAdvance = (options & 1) ? float(data[1] % 20) : -1.0f;
    font.tabWidth = (options & 2) ? float(data[1] % 64) : 0.0f;
    font.scale = (options & 4) ? 0.5f : 1.0f;
    font.kerningScale = (options & 8) ? 0.0f : 1.0f;
    const float maxWidth = (options & 16) ? float(data[1]) : 0.0f;
    const float maxHeight = (options & 32) ? float(data[1]) * 0.5f : 0.0f;
    data += 2;
    size -= 2;

    // Measured from a buffer of exactly the text's size: nothing may be read past it.
    std::vector<uint8_t> exact(data, data + size);
    const char* text = reinterpret_cast<const char*>(exact.data());
    const uint32_t length = static_cast<uint32_t>(size ? size : 1);
    if (size) {
        for (bool stop : {false, true})
            for (bool drop : {false, true}) Check(std::isfinite(font.MeasureWidth(text, length, stop, drop)));
        Check(std::isfinite(font.MeasureWidth(text, length / 2 + 1, false, false)));
    }
    const std::string terminated(reinterpret_cast<const char*>(data), size);
    float widest = -1.0f;
    const float height = font.DrawText(terminated.c_str(), maxWidth, true, &widest, maxHeight);
    Check(std::isfinite(height) && std::isfinite(widest));
    Check(widest >= 0.0f);
    Check(font.ExtraGlyphCount() <= Orvel::Font::kMaxExtraRecords);
    // Without a render layer nothing is drawn and no texture exists.
    font.DrawText(terminated.c_str(), maxWidth, false, nullptr, maxHeight);
    Check(font.AsciiTexture() == nullptr && font.ExtraTexture() == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0) {
        // Any bytes as a face.
        Orvel::Font font;
        font.size = size ? 4 + data[0] % 28 : 12;
        const bool loaded = font.LoadFromFile(data, size);
        Check(loaded == font.IsLoaded());
        if (loaded) {
            Check(std::isfinite(font.MeasureWidth("Größe Łódź ő AV\t!")));
            float widest = 0.0f;
            Check(std::isfinite(font.DrawText("Größe\nŁódź ő AV", 50.0f, true, &widest)));
        } else {
            Check(font.DrawText("x") == 0.0f && font.MeasureWidth("x") == 0.0f);
        }
        Orvel::CanvasFont canvas;
        Check(canvas.Load(data, size) == canvas.IsLoaded());
        return 0;
    }
    LayOut(mode == 1 ? *Plain() : *Painted(), data, size);
    return 0;
}
