#pragma once
// The input devices over SDL: the keyboard state translated to the game's
// scancodes, the mouse's relative motion, wheel and buttons, and every
// joystick, which may be plugged in or out while the game runs. Also
// collects the pointer events (press, release, move) for the UI, with their
// positions in drawable pixels.
#include <cstdint>

#include "engine/input/InputDeviceSource.h"
#include "engine/input/PointerTracker.h"

namespace platform {

class SdlInputDevices : public Orvel::InputDeviceSource {
public:
    static constexpr uint32_t kMaxJoysticks = 16;
    static constexpr uint32_t kPointerQueue = 64;

    SdlInputDevices();
    SdlInputDevices(const SdlInputDevices&) = delete;
    SdlInputDevices& operator=(const SdlInputDevices&) = delete;
    ~SdlInputDevices() override;

    // False when the joystick part of SDL could not start (keyboard and mouse still work).
    bool JoysticksAvailable() const { return joysticksOk; }

    // Orvel::InputDeviceSource
    void BeginFrame() override;
    bool ReadKeyboard(Orvel::KeyboardState& out) override;
    bool ReadMouse(Orvel::MouseState& out) override;
    uint32_t DeviceGeneration() const override { return generation; }
    uint32_t JoystickCount() const override { return joystickCount; }
    bool JoystickAt(uint32_t index, Orvel::JoystickInfo& out) const override;
    bool ReadJoystick(int32_t handle, Orvel::JoystickState& out) override;

    // The next pointer event of the window since the last call, in arrival
    // order (consecutive moves are merged); false when there is none.
    bool NextPointerEvent(Orvel::PointerEvent& out);
    // Forgets the collected events (while the window is not active).
    void DropPointerEvents() { pointerHead = pointerTail = 0; }

    // A position in window points to drawable pixels: on a HiDPI screen the
    // GL surface has more pixels than the window has points, and the render
    // layer's viewport is in pixels. Sizes of 0 or less leave the position.
    static void PointsToPixels(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight, float& x,
                               float& y);

    // The game's scancode of an SDL scancode; 0 for a key the game does not know.
    static uint8_t ScancodeFromSdl(int sdlScancode);

    // Sees every event SDL queues (an SDL_Event); called on the thread that pumps events.
    void OnSdlEvent(const void* event);

private:
    struct Joystick;
    void SyncJoysticks();
    void QueuePointer(const Orvel::PointerEvent& e, bool mergeMoves);
    // The event's position (window points of the window with that id) in drawable pixels.
    static void ToDrawable(uint32_t windowId, float& x, float& y);

    Joystick* joysticks = nullptr;  // kMaxJoysticks slots
    uint32_t joystickCount = 0;
    uint32_t generation = 1;
    bool joysticksOk = false;
    bool devicesChanged = true;
    // Keys that went down since the last keyboard read (a tap shorter than
    // a frame still counts once), by SDL scancode.
    uint8_t latchedDown[512] = {};
    bool anyLatched = false;
    int32_t wheel = 0;
    Orvel::PointerEvent pointerQueue[kPointerQueue];
    uint32_t pointerHead = 0;
    uint32_t pointerTail = 0;
    float lastPointerX = -1.0f;
    float lastPointerY = -1.0f;
};

// A controller that exists only in software: plugged in while the object
// lives. For trying bindings without hardware, and for tests.
class VirtualJoystick {
public:
    VirtualJoystick(const char* name, int axes, int hats, int buttons);
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;
    ~VirtualJoystick();

    bool Ok() const { return handle != nullptr; }
    // Signed 16-bit, as controllers report it.
    void SetAxis(int axis, int value);
    // Position bits: up 1, right 2, down 4, left 8.
    void SetHat(int hat, uint8_t bits);
    void SetButton(int button, bool down);
    // Unplugs it now; the object stays, doing nothing.
    void Unplug();

private:
    void* handle = nullptr;
    int deviceIndexInstance = -1;
    bool subsystem = false;
};

}  // namespace platform
