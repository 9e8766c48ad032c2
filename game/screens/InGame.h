#pragma once
// The match screen. It runs the same GAME::Match as the headless simulation
// (one code path for the rules), with the process-wide players, random
// generator and sound slots: rounds are built and played here, the draw and
// result messages open as sub-states, and a won match leads to the victory
// screen. The arena is drawn by GAME::MatchView where the main layout's
// placed item with the draw callback "arena" stands in its drawing order.
//
// Human slots take the input of the profile named by "player_<n>_profile"
// each frame; a human slot whose profile is missing does not take part in
// the match at all (it would otherwise stand in the arena as a player nobody
// steers, who never dies, and the round could never be decided).
//
// In a network game the slots taken on the colour selection play, and the
// rounds go as GAME::NetworkRound plays them on every machine: the host
// leads from message to message and on to the victory screen, a client
// follows it (and, leaving the match, first plays what the host played).
#include <cstdint>
#include <memory>

#include "BaseState.h"
#include "engine/core/RefCounting.h"
#include "engine/core/TString.h"
#include "game/legacy/Animations.h"
#include "game/match/AnimTiming.h"
#include "game/match/Match.h"
#include "game/match/MatchTypes.h"
#include "game/match/ReplayRecorder.h"
#include "game/screens/MatchWatchState.h"
#include "game/screens/Question.h"

namespace Orvel {
class Font;
class InputTrigger;
class Layout_Object;
}  // namespace Orvel

namespace GAME {

class MatchView;
class NetworkRound;
struct ShownFigures;
class Profile;

class InGame : public BaseState, public Question::Listener {
public:
    // What the screen is doing with the present round.
    enum RoundPhase : int32_t {
        PhaseStartRound = 0,  // a round must be started
        PhasePlaying = 1,
        PhaseDraw = 2,    // ended without a single surviving side: the draw message
        PhaseResult = 3,  // ended with a survivor: the result message
    };

    // Once every person of a local match is dead, F or Tab held plays this
    // many frames per frame, and a skip to the round's end this many.
    static constexpr int kFastForward = 4;
    static constexpr int kSkipFramesPerUpdate = 240;
    static constexpr int kFastTrigger = 9311;
    static constexpr int kFastTabTrigger = 9312;

    // Where the texts of the screen stand (640 x 480 view) and their colour;
    // "PAUSE" and "GET READY" take the clock's box (MatchView::DrawInClockBox).
    static constexpr float kToiletX = 520.0f, kToiletY = 36.0f;
    static constexpr float kPauseHintY = 462.0f;
    static constexpr float kTextColour[4] = {1.0f, 64.0f / 255.0f, 64.0f / 255.0f, 1.0f};
    // The main layout's "getready" is the get-ready fade times this (a dim over the arena).
    static constexpr float kGetReadyDim = 0.35f;

    InGame();
    ~InGame() override;

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void DrawAfterMain() override;
    // Escape asks whether to leave the match (not while a message is up:
    // there it only closes the message). Yes leaves for the level selection;
    // in a network game the host's clients follow it, and a client leaves
    // the game alone, for the join menu, while the others play on.
    void GoBack() override;
    // The answer to "leave the match?".
    void Answered(bool yes) override;
    // A match on screen, paused or not, never falls idle.
    bool IdleCountdownRuns() const override { return false; }
    // The leave question is open (a local match stands still meanwhile).
    bool Asking() const;

    // Who plays a slot, by name, in the match entered last (PlayerNames.h):
    // a person's profile, a network player's nick, or "AI 4" in the player's
    // language; "" for a slot not taking part.
    static const char* PlayerName(int slot);
    // How long the name tags show above the players at the start of a round.
    static constexpr float kNameTagSeconds = 2.0f;
    float NameTagAlpha() const;

    // The round's result message has been dismissed (the Result boxes of
    // this screen, its own and the one behind the draw message, set it).
    bool ResultDismissed() const { return resultDismissed; }
    void SetResultDismissed(bool on) { resultDismissed = on; }

