/*
 * Runs one player through a frame and through its round and match resets. Update builds a Frame
 * (input, start cell, speed, wanted moves, animation step) and passes it through a fixed chain of
 * steps, each reading what the earlier ones left in it. The order matters: death and trapping are
 * settled before the brain thinks, buttons act before lunging and walking, and extras and specials
 * are handled only after the move. The steps share the Playfield (cells, random generator, sounds,
 * movement) and the Players roster. ResetForMatch clears the match values, and Reset then lays a
 * round's scheme extras over ResetRoundState.
 */
#include "Player.h"

#include <memory>

#include "game/match/AI.h"
#include "game/match/Bomb.h"
#include "game/match/Field.h"
#include "game/match/Players.h"
#include "game/match/Playfield.h"
#include "game/match/Scheme.h"
#include "game/match/SfxManager.h"
#include "game/match/StateHash.h"

namespace GAME {

using Orvel::Fixed;

namespace {

// High bit used both in blockedDirections and in the result of MovePlayer to mark a partial block;
// the low four bits hold direction bits.
constexpr uint32_t kBlockedFlip = 0x80000000u;

// Facing of an animation index: 0 up, 1 down, 2 left, 3 right, -1 none.
int32_t FacingGroup(int32_t index) {
    if (index < AnimWalkUp || index >= AnimBomb) return -1;
    return (index - 1) % 4;
}

// Indexed by FacingGroup; up is dy -1, so y grows downward.
const int32_t kFacingDX[4] = {0, 0, -1, 1};
const int32_t kFacingDY[4] = {-1, 1, 0, 0};
const int32_t kFacingBit[4] = {DirUp, DirDown, DirLeft, DirRight};

}  // namespace

// Only a single direction bit picks a group member; 0 or two bits such as DirUp | DirLeft keep the
// current index.
int32_t AnimIndexForDirection(int32_t groupBase, int32_t bits, int32_t current) {
    switch (bits) {
        case DirUp: return groupBase;
        case DirDown: return groupBase + 1;
        case DirLeft: return groupBase + 2;
        case DirRight: return groupBase + 3;
        default: return current;
    }
}

Player::Player() : ai(std::make_unique<AI>(*this)) {}

Player::~Player() = default;

// Returns false and leaves dx and dy untouched when the animation is not a walk, carry, kick or
// punch animation.
bool Player::Facing(int32_t& dx, int32_t& dy) const {
    const int32_t g = FacingGroup(animIndex);
    if (g < 0) return false;
    dx = kFacingDX[g];
    dy = kFacingDY[g];
    return true;
}

int32_t Player::FacingBit() const {
    const int32_t g = FacingGroup(animIndex);
    return g < 0 ? 0 : kFacingBit[g];
}

// Repeating the running index does not restart it, so this can be called every frame; a new
// animation starts at time zero.
void Player::SetAnimation(int32_t newIndex) {
    if (newIndex < 0 || newIndex >= AnimCount || newIndex == animIndex) return;
    animIndex = newIndex;
    animTimes[newIndex] = Fixed();
}

// Passes on Advance's result; PlayDeath and Animate treat false as the animation having ended.
bool Player::AdvanceAnimation(const AnimTiming& timing, Fixed dt) {
    return timing.player[animIndex].Advance(animTimes[animIndex], dt);
}

// Per-round values only: mode, wins, kills, annihilation, triggerBombsLeft and position survive
// it. A timer of -1 means that timer is idle, since the callers test for negative values.
void Player::ResetRoundState() {
    alpha = shadowAlpha = Fixed::FromInt(1);
    rotation = Fixed();
    tauntTimer = Fixed::FromInt(-1);
    heldBomb = nullptr;  // the playfield frees every object when it builds the round
    layRetry = false;
    slideX = slideY = Fixed();
    diseases = 0;
    diseaseTimer = Fixed::FromInt(-1);
    lungeTimer = Fixed();
    lungeDirection = 0;
    blockedDirections = 0;
    lastInput = ProfileInput();
    flameLength = 3;
    bombCapacity = 1;
    bombsInPlay = 0;
    extras = 0;
    for (int32_t& c : extraCounts) c = 0;
    speed = kBaseSpeed;
    state = PlayerState::Alive;
    specialTimer = Fixed();
    sleepTimer = kSleepPeriod;
    finished = false;
    animIndex = AnimWalkDown;
    for (Fixed& t : animTimes) t = Fixed();
    autofireTimer = Fixed();
}

// Leaves the player Off with zeroed match counters and a reset brain.
void Player::ResetForMatch() {
    ResetRoundState();
    mode = static_cast<int32_t>(PlayerMode::Off);
    annihilation = false;
    triggerBombsLeft = 0;
    wins = kills = selfKills = 0;
    position = GridPosition();
    if (ai) ai->Reset();
}

// Adds each extra's bornWith count to the round start. For example, Bomb 2 and Flame 1 give 3
// bombs and flame length 4, but Gold is handled later in the loop and sets 19 regardless. Skate is
// capped at kTopSpeed. extraCounts stays zero, because these extras were not picked up.
void Player::Reset(const Scheme& scheme, bool annihilationMode) {
    ResetRoundState();
    annihilation = annihilationMode;

    for (int32_t k = 0; k < kExtraKindCount; ++k) {
        const int32_t count = scheme.extraRules[k].bornWith;
        if (count <= 0) continue;
        extras |= 1u << k;
        switch (static_cast<ExtraKind>(k)) {
            case ExtraKind::Bomb: bombCapacity += count; break;
            case ExtraKind::Flame: flameLength += count; break;
            case ExtraKind::Skate:
                speed += Fixed::FromInt(count);
                if (speed > kTopSpeed) speed = kTopSpeed;
                break;
            case ExtraKind::Gold: flameLength = 19; break;
            default: break;
        }
    }
    if (annihilation) {
        extras |= 1u << static_cast<int32_t>(ExtraKind::Grab);
        extras |= 1u << static_cast<int32_t>(ExtraKind::Punch);
        extras |= 1u << static_cast<int32_t>(ExtraKind::Jelly);
        bombCapacity = 10000;
    }
    // Taken after the annihilation override, so an annihilation player gets 10000 trigger bombs.
    triggerBombsLeft = bombCapacity;
}

// The killer is the owner of the last flame in the cell's list. A kill by the own team counts -1
// for that team, and a self-kill also takes one from kills.
void Player::Die(Playfield& pf, Players& players) {
    Field& cell = pf.CellAt(position);
    state = PlayerState::Dead;
    diseases &= ~(1u << static_cast<int32_t>(Disease::Invisible));
    Player* killer = nullptr;
    for (Dockable* d = cell.objects.next; d; d = d->next)
        if (d->kind == KindFlame) killer = static_cast<Explosion*>(d)->owner;
    if (cell.kind == FieldKind::Solid) killer = nullptr;  // a falling wall kills nobody's victim
    if (killer) {
        players.AddTeamKills(killer->Team(), killer->Team() == Team() ? -1 : 1);
        if (killer == this) {
            --kills;
            ++selfKills;
            pf.PlaySound(SoundSuicide);
        } else {
            ++killer->kills;
            tauntTimer = kTauntDelay;
        }
    }
    // Drawn from the playfield's generator, so the death animation (index 0..16) is part of the
    // simulated state.
    SetAnimation(static_cast<int32_t>(pf.Rng().Next() % 17));
    pf.PlayerDied(*this);
    if (heldBomb) {
        // The bomb falls into the cell as it is. The trigger bombs lying in cells
        // were made timed just above; a carried trigger bomb was not among them
        // and stays a trigger bomb, set off only by a flame.
        pf.DropBomb(heldBomb, cell, true);
        heldBomb = nullptr;
    }
}

// The taunt countdown runs before the finished check, so the frag sound still plays after the
// death animation is over.
void Player::Update(const ProfileInput* input, Playfield& pf, Players& players, const Scheme& scheme) {
    const Fixed dt = pf.stepTime;
    CountDownTaunt(pf, dt);
    // A player whose death animation is over is out of the round.
    if (finished) return;

    Frame frame;
    frame.input = TakeInput(input, dt);
    // The start cell lets EnterSpecial act only on the frame in which a new cell is entered.
    frame.startX = position.cellX;
    frame.startY = position.cellY;
    frame.animStep = dt;
    if (state != PlayerState::Dead) {
        frame.sleepyPress = PressWhenSleepy(players, frame.input, dt);
        DieOrGetTrapped(pf, players, frame.input);
    } else {
        FadeShadow(dt);
    }
    // Checked again because DieOrGetTrapped may have killed the player just now.
    if (state == PlayerState::Dead) {
        PlayDeath(pf, players, dt);
        return;
    }

    Think(pf, players, frame);
    frame.speed = SufferDiseases(pf, players, dt);
    frame.moves = WantedDirections(frame.input);
    UsePrimaryButton(pf, players, frame);
    UseSecondaryButton(pf, frame);
    ThrowCarriedBomb(pf, frame);
    // Read from the raw input, so neither the brain's decision nor a sleepy press changes the
    // axis; with no input the axis is horizontal.
    const int32_t preferred = PreferredAxis(input);
    Lunge(pf, frame, dt);
    CarryBomb(pf.Timing(), dt);
    Move(pf, players, frame, preferred, dt);
    Animate(pf.Timing(), frame);
    TakeExtra(pf, players, scheme);
    EnterSpecial(pf, frame);
    // Counts down before UpdateSpecials, which moves to the next phase once the timer reaches
    // zero.
    specialTimer -= dt;
    UpdateSpecials(pf);
}

// A negative timer is idle. When the countdown crosses zero, the frag sound plays once and the
// timer returns to -1.
void Player::CountDownTaunt(Playfield& pf, Fixed dt) {
    if (tauntTimer < Fixed()) return;
    tauntTimer -= dt;
    if (tauntTimer < Fixed()) {
        tauntTimer = Fixed::FromInt(-1);
        pf.PlaySound(SoundFrag);
    }
}

// A null input or a player who is not alive yields an empty input.
ProfileInput Player::TakeInput(const ProfileInput* input, Fixed dt) {
    ProfileInput local;
    if (!input || !IsAlive()) return local;
    local = *input;
    // A new input frees the directions a wall blocked.
    if (ProfileInput::Differs(local, lastInput)) {
        lastInput = local;
        blockedDirections = 0;
    }
    if (!local.IsEmpty()) sleepTimer = kSleepPeriod;
    // Right after a reset autofireTimer is zero, so the first held frame fires at once. Releasing
    // the button refills the timer, so a new hold waits one full period.
    if (annihilation) {
        // Holding the primary button lays a bomb every autofire period.
        if (local.bits & InputPrimaryHeld) {
            autofireTimer -= dt;
            if (autofireTimer < Fixed()) {
                autofireTimer += kAutofirePeriod;
                local.bits = (local.bits | InputPrimary) & ~InputPrimaryHeld;
            }
        } else {
            autofireTimer = kAutofirePeriod;
        }
    }
    return local;
}

// Only active when the roster forbids sleepy players. The forced press drops the held bit so it
// acts as a new press, and true lets Think apply it again after the brain overwrites the input.
bool Player::PressWhenSleepy(const Players& players, ProfileInput& local, Fixed dt) {
    if (!players.noSleepyPlayers) return false;
    sleepTimer -= dt;
    if (sleepTimer >= Fixed()) return false;
    sleepTimer = kSleepPeriod;
    local.bits = (local.bits | InputPrimary) & ~InputPrimaryHeld;
    return true;
}

// A solid cell (a falling wall) or a flame in a free cell kills. A player who is trapped and
// pressing nothing gets one of six random will-die animations, chosen only on entering Trapped.
// Any other case returns the player to Alive.
void Player::DieOrGetTrapped(Playfield& pf, Players& players, const ProfileInput& local) {
    if (!IsAlive()) return;
    const Field& cell = pf.CellAt(position);
    if (cell.kind == FieldKind::Solid || (cell.kind == FieldKind::Free && cell.objects.Has(KindFlame))) {
        Die(pf, players);
    } else if (pf.IsTrapped(position) && local.IsEmpty()) {
        if (state != PlayerState::Trapped) {
            state = PlayerState::Trapped;
            SetAnimation(AnimWillDieFirst + static_cast<int32_t>(pf.Rng().Next() % 6));
        }
    } else {
        state = PlayerState::Alive;
    }
}

// Clamped at zero so the shadow never turns negative.
void Player::FadeShadow(Fixed dt) {
    shadowAlpha -= kKillFade * dt;
    if (shadowAlpha < Fixed()) shadowAlpha = Fixed();
}

void Player::PlayDeath(Playfield& pf, Players& players, Fixed dt) {
    // Once the death animation is over, the extras go back into the arena.
    if (!AdvanceAnimation(pf.Timing(), dt)) {
        pf.ScatterExtras(*this, players);
        finished = true;
    }
}

void Player::Think(Playfield& pf, Players& players, Frame& frame) {
    if (mode != static_cast<int32_t>(PlayerMode::Computer) || !IsAlive() || !ai) return;
    // The brain writes a fresh input, so a sleepy press goes on top of its
    // decision (computer players never reset the sleep timer: they are the
    // ones it is meant for).
    ai->Decide(frame.input, pf, players);
    if (frame.sleepyPress) frame.input.bits = (frame.input.bits | InputPrimary) & ~InputPrimaryHeld;
}

// A negative diseaseTimer means no disease; the frame it crosses zero, every disease is cleared.
// The returned speed lasts only this frame and leaves `speed` unchanged. Slow wins over Fast.
Fixed Player::SufferDiseases(Playfield& pf, Players& players, Fixed dt) {
    Fixed frameSpeed = speed;
    if (diseaseTimer >= Fixed()) diseaseTimer -= dt;
    if (diseaseTimer < Fixed()) {
        diseases = 0;
        return frameSpeed;
    }
    // AutoLay lays only while bombs are left and only when LayBomb succeeds.
    if (HasDisease(Disease::AutoLay) && bombsInPlay < bombCapacity && pf.LayBomb(*this)) {
        pf.PlaySound(SoundPoops);
        ++bombsInPlay;
    }
    if (HasDisease(Disease::Slow))
        frameSpeed = kSlowSpeed;
    else if (HasDisease(Disease::Fast))
        frameSpeed = kTopSpeed;
    // Every player standing in this cell catches this player's diseases;
    // passing one on halves what is left of them.
    bool took = false;
    for (int i = 0; i < Players::kCount; ++i) {
        Player& other = players[i];
        if (&other == this || !other.IsActive() || other.IsDead()) continue;
        if (other.position.cellX != position.cellX || other.position.cellY != position.cellY) continue;
        for (int32_t d = 0; d < kDiseaseCount; ++d)
            if ((diseases >> d) & 1u)
                if (other.Infect(d, Fixed::FromInt(1), 0, nullptr, players, pf.Rng())) took = true;
    }
    if (took) diseaseTimer = diseaseTimer * kSpecialHalfTime;
    return frameSpeed;
}

// Up beats down and left beats right, so at most one vertical and one horizontal bit remain. For
// example, Up | Right with blocked Right | flip gives Right; a wish that shares nothing with the
// blocked set clears it.
int32_t Player::WantedDirections(const ProfileInput& local) {
    int32_t m = 0;
    if (local.bits & InputUp)
        m = DirUp;
    else if (local.bits & InputDown)
        m = DirDown;
    if (local.bits & InputLeft)
        m |= DirLeft;
    else if (local.bits & InputRight)
        m |= DirRight;
    // While a wall blocks some of the wanted directions, only those are tried.
    if (blockedDirections != 0) {
        if (static_cast<uint32_t>(m) & blockedDirections)
            m &= static_cast<int32_t>(blockedDirections & 15u);
        else
            blockedDirections = 0;
    }
    return m;
}

// The order is lay, then spooge, then grab. layRetry is set only when every bomb is out and
// nothing is carried, so holding the button keeps trying until a bomb comes back.
void Player::UsePrimaryButton(Playfield& pf, Players& players, const Frame& frame) {
    const ProfileInput& local = frame.input;
    // A press with every bomb out is tried again while the button is held.
    if (!(local.bits & InputPrimary) && !(layRetry && (local.bits & InputPrimaryHeld))) return;
    layRetry = bombsInPlay >= bombCapacity && !heldBomb;
    const bool mayLay = !HasDisease(Disease::NoBombs) && bombsInPlay < bombCapacity;
    int32_t dx = 0, dy = 0;
    if (mayLay && pf.LayBomb(*this)) {
        ++bombsInPlay;
    } else if (mayLay && HasExtra(ExtraKind::Spooge)) {
        // Standing on a bomb: the rest of the bombs go out in a line ahead.
        if (Facing(dx, dy)) {
            int32_t x = position.cellX, y = position.cellY;
            while (bombsInPlay < bombCapacity) {
                x += dx;
                y += dy;
                // The line stops at the grid edge, at a cell holding a player, or at the first
                // failed lay.
                if (!InGrid(x, y) || players.AnyPlayerAt(x, y) || !pf.LayBombAt(pf.Cell(x, y), *this)) break;
                ++bombsInPlay;
            }
        }
    } else if (HasExtra(ExtraKind::Grab) && !heldBomb) {
        Field& cell = pf.CellAt(position);
        if (cell.objects.Has(KindBomb)) {
            heldBomb = pf.TakeBomb(cell);
            // Set directly so the carry animation restarts even at the same index; with no facing,
            // the index is kept.
            animIndex = AnimIndexForDirection(AnimWalkBombUp, FacingBit(), animIndex);
            animTimes[animIndex] = Fixed();
            pf.PlaySound(SoundGrab);
        }
    }
}

// Kick without Jelly stops this player's kicked bombs. Trigger takes precedence over punch.
void Player::UseSecondaryButton(Playfield& pf, Frame& frame) {
    if (!(frame.input.bits & InputSecondary)) return;
    if (HasExtra(ExtraKind::Kick) && !HasExtra(ExtraKind::Jelly)) pf.StopKickedBombs(*this);
    int32_t dx = 0, dy = 0;
    if (HasExtra(ExtraKind::Trigger)) {
        pf.FireTriggerBomb(*this);
    } else if (HasExtra(ExtraKind::Punch) && !heldBomb && Facing(dx, dy)) {
        pf.PunchBomb(*this, dx, dy);
        // A punch while walking lunges after the bomb.
        if (frame.moves != 0) lungeTimer = kLungeTime;
        const int32_t bit = FacingBit();
        // The walk is replaced by the facing direction, so the lunge and the move follow the
        // punch.
        frame.moves = bit;
        lungeDirection = bit;
        SetAnimation(AnimIndexForDirection(AnimPunchUp, bit, animIndex));
    }
}

// Without a facing the bomb stays carried. After the throw the animation returns to the walk group
// of the same facing.
void Player::ThrowCarriedBomb(Playfield& pf, const Frame& frame) {
    // A carried bomb is thrown when the button is let go.
    int32_t dx = 0, dy = 0;
    if (!heldBomb || (frame.input.bits & InputPrimaryHeld) || !Facing(dx, dy)) return;
    Bomb* b = heldBomb;
    pf.DropBomb(b, pf.CellAt(position), false);
    b->Throw(dx, dy);
    heldBomb = nullptr;
    animIndex = AnimIndexForDirection(AnimWalkUp, FacingBit(), animIndex);
}

// The flip bit toggles the axis. For example, verticalLast 1 with the flip bit set gives
// horizontal, and verticalLast 2 also gives horizontal.
int32_t Player::PreferredAxis(const ProfileInput* input) const {
    // Only the value 1 means vertical: a byte from the network may hold anything.
    uint32_t vertical = input ? input->verticalLast : 0;
    if (blockedDirections & kBlockedFlip) vertical ^= 1u;
    return vertical == 1 ? (DirUp | DirDown) : (DirLeft | DirRight);
}

// Moves in lungeDirection at kLungeSpeed; on the last frame the timer is zeroed so it never stays
// negative.
void Player::Lunge(Playfield& pf, Frame& frame, Fixed dt) {
    if (lungeTimer <= Fixed()) return;
    pf.MovePlayer(*this, lungeDirection, lungeDirection, dt * kLungeSpeed, Fixed(), Fixed(), false);
    lungeTimer -= dt;
    // While lunging the player does not walk.
    if (lungeTimer > Fixed())
        frame.moves = 0;
    else
        lungeTimer = Fixed();
}

// The bomb is placed kCarryLift above the player, and the request carries only the timing, so the
// bomb only advances its animation.
void Player::CarryBomb(const AnimTiming& timing, Fixed dt) {
    // A carried bomb rides above the head and only animates.
    if (!heldBomb) return;
    heldBomb->position.SetCoordinates(position.x, position.y - kCarryLift);
    DockableRequest carried;
    carried.timing = &timing;
    heldBomb->Update(dt, carried);
}

// When standing still, a conveyor or ice still pushes. When walking, that push is a separate move
// made before the walk.
void Player::Move(Playfield& pf, Players& players, Frame& frame, int32_t pref, Fixed dt) {
    Fixed pushX, pushY;
    const bool onConveyor = pf.ConveyorPush(position, pushX, pushY);
    const Fixed step = dt * frame.speed;
    int32_t m = frame.moves;
    if (m == 0) {
        // Standing still, conveyors and ice still move the player.
        if (onConveyor || pf.IceActive()) pf.MovePlayer(*this, 0, 0, step, pushX, pushY, true);
        return;
    }
    if (HasDisease(Disease::Reversed)) {
        int32_t r = 0;
        if (m & DirUp) r |= DirDown;
        if (m & DirDown) r |= DirUp;
        if (m & DirLeft) r |= DirRight;
        if (m & DirRight) r |= DirLeft;
        m = r;
    }
    // The preferred axis is limited to the wanted directions.
    pref &= m;
    if (onConveyor || pf.IceActive()) pf.MovePlayer(*this, 0, 0, step, pushX, pushY, false);
    const uint32_t r = pf.MovePlayer(*this, m, pref, step, Fixed(), Fixed(), true);
    // Blocked in part: the other wanted directions are tried next.
    if (r & kBlockedFlip) {
        const uint32_t rest = static_cast<uint32_t>(m) & ~r & 15u;
        blockedDirections = rest ? (rest | kBlockedFlip) : 0;
    }
    m = static_cast<int32_t>(r & 15u);
    frame.moves = m;
    const int32_t walk = AnimIndexForDirection(heldBomb ? AnimWalkBombUp : AnimWalkUp, m, animIndex);
    // A kick or punch animation is replaced only when the facing changes. A trapped player keeps
    // the trapped animation, and the walk animation's pace follows the step length.
    if (animIndex < AnimKickUp || FacingGroup(animIndex) != FacingGroup(walk)) {
        if (state != PlayerState::Trapped) SetAnimation(walk);
        frame.animStep = step * kWalkAnimFactor;
    }
    int32_t dx = 0, dy = 0;
    if (HasExtra(ExtraKind::Kick) && Facing(dx, dy) && pf.KickBomb(*this, dx, dy, players))
        SetAnimation(AnimIndexForDirection(AnimKickUp, m, animIndex));
}

// Indices at or above AnimKickUp step down by four until they leave the kick and punch groups,
// then down four more unless a bomb is carried. The result is the carry or walk group with the
// same facing.
void Player::Animate(const AnimTiming& timing, const Frame& frame) {
    // Walking animates only while moving; kicks and punches hand back to walking.
    if (frame.moves != 0 && animIndex < AnimKickUp) {
        AdvanceAnimation(timing, frame.animStep);
    } else if (animIndex >= AnimKickUp) {
        if (!AdvanceAnimation(timing, frame.animStep)) {
            while (animIndex >= AnimKickUp) animIndex -= 4;
            if (!heldBomb) animIndex -= 4;
            animTimes[animIndex] = Fixed();
        }
    }
}

// PickUpExtra returns None when nothing is taken. Taking a second off an idle timer of -1 leaves
// it negative, so no disease starts.
void Player::TakeExtra(Playfield& pf, Players& players, const Scheme& scheme) {
    const ExtraKind e = pf.PickUpExtra(*this, scheme);
    if (e == ExtraKind::None) return;
    const int32_t ki = static_cast<int32_t>(e);
    extras |= 1u << ki;
    ++extraCounts[ki];
    // Every extra but a disease shortens the diseases by a second.
    if (e != ExtraKind::DiseaseExtra && e != ExtraKind::Ebola) diseaseTimer -= Fixed::FromInt(1);
    ApplyExtra(e, pf, players);
}

// Acts only on a frame in which the cell changed and the cell's special is active.
void Player::EnterSpecial(Playfield& pf, const Frame& frame) {
    // Specials act when a cell is entered.
    const Field& here = pf.CellAt(position);
    if ((position.cellX == frame.startX && position.cellY == frame.startY) || !here.SpecialActive()) return;
    if (here.special == FieldSpecial::Warp) {
        state = PlayerState::WarpSink;
        specialTimer = kSpecialHalfTime;
        pf.PlaySound(SoundHoleIn);
    } else if (here.special == FieldSpecial::Trampoline) {
        state = PlayerState::JumpUp;
        specialTimer = kSpecialHalfTime;
        pf.PlaySound(SoundTrampoline);
    }
}

// Each phase sets alpha or shadowAlpha to twice the remaining timer. Adding kSpecialHalfTime on
// each switch keeps the overshoot past zero, and the warp target comes from the cell's
// specialParam.
void Player::UpdateSpecials(Playfield& pf) {
    const Fixed one = Fixed::FromInt(1);
    const Fixed spin = Fixed::FromInt(-1080);  // 540 degrees, twice per second, backwards
    switch (state) {
        case PlayerState::WarpSink:
            alpha = specialTimer * 2;
            if (specialTimer <= Fixed()) {
                specialTimer += kSpecialHalfTime;
                state = PlayerState::WarpRise;
                pf.PlaySound(SoundHoleOut);
                position = pf.WarpTarget(pf.CellAt(position).specialParam);
            }
            break;
        case PlayerState::WarpRise:
            alpha = (kSpecialHalfTime - specialTimer) * 2;
            if (specialTimer <= Fixed()) {
                alpha = one;
                state = PlayerState::Alive;
            }
            break;
        case PlayerState::JumpUp:
            rotation = (kSpecialHalfTime - specialTimer) * spin;
            shadowAlpha = specialTimer * 2;
            if (specialTimer <= Fixed()) {
                shadowAlpha = Fixed();
                // Up to 100 random cells are tried, row drawn before column. If none is a jump
                // target, the player lands where the jump started.
                for (int tries = 0; tries < 100; ++tries) {
                    GridPosition p;
                    const int32_t row = static_cast<int32_t>(pf.Rng().Next() % kGridHeight);
                    const int32_t col = static_cast<int32_t>(pf.Rng().Next() % kGridWidth);
                    p.SetCell(col, row);
                    if (pf.IsJumpTarget(p)) {
                        position = p;
                        break;
                    }
                }
                specialTimer += kSpecialHalfTime;
                state = PlayerState::JumpDown;
            }
            break;
        case PlayerState::JumpDown:
            rotation = specialTimer * spin;
            shadowAlpha = one - specialTimer * 2;
            if (specialTimer <= Fixed()) {
                shadowAlpha = one;
                rotation = Fixed();
                state = PlayerState::Alive;
            }
            break;
        default: break;
    }
}

}  // namespace GAME
