/*
 * Runs the match-settings menu. Each item reads and writes one entry of the screen's settings
 * through SettingInt and SetSettingInt, ChangeValue steps it within its own range with
 * wrap-around, and Refresh writes every item's ValueText into the layout's "val<n>" texts. Enter
 * rebuilds the scheme list (not on a network client), resets a bad scheme index and loads the
 * world previews; Suspend and Resume drop and reload the preview pictures. Update cycles the
 * preview shown while no valid world is chosen, and DrawPreviews draws them from the main layout's
 * callback. A network client can neither move the selection nor change or activate anything.
 */
#include "LevelSelect.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/core/Settings.h"
#include "engine/layout/LayoutObjects.h"
#include "game/match/MatchRules.h"
#include "game/match/Schemes.h"
#include "game/net/NetworkGame.h"
#include "game/view/SpriteDraw.h"

namespace GAME {

namespace {

// Each value is the item's index into kMatchSettings and the number of its "val<n>" layout text.
enum Item : int {
    ItemWorld = 0,
    ItemScheme = 1,
    ItemGamesToWin = 2,
    ItemKillsWin = 3,
    ItemMatchTime = 4,
    ItemHurryWalls = 5,
    ItemStartPosition = 6,
    ItemTeamMode = 7,
    ItemAnnihilation = 8,
    ItemGetReady = 9,
    ItemBombCountdown = 10,
    ItemPowerfulExtras = 11,
    ItemNoSleepy = 12,
    ItemIceSlide = 13,
};

// Number of start-position modes; ValueText shows a stored mode modulo this.
constexpr int kStartPositionModes = 5;

// v + step kept within lo..hi: past one end comes the other.
int Wrap(long long v, int lo, int hi) {
    // Past an end the value goes to the other end, however far out it is: with lo 0 and hi 6, 7
    // and 20 both give 0, and -1 gives 6.
    if (v < lo) return hi;
    if (v > hi) return lo;
    return static_cast<int>(v);
}

const char* Text(const char* key) { return Orvel::LocaleManager::Instance().GetByKey(key).CStr(); }

}  // namespace

LevelSelect::LevelSelect() : MenuBase(StateLevelSelect, "layout_level_select.xml", StatePlayerSelect) {
    // RegisterMatchSettings is given the screen's settings before any item reads them.
    RegisterMatchSettings(*settings);
}

LevelSelect::~LevelSelect() = default;

// A scheme list held by this screen takes precedence; otherwise the process-wide Schemes instance
// is used.
Schemes& LevelSelect::SchemeList() const { return schemes ? *schemes : Schemes::Instance(); }

int LevelSelect::SettingInt(int item) const {
    // An item outside the setting items reads as 0.
    if (item < 0 || item >= kSettingItems) return 0;
    const Orvel::StringDynA& text = settings->Get(kMatchSettings[item].key);
    // Booleans as the rest of the program reads them ("true", "yes", "1").
    switch (item) {
        case ItemKillsWin:
        case ItemTeamMode:
        case ItemAnnihilation:
        case ItemGetReady:
        case ItemNoSleepy: return text.ToBool() ? 1 : 0;
        default: break;
    }
    // Other items parse as base-10 integers; text that is not a number gives 0.
    long long v = std::strtoll(text.CStr(), nullptr, 10);
    // An edited settings file must not make the steps below overflow.
    if (v > 1000000000LL) v = 1000000000LL;
    if (v < -1000000000LL) v = -1000000000LL;
    // Clamped to plus or minus 1e9, the value fits in int: 5000000000 in the file reads as
    // 1000000000.
    return static_cast<int>(v);
}

void LevelSelect::SetSettingInt(int item, int value) {
    // Items outside the range are ignored; values are stored with SetInt under the item's key.
    if (item >= 0 && item < kSettingItems) settings->SetInt(kMatchSettings[item].key, value);
}

bool LevelSelect::CanSwitchTo(int target) {
    // The music goes on back to the player (or colour) selection and stops when the match starts.
    if (target == StatePlayerSelect || target == StateColorSelect)
        flags |= Orvel::StateKeepMedia;
    else
        flags &= ~static_cast<uint32_t>(Orvel::StateKeepMedia);
    // The switch itself is never refused; only the media flag depends on the target.
    return true;
}

bool LevelSelect::Enter() {
    // The base's result is kept and returned after the screen's own set-up below.
    const bool entered = MenuBase::Enter();
    if (Orvel::Layout* main = layouts[Orvel::LayoutMain])
        main->SetCallback(Orvel::Layout::Callback::Bind(this, &LevelSelect::DrawPreviews));
    // A client has the host's list.
    if (!IsNetworkClient()) SchemeList().Build();
    // A stored scheme index outside the list, such as 3 with three schemes, resets to the first
    // scheme.
    if (SettingInt(ItemScheme) < 0 || SettingInt(ItemScheme) >= static_cast<int>(SchemeList().Count()))
        SetSettingInt(ItemScheme, 0);
    // The old previews are released before the new ones are made, so two full sets are never held
    // at once.
    previews.reset();
    previews = std::make_unique<WorldPreviews>();
    previews->LoadAll();
    // Reading the world pictures blocks; that time must not reach the game.
    manager->ResetTimers();
    // With the timer at 0, the first Update with a positive dt already steps the cycle on to the
    // next world.
    cycleIndex = 0;
    cycleTimer = 0.0f;
    // Brings a selection left from before back into range, or off every item on a network client.
    WrapSelection(selection);
    return entered;
}

void LevelSelect::Leave() {
    previews.reset();
    MenuBase::Leave();
}

void LevelSelect::Suspend() {
    // The preview pictures are freed but the list object stays, so Resume can load them again.
    if (previews) previews->Clear();
    MenuBase::Suspend();
}

void LevelSelect::Resume() {
    if (previews) previews->LoadAll();
    MenuBase::Resume();
}

void LevelSelect::WrapSelection(int& s) {
    if (IsNetworkClient()) {
        // Matches no item: no highlight, nothing to change.
        s = 1000;
        return;
    }
    // Past either end the selection wraps to the other: -1 becomes the last item and kItemCount
    // the first.
    if (s < 0) s = kItemCount - 1;
    if (s >= kItemCount) s = 0;
}

bool LevelSelect::ChangeValue(int item, int step) {
    if (IsNetworkClient() || item < 0 || item >= kSettingItems) return false;
    // Only the sign of the step counts: +3 moves as +1.
    step = step < 0 ? -1 : 1;
    const long long v = SettingInt(item);
    int next = 0;
    switch (item) {
        case ItemWorld: {
            // One past the last world is "Random".
            const int n = previews ? static_cast<int>(previews->Count()) : 0;
            // With four worlds n is 4: values 0 to 3 are worlds and 4 is Random, and stepping up
            // from 4 gives 0; with no previews only 0 (Random) remains.
            next = Wrap(v + step, 0, n);
            break;
        }
        case ItemScheme: {
            const int n = static_cast<int>(SchemeList().Count());
            // With no schemes the index stays 0.
            next = n > 0 ? Wrap(v + step, 0, n - 1) : 0;
            break;
        }
        case ItemGamesToWin: next = Wrap(v + step, 1, 99); break;
        case ItemKillsWin:
        case ItemTeamMode:
        case ItemAnnihilation:
        case ItemGetReady:
        // Yes/no items toggle, whichever the step's sign.
        case ItemNoSleepy: next = v ? 0 : 1; break;
        // Steps of 30 seconds: from 590 a step up gives 620, past 600, so 30; from 45 a step down
        // gives 15, so 600.
        case ItemMatchTime:
            // Values between the steps stay off the grid; 0 (no clock) steps to 30 or 600.
            next = Wrap(v + 30LL * step, 30, 600);
            break;
        case ItemHurryWalls: next = Wrap(v + step, 0, 6); break;
        case ItemStartPosition: next = Wrap(v + step, 0, kStartPositionModes - 1); break;
        case ItemBombCountdown: next = Wrap(v + step, 1, 4); break;
        // Steps of 5 between 0 and 50: from 50 a step up gives 0.
        case ItemPowerfulExtras: next = Wrap(v + 5LL * step, 0, 50); break;
        case ItemIceSlide: next = Wrap(v + step, 0, 4); break;
        default: return false;
    }
    SetSettingInt(item, next);
    return true;
}

bool LevelSelect::Activate(int& s) {
    if (IsNetworkClient()) return false;
    // Back returns to the colour selection when hosting a network game, else to the player
    // selection; every other item starts the match.
    if (s == kItemBack)
        manager->SwitchState(IsHostingNetworkGame() ? StateColorSelect : StatePlayerSelect);
    else
        manager->SwitchState(StateInGame);
    return true;
}

void LevelSelect::ValueText(int item, Orvel::StringDynA& out) const {
    out.Clear();
    const int v = SettingInt(item);
    switch (item) {
        case ItemWorld: {
            // A value with no preview, such as the one past the last world, shows the "Random"
            // text.
            const WorldPreview* p = previews && v >= 0 ? previews->Get(static_cast<uint32_t>(v)) : nullptr;
            // A world file may name its world by a locale key ("%level_select_world_00").
            out.Set(p ? Orvel::LocaleManager::Instance().Translate(p->name.CStr()) : Text("level_select_random"));
            break;
        }
        case ItemScheme: {
            // An index with no scheme shows the "no scheme" text.
            const Scheme* s = v >= 0 ? SchemeList().Get(static_cast<uint32_t>(v)) : nullptr;
            out.Set(s ? s->title.CStr() : Text("level_select_no_scheme"));
            break;
        }
        case ItemKillsWin: out.Set(Text(v ? "level_select_kills_win" : "level_select_score_wins")); break;
        case ItemMatchTime: {
            if (v <= 0) {
                // No clock at all (the match treats negative times the same).
                out.Set(Text("level_select_no_time"));
                break;
            }
            const char* format =
                Orvel::LocaleManager::Instance().FormatText("level_select_time_format", "uu", "%u:%02u");
            // For example, 150 seconds shows as 2:30 with the default format.
            out.Format(format, static_cast<unsigned>(v / 60), static_cast<unsigned>(v % 60));
            break;
        }
        case ItemStartPosition:
            if (v >= 0) {
                // The round takes the mode modulo 5; an edited value shows the mode it acts as.
                char key[32];
                std::snprintf(key, sizeof key, "level_select_start_%d", v % kStartPositionModes);
                out.Set(Text(key));
            } else {
                // A negative mode shows the stored text unchanged.
                out.Set(settings->Get(kMatchSettings[item].key).CStr());
            }
            break;
        case ItemTeamMode:
        case ItemAnnihilation:
        case ItemGetReady:
        case ItemNoSleepy: out.Set(Text(v ? "level_select_yes" : "level_select_no")); break;
        case ItemHurryWalls:
            // Zero or less shows the "none" text, otherwise the number itself.
            if (v <= 0)
                out.Set(Text("level_select_none"));
            else
                out.Format("%d", v);
            break;
        case ItemBombCountdown:
        case ItemPowerfulExtras:
            // Seconds say so; powerful extras from the first second are there "at once".
            if (item == ItemPowerfulExtras && v <= 0)
                out.Set(Text("level_select_at_once"));
            else
                out.Format(Orvel::LocaleManager::Instance().FormatText("level_select_seconds", "d", "%d s"), v);
            break;
        default:
            // Items without a case of their own, such as games to win and ice slide, show the
            // stored text as it is.
            if (item >= 0 && item < kSettingItems) out.Set(settings->Get(kMatchSettings[item].key).CStr());
            break;
    }
}

void LevelSelect::Refresh() {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    if (!main) return;
    char var[16];
    // Every setting item is rewritten on each call; the text member is reused as the buffer.
    for (int i = 0; i < kSettingItems; ++i) {
        ValueText(i, text);
        std::snprintf(var, sizeof var, "val%u", static_cast<unsigned>(i));
        SetLayoutText(main, var, text.CStr());
    }
}

uint32_t LevelSelect::ShownPreview() const {
    // A world chosen by a valid index is shown; "Random", or any index past the list, shows the
    // cycling world instead.
    const int world = SettingInt(ItemWorld);
    const uint32_t n = previews ? previews->Count() : 0;
    if (world >= 0 && static_cast<uint32_t>(world) < n) return static_cast<uint32_t>(world);
    return cycleIndex;
}

bool LevelSelect::IsNetworkClient() const { return NetworkGame::Instance().IsClient(); }
bool LevelSelect::IsHostingNetworkGame() const { return NetworkGame::Instance().IsHost(); }

void LevelSelect::Update() {
    MenuBase::Update();
    const uint32_t n = previews ? previews->Count() : 0;
    // Every kCycleSeconds the cycling preview moves on, back to 0 past the last one; adding the
    // period instead of resetting the timer keeps the rhythm when a frame overshoots.
    cycleTimer -= dt;
    if (cycleTimer < 0.0f) {
        cycleTimer += kCycleSeconds;
        if (++cycleIndex >= n) cycleIndex = 0;
    }
    const uint32_t shown = ShownPreview();
    // Each preview gets this frame's fade step and whether it is the one shown.
    for (uint32_t i = 0; i < n; ++i) previews->Get(i)->UpdateHighlight(dt * kFadeSpeed, i == shown);
    // A player away from the keys does not hold up the others.
    if (ToiletMode() && timeInState > kMinMessageSeconds && !IsNetworkClient() && !manager->IsSwitchPending())
        manager->SwitchState(StateInGame);
}

void LevelSelect::DrawPreviews(Orvel::Layout_Object* placed, const Orvel::StringDynA&) {
    if (!previews) return;
    // The previews are drawn with the chosen scheme; an index with no scheme draws nothing.
    const Scheme* scheme = SchemeList().Get(static_cast<uint32_t>(SettingInt(ItemScheme)));
    if (!scheme) return;
    // The placed item gives the place and the size; without a size, the
    // preview lies centred at the top of the 640 x 480 view.
    float x = (WorldPreview::kPictureWidth - WorldPreview::kPictureWidth * kDefaultScale) * 0.5f;
    // The default x centres the scaled picture: (kPictureWidth - kPictureWidth * scale) / 2 from
    // the left.
    float y = kDefaultTop * kDefaultScale;
    float scale = kDefaultScale, alpha = 1.0f;
    if (auto* p = dynamic_cast<Orvel::Layout_AnimationItem*>(placed)) {
        const float w = p->box[2] - p->box[0];
        // An item of zero width keeps the default place and scale but still sets the alpha.
        if (w > 0.0f) {
            x = p->box[0];
            y = p->box[1];
            scale = w / WorldPreview::kPictureWidth;
        }
        alpha = p->current.Scalar(Orvel::PropAlpha) * p->parentAlpha;
    }
    // The main layout's fade dims the previews along with the rest of the layout.
    if (Orvel::Layout* main = layouts[Orvel::LayoutMain]) alpha *= main->Fade();
    BeginSprites();
    const uint32_t shown = ShownPreview();
    // The chosen world lies over the ones still fading out.
    for (uint32_t i = 0; i < previews->Count(); ++i)
        if (i != shown) previews->Get(i)->DrawPreview(x, y, scale, scheme, alpha);
    // Drawn last so it covers the others; when the shown index has no preview, nothing more is
    // drawn.
    if (WorldPreview* p = previews->Get(shown)) p->DrawPreview(x, y, scale, scheme, alpha);
    EndSprites();
}

}  // namespace GAME
