// Arbitrary bytes as a layout file: the preprocessed text through the
// element vocabulary into a layout with items, sections and timelines, then
// started and updated for a few frames (with and without input). No GL: the
// resources the items name are not in the registry, so nothing is drawn. The
// checks are those of the sanitizers: no crash, no hang, no unbounded growth.
//
// Kept fast so that a run reaches millions of inputs: the preprocessor's caps
// on text size and expansions are a sixty-fourth of the program's and on work
// a 256th, set once for the process. A short input still runs into every one
// of them, and the seed that nests past the reader's cap fits under them;
// what they save is parsing a megabyte that a macro bomb expands to, for
// input after input. Each input is read by a layout of its own, so a finding
// replays alone.
// Seeds: fuzz/seeds/fuzz_layout_xml.
#include <cstddef>
#include <cstdint>

#include "engine/core/TString.h"
#include "engine/layout/LayoutPreprocessor.h"
#include "engine/layout/LayoutScene.h"

namespace {
// Layout files are a few kilobytes, but a damaged or hostile one can be large:
// a megabyte reaches nesting far past the reader's cap (run with -max_len).
constexpr size_t kMaxInput = size_t(1) << 20;

bool SetLimits() {
    Orvel::LayoutTextLimits limits;
    limits.maxTextSize = 1u << 16;
    limits.maxExpansions = 1u << 12;
    limits.maxWork = uint64_t(1) << 18;
    Orvel::LayoutPreprocessor::SetDefaultLimits(limits);
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Orvel::StringDynA text;
    text.Set(data, static_cast<int>(size));
    static const bool limited = SetLimits();
    (void)limited;
    Orvel::Layout_Scene layout;
    if (!layout.LoadFromText(text.CStr(), "fuzz.xml", true)) return 0;
    layout.Start();
    Orvel::LayoutInput input;
    input.nav = Orvel::NavCode::Down;
    input.pointerCount = 1;
    input.pointers[0].x = 0.5f;
    input.pointers[0].y = 0.5f;
    input.pointers[0].down = input.pointers[0].pressed = true;
    input.anyHeld = true;
    const float steps[] = {0.0f, 1.0f / 60.0f, 0.5f, 2.0f, 1e6f, -1.0f};
    for (float dt : steps) layout.Update(dt, (size & 1) ? &input : nullptr);
    layout.EnterSection(Orvel::HashName("pause"));
    layout.Update(1.0f / 60.0f);
    return 0;
}
