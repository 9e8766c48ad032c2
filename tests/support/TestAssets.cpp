/*
 * Prepares the assets tests read (the free data set, sprites converted from it, and tunes), either
 * once into a shared folder or per process on demand. MakeAll writes the tag first, then the
 * pieces through MakeData, MakeSprites and MakeTune, and writes the mark last; the mark holds the
 * summary, a build stamp and a content checksum. CheckFolder and ParseMark read that mark back.
 * The Assets singleton works behind one mutex: it either points at the folder the environment
 * names, checked once, or makes each piece in a temporary folder on first request, remembering the
 * path or the failure in a Piece. Sprites are converted from the data, so they are always made
 * after it.
 */
#include "support/TestAssets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Fnv1a.h"
#include "game/legacy/AniFile.h"
#include "game/legacy/SpriteConversion.h"
#include "support/TestFiles.h"
#include "tools/make_music/OggWriter.h"
#include "tools/make_music/Synth.h"

namespace testassets {

namespace {

namespace fs = std::filesystem;

// The tunes the tests hear; a tune needs to be here to be prepared.
const char* const kTunes[] = {"green_acres.ogg"};
// make_music's quality for the tunes, so a test hears what the build writes.
constexpr float kTuneQuality = 0.4f;

// Layout of an assets folder. The tag is written first and lets a later run
// remove the folder; the mark is written last and holds what the folder
// holds, so a reader sees at once whether it is complete.
const char* const kTagName = "made-by-prepare_test_assets";
const char* const kMarkName = "complete.txt";
// A mark whose first line differs fails ParseMark, so MakeAll rebuilds that folder instead of
// misreading it.
const char* const kMarkFirstLine = "detonaut test assets 2";
// Set and non-empty means use that folder and never make pieces in this process; set but empty is
// an error, not a fallback.
const char* const kEnvironment = "DETONAUT_TEST_ASSETS";

// The summary's fields by their names in the mark.
struct Field {
    // In each kFields entry exactly one of the three member pointers is set, matching the type of
    // the Summary member; Get and Set test them in the order wide, count, narrow.
    const char* name;
    uint64_t FreeData::Summary::*wide;
    size_t FreeData::Summary::*count;
    uint32_t FreeData::Summary::*narrow;
};
// MarkText writes the lines in this order; ParseMark accepts any order but needs each name exactly
// once.
const Field kFields[] = {
    {"containers", nullptr, &FreeData::Summary::containers, nullptr},
    {"frames", nullptr, &FreeData::Summary::frames, nullptr},
    {"schemes", nullptr, &FreeData::Summary::schemes, nullptr},
    {"backgrounds", nullptr, &FreeData::Summary::backgrounds, nullptr},
    {"extra_pictures", nullptr, &FreeData::Summary::extraPictures, nullptr},
    {"sounds", nullptr, &FreeData::Summary::sounds, nullptr},
    {"sound_bytes", &FreeData::Summary::soundBytes, nullptr, nullptr},
    {"pixel_sum", nullptr, nullptr, &FreeData::Summary::pixelSum},
    {"sprites", nullptr, &FreeData::Summary::sprites, nullptr},
    {"total", nullptr, nullptr, &FreeData::Summary::total},
};

// Widens whichever member type the entry points at to uint64_t for the mark.
uint64_t Get(const FreeData::Summary& s, const Field& f) {
    if (f.wide) return s.*f.wide;
    if (f.count) return s.*f.count;
    return s.*f.narrow;
}

// False when the value does not fit the field.
bool Set(FreeData::Summary& s, const Field& f, uint64_t v) {
    if (f.wide) {
        s.*f.wide = v;
        return true;
    }
    if (f.count) {
        s.*f.count = static_cast<size_t>(v);
        return static_cast<uint64_t>(s.*f.count) == v;
    }
    // The value is stored truncated and compared back. For example, 4294967296 stored into a
    // uint32_t field becomes 0, which differs, so the caller sees false.
    s.*f.narrow = static_cast<uint32_t>(v);
    return s.*f.narrow == v;
}

// A decimal number of at most 19 digits, nothing else.
bool ParseNumber(const std::string& text, uint64_t& out) {
    // At most 19 digits stays below 2^64, so the accumulation below cannot overflow; signs, spaces
    // and empty text are refused.
    if (text.empty() || text.size() > 19) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// Only names listed in kTunes count; this is checked both when parsing a mark and when a test asks
// for a tune.
bool KnownTune(const std::string& file) {
    for (const char* t : kTunes)
        if (file == t) return true;
    return false;
}

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
    if (Orvel::WriteFileAtomic(path.c_str(), text.data(), text.size())) return true;
    error = "cannot write " + path;
    return false;
}

// The container reader keeps its output folder and counters in statics; the
// helpers here leave them as they found them, so a test sees no difference
// between assets made in its process and assets made before.
class ReaderStateKept {
public:
    // Copies the reader's statics when constructed and writes them back when destroyed, so the
    // saved state lasts exactly as long as the object's scope.
    ReaderStateKept()
        : folder(GAME::AniFile::outputFolder),
          pixelSum(GAME::AniFile::pixelSum),
          walls(GAME::AniFile::wallGroupCounter),
          punches(GAME::AniFile::punchGroupCounter) {}
    ~ReaderStateKept() {
        GAME::AniFile::outputFolder = folder;
        GAME::AniFile::pixelSum = pixelSum;
        GAME::AniFile::wallGroupCounter = walls;
        GAME::AniFile::punchGroupCounter = punches;
    }

private:
    Orvel::StringDynA folder;
    uint32_t pixelSum, walls, punches;
};

// Each piece into root: the same steps for prepare_test_assets and for a
// test program that makes its own.
bool MakeData(const std::string& root, FreeData::Summary& summary, std::string& error) {
    // kept restores the reader's statics on either return, whether Generate succeeded or failed.
    ReaderStateKept kept;
    if (FreeData::Generate(root + "/DATA", FreeData::Options(), summary, error)) return true;
    error = "the free data set: " + error;
    return false;
}

bool MakeSprites(const std::string& root, std::string& error) {
    const std::string folder = root + "/sprites";
    if (!FreeData::MakeFolders(folder)) {
        error = "cannot create " + folder;
        return false;
    }
    ReaderStateKept kept;
    uint32_t pixelSum = 0;
    size_t files = 0;
    // A conversion that wrote no file also counts as a failure. The pixel sum filled in here is
    // not used.
    if (!FreeData::ConvertContainers(root + "/DATA/ANI", folder, pixelSum, files) || files == 0) {
        error = "the game's reader refused a container of " + root + "/DATA/ANI";
        return false;
    }
    return true;
}

bool MakeTune(const std::string& root, const std::string& file, std::string& error) {
    const Music::Track* track = nullptr;
    // Every track is compared, so if two tracks share a file name the last one wins.
    for (const Music::Track& t : Music::AllTracks())
        if (t.file == file) track = &t;
    if (!track) {
        error = "the program has no tune " + file;
        return false;
    }
    std::vector<int16_t> samples;
    std::vector<unsigned char> ogg;
    std::string why;
    // Encoding runs only after rendering succeeded; both report into why, which is prefixed with
    // the tune's name.
    if (!Music::Render(*track, samples, why) ||
        !Music::EncodeOgg(samples, Music::kSampleRate, kTuneQuality, ogg, why)) {
        error = "the tune " + file + ": " + why;
        return false;
    }
    // The music folder is made only once the Ogg bytes exist.
    const std::string folder = root + "/music";
    if (!FreeData::MakeFolders(folder)) {
        error = "cannot create " + folder;
        return false;
    }
    const std::string path = folder + "/" + file;
    if (Orvel::WriteFileAtomic(path.c_str(), ogg.data(), ogg.size())) return true;
    error = "cannot write " + path;
    return false;
}

// Which build of prepare_test_assets made a folder: the size and time of its
// program file, which every change to what it makes rebuilds. Empty when the
// program file cannot be found.
std::string MakerStamp() {
    std::error_code ec;
    // Reading /proc/self/exe works on Linux only. Any failed step gives an empty stamp, which
    // MakeAll takes to mean a folder is never reused; its mark then says "unknown".
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const uintmax_t size = fs::file_size(self, ec);
    if (ec) return "";
    const auto time = fs::last_write_time(self, ec);
    if (ec) return "";
    // The second number is the file clock's tick count, so its unit depends on the library.
    return std::to_string(size) + "-" + std::to_string(time.time_since_epoch().count());
}

// A checksum of every file of the folder but the mark: their paths, sizes and
// bytes. Empty when a file cannot be read.
std::string ContentSum(const std::string& root) {
    std::error_code ec;
    std::vector<std::string> files;
    // Iteration stops at the first error. Entries that are not regular files, and the mark itself,
    // are skipped, so writing the mark after computing the sum leaves the sum unchanged.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().filename() != kMarkName)
            files.push_back(it->path().lexically_relative(root).string());
    if (ec) return "";
    // Sorting the relative paths makes the sum independent of the order the directory is read in.
    std::sort(files.begin(), files.end());
    uint64_t h = Orvel::kFnv64Basis;
    for (const std::string& name : files) {
        std::vector<uint8_t> bytes;
        // Files are read with a limit of 1 << 26 bytes (64 MiB); any failed read makes the whole
        // sum empty.
        if (!Orvel::ReadFilePath((root + "/" + name).c_str(), bytes, 1u << 26)) return "";
        // Each name is hashed with its terminating NUL and then the file size, so shifting bytes
        // between a name and its contents, or from one file to the next, changes the hash.
        h = Orvel::Fnv1a64(name.c_str(), name.size() + 1, h);
        h = Orvel::Fnv1a64Value(h, bytes.size());
        h = Orvel::Fnv1a64(bytes.data(), bytes.size(), h);
    }
    // 16 hex digits plus the terminating NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// What the mark says besides the summary: which build made the folder and
// the checksum of its files.
struct Origin {
    std::string maker, content;
};

// Produces exactly the lines ParseMark requires: the first line, maker, content, one line per
// kFields entry, and one "tune <name>" line per kTunes entry.
std::string MarkText(const FreeData::Summary& summary, const Origin& origin) {
    std::ostringstream out;
    out << kMarkFirstLine << "\n";
    out << "maker " << origin.maker << "\n";
    out << "content " << origin.content << "\n";
    for (const Field& f : kFields) out << f.name << " " << Get(summary, f) << "\n";
    for (const char* t : kTunes) out << "tune " << t << "\n";
    return out.str();
}

// Reads the mark strictly: the first line, the origin, every summary field
// once, every tune once, nothing else.
bool ParseMark(const std::string& text, FreeData::Summary& summary, Origin& origin, std::string& error) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMarkFirstLine) {
        error = "its first line is not '" + std::string(kMarkFirstLine) + "'";
        return false;
    }
    std::map<std::string, int> seen;
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        const size_t space = line.find(' ');
        // The key is the text before the first space and the value is everything after it, so a
        // value may contain spaces: "tune a b.ogg" gives the key "tune" and the value "a b.ogg".
        const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
        // The first line is number 1, so the first key line reported is 2; the quoted line is cut
        // at 60 characters.
        const std::string where = "line " + std::to_string(number) + " ('" + line.substr(0, 60) + "')";
        if (space == std::string::npos || value.empty()) {
            error = where + " is not 'name value'";
            return false;
        }
        // Maker and content values are taken as any non-empty text; only their presence and
        // uniqueness are checked.
        if (key == "maker" || key == "content") {
            (key == "maker" ? origin.maker : origin.content) = value;
        } else if (key == "tune") {
            if (!KnownTune(value)) {
                error = where + " names a tune this program does not prepare";
                return false;
            }
        } else {
            const Field* field = nullptr;
            for (const Field& f : kFields)
                if (key == f.name) field = &f;
            uint64_t v = 0;
            if (!field || !ParseNumber(value, v) || !Set(summary, *field, v)) {
                error = where + " is no known name with a number that fits it";
                return false;
            }
        }
        // Tunes are counted by the whole line, so each distinct tune may appear once; other keys
        // are counted by the key alone. The entry "tune <name>" is what the check for missing
        // tunes looks up below.
        if (++seen[key == "tune" ? line : key] > 1) {
            error = where + " is given twice";
            return false;
        }
    }
    for (const char* name : {"maker", "content"})
        if (!seen.count(name)) {
            error = std::string("it lacks the line '") + name + " <value>'";
            return false;
        }
    for (const Field& f : kFields)
        if (!seen.count(f.name)) {
            error = std::string("it lacks the line '") + f.name + " <number>'";
            return false;
        }
    for (const char* t : kTunes)
        if (!seen.count(std::string("tune ") + t)) {
            error = std::string("it lacks the line 'tune ") + t + "'";
            return false;
        }
    return true;
}

