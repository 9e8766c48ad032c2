// One frame of the main menu as the game shows it: the shipped
// layout_menu.xml (the moving arena backdrop, logo, entries, the highlight
// following "index", the hint) with the program's resources, updated and
// drawn once per iteration. Pictures are made on a hidden window's GL context
// (under Xvfb with Mesa's software renderer); the draw calls go to a backend
// that only counts them, so the figure is the CPU time of our own code.
#include <benchmark/benchmark.h>

#include "bench/CountingBackend.h"
#include "bench/HiddenGlWindow.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"
#include "engine/layout/LayoutScene.h"
#include "engine/render/RAL.h"
#include "engine/render/RenderResources.h"
#include "game/legacy/Image.h"

namespace {

struct Context {
    // Open for the whole run: the resources made on its context are released
    // only at exit, after every static here has gone.
    platform::Window* window = nullptr;
    Orvel::StringDynA error;
    Context() {
        window = bench::OpenHiddenGlWindow("menu bench", error).release();
        if (!window) return;
        // The program's resource folder as the build made it.
        Orvel::PathBuilder::SetResourceFolderOverride(DETONAUT_BINARY_DIR "/res/");
        GAME::RegisterImageDecoders();
        Orvel::RegisterRenderResourceKinds();
        if (!Orvel::Resources::Instance().LoadDefinitions()) error.Set("res.xml did not load");
    }
    static Context& Get() {
        static Context c;
        return c;
    }
};

void MenuFrame(benchmark::State& state, const char* file) {
    Context& c = Context::Get();
    if (!c.window || !c.error.IsEmpty()) {
        state.SkipWithError(c.error.IsEmpty() ? "no GL context" : c.error.CStr());
        return;
    }
    Orvel::Layout_Scene layout;
    if (!layout.Load(file)) {
        state.SkipWithError("the layout did not load");
        return;
    }
    layout.Start();
    if (!layout.Running() && !layout.Pending()) layout.EnterSection(Orvel::HashName("main"));
    layout.Update(0.0f);
    if (!layout.Running()) {
        state.SkipWithError("the layout has no section main");
        return;
    }
    bench::CountingBackend counter;
    Orvel::RAL_Backend* previous = Orvel::RAL::SetBackend(&counter);
    int frame = 0;
    // Past the entries' slide-in; then the highlight moves now and then.
    for (; frame < 180; ++frame) layout.Update(1.0f / 60.0f);
    const uint32_t placed = layout.Running()->Count();
    counter.drawCalls = 0;
    for (auto _ : state) {
        if (++frame % 60 == 0) layout.SetVariableNumber("index", (frame / 60) % 7);
        layout.Update(1.0f / 60.0f);
        benchmark::DoNotOptimize(layout.Draw());
    }
    Orvel::RAL::SetBackend(previous);
    state.counters["placed_items"] = benchmark::Counter(placed);
    state.counters["draw_calls_per_frame"] =
        benchmark::Counter(static_cast<double>(counter.drawCalls) / static_cast<double>(state.iterations()));
}

void BM_MainMenuFrame(benchmark::State& state) { MenuFrame(state, "layout_menu.xml"); }
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_LevelSelectFrame(benchmark::State& state) { MenuFrame(state, "layout_level_select.xml"); }
BENCHMARK(BM_LevelSelectFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
