/*
 * Turns SDL's keyboard, mouse and joystick input into the engine's Orvel state types, and makes
 * virtual joysticks for tests. An event watch registered in the constructor hands every event to
 * OnSdlEvent as SDL queues it, so key presses are latched, wheel steps summed and pointer events
 * stored in a ring buffer whoever else reads the queue. Each frame the caller runs BeginFrame,
 * which updates joysticks and rebuilds the list when devices changed, then reads through
 * ReadKeyboard, ReadMouse, NextPointerEvent, JoystickAt and ReadJoystick. Controller mappings come
 * from a system file and a user file, filtered before SDL sees them.
 */
#include "SdlInputDevices.h"

#include <SDL.h>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/FileSystem.h"

namespace platform {

namespace {

// One row of kKeys; several SDL scancodes may share one game code, as backslash and the non-US
// hash key both give 43.
struct KeyPair {
    SDL_Scancode sdl;
    uint8_t game;
};

// SDL's scancodes (USB usage numbers) to the game's, which name, store and
// compare keys the same way on every platform.
// clang-format off
const KeyPair kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3}, {SDL_SCANCODE_3, 4}, {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7}, {SDL_SCANCODE_7, 8}, {SDL_SCANCODE_8, 9}, {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11}, {SDL_SCANCODE_MINUS, 12}, {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15}, {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20}, {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23}, {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25}, {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29}, {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32}, {SDL_SCANCODE_F, 33}, {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35}, {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37}, {SDL_SCANCODE_L, 38}, {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41}, {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43}, {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_X, 45}, {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47}, {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_N, 49}, {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_PERIOD, 52}, {SDL_SCANCODE_SLASH, 53}, {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56}, {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58}, {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F2, 60}, {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62}, {SDL_SCANCODE_F5, 63}, {SDL_SCANCODE_F6, 64}, {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66}, {SDL_SCANCODE_F9, 67}, {SDL_SCANCODE_F10, 68}, {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70}, {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74}, {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 76}, {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78}, {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88}, {SDL_SCANCODE_F13, 100}, {SDL_SCANCODE_F14, 101},
    {SDL_SCANCODE_F15, 102}, {SDL_SCANCODE_INTERNATIONAL2, 112}, {SDL_SCANCODE_INTERNATIONAL1, 115},
    {SDL_SCANCODE_INTERNATIONAL4, 121}, {SDL_SCANCODE_INTERNATIONAL5, 123}, {SDL_SCANCODE_INTERNATIONAL3, 125},
    {SDL_SCANCODE_KP_EQUALS, 141}, {SDL_SCANCODE_AUDIOPREV, 144}, {SDL_SCANCODE_STOP, 149},
    {SDL_SCANCODE_AUDIONEXT, 153}, {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_MUTE, 160}, {SDL_SCANCODE_AUDIOMUTE, 160}, {SDL_SCANCODE_CALCULATOR, 161},
    {SDL_SCANCODE_AUDIOPLAY, 162}, {SDL_SCANCODE_AUDIOSTOP, 164}, {SDL_SCANCODE_VOLUMEDOWN, 174},
    {SDL_SCANCODE_VOLUMEUP, 176}, {SDL_SCANCODE_AC_HOME, 178}, {SDL_SCANCODE_KP_COMMA, 179},
    {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197}, {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_UP, 200}, {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_END, 207}, {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210}, {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219}, {SDL_SCANCODE_RGUI, 220}, {SDL_SCANCODE_APPLICATION, 221},
    {SDL_SCANCODE_POWER, 222}, {SDL_SCANCODE_SLEEP, 223}, {SDL_SCANCODE_AC_SEARCH, 229},
    {SDL_SCANCODE_AC_BOOKMARKS, 230}, {SDL_SCANCODE_AC_REFRESH, 231}, {SDL_SCANCODE_AC_STOP, 232},
    {SDL_SCANCODE_AC_FORWARD, 233}, {SDL_SCANCODE_AC_BACK, 234}, {SDL_SCANCODE_COMPUTER, 235},
    {SDL_SCANCODE_MAIL, 236}, {SDL_SCANCODE_MEDIASELECT, 237},
};
// clang-format on

