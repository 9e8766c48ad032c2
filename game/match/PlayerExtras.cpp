// What taken extras do to a player, and catching diseases.
#include "Player.h"

#include <initializer_list>

#include "game/match/Players.h"
#include "game/match/Playfield.h"
#include "game/match/SfxManager.h"

namespace GAME {

using Orvel::Fixed;

void Player::ApplyExtra(ExtraKind kind, Playfield& pf, Players& players) {
    // Clears the bit, then passes the kind to the playfield's ReturnExtra; this runs whether or
    // not the player held that extra.
    auto giveBack = [&](ExtraKind k) {
        RemoveExtra(k);
        pf.ReturnExtra(*this, players, k);
    };
    // Some extras exclude others: Punch and Jelly give back Trigger, Grab and Spooge give back
    // each other, and Trigger gives back both Jelly and Punch.
    switch (kind) {
        case ExtraKind::Bomb:
            ++bombCapacity;
            ++triggerBombsLeft;
            break;
        case ExtraKind::Flame: ++flameLength; break;
        case ExtraKind::Skate:
            speed += Fixed::FromInt(1);
            // At 12, another skate gives 13, which is clamped back to 12.
            if (speed > kTopSpeed) speed = kTopSpeed;
            break;
        case ExtraKind::Gold: flameLength = 19; break;
        case ExtraKind::DiseaseExtra: Infect(9, Fixed::FromInt(1), 1, &pf, players, pf.Rng()); break;
        case ExtraKind::Ebola: {
            const Fixed half = Fixed::FromRatio(1, 2);
            // Three random diseases at half weight, of which only the first call, with a playfield
            // and sound mode 3, is heard. A draw that repeats a disease already held adds no time.
            Infect(9, half, 3, &pf, players, pf.Rng());
            Infect(9, half, -1, nullptr, players, pf.Rng());
            Infect(9, half, -1, nullptr, players, pf.Rng());
            break;
        }
        case ExtraKind::Punch: giveBack(ExtraKind::Trigger); break;
        case ExtraKind::Grab: giveBack(ExtraKind::Spooge); break;
        case ExtraKind::Spooge: giveBack(ExtraKind::Grab); break;
        case ExtraKind::Trigger:
            giveBack(ExtraKind::Jelly);
            giveBack(ExtraKind::Punch);
            // Reset to the whole capacity rather than added to.
            triggerBombsLeft = bombCapacity;
            break;
        case ExtraKind::Jelly: giveBack(ExtraKind::Trigger); break;
        default: break;
    }
}

bool Player::Infect(int32_t disease, Fixed factor, int32_t soundMode, Playfield* pf, Players& players,
                    Orvel::RandomGenerator& rng) {
    if (disease < 0 || disease >= kDiseaseCount) disease = static_cast<int32_t>(rng.Next() % kDiseaseCount);
    // The sound plays before the duplicate check, so a disease already held is still heard.
    if (pf) {
        if (soundMode == 3)
            pf->PlaySound(SoundEbola);
        else if (soundMode > 0)
            pf->PlaySound(SoundDiseaseFirst + disease);
    }
    if ((diseases >> disease) & 1u) return false;
    diseases |= 1u << disease;
    // The -1 that means no disease is running is lifted to zero before the new time is added.
    if (diseaseTimer < Fixed()) diseaseTimer = Fixed();
    const Fixed u = Fixed::FromRaw(static_cast<int32_t>(rng.Next() & 0xFFFFu));
    // u is the low 16 bits as a 16.16 fraction, from 0 to just under 1, so this adds 4 to just
    // under 12, scaled by factor. With u 0.5 it adds 8 at factor 1 and 4 at factor 0.5.
    diseaseTimer += (Fixed::FromInt(4) + u * 8) * factor;
    // Past 20 the timer is drawn afresh instead of summed: 15 plus 8 gives 23, so it becomes (3 +
    // 8·u2)·factor.
    if (diseaseTimer > Fixed::FromInt(20)) {
        const Fixed u2 = Fixed::FromRaw(static_cast<int32_t>(rng.Next() & 0xFFFFu));
        diseaseTimer = (Fixed::FromInt(3) + u2 * 8) * factor;
    }

    // Any other active player that is not dead qualifies, including one mid-warp or mid-jump. That
    // is why state, its timer, the fades and the ice slide swap along with the place.
    if (disease == static_cast<int32_t>(Disease::SwapPlaces)) {
        Player* others[Players::kCount];
        int32_t n = 0;
        for (int i = 0; i < Players::kCount; ++i) {
            Player& o = players[i];
            if (&o != this && o.IsActive() && !o.IsDead()) others[n++] = &o;
        }
        if (n > 0) {
            // With one candidate no number is drawn, so the number of rng.Next calls, and every
            // later random value, depends on the candidate count.
            Player& o = *others[n == 1 ? 0 : rng.Next() % static_cast<uint32_t>(n)];
            const GridPosition p = position;
            position = o.position;
            o.position = p;
            const Fixed r = rotation;
            rotation = o.rotation;
            o.rotation = r;
            const PlayerState s = state;
            state = o.state;
            o.state = s;
            const Fixed t = specialTimer;
            specialTimer = o.specialTimer;
            o.specialTimer = t;
            // How see-through a player is and how its shadow shows belong to the
            // warp or jump state just swapped: a player that leaves the state half
            // faded would stay so for the rest of the round.
            const Fixed a = alpha, sa = shadowAlpha;
            alpha = o.alpha;
            shadowAlpha = o.shadowAlpha;
            o.alpha = a;
            o.shadowAlpha = sa;
            const Fixed sx = slideX, sy = slideY;
            slideX = o.slideX;
            slideY = o.slideY;
            o.slideX = sx;
            o.slideY = sy;
            // A lunge under way stops for both players. The four blocked neighbours of a Trapped
            // player belonged to the old cell, so it becomes Alive again.
            for (Player* q : {this, &o}) {
                q->lungeTimer = Fixed();
                if (q->state == PlayerState::Trapped) {
                    q->state = PlayerState::Alive;
                    q->SetAnimation(AnimWalkDown);
                }
            }
        }
    }
    return true;
}

}  // namespace GAME
