#pragma once
// Draws a match as the player sees it: the world's background, blocks and
// bricks, the floor specials, shadows, bombs (flying in an arc), flames,
// breaking bricks, extras lying on the floor, the players in their colours
// sorted by depth, the clock and the pulsing "HURRY" in "font1", and the
// players' score line in "font2". It only reads the match state; the
// simulation itself knows nothing of GL.
//
// Everything is drawn in a 640 x 480 view. Pictures come from the world's
// collection (background, solid block, brick), the arena's own collection
// (13 extras, 4 specials) and the 51 animation sets, whose atlases are built
// here once a GL context exists.
#include <cstdint>
#include <memory>

#include "AnimDropShadow.h"
#include "engine/core/RefCounting.h"
#include "engine/render/Font.h"
#include "game/legacy/Anim.h"
#include "game/legacy/TextureCollection.h"
#include "game/match/MatchTypes.h"
#include "game/match/ShownFigures.h"

namespace GAME {

class Bomb;
class Player;
class Players;
class Playfield;
struct Field;

class MatchView {
public:
    static constexpr float kViewWidth = 640.0f;
    static constexpr float kViewHeight = 480.0f;
    // Grid cell (x, y) lies at (40 x, 36 y) once the view is shifted by this.
    static constexpr float kShiftX = -60.0f;
    static constexpr float kShiftY = -4.0f;
    static constexpr float kCellWidth = 40.0f;
    static constexpr float kCellHeight = 36.0f;

    MatchView();
    ~MatchView();
    MatchView(const MatchView&) = delete;
    MatchView& operator=(const MatchView&) = delete;

    // The player colour of a slot (straight R, G, B, A in 0..1); the two team
    // colours are those of slots 0 and 2.
    static void SlotColour(int slot, float out[4]);
    static void TeamColour(int team, float out[4]);
    // The slot's colour for a text on a dark panel: the dark ones (grey,
    // blue, violet) lightened towards white until they read at 3:1 or better.
    static void SlotTextColour(int slot, float out[4]);
    static void LightenForDarkPanel(float colour[4]);

    // Where a bomb is drawn and where its shadow lies (field cells), and how
    // far the shadow has grown (0 on the ground): a thrown bomb travels in an
    // arc, rising while it flies sideways.
    struct BombPlacement {
        float spriteX, spriteY, shadowX, shadowY, shadowScale;
    };
    static BombPlacement PlaceBomb(const Bomb& bomb);

    // Reads the world file's pictures and brick animation; false when the
    // file or one of its pictures cannot be had.
    bool LoadWorld(int32_t index);
    // The arena's own pictures: the 13 extras and the 4 specials.
    bool LoadArenaPictures();
    // Loads the 51 animation sets (once) and builds their atlases. False
    // when one of them gives nothing to draw.
    bool PrepareAnimations();
    int32_t WorldIndex() const { return worldIndex; }

    // Draws the arena and the players (between the frame's clear and swap).
    void Draw(const Playfield& field, const Players& players);

    // Parts of a frame, in the order Draw uses them; each expects the
    // sprite batch open (BeginSprites) and the arena shift applied where it
    // says so.
    void DrawBackground();
    void DrawBlocks(const Playfield& field);                           // shifted
    void DrawSpecials(const Playfield& field);                         // shifted
    void DrawShadows(const Playfield& field, const Players& players);  // shifted
    void DrawObjects(const Playfield& field, const Players& players);  // shifted
    void DrawExtras(const Playfield& field);                           // shifted
    void DrawPlayers(const Players& players);                          // shifted
    // Texts, drawn after the sprite batch has ended and unshifted.
    void DrawClock(const Playfield& field);
    // Each active player's name (when the screen gave names) and its score
    // line in the top bar; a dead player's entry is dimmed with a red cross
    // in front of it.
    void DrawScores(const Players& players);
    // A tag with each living player's name above its head (shifted, after
    // the sprite batch), at the given opacity; nothing without names.
    void DrawNameTags(const Players& players, float alpha);

