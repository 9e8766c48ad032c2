#include "MsgState.h"

#include "engine/app/GameManager.h"

namespace GAME {

MsgState::MsgState(uint32_t i, const char* mainFile, int back) : BaseState(i, mainFile, back) {}

bool MsgState::Enter() {
    EnterCommon();
    // Only a box that closes has an exit animation; one that opens a
    // follow-up stays underneath it.
    LoadLayouts("layout_msg_enter.xml", mainLayoutFile, backStateId < 0 ? "layout_msg_exit.xml" : nullptr, nullptr,
                nullptr);
    return true;
}

void MsgState::Update() {
    BaseState::Update();
    const Orvel::NavCode nav = manager->FrameNavCode();
    dismissed = nav == Orvel::NavCode::Confirm || nav == Orvel::NavCode::Back;
    if (!dismissed) return;
    if (!(timeInState > kMinMessageSeconds)) return;
    // The dismissal reaches the clients here once network sessions exist.
    dismissNoticeSent = true;
    if (Level().IsSwitchPending()) return;
    if (backStateId >= 0) {
        subStates.RequestSwitch(backStateId);
        return;
    }
    const int back = backStateId;
    if (!parent) {
        manager->RequestSwitch(back);
        return;
    }
    // From here on this box may already have been left (-1): touch no member.
    for (Orvel::GameState* p = parent; p; p = p->Parent()) p->SubStates().RequestSwitch(back);
}

}  // namespace GAME
