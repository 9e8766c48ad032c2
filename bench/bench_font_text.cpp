// Text in TrueType fonts: one frame of 100 lines of 40 characters of mixed
// languages laid out and handed to the render layer, and the first use of
// 200 characters outside ASCII in one frame (rendering the glyphs and
// rebuilding their texture). Runs on a hidden window's GL context (under
// Xvfb with Mesa's software renderer); draw calls go to a backend that only
// counts them, so the rasteriser is not measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/CountingBackend.h"
#include "bench/HiddenGlWindow.h"
#include "engine/core/Locale.h"
#include "engine/core/NameId.h"
#include "engine/render/Font.h"
#include "engine/render/RAL.h"

namespace {

using bench::CountingBackend;

// The hidden window with its context, made once.
struct Context {
    // Open for the whole run: the resources made on its context are released
    // only at exit, after every static here has gone.
    platform::Window* window = nullptr;
    Orvel::StringDynA error;
    Context() { window = bench::OpenHiddenGlWindow("font bench", error).release(); }
    static Context& Get() {
        static Context c;
        return c;
    }
};

std::vector<uint8_t> ReadFont() {
    const char* places[] = {DETONAUT_BINARY_DIR "/res/fonts/DejaVuSans.ttf",
                            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    for (const char* path : places) {
        std::ifstream in(path, std::ios::binary);
        if (in) return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return {};
}

// Appends the code point as UTF-8.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// 100 lines of 40 characters cut from texts in several languages.
std::vector<std::string> MixedLines() {
    const char* texts[] = {
        "Lege Bomben und sprenge die Mauern, größere Flammen für Füße!",
        "Łódź, Kraków i Gdańsk: zażółć gęślą jaźń w każdej rundzie.",
        "Árvíztűrő tükörfúrógép, őszi szél fúj a pályán és győzünk.",
        "¡El señor pidió más bombas! ¿Qué pasó con el niño español?",
        "The last player standing wins the round, 3:07 left. HURRY!",
        "Ça déménage : élève, garçon, fenêtre, où est le château ?",
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
        const std::string text = texts[i % 6];
        // Take 40 characters (not bytes), starting a little further each time.
        std::string line;
        int chars = 0;
        size_t at = static_cast<size_t>(i % 7);
        while (chars < 40) {
            if (at >= text.size()) at = 0;
            const unsigned char b = static_cast<unsigned char>(text[at]);
            const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
            if ((b & 0xC0) == 0x80) {  // started inside a character
                ++at;
                continue;
            }
            line.append(text, at, n);
            at += n;
            ++chars;
        }
        lines.push_back(line);
    }
    return lines;
}

bool Prepare(benchmark::State& state, Orvel::Font& font, const char* languageText) {
    if (!Context::Get().window) {
        state.SkipWithError(
            ("no GL context (run under xvfb-run): " + std::string(Context::Get().error.CStr())).c_str());
        return false;
    }
    Orvel::LocaleManager::Instance().Clear();
    if (languageText) Orvel::LocaleManager::Instance().Set(Orvel::HashName("all"), languageText);
    const std::vector<uint8_t> bytes = ReadFont();
    if (!font.LoadFromFile(bytes.data(), bytes.size())) {
        state.SkipWithError("DejaVuSans.ttf could not be loaded");
        return false;
    }
    Orvel::RAL::SetPixelProjection(640, 480);
    return true;
}

void BM_FontMixedText100Lines(benchmark::State& state) {
    const std::vector<std::string> lines = MixedLines();
    std::string all;
    for (const std::string& l : lines) all += l;
    Orvel::Font font;
    // The language's texts hold these characters, as the game's would.
    if (!Prepare(state, font, all.c_str())) return;
    CountingBackend counter;
    Orvel::RAL_Backend* previous = Orvel::RAL::SetBackend(&counter);
    for (auto _ : state) {
        for (size_t i = 0; i < lines.size(); ++i) {
            font.penStart[0] = 4.0f;
            font.penStart[1] = static_cast<float>(i) * 4.8f;
            benchmark::DoNotOptimize(font.DrawText(lines[i].c_str()));
        }
    }
    Orvel::RAL::SetBackend(previous);
    state.counters["draw_calls_per_frame"] =
        benchmark::Counter(static_cast<double>(counter.drawCalls) / static_cast<double>(state.iterations()));
    state.counters["glyph_quads_per_frame"] =
        benchmark::Counter(static_cast<double>(counter.vertices / 6) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FontMixedText100Lines)->Unit(benchmark::kMicrosecond);

// The same frame measured only (the layout without vertices or draw calls).
void BM_FontMixedText100LinesMeasureOnly(benchmark::State& state) {
    const std::vector<std::string> lines = MixedLines();
    std::string all;
    for (const std::string& l : lines) all += l;
    Orvel::Font font;
    if (!Prepare(state, font, all.c_str())) return;
    for (auto _ : state)
        for (const std::string& line : lines) benchmark::DoNotOptimize(font.DrawText(line.c_str(), 0.0f, true));
}
BENCHMARK(BM_FontMixedText100LinesMeasureOnly)->Unit(benchmark::kMicrosecond);

void BM_FontFirstUseOf200Glyphs(benchmark::State& state) {
    Orvel::Font font;
    if (!Prepare(state, font, nullptr)) return;
    // Latin Extended-A and Cyrillic: 128 + 72 characters the face has.
    std::string text;
    for (uint32_t c = 0x100; c < 0x180; ++c) AppendUtf8(text, c);
    for (uint32_t c = 0x410; c < 0x458; ++c) AppendUtf8(text, c);
    CountingBackend counter;
    Orvel::RAL_Backend* previous = Orvel::RAL::SetBackend(&counter);
    for (auto _ : state) {
        state.PauseTiming();
        font.ReleaseLanguageParts();  // the language has no texts: every glyph outside ASCII goes
        state.ResumeTiming();
        benchmark::DoNotOptimize(font.DrawText(text.c_str(), 600.0f));
    }
    Orvel::RAL::SetBackend(previous);
    state.counters["extra_glyphs"] = benchmark::Counter(static_cast<double>(font.ExtraGlyphCount()));
}
BENCHMARK(BM_FontFirstUseOf200Glyphs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
