/*
 * Draws the match each frame from the playfield and the players. Draw sets a pixel projection and
 * opens the sprite batch, then draws the background. It shifts the model view and draws blocks,
 * specials, shadows, bombs, explosions and walls, extras and players, in that order. It then
 * resets the matrix, closes the batch and draws the score bar and clock in view coordinates.
 * LoadWorld, LoadArenaPictures and PrepareAnimations supply the pictures and animation atlases.
 * Figures are read through Look, which can use the last confirmed snapshot and glide offsets
 * instead of live state, and fitted names are cached until the names change.
 */
#include "MatchView.h"

#include <algorithm>
#include <memory>

#include <cmath>
#include <cstdio>

#include "ImmediateGL.h"
#include "SpriteDraw.h"
#include "engine/core/Locale.h"
#include "engine/core/Resources.h"
#include "engine/core/Utf8.h"
#include "engine/render/RAL.h"
#include "game/legacy/AnimAtlas.h"
#include "game/legacy/AnimInstance.h"
#include "game/legacy/Animations.h"
#include "game/match/Bomb.h"
#include "game/match/Explosion.h"
#include "game/match/Players.h"
#include "game/match/Playfield.h"
#include "game/match/WorldFile.h"

namespace GAME {

namespace {

// One row of 0..255 RGB per player slot 0..9; SlotColour maps any other slot to row 0.
const uint8_t kSlotColours[10][3] = {{255, 255, 255}, {80, 80, 80},  {255, 0, 0},   {0, 0, 255},   {0, 255, 0},
                                     {255, 255, 0},   {0, 255, 255}, {255, 0, 255}, {255, 128, 0}, {128, 0, 255}};

// Indexed by the extra's kind value in DrawExtras and LoadArenaPictures, one entry per kind.
const char* const kExtraPictures[kExtraKindCount] = {
    "POWBOMB.png",  "POWFLAME.png", "POWDISEA.png", "POWKICK.png",  "POWSKATE.png", "POWPUNCH.png", "POWGRAB.png",
    "PWSPOOGE.png", "POWGOLD.png",  "POWTRIG.png",  "POWJELLY.png", "POWEBOLA.png", "PWRANDOM.png"};
// In FieldSpecial order: teleporter, trampoline, arrow (pointing right), conveyor.
const char* const kSpecialPictures[4] = {"OPENHOLE.png", "TRAMP1.png", "EXTARRE.png", "CONL12.png"};

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kPi = 3.14159265358979f;
// Base shadow size under a bomb; a flying bomb's shadow grows by up to 0.5 more at mid-flight.
constexpr float kShadowUnderBomb = 1.1f;

}  // namespace

// A bomb that is not flying sits at its position with shadow scale 0. For a flying bomb, c runs
// from 0 to pi over the flight, travel grows as sin(c / 2) up to the flight height, and a sideways
// throw also lifts the sprite by half the height times sin(c). With height 2 and progress 0.5 this
// gives travel of about 1.41 cells, a lift of 1 and a shadow scale of 1. An up or down throw moves
// sprite and shadow together, with no lift.
MatchView::BombPlacement MatchView::PlaceBomb(const Bomb& bomb) {
    BombPlacement p;
    p.spriteX = p.shadowX = bomb.position.x.ToFloat();
    p.spriteY = p.shadowY = bomb.position.y.ToFloat();
    p.shadowScale = 0.0f;
    if (bomb.kind != KindFlyingBomb) return p;
    // On the way the bomb rises and falls (sideways throws) while the shadow
    // follows it on the ground.
    const float c = bomb.flightProgress.ToFloat() * kPi;
    const float height = bomb.flightHeight.ToFloat();
    p.shadowScale = std::fabs(std::sin(c));
    const float lift = height * 0.5f * std::sin(c);
    const float travel = height * std::sin(c * 0.5f);
    if (bomb.motionX != 0) {
        const float dx = bomb.motionX > 0 ? travel : -travel;
        p.spriteX += dx;
        p.shadowX += dx;
        p.spriteY -= lift;
    } else if (bomb.motionY != 0) {
        const float dy = bomb.motionY > 0 ? travel : -travel;
        p.spriteY += dy;
        p.shadowY += dy;
    }
    return p;
}

namespace {

// The pixel point goes back to cells for PrepareDrawAt; the prepared quads are then drawn at the
// pixel point, turned by degrees. False when nothing was prepared.
bool DrawInstance(AnimInstance& instance, float pixelX, float pixelY, float degrees = 0.0f) {
    AnimDrawList list;
    if (!instance.PrepareDrawAt(pixelX / MatchView::kCellWidth, pixelY / MatchView::kCellHeight, list)) return false;
    DrawAnimQuads(list, degrees, pixelX, pixelY);
    return true;
}

}  // namespace

MatchView::MatchView() : worldPictures(TextureCollection::ModeWorld), arenaPictures(TextureCollection::ModeArena) {}

MatchView::~MatchView() = default;

// Slots outside 0..9 take slot 0's colour; alpha is always 1.
void MatchView::SlotColour(int slot, float out[4]) {
    if (slot < 0 || slot > 9) slot = 0;
    for (int k = 0; k < 3; ++k) out[k] = kSlotColours[slot][k] / 255.0f;
    out[3] = 1.0f;
}

// Team 0 takes slot 0's colour, every other team slot 2's.
void MatchView::TeamColour(int team, float out[4]) { SlotColour(team == 0 ? 0 : 2, out); }

namespace {

// sRGB component to linear light by the standard piecewise curve.
float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Relative luminance of the linearised RGB; alpha plays no part.
float Luminance(const float c[4]) { return 0.2126f * Linear(c[0]) + 0.7152f * Linear(c[1]) + 0.0722f * Linear(c[2]); }

}  // namespace

// Blends the colour toward white in steps of 0.05 of its distance from the original, stopping at
// the first step whose luminance reaches 0.3. A colour already that bright is kept, and alpha is
// never touched.
void MatchView::LightenForDarkPanel(float c[4]) {
    // The panels are dark (luminance up to about 0.05 where the arena shows
    // through): 0.3 gives 3.5:1 or better.
    constexpr float kMinLuminance = 0.3f;
    const float base[3] = {c[0], c[1], c[2]};
    for (float t = 0.0f; t <= 1.0f && Luminance(c) < kMinLuminance; t += 0.05f)
        for (int k = 0; k < 3; ++k) c[k] = base[k] + (1.0f - base[k]) * t;
}

void MatchView::SlotTextColour(int slot, float out[4]) {
    SlotColour(slot, out);
    LightenForDarkPanel(out);
}

// A world file that fails to load answers false at once and leaves every picture as it was.
// Otherwise true needs all three pictures. The old brick animation is always dropped, and the new
// one is optional: its loading does not change the result.
bool MatchView::LoadWorld(int32_t index) {
    WorldFile world;
    if (!world.Load(index)) return false;
    worldIndex = index;
    worldPictures.Open();
    Orvel::StringDynA name(world.background.CStr());
    name.Append(".PCX");
    background = worldPictures.AddPicture(TextureCollection::FolderDataRes, name.CStr());
    solid = worldPictures.AddPicture(TextureCollection::FolderSprites, world.solid.CStr());
    brick = worldPictures.AddPicture(TextureCollection::FolderSprites, world.brick.CStr());
    const bool pictures = worldPictures.Finish() && background && solid && brick;
    brickAnim.reset();
    if (!world.brickAnimation.IsEmpty()) {
        // Bricks have no player colour: no colour split.
        brickAnim = std::make_unique<Anim>(world.brickAnimation.CStr(), TextureCollection::ModeWorld);
        if (brickAnim->Load()) BuildAnimAtlases(*brickAnim);
    }
    return pictures;
}

// True only when every extra and special picture was added and the collection finished; the loop
// goes on past a missing one, so the rest still load.
bool MatchView::LoadArenaPictures() {
    arenaPictures.Open();
    bool all = true;
    for (int i = 0; i < kExtraKindCount; ++i) {
        extras[i] = arenaPictures.AddPicture(TextureCollection::FolderSprites, kExtraPictures[i]);
        all = all && extras[i];
    }
    for (int i = 0; i < 4; ++i) {
        specials[i] = arenaPictures.AddPicture(TextureCollection::FolderSprites, kSpecialPictures[i]);
        all = all && specials[i];
    }
    return arenaPictures.Finish() && all;
}

// Every animation must exist, have frames and build its atlases. Failures are noted rather than
// stopping the loop, so every atlas that can be built is built.
bool MatchView::PrepareAnimations() {
    Animations& set = Animations::Instance();
    bool all = set.Load(-1);
    for (int i = 0; i < Animations::kCount; ++i) {
        Anim* anim = set.Get(i);
        if (!anim || anim->FrameCount() == 0 || !BuildAnimAtlases(*anim)) all = false;
    }
    return all;
}

void MatchView::Draw(const Playfield& field, const Players& players) {
    Orvel::RAL::SetPixelProjection(kViewWidth, kViewHeight);
    BeginSprites();
    DrawBackground();
    // Only the field layers are shifted; the background fills the view from the origin, and the
    // score bar and clock come after LoadIdentity.
    Orvel::RAL::SetMatrixMode(Orvel::RAL::MatrixModelView);
    Orvel::RAL::Translate(kShiftX, kShiftY);
    DrawBlocks(field);
    DrawSpecials(field);
    DrawShadows(field, players);
    DrawObjects(field, players);
    DrawExtras(field);
    DrawPlayers(players);
    Orvel::RAL::LoadIdentity();
    EndSprites();
    DrawScores(players);
    DrawClock(field);
}

void MatchView::DrawBackground() { DrawPicture(background.Get(), 0.0f, 0.0f, kViewWidth, kViewHeight); }

// x and y are cell indices; the picture fills exactly one cell.
void MatchView::DrawCellPicture(Orvel::Texture2D* picture, int32_t x, int32_t y) {
    DrawPicture(picture, x * kCellWidth, y * kCellHeight, kCellWidth, kCellHeight);
}

void MatchView::DrawBlocks(const Playfield& field) {
    // All blocks first, then all bricks: one picture each, so few texture changes.
    for (FieldKind kind : {FieldKind::Solid, FieldKind::Brick}) {
        Orvel::Texture2D* picture = kind == FieldKind::Solid ? solid.Get() : brick.Get();
        // Only the scheme's interior is scanned; the border cells around it are never drawn as
        // blocks.
        for (int32_t y = kBorder; y < kBorder + kSchemeHeight; ++y)
            for (int32_t x = kBorder; x < kBorder + kSchemeWidth; ++x)
                if (field.Cell(x, y).kind == kind) DrawCellPicture(picture, x, y);
    }
}

// Cells without a special, under a solid block or with an inactive special are skipped. Arrows
// turn by quarter turns, and teleporters and trampolines are drawn unturned at picture size,
// centred in the cell.
void MatchView::DrawSpecials(const Playfield& field) {
    const float phase = field.conveyorPhase.ToFloat();
    for (int32_t i = 0; i < kGridCells; ++i) {
        const Field& cell = field.CellByIndex(i);
        if (cell.special == FieldSpecial::NoSpecial || cell.kind == FieldKind::Solid || !cell.SpecialActive()) continue;
        const int s = static_cast<int>(cell.special);
        Orvel::Texture2D* picture = specials[s].Get();
        if (!picture) continue;
        const float cx = (cell.position.cellX + 0.5f) * kCellWidth, cy = (cell.position.cellY + 0.5f) * kCellHeight;
        const float w = static_cast<float>(picture->Width()), h = static_cast<float>(picture->Height());
        // specialParam 6 gives 6 & 3 = 2, so 180 degrees; odd values give 90 or 270, the upright
        // cases.
        const float degrees = 90.0f * static_cast<float>(cell.specialParam & 3);
        // Turned upright, the belt is drawn into the cell's box turned the
        // other way, so it stays inside its 40 x 36 cell and a column of belts
        // joins without overlapping.
        const bool upright = (cell.specialParam & 1) != 0;
        switch (cell.special) {
            case FieldSpecial::Arrow: DrawPictureTurned(picture, cx, cy, w, h, degrees); break;
            case FieldSpecial::Conveyor: {
                // The picture holds the belt twice over; a window of half of
                // it slides along, so the belt runs in the conveyor's direction.
                const float start = 0.5f - 0.5f * phase;
                DrawPictureTurned(picture, cx, cy, upright ? kCellHeight : kCellWidth,
                                  upright ? kCellWidth : kCellHeight, degrees, nullptr, start, 0.0f, start + 0.5f,
                                  1.0f);
                break;
            }
            default: DrawPictureTurned(picture, cx, cy, w, h, 0.0f); break;
        }
    }
}

// With a confirmed snapshot, a held figure takes its whole look from that snapshot; any other
// figure uses live state plus its glide offsets. animTime is set only when animIndex is in range.
// Wins and kills follow the snapshot whenever one exists, even for figures that are not held.
MatchView::FigureLook MatchView::Look(const Player& p) const {
    FigureLook look;
    const int i = p.index;
    // Bounds the index before held, glideX, glideY and the snapshot's players are read.
    const bool shownHere = shown && i >= 0 && i < ShownFigures::kCount;
    if (shownHere && shown->held[i] && shown->confirmed) {
        // Dead only in a guess so far: as it stood in the last confirmed frame.
        const MatchSnapshot::PlayerState& c = shown->confirmed->players[i];
        look.x = c.position.x.ToFloat();
        look.y = c.position.y.ToFloat();
        look.animIndex = c.animIndex;
        if (c.animIndex >= 0 && c.animIndex < AnimCount) look.animTime = c.animTimes[c.animIndex];
        look.diseaseTimer = c.diseaseTimer;
        look.alpha = c.alpha.ToFloat();
        look.rotation = c.rotation.ToFloat();
        look.shadowAlpha = c.shadowAlpha.ToFloat();
        look.finished = c.finished != 0;
        look.dead = c.state == static_cast<int32_t>(PlayerState::Dead);
        look.invisible = (c.diseases >> static_cast<int32_t>(Disease::Invisible)) & 1u;
    } else {
        look.x = p.position.x.ToFloat();
        look.y = p.position.y.ToFloat();
        look.animIndex = p.animIndex;
        if (p.animIndex >= 0 && p.animIndex < AnimCount) look.animTime = p.animTimes[p.animIndex];
        look.diseaseTimer = p.diseaseTimer;
        look.alpha = p.alpha.ToFloat();
        look.rotation = p.rotation.ToFloat();
        look.shadowAlpha = p.shadowAlpha.ToFloat();
        look.finished = p.finished;
        look.dead = p.IsDead();
        look.invisible = p.HasDisease(Disease::Invisible);
        if (shownHere) {
            look.x += shown->glideX[i];
            look.y += shown->glideY[i];
        }
    }
    // A point counts on the screen once the host confirmed it.
    const bool confirmedScores = shownHere && shown->confirmed;
    look.wins = confirmedScores ? shown->confirmed->players[i].wins : p.wins;
    look.kills = confirmedScores ? shown->confirmed->players[i].kills : p.kills;
    return look;
}

// A figure's shadow alpha is its shadowAlpha times its alpha, cut to a fifth while invisible.
// Finished figures cast none; dead ones are not skipped, and their shadow fades only through those
// alphas. Bomb shadows are always drawn at full alpha.
void MatchView::DrawShadows(const Playfield& field, const Players& players) {
    // Every shadow lies on the ground, under whatever stands or flies there.
    for (int i = 0; i < Players::kCount; ++i) {
        const Player& p = players[i];
        if (!p.IsActive()) continue;
        const FigureLook look = Look(p);
        if (look.finished) continue;
        float alpha = look.shadowAlpha * look.alpha;
        if (look.invisible) alpha *= 0.2f;
        shadow.Draw(look.x, look.y, 1.0f, alpha);
    }
    for (int32_t i = 0; i < kGridCells; ++i)
        for (const Dockable* d = field.CellByIndex(i).objects.next; d; d = d->next) {
            if (d->objectClass != Dockable::ClassBomb || d->kind == KindNone) continue;
            const BombPlacement b = PlaceBomb(*static_cast<const Bomb*>(d));
            shadow.Draw(b.shadowX, b.shadowY, kShadowUnderBomb + 0.5f * b.shadowScale, 1.0f);
        }
}

// No owner gives white; in team colour mode the owner's team colour replaces its slot colour.
void MatchView::PlayerTint(const Player* owner, const Players& players, float out[4]) const {
    if (!owner) {
        for (int k = 0; k < 4; ++k) out[k] = 1.0f;
        return;
    }
    if (players.teamColours)
        TeamColour(owner->Team(), out);
    else
        SlotColour(owner->index, out);
}

// Placed through PlaceBomb, so a flying bomb is drawn off its cell, in line with the shadow
// DrawShadows gave it.
void MatchView::DrawBomb(const Bomb& bomb, const Players& players) {
    AnimInstance instance;
    instance.anim = Animations::Instance().Get(bomb.anim);
    instance.time = bomb.animTime;
    PlayerTint(bomb.owner, players, instance.tint);
    const BombPlacement b = PlaceBomb(bomb);
    DrawInstance(instance, b.spriteX * kCellWidth, b.spriteY * kCellHeight);
}

void MatchView::DrawObjects(const Playfield& field, const Players& players) {
    for (int32_t i = 0; i < kGridCells; ++i)
        for (const Dockable* d = field.CellByIndex(i).objects.next; d; d = d->next) {
            if (d->kind == KindNone) continue;
            if (d->objectClass == Dockable::ClassBomb) {
                DrawBomb(*static_cast<const Bomb*>(d), players);
            } else if (d->objectClass == Dockable::ClassExplosion) {
                const Explosion& e = *static_cast<const Explosion*>(d);
                AnimInstance instance;
                instance.anim = Animations::Instance().Get(e.piece);
                instance.time = e.animTime;
                PlayerTint(e.owner, players, instance.tint);
                DrawInstance(instance, e.position.x.ToFloat() * kCellWidth, e.position.y.ToFloat() * kCellHeight);
            } else if (d->objectClass == Dockable::ClassWall && brickAnim) {
                const DesintegratingWall& w = *static_cast<const DesintegratingWall*>(d);
                AnimInstance instance;
                instance.anim = brickAnim.get();
                instance.time = w.animTime;
                DrawInstance(instance, w.position.x.ToFloat() * kCellWidth, w.position.y.ToFloat() * kCellHeight);
            }
        }
}

// Only cells showing an extra whose kind has a picture in the table are drawn.
void MatchView::DrawExtras(const Playfield& field) {
    for (int32_t i = 0; i < kGridCells; ++i) {
        const Field& cell = field.CellByIndex(i);
        const int e = static_cast<int>(cell.extra);
        if (cell.kind != FieldKind::ExtraShown || e < 0 || e >= kExtraKindCount) continue;
        DrawCellPicture(extras[e].Get(), cell.position.cellX, cell.position.cellY);
    }
}

// Finished or invisible figures are not drawn. While a disease timer runs on a living figure,
// brightness follows abs(sin(t * 15)) * 0.45 + 0.5, which stays between 0.5 and 0.95. A negative
// alpha is clamped to 0.
void MatchView::DrawPlayer(const Player& p, const Players& players) {
    const FigureLook look = Look(p);
    if (look.finished || look.invisible) return;
    float blink = 1.0f;
    if (look.diseaseTimer > Orvel::Fixed() && !look.dead)
        blink = std::fabs(std::sin(look.diseaseTimer.ToFloat() * 15.0f)) * 0.45f + 0.5f;
    float alpha = look.alpha;
    if (alpha < 0.0f) alpha = 0.0f;
    AnimInstance instance;
    instance.anim = Animations::Instance().Get(look.animIndex);
    instance.time = look.animTime;
    PlayerTint(&p, players, instance.tint);
    float grey = blink;
    // With premultiplied blending colour and alpha both scale, or a fading
    // player would darken towards an opaque black shape instead of vanishing.
    if (Orvel::RAL::PremultipliedMode()) grey *= alpha;
    instance.baseColour[0] = instance.baseColour[1] = instance.baseColour[2] = grey;
    instance.baseColour[3] = alpha;
    DrawInstance(instance, look.x * kCellWidth, look.y * kCellHeight, look.rotation);
}

void MatchView::DrawPlayers(const Players& players) {
    // Nearer the bottom is nearer the viewer: smaller y first, equal y by slot.
    const Player* order[Players::kCount];
    int n = 0;
    for (int i = 0; i < Players::kCount; ++i)
        if (players[i].IsActive()) order[n++] = &players[i];
    // Insertion sort on live y: it is stable, so figures on the same row keep their slot order.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && order[j]->position.y < order[j - 1]->position.y; --j) {
            const Player* t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    for (int i = 0; i < n; ++i) DrawPlayer(*order[i], players);
}

// Looked up by name on first use and kept; a failed lookup is tried again on the next call.
Orvel::Font* MatchView::ClockFont() {
    if (!clockFont) clockFont = Orvel::Resources::Instance().GetByName<Orvel::Font>("font1");
    return clockFont.Get();
}

Orvel::Font* MatchView::ScoreFont() {
    if (!scoreFont) scoreFont = Orvel::Resources::Instance().GetByName<Orvel::Font>("font2");
    return scoreFont.Get();
}

// Draws nothing without a font, with empty text or with a fully transparent colour. The pen starts
// at (x, y, 0).
void MatchView::DrawTextAt(Orvel::Font* font, const char* text, float x, float y, const float colour[4]) {
    if (!font || !text || !*text || colour[3] <= 0.0f) return;
    // The glyphs hold their own coverage: no atlas rectangle applies.
    Orvel::RAL::SetTextureRect(Orvel::RAL::TextureRect());
    font->ApplyBlend(false);
    font->SetDrawColour(colour);
    font->penStart[0] = x;
    font->penStart[1] = y;
    font->penStart[2] = 0.0f;
    font->DrawText(text);
}

// Colours at or above kDarkOutlineFrom in luminance get a near-black outline, darker ones a
// near-white outline, at 0.9 of the text's alpha.
void MatchView::ContrastOutline(const float colour[4], float out[4]) {
    const float dark[3] = {0.06f, 0.05f, 0.04f}, light[3] = {0.96f, 0.96f, 0.94f};
    const float* pick = Luminance(colour) >= kDarkOutlineFrom ? dark : light;
    for (int k = 0; k < 3; ++k) out[k] = pick[k];
    out[3] = 0.9f * colour[3];
}

// The outline goes first and the text is drawn over it at the same pen start.
void MatchView::DrawOutlinedTextAt(Orvel::Font* font, const char* text, float x, float y, const float colour[4]) {
    if (!font || !text || !*text || colour[3] <= 0.0f) return;
    float outline[4];
    ContrastOutline(colour, outline);
    Orvel::RAL::SetTextureRect(Orvel::RAL::TextureRect());
    font->ApplyBlend(false);
    font->penStart[0] = x;
    font->penStart[1] = y;
    font->penStart[2] = 0.0f;
    font->DrawOutline(text, kOutlineWidth, outline);
    DrawTextAt(font, text, x, y, colour);
}

// Measures at scale 1, restoring the font's scales afterwards. Only text wider than the box minus
// two 6-pixel margins is shrunk, and the result is centred across the box. Text twice as wide as
// the room gets scale 0.5, and y moves halfway from kClockTextY toward the box's middle plus one.
// Without a font or text the placement stays at scale 1, at the left margin.
MatchView::Placement MatchView::PlaceInClockBox(Orvel::Font* font, const char* text) {
    constexpr float kMargin = 6.0f;
    Placement p{kClockBoxLeft + kMargin, kClockTextY, 1.0f, 0.0f};
    if (!font || !text) return p;
    const float saved[2] = {font->scale, font->scaleY};
    font->scale = font->scaleY = 1.0f;
    const float width = font->MeasureWidth(text);
    font->scale = saved[0];
    font->scaleY = saved[1];
    const float room = kClockBoxWidth - 2.0f * kMargin;
    if (width > room && width > 0.0f) {
        p.scale = room / width;
        // Smaller letters stay in the middle of the box's height.
        p.y = kClockTextY + (1.0f - p.scale) * (kClockBoxTop + kClockBoxHeight * 0.5f - kClockTextY + 1.0f);
    }
    p.width = width * p.scale;
    p.x = kClockBoxLeft + (kClockBoxWidth - p.width) * 0.5f;
    return p;
}

void MatchView::DrawInClockBox(Orvel::Font* font, const char* text, const float colour[4]) {
    if (!font || !text) return;
    const Placement p = PlaceInClockBox(font, text);
    const float saved[2] = {font->scale, font->scaleY};
    font->scale = font->scaleY = p.scale;
    DrawTextAt(font, text, p.x, p.y, colour);
    font->scale = saved[0];
    font->scaleY = saved[1];
}

// With matchTime zero no clock is drawn.
void MatchView::DrawClock(const Playfield& field) {
    if (field.matchTime == 0) return;
    constexpr float kX = 520.0f, kY = 17.0f;
    Orvel::Font* font = ClockFont();
    Orvel::LocaleManager& texts = Orvel::LocaleManager::Instance();
    const float timeLeft = field.timeLeft.ToFloat();
    if (field.hurryTextShown) {
        // Pulses as abs(sin((60 - timeLeft) * 5)) + 0.3, capped at 1, so it never falls below 0.3;
        // an empty translation falls back to the built-in word.
        float a = (std::fabs(std::sin((60.0f - timeLeft) * 5.0f)) + 0.3f);
        if (a > 1.0f) a = 1.0f;
        const float colour[4] = {1.0f, 64.0f / 255.0f, 64.0f / 255.0f, a};
        const char* hurry = texts.GetByKey("ingame_hurry").CStr();
        DrawTextAt(font, *hurry ? hurry : "HURRY", kX, kY, colour);
        return;
    }
    // Floored, then split into minutes and seconds: 125.7 shows 2:05; negative time shows 0:00.
    int32_t seconds = field.timeLeft.Floor();
    if (seconds < 0) seconds = 0;
    char text[24];
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    DrawTextAt(font, text, kX, kY, kWhite);
}

// A null array or a null entry gives an empty name; names are fitted again on the next draw.
void MatchView::SetPlayerNames(const char* const given[10]) {
    for (int i = 0; i < 10; ++i) names[i].Set(given && given[i] ? given[i] : "");
    namesFitted = false;
}

// Runs once per set of names: the fitted texts and the tag widths are kept for DrawScores and
// DrawNameTags.
void MatchView::FitNames(Orvel::Font* font) {
    if (namesFitted) return;
    // Each top bar column is 100 wide: the name takes what the score line leaves.
    constexpr float kBarRoom = 46.0f, kTagRoom = 90.0f;
    for (int i = 0; i < Players::kCount; ++i) {
        FitText(font, names[i].CStr(), kBarRoom, barNames[i]);
        FitText(font, names[i].CStr(), kTagRoom, tagNames[i]);
        tagWidths[i] = font->MeasureWidth(tagNames[i].CStr());
    }
    namesFitted = true;
}

// Text that fits, or any text with a null font, is kept whole. Otherwise the end is cut back and
// the suffix appended until the result fits. If even the bare suffix is too wide, the output is
// empty.
void MatchView::FitText(Orvel::Font* font, const char* text, float maxWidth, Orvel::StringDynA& out) {
    out.Set(text ? text : "");
    if (!font || font->MeasureWidth(out.CStr()) <= maxWidth) return;
    const Orvel::StringDynA whole(out);
    uint32_t keep = static_cast<uint32_t>(whole.Length());
    while (keep > 0) {
        // One whole character less each time, and no blank before the ellipsis.
        keep = Orvel::Utf8BytesWithin(whole.CStr(), keep, keep - 1);
        while (keep > 0 && whole.CStr()[keep - 1] == ' ') --keep;
        out.Set(whole.CStr(), static_cast<int>(keep));
        out.Append("\xE2\x80\xA6");
        if (font->MeasureWidth(out.CStr()) <= maxWidth) return;
    }
    out.Clear();
}

// The score line comes from the localised format, or from the given default. Two players share
// each 100-pixel column: even slots on the upper line at y 14, odd slots on the lower at y 29, so
// slot 5 sits at x 210, y 29.
void MatchView::DrawScores(const Players& players) {
    Orvel::Font* font = ScoreFont();
    if (!font) return;
    const char* format = Orvel::LocaleManager::Instance().FormatText("ingame_score", "dd", "S:%d  K:%d");
    const float cross[4] = {1.0f, 0.1f, 0.1f, 1.0f};
    constexpr float kColumn = 100.0f, kGap = 4.0f;
    FitNames(font);
    for (int i = 0; i < Players::kCount; ++i) {
        const Player& p = players[i];
        if (!p.IsActive()) continue;
        const FigureLook look = Look(p);
        // Lightened where the slot's colour is dark, with a dark outline:
        // every colour reads on the light band of the free worlds and on a
        // dark one alike.
        float colour[4];
        SlotTextColour(i, colour);
        // The dead stay readable, dimmed, with the cross beside them rather than over the numbers.
        if (look.dead) colour[3] = 0.55f;
        float x = 10.0f + kColumn * static_cast<float>(i / 2);
        const float y = (i % 2) ? 29.0f : 14.0f;
        if (look.dead) DrawOutlinedTextAt(font, "X", x - 10.0f, y, cross);
        if (!barNames[i].IsEmpty()) {
            DrawOutlinedTextAt(font, barNames[i].CStr(), x, y, colour);
            // The score text starts after the fitted name plus a 4-pixel gap; without a name it
            // takes the name's place.
            x += std::max(font->MeasureWidth(barNames[i].CStr()), 0.0f) + kGap;
        }
        char text[48];
        std::snprintf(text, sizeof text, format, static_cast<int>(look.wins), static_cast<int>(look.kills));
        DrawOutlinedTextAt(font, text, x, y, colour);
    }
}

// Dead, finished or nameless players get no tag. Each tag is centred on its figure, using the
// fitted text and the width cached by FitNames.
void MatchView::DrawNameTags(const Players& players, float alpha) {
    Orvel::Font* font = ScoreFont();
    if (!font || alpha <= 0.0f) return;
    // Above the head; in the top row that would cover the score bar, so the tag goes under the feet.
    constexpr float kAbove = 64.0f, kBelow = 14.0f, kBarBottom = 40.0f;
    constexpr float kPadX = 4.0f, kHeight = 16.0f;
    FitNames(font);
    struct Tag {
        const Orvel::StringDynA* text = nullptr;
        float x = 0.0f, y = 0.0f, w = 0.0f;
    } tags[Players::kCount];
    int count = 0;
    int slots[Players::kCount];
    for (int i = 0; i < Players::kCount; ++i) {
        const Player& p = players[i];
        if (!p.IsActive() || names[i].IsEmpty()) continue;
        const FigureLook look = Look(p);
        if (look.dead || look.finished) continue;
        Tag& t = tags[count];
        t.text = &tagNames[i];
        t.w = tagWidths[i];
        t.x = look.x * kCellWidth - t.w * 0.5f;
        const float y = look.y * kCellHeight;
        // Placed 64 above the figure unless that, after the view shift kShiftY, would start above
        // the bar's bottom at 40; then it goes 14 below.
        t.y = y - kAbove + kShiftY < kBarBottom ? y + kBelow : y - kAbove;
        slots[count++] = i;
    }
    if (count == 0) return;
    // Dark plates under the names keep them readable over any world; all
    // plates first, then all names, so the state changes twice, not per tag.
    const float straight[4] = {0.05f, 0.06f, 0.1f, 0.7f * alpha};
    float plate[4];
    VertexColour(straight, plate);
    BeginSprites();
    // Texturing is off while the plates are drawn, so they are flat colour; it is switched back on
    // before the names.
    Orvel::RAL::Disable(Orvel::CapTexture2D);
    for (int k = 0; k < count; ++k)
        ImmediateGL::Instance().QuadColoured(tags[k].x - kPadX, tags[k].y, tags[k].w + 2.0f * kPadX, kHeight, plate);
    EndSprites();
    Orvel::RAL::Enable(Orvel::CapTexture2D);
    for (int k = 0; k < count; ++k) {
        float colour[4];
        SlotTextColour(slots[k], colour);
        // Names take the tags' alpha in place of the colour's own.
        colour[3] = alpha;
        DrawTextAt(font, tags[k].text->CStr(), tags[k].x, tags[k].y + 1.0f, colour);
    }
}

}  // namespace GAME