// Removes a folder this program made (it holds the tag), or an empty one.
bool RemoveOld(const std::string& folder, std::string& error) {
    std::error_code ec;
    // symlink_status does not follow links, so a link at this path counts as something other than
    // a folder and is refused, not followed.
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (ec || st.type() == fs::file_type::not_found) return true;
    if (st.type() != fs::file_type::directory) {
        error = folder + " exists and is not a folder";
        return false;
    }
    // A non-empty folder is removed only when it holds the tag; an empty folder is removed in any
    // case.
    if (!fs::is_empty(folder, ec) && !fs::exists(folder + "/" + kTagName, ec)) {
        error = folder + " holds files prepare_test_assets did not make; it is left as it is";
        return false;
    }
    fs::remove_all(folder, ec);
    if (ec) {
        error = "cannot remove the old " + folder + ": " + ec.message();
        return false;
    }
    return true;
}

// The folder's mark is there and says what the folder holds, and it does.
// False with a message.
bool CheckFolder(const std::string& root, FreeData::Summary& summary, Origin& origin, std::string& error) {
    std::vector<uint8_t> bytes;
    // The mark is read with a limit of 1 << 16 bytes.
    if (!Orvel::ReadFilePath((root + "/" + kMarkName).c_str(), bytes, 1u << 16)) {
        error = std::string("it is not a complete test assets folder: it has no ") + kMarkName;
        return false;
    }
    std::string why;
    if (!ParseMark(std::string(bytes.begin(), bytes.end()), summary, origin, why)) {
        error = std::string(kMarkName) + " is damaged or from another version: " + why;
        return false;
    }
    // Only these two file counts and the presence of each tune are compared with the mark here;
    // file contents are compared by MakeAll through ContentSum.
    const struct {
        std::string folder;
        size_t expected;
    } counts[] = {{root + "/DATA/ANI", summary.containers}, {root + "/sprites", summary.sprites}};
    for (const auto& c : counts) {
        const size_t found = FreeData::ListFiles(c.folder).size();
        if (found != c.expected) {
            error = "it is incomplete: " + c.folder + " holds " + std::to_string(found) + " files, the mark says " +
                    std::to_string(c.expected);
            return false;
        }
    }
    for (const char* t : kTunes)
        if (Orvel::FileSize((root + "/music/" + t).c_str()) <= 0) {
            error = std::string("it is incomplete: music/") + t + " is missing";
            return false;
        }
    return true;
}

