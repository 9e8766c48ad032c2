/*
 * Holds the registered tutorial items and their shown flags, saves those flags as XML, and shows
 * one tutorial window at a time. Queue or the shouldShow callback put items in a queue. Update
 * takes the queue head once it matches the owner layout and the current game state, and builds a
 * window for it from kLayoutFile. The window then moves through fade in, shown, dismissing and
 * fade out before it is deleted. The locator set through SetTargetLocator lets a window sit beside
 * the element it explains, with an arrow pointing at it.
 */
#include "Tutorials.h"

#include <cstring>
#include <memory>
#include <vector>

#include "GameState.h"
#include "GameStates.h"
#include "Layout.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Locale.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/SimpleXML.h"

namespace Orvel {

namespace {

// Process-wide instance, made by Instance and deleted by Destroy.
Tutorials* g_tutorials = nullptr;
// Shared by every instance and kept across Destroy.
Tutorials::TargetLocator g_locator = nullptr;

// Reads "<tutorials><item id=".." value=".."/>...</tutorials>" into a list of
// (id, shown) pairs; the caller applies them only when the file was whole.
class TutorialsFromXML : public SimpleXML {
public:
    struct Flag {
        uint32_t id;
        bool shown;
    };

    // Only the first top-level element decides rootOk; only "item" elements at depth 2 are read,
    // and others are ignored.
    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override {
        const NameId id = name.IsEmpty() ? 0 : HashName(name.CStr());
        if (Depth() == 1) {
            if (!rootSeen) rootOk = id == HashName("tutorials");
            rootSeen = true;
            return true;
        }
        if (!rootOk || Depth() != 2 || id != HashName("item")) return true;
        // Ids the program registered are few; more flags than that are not ours.
        if (flags.size() >= Tutorials::kMaxItems) {
            // The flag rejects the whole file in Accepted rather than dropping just the extra
            // items.
            tooMany = true;
            return true;
        }
        // Ids that are not registered are read here but ignored when the flags are applied.
        flags.push_back(Flag{attributes.Get("id").ToUInt(), attributes.Get("value").ToBool()});
        return true;
    }

    bool OnDocumentEnd() override {
        closed = true;
        return true;
    }

    bool Accepted() const { return rootOk && closed && !tooMany; }