constexpr int kLatchSize = 512;
// latchedDown is indexed by raw SDL scancode, so it must hold every one SDL can report.
static_assert(SDL_NUM_SCANCODES <= kLatchSize, "latch covers every SDL scancode");

// SDL calls this for each event as it is queued; an event watch's return value is ignored.
int SdlWatch(void* userdata, SDL_Event* event) {
    static_cast<SdlInputDevices*>(userdata)->OnSdlEvent(event);
    return 1;
}

// The pad layout's buttons in SDL's names; the d-pad goes to the first hat.
const SDL_GameControllerButton kPadButtons[Orvel::PadButtonCount] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,
    SDL_CONTROLLER_BUTTON_PADDLE2,
    SDL_CONTROLLER_BUTTON_PADDLE3,
    SDL_CONTROLLER_BUTTON_PADDLE4,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
};
// Axes 0..5 of the pad layout: left stick, left trigger, right stick, right trigger.
const SDL_GameControllerAxis kPadAxes[6] = {SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,
                                            SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_RIGHTX,
                                            SDL_CONTROLLER_AXIS_RIGHTY,      SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
// kPadAxes fills out.axes[0..5], so the state must have at least six.
static_assert(Orvel::JoystickState::kAxes >= 6, "the pad's axes fit the state");

// The device index of a joystick instance; -1 when it is not plugged in.
int DeviceIndexOf(SDL_JoystickID instance) {
    // Device indices shift as pads come and go, so the instance id is searched for anew on each
    // call.
    const int n = SDL_NumJoysticks();
    for (int d = 0; d < n; ++d)
        if (SDL_JoystickGetDeviceInstanceID(d) == instance) return d;
    return -1;
}

}  // namespace

// Tried in order by LoadControllerDatabase up to the null entry; the first that reads wins.
const char* const SdlInputDevices::kSystemMappingFiles[] = {
    "/usr/share/SDL_GameControllerDB/gamecontrollerdb.txt",  // Fedora, openSUSE
    "/usr/share/sdl2/gamecontrollerdb.txt",
    "/usr/share/gamecontrollerdb/gamecontrollerdb.txt",
    "/usr/share/games/gamecontrollerdb.txt",
    "/usr/local/share/SDL_GameControllerDB/gamecontrollerdb.txt",
    nullptr,
};

// One opened device; instance is SDL's instance id, the handle JoystickAt hands out, and -1 marks
// an empty slot.
struct SdlInputDevices::Joystick {
    int32_t instance = -1;
    SDL_Joystick* js = nullptr;
    // Set when it is read as a game controller (js is then the pad's joystick).
    SDL_GameController* pad = nullptr;
    // guid and name are copied when the device opens, so JoystickAt needs no SDL call.
    uint8_t guid[16] = {};
    char name[Orvel::JoystickInfo::kNameSize] = {};

    // When pad is set, js came from SDL_GameControllerGetJoystick and belongs to the controller,
    // so only the controller is closed.
    void Close() {
        if (pad)
            SDL_GameControllerClose(pad);
        else if (js)
            SDL_JoystickClose(js);
        pad = nullptr;
        js = nullptr;
    }
};

// Linear search of kKeys: the first matching row's code is returned, 0 for a scancode with no row.
uint8_t SdlInputDevices::ScancodeFromSdl(int sdlScancode) {
    for (const KeyPair& k : kKeys)
        if (static_cast<int>(k.sdl) == sdlScancode) return k.game;
    return 0;
}