// A piece handed out: its path, or why there is none.
struct Piece {
    // tried is set before the first attempt, so a failure is remembered and never retried; an
    // empty path means problem says why.
    bool tried = false;
    std::string path;
    std::string problem;
};

// The assets of this process: the folder DETONAUT_TEST_ASSETS names, checked
// once, or a temporary folder whose pieces are made on first use.
class Assets {
public:
    // A function-local static: built on the first call and destroyed at process exit.
    static Assets& Instance() {
        static Assets assets;
        return assets;
    }

    const std::string& Data() {
        std::lock_guard<std::mutex> hold(lock);
        return Deliver(EnsureData());
    }
    const FreeData::Summary& Summary() {
        std::lock_guard<std::mutex> hold(lock);
        Deliver(EnsureData());
        // Failure is still reported through Deliver, but the summary is returned anyway, holding
        // whatever was filled in before the failure.
        return summary;
    }
    const std::string& Sprites() {
        std::lock_guard<std::mutex> hold(lock);
        return Deliver(EnsureSprites());
    }
    const std::string& Tune(const std::string& file) {
        std::lock_guard<std::mutex> hold(lock);
        // operator[] creates the entry, so every name asked for, known or not, gets one Piece and
        // one attempt.
        Piece& p = tunes[file];
        if (!p.tried) {
            p.tried = true;
            if (!KnownTune(file))
                p.problem =
                    "the tune " + file + " is not among the prepared ones (kTunes in tests/support/TestAssets.cpp)";
            else if (shared && !folderProblem.empty())
                p.problem = folderProblem;
            else if (shared || (Root(p.problem) && MakeTune(root, file, p.problem)))
                p.path = root + "/music/" + file;
        }
        return Deliver(p);
    }

