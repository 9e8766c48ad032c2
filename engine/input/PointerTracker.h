#pragma once
// The mouse (and touch) pointers the UI follows.
#include <cstdint>

namespace Orvel {

enum PointerKind : int {
    PointerReleased = 0,
    PointerNoPosition = 1,
    PointerMoved = 2,
    PointerMovedRelative = 3,
    PointerPressed = 4,
    PointerDragged = 5,
    PointerKindCount = 6,
};

struct PointerEvent {
    // Window pixels, or a relative movement for PointerMovedRelative.
    float x = 0.0f;
    float y = 0.0f;
    int kind = PointerReleased;
    // Seconds; 0 or less means "now".
    float time = 0.0f;
    int pointerId = 0;
};

struct PointerTracker {
    int id = 0;
    bool active = false;
    // View coordinates (0..1 across the view).
    float x = 0.0f;
    float y = 0.0f;
    int lastKind = -1;
    PointerEvent last[PointerKindCount];
    PointerEvent previous[PointerKindCount];
    uint32_t eventCount = 0;
    float firstTime = 0.0f;
    // Since the end of the last frame: a press arrived, a position arrived.
    // A click shorter than a frame sets pressedInFrame and leaves the tracker
    // inactive, so the layouts still see the press and, a frame later, the release.
    bool pressedInFrame = false;
    bool movedInFrame = false;

    void Reset() { *this = PointerTracker(); }
    // A pressed or dragged pointer stays active; any other event ends it.
    void Take(const PointerEvent& e) {
        if (e.kind < 0 || e.kind >= PointerKindCount) return;
        if (eventCount == 0) firstTime = e.time;
        if (eventCount < 0xFFFFFFFFu) ++eventCount;
        previous[e.kind] = last[e.kind];
        last[e.kind] = e;
        lastKind = e.kind;
        if (e.kind == PointerPressed) pressedInFrame = true;
        if (e.kind != PointerNoPosition && e.kind != PointerReleased) movedInFrame = true;
        if (e.kind == PointerMovedRelative) {
            x += e.x;
            y += e.y;
        } else if (e.kind != PointerNoPosition) {
            x = e.x;
            y = e.y;
        }
        if (!active) {
            active = true;
            id = e.pointerId;
        }
        if (e.kind <= PointerMovedRelative) active = false;
    }
};

}  // namespace Orvel
