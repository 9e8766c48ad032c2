// Scripted-input files come from outside: parse any text; what is accepted
// must read back the same through its text form and answer every frame.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/TString.h"
#include "game/match/InputScript.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GAME::InputScript script;
    Orvel::StringDynA error;
    bool ok = script.Parse(reinterpret_cast<const char*>(data), size, error);
    if (!ok) {
        Check(!error.IsEmpty());
        Check(error.StartsWith("line ") || error.StartsWith("the inputs"));
        Check(script.EntryCount() == 0 && script.LastFrame() == -1);
        return 0;
    }
    Check(script.EntryCount() <= GAME::InputScript::kMaxEntries);
    int32_t previous = -1;
    for (uint32_t i = 0; i < script.EntryCount(); ++i) {
        const GAME::InputScript::Entry& e = script.EntryAt(i);
        Check(e.frame >= previous && e.slot < GAME::InputScript::kSlots && e.verticalLast <= 1);
        Check((e.bits & ~GAME::InputScript::kKnownBits) == 0);
        previous = e.frame;
    }

    Orvel::StringDynA text;
    script.Write(text);
    GAME::InputScript back;
    Check(back.Parse(text.CStr(), text.Length(), error));
    Check(back.EntryCount() == script.EntryCount());
    Orvel::StringDynA again;
    back.Write(again);
    Check(again == text);

    // Every entry's frame, and one before it, answers the same in both.
    GAME::ProfileInput a[GAME::InputScript::kSlots], b[GAME::InputScript::kSlots];
    for (uint32_t i = 0; i < script.EntryCount() && i < 4096; ++i) {
        int32_t f = script.EntryAt(i).frame;
        for (int32_t g : {f > 0 ? f - 1 : 0, f}) {
            script.InputsAt(g, a);
            back.InputsAt(g, b);
            for (int s = 0; s < GAME::InputScript::kSlots; ++s) Check(!GAME::ProfileInput::Differs(a[s], b[s]));
        }
    }
    return 0;
}
