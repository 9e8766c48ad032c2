/*
 * Implements the plain layout. Loading only checks that the file can be read, and Reload builds a
 * fresh layout from the stored name and copies state across. The variable table is a sorted array
 * of owned entries, searched by halving. Every getter and setter goes through FindOrCreate, so
 * reading a missing name creates it empty. An insert shifts the entries after it, so code that may
 * add a variable looks its entry up again afterwards.
 */
#include "Layout.h"

#include <memory>
#include <vector>

#include "engine/core/FileSystem.h"

namespace Orvel {

namespace {
// Returned by reference when the table is full, so callers get a text that outlives the call.
const StringDynA kEmpty;
Layout::Factory g_factory = nullptr;

}  // namespace

Layout::Layout() = default;
Layout::~Layout() = default;

std::unique_ptr<Layout> Layout::Create() { return g_factory ? g_factory() : std::make_unique<Layout>(); }
void Layout::SetFactory(Factory factory) { g_factory = factory; }

// variablesChanged is set because pointers into the cleared table are gone; a failed Load leaves
// the layout empty and not loaded.
void Layout::ResetBase() {
    variables.Clear();
    lastFound = 0;
    variablesChanged = true;
    loaded = started = finished = false;
    clock = 0.0f;
    loadError.Clear();
}

bool Layout::Load(const char* n, int root) {
    ResetBase();
    fileName.Set(n);
    fileRoot = root;
    // The name and root are stored before this check, so a later Reload retries the same file.
    if (!n || !*n) {
        loadError.Set("no file is named");
        return false;
    }
    std::vector<uint8_t> bytes;
    StringDynA path(PathBuilder::Instance().Build(n, root));
    if (!ReadFileExplained(path.CStr(), bytes, kMaxFileSize, loadError)) return false;
    // The plain layout reads no items: a readable file gives a loaded layout
    // with nothing to run.
    loaded = true;
    return true;
}

// Screen format, scratch and callback always carry over; the rest only with keepState, and only
// variables marked keepOnReload, passing the name when one is known.
void Layout::CopyBaseState(Layout& fresh, bool keepState) const {
    fresh.screenFormat = screenFormat;
    fresh.scratch = scratch;
    fresh.callback = callback;
    if (!keepState) return;
    for (uint32_t i = 0; i < variables.Count(); ++i) {
        const Layout_Variable* v = variables[i];
        if (!v->keepOnReload) continue;
        Layout_Variable* copy = fresh.FindOrCreate(v->id, v->name.IsEmpty() ? nullptr : v->name.CStr());
        if (copy) copy->value = v->value;
    }
    fresh.clock = clock;
    fresh.fade = fade;
    fresh.timeScale = timeScale;
    fresh.keyFraction = keyFraction;
    fresh.acceptInput = acceptInput;
    fresh.frameStep = frameStep;
    fresh.started = started;
}

// This version always builds a plain Layout and returns it even when the load fails (IsLoaded then
// false).
std::unique_ptr<Layout> Layout::Reload(bool keepState) const {
    auto fresh = std::make_unique<Layout>();
    fresh->Load(fileName.CStr(), fileRoot);
    CopyBaseState(*fresh, keepState);
    if (keepState) fresh->Update(0.0f);
    return fresh;
}

void Layout::Start() {
    started = true;
    clock = 0.0f;
}

// A finished layout keeps its last step; otherwise, for example, timeScale 0.5 and dt 0.016 give
// frameStep 0.008.
void Layout::Update(float dt, LayoutInput*) {
    if (finished) return;
    frameStep = timeScale * dt;
    // With no running section there is nothing to advance.
}

// GameState::Draw skips its DrawAfterBackground and DrawAfterMain hooks while the matching layout
// returns false here.
bool Layout::Draw() { return finished; }

void Layout::SetCoordsRect(float x0, float y0, float x1, float y1) {
    coordsRect[0] = viewRect[0] = x0;
    coordsRect[1] = viewRect[1] = y0;
    coordsRect[2] = viewRect[2] = x1;
    coordsRect[3] = viewRect[3] = y1;
}

// The remembered hit is tried first; otherwise, with ids 3, 7, 9 and a search for 9, mid 1 (7)
// moves lo to 2 and mid 2 hits.
Layout_Variable* Layout::Find(NameId id) const {
    const uint32_t n = variables.Count();
    if (lastFound < n && variables[lastFound]->id == id) return variables[lastFound];
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const NameId m = variables[mid]->id;
        if (m == id) {
            lastFound = mid;
            return variables[mid];
        }
        if (m < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

Layout_Variable* Layout::FindOrCreate(NameId id, const char* n) {
    if (Layout_Variable* v = Find(id)) {
        if (n && v->name.IsEmpty()) v->name.Set(n);
        return v;
    }
    // The full table gives null, which callers turn into an empty text or false.
    if (variables.Count() >= kMaxVariables) return nullptr;
    // The sorted place, by halving like the search.
    uint32_t lo = 0, hi = variables.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (variables[mid]->id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    auto made = std::make_unique<Layout_Variable>();
    made->id = id;
    if (n) made->name.Set(n);
    Layout_Variable* v = made.get();
    // The new entry's index becomes the remembered hit, since it and every later entry shifted.
    if (!variables.InsertAt(lo, std::move(made))) return nullptr;
    lastFound = lo;
    variablesChanged = true;
    return v;
}

const StringDynA& Layout::GetVariable(NameId id) {
    Layout_Variable* v = FindOrCreate(id, nullptr);
    return v ? v->value : kEmpty;
}

const StringDynA& Layout::GetVariable(const char* n) {
    Layout_Variable* v = FindOrCreate(HashName(n), n);
    return v ? v->value : kEmpty;
}

bool Layout::SetVariableText(NameId id, const char* text) {
    Layout_Variable* v = FindOrCreate(id, nullptr);
    if (!v) return false;
    v->value.Set(text);
    return true;
}

bool Layout::SetVariableText(const char* n, const char* text) {
    Layout_Variable* v = FindOrCreate(HashName(n), n);
    if (!v) return false;
    v->value.Set(text);
    return true;
}

bool Layout::SetVariableNumber(const char* n, int value) {
    Layout_Variable* v = FindOrCreate(HashName(n), n);
    if (!v) return false;
    v->value.Format("%d", value);
    return true;
}

int Layout::VariableInt(NameId id) const {
    const Layout_Variable* v = Find(id);
    return v ? v->value.ToInt() : 0;
}

// The returned pointer stays valid only until the next Resolve; a null text gives "".
const char* Layout::Resolve(const char* text) {
    if (!text || text[0] != '$') return text ? text : "";
    // Copied: the lookup may insert into the table.
    resolveScratch = GetVariable(HashName(text + 1));
    return resolveScratch.CStr();
}

bool Layout::SetVariable(const char* n, const char* text) {
    if (!n) return false;
    // Inserted by name first so the entry keeps its readable name; the id overload then finds it.
    FindOrCreate(HashName(n), n);
    return SetVariable(HashName(n), text);
}

bool Layout::SetVariable(NameId id, const char* text) {
    if (!text) text = "";
    if (!FindOrCreate(id, nullptr)) return false;
    // Evaluating may insert variables (a "$name" of a new name), which moves
    // the table: take v's text as a copy and look v up again to store.
    const StringDynA v = GetVariable(id);
    StringDynA& out = exprScratch;
    out.Clear();
    // An expression that leaves v unchanged still counts as success.
    if (!Evaluate(v, text, out)) return true;
    Layout_Variable* var = Find(id);
    if (var) var->value.Set(out.CStr());
    return var != nullptr;
}

}  // namespace Orvel
