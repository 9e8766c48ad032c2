#pragma once
// Short explanatory windows shown over a screen, each at most once unless it
// is repeatable; which ones were shown is remembered in "tutorials.dat" (user
// data folder). One per process, created on first use.
//
// A screen (or a layout) queues an item; the manager's frame runs Update,
// which opens the window of the first queued item when its screen is on
// show, fades it in, waits for the input to be released and then for a click
// or key, and fades it out. A switch of screens dismisses the window and
// empties the queue. The game registers no items; the mechanics are here for
// the screens that will.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/Array.h"
#include "engine/core/Closure.h"
#include "engine/core/NameId.h"
#include "engine/core/TString.h"

namespace Orvel {

class GameStates;
class Layout;
struct LayoutInput;

class Tutorial_Item {
public:
    uint32_t id = 0;
    // The placed item it points at: the placed items' "tutorial_id".
    NameId targetId = 0;
    // The screen it belongs to (its own state or a running sub-state).
    int stateId = -1;
    bool repeatable = false;
    bool shown = false;
    // Locale references ("%key") or plain texts.
    StringDynA title;
    StringDynA text;
    bool blocksInput = false;
    bool allowWithSubState = false;
    // The layout that queued it, or none.
    Layout* owner = nullptr;
};

class Tutorials {
public:
    static constexpr const char* kFileName = "tutorials.dat";
    static constexpr const char* kLayoutFile = "layout_tutorial_item.xml";
    static constexpr size_t kMaxFileSize = 256u << 10;
    static constexpr uint32_t kMaxItems = 4096;
    // The window's size in the tutorial layout's 640 x 480 coordinates (the
    // layout file draws its panel this large).
    static constexpr float kWindowWidth = 360.0f;
    static constexpr float kWindowHeight = 176.0f;
    // Distance of the window from the item it points at (the arrow's length).
    static constexpr float kArrowGap = 30.0f;

    enum Phase : int { PhaseFadeIn = 0, PhaseShown = 1, PhaseDismissing = 2, PhaseFadeOut = 3 };

    static Tutorials& Instance();
    // Deletes the instance (end of the run, tests).
    static void Destroy();

    // Where a placed item of a layout is: its box x0, y0, x1, y1 in layout
    // coordinates for the placed item whose "tutorial_id" is target. The
    // layout engine answers it; without one the window is centred and shows
    // no arrow.
    using TargetLocator = bool (*)(Layout* layout, NameId target, float box[4]);
    static void SetTargetLocator(TargetLocator locator);

    // Takes ownership; null (and the item deleted) when its id is taken or
    // kMaxItems exist.
    Tutorial_Item* Add(std::unique_ptr<Tutorial_Item> item);
    Tutorial_Item* Find(uint32_t id) const;
    uint32_t Count() const { return items.Count(); }

    // With items only: reads the shown flags (a file that is not a whole
    // tutorials file clears them all); without items nothing is read.
    void Load();
    // With items only: writes every item's shown flag atomically.
    bool Save();
    // Load and Save with another file (tests).
    void LoadFrom(const char* path);
    bool SaveTo(const char* path) const;
    // The reading step on bytes (n need not be terminated); false when they
    // are not a tutorials file, and then every shown flag is cleared.
    bool LoadFromBytes(const char* data, size_t n);
    void BuildText(StringDynA& out) const;

    void Queue(Tutorial_Item* item, Layout* owner);
    // Opens, fades and closes the window; true while a window exists.
    bool Update(float dt, LayoutInput* input, Layout* owner);
    void Draw();
    // A shown window fades out.
    void Dismiss();
    void ClearQueue();
    // Closes the window at once and empties the queue (the manager goes).
    void Reset();
    // Rebuilds the window from its file, keeping its state.
    void Reload(bool keepState);
    bool BlocksInput() const;
    bool IsShowing() const { return layout != nullptr; }

    // The top level of the state tree, whose current screen decides which
    // queued item may open (the manager sets and clears it).
    void SetStates(GameStates* top) { states = top; }
    GameStates* States() const { return states; }

    int CurrentPhase() const { return phase; }
    float FadeValue() const { return fade; }
    Tutorial_Item* CurrentItem() const { return current; }
    Layout* Window() const { return layout.get(); }
    uint32_t QueueCount() const { return queue.Count(); }
    Tutorial_Item* QueuedAt(uint32_t i) const { return i < queue.Count() ? queue[i] : nullptr; }

    // May pick an item to show on its own (answers true for it).
    Closure_1R<Tutorial_Item*, bool> shouldShow;
    bool skipFadeWhenQueued = false;
    float fadeRate = 2.5f;

private:
    Tutorials() = default;
    ~Tutorials();
    bool BuildWindow(Tutorial_Item* item, Layout* owner);
    void DeleteWindow();

    Array<Tutorial_Item*, DeletePolicy_Delete> items;
    Array<Tutorial_Item*, DeletePolicy_NoDelete> queue;
    std::unique_ptr<Layout> layout;
    int phase = PhaseFadeIn;
    float fade = 0.0f;
    Tutorial_Item* current = nullptr;
    GameStates* states = nullptr;
};

}  // namespace Orvel
