#include "MsgState.h"

#include "engine/app/GameManager.h"
#include "game/net/NetworkGame.h"

namespace GAME {

MsgState::MsgState(uint32_t i, const char* mainFile, int back) : BaseState(i, mainFile, back) {}

bool MsgState::Enter() {
    EnterCommon();
    closing = false;
    // Only a box that closes has an exit animation; one that opens a
    // follow-up stays underneath it.
    LoadLayouts("layout_msg_enter.xml", mainLayoutFile, backStateId < 0 ? "layout_msg_exit.xml" : nullptr, nullptr,
                nullptr);
    return true;
}

void MsgState::Update() {
    BaseState::Update();
    if (closing) return;
    NetworkGame& net = NetworkGame::Instance();
    if (net.IsClient()) {
        // A client's boxes close when the host's do.
        dismissed = net.TakeDismissed();
        if (!dismissed) return;
    } else {
        const Orvel::NavCode nav = manager->FrameNavCode();
        dismissed = nav == Orvel::NavCode::Confirm || nav == Orvel::NavCode::Back || ToiletMode();
        if (!dismissed) return;
        if (!(timeInState > kMinMessageSeconds)) return;
    }
    if (!dismissNoticeSent && net.IsHost()) net.SendDismiss();
    dismissNoticeSent = true;
    if (Level().IsSwitchPending()) return;
    closing = true;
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
