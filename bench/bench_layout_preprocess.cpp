// Loading a busy menu layout of about 2,000 lines from disk and running it
// through includes, definitions and macro expansion: a shared file of twelve
// macros is included, and some 250 macro calls with up to 12 arguments,
// "$#defnr" and "$#rnd" build the items and their timelines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/PathBuilder.h"
#include "engine/core/RandomGenerator.h"
#include "engine/layout/LayoutPreprocessor.h"
#include "support/TestFiles.h"

namespace {

// Builds the text of the included bench_shared.xml: twelve blocks of "#define NAME" … "#enddef",
// where $0, $1 … stand for a call's arguments in order. Several bodies call other macros, so one
// call in the main file can set off more expansions.
std::string SharedDefinitions() {
    std::string s;
    s += "#define BUTTON_ITEM\n<item id=\"$0\">\n  <picture value=\"$1\"/>\n  <font value=\"menu\"/>\n"
         "  <text value=\"$2\"/>\n  <size value=\"$3,$4\"/>\n  <center_anchor/>\n</item>\n#enddef\n";
    s += "#define LABEL_ITEM\n<item id=\"$0\">\n  <font value=\"small\"/>\n  <text value=\"$1\"/>\n"
         "  <halign value=\"left\"/>\n</item>\n#enddef\n";
    s += "#define FADE_KEYS\n  <key value=\"0\"><alpha value=\"0\"/><scale value=\"0.8\"/></key>\n"
         "  <key value=\"$0\"><alpha value=\"1\"/><scale value=\"1\"/></key>\n#enddef\n";
    s += "#define HOVER_KEYS\n  <if id=\"hover_$0\" value=\"1\">\n    <blend_time value=\"0.1\"/>\n"
         "    <key value=\"0\"><scale value=\"1.08\"/></key>\n  </if>\n#enddef\n";
    s += "#define EVENTS\n  <on_over id=\"hover_$0\" value=\"1\"/>\n  <on_leave id=\"hover_$0\" value=\"0\"/>\n"
         "  <on_click id=\"menu_choice\" value=\"$1\"/>\n  <click_sound value=\"click\"/>\n#enddef\n";
    // One PLACE_BUTTON call expands FADE_KEYS, HOVER_KEYS and EVENTS in turn. $0 is handed on to
    // HOVER_KEYS and EVENTS, so "hover_button_7" is the same id in both.
    s += "#define PLACE_BUTTON\n<item value=\"$0\">\n  <position value=\"$1,$2\"/>\n"
         "  FADE_KEYS($3)\n  HOVER_KEYS($0)\n  EVENTS($0,$4)\n  <tutorial_id "
         "value=\"tut_$0_$#defnr\"/>\n</item>\n#enddef\n";
    s += "#define PLACE_LABEL\n<item value=\"$0\">\n  <position value=\"$1,$2\"/>\n  FADE_KEYS(0.$#rnd 9)\n"
         "  <key value=\"$3\"><offset value=\"0,-2\"/></key>\n  <key value=\"$3\"><offset value=\"0,2\"/></key>\n"
         "  <key value=\"0\"><time_offset value=\"-$4\"/></key>\n</item>\n#enddef\n";
    // The widest macro: twelve arguments, $0 to $11, matching the twelve values each GRID_CELL
    // call below passes.
    s += "#define GRID_CELL\n<item value=\"$0\">\n  <position value=\"$1,$2\"/>\n  <size value=\"$3,$4\"/>\n"
         "  <color value=\"$5,$6,$7,$8\"/>\n  <rotation value=\"$9\"/>\n  <alpha value=\"$10\"/>\n"
         "  <scale value=\"$11\"/>\n</item>\n#enddef\n";
    s += "#define STAR_ITEM\n<item id=\"star_$0\">\n  <picture value=\"star\"/>\n  <blend_mode value=\"add\"/>\n"
         "</item>\n#enddef\n";
    s += "#define TWINKLE\n  <key value=\"0.$#rnd 10\"><alpha value=\"0.2\"/></key>\n"
         "  <key value=\"0.5\"><alpha value=\"1\"/></key>\n  <key value=\"0.5\"><alpha value=\"0.2\"/></key>\n"
         "  <key value=\"0\"><time_offset value=\"-1\"/></key>\n#enddef\n";
    s += "#define SOUND_KEY\n  <key value=\"$0\"><sound value=\"$1\"/></key>\n#enddef\n";
    s += "#define NOTHING_USED\nnever\n#enddef\n";
    return s;
}

// Returns the main layout, with its item definitions ahead of the "main" animation that places
// them, and writes its line count to `lines`. The count covers this file only; the macro bodies
// live in bench_shared.xml.
std::string MainLayout(int& lines) {
    std::string s =
        "<layout>\n<layout value=\"bench_menu\"/>\n<coords value=\"0,0,640,480\"/>\n"
        "#include bench_shared.xml\n";
    char line[512];
    for (int i = 0; i < 40; ++i) {
        // "%%" prints a single "%", so i = 5 gives BUTTON_ITEM(button_5, "btn_1", "%menu_entry_5",
        // 220, 40). The picture cycles through btn_0 to btn_3 by i % 4.
        std::snprintf(line, sizeof line, "BUTTON_ITEM(button_%d, \"btn_%d\", \"%%menu_entry_%d\", 220, 40)\n", i, i % 4,
                      i);
        s += line;
        // The hint is passed in single quotes, where the button lines use double quotes.
        std::snprintf(line, sizeof line, "LABEL_ITEM(label_%d, '%%menu_hint_%d')\n", i, i);
        s += line;
    }
    for (int i = 0; i < 30; ++i) {
        std::snprintf(line, sizeof line, "STAR_ITEM(%d)\n", i);
        s += line;
    }
    s += "<animation id=\"main\">\n<start_delay value=\"0.1\"/>\n";
    for (int i = 0; i < 40; ++i) {
        // The fade time is "0." plus i % 10 (i = 13 gives 0.3; i = 0 gives 0.0). y steps by 10
        // from 60, and i itself becomes the menu_choice value.
        std::snprintf(line, sizeof line, "PLACE_BUTTON(button_%d, %d, %d, 0.%d, %d)\n", i, 320, 60 + i * 10, i % 10, i);
        s += line;
        std::snprintf(line, sizeof line, "PLACE_LABEL(label_%d, %d, %d, 1.%d, 2)\n", i, 40, 60 + i * 10, i % 10);
        s += line;
    }
    for (int i = 0; i < 60; ++i) {
        // i % 30 gives every star_N two cells, from i and i + 30. For i = 20 the position is (740
        // % 640, 1060 % 480) = (100, 100), the rotation 120 and the scale 1.0.
        std::snprintf(line, sizeof line, "GRID_CELL(star_%d, %d, %d, 16, 16, 1, 0.%d, 0.5, 1, %d, 0.8, 1.%d)\n", i % 30,
                      (i * 37) % 640, (i * 53) % 480, i % 10, i * 6, i % 10);
        s += line;
    }
    for (int i = 0; i < 30; ++i) {
        // TWINKLE is called without parentheses. The sound key time is i % 3 followed by ".5":
        // 0.5, 1.5 or 2.5.
        std::snprintf(line, sizeof line, "<item value=\"star_%d\">\nTWINKLE\nSOUND_KEY(%d.5, twinkle)\n</item>\n", i,
                      i % 3);
        s += line;
    }
    s += "</animation>\n";
    // Plain markup (no macros) up to the size of a large screen.
    lines = 0;
    // Counts the newlines written so far. Each filler line adds exactly one, so ++lines keeps
    // pace, and filler stops at 2000. If the macro part alone reached 2000, no filler is added.
    // The closing "</layout>" line is not counted.
    for (char c : s) lines += c == '\n';
    for (int i = 0; lines < 2000; ++i) {
        std::snprintf(line, sizeof line, "<!-- filler %d --><item id=\"plain_%d\"><alpha value=\"0.5\"/></item>\n", i,
                      i);
        s += line;
        ++lines;
    }
    s += "</layout>\n";
    return s;
}

// Built once, by the function-local static in the benchmark. It writes both files into one
// temporary folder and points the resource folder override at it.
struct Files {
    const fixtures::TempFolder folder{"bench-layout"};
    std::string dir;
    std::string mainPath;
    int lines = 0;
    size_t bytes = 0;
    Files() {
        if (folder.path.empty()) std::abort();
        dir = folder.path + "/";
        std::ofstream(dir + "bench_shared.xml", std::ios::binary) << SharedDefinitions();
        const std::string main = MainLayout(lines);
        // Only the main file's size is kept; the shared file is not in it. SetBytesProcessed is
        // based on this figure.
        bytes = main.size();
        mainPath = dir + "layout_bench.xml";
        std::ofstream(mainPath, std::ios::binary) << main;
        Orvel::PathBuilder::SetResourceFolderOverride(dir.c_str());
    }
};

void BM_LoadAndPreprocessLayout(benchmark::State& state) {
    static Files files;
    // Seeded once and never reset, so each iteration draws on from where the last one stopped.
    Orvel::RandomGenerator random(1u);
    Orvel::LayoutPreprocessor pre;
    pre.SetRandom(&random);
    // Reused across iterations. The counters after the loop read the last iteration's output.
    Orvel::StringDynA text;
    for (auto _ : state) {
        // On failure the loop stops, but the counters below are still filled in.
        if (pre.LoadFile(files.mainPath.c_str(), text) != Orvel::LayoutTextStatus::Ok) {
            state.SkipWithError("preprocessing failed");
            break;
        }
        benchmark::DoNotOptimize(text.CStr());
    }
    state.counters["lines"] = files.lines;
    state.counters["file_bytes"] = static_cast<double>(files.bytes);
    state.counters["expanded_bytes"] = text.Length();
    state.counters["expansions"] = pre.ExpansionCount();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(files.bytes));
}
BENCHMARK(BM_LoadAndPreprocessLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