    ~Assets() {
        // A forked child that exits normally must not take the parent's folder with it.
        if (!shared && getpid() == owner) fixtures::RemoveFolder(root);
    }

private:
    Assets() : owner(getpid()) {
        const char* named = std::getenv(kEnvironment);
        // Without the variable, root stays empty and every piece is made lazily by the Ensure
        // methods and Tune.
        if (!named) return;
        shared = true;
        // Marking data and sprites as tried keeps EnsureData and EnsureSprites from ever making
        // them in shared mode.
        data.tried = sprites.tried = true;
        if (!*named) {
            folderProblem =
                std::string(kEnvironment) + " is set but empty; unset it to make the assets in this process";
        } else {
            std::error_code ec;
            // The path is made absolute and normalised, then trailing slashes are removed; for
            // example, "assets/" run from /build becomes "/build/assets". If that fails, the name
            // is kept as given.
            root = fs::absolute(named, ec).lexically_normal().string();
            while (root.size() > 1 && root.back() == '/') root.pop_back();
            if (ec) root = named;
            CheckShared();
        }
        if (folderProblem.empty()) {
            data.path = root + "/DATA";
            sprites.path = root + "/sprites";
        } else {
            data.problem = sprites.problem = folderProblem;
        }
    }

    // Fills summary from the mark. On failure, folderProblem names the folder and how to recover,
    // and every piece then reports that message.
    void CheckShared() {
        Origin origin;
        std::string why;
        if (!CheckFolder(root, summary, origin, why))
            folderProblem = std::string(kEnvironment) + "=" + root + ": " + why + " (run prepare_test_assets " + root +
                            " again, or unset " + kEnvironment + ")";
    }

