#include "Menu.h"

#include <memory>

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "game/match/MatchTypes.h"

namespace GAME {

namespace {

struct Target {
    int state;
    // The music goes on into the next screen.
    bool keepMedia;
};

// By item: a local match and the end of the program stop the menu music.
const Target kTargets[Menu::ItemCount] = {
    {StatePlayerSelect, false}, {StateHostNetGame, true}, {StateJoinNetGame, true}, {StateOptions, true},
    {StateCredits, true},       {StateExtrasInfo, true},  {StateBye, false},
};

}  // namespace

Menu::Menu(Orvel::CheatCode& cheat) : MenuBase(StateMenu, "layout_menu.xml", -1), faceCheat(cheat) {
    subStates.Register(std::make_unique<Question>("msg_quit_question", "Do you really want to quit Detonaut?", this));
}

void Menu::PlayCheatSound() {
    Orvel::StringDynA file;
    file.Format("SOUND/%s.RSS", kCheatSound);
    const Orvel::StringDynA path(Orvel::PathBuilder::Instance().BuildData(file.CStr()));
    // Without the file there is nothing to hear; the faces still unlock.
    if (Orvel::Resources::Instance().Register(kCheatSound, path.CStr(), Orvel::ResourceSound)) PlaySound(kCheatSound);
}

void Menu::Update() {
    // Fed even while a switch is pending: the sequence may end in the very
    // frame the menu starts to leave.
    if (faceCheat.Feed(manager->FrameNavCode())) PlayCheatSound();
    if (faceCheat.Complete()) {
        faceCheatFade += dt;
        if (faceCheatFade > 1.0f) faceCheatFade = 1.0f;
    }
    Orvel::FormatLayoutFloat(faceCheatFade, text);
    SetLayoutText(layouts[Orvel::LayoutMain], kCheatVariable, text.CStr());
    MenuBase::Update();
}

void Menu::Answered(bool yes) {
    if (!yes) return;
    flags &= ~static_cast<uint32_t>(Orvel::StateKeepMedia);
    manager->SwitchState(StateBye);
}

void Menu::WrapSelection(int& s) {
    if (s < 0) s = ItemCount - 1;
    if (s >= ItemCount) s = 0;
}

bool Menu::Activate(int& s) {
    if (s < 0 || s >= ItemCount) return false;
    if (s == ItemQuit) {
        // Quitting asks first.
        subStates.RequestSwitch(Question::kStateId);
        return true;
    }
    const Target& t = kTargets[s];
    if (t.keepMedia)
        flags |= Orvel::StateKeepMedia;
    else
        flags &= ~static_cast<uint32_t>(Orvel::StateKeepMedia);
    manager->SwitchState(t.state);
    return true;
}

}  // namespace GAME
