#pragma once
// One screen's worth of content, loaded from a layout file in the resource
// folder. The game talks to it only through named variables (the transition
// layouts report their end in "finished") and one callback.
//
// This class is what the application layer needs of a layout: the variable
// table with its expression language, the clock, the fade, the finished flag
// and the screen format, with loading, updating and drawing as virtual
// operations. On its own it reads no items (a readable file gives a loaded
// layout with nothing to run). The layout engine (engine/layout) derives the
// real layout with items, sections, timelines and drawing, and registers a
// factory so that Layout::Create() makes one of those.
#include <cstdint>
#include <memory>

#include "engine/core/Array.h"
#include "engine/core/Closure.h"
#include "engine/core/NameId.h"
#include "engine/core/NavCode.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/TString.h"

namespace Orvel {

class Layout_Object;

class Layout_Variable {
public:
    NameId id = 0;
    StringDynA name;  // empty when the variable was reached by id only
    StringDynA value;
    bool sectionRef = false;
    bool keepOnReload = true;
};

// One pointer (mouse or touch contact) as the layout sees it this frame.
struct LayoutPointer {
    int id = 0;
    // In 0-1 view units, y downwards: the builder of the input maps window
    // pixels through the render layer's WindowToView.
    float x = 0.0f, y = 0.0f;
    bool down = false;     // held now
    bool pressed = false;  // went down this frame
    bool hover = false;    // a position report without a press (mouse moving)
};

// The input of one frame handed to a layout. The state builds it from the
// input mapper; the layout consumes the navigation code it handles.
struct LayoutInput {
    static constexpr int kMaxPointers = 2;
    NavCode nav = NavCode::None;
    LayoutPointer pointers[kMaxPointers];
    int pointerCount = 0;
    // Mouse wheel steps this frame (positive: away from the user).
    int wheel = 0;
    // UTF-8 characters typed this frame; '\r' ends editing, '\b' deletes one.
    StringDynA typed;
    // Something (key, button, pointer) is held: used by the input delay.
    bool anyHeld = false;
    // Set by the layout when its focus moved (the mapper refreshes its hints).
    bool focusChanged = false;

    bool Empty() const { return nav == NavCode::None && pointerCount == 0 && wheel == 0 && typed.IsEmpty(); }
    void Clear() {
        nav = NavCode::None;
        pointerCount = 0;
        wheel = 0;
        typed.Clear();
    }
};

class Layout {
public:
    // Layouts must keep their variable tables small; beyond this, new names
    // are not stored (reads give an empty text, writes are refused).
    static constexpr uint32_t kMaxVariables = 256;
    // Layout files are a few kilobytes; anything this large is not one.
    static constexpr size_t kMaxFileSize = size_t(8) << 20;

    using Callback = Closure_2<Layout_Object*, const StringDynA&>;
    using Factory = std::unique_ptr<Layout> (*)();

    Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    virtual ~Layout();

    // A new layout of the kind the program uses: the layout engine's when it
    // has registered itself (SetFactory), else this plain one.
    static std::unique_ptr<Layout> Create();
    static void SetFactory(Factory factory);

    // Reads root + name. On failure the layout stays empty and the result is
    // false; the name is kept either way, so a reload can try again.
    virtual bool Load(const char* name, int root = RootResources);
    // A fresh layout from the same file. With keepState the variables marked
    // keepOnReload, the clock, the fade and the started state carry over.
    virtual std::unique_ptr<Layout> Reload(bool keepState) const;

    // Marks the layout started and enters its section "main" with the clock
    // at 0. A layout without sections has nothing to enter.
    virtual void Start();
    // Advances the running section; without one nothing moves, not even the clock.
    void Update(float dt) { Update(dt, nullptr); }
    virtual void Update(float dt, LayoutInput* input);
    // True when something was drawn; without a running section it reports
    // whether the layout has finished.
    virtual bool Draw();
    // Makes the named section the next one to run (the first when none has the name).
    virtual void EnterSection(NameId) {}