    // The temporary folder of this process, made on first need.
    bool Root(std::string& error) {
        if (!root.empty()) return true;
        root = fixtures::MakeTempFolder("test-assets");
        // Uses errno as left behind by the failed folder creation.
        if (root.empty()) error = std::string("cannot create a temporary folder: ") + std::strerror(errno);
        return !root.empty();
    }

    Piece& EnsureData() {
        if (!data.tried) {
            data.tried = true;
            if (Root(data.problem) && MakeData(root, summary, data.problem)) data.path = root + "/DATA";
        }
        return data;
    }
    Piece& EnsureSprites() {
        if (!sprites.tried) {
            sprites.tried = true;
            // Sprites are converted from DATA/ANI, so a data failure is copied into sprites'
            // problem and conversion is not tried.
            if (EnsureData().path.empty())
                sprites.problem = data.problem;
            else if (MakeSprites(root, sprites.problem))
                sprites.path = root + "/sprites";
        }
        return sprites;
    }

    static const std::string& Deliver(const Piece& p) {
        // Records a non-fatal gtest failure on the running test and still returns the empty path,
        // so callers must check for empty.
        if (p.path.empty()) ADD_FAILURE() << "test assets: " << p.problem;
        return p.path;
    }

    // A single mutex covers every piece, so two threads asking for the same piece make it only
    // once.
    std::mutex lock;
    const pid_t owner;
    bool shared = false;
    std::string root;
    std::string folderProblem;
    FreeData::Summary summary;
    Piece data, sprites;
    std::map<std::string, Piece> tunes;
};

}  // namespace

const std::string& FreeDataFolder() { return Assets::Instance().Data(); }

const FreeData::Summary& FreeDataSummary() { return Assets::Instance().Summary(); }

const std::string& ConvertedSprites() { return Assets::Instance().Sprites(); }

bool CopyConvertedSprites(const std::string& spriteFolder, std::string& error) {
    // When from is empty, ConvertedSprites has already recorded a test failure; error repeats it
    // for the caller.
    const std::string& from = ConvertedSprites();
    if (from.empty()) {
        error = "no converted sprites to copy";
        return false;
    }
    std::error_code ec;
    fs::create_directories(spriteFolder, ec);
    // overwrite_existing lets a repeated copy into the same folder succeed; the copy is skipped if
    // the folder could not be made.
    if (!ec) fs::copy(from, spriteFolder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "cannot copy the converted sprites into " + spriteFolder + ": " + ec.message();
        return false;
    }
    // The marker is built over the data set's ANI folder and the copy; the data already exists at
    // this point, because the sprites were delivered.
    GAME::SpriteConversion conversion((FreeDataFolder() + "/ANI").c_str(), spriteFolder.c_str());
    if (!conversion.WriteMarker()) {
        error = "cannot write the conversion marker " + std::string(conversion.MarkerPath().CStr());
        return false;
    }
    return true;
}

