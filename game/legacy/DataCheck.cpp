/*
 * Checks a DATA folder part by part (sprite containers, schemes, pictures, sounds, then the
 * combined total) and writes a text report in which each part's problems follow its summary line.
 * Checker runs the parts in a fixed order, and they share one result: the container step sets
 * pixelSum, the sound step sets soundBytes, and the total step needs both. AcceptedTotals gathers
 * the totals a data set may have from built-in values, a setting and a file. RunDataCheck loads
 * the settings before checking, so the setting is seen there.
 */
#include "DataCheck.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AniFile.h"
#include "Image.h"
#include "SpriteConversion.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "engine/core/SortPointers.h"
#include "game/match/Scheme.h"
#include "game/match/Schemes.h"
#include "game/match/WorldFile.h"
#include "game/match/XML.h"

namespace GAME {

namespace {

// The most names a listing keeps. ListSortedNames drops the extra names from the end of the
// unsorted listing, before it sorts.
constexpr uint32_t kMaxListedFiles = 100000;

// Paths are built by plain appending, so folders need a trailing slash; an empty string is left
// empty.
void AppendSlash(Orvel::StringDynA& folder) {
    if (!folder.IsEmpty() && !folder.EndsWith("/")) folder.Append("/");
}

class Checker {
public:
    Checker(const char* folder, DataCheckResult& r) : data(folder), result(r) { AppendSlash(data); }

    // An unreadable folder ends the check after one summary. Otherwise every part runs even when
    // an earlier one had problems, so the report lists them all.
    void Run() {
        result.report.AppendFormat("Checking the DATA folder %s\n", data.CStr());
        Orvel::StringList top;
        if (!Orvel::ListFolder(data.CStr(), top, false, false)) {
            Problem(
                "the folder does not exist or cannot be read; make_free_data writes a free data set, "
                "--check-data DIR checks another folder");
            Summary("DATA folder: missing");
            Finish();
            return;
        }
        CheckContainers();
        CheckSchemes();
        CheckPictures();
        CheckSounds();
        CheckTotal();
        Finish();
    }

private:
    void Finish() {
        // ok depends only on the problem count, so any Problem call in any part fails the whole
        // check.
        result.ok = result.problems == 0;
        if (result.ok)
            result.report.Append("result: OK, the game can run on this DATA folder\n");
        else
            result.report.AppendFormat("result: FAILED, %u problem%s (see above)\n", result.problems,
                                       result.problems == 1 ? "" : "s");
    }

    // Problems are listed under the summary line of their part.
    void Problem(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        // The problem is counted at once, but its text waits in pending until the next Summary, so
        // every part ends with a Summary.
        ++result.problems;
        pending.Append("  problem: ");
        va_list args;
        va_start(args, fmt);
        pending.AppendFormatV(fmt, args);
        va_end(args);
        pending.Append("\n");
    }
    void Summary(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, fmt);
        result.report.AppendFormatV(fmt, args);
        va_end(args);
        result.report.Append("\n");
        // For example, two scheme problems are printed under "schemes (SCHEMES): 3 found, 1
        // complete" and are then cleared, so the next part starts with none.
        result.report.Append(pending);
        pending.Clear();
    }

