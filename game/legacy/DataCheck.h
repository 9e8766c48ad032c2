#pragma once
// What decides whether a DATA folder is one the game can run on: the data
// set's total (pixel sum of all sprite containers plus the sizes of the sound
// files), the totals that are accepted, and the full check behind
// "--check-data" that also reads every container, scheme, picture and sound.
#include <cstdint>
#include <cstdio>

#include "engine/core/Array.h"
#include "engine/core/FileSystem.h"
#include "engine/core/TString.h"

namespace GAME {

// The free data set's total (tools/make_free_data).
constexpr uint32_t kFreeDataTotal = 441638504u;
// The total of the free set made by earlier versions of the generator (before
// its players lost their green seams): folders made then keep working.
constexpr uint32_t kEarlierFreeDataTotal = 457421230u;
// Fewer sprite containers than this cannot be a complete data set.
constexpr uint32_t kMinContainers = 96;

using TotalList = Orvel::Array<uint32_t>;

class AcceptedTotals {
public:
    // Setting with more accepted totals, comma-separated decimals.
    static constexpr const char* kSettingName = "accepted_data_totals";
    // File in the resource folder with more accepted totals, one per line.
    static constexpr const char* kFileName = "accepted_totals.txt";
    static constexpr uint32_t kMaxTotals = 256;
    static constexpr size_t kMaxFileSize = 64u << 10;

    // Every accepted total: the free set's, the setting's and the file's.
    static void Collect(TotalList& out);
    static bool IsAccepted(uint32_t total);
    // Appends the decimal numbers of a list separated by commas, blanks or
    // line ends; "#" starts a remark that runs to the end of its line, and
    // entries that are not plain 32-bit decimals are skipped.
    static void Parse(const char* text, TotalList& out);
    // The message for a total that is not accepted: names the total and says
    // how to accept it.
    // The format takes the total, the file and the setting ("%u", "%s", "%s");
    // null is the English one.
    static const char* const kUnknownTotalFormat;
    static void UnknownTotalMessage(uint32_t total, Orvel::StringDynA& out, const char* format = nullptr);
};

// Names of the plain files directly in a folder, sorted byte-wise (the order
// the containers are converted in). False when the folder cannot be listed.
bool ListSortedNames(const char* folder, Orvel::StringList& out);
// Sum of the sizes of the files directly in the folder whose names end in
// ".rss" (any case), as unsigned 32-bit with wrap-around.
uint32_t SoundBytesTotal(const char* soundFolder, uint32_t* fileCount = nullptr);

struct DataCheckResult {
    bool ok = false;
    uint32_t containers = 0, readableContainers = 0;
    uint32_t schemes = 0, completeSchemes = 0;
    uint32_t pictures = 0, readablePictures = 0;
    uint32_t sounds = 0;
    uint32_t pixelSum = 0, soundBytes = 0, total = 0;
    bool totalAccepted = false;
    uint32_t problems = 0;
    Orvel::StringDynA report;  // the plain text report, one finding per line
};

// Checks the DATA folder (with a trailing slash or not). Sprites are converted
// into a private temporary folder that is removed again; nothing in the DATA
// or resource folder is written.
bool CheckDataFolder(const char* dataFolder, DataCheckResult& out);

// "--check-data [DIR]": checks DIR, or the game's DATA folder when null, prints
// the report to `out` and returns the exit code: 0 when the game can run on
// the folder, 1 otherwise.
int RunDataCheck(const char* dataFolder, FILE* out);

}  // namespace GAME
