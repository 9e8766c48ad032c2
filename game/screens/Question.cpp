#include "Question.h"

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"

namespace GAME {

Question::Question(const char* key, const char* text, Listener* l)
    : MenuBase(kStateId, "layout_question.xml", -1), textKey(key), fallback(text), listener(l) {}

bool Question::Enter() {
    // No is the safe answer: a second Return does not leave by accident.
    selection = kNo;
    answered = false;
    EnterCommon();
    LoadLayouts("layout_msg_enter.xml", mainLayoutFile, "layout_msg_exit.xml", nullptr, nullptr);
    LoadSound(kMoveSound);
    LoadSound(kExitSound);
    return true;
}

void Question::Update() {
    // The box has nowhere to go back to, so the base never calls GoBack for it.
    if (manager->FrameNavCode() == Orvel::NavCode::Back) GoBack();
    MenuBase::Update();
}

void Question::Refresh() {
    const Orvel::StringDynA& text = Orvel::LocaleManager::Instance().GetByKey(textKey);
    const char* shown = !custom.IsEmpty() ? custom.CStr() : text.IsEmpty() ? fallback : text.CStr();
    SetLayoutText(layouts[Orvel::LayoutMain], "question", shown);
}

void Question::WrapSelection(int& s) {
    if (s < kYes) s = kNo;
    if (s > kNo) s = kYes;
}

bool Question::Activate(int& s) {
    Close(s == kYes);
    return true;
}

void Question::GoBack() { Close(false); }

void Question::Close(bool yes) {
    if (answered || !parent) return;
    answered = true;
    parent->SubStates().RequestSwitch(-2);
    if (listener) listener->Answered(yes);
}

}  // namespace GAME