    // A round played ahead of the host's frames: how its figures are drawn
    // (glides, deaths and scores only as confirmed); null: as the match has
    // them. Borrowed until the next call.
    void SetShownFigures(const ShownFigures* figures) { shown = figures; }

    // The players' names by slot as the screen knows them (null or empty: none).
    void SetPlayerNames(const char* const names[10]);
    // A name cut at a whole character with "…" so that it is at most maxWidth wide in the font.
    static void FitText(Orvel::Font* font, const char* text, float maxWidth, Orvel::StringDynA& out);

    // Draws a text in a font from penStart (x, y) in a straight RGBA colour,
    // blending as the font's glyphs need. Nothing without a font.
    static void DrawTextAt(Orvel::Font* font, const char* text, float x, float y, const float colour[4]);
    // The same with a thin outline under it in the colour ContrastOutline
    // gives, so that it reads over any part of any world (the light score
    // band, ice, a dark background of another data set).
    static void DrawOutlinedTextAt(Orvel::Font* font, const char* text, float x, float y, const float colour[4]);
    // A dark outline for a light colour (relative luminance from
    // kDarkOutlineFrom up, which every SlotTextColour has), a light one for
    // a dark colour; it fades with the colour's alpha.
    static void ContrastOutline(const float colour[4], float out[4]);
    static constexpr float kDarkOutlineFrom = 0.25f;
    static constexpr float kOutlineWidth = 1.0f;

    // The dark box of the score band where the clock stands (the free data
    // set's backgrounds draw it there). "PAUSE" and "GET READY" take the
    // clock's place: centred in the box, made smaller when a language's
    // word would not fit it.
    static constexpr float kClockBoxLeft = 500.0f, kClockBoxTop = 8.0f;
    static constexpr float kClockBoxWidth = 132.0f, kClockBoxHeight = 28.0f;
    static constexpr float kClockTextY = 17.0f;
    struct Placement {
        float x, y, scale, width;  // pen start, font scale, the text's drawn width
    };
    static Placement PlaceInClockBox(Orvel::Font* font, const char* text);
    static void DrawInClockBox(Orvel::Font* font, const char* text, const float colour[4]);

private:
    // A figure as it is drawn: the match's player, or what ShownFigures
    // makes of it.
    struct FigureLook {
        float x = 0.0f, y = 0.0f;  // cells
        int32_t animIndex = 0;
        Orvel::Fixed animTime, diseaseTimer;
        float alpha = 1.0f, rotation = 0.0f, shadowAlpha = 1.0f;
        bool finished = false, dead = false, invisible = false;
        int32_t wins = 0, kills = 0;
    };
    FigureLook Look(const Player& player) const;
    void DrawPlayer(const Player& player, const Players& players);
    void DrawBomb(const Bomb& bomb, const Players& players);
    void PlayerTint(const Player* owner, const Players& players, float out[4]) const;
    void DrawCellPicture(Orvel::Texture2D* picture, int32_t x, int32_t y);

    const ShownFigures* shown = nullptr;
    int32_t worldIndex = -1;
    TextureCollection worldPictures;
    TextureCollection arenaPictures;
    Orvel::SmartPointer<Orvel::Texture2D_FromAtlas> background, solid, brick;
    Orvel::SmartPointer<Orvel::Texture2D_FromAtlas> extras[kExtraKindCount];
    Orvel::SmartPointer<Orvel::Texture2D_FromAtlas> specials[4];
    std::unique_ptr<Anim> brickAnim;
    AnimDropShadow shadow;
    // Held while the view lives, so a purge at a switch leaves them.
    Orvel::SmartPointer<Orvel::Font> clockFont, scoreFont;
    Orvel::StringDynA names[10];
    // The names cut to the top bar's room and to a tag's, with the tags'
    // widths: fitted once when the names change, not every frame.
    Orvel::StringDynA barNames[10];
    Orvel::StringDynA tagNames[10];
    float tagWidths[10] = {};
    bool namesFitted = false;
    void FitNames(Orvel::Font* font);
    Orvel::Font* ClockFont();
    Orvel::Font* ScoreFont();
};

}  // namespace GAME