SdlInputDevices::SdlInputDevices() {
    // The slots are allocated once for kMaxJoysticks; joystickCount counts the filled ones at the
    // front.
    joysticks = std::make_unique<Joystick[]>(kMaxJoysticks);
    // The game-controller part brings the joystick part with it.
    controllersOk = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // If the controller part fails the joystick part is tried alone; the destructor quits exactly
    // the one that was started.
    joysticksOk = controllersOk || SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    SDL_AddEventWatch(SdlWatch, this);
    // Makes the first BeginFrame open the devices already plugged in.
    devicesChanged = true;
}

SdlInputDevices::~SdlInputDevices() {
    // The watch is removed first so no event reaches this object while it is torn down.
    SDL_DelEventWatch(SdlWatch, this);
    for (uint32_t i = 0; i < joystickCount; ++i) joysticks[i].Close();
    joystickCount = 0;
    joysticks.reset();
    if (controllersOk)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    else if (joysticksOk)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

int SdlInputDevices::AddControllerMappings(const char* path) {
    // Returns -1 when controllers are unavailable or the file cannot be read, 0 when no line
    // passes the filter, else SDL's count of mappings added.
    if (!controllersOk || !path || !*path) return -1;
    std::vector<uint8_t> bytes;
    if (!Orvel::ReadFilePath(path, bytes, kMaxMappingsFileSize)) return -1;
    // Line ends of other systems become plain ones (a '\r' would end up in the
    // mapping's last field), and a NUL cannot cut SDL's reading short.
    for (uint8_t& b : bytes)
        if (b == '\r' || b == 0) b = '\n';
    // Only lines that start with a controller's GUID (32 hex digits) reach
    // SDL, which would make a mapping of any text, under a GUID of nonsense.
    std::vector<char> text;
    text.reserve(bytes.size() + 1);
    for (size_t start = 0; start < bytes.size();) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        // A line passes when it is longer than 32 bytes, byte 32 is a comma and bytes 0..31 are
        // hex digits; a comment line starting with '#' fails the first hex test.
        bool guid = end - start > 32 && bytes[start + 32] == ',';
        for (size_t i = start; guid && i < start + 32; ++i) guid = std::isxdigit(bytes[i]) != 0;
        if (guid) {
            text.insert(text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
            text.push_back('\n');
        }
        // For the last line end equals bytes.size(), so start passes the end and the loop stops; a
        // file without a final newline loses nothing.
        start = end + 1;
    }
    if (text.empty()) return 0;
    // text has no terminating NUL; SDL is given its length instead.
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    if (!rw) return -1;
    // The 1 makes SDL close rw itself.
    const int added = SDL_GameControllerAddMappingsFromRW(rw, 1);
    // Pads already plugged in may have become game controllers.
    devicesChanged = true;
    return added < 0 ? -1 : added;
}

int SdlInputDevices::LoadControllerDatabase(const char* userFile, const char* const* systemFiles) {
    // Cleared first so it stays empty when no system file could be read.
    systemMappingFile[0] = 0;
    int total = 0;
    for (const char* const* f = systemFiles ? systemFiles : kSystemMappingFiles; *f; ++f) {
        if (!Orvel::FileReadable(*f)) continue;
        const int n = AddControllerMappings(*f);
        // A file that reads but holds no valid line still counts with 0 and stops the search; only
        // a failed read moves on to the next file.
        if (n < 0) continue;
        total += n;
        std::snprintf(systemMappingFile, sizeof systemMappingFile, "%s", *f);
        break;
    }
    // The user file is added after the system one, so for the same GUID its line is the later one
    // SDL receives; its failure only leaves the total smaller.
    if (userFile && Orvel::FileReadable(userFile)) {
        const int n = AddControllerMappings(userFile);
        if (n > 0) total += n;
    }
    return total;
}

void SdlInputDevices::OnSdlEvent(const void* ev) {
    // Called from SdlWatch for every queued event; it only records state for the Read and Next
    // calls.
    const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
    switch (e.type) {
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        // Device changes are only flagged; the list is rebuilt in BeginFrame, not inside the
        // watch.
        case SDL_CONTROLLERDEVICEREMAPPED: devicesChanged = true; break;
        case SDL_KEYDOWN:
            // A press stays latched until the next ReadKeyboard, so a key pressed and released
            // between two frames is still seen down once.
            if (e.key.keysym.scancode >= 0 && e.key.keysym.scancode < kLatchSize) {
                latchedDown[e.key.keysym.scancode] = 1;
                anyLatched = true;
            }
            break;
        case SDL_MOUSEWHEEL: {
            int delta = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
            // Each event is held to ±1000 and the sum to ±100000, so a flood of wheel events
            // cannot overflow wheel before ReadMouse takes it.
            if (delta > 1000) delta = 1000;
            if (delta < -1000) delta = -1000;
            wheel += delta;
            if (wheel > 100000) wheel = 100000;
            if (wheel < -100000) wheel = -100000;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            Orvel::PointerEvent p;
            p.x = static_cast<float>(e.button.x);
            p.y = static_cast<float>(e.button.y);
            ToDrawable(e.button.windowID, p.x, p.y);
            p.kind = e.type == SDL_MOUSEBUTTONDOWN ? Orvel::PointerPressed : Orvel::PointerReleased;
            // Left is pointer 1; every other button reports as pointer 2.
            p.pointerId = e.button.button == SDL_BUTTON_LEFT ? 1 : 2;
            lastPointerX = p.x;
            lastPointerY = p.y;
            // Button events are never merged, so each press and release is kept.
            QueuePointer(p, false);
            break;
        }
        case SDL_MOUSEMOTION: {
            Orvel::PointerEvent p;
            p.pointerId = 1;
            if (SDL_GetRelativeMouseMode()) {
                // Captured (full screen): the movement itself.
                if (e.motion.xrel == 0 && e.motion.yrel == 0) break;
                p.kind = Orvel::PointerMovedRelative;
                p.x = static_cast<float>(e.motion.xrel);
                p.y = static_cast<float>(e.motion.yrel);
            } else {
                p.x = static_cast<float>(e.motion.x);
                p.y = static_cast<float>(e.motion.y);
                ToDrawable(e.motion.windowID, p.x, p.y);
                // With the left button held every motion is a drag, even at an unchanged position;
                // without it, motion to the same drawable position is dropped.
                if (e.motion.state & SDL_BUTTON_LMASK) {
                    p.kind = Orvel::PointerDragged;
                } else if (p.x != lastPointerX || p.y != lastPointerY) {
                    p.kind = Orvel::PointerMoved;
                } else {
                    break;
                }
                lastPointerX = p.x;
                lastPointerY = p.y;
            }
            // A move merges into a queued move of the same kind, so a burst of motion takes one
            // slot.
            QueuePointer(p, true);
            break;
        }
        default: break;
    }
}

// Scales window points to drawable pixels; with any size zero or negative x and y stay as they
// are. Example: window 800x600, drawable 1600x1200, x = 100 becomes 200.
void SdlInputDevices::PointsToPixels(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight, float& x,
                                     float& y) {
    if (windowWidth <= 0 || windowHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) return;
    x = x * static_cast<float>(drawableWidth) / static_cast<float>(windowWidth);
    y = y * static_cast<float>(drawableHeight) / static_cast<float>(windowHeight);
}

void SdlInputDevices::ToDrawable(uint32_t windowId, float& x, float& y) {
    SDL_Window* w = SDL_GetWindowFromID(windowId);
    // An event of a window SDL no longer knows keeps its coordinates unscaled.
    if (!w) return;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    PointsToPixels(ww, wh, dw, dh, x, y);
}

void SdlInputDevices::QueuePointer(const Orvel::PointerEvent& e, bool mergeMoves) {
    // Only the most recently queued event can be merged, and only when the queue is not empty.
    if (mergeMoves && pointerTail != pointerHead) {
        Orvel::PointerEvent& last = pointerQueue[(pointerTail + kPointerQueue - 1) % kPointerQueue];
        if (last.kind == e.kind) {
            // Relative moves add up (3 then 4 gives 7); absolute moves and drags keep the newest
            // position.
            if (e.kind == Orvel::PointerMovedRelative) {
                last.x += e.x;
                last.y += e.y;
            } else {
                last.x = e.x;
                last.y = e.y;
            }
            return;
        }
    }
    // The ring keeps one slot empty to tell full from empty, so it holds kPointerQueue - 1 events.
    const uint32_t next = (pointerTail + 1) % kPointerQueue;
    // Full: the oldest goes, so the latest state always arrives.
    if (next == pointerHead) pointerHead = (pointerHead + 1) % kPointerQueue;
    pointerQueue[pointerTail] = e;
    pointerTail = next;
}

bool SdlInputDevices::NextPointerEvent(Orvel::PointerEvent& out) {
    if (pointerHead == pointerTail) return false;
    out = pointerQueue[pointerHead];
    pointerHead = (pointerHead + 1) % kPointerQueue;
    return true;
}

void SdlInputDevices::SyncJoysticks() {
    bool changed = false;
    // Walks from the end so that removing an entry by shifting the later ones down skips none.
    for (uint32_t i = joystickCount; i-- > 0;) {
        Joystick& j = joysticks[i];
        if (j.js && SDL_JoystickGetAttached(j.js)) {
            // A mapping for it came (or went) since it was opened: open it again the other way.
            const int d = controllersOk ? DeviceIndexOf(j.instance) : -1;
            // An attached entry is kept unless it is found and its game-controller status no
            // longer matches how it was opened. Example: a pad opened as a joystick before its
            // mapping loaded has pad null while SDL_IsGameController now says true; it is closed
            // here and, no longer known, reopened as a controller below.
            if (d < 0 || (SDL_IsGameController(d) == SDL_TRUE) == (j.pad != nullptr)) continue;
        }
        j.Close();
        for (uint32_t k = i + 1; k < joystickCount; ++k) joysticks[k - 1] = joysticks[k];
        --joystickCount;
        // The freed last slot is reset so no stale pointers remain past joystickCount.
        joysticks[joystickCount] = Joystick();
        changed = true;
    }
    const int n = SDL_NumJoysticks();
    // Devices beyond kMaxJoysticks are not opened.
    for (int d = 0; d < n && joystickCount < kMaxJoysticks; ++d) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(d);
        if (instance < 0) continue;
        bool known = false;
        for (uint32_t i = 0; i < joystickCount && !known; ++i) known = joysticks[i].instance == instance;
        if (known) continue;
        SDL_GameController* pad = controllersOk && SDL_IsGameController(d) ? SDL_GameControllerOpen(d) : nullptr;
        // A pad that will not open as one is still read as a joystick.
        SDL_Joystick* js = pad ? SDL_GameControllerGetJoystick(pad) : SDL_JoystickOpen(d);
        if (!js) {
            if (pad) SDL_GameControllerClose(pad);
            continue;
        }
        Joystick& j = joysticks[joystickCount++];
        j.instance = instance;
        j.js = js;
        j.pad = pad;
        const SDL_JoystickGUID guid = SDL_JoystickGetGUID(js);
        static_assert(sizeof(guid.data) == 16, "a GUID is 16 bytes");
        std::memcpy(j.guid, guid.data, 16);
        const char* name = SDL_JoystickName(js);
        std::snprintf(j.name, sizeof(j.name), "%s", name ? name : "Controller");
        changed = true;
    }
    // generation changes whenever the list does, so a caller can compare it to learn that
    // JoystickAt's entries moved.
    if (changed) ++generation;
}