namespace {

bool AddSprites(const std::string& folder, Sprites sprites, std::string& error) {
    if (sprites == Sprites::Copied) return CopyConvertedSprites(folder + "/sprites", error);
    if (sprites == Sprites::None) return true;
    const std::string& from = ConvertedSprites();
    if (from.empty()) {
        error = "no converted sprites to link";
        return false;
    }
    std::error_code ec;
    // fs::remove deletes a file, a link or an empty folder; a non-empty sprites folder makes it
    // fail, and then no link is made.
    fs::remove(folder + "/sprites", ec);
    if (!ec) fs::create_directory_symlink(from, folder + "/sprites", ec);
    if (ec) error = "cannot link the converted sprites into " + folder + ": " + ec.message();
    return !ec;
}

}  // namespace

std::string BuildResources(const std::string& dir, Sprites sprites, std::string& error) {
    const std::string folder = fixtures::PrivateResources(dir);
    // PrivateResources reports no errors, so the sprites folder it always tries to create is used
    // as the sign that it worked; with None, that folder stays empty.
    if (!fs::is_directory(folder + "/sprites")) {
        error = "cannot make the resource folder " + folder;
        return "";
    }
    return AddSprites(folder, sprites, error) ? folder : "";
}

bool TreeResources(const std::string& folder, Sprites sprites, const std::vector<std::string>& files,
                   std::string& error) {
    // res/xml is copied whole; other files of the tree's res are copied only when named in files.
    const fs::path tree = fs::path(DETONAUT_SOURCE_DIR) / "res";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec) fs::copy(tree / "xml", folder + "/xml", fs::copy_options::recursive, ec);
    // Each step runs only while no earlier one failed, so ec holds the first error; copy_file with
    // default options fails if the target already exists.
    for (const std::string& name : files)
        if (!ec) fs::copy_file(tree / name, fs::path(folder) / name, ec);
    if (ec) {
        error = "cannot make the resource folder " + folder + ": " + ec.message();
        return false;
    }
    return AddSprites(folder, sprites, error);
}

const std::string& Tune(const std::string& file) { return Assets::Instance().Tune(file); }

bool MakeAll(const std::string& folder, bool& reused, std::string& error) {
    reused = false;
    if (folder.empty()) {
        error = "no folder given";
        return false;
    }
    // Trailing slashes are removed so that "x/" and "x" give the same tag and mark paths.
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // What this build made before is kept while its files are as made: the
    // same program makes the same files.
    const std::string maker = MakerStamp();
    std::error_code ec;
    // A folder is reused only when it has the tag, its mark parses and matches the counts, it
    // names this very build, and its content checksum still matches; anything else falls through
    // to a rebuild.
    if (!maker.empty() && fs::exists(root + "/" + kTagName, ec)) {
        FreeData::Summary made;
        Origin origin;
        std::string why;
        if (CheckFolder(root, made, origin, why) && origin.maker == maker && origin.content == ContentSum(root)) {
            reused = true;
            return true;
        }
    }
    // Refuses to go on when the folder holds files without the tag.
    if (!RemoveOld(root, error)) return false;
    if (!FreeData::MakeFolders(root)) {
        error = "cannot create " + root;
        return false;
    }
    // The tag is written first, so a run killed partway leaves a folder that the next RemoveOld
    // may delete; the mark is written last.
    if (!WriteText(root + "/" + kTagName,
                   "Made by prepare_test_assets; it keeps this folder while its own build is the same, and removes it "
                   "before it makes a new one.\n",
                   error))
        return false;
    FreeData::Summary summary;
    if (!MakeData(root, summary, error) || !MakeSprites(root, error)) return false;
    for (const char* t : kTunes)
        if (!MakeTune(root, t, error)) return false;
    // Checks the converter's output against the generator's count; CheckFolder later relies on
    // that same count.
    const size_t sprites = FreeData::ListFiles(root + "/sprites").size();
    if (sprites != summary.sprites) {
        error = "the conversion wrote " + std::to_string(sprites) + " pictures, the generator's own " +
                std::to_string(summary.sprites);
        return false;
    }
    // The sum is computed before the mark exists, and ContentSum skips the mark anyway, so a later
    // ContentSum of unchanged files gives the same value.
    const Origin origin = {maker.empty() ? "unknown" : maker, ContentSum(root)};
    if (origin.content.empty()) {
        error = "cannot read back what was made in " + root;
        return false;
    }
    return WriteText(root + "/" + kMarkName, MarkText(summary, origin), error);
}

}  // namespace testassets
