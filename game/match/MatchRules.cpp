/*
 * Turns the settings store's text values into a MatchRules. Each key is parsed, a missing key
 * keeps the field's current value, and Sanitize then pulls every value into range. The key table
 * gives the defaults registered for a new store, and Hash folds the finished rules into a running
 * hash in one fixed order.
 */
#include "MatchRules.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "engine/core/Settings.h"
#include "game/match/MatchTypes.h"
#include "game/match/StateHash.h"

namespace GAME {

namespace {

// The largest number of seconds a 16.16 clock holds with room to subtract.
constexpr int32_t kMaxSeconds = 30000;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A setting as a 32-bit integer; out-of-range texts saturate, missing keys keep
// the fallback.
int32_t ReadInt(const Orvel::Settings& s, const char* key, int32_t fallback) {
    if (!s.Exists(key)) return fallback;
    const char* text = s.Get(key).CStr();
    errno = 0;
    // A text with no leading number converts to 0. One too large for long long comes back as its
    // limit, which the two lines below then bring to the int32 limits, so "99999999999" reads as
    // 2147483647.
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int32_t>(v);
}

bool ReadBool(const Orvel::Settings& s, const char* key, bool fallback) {
    if (!s.Exists(key)) return fallback;
    return s.Get(key).ToBool();
}

}  // namespace

const MatchSetting kMatchSettings[kMatchSettingCount] = {
    {"world_index", "0"},       {"scheme_file", "0"},       {"games_to_win", "3"},   {"kills_win", "0"},
    {"match_time", "180"},      {"hurry_wall_size", "3"},   {"start_position", "2"}, {"team_mode", "0"},
    {"anihilation_mode", "0"},  {"get_ready", "0"},         {"bomb_countdown", "2"}, {"powerful_extras_delay", "0"},
    {"no_sleepy_players", "0"}, {"hockey_rink_slide", "2"},
};

void RegisterMatchSettings(Orvel::Settings& settings) {
    // The keys are the same texts ReadSettings looks up, registered in table order.
    for (const MatchSetting& m : kMatchSettings) settings.Register(m.key, m.defaultValue, true);
}

void MatchRules::Sanitize() {
    if (worldIndex < 0) worldIndex = 0;
    // Example: a match_time of 40000 becomes 30000, and one of -5 becomes 0.
    matchTime = Clamp(matchTime, 0, kMaxSeconds);
    bombCountdown = Clamp(bombCountdown, 0, kMaxSeconds);
    powerfulExtrasDelay = Clamp(powerfulExtrasDelay, 0, kMaxSeconds);
    iceSlide = Clamp(iceSlide, 0, 100);
    for (int32_t& m : playerModes)
        if (m < static_cast<int32_t>(PlayerMode::Off) || m > static_cast<int32_t>(PlayerMode::Human))
            m = static_cast<int32_t>(PlayerMode::Off);
}

uint64_t MatchRules::Hash(uint64_t h) const {
    // The order of this list is part of the hash: moving a field gives different hashes for the
    // same rules. Booleans enter as 0 or 1.
    for (int32_t v :
         {worldIndex, schemeIndex, gamesToWin, static_cast<int32_t>(killsWin), matchTime, hurryRings, startPosition,
          static_cast<int32_t>(teamMode), static_cast<int32_t>(annihilation), static_cast<int32_t>(getReady),
          bombCountdown, powerfulExtrasDelay, static_cast<int32_t>(noSleepyPlayers), iceSlide})
        h = HashMixInt(h, v);
    for (int32_t m : playerModes) h = HashMixInt(h, m);
    return h;
}

void MatchRules::ReadSettings(const Orvel::Settings& s) {
    worldIndex = ReadInt(s, "world_index", worldIndex);
    schemeIndex = ReadInt(s, "scheme_file", schemeIndex);
    gamesToWin = ReadInt(s, "games_to_win", gamesToWin);
    killsWin = ReadBool(s, "kills_win", killsWin);
    matchTime = ReadInt(s, "match_time", matchTime);
    hurryRings = ReadInt(s, "hurry_wall_size", hurryRings);
    startPosition = ReadInt(s, "start_position", startPosition);
    teamMode = ReadBool(s, "team_mode", teamMode);
    annihilation = ReadBool(s, "anihilation_mode", annihilation);
    getReady = ReadBool(s, "get_ready", getReady);
    bombCountdown = ReadInt(s, "bomb_countdown", bombCountdown);
    powerfulExtrasDelay = ReadInt(s, "powerful_extras_delay", powerfulExtrasDelay);
    noSleepyPlayers = ReadBool(s, "no_sleepy_players", noSleepyPlayers);
    iceSlide = ReadInt(s, "hockey_rink_slide", iceSlide);
    for (int i = 0; i < kPlayers; ++i) {
        char key[32];
        // Keys run from "player_0_mode" to "player_9_mode".
        std::snprintf(key, sizeof key, "player_%u_mode", static_cast<unsigned>(i));
        playerModes[i] = ReadInt(s, key, playerModes[i]);
    }
    // Sanitize runs last, so a value out of range in the store never reaches the rules.
    Sanitize();
}

}  // namespace GAME
