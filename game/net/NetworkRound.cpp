#include "NetworkRound.h"

#include "game/match/Match.h"
#include "game/net/NetworkGame.h"

namespace GAME {

NetworkRound::NetworkRound(NetworkGame& s, Match& m, Orvel::RandomGenerator& rng)
    : session(&s), match(&m), step(s, m, rng) {}

NetworkRound::Event NetworkRound::Frame(Orvel::Fixed hostStep, bool closeResult) {
    const bool host = session->IsHost();
    if (session->Paused()) {
        // Nothing moves. The clients still hear from the host every frame
        // (an empty step), or they would take a long pause for a lost
        // connection.
        if (host) session->FrameSync(Orvel::Fixed());
        return Event::None;
    }
    switch (step.ShownPhase()) {
        case MatchPhase::StartRound: return step.BeginRound() ? Event::RoundStarted : Event::None;
        case MatchPhase::Playing: step.Frame(host ? hostStep : Orvel::Fixed()); return AfterPlay();
        case MatchPhase::RoundWon:
        case MatchPhase::RoundDraw:
            // The host keeps its clients hearing from it; a client drops the
            // frames it has no use for.
            step.MessageFrame(hostStep);
            if (closeResult) {
                if (host) session->SendDismiss();
                match->DismissResult();
                return match->Phase() == MatchPhase::Over ? Event::MatchOver : Event::ResultClosed;
            }
            // A client whose result is still up when the host's next round
            // starts (it missed a box's close, or the host shows fewer
            // boxes) moves on with the host.
            if (!host && step.BeginRound()) return Event::RoundStarted;
            return Event::None;
        case MatchPhase::Over: break;
    }
    return Event::None;
}

NetworkRound::Event NetworkRound::AfterPlay() const { return ResultShown() ? Event::RoundEnded : Event::None; }

int NetworkRound::Leave() { return session->IsHost() ? 0 : step.CatchUp(); }

bool NetworkRound::ResultShown() const {
    const MatchPhase p = step.ShownPhase();
    return p == MatchPhase::RoundWon || p == MatchPhase::RoundDraw;
}

bool NetworkRound::Over() const { return match->Phase() == MatchPhase::Over; }

}  // namespace GAME