    void CheckContainers() {
        Orvel::StringDynA ani(data);
        ani.Append("ANI/");
        Orvel::StringList names;
        // Without an ANI folder this part ends early, pixelSum stays 0, and the total counts only
        // the sound bytes.
        if (!ListSortedNames(ani.CStr(), names)) {
            Problem("%sANI/ cannot be read: the sprite containers are missing", data.CStr());
            Summary("sprite containers (ANI): folder missing");
            return;
        }
        result.containers = names.Count();
        // The reader writes every picture it decodes; they go to a private
        // folder that is removed again, so the check leaves nothing behind.
        // The conversion is the game's own, so both read the containers alike.
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR when it is set and not empty, otherwise /tmp.
        Orvel::StringDynA base(tmp && *tmp ? tmp : "/tmp");
        AppendSlash(base);
        Orvel::StringDynA spriteFolder;
        // If no folder can be made, nothing is read: readableContainers stays 0, and an unaccepted
        // total is then reported as due to unreadable containers.
        if (!Orvel::PathBuilder::MakePrivateFolder(base.CStr(), "detonaut-check-", static_cast<unsigned>(getpid()),
                                                   spriteFolder)) {
            Problem("no temporary folder could be made in %s to read the containers", base.CStr());
            Summary("sprite containers (ANI): %u found", result.containers);
            return;
        }
        // AniFile::outputFolder is a static shared with the game. It is saved here and put back
        // after the loop, so nothing the conversion sets there outlasts the check.
        const Orvel::StringDynA savedOutput(AniFile::outputFolder);
        SpriteConversion conversion(ani.CStr(), spriteFolder.CStr());
        conversion.List();
        while (const char* name = conversion.NextName()) {
            // The name is copied so the message after ConvertNext can still use it.
            const Orvel::StringDynA current(name);
            bool accepted = false;
            conversion.ConvertNext(&accepted);
            if (accepted) {
                ++result.readableContainers;
            } else {
                Problem("ANI/%s is not a readable sprite container (damaged, truncated or of another kind)",
                        current.CStr());
            }
        }
        // The total step adds this value to the sound bytes.
        result.pixelSum = AniFile::pixelSum;
        AniFile::outputFolder = savedOutput;
        Orvel::DeleteFolder(spriteFolder.CStr());
        // Too few containers is a problem even when every one of them reads.
        if (result.containers < kMinContainers)
            Problem("%sANI/ holds %u sprite containers; a complete data set has at least %u", data.CStr(),
                    result.containers, kMinContainers);
        Summary("sprite containers (ANI): %u found, %u readable", result.containers, result.readableContainers);
    }

    void CheckSchemes() {
        Orvel::StringDynA folder(data);
        folder.Append("SCHEMES/");
        Orvel::StringList names;
        // An unreadable SCHEMES folder leaves names empty, which results in the "holds no scheme"
        // problem below.
        ListSortedNames(folder.CStr(), names);
        Orvel::StringDynA path;
        std::vector<uint8_t> bytes;
        for (const Orvel::StringDynA* n : names) {
            // The game reads only names ending in ".SCH", exactly so.
            if (!n->EndsWith(".SCH")) continue;
            ++result.schemes;
            path = folder;
            path.Append(*n);
            // The failure is described with the same size limit, so the message gives the reason
            // this read failed.
            if (!Orvel::ReadFilePath(path.CStr(), bytes, Schemes::kMaxFileSize)) {
                Orvel::StringDynA why;
                Orvel::DescribeReadFailure(path.CStr(), Schemes::kMaxFileSize, why);
                Problem("SCHEMES/%s cannot be used: %s", n->CStr(), why.CStr());
                continue;
            }
            Scheme scheme;
            scheme.fileName.Set(n->CStr(), static_cast<int>(n->Length() - 4));  // without ".SCH"
            scheme.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // A scheme that parses but is incomplete counts as found but not complete, and its
            // damage description becomes the problem text.
            if (!scheme.Complete()) {
                Orvel::StringDynA damage;
                scheme.DescribeDamage(damage);
                Problem("%s", damage.CStr());
                continue;
            }
            ++result.completeSchemes;
        }
        if (result.schemes == 0)
            Problem("%sSCHEMES/ holds no scheme (*.SCH): there is no arena to play on", data.CStr());
        Summary("schemes (SCHEMES): %u found, %u complete", result.schemes, result.completeSchemes);
    }

