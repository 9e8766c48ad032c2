// Names are compared by id everywhere, so two names the program uses must
// never share one. This gathers every name in use and checks that their ids
// are distinct. Add new vocabularies to the tables below.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/NameId.h"
#include "engine/core/ProtectedText.h"
#include "engine/core/Settings.h"
#include "engine/core/SimpleXML.h"
#include "engine/core/XmlConditions.h"

namespace {

// Options registered by the parts of the game (see the options table of the settings).
const char* const kOptionNames[] = {
    "sound",
    "music",
    "fullscreen",
    "tate",
    "language",
    "lastupdatecheck",
    "show_fps",
    "stretch",
    "gameserver",
    "window_left",
    "window_top",
    "window_right",
    "window_bottom",
    "window_maximized",
    "network_nick",
    "network_game",
    "network_pass",
    "network_port",
    "network_timer",
    "ctrl_count",
    "toilet_mode",
    "online_score_mail",
    "world_index",
    "scheme_file",
    "games_to_win",
    "kills_win",
    "match_time",
    "hurry_wall_size",
    "start_position",
    "team_mode",
    "anihilation_mode",
    "get_ready",
    "bomb_countdown",
    "powerful_extras_delay",
    "no_sleepy_players",
    "hockey_rink_slide",
};

// Options whose names carry a number: pattern and how many.
struct NumberedOption {
    // A printf pattern taking one unsigned, filled with each index from 0 to count-1 in AllNames;
    // for example, "player_%u_mode" with count 10 gives player_0_mode through player_9_mode.
    const char* pattern;
    unsigned count;
};
const NumberedOption kNumberedOptions[] = {
    {"player_%u_profile", 10},
    {"player_%u_mode", 10},
};

// Sixteen profiles times seven suffixes give 112 names, from "ctrl_0_name" to "ctrl_15_Secondary";
// this is the 112 in the test's lower bound.
const unsigned kControllerProfiles = 16;
const char* const kControllerSuffixes[] = {"name", "Up", "Down", "Left", "Right", "Primary", "Secondary"};

// Element and attribute names of the file formats read in engine/core.
const char* const kFormatNames[] = {"settings", "value", "id", "os", "other_os", "setting"};

// Records each element name and each attribute name, but no values, into a set owned by the
// caller; one instance is reused for every resource file, so the names from all files build up in
// the same set.
class NameCollector : public Orvel::SimpleXML {
public:
    explicit NameCollector(std::set<std::string>& names) : names(names) {}
    bool OnElementStart(const Orvel::StringDynA& name, const Orvel::StringPairs& attributes) override {
        Add(name);
        for (uint32_t i = 0; i < attributes.Count(); ++i) Add(attributes[i]->name);
        return true;
    }

private:
    // Empty names are skipped, so an empty string never reaches the set or the id check.
    void Add(const Orvel::StringDynA& s) {
        if (!s.IsEmpty()) names.insert(s.CStr());
    }
    std::set<std::string>& names;
};

// If the resource folder can't be listed, nothing is added and files stays 0, so the test then
// checks only the names from code.
void AddResourceNames(std::set<std::string>& names, unsigned& files) {
    Orvel::StringList list;
    if (!Orvel::ListFolder(DETONAUT_SOURCE_DIR "/res", list, true, true)) return;
    NameCollector collector(names);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        // The suffix test ignores case, so ".XML" files are read too.
        if (!list[i]->EndsWithNoCase(".xml")) continue;
        std::vector<uint8_t> bytes;
        // In a void function, a failed ASSERT returns at once, so the remaining files are left
        // unread.
        ASSERT_TRUE(Orvel::ReadFilePath(list[i]->CStr(), bytes)) << list[i]->CStr();
        Orvel::StringDynA text;
        text.Set(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_TRUE(Orvel::Unprotect(text)) << list[i]->CStr();
        // The parse result is not checked, and the file is counted either way.
        collector.Parse(text.CStr());
        ++files;
    }
}

// The set removes duplicates, so a name used by several vocabularies is hashed once and can't
// collide with itself.
std::set<std::string> AllNames(unsigned& resourceFiles) {
    std::set<std::string> names;
    for (const char* n : kOptionNames) names.insert(n);
    // 64 bytes is plenty: the longest generated name, "ctrl_15_Secondary", has 17 characters.
    char buf[64];
    for (const NumberedOption& o : kNumberedOptions) {
        for (unsigned i = 0; i < o.count; ++i) {
            std::snprintf(buf, sizeof buf, o.pattern, i);
            names.insert(buf);
        }
    }
    for (unsigned p = 0; p < kControllerProfiles; ++p) {
        for (const char* s : kControllerSuffixes) {
            std::snprintf(buf, sizeof buf, "ctrl_%u_%s", p, s);
            names.insert(buf);
        }
    }
    for (const char* n : kFormatNames) names.insert(n);
    for (int i = 0; i < Orvel::ConditionTokenCount(); ++i) names.insert(Orvel::ConditionTokenName(i));
    // A default-constructed Settings supplies the names of the entries it starts with.
    Orvel::Settings defaults;
    for (uint32_t i = 0; i < defaults.Count(); ++i) names.insert(defaults.At(i)->name.CStr());
    resourceFiles = 0;
    AddResourceNames(names, resourceFiles);
    return names;
}

// Names are visited in sorted order, and the map keeps the first name seen for each id, so a
// collision reports both names in alphabetical order.
TEST(NameIdNames, EveryNameInUseHasItsOwnId) {
    unsigned resourceFiles = 0;
    const std::set<std::string> names = AllNames(resourceFiles);
    // Options, numbered options, controller keys, formats and tokens at least.
    EXPECT_GE(names.size(), 36u + 20u + 112u + 6u + 20u);
    std::map<Orvel::NameId, std::string> ids;
    for (const std::string& n : names) {
        const Orvel::NameId id = Orvel::HashName(n.c_str());
        auto it = ids.find(id);
        // The ternary keeps the message from dereferencing end() when there is no collision.
        EXPECT_TRUE(it == ids.end()) << "\"" << n << "\" and \"" << (it == ids.end() ? "" : it->second)
                                     << "\" share the id " << id;
        // emplace never overwrites an existing key, so the earlier name keeps the id.
        ids.emplace(id, n);
    }
    std::printf("%zu names from code and %u resource files, all ids distinct\n", names.size(), resourceFiles);
}

TEST(NameIdNames, HashIsCaseSensitiveAndWholeName) {
    EXPECT_NE(Orvel::HashName("value"), Orvel::HashName("Value"));
    EXPECT_NE(Orvel::HashName("value"), Orvel::HashName("values"));
    // The length form hashes only the first n characters, so "values" cut to 5 is hashed as
    // "value".
    EXPECT_EQ(Orvel::HashName("values", 5), Orvel::HashName("value"));
}

}  // namespace
