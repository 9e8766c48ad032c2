#pragma once
// Local score tables and achievements, kept in "leaderboards.dat" (user data
// folder) inside the protected envelope. Every entry carries a check value
// derived from its name and score; an entry whose value does not match is
// dropped when the file is read, so hand-edited scores do not survive.
//
// The game itself registers no table and no achievement: the store only
// loads and saves its state, and the layout condition "if_signed_in" asks
// IsSignedIn(), which is false (there is no online service).
#include <cstddef>
#include <cstdint>

#include "engine/core/Array.h"
#include "engine/core/TString.h"

namespace Orvel {

class Settings;

class Leaderboard_TableEntry {
public:
    uint64_t score = 0;
    uint32_t date = 0;
    StringDynA name;
    uint32_t check = 0;
};

class Leaderboard_Table {
public:
    uint32_t id = 0;
    StringDynA name;
    // Best first.
    Array<Leaderboard_TableEntry*, DeletePolicy_Delete> entries;
};

class Leaderboard_Achievement {
public:
    uint32_t id = 0;
    bool achieved = false;
};

class Leaderboards {
public:
    static constexpr const char* kFileName = "leaderboards.dat";
    // What one file may bring in; more is not a score file of this program.
    static constexpr size_t kMaxFileSize = 1u << 20;
    static constexpr uint32_t kMaxTables = 64;
    static constexpr uint32_t kMaxEntriesPerTable = 100;
    static constexpr uint32_t kMaxAchievements = 1024;
    static constexpr uint32_t kMaxNameBytes = 64;

    // Registers the option "online_score_mail" with the settings.
    explicit Leaderboards(Settings& settings);
    Leaderboards(const Leaderboards&) = delete;
    Leaderboards& operator=(const Leaderboards&) = delete;

    // The check value of an entry: a 32-bit hash of the name and the score.
    static uint32_t CheckValue(const char* name, uint64_t score);

    // A table with this id (and name); the existing one when the id is known.
    // Null when kMaxTables tables exist already.
    Leaderboard_Table* AddTable(uint32_t id, const char* name);
    Leaderboard_Table* FindTable(uint32_t id) const;
    Leaderboard_Table* FindTable(const char* name) const;
    // Adds a score to a registered table, best first, at most
    // kMaxEntriesPerTable kept (the lowest goes). Names are cut to
    // kMaxNameBytes. False for an unknown table or a score too low to stay.
    bool AddScore(uint32_t tableId, uint64_t score, uint32_t date, const char* name);
    Leaderboard_Achievement* AddAchievement(uint32_t id);
    Leaderboard_Achievement* FindAchievement(uint32_t id) const;
    bool SetAchieved(uint32_t id);

    // Reads the file from the user data folder. A missing file leaves what
    // is registered (true only when a file was read). A file that is there
    // but damaged, not in the envelope or not a score file leaves the tables
    // empty and the achievements not achieved; it is renamed to
    // "<name>.unreadable-<date>" so that the next save does not destroy it.
    bool Load();
    // Writes the envelope atomically; dirty is cleared on success.
    bool Save();
    bool LoadFrom(const char* path);
    bool SaveTo(const char* path);
    // The reading step alone: the protected bytes of a file (n need not be
    // terminated). On failure nothing is kept, as with Load.
    bool LoadFromBytes(const char* data, size_t n);
    // The plain text Save protects (salt included).
    void BuildText(StringDynA& out) const;

    bool IsSignedIn() const { return false; }
    bool IsDirty() const { return dirty; }
    uint32_t TableCount() const { return tables.Count(); }
    Leaderboard_Table* TableAt(uint32_t i) const { return i < tables.Count() ? tables[i] : nullptr; }
    uint32_t AchievementCount() const { return achievements.Count(); }
    // Empties every table and clears every achievement (the defaults).
    void ClearScores();

private:
    // A store of its own, for reading a file aside (no option registered).
    Leaderboards() = default;

    Array<Leaderboard_Table*, DeletePolicy_Delete> tables;
    Array<Leaderboard_Achievement*, DeletePolicy_Delete> achievements;
    bool dirty = false;
};

}  // namespace Orvel
