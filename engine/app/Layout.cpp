#include "Layout.h"

#include <vector>

#include "engine/core/FileSystem.h"

namespace Orvel {

namespace {
const StringDynA kEmpty;
}

Layout::Layout() = default;
Layout::~Layout() = default;

bool Layout::Load(const char* name, int root) {
    variables.Clear();
    lastFound = 0;
    loaded = started = finished = false;
    clock = 0.0f;
    fileName.Set(name);
    fileRoot = root;
    if (!name || !*name) return false;
    std::vector<uint8_t> bytes;
    if (!ReadFile(name, root, bytes, kMaxFileSize)) return false;
    // The items and sections of the file are not read yet: a readable file
    // gives a loaded layout with nothing to run.
    loaded = true;
    return true;
}

Layout* Layout::Reload(bool keepState) const {
    Layout* fresh = new Layout;
    fresh->Load(fileName.CStr(), fileRoot);
    fresh->screenFormat = screenFormat;
    if (keepState) {
        for (uint32_t i = 0; i < variables.Count(); ++i) {
            const Layout_Variable* v = variables[i];
            if (!v->keepOnReload) continue;
            Layout_Variable* copy = fresh->FindOrCreate(v->id, v->name.IsEmpty() ? nullptr : v->name.CStr());
            if (copy) copy->value = v->value;
        }
        fresh->clock = clock;
        fresh->fade = fade;
        fresh->timeScale = timeScale;
        fresh->frameStep = frameStep;
        fresh->started = started;
        fresh->Update(0.0f);
    }
    return fresh;
}

void Layout::Start() {
    started = true;
    clock = 0.0f;
}

void Layout::Update(float dt) {
    if (finished) return;
    frameStep = timeScale * dt;
    // With no running section there is nothing to advance.
}

bool Layout::Draw() { return finished; }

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
        if (m < id) lo = mid + 1; else hi = mid;
    }
    return nullptr;
}

Layout_Variable* Layout::FindOrCreate(NameId id, const char* name) {
    if (Layout_Variable* v = Find(id)) {
        if (name && v->name.IsEmpty()) v->name.Set(name);
        return v;
    }
    if (variables.Count() >= kMaxVariables) return nullptr;
    uint32_t at = 0;
    while (at < variables.Count() && variables[at]->id < id) ++at;
    Layout_Variable* v = new Layout_Variable;
    v->id = id;
    if (name) v->name.Set(name);
    if (!variables.InsertAt(at, v)) {
        delete v;
        return nullptr;
    }
    lastFound = at;
    return v;
}

const StringDynA& Layout::GetVariable(NameId id) {
    Layout_Variable* v = FindOrCreate(id, nullptr);
    return v ? v->value : kEmpty;
}

const StringDynA& Layout::GetVariable(const char* name) {
    Layout_Variable* v = FindOrCreate(HashName(name), name);
    return v ? v->value : kEmpty;
}

bool Layout::SetVariableText(NameId id, const char* text) {
    Layout_Variable* v = FindOrCreate(id, nullptr);
    if (!v) return false;
    v->value.Set(text);
    return true;
}

bool Layout::SetVariableText(const char* name, const char* text) {
    Layout_Variable* v = FindOrCreate(HashName(name), name);
    if (!v) return false;
    v->value.Set(text);
    return true;
}

bool Layout::SetVariableNumber(const char* name, int value) {
    Layout_Variable* v = FindOrCreate(HashName(name), name);
    if (!v) return false;
    v->value.Format("%d", value);
    return true;
}

int Layout::VariableInt(NameId id) const {
    const Layout_Variable* v = Find(id);
    return v ? v->value.ToInt() : 0;
}

}  // namespace Orvel
