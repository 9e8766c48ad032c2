// Match rules read from the settings store: defaults for missing keys and
// safe ranges for out-of-range values.
#include <gtest/gtest.h>

#include "engine/core/Settings.h"
#include "game/match/MatchRules.h"

namespace {

TEST(MatchRulesSettings, ReadsAndBringsIntoRange) {
    Orvel::Settings s;
    const struct {
        const char* key;
        const char* value;
    } values[] = {
        {"match_time", "-20"},          {"hurry_wall_size", "99"},
        {"start_position", "7"},        {"team_mode", "1"},
        {"anihilation_mode", "0"},      {"get_ready", "1"},
        {"bomb_countdown", "99999999"}, {"hockey_rink_slide", "-4"},
        {"games_to_win", "5"},          {"world_index", "-2"},
        {"scheme_file", "400"},         {"player_0_mode", "1"},
        {"player_1_mode", "2"},         {"player_2_mode", "9"},
        {"powerful_extras_delay", "x"},
    };
    for (const auto& v : values) {
        s.Register(v.key, "0", false);
        s.Set(v.key, v.value);
    }
    GAME::MatchRules r;
    r.ReadSettings(s);
    EXPECT_EQ(r.matchTime, 0);  // a negative clock is no clock
    EXPECT_EQ(r.hurryRings, 99);
    EXPECT_EQ(r.startPosition, 7);  // taken modulo 5 when the round is built
    EXPECT_TRUE(r.teamMode);
    EXPECT_FALSE(r.annihilation);
    EXPECT_TRUE(r.getReady);
    EXPECT_EQ(r.bombCountdown, 30000);
    EXPECT_EQ(r.iceSlide, 0);
    EXPECT_EQ(r.gamesToWin, 5);
    EXPECT_EQ(r.worldIndex, 0);
    EXPECT_EQ(r.schemeIndex, 400);  // the match refuses to start without that scheme
    EXPECT_EQ(r.playerModes[0], 1);
    EXPECT_EQ(r.playerModes[1], 2);
    EXPECT_EQ(r.playerModes[2], 0);
    EXPECT_EQ(r.powerfulExtrasDelay, 0);
    // Keys that are not there keep the defaults.
    EXPECT_EQ(r.playerModes[5], 0);
    EXPECT_FALSE(r.killsWin);
}

}  // namespace