    void CheckPictures() {
        Orvel::StringDynA folder(data);
        folder.Append("RES/");
        Orvel::StringList names;
        ListSortedNames(folder.CStr(), names);
        Orvel::StringDynA path;
        std::vector<uint8_t> bytes;
        for (const Orvel::StringDynA* n : names) {
            // Only names ending in .pcx, in any letter case, count as pictures; other files in RES
            // are skipped.
            if (!n->EndsWithNoCase(".pcx")) continue;
            ++result.pictures;
            path = folder;
            path.Append(*n);
            RgbaImage image;
            // A file above 16u << 20 = 16777216 bytes fails the read and is reported like a
            // damaged picture.
            if (Orvel::ReadFilePath(path.CStr(), bytes, 16u << 20) && DecodePcx(bytes.data(), bytes.size(), image))
                ++result.readablePictures;
            else
                Problem("RES/%s is not a readable PCX picture", n->CStr());
        }
        Summary("pictures (RES): %u found, %u readable", result.pictures, result.readablePictures);
        // Every world needs its background; the world files name them.
        uint32_t missing = 0;
        for (int32_t w = 0; w < WorldFile::kWorldCount; ++w) {
            WorldFile world;
            Orvel::StringDynA background;
            // A world whose file fails to load, or that names no background, falls back to FIELD
            // plus a two-digit number: world 3 looks for RES/FIELD03.PCX.
            if (world.Load(w) && !world.background.IsEmpty())
                background = world.background;
            else
                background.Format("FIELD%02d", static_cast<int>(w));
            path = folder;
            path.Append(background);
            path.Append(".PCX");
            // This tests only that the file can be read. Whether it decodes is tested by the PCX
            // loop above.
            if (!Orvel::FileReadable(path.CStr())) {
                ++missing;
                Problem("RES/%s.PCX is missing: world %d has no background", background.CStr(), static_cast<int>(w));
            }
        }
        Summary("world backgrounds: %s", missing == 0 ? "all present" : "incomplete");
    }

    void CheckSounds() {
        Orvel::StringDynA folder(data);
        folder.Append("SOUND/");
        // The file count comes back through result.sounds.
        result.soundBytes = SoundBytesTotal(folder.CStr(), &result.sounds);
        Summary("sounds (SOUND): %u found, %u bytes%s", result.sounds, result.soundBytes,
                result.sounds == 0 ? " (the game would be silent)" : "");
    }

    void CheckTotal() {
        // Both terms are uint32_t, so the sum wraps modulo 2^32, and the accepted totals are
        // compared with the wrapped value.
        result.total = result.pixelSum + result.soundBytes;
        result.totalAccepted = AcceptedTotals::IsAccepted(result.total);
        // The total of a set with damaged containers is no set to accept:
        // the advice to accept it is only given when every container reads.
        if (!result.totalAccepted && result.readableContainers < result.containers) {
            Problem("the total is unknown because %u of %u sprite containers do not read (listed above)",
                    result.containers - result.readableContainers, result.containers);
        } else if (!result.totalAccepted) {
            Orvel::StringDynA message;
            AcceptedTotals::UnknownTotalMessage(result.total, message);
            Problem("%s", message.CStr());
        }
        Summary("total: %u (%s)", result.total, result.totalAccepted ? "accepted" : "unknown");
    }

    Orvel::StringDynA data;
    Orvel::StringDynA pending;
    DataCheckResult& result;
};

}  // namespace

