#pragma once
// The input devices over SDL: the keyboard state translated to the game's
// scancodes, the mouse's relative motion, wheel and buttons, and every
// joystick, which may be plugged in or out while the game runs. A joystick
// SDL knows as a game controller (from its built-in list or a mappings file)
// is read as one, so its buttons, sticks and d-pad arrive in the pad layout
// whatever its own numbering; any other stays a plain joystick. Also
// collects the pointer events (press, release, move) for the UI, with their
// positions in drawable pixels.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/input/InputDeviceSource.h"
#include "engine/input/PointerTracker.h"

namespace platform {

class SdlInputDevices : public Orvel::InputDeviceSource {
public:
    static constexpr uint32_t kMaxJoysticks = 16;
    static constexpr uint32_t kPointerQueue = 64;
    // A mappings file larger than this is not read (the community database
    // is well under a megabyte).
    static constexpr size_t kMaxMappingsFileSize = 4u << 20;
    // Where distributions put the community's controller database; the
    // first one that exists is read.
    static const char* const kSystemMappingFiles[];

    SdlInputDevices();
    SdlInputDevices(const SdlInputDevices&) = delete;
    SdlInputDevices& operator=(const SdlInputDevices&) = delete;
    ~SdlInputDevices() override;

    // False when the joystick part of SDL could not start (keyboard and mouse still work).
    bool JoysticksAvailable() const { return joysticksOk; }
    // False when only plain joysticks can be read.
    bool ControllersAvailable() const { return controllersOk; }

    // Adds the controller mappings of one file (SDL's mappings format, one
    // controller a line: GUID, name, layout, "platform:Linux,"). Lines that do
    // not start with a GUID, lines for other systems and lines SDL cannot read
    // are skipped; a line for a controller that has a mapping already replaces
    // it. The number of controllers that got their first mapping, or -1 when
    // the file cannot be read, is empty or is larger than kMaxMappingsFileSize.
    int AddControllerMappings(const char* path);
    // The mappings of the first existing file of systemFiles (null: the
    // distributions' usual places), then of userFile (may be null), so a
    // user's own line wins over the distribution's for the same controller.
    // SDL itself has read its built-in list and the file named by
    // SDL_GAMECONTROLLERCONFIG_FILE before. Answers the controllers that got
    // their first mapping.
    int LoadControllerDatabase(const char* userFile, const char* const* systemFiles = nullptr);
    // The system file read by the last LoadControllerDatabase; empty when none.
    const char* SystemMappingFile() const { return systemMappingFile; }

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

    std::unique_ptr<Joystick[]> joysticks;  // kMaxJoysticks slots
    uint32_t joystickCount = 0;
    uint32_t generation = 1;
    bool joysticksOk = false;
    bool controllersOk = false;
    char systemMappingFile[256] = {};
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
// lives. For trying bindings without hardware, and for tests. It is a plain
// joystick unless a mapping for its GUID is added; SDL finds a mapping by a
// GUID made of a USB vendor and product id, so a pad that is to be mapped
// needs them. It reports even while no window has the focus.
class VirtualJoystick {
public:
    VirtualJoystick(const char* name, int axes, int hats, int buttons, uint16_t vendor = 0, uint16_t product = 0);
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
    // Its GUID as the 32 hex digits a mappings line starts with; empty when unplugged.
    void GuidText(char* out, int size) const;

private:
    void* handle = nullptr;
    int deviceIndexInstance = -1;
    bool subsystem = false;
};

}  // namespace platform