    RoundPhase Phase() const { return phase; }
    // Pauses or goes on, as the Pause key does in a local match (a network
    // match pauses through its host only: nothing happens there).
    void SetPaused(bool on);
    // A local round in which no person is alive any more (or none plays):
    // only computers are left to watch, fast or skipped to its end.
    bool OnlyComputersLeft() const;
    bool Skipping() const { return skipping; }
    bool Paused() const { return paused; }
    float GetReadyFade() const { return getReadyFade; }
    // False when the entry failed (no fonts, no scheme, no animations): no
    // round starts and the screen can only be left.
    bool Ready() const { return ready; }
    // What the screen says instead of the arena when the match's scheme is damaged ("" otherwise).
    const Orvel::StringDynA& SchemeProblem() const { return schemeProblem; }
    // The match of the present entry (null before the first entry).
    Match* CurrentMatch() { return match.get(); }
    // How a predicted network round draws its figures (null otherwise).
    const ShownFigures* Shown() const;
    const AnimTiming& Timing() const { return timing; }
    // Whether the slot takes part, and the profile that steers a human slot.
    const Profile* SlotProfile(int slot) const;
    // The world of the present round (-1 before the first).
    int32_t RoundWorld() const { return worlds.Last(); }
    // The world's song of the present round ("" when none).
    const char* RoundMusic() const { return music.CStr(); }

private:
    // A local round starts (false while it cannot); RoundStarted is what the
    // screen does when any round starts.
    bool StartRound();
    void RoundStarted();
    // One frame of a local match and of a network one.
    void UpdateLocal();
    void UpdateNetwork();
    // A client's draw or result message still up when the host's next round
    // starts closes.
    void CloseRoundMessage();
    void SetPhase(RoundPhase p);
    // Opens the message of a decided round unless it is up or answered.
    void ShowRoundMessage();
    // The layout's callback: draws the arena when the placed item asks for "arena".
    void DrawArena(Orvel::Layout_Object* placed, const Orvel::StringDynA& text);
    // This frame's inputs of the human slots, each profile read once.
    void ReadInputs();
    // The local round's frames of this update: one, kFastForward while F is
    // held, or kSkipFramesPerUpdate (silently) while skipping, when only
    // computers are left; each is recorded as one.
    void PlayLocalFrames(Orvel::Fixed step);
    void AddWatchKeys();
    void RemoveWatchKeys();
    // One line along the bottom wall saying what the top bar's letters mean.
    void DrawScoreLegend(Orvel::Font* small, float y, float alpha);
    // Fills the names of the slots taking part (PlayerName) and hands them to the view.
    void NamePlayers(const MatchRules& rules);
    // The view's pictures (only with a running renderer).
    void PreparePictures();
    void ClosePictures();

    std::unique_ptr<Match> match;
    Question* question = nullptr;  // the leave question (a sub-state)
    // In a network game: its rounds (null in a local match). It refers to
    // the match: it goes first.
    std::unique_ptr<NetworkRound> netRound;
    // A local match is recorded (unless "replay_record" is 0) and kept as the last replay.
    ReplayRecorder recorder;
    bool recording = false;
    AnimatedWorldSource worldFiles;
    WatchedWorlds worlds{worldFiles};
    AnimTiming timing;
    std::unique_ptr<MatchView> view;
    bool viewPrepared = false;

    RoundPhase phase = PhaseStartRound;
    bool resultDismissed = false;
    bool paused = false;
    float pauseBlink = 0.0f;
    float getReadyFade = 0.0f;
    // Seconds of the present round played so far (the name tags fade with it).
    float roundSeconds = 0.0f;
    bool ready = false;
    // Why the match did not start when its scheme is damaged (shown instead of the arena).
    Orvel::StringDynA schemeProblem;
    bool arenaDrawn = false;
    bool skipping = false;
    Orvel::InputTrigger* fastKey = nullptr;
    Orvel::InputTrigger* fastTabKey = nullptr;
    Orvel::SmartPointer<Orvel::Font> font1, font2;
    // The profile of each human slot (null: not human, or not taking part).
    Profile* slotProfiles[MatchRules::kPlayers] = {};
    ProfileInput inputs[MatchRules::kPlayers];
    Orvel::StringDynA music;
    int32_t musicWorld = -1;
};

}  // namespace GAME