// Tokens are split at commas and whitespace, and '#' starts a remark only at the start of a token.
// A token with a non-digit is skipped: "12a" and "12#x" are skipped, and "007" gives 7.
void AcceptedTotals::Parse(const char* text, TotalList& out) {
    if (!text) return;
    const char* p = text;
    while (*p) {
        while (*p == ',' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        if (*p == '#') {  // a remark up to the end of the line
            while (*p && *p != '\n') ++p;
            continue;
        }
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ',' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
        uint64_t value = 0;
        // Ten digits is the most a uint32_t needs. Ten digits fit in the 64-bit value without
        // overflow, and the range check then drops 4294967296 to 9999999999.
        bool valid = p - start <= 10;
        for (const char* q = start; valid && q < p; ++q) {
            if (*q < '0' || *q > '9')
                valid = false;
            else
                value = value * 10 + static_cast<uint64_t>(*q - '0');
        }
        if (!valid || value > 0xFFFFFFFFull) continue;
        // Reaching kMaxTotals ends the whole parse, not just this token.
        if (out.Count() >= kMaxTotals) return;
        out.Add(static_cast<uint32_t>(value));
    }
}

// The built-in totals come first, then the setting, then the file. Duplicates are kept, and
// IndexOf still finds them.
void AcceptedTotals::Collect(TotalList& out) {
    out.Clear();
    out.Add(kFreeDataTotal);
    out.Add(kEarlierFreeDataTotal);
    Parse(Orvel::Settings::Instance().Get(kSettingName).CStr(), out);
    std::vector<uint8_t> bytes;
    if (Orvel::ReadFile(kFileName, Orvel::RootResources, bytes, kMaxFileSize)) {
        Orvel::StringDynA text;
        text.Set(bytes.data(), static_cast<int>(bytes.size()));
        Parse(text.CStr(), out);
    }
}

// The list is built again on every call, so the setting and the file are read each time.
bool AcceptedTotals::IsAccepted(uint32_t total) {
    TotalList list;
    Collect(list);
    return list.IndexOf(total) >= 0;
}

const char* const AcceptedTotals::kUnknownTotalFormat =
    "Unknown DATA set (total %u). To accept it add this number to %s (one per line) or to the setting %s "
    "(comma-separated).";

// A null format uses the built-in text. Any other format must take the same arguments in the same
// order: an unsigned number, then two strings.
void AcceptedTotals::UnknownTotalMessage(uint32_t total, Orvel::StringDynA& out, const char* format) {
    // The message gives the file's full resolved path, so the user can see where to add the
    // number.
    const Orvel::StringDynA file(Orvel::PathBuilder::Instance().Build(kFileName, Orvel::RootResources));
    out.Format(format ? format : kUnknownTotalFormat, total, file.CStr(), kSettingName);
}

bool ListSortedNames(const char* folder, Orvel::StringList& out) {
    if (!Orvel::ListFolder(folder, out, false, false)) return false;
    while (out.Count() > kMaxListedFiles) out.RemoveAt(out.Count() - 1);
    // The sort is by strcmp byte order, so capital letters come first: "B.SCH" sorts before
    // "a.SCH".
    Orvel::SortPointers(out.Data(), out.Count(), [](const Orvel::StringDynA* a, const Orvel::StringDynA* b) {
        return std::strcmp(a->CStr(), b->CStr()) < 0;
    });
    return true;
}

uint32_t SoundBytesTotal(const char* soundFolder, uint32_t* fileCount) {
    Orvel::StringList names;
    uint32_t sum = 0, count = 0;
    // The listing's result is not checked: a folder that cannot be listed gives zero files and
    // zero bytes.
    Orvel::ListFolder(soundFolder, names, true, false);
    for (const Orvel::StringDynA* n : names) {
        if (!n->EndsWithNoCase(".rss")) continue;
        const int64_t size = Orvel::FileSize(n->CStr());
        // A file whose size cannot be read is neither counted nor summed.
        if (size < 0) continue;
        // Sizes are cut to 32 bits and summed modulo 2^32.
        sum += static_cast<uint32_t>(static_cast<uint64_t>(size));
        ++count;
    }
    if (fileCount) *fileCount = count;
    return sum;
}

bool CheckDataFolder(const char* dataFolder, DataCheckResult& out) {
    // out is reset first, so a reused result keeps nothing from an earlier check.
    out = DataCheckResult();
    if (!dataFolder || !*dataFolder) {
        out.problems = 1;
        out.report.Set("  problem: no DATA folder given\nresult: FAILED\n");
        return false;
    }
    // The Checker is a temporary that writes straight into out.
    Checker(dataFolder, out).Run();
    return out.ok;
}

int RunDataCheck(const char* dataFolder, FILE* out) {
    // The user's own accepted totals count here as they do in the game.
    Orvel::Settings::Instance().Load();
    // A null or empty argument checks the game's own data folder.
    const Orvel::StringDynA folder(dataFolder && *dataFolder ? Orvel::StringDynA(dataFolder)
                                                             : Orvel::PathBuilder::Instance().DataFolder());
    DataCheckResult result;
    CheckDataFolder(folder.CStr(), result);
    if (out) {
        std::fputs(result.report.CStr(), out);
        std::fflush(out);
    }
    // The exit status is 0 when the check passed and 1 otherwise; the report is printed either way
    // when a stream is given.
    return result.ok ? 0 : 1;
}

}  // namespace GAME