    // The variable's text; it is created empty when missing.
    const StringDynA& GetVariable(NameId id);
    const StringDynA& GetVariable(const char* name);
    // Applies an expression (see LayoutExpression.cpp) to the variable; false
    // when the table is full.
    bool SetVariable(NameId id, const char* text);
    bool SetVariable(const char* name, const char* text);
    // The stored text taken literally (no expression evaluation); false when
    // the table is full.
    bool SetVariableText(NameId id, const char* text);
    bool SetVariableText(const char* name, const char* text);
    bool SetVariableNumber(const char* name, int value);
    // The variable's text as a whole number; 0 when it is missing.
    int VariableInt(NameId id) const;
    uint32_t VariableCount() const { return variables.Count(); }
    Layout_Variable* FindVariable(NameId id) const { return Find(id); }
    // Creates the variable when missing (null when the table is full).
    Layout_Variable* Variable(NameId id, const char* name = nullptr) { return FindOrCreate(id, name); }
    // Set whenever a variable was added (pointers into the table moved).
    bool VariablesChanged() const { return variablesChanged; }

    bool IsLoaded() const { return loaded; }
    // Why the last Load failed, in words for a person (empty after a success).
    const StringDynA& LoadError() const { return loadError; }
    bool IsStarted() const { return started; }
    bool IsFinished() const { return finished; }
    const StringDynA& FileName() const { return fileName; }
    const StringDynA& Name() const { return name; }
    float GetClock() const { return clock; }
    void SetClock(float t) { clock = t; }
    float Fade() const { return fade; }
    void SetFade(float f) { fade = f; }
    float TimeScale() const { return timeScale; }
    void SetTimeScale(float s) { timeScale = s; }
    float FrameStep() const { return frameStep; }
    float KeyFraction() const { return keyFraction; }
    void SetKeyFraction(float f) { keyFraction = f; }
    // The layout asks for the centred screen-format area instead of the whole window.
    bool ScreenFormat() const { return screenFormat; }
    void SetScreenFormat(bool on) { screenFormat = on; }
    // x0, y0, x1, y1 of the area the layout maps onto the view.
    const float* CoordsRect() const { return coordsRect; }
    const float* ViewRect() const { return viewRect; }
    void SetCoordsRect(float x0, float y0, float x1, float y1);

    void SetCallback(const Callback& c) { callback = c; }
    const Callback& GetCallback() const { return callback; }
    StringDynA& Scratch() { return scratch; }

    // Input gate (see Update of the layout engine).
    bool acceptInput = true;
    bool delayInput = true;
    bool inputPassed = false;
    bool keepNavigation = false;

protected:
    // Pointer queries of the expression language ("?x", "?xd", ...): which is
    // one of 'x', 'y' with a modifier 0, 'd', 'l', 'r'. No pointer: 0.
    virtual float PointerValue(char /*axis*/, char /*modifier*/) const { return 0.0f; }
    // Resolves "$name" to the text of that variable; other texts stay.
    const char* Resolve(const char* text);
    // Copies what Reload carries over into the fresh layout.
    void CopyBaseState(Layout& to, bool keepState) const;
    void ResetBase();

    Layout_Variable* Find(NameId id) const;
    Layout_Variable* FindOrCreate(NameId id, const char* name);

    float clock = 0.0f;
    float fade = 1.0f;
    float timeScale = 1.0f;
    float frameStep = 0.0f;
    float keyFraction = 0.0f;
    float coordsRect[4] = {0.0f, 0.0f, 480.0f, 320.0f};
    float viewRect[4] = {0.0f, 0.0f, 480.0f, 320.0f};
    // Sorted by id, searched by halving, with the last hit remembered.
    Array<Layout_Variable*, DeletePolicy_Delete> variables;
    mutable uint32_t lastFound = 0;
    bool variablesChanged = false;
    StringDynA fileName;
    StringDynA loadError;
    StringDynA name;
    StringDynA scratch;
    Callback callback;
    int fileRoot = RootResources;
    bool screenFormat = false;
    bool loaded = false;
    bool started = false;
    bool finished = false;

private:
    // The expression language (LayoutExpression.cpp): v's new text in out
    // (true), or false when the expression leaves v as it is.
    bool Evaluate(const StringDynA& v, const char* text, StringDynA& out);
    bool EvaluateQuery(const StringDynA& v, const char* text, StringDynA& out);
    // The expression's text from an offset on, with "$name" resolved.
    const char* ResolvedRest(const char* text);

    StringDynA resolveScratch;
    StringDynA exprScratch;
    StringDynA restScratch;
};

// Text with eight decimals as the settings write floats ("5.00000000"; 0 and
// anything not finite give "0.0").
void FormatLayoutFloat(float value, StringDynA& out);

}  // namespace Orvel
