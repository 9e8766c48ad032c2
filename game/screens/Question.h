#pragma once
// A yes/no question in a box over a screen: leaving a match, quitting the
// game. "No" is selected first; Up and Down choose, Confirm answers, Back
// means no. The screen below asks through its sub-states and hears the
// answer through Answered.
#include <cstdint>

#include "MenuBase.h"
#include "engine/core/TString.h"

namespace GAME {

class Question : public MenuBase {
public:
    // A sub-state id of its own: no screen of the game has it, and it never
    // travels to network peers (a question is asked on one machine).
    static constexpr uint32_t kStateId = 60;

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void Answered(bool yes) = 0;
    };

    // textKey: the locale key of the question, fallback its English text.
    Question(const char* textKey, const char* fallback, Listener* listener);

    bool Enter() override;
    void Update() override;
    void WrapSelection(int& selection) override;
    bool Activate(int& selection) override;
    void GoBack() override;
    void Refresh() override;

    static constexpr int kYes = 0, kNo = 1;

    // A question made for this asking (a profile's name in it); empty: the
    // text of the key.
    void SetText(const char* text) { custom.Set(text ? text : ""); }

private:
    void Close(bool yes);

    const char* textKey;
    const char* fallback;
    Listener* listener;
    bool answered = false;
    Orvel::StringDynA custom;
};

}  // namespace GAME
