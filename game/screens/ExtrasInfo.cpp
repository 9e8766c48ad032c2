/*
 * Runs the extras explanation screen. Entering registers one texture per picture name and restarts
 * at page one. Each update turns pages by Left and Right or, in attract mode, by time, then
 * rewrites the page counter and the button texts from the first profile's bindings before the base
 * info screen updates. The key texts come from a fixed table of layout variables, locale keys,
 * actions and English fallbacks.
 */
#include "ExtrasInfo.h"

#include <cstdio>

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "engine/input/InputBinding.h"
#include "engine/input/InputTrigger.h"
#include "game/match/MatchTypes.h"
#include "game/profiles/Profiles.h"

namespace GAME {

namespace {

// A page turns with the menus' move sound.
const char kTurnSound[] = "menu_move";

}  // namespace

// Order matters: index n becomes resource "extra<n>", so the layout's picture numbers follow this
// list.
const char* const ExtrasInfo::kPictureNames[kPictureCount] = {"BOMB",  "FLAME", "GOLD",  "SKATE", "PUNCH",
                                                              "GRAB",  "KICK",  "SPOOG", "TRIG",  "JELLY",
                                                              "DISEA", "EBOLA", "SLOW",  "RAND"};

ExtrasInfo::ExtrasInfo() : InfoScreen(StateExtrasInfo, "layout_extrasinfo.xml") {}

bool ExtrasInfo::Enter() {
    // The idle chain (menu -> extras -> player selection) may have cleared it.
    flags |= Orvel::StateKeepMedia;
    // Hashed once, on the first entry, and reused for every picture.
    static const Orvel::NameId kFilter = Orvel::HashName("filter");
    Orvel::Resources& resources = Orvel::Resources::Instance();
    Orvel::StringDynA name, file;
    for (uint32_t n = 0; n < kPictureCount; ++n) {
        // For n = 3: resource "extra3" from "RES/POWSKATE.PCX" under the data folder.
        name.Format("extra%u", n);
        file.Format("RES/POW%s.PCX", kPictureNames[n]);
        // A missing picture is not registered and simply not shown.
        const Orvel::StringDynA path(Orvel::PathBuilder::Instance().BuildData(file.CStr()));
        Orvel::Resource* r = resources.Register(name.CStr(), path.CStr(), Orvel::ResourceTexture);
        // The small pictures are drawn enlarged: smooth them, doubled first.
        if (r) Orvel::Resource::SetParameter(r->parameters, kFilter, "bilinear_x2");
    }
    // Every visit starts on the first page with a fresh attract timer.
    page = 1;
    pageSeconds = 0.0f;
    LoadSound(kTurnSound);
    return InfoScreen::Enter();
}

namespace {

struct KeyText {
    const char* variable;
    const char* key;
    int action;
    const char* fallback;
};

// Each text has one "%s", filled with the key's display name; the locale text replaces the
// fallback only when its placeholders are the one "%s".
const KeyText kKeyTexts[] = {
    {"kick_text", "extras_kick_text", ActionSecondary,
     "Walk into a bomb to kick it away. Your second button (%s) stops your kicked bombs."},
    {"punch_text", "extras_punch_text", ActionSecondary,
     "Your second button (%s) punches the bomb in front of you away. Not together with the remote trigger."},
    {"grab_text", "extras_grab_text", ActionPrimary,
     "Stand on a bomb and press your fire button (%s) to pick it up; let go to throw it. Not together with the "
     "bomb line."},
    {"spooge_text", "extras_spooge_text", ActionPrimary,
     "Stand on a bomb and press your fire button (%s) to lay all your remaining bombs in a line. Not together "
     "with the grab."},
    {"trigger_text", "extras_trigger_text", ActionSecondary,
     "Your bombs wait until you set them off with your second button (%s). Not together with jelly bombs or the "
     "punch."},
};

}  // namespace

void ExtrasInfo::Update() {
    // No turning and no timing while a screen switch is pending, so attract mode asks for the menu
    // only once.
    if (!manager->IsSwitchPending()) {
        const Orvel::NavCode nav = manager->FrameNavCode();
        const int before = page;
        if (nav == Orvel::NavCode::Left && page > 1) --page;
        if (nav == Orvel::NavCode::Right && page < kPages) ++page;
        pageSeconds += dt;
        // With 7 pages at 5.5 s each, attract mode reaches the menu about 38.5 s after entering.
        if (AttractMode() && pageSeconds >= kAttractPageSeconds) {
            if (page < kPages)
                ++page;
            else
                manager->SwitchState(StateMenu);
        }
        // Any turn, by key or by timer, restarts the attract timer and plays the turn sound; a key
        // pressed at the first or last page plays nothing.
        if (page != before) {
            pageSeconds = 0.0f;
            PlaySound(kTurnSound);
        }
    }
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    if (main) {
        SetLayoutNumber(main, "page", page);
        SetLayoutNumber(main, "pages", kPages);
        Orvel::LocaleManager& texts = Orvel::LocaleManager::Instance();
        const Profile* first = Profiles::Instance().Get(0);
        char key[Orvel::InputBinding::kNameSize];
        char line[512];
        for (const KeyText& k : kKeyTexts) {
            // Cleared before each text, so a missing profile or trigger leaves it empty and the
            // translated "unbound" text is used.
            key[0] = 0;
            const Orvel::InputTrigger* t = first ? first->Trigger(k.action) : nullptr;
            if (t) t->binding.DisplayName(key);
            if (!key[0]) std::snprintf(key, sizeof key, "%s", texts.Translate("%controls_unbound"));
            // The finished line is bounded by 512 bytes; snprintf cuts anything longer.
            std::snprintf(line, sizeof line, texts.FormatText(k.key, "s", k.fallback), key);
            SetLayoutText(main, k.variable, line);
        }
        // On page 3, "Page 3 of 7" unless the language gives its own text with two "%u".
        std::snprintf(line, sizeof line, texts.FormatText("extras_page", "uu", "Page %u of %u"),
                      static_cast<unsigned>(page), static_cast<unsigned>(kPages));
        SetLayoutText(main, "page_text", line);
    }
    InfoScreen::Update();
}

}  // namespace GAME