void SdlInputDevices::BeginFrame() {
    if (!joysticksOk) return;
    // Refreshes the joystick states read later this frame.
    SDL_JoystickUpdate();
    // A count that differs from SDL's also triggers a resync, even without a flagged event.
    if (devicesChanged || SDL_NumJoysticks() != static_cast<int>(joystickCount)) {
        devicesChanged = false;
        SyncJoysticks();
    }
}

bool SdlInputDevices::ReadKeyboard(Orvel::KeyboardState& out) {
    int n = 0;
    const Uint8* state = SDL_GetKeyboardState(&n);
    std::memset(out.keys, 0, sizeof(out.keys));
    for (const KeyPair& k : kKeys) {
        const int s = static_cast<int>(k.sdl);
        // A key counts as down if held now or pressed since the last call; latchedDown covers
        // every s because of the static_assert on kLatchSize.
        const bool down = (state && s < n && state[s]) || latchedDown[s];
        if (down) out.keys[k.game] = 0x80;
    }
    if (anyLatched) {
        // The latch is emptied once read, so a press shows at most one frame beyond its release.
        std::memset(latchedDown, 0, sizeof(latchedDown));
        anyLatched = false;
    }
    // false only when SDL has no keyboard state array; the keys are then only the latched ones.
    return state != nullptr;
}

