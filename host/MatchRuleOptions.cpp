/*
 * Turns the match-rule options into match settings: a rule's index in kRules is also its slot in
 * Values, so IndexOf's result ties a parsed option to the settings key StoreSettings writes.
 */
#include "MatchRuleOptions.h"

#include "engine/core/Settings.h"
#include "game/match/MatchRules.h"

namespace MatchRuleOptions {

// The order here fixes each rule's index in Values.given and Values.value.
const Rule kRules[kCount] = {
    {"--games-to-win", "games_to_win", false, "N"},
    {"--match-time", "match_time", false, "S"},
    {"--hurry-wall-size", "hurry_wall_size", false, "N"},
    {"--start-position", "start_position", false, "N"},
    {"--bomb-countdown", "bomb_countdown", false, "S"},
    {"--powerful-extras-delay", "powerful_extras_delay", false, "S"},
    {"--ice-slide", "hockey_rink_slide", false, "N"},
    {"--world", "world_index", false, "N"},
    {"--team-mode", "team_mode", true, "0|1"},
    {"--kills-win", "kills_win", true, "0|1"},
    {"--annihilation", "anihilation_mode", true, "0|1"},
    {"--get-ready", "get_ready", true, "0|1"},
    {"--no-sleepy", "no_sleepy_players", true, "0|1"},
};

int IndexOf(const char* option) {
    // A linear search over the 13 rules; a null option matches none and yields -1.
    for (int r = 0; r < kCount; ++r)
        if (option && !std::strcmp(option, kRules[r].option)) return r;
    return -1;
}

void StoreSettings(const Values& values, Orvel::Settings& settings) {
    // Every match setting first gets its default, so a rule not given ends at its default.
    for (const GAME::MatchSetting& d : GAME::kMatchSettings) {
        settings.Register(d.key, d.defaultValue, false);
        settings.Set(d.key, d.defaultValue);
    }
    // Given rules override the defaults: "--match-time 120" sets given[1] and value[1], then
    // SetInt("match_time", 120).
    for (int r = 0; r < kCount; ++r)
        if (values.given[r]) settings.SetInt(kRules[r].key, values.value[r]);
}

}  // namespace MatchRuleOptions
