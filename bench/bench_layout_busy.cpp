// A busy menu layout: 60 placed items with timelines (moving, fading,
// spline paths and blinking loops) in vertex shapes and texts, and a
// particle effect, updated and drawn once per iteration. Runs on a hidden
// window's GL context (under Xvfb with Mesa's software renderer) for the
// pictures; draw calls go to a backend that only counts them, so only the
// CPU side of the layout engine and the render layer is measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/CountingBackend.h"
#include "bench/HiddenGlWindow.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "engine/layout/LayoutScene.h"
#include "engine/render/PngCodec.h"
#include "engine/render/RAL.h"
#include "engine/render/RenderResources.h"
#include "support/TestFiles.h"

namespace {

using bench::CountingBackend;

struct Context {
    // Open for the whole run: the resources made on its context are released
    // only at exit, after every static here has gone.
    platform::Window* window = nullptr;
    Orvel::StringDynA error;
    const fixtures::TempFolder temp{"bench-layout-busy"};
    std::string folder;
    Context() {
        if (temp.path.empty()) {
            error = "no temporary folder";
            return;
        }
        window = bench::OpenHiddenGlWindow("layout bench", error).release();
        if (!window) return;
        // A resource folder with a star picture and a sparkle of two emitters.
        folder = temp.path + "/";
        std::vector<uint8_t> rgba(16 * 16 * 4, 255), png;
        Orvel::EncodePngRgba(rgba.data(), 16, 16, 1, png);
        if (FILE* f = std::fopen((folder + "star.png").c_str(), "wb")) {
            std::fwrite(png.data(), 1, png.size(), f);
            std::fclose(f);
        }
        const char* effect =
            "<particles><effect><texture_file_name value=\"star.png\"/><max_particles value=\"120\"/>"
            "<emitter_rate value=\"60\"/><emitter_size value=\"80,20,0\"/><life_time value=\"1\" value2=\"2\"/>"
            "<start_size value=\"2\" value2=\"5\"/><end_size value=\"6\" value2=\"9\"/>"
            "<start_direction value=\"0,-1,0\" value2=\"0.3,-1,0\"/><start_speed value=\"10\" value2=\"30\"/>"
            "<start_rotation value=\"-90\" value2=\"90\"/><fade_out_duration value=\"0.4\"/></effect>"
            "<effect><texture_file_name value=\"star.png\"/><max_particles value=\"120\"/>"
            "<emitter_rate value=\"60\"/><emitter_type value=\"0\"/><emitter_size value=\"120,40,0\"/>"
            "<start_acceleration value=\"0,20,0\"/><flicker value=\"1\"/></effect></particles>";
        if (FILE* f = std::fopen((folder + "sparkle.xml").c_str(), "wb")) {
            std::fputs(effect, f);
            std::fclose(f);
        }
        Orvel::PathBuilder::SetResourceFolderOverride(folder.c_str());
        Orvel::RegisterRenderResourceKinds();
        Orvel::Resources::Instance().Register("star", (folder + "star.png").c_str(), Orvel::ResourceTexture);
        Orvel::Resources::Instance().Register("sparkle", (folder + "sparkle.xml").c_str(), Orvel::ResourceParticles);
    }
    static Context& Get() {
        static Context c;
        return c;
    }
};

// 60 placed items: 20 menu rows of a box, a star picture and a blinking
// marker, each with its own timeline, and the sparkle.
std::string BusyLayout() {
    std::string s =
        "<layout><coords value=\"0,0,640,480\"/>"
        "<item id=\"box\"><vertex_color value=\"#304070C0\"/><vertex_rect value=\"0,0,200,18\"/>"
        "<alpha value=\"1\"/></item>"
        "<item id=\"star\"><picture value=\"star\"/><center_anchor/><alpha value=\"1\"/></item>"
        "<item id=\"mark\"><vertex_color value=\"#FFE0A0FF\"/><vertex_rect value=\"0,0,8,8\"/>"
        "<alpha value=\"1\"/></item>"
        "<item id=\"sparkle\"><particles value=\"sparkle\"/><alpha value=\"1\"/></item>"
        "<animation id=\"main\"><item value=\"sparkle\"><key value=\"0\"><position value=\"320,80\"/>"
        "</key></item>";
    for (int i = 0; i < 20; ++i) {
        const std::string y = std::to_string(100 + i * 18), d = std::to_string(0.05 * i);
        s += "<interpolation value=\"sin\"/><item value=\"box\"><key value=\"0\"><position value=\"-200," + y +
             "\"/><alpha value=\"0\"/></key><key value=\"" + d + "\"/><key value=\"0.5\"><position value=\"220," + y +
             "\"/><alpha value=\"1\"/></key></item>";
        s += "<interpolation value=\"spline\"/><item value=\"star\"><key value=\"0\"><position value=\"200," + y +
             "\"/><rotation value=\"0\"/></key><key value=\"1\"><position value=\"210," + y +
             "\"/><rotation value=\"90\"/></key><key value=\"1\"><position value=\"200," + y +
             "\"/><rotation value=\"180\"/><time_offset value=\"-2\"/></key></item>";
        s += "<interpolation value=\"lerp\"/><item value=\"mark\"><key value=\"0\"><position value=\"430," + y +
             "\"/><alpha value=\"1\"/></key><key value=\"0.4\"><alpha value=\"0.1\"/></key><key value=\"0.4\">"
             "<alpha value=\"1\"/><time_offset value=\"-0.8\"/></key></item>";
    }
    s += "</animation></layout>";
    return s;
}

void BM_LayoutBusyMenuFrame(benchmark::State& state) {
    Context& c = Context::Get();
    if (!c.window) {
        state.SkipWithError(c.error.IsEmpty() ? "no GL context" : c.error.CStr());
        return;
    }
    Orvel::Layout_Scene layout;
    if (!layout.LoadFromText(BusyLayout().c_str(), "busy.xml", true)) {
        state.SkipWithError("the busy layout did not load");
        return;
    }
    layout.Start();
    CountingBackend counter;
    Orvel::RAL_Backend* previous = Orvel::RAL::SetBackend(&counter);
    for (int i = 0; i < 120; ++i) layout.Update(1.0f / 60.0f);  // past the slide-in, sparkle running
    const uint32_t placed = layout.Running() ? layout.Running()->Count() : 0;
    counter.drawCalls = 0;
    for (auto _ : state) {
        layout.Update(1.0f / 60.0f);
        benchmark::DoNotOptimize(layout.Draw());
    }
    Orvel::RAL::SetBackend(previous);
    state.counters["placed_items"] = benchmark::Counter(placed);
    state.counters["draw_calls_per_frame"] =
        benchmark::Counter(static_cast<double>(counter.drawCalls) / static_cast<double>(state.iterations()));
    const Orvel::Layout_Item* sparkle = layout.FindItem(Orvel::HashName("sparkle"));
    state.counters["particles"] =
        benchmark::Counter(sparkle && sparkle->particles.Get() ? sparkle->particles->Total() : 0);
}
BENCHMARK(BM_LayoutBusyMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