bool SdlInputDevices::ReadMouse(Orvel::MouseState& out) {
    out = Orvel::MouseState();
    int dx = 0, dy = 0;
    // Each call gets the motion since the previous one from SDL.
    const Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    out.dx = dx;
    out.dy = dy;
    // The summed wheel is handed over and reset, so each step is reported once.
    out.wheel = wheel;
    wheel = 0;
    // Left, right, middle, then the first extra button.
    const Uint32 masks[Orvel::MouseState::kButtons] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK,
                                                       SDL_BUTTON_X1MASK};
    for (int i = 0; i < Orvel::MouseState::kButtons; ++i) out.buttons[i] = (buttons & masks[i]) ? 0x80 : 0;
    return true;
}

bool SdlInputDevices::JoystickAt(uint32_t index, Orvel::JoystickInfo& out) const {
    if (index >= joystickCount) return false;
    const Joystick& j = joysticks[index];
    // The handle is SDL's instance id, which ReadJoystick looks up among the open entries.
    out.handle = j.instance;
    std::memcpy(out.guid, j.guid, sizeof(out.guid));
    std::memcpy(out.name, j.name, sizeof(out.name));
    out.padLayout = j.pad != nullptr;
    return true;
}

bool SdlInputDevices::ReadJoystick(int32_t handle, Orvel::JoystickState& out) {
    out.Clear();
    Joystick* j = nullptr;
    for (uint32_t i = 0; i < joystickCount && !j; ++i)
        if (joysticks[i].instance == handle) j = &joysticks[i];
    // An unknown or detached handle gets a cleared state and flags a resync for the next
    // BeginFrame.
    if (!j || !j->js || !SDL_JoystickGetAttached(j->js)) {
        devicesChanged = true;
        return false;
    }
    if (j->pad) {
        for (uint32_t b = 0; b < Orvel::PadButtonCount; ++b)
            out.buttons[b] = SDL_GameControllerGetButton(j->pad, kPadButtons[b]) ? 0x80 : 0;
        for (int a = 0; a < 6; ++a)
            out.axes[a] = Orvel::AxisFromSigned16(SDL_GameControllerGetAxis(j->pad, kPadAxes[a]));
        // The d-pad buttons are folded into SDL hat bits for hat 0, so a pad and a plain joystick
        // report direction the same way.
        uint32_t hat = 0;
        if (SDL_GameControllerGetButton(j->pad, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(j->pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
        if (SDL_GameControllerGetButton(j->pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(j->pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
        out.hats[0] = Orvel::HatFromBits(hat);
        return true;
    }
    // A controller with more axes, hats or buttons than the layout has: the rest are not read.
    int axes = SDL_JoystickNumAxes(j->js);
    int hats = SDL_JoystickNumHats(j->js);
    int buttons = SDL_JoystickNumButtons(j->js);
    if (axes > Orvel::JoystickState::kAxes) axes = Orvel::JoystickState::kAxes;
    if (hats > Orvel::JoystickState::kHats) hats = Orvel::JoystickState::kHats;
    if (buttons > Orvel::JoystickState::kButtons) buttons = Orvel::JoystickState::kButtons;
    for (int i = 0; i < axes; ++i) out.axes[i] = Orvel::AxisFromSigned16(SDL_JoystickGetAxis(j->js, i));
    for (int i = 0; i < hats; ++i) out.hats[i] = Orvel::HatFromBits(SDL_JoystickGetHat(j->js, i));
    for (int i = 0; i < buttons; ++i) out.buttons[i] = SDL_JoystickGetButton(j->js, i) ? 0x80 : 0;
    return true;
}

// ---- virtual controller

VirtualJoystick::VirtualJoystick(const char* name, int axes, int hats, int buttons, uint16_t vendor, uint16_t product) {
    // No window of a test has the focus, and SDL would drop the controller's reports.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The destructor quits the joystick part only when this init succeeded, keeping SDL's count
    // balanced.
    subsystem = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!subsystem) return;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    // SDL maps a virtual "game controller" by itself; this one needs a mapping line like a real one.
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.vendor_id = vendor;
    desc.product_id = product;
    // Negative counts become zero.
    desc.naxes = static_cast<Uint16>(axes < 0 ? 0 : axes);
    desc.nhats = static_cast<Uint16>(hats < 0 ? 0 : hats);
    desc.nbuttons = static_cast<Uint16>(buttons < 0 ? 0 : buttons);
    desc.name = name;
    // The new joystick's device index, or negative when SDL cannot attach it.
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return;
    SDL_Joystick* js = SDL_JoystickOpen(index);
    if (!js) {
        SDL_JoystickDetachVirtual(index);
        return;
    }
    handle = js;
    // The instance id is kept because the device index can change; Unplug finds the index again
    // from it.
    deviceIndexInstance = SDL_JoystickInstanceID(js);
}

VirtualJoystick::~VirtualJoystick() {
    Unplug();
    if (subsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void VirtualJoystick::SetAxis(int axis, int value) {
    // Values are clamped to the signed 16-bit range SDL takes: 40000 becomes 32767.
    if (value < -32768) value = -32768;
    if (value > 32767) value = 32767;
    if (handle) SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(handle), axis, static_cast<Sint16>(value));
}

void VirtualJoystick::SetHat(int hat, uint8_t bits) {
    if (handle) SDL_JoystickSetVirtualHat(static_cast<SDL_Joystick*>(handle), hat, bits);
}

void VirtualJoystick::SetButton(int button, bool down) {
    if (handle) SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(handle), button, down ? 1 : 0);
}

void VirtualJoystick::GuidText(char* out, int size) const {
    if (size <= 0) return;
    out[0] = 0;
    // A GUID string needs 33 bytes, 32 hex digits and the NUL; a smaller buffer is left as an
    // empty string.
    if (!handle || size < 33) return;
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(static_cast<SDL_Joystick*>(handle)), out, size);
}

void VirtualJoystick::Unplug() {
    // A second call does nothing; the destructor calls it too.
    if (!handle) return;
    // The handle is closed before the device is detached.
    SDL_JoystickClose(static_cast<SDL_Joystick*>(handle));
    handle = nullptr;
    const int n = SDL_NumJoysticks();
    for (int d = 0; d < n; ++d) {
        if (SDL_JoystickGetDeviceInstanceID(d) == deviceIndexInstance) {
            SDL_JoystickDetachVirtual(d);
            break;
        }
    }
    deviceIndexInstance = -1;
}

}  // namespace platform
