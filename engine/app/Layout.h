#pragma once
// One screen's worth of content, loaded from a layout file in the resource
// folder. The game talks to it only through named variables (the transition
// layouts report their end in "finished"). So far it carries the file, the
// variables, the clock and the fade; items and sections are not built yet, so
// a layout has nothing to run or draw.
#include <cstdint>

#include "engine/core/Array.h"
#include "engine/core/NameId.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/TString.h"

namespace Orvel {

class Layout_Variable {
public:
    NameId id = 0;
    StringDynA name;  // empty when the variable was reached by id only
    StringDynA value;
    bool keepOnReload = true;
};

class Layout {
public:
    // Layouts must keep their variable tables small; beyond this, new names
    // are not stored (reads give an empty text, writes are refused).
    static constexpr uint32_t kMaxVariables = 256;
    // Layout files are a few kilobytes; anything this large is not one.
    static constexpr size_t kMaxFileSize = size_t(8) << 20;

    Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    virtual ~Layout();

    // Reads root + name. On failure the layout stays empty and the result is
    // false; the name is kept either way, so a reload can try again.
    bool Load(const char* name, int root = RootResources);
    // A fresh layout from the same file. With keepState the variables marked
    // keepOnReload, the clock, the fade and the started state carry over.
    // The caller deletes this layout afterwards.
    Layout* Reload(bool keepState) const;

    // Marks the layout started and enters its section "main" with the clock
    // at 0. A layout without sections has nothing to enter.
    void Start();
    // Advances the running section; without one nothing moves, not even the clock.
    void Update(float dt);
    // True when something was drawn; without a running section it reports
    // whether the layout has finished.
    bool Draw();

    // The variable's text; it is created empty when missing.
    const StringDynA& GetVariable(NameId id);
    const StringDynA& GetVariable(const char* name);
    // The stored text taken literally (no expression evaluation); false when
    // the table is full.
    bool SetVariableText(NameId id, const char* text);
    bool SetVariableText(const char* name, const char* text);
    bool SetVariableNumber(const char* name, int value);
    // The variable's text as a whole number; 0 when it is missing.
    int VariableInt(NameId id) const;
    uint32_t VariableCount() const { return variables.Count(); }

    bool IsLoaded() const { return loaded; }
    bool IsStarted() const { return started; }
    bool IsFinished() const { return finished; }
    const StringDynA& FileName() const { return fileName; }
    float GetClock() const { return clock; }
    float Fade() const { return fade; }
    void SetFade(float f) { fade = f; }
    // The layout asks for the centred screen-format area instead of the whole window.
    bool ScreenFormat() const { return screenFormat; }
    void SetScreenFormat(bool on) { screenFormat = on; }

private:
    Layout_Variable* Find(NameId id) const;
    Layout_Variable* FindOrCreate(NameId id, const char* name);

    float clock = 0.0f;
    float fade = 1.0f;
    float timeScale = 1.0f;
    float frameStep = 0.0f;
    // Sorted by id, searched by halving, with the last hit remembered.
    Array<Layout_Variable*, DeletePolicy_Delete> variables;
    mutable uint32_t lastFound = 0;
    StringDynA fileName;
    int fileRoot = RootResources;
    bool screenFormat = false;
    bool loaded = false;
    bool started = false;
    bool finished = false;
};

}  // namespace Orvel
