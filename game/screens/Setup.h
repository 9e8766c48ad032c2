#pragma once
// The first screen of every start: converts the sprite containers of the
// DATA folder into PNG pictures in "<resources>/sprites/" (a per-user folder
// for an installed program, see PathBuilder::SpriteFolder; once: the marker
// file "sprites/3" remembers it), checks that the data set is complete and one
// whose total is accepted, and loads the 51 animation sets so that the first
// match starts without delay. Leads to the intro, or to the error screen with
// a message that says what is wrong.
#include <cstdint>

#include "engine/core/FileSystem.h"
#include "engine/core/TString.h"
#include "game/legacy/SpriteConversion.h"
#include "game/screens/BaseState.h"

namespace GAME {

// The game-wide text of the last error that stopped the game from going on;
// the error screen shows it.
const Orvel::StringDynA& LastErrorMessage();
void SetLastErrorMessage(const char* text);

class Setup : public BaseState {
public:
    // Layout variables of "layout_setup.xml".
    static constexpr const char* kPhaseVariable = "phase_text";
    static constexpr const char* kPercentVariable = "percent_text";
    static constexpr const char* kMarkerName = SpriteConversion::kMarkerName;

    Setup();
    ~Setup() override;

    // The time one frame may spend on preparing: items follow one another in
    // a frame until it is used up (at least one per frame). 0, the default,
    // prepares exactly one item per frame.
    static void SetFrameBudget(float seconds);
    static float FrameBudget();

    // The message for a data set with containers that do not read: the first
    // of them, how many, of how many ("%s", "%u", "%u").
    static constexpr const char* kDamagedFormat =
        "The sprite container ANI/%s cannot be read (damaged, truncated or of another kind); %u of %u containers "
        "do not read. Replace the DATA folder with a whole one; detonaut --check-data lists every damaged file.";

    // An entry after a finished preparation goes through it once more (with
    // everything converted it only reads); the first entry starts afresh anyway.
    bool Enter() override;
    void Update() override;
    void Leave() override;
    // The render context was lost while this screen ran: the animation sets
    // loaded here are dropped on leaving, so they are built again later.
    void ContextLost() { contextLost = true; }

    int Step() const { return step; }
    uint32_t FileCount() const { return conversion.FileCount(); }
    uint32_t Converted() const { return conversion.Converted(); }
    uint32_t Precached() const { return precached; }
    uint32_t Total() const { return total; }
    const Orvel::StringDynA& SpriteFolderPath() const { return conversion.SpriteFolderPath(); }
    const Orvel::StringDynA& MarkerPath() const { return conversion.MarkerPath(); }

private:
    void ShowProgress(const char* phase, uint32_t percent);
    void ConvertStep();
    void PrecacheStep();
    void Fail(const char* message);

    int step = 0;
    SpriteConversion conversion;
    uint32_t precached = 0;
    bool contextLost = false;
    uint32_t total = 0;
    bool totalKnown = false;
    Orvel::StringDynA firstUnreadable;
    // Why the sprite folder cannot be made or written (empty when it can).
    Orvel::StringDynA folderProblem;
};

}  // namespace GAME
