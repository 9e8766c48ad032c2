#pragma once
// The common base of the game's screens: the main layout and the transitions
// chosen by id, going back with Escape, the idle countdown that starts the
// attract mode, and the frame time step that the match simulation reads.
#include <cstdint>

#include "engine/app/GameState.h"
#include "engine/core/RefCounting.h"
#include "engine/render/Font.h"

namespace Orvel {
class Layout;
}

namespace GAME {

class BaseState : public Orvel::GameState {
public:
    // A message box stays on screen at least this long before it can be dismissed.
    static constexpr float kMinMessageSeconds = 2.0f;
    // Longer frames count as no time at all (the game was stalled, not playing).
    static constexpr float kMaxFrameStep = 0.1f;
    // Where the messages about the other players stand (the newest; older
    // ones above it), in the 640 x 480 view.
    static constexpr float kMessagesY = 418.0f;
    static constexpr float kMessageLineHeight = 16.0f;

    // mainLayoutFile must outlive the state (a literal); backStateId -1 means nowhere.
    BaseState(uint32_t id, const char* mainLayoutFile, int backStateId);

    bool Enter() override;
    void Leave() override;
    void Update() override;
    // The state's drawing; while its main layout could not be loaded, a plain
    // text over it names the file and how to leave.
    void Draw() override;
    virtual void GoBack();

    // Loads each named file into its slot (entry, main, exit, background,
    // overlay); null names leave their slots alone.
    void LoadLayouts(const char* enter, const char* main, const char* exit, const char* background,
                     const char* overlay);
    static void SetLayoutNumber(Orvel::Layout* layout, const char* name, int value);
    static void SetLayoutText(Orvel::Layout* layout, const char* name, const char* value);
    // Confirm this frame, the main layout's "skip" set, the first pointer
    // pressed this frame or the first profile's "Primary" pressed.
    bool SkipRequested() const;
    // A flag variable of the main layout ("exit", "skip").
    bool MainLayoutFlag(const char* name) const;

    // Sound and music by resource name through the manager's audio (silent without one).
    void LoadSound(const char* name) const;
    void PlaySound(const char* name) const;
    void PlayMusic(const char* name) const;
    void StopMusic() const;

    const char* MainLayoutFile() const { return mainLayoutFile; }
    int BackStateId() const { return backStateId; }
    float IdleTimeout() const { return idleTimeout; }
    float IdleCountdown() const { return idleCountdown; }
    // Whether the idle countdown runs on this screen now: never in a message
    // box or question, nor on a screen while one is open over it (falling
    // idle there would throw away what the box is about).
    virtual bool IdleCountdownRuns() const;
    float TimeInState() const { return timeInState; }
    bool Dismissed() const { return dismissed; }

    // Program-wide: screens cycle by themselves until someone touches the controls.
    static bool AttractMode();
    static void SetAttractMode(bool on);
    // Program-wide: a player is away during a network session; messages
    // close by themselves meanwhile. Always off without a session.
    static bool ToiletMode();
    static void SetToiletMode(bool on);

protected:
    // Enter steps shared with the message boxes: clear the timers, bring the
    // display aspect in line with "stretch", set the cursor.
    void EnterCommon();
    // Sets the display aspect to stretch or 4:3 as the setting "stretch" says.
    void MatchAspectToStretch();

    const char* mainLayoutFile;
    int backStateId;
    float idleTimeout = 30.0f;
    float idleCountdown = 30.0f;
    float timeInState = 0.0f;
    bool dismissed = false;
    bool dismissNoticeSent = false;

private:
    void UpdateIdle();
    // The plain text shown instead of a main layout that could not be loaded.
    void DrawLayoutProblem();
    // The main layout could not be loaded.
    bool LayoutUnusable() const;
    // What happened to the other players of a network game, for a few seconds.
    void DrawPlayerMessages();

    // The font of that text, held while it shows.
    Orvel::SmartPointer<Orvel::Font> problemFont;
    Orvel::SmartPointer<Orvel::Font> messageFont;
};

}  // namespace GAME
