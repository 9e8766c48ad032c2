#pragma once
// The rules of one match, read once from the settings store (or received from
// a network host) and brought into ranges the simulation can live with.
#include <cstdint>

namespace Orvel {
class Settings;
}

namespace GAME {

// The 14 match settings in the order the level selection lists them, with
// the defaults they are registered with.
struct MatchSetting {
    const char* key;
    const char* defaultValue;
};
constexpr int kMatchSettingCount = 14;
extern const MatchSetting kMatchSettings[kMatchSettingCount];
// Registers the 14 match settings (persistent) with their defaults; settings
// that exist already keep their values.
void RegisterMatchSettings(Orvel::Settings& settings);

struct MatchRules {
    static constexpr int kPlayers = 10;

    int32_t worldIndex = 0;   // 0..10; above 10 a random world every round
    int32_t schemeIndex = 0;  // index in the sorted scheme list
    int32_t gamesToWin = 3;
    bool killsWin = false;
    int32_t matchTime = 180;  // seconds; 0 = no clock
    int32_t hurryRings = 3;
    int32_t startPosition = 2;  // taken modulo 5 when a round is built
    bool teamMode = false;
    bool annihilation = false;
    bool getReady = false;
    int32_t bombCountdown = 2;        // seconds
    int32_t powerfulExtrasDelay = 0;  // seconds
    bool noSleepyPlayers = false;
    int32_t iceSlide = 2;                // "hockey_rink_slide"
    int32_t playerModes[kPlayers] = {};  // PlayerMode per slot

    // Brings every value into its usable range: times into what the 16.16
    // clock can count (negative clock = no clock, negative fuse = 0), the ice
    // strength into 0..100, a negative world into world 0, player modes into
    // Off..Human (unknown modes are Off).
    void Sanitize();

    // Mixes every value into h (which match a snapshot belongs to).
    uint64_t Hash(uint64_t h) const;

    // Reads "world_index", "scheme_file", "games_to_win", "kills_win",
    // "match_time", "hurry_wall_size", "start_position", "team_mode",
    // "anihilation_mode", "get_ready", "bomb_countdown",
    // "powerful_extras_delay", "no_sleepy_players", "hockey_rink_slide" and
    // "player_%u_mode"; a key that is not there keeps the default above.
    void ReadSettings(const Orvel::Settings& settings);
};

}  // namespace GAME
