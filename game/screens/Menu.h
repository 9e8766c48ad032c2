#pragma once
// The main menu: play, host or join a network game, options, credits, the
// extras information and quit. It also listens for the secret face sequence
// (Up, Up, Down, Down, Left, Right), plays the jingle "EOFM4B" when it is
// complete and fades the layout's "facecheat" from 0 to 1.
#include "MenuBase.h"
#include "Question.h"
#include "engine/core/CheatCode.h"

namespace GAME {

class Menu : public MenuBase, public Question::Listener {
public:
    enum Item : int {
        ItemPlay = 0,
        ItemHost = 1,
        ItemJoin = 2,
        ItemOptions = 3,
        ItemCredits = 4,
        ItemExtras = 5,
        ItemQuit = 6,
        ItemCount = 7,
    };
    static constexpr const char* kCheatSound = "EOFM4B";
    static constexpr const char* kCheatVariable = "facecheat";

    // The sequence is the program's one (FaceCheat) unless a test passes its own.
    explicit Menu(Orvel::CheatCode& cheat = Orvel::FaceCheat());

    void Update() override;
    void WrapSelection(int& selection) override;
    bool Activate(int& selection) override;
    // The answer to "quit?".
    void Answered(bool yes) override;

    float FaceCheatFade() const { return faceCheatFade; }
    const Orvel::CheatCode& Cheat() const { return faceCheat; }

private:
    void PlayCheatSound();

    Orvel::CheatCode& faceCheat;
    float faceCheatFade = 0.0f;
};

}  // namespace GAME
