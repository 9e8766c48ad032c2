#pragma once
// One local person's controls: a name and six actions of the action layer,
// turned every frame into the input of the player it steers.
#include <cstdint>
#include <memory>

#include "engine/core/TString.h"
#include "game/match/MatchTypes.h"

namespace Orvel {
class Input;
class InputTrigger;
class Layout;
class Settings;
}  // namespace Orvel

namespace GAME {

enum ProfileAction : int {
    ActionUp = 0,
    ActionDown = 1,
    ActionLeft = 2,
    ActionRight = 3,
    ActionPrimary = 4,
    ActionSecondary = 5,
    ActionCount = 6,
};

class Profile {
public:
    static const char* const kActionNames[ActionCount];
    // The actions' descriptions: locale references ("%controls_up", ...).
    static const char* const kActionLabels[ActionCount];

    // The triggers of index p have the ids 6p..6p+5 and the group p. A stored
    // profile takes its name and bindings from "ctrl_<p>_..." in the
    // settings; without settings it is a new one. Actions with nothing stored
    // get the default keys of keyBlock (-1: the block of index p).
    Profile(uint32_t index, Orvel::Input& inputMapper, const Orvel::Settings* stored, int keyBlock = -1);
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    // Removes the six triggers from the action layer.
    ~Profile();

    // This frame's input. Of two opposite directions the one pressed later
    // wins; verticalLast tells whether the vertical direction was pressed
    // after the horizontal one (a tie goes to the vertical).
    ProfileInput ReadInput();
    const ProfileInput& LastInput() const { return input; }

    // Writes "ctrl_<index>_name" and the six bindings.
    void Save(uint32_t index, Orvel::Settings& settings) const;
    // Shows the name and the six bindings in the layout's variables "profile",
    // "Up" .. "Secondary"; while the name is being edited it is read from "profile".
    void ToLayout(Orvel::Layout& layout, bool editingName);

    // Puts all six actions on one controller: the four directions on its
    // stick and d-pad, Primary on its first button (A on a pad), Secondary on
    // its second (B). controller is its number for people, for the names.
    void BindController(uint32_t deviceId, uint32_t controller, bool padLayout);
    // Some action is bound to a direction or button of that controller.
    bool UsesController(uint32_t deviceId) const;

    // Moves the triggers to the ids and group of another index, keeping
    // their bindings (after an earlier profile was removed).
    void Reindex(uint32_t newIndex);
    uint32_t Index() const { return index; }
    Orvel::InputTrigger* Trigger(int action) const {
        return action >= 0 && action < ActionCount ? triggers[action] : nullptr;
    }
    const Orvel::StringDynA& Name() const { return name; }
    // What screens call the profile: its name, or "Profile <n>" (the
    // language's "controls_unnamed", n = its place in the list from 1) while
    // it has none, so it is called the same on every screen. A name the
    // program gave (one of kAutoNames with its number, stored in English)
    // is said in the language shown.
    Orvel::StringDynA ShownName() const;

    // The names the program gives profiles, as stored ("Keys 2") and the
    // locale key of the same name in the language shown ("Tasten 2").
    struct AutoName {
        const char* stored;  // a printf format with one %u
        const char* key;
    };
    static constexpr int kAutoNameCount = 3;
    static const AutoName kAutoNames[kAutoNameCount];
    static constexpr int kNewName = 0, kKeysName = 1, kPadName = 2;
    // A stored name in the language shown when it is one of kAutoNames,
    // else the name itself.
    static Orvel::StringDynA Shown(const char* storedName);
    void SetName(const char* text) { name.Set(text); }

    // The key a new trigger of this profile starts with: each of the first
    // three profiles has its own block of keys; later ones share the first block.
    static uint32_t DefaultKey(uint32_t index, int action);
    static constexpr int kKeyBlocks = 3;
    static uint32_t BlockKey(int block, int action);

private:
    std::unique_ptr<Orvel::InputTrigger> MakeTrigger(uint32_t forIndex, int action);

    ProfileInput input;
    Orvel::InputTrigger* triggers[ActionCount] = {};
    Orvel::Input* inputMapper;
    Orvel::StringDynA name;
    uint32_t index;
};

}  // namespace GAME