    std::vector<Flag> flags;

private:
    bool rootSeen = false;
    bool rootOk = false;
    bool closed = false;
    bool tooMany = false;
};

// An empty variable gives the fallback, so a layout that leaves a tuning value unset gets the
// default.
float VariableOr(Layout& l, const char* name, float fallback) {
    const StringDynA& v = l.GetVariable(name);
    return v.IsEmpty() ? fallback : v.ToFloat();
}

void SetNumber(Layout& l, const char* name, float value) {
    StringDynA text;
    FormatLayoutFloat(value, text);
    l.SetVariableText(name, text.CStr());
}

// When hi < lo, lo wins. For example, a window wider than the area minus its margins is clamped to
// the left margin.
float Clamp(float v, float lo, float hi) {
    if (hi < lo) return lo;
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

Tutorials& Tutorials::Instance() {
    // Created on first use and kept until Destroy.
    if (!g_tutorials) g_tutorials = new Tutorials;
    return *g_tutorials;
}

void Tutorials::Destroy() {
    Tutorials* t = g_tutorials;
    // The global is cleared before the delete, so a later Instance call builds a new object.
    g_tutorials = nullptr;
    delete t;
}

void Tutorials::SetTargetLocator(TargetLocator locator) { g_locator = locator; }

Tutorials::~Tutorials() { DeleteWindow(); }

Tutorial_Item* Tutorials::Add(std::unique_ptr<Tutorial_Item> item) {
    // Null items, duplicate ids and a full list are refused; on these returns the unique_ptr
    // destroys the item.
    if (!item || Find(item->id) || items.Count() >= kMaxItems) return nullptr;
    Tutorial_Item* added = item.get();
    return items.Add(std::move(item)) ? added : nullptr;
}

Tutorial_Item* Tutorials::Find(uint32_t id) const {
    for (uint32_t i = 0; i < items.Count(); ++i)
        if (items[i]->id == id) return items[i];
    return nullptr;
}

bool Tutorials::LoadFromBytes(const char* data, size_t n) {
    bool ok = data && n > 0 && n <= kMaxFileSize;
    TutorialsFromXML reader;
    if (ok) {
        // Copied with a terminator, since data need not end in NUL.
        std::vector<char> text(data, data + n);
        text.push_back(0);
        // A NUL inside would hide the rest of the file from the reader.
        ok = std::strlen(text.data()) == n;
        if (ok) {
            reader.Parse(text.data());
            reader.Reset();
            ok = reader.Accepted();
        }
    }
    // Every flag is reset before ok is checked, so a rejected file leaves all items not shown.
    for (uint32_t i = 0; i < items.Count(); ++i) items[i]->shown = false;
    if (!ok) return false;
    // Flags with unknown ids are skipped, and for a repeated id the last one wins.
    for (const TutorialsFromXML::Flag& f : reader.flags)
        if (Tutorial_Item* item = Find(f.id)) item->shown = f.shown;
    return true;
}

void Tutorials::LoadFrom(const char* path) {
    // With no items registered nothing is read and no flag is reset.
    if (items.Count() == 0 || !path) return;
    std::vector<uint8_t> bytes;
    if (!ReadFilePath(path, bytes, kMaxFileSize)) {
        // Missing (or unreadable): nothing was shown yet.
        for (uint32_t i = 0; i < items.Count(); ++i) items[i]->shown = false;
        return;
    }
    // The result is ignored: a failed file leaves every item not shown, as LoadFromBytes does.
    LoadFromBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void Tutorials::Load() {
    if (items.Count() == 0) return;
    const StringDynA path(PathBuilder::Instance().Build(kFileName, RootData));
    LoadFrom(path.CStr());
}

void Tutorials::BuildText(StringDynA& out) const {
    out.Set("<tutorials>");
    for (uint32_t i = 0; i < items.Count(); ++i)
        out.AppendFormat("<item id=\"%u\" value=\"%u\"/>", items[i]->id, items[i]->shown ? 1u : 0u);
    out.Append("</tutorials>");
}

bool Tutorials::SaveTo(const char* path) const {
    // With no items, no file is written.
    if (items.Count() == 0 || !path || !*path) return false;
    StringDynA text;
    BuildText(text);
    CreateFolderFor(path);
    return WriteFileAtomic(path, text.CStr(), text.Length());
}

bool Tutorials::Save() {
    if (items.Count() == 0) return false;
    const StringDynA path(PathBuilder::Instance().WritePath(PathBuilder::Instance().Build(kFileName, RootData).CStr()));
    return SaveTo(path.CStr());
}

void Tutorials::Queue(Tutorial_Item* item, Layout* owner) {
    // Items already shown or already queued are ignored; the owner is recorded for Update's match.
    if (!item || item->shown || queue.IndexOf(item) >= 0) return;
    item->owner = owner;
    queue.Add(item);
}

void Tutorials::ClearQueue() { queue.Clear(); }

void Tutorials::Reset() {
    DeleteWindow();
    ClearQueue();
    fade = 0.0f;
    phase = PhaseFadeIn;
}

void Tutorials::Dismiss() {
    // Does nothing without an open window; otherwise Update fades the window out.
    if (layout) phase = PhaseFadeOut;
}

bool Tutorials::BlocksInput() const { return layout && current && current->blocksInput; }

// Leaves phase and fade alone; Update sets the phase again when it builds the next window.
void Tutorials::DeleteWindow() {
    layout.reset();
    current = nullptr;
}

// Returns true while a window exists and was updated in this call.
bool Tutorials::Update(float dt, LayoutInput* input, Layout* owner) {
    // Negative or NaN dt becomes 0, since any comparison with NaN is false.
    if (!(dt >= 0.0f)) dt = 0.0f;
    // A closed window lets the next one open in the same update; each round
    // either returns or deletes a window, so two rounds are enough.
    for (int round = 0; round < 3; ++round) {
        if (!layout) {
            if (shouldShow.IsSet()) {
                for (uint32_t i = 0; i < items.Count(); ++i) {
                    // At most one item, the first unshown one the callback accepts, is queued per
                    // round.
                    if (items[i]->shown || !shouldShow.Invoke(items[i])) continue;
                    Queue(items[i], nullptr);
                    break;
                }
            }
            if (queue.Count() == 0) {
                fade = 0.0f;
                return false;
            }
            Tutorial_Item* s = queue[0];
            // A head item meant for another owner is dropped, not kept for later.
            if (s->owner != owner) {
                queue.RemoveAt(0);
                return false;
            }
            GameState* screen = states ? states->Current() : nullptr;
            GameState* sub = screen ? screen->SubStates().Current() : nullptr;
            // An item's stateId may match either the top-level state or its sub state.
            const bool screenMatches = screen && static_cast<int>(screen->Id()) == s->stateId;
            const bool subMatches = sub && static_cast<int>(sub->Id()) == s->stateId;
            if (!screenMatches && !subMatches) {
                queue.RemoveAt(0);
                return false;
            }
            // It waits until the message box over its screen has gone.
            if (screenMatches && !subMatches && sub && !s->allowWithSubState) return false;
            queue.RemoveAt(0);
            // Marked at once: dismissed straight away, it still counts as seen.
            s->shown = !s->repeatable;
            if (!BuildWindow(s, owner)) return false;
            phase = PhaseFadeIn;
            current = s;
        }
        // The step is zero whenever an owner is given, so fade changes with dt only for windows
        // updated without an owner.
        const float step = (owner ? 0.0f : dt) * fadeRate;
        if (phase == PhaseFadeIn) {
            fade += step;
            if (fade >= 1.0f) {
                fade = 1.0f;
                phase = PhaseShown;
            }
        } else if (phase == PhaseShown) {
            // The press that led here must be let go first.
            if (!input || !input->anyHeld) phase = PhaseDismissing;
        } else if (phase == PhaseDismissing) {
            const bool click = input && input->pointerCount > 0 && input->pointers[0].pressed;
            const bool key = input && (input->nav == NavCode::Confirm || input->nav == NavCode::Back);
            // A pending state switch fades out any window, repeatable ones included; a click,
            // Confirm or Back dismisses only non-repeatable ones.
            if ((states && states->IsSwitchPending()) || ((!current || !current->repeatable) && (click || key)))
                phase = PhaseFadeOut;
        }
        if (phase == PhaseFadeOut) {
            // When another item waits and skipFadeWhenQueued is set, the window goes at once and
            // the next round opens the next item.
            if (skipFadeWhenQueued && queue.Count() > 0) {
                DeleteWindow();
                continue;
            }
            fade -= step;
            if (fade <= 0.0f) {
                fade = 0.0f;
                DeleteWindow();
                continue;
            }
        }
        // The fade is passed to the layout before it updates, so this frame already uses it.
        layout->SetFade(fade);
        layout->Update(dt, input);
        return true;
    }
    return layout != nullptr;
}

bool Tutorials::BuildWindow(Tutorial_Item* item, Layout* owner) {
    std::unique_ptr<Layout> l = Layout::Create();
    if (!l->Load(kLayoutFile)) return false;
    LocaleManager& locale = LocaleManager::Instance();
    StringDynA title(locale.Translate(item->title));
    StringDynA body(locale.Translate(item->text));
    StringDynA joined(title);
    // Title and body are separated by a blank line only when both are non-empty.
    if (!title.IsEmpty() && !body.IsEmpty()) joined.Append("\n\n");
    joined.Append(body);
    l->SetVariableText("tut_text", joined.CStr());
    l->SetVariableText("tut_title", title.CStr());
    l->SetVariableText("tut_body", body.CStr());

    // Tuning values come from the layout's own variables and are clamped; the scale is written
    // back so the layout uses the clamped value.
    const float scale = Clamp(VariableOr(*l, "tut_font_scale", 1.0f), 0.25f, 4.0f);
    const float borderX = Clamp(VariableOr(*l, "tut_border_x", 64.0f), 0.0f, 320.0f);
    const float borderY = Clamp(VariableOr(*l, "tut_border_y", 64.0f), 0.0f, 240.0f);
    SetNumber(*l, "tut_font_scale", scale);
    const float w = kWindowWidth, h = kWindowHeight;
    const float areaW = 640.0f, areaH = 480.0f;

    Layout* over = owner;
    // Without an owner, the target is looked up in the current state's main layout.
    if (!over && states && states->Current()) over = states->Current()->GetLayout(LayoutMain);
    float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // An arrow appears only when the item names a target, there is a layout to search, a locator
    // is set and it reports a box.
    const bool target = item->targetId != 0 && over && g_locator && g_locator(over, item->targetId, box);
    // Without a target, the window is centred in the 640 by 480 area.
    float x = (areaW - w) * 0.5f, y = (areaH - h) * 0.5f;
    float arrowX = 0.0f, arrowY = 0.0f, angle = 0.0f;
    if (target) {
        const float cx = (box[0] + box[2]) * 0.5f;
        // Below the item when the window fits there, else above it; the arrow
        // sits on the window's edge and points at the item's edge.
        const bool below = box[3] + kArrowGap + h <= areaH - borderY * 0.25f;
        y = below ? box[3] + kArrowGap : box[1] - kArrowGap - h;
        x = cx - w * 0.5f;
        arrowX = cx;
        arrowY = below ? box[3] : box[1];
        angle = below ? 0.0f : 180.0f;
    }
    // Margins are a quarter of the borders: with the default 64, x stays within 16 and 624 - w.
    x = Clamp(x, borderX * 0.25f, areaW - borderX * 0.25f - w);
    y = Clamp(y, borderY * 0.25f, areaH - borderY * 0.25f - h);
    SetNumber(*l, "tut_x", x);
    SetNumber(*l, "tut_y", y);
    SetNumber(*l, "tut_arrow_x", arrowX);
    SetNumber(*l, "tut_arrow_y", arrowY);
    SetNumber(*l, "tut_arrow_angle", angle);
    l->SetVariableNumber("tut_arrow_visible", target ? 1 : 0);
    // The arrow's offset is relative to the window's corner.
    SetNumber(*l, "tut_arrow_offset_x", arrowX - x);
    SetNumber(*l, "tut_arrow_offset_y", arrowY - y);
    // The window starts invisible, and Update raises the fade.
    l->SetFade(0.0f);
    l->Start();
    layout = std::move(l);
    return true;
}

void Tutorials::Draw() {
    if (layout) layout->Draw();
}

void Tutorials::Reload(bool keepState) {
    if (!layout) return;
    // Replaces the window with the layout that Reload returns.
    layout = layout->Reload(keepState);
}

}  // namespace Orvel
