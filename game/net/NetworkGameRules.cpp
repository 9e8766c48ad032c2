// The pieces of a network game that travel as values: a player slot and the
// match options the host shares.
#include <cstdint>
#include <cstdlib>

#include "engine/core/Settings.h"
#include "game/match/Schemes.h"
#include "game/net/NetworkGame.h"

namespace GAME {

namespace {

// A setting as a number within [lo, hi] (the wire holds bytes and u16s, so a
// larger value is held at the edge instead of wrapping); a missing or empty
// setting keeps the fallback.
int32_t SettingInRange(const Orvel::Settings& s, const char* key, int32_t lo, int32_t hi, int32_t fallback) {
    // An existing key with an empty value counts as missing, so an empty setting never overwrites
    // the field with 0.
    if (!s.Exists(key) || s.Get(key).IsEmpty()) return fallback;
    // strtoll stops at the first non-digit, and text with no digits gives 0. Clamping follows, so
    // "300" for a byte field becomes 255 and "-5" becomes 0.
    long long v = std::strtoll(s.Get(key).CStr(), nullptr, 10);
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return static_cast<int32_t>(v);
}

// Uses the same missing-or-empty rule as SettingInRange; otherwise the stored value's ToBool
// decides.
bool SettingFlag(const Orvel::Settings& s, const char* key, bool fallback) {
    if (!s.Exists(key) || s.Get(key).IsEmpty()) return fallback;
    return s.Get(key).ToBool();
}

// When GetByte fails, the field keeps its value and is not zeroed.
void ReadByte(Orvel::NetworkData& data, uint8_t& field) {
    uint8_t v;
    if (data.GetByte(v)) field = v;
}

// Any nonzero byte reads as true, not just 1.
void ReadFlag(Orvel::NetworkData& data, bool& field) {
    uint8_t v;
    if (data.GetByte(v)) field = v != 0;
}

}  // namespace

// Each field's current value is its own fallback, so keys absent from the settings leave the field
// as it was.
void NetworkGame_MapAndRules::Collect(const Orvel::Settings& s) {
    worldIndex = static_cast<uint8_t>(SettingInRange(s, "world_index", 0, 255, worldIndex));
    gamesToWin = static_cast<uint8_t>(SettingInRange(s, "games_to_win", 0, 255, gamesToWin));
    hurryWallSize = static_cast<uint8_t>(SettingInRange(s, "hurry_wall_size", 0, 255, hurryWallSize));
    killsWin = SettingFlag(s, "kills_win", killsWin);
    startPosition = static_cast<uint8_t>(SettingInRange(s, "start_position", 0, 255, startPosition));
    teamMode = SettingFlag(s, "team_mode", teamMode);
    // The key must be spelled exactly as in Store, or settings will not round-trip.
    annihilation = SettingFlag(s, "anihilation_mode", annihilation);
    getReady = SettingFlag(s, "get_ready", getReady);
    noSleepyPlayers = SettingFlag(s, "no_sleepy_players", noSleepyPlayers);
    // matchTime is the only 16-bit field, so its range is 0..65535 to match PutU16.
    matchTime = static_cast<uint16_t>(SettingInRange(s, "match_time", 0, 65535, matchTime));
    bombCountdown = static_cast<uint8_t>(SettingInRange(s, "bomb_countdown", 0, 255, bombCountdown));
    powerfulExtrasDelay = static_cast<uint8_t>(SettingInRange(s, "powerful_extras_delay", 0, 255, powerfulExtrasDelay));
    hockeyRinkSlide = static_cast<uint8_t>(SettingInRange(s, "hockey_rink_slide", 0, 255, hockeyRinkSlide));

    const Schemes& schemes = Schemes::Instance();
    // scheme_file is a position in the Schemes list. An index past the end falls back to scheme 0,
    // and with no schemes at all schemeFile keeps its value.
    const int32_t index = SettingInRange(s, "scheme_file", 0, INT32_MAX, 0);
    const Scheme* scheme = schemes.Get(static_cast<uint32_t>(index));
    if (!scheme) scheme = schemes.Get(0);
    if (scheme) schemeFile = scheme->fileName;
}

// Writes the same keys Collect reads, so Store followed by Collect gives back the same fields.
void NetworkGame_MapAndRules::Store(Orvel::Settings& s) const {
    s.SetInt("world_index", worldIndex);
    s.SetInt("games_to_win", gamesToWin);
    s.SetInt("hurry_wall_size", hurryWallSize);
    s.SetBool("kills_win", killsWin);
    s.SetInt("start_position", startPosition);
    s.SetBool("team_mode", teamMode);
    s.SetBool("anihilation_mode", annihilation);
    s.SetBool("get_ready", getReady);
    s.SetBool("no_sleepy_players", noSleepyPlayers);
    s.SetInt("match_time", matchTime);
    s.SetInt("bomb_countdown", bombCountdown);
    s.SetInt("powerful_extras_delay", powerfulExtrasDelay);
    s.SetInt("hockey_rink_slide", hockeyRinkSlide);
    // FindByFileName answers 0 for "not there" too; only a real match counts.
    const Schemes& schemes = Schemes::Instance();
    // Saves the scheme by its position. When no file name matches, scheme_file is not written and
    // keeps its earlier value.
    for (uint32_t i = 0; i < schemes.Count(); ++i) {
        if (schemes.Get(i)->fileName.Equals(schemeFile)) {
            s.SetInt("scheme_file", static_cast<int>(i));
            break;
        }
    }
}

// This order and these widths are the wire layout that Read takes in the same order: nine bytes, a
// u16 and three more bytes (14 in all), then the scheme file name.
void NetworkGame_MapAndRules::Write(Orvel::NetworkData& data) const {
    data.PutByte(worldIndex);
    data.PutByte(gamesToWin);
    data.PutByte(hurryWallSize);
    data.PutByte(killsWin ? 1 : 0);
    data.PutByte(startPosition);
    data.PutByte(teamMode ? 1 : 0);
    data.PutByte(annihilation ? 1 : 0);
    data.PutByte(getReady ? 1 : 0);
    data.PutByte(noSleepyPlayers ? 1 : 0);
    data.PutU16(matchTime);
    data.PutByte(bombCountdown);
    data.PutByte(powerfulExtrasDelay);
    data.PutByte(hockeyRinkSlide);
    // Never more than a peer takes.
    if (schemeFile.Length() <= kMaxSchemeFileLength)
        data.PutString(schemeFile);
    else
        data.PutString(schemeFile.CStr(), kMaxSchemeFileLength);
}

// Each field is assigned only when its read succeeds, so a failed read leaves that field's value
// from before.
void NetworkGame_MapAndRules::Read(Orvel::NetworkData& data) {
    ReadByte(data, worldIndex);
    ReadByte(data, gamesToWin);
    ReadByte(data, hurryWallSize);
    ReadFlag(data, killsWin);
    ReadByte(data, startPosition);
    ReadFlag(data, teamMode);
    ReadFlag(data, annihilation);
    ReadFlag(data, getReady);
    ReadFlag(data, noSleepyPlayers);
    uint16_t time;
    if (data.GetU16(time)) matchTime = time;
    ReadByte(data, bombCountdown);
    ReadByte(data, powerfulExtrasDelay);
    ReadByte(data, hockeyRinkSlide);
    Orvel::StringDynA file;
    // Uses the same length limit Write cuts to. If the read fails, the previous schemeFile stays.
    if (data.GetString(file, kMaxSchemeFileLength)) schemeFile = file;
}

}  // namespace GAME
