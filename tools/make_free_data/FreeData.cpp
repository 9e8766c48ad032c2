/*
 * Builds a complete DATA folder from generated material and then checks it with the game's own
 * container reader. Generate creates the ANI, SCHEMES, RES and SOUND subfolders and writes each
 * planned sprite container, scheme text, background, extra picture and synthesised sound, stopping
 * at the first file that cannot be written. It then converts the containers into a temporary
 * folder through the reader's shared static output folder and counters. When asked, it draws a
 * contact sheet from the resulting PNGs. Finally it deletes the temporary folder and adds the
 * reader's pixel total to the size of the sound files. Every stage that reads a folder back takes
 * its file list from ListFiles.
 */
#include "FreeData.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "AniWriter.h"
#include "ContactSheet.h"
#include "DataSet.h"
#include "ExtrasArt.h"
#include "PcxWriter.h"
#include "Schemes.h"
#include "Sounds.h"
#include "WorldArt.h"
#include "engine/core/FileSystem.h"
#include "game/legacy/AniFile.h"
#include "game/legacy/Image.h"

namespace FreeData {

namespace {

// Writes the whole buffer in one call. A short write or a failed close deletes the partial file,
// so no truncated file is left behind. Close is checked because buffered write errors can first
// show up there. An empty buffer creates an empty file.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}

// A folder that does not exist counts as empty. Any other opendir failure, such as a plain file at
// that path or no permission, returns false, so Generate refuses the path. Reading stops at the
// first entry other than "." and "..".
bool IsEmptyOrMissing(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return errno == ENOENT;
    bool empty = true;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

// mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the returned string is
// the real path. An unset or empty TMPDIR falls back to /tmp. An empty result means creation
// failed.
std::string TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/detonaut-free-data-XXXXXX";
    if (!mkdtemp(&pattern[0])) return std::string();
    return pattern;
}

// Only plain files are deleted, since ListFiles lists nothing else. rmdir then removes the folder
// once it is empty.
void RemoveFolder(const std::string& folder) {
    for (const std::string& name : ListFiles(folder)) std::remove((folder + "/" + name).c_str());
    rmdir(folder.c_str());
}

// Pairs an information-screen picture name with the icon drawn into it.
struct Picture {
    const char* name;  // POW<name>.PCX
    int icon;
};

// Fourteen entries, using each ExtraIcon value once. The order here, not the enum order, decides
// which pictures Generate writes without run-length coding.
const Picture kInfoPictures[14] = {
    {"BOMB", IconBomb},     {"FLAME", IconFlame}, {"GOLD", IconGold},    {"SKATE", IconSkate},  {"PUNCH", IconPunch},
    {"GRAB", IconGrab},     {"KICK", IconKick},   {"SPOOG", IconSpooge}, {"TRIG", IconTrigger}, {"JELLY", IconJelly},
    {"DISEA", IconDisease}, {"EBOLA", IconEbola}, {"SLOW", IconSlow},    {"RAND", IconRandom},
};

// Stores 16-bit samples little-endian, so -2 becomes 65534 and is stored as 254 then 255. The
// output is always twice the sample count, so an empty input gives an empty buffer, which Generate
// treats as a failed sound.
std::vector<uint8_t> SamplesToBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        uint16_t v = static_cast<uint16_t>(samples[i]);
        bytes[i * 2] = static_cast<uint8_t>(v);
        bytes[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    return bytes;
}

}  // namespace

// stat follows symbolic links, so a link to a plain file is listed while folders and other kinds
// are skipped. A folder that cannot be opened gives an empty list.
std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st;
        if (stat((folder + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());  // byte order
    return names;
}

// Calls mkdir for each prefix that ends before a slash and for the full path, ignoring the
// results, so folders that already exist cause no failure; the final stat decides. For "a/b" it
// makes "a" and then "a/b". A leading slash gives an empty first prefix, which is skipped.
bool MakeFolders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty()) mkdir(partial.c_str(), 0755);
        }
        if (i < path.size()) partial += path[i];
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ConvertContainers(const std::string& aniFolder, const std::string& spriteFolder, uint32_t& pixelSum,
                       size_t& files) {
    // The reader's output folder and counters are shared static state, so they are set and reset
    // before any container is loaded; pixelSum then covers only this run.
    GAME::AniFile::outputFolder = (spriteFolder + "/").c_str();
    GAME::AniFile::ResetCounters();
    files = 0;
    bool allAccepted = true;
    // Containers load in ListFiles order, which is ascending byte order of the names. A refused
    // file only clears allAccepted; the remaining files are still read.
    for (const std::string& name : ListFiles(aniFolder)) {
        GAME::AniFile file;
        if (file.Load((aniFolder + "/" + name).c_str()))
            ++files;
        else
            allAccepted = false;
    }
    pixelSum = GAME::AniFile::pixelSum;
    return allAccepted;
}

// Only the last four characters are lowercased and compared, so "BANG.RSS" and "bang.rss" both
// count. Shorter names, and files stat cannot read, add nothing.
uint64_t SoundBytes(const std::string& soundFolder) {
    uint64_t total = 0;
    for (const std::string& name : ListFiles(soundFolder)) {
        if (name.size() < 4) continue;
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".rss") continue;
        struct stat st;
        if (stat((soundFolder + "/" + name).c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}

// Skips, without reporting, any file that cannot be read within 16 MiB or does not decode as PNG.
// The label is the name up to its first dot, so "WALKS00.png" is labelled "WALKS00".
bool WriteSpriteSheet(const std::string& spriteFolder, const std::string& path) {
    std::vector<SheetEntry> entries;
    for (const std::string& name : ListFiles(spriteFolder)) {
        std::vector<uint8_t> bytes;
        SheetEntry e;
        if (!Orvel::ReadFilePath((spriteFolder + "/" + name).c_str(), bytes, 16u << 20)) continue;
        if (!GAME::DecodePng(bytes.data(), bytes.size(), e.image)) continue;
        e.label = name.substr(0, name.find('.'));
        entries.push_back(std::move(e));
    }
    return WriteContactSheet(path, entries, 16);
}

// summary is cleared first, so after a failure it holds counts only for what was written so far.
// Files already written stay in place.
bool Generate(const std::string& dataFolder, const Options& options, Summary& summary, std::string& error) {
    summary = Summary();
    if (dataFolder.empty()) {
        error = "no DATA folder given";
        return false;
    }
    // Without overwrite, a folder holding any entry is refused before anything is created.
    if (!options.overwrite && !IsEmptyOrMissing(dataFolder)) {
        error = dataFolder +
                " exists and is not empty; it may hold other game data (use --overwrite to write into it anyway)";
        return false;
    }
    const std::string ani = dataFolder + "/ANI", schemes = dataFolder + "/SCHEMES", res = dataFolder + "/RES",
                      sound = dataFolder + "/SOUND";
    for (const std::string& f : {ani, schemes, res, sound})
        if (!MakeFolders(f)) {
            error = "cannot create " + f;
            return false;
        }

    std::vector<ContainerPlan> plans;
    AddPlayerContainers(plans);
    AddDeathContainers(plans);
    AddBombFlameContainers(plans);
    AddExtraContainers(plans);
    AddWorldContainers(plans);
    // Each plan becomes one container. A sequence plan hands all its frames over at once;
    // otherwise frames are added one by one. The frame count comes from the writer, not from the
    // plan.
    for (const ContainerPlan& plan : plans) {
        AniWriter writer;
        writer.SetHeaderLength(plan.headerLength);
        if (plan.asSequence)
            writer.AddSequence(plan.frames);
        else
            for (const AniFrame& frame : plan.frames) writer.AddFrame(frame);
        // A chunk kind the reader does not know, as real files carry them.
        writer.AddUnknownChunk("INFO", std::vector<uint8_t>{'f', 'r', 'e', 'e', 0});
        if (!WriteFile(ani + "/" + plan.fileName, writer.Bytes())) {
            error = "cannot write " + plan.fileName;
            return false;
        }
        ++summary.containers;
        summary.frames += writer.FrameCount();
    }

    // Scheme text is written byte for byte, with no terminator added.
    for (const SchemeFile& s : MakeSchemes()) {
        if (!WriteFile(schemes + "/" + s.fileName, std::vector<uint8_t>(s.text.begin(), s.text.end()))) {
            error = "cannot write " + s.fileName;
            return false;
        }
        ++summary.schemes;
    }

    // Writes one background per world, named after that world's background field with ".PCX"
    // added.
    for (int w = 0; w < kWorldCount; ++w) {
        std::string name = std::string(World(w).background) + ".PCX";
        if (!WriteFile(res + "/" + name, EncodePcx(RenderBackground(w)))) {
            error = "cannot write " + name;
            return false;
        }
        ++summary.backgrounds;
    }
    for (size_t k = 0; k < 14; ++k) {
        std::string name = std::string("POW") + kInfoPictures[k].name + ".PCX";
        // Two of them stored without run-length coding; the reader takes both.
        bool runLength = k % 7 != 6;
        // k % 7 is 6 only for k = 6 and k = 13, so POWKICK.PCX and POWRAND.PCX are the
        // uncompressed ones. All pictures are rendered with scale 4.
        if (!WriteFile(res + "/" + name, EncodePcx(RenderExtraPicture(kInfoPictures[k].icon, 4), runLength))) {
            error = "cannot write " + name;
            return false;
        }
        ++summary.extraPictures;
    }

    // Every variant of every sound slot, plus the cheat sound, gets its own file named after it.
    std::vector<std::string> soundNames;
    for (const SoundSlotVariants& slot : SoundTable())
        for (const char* v : slot.variants) soundNames.push_back(v);
    soundNames.push_back(kCheatSound);
    for (const std::string& name : soundNames) {
        std::vector<uint8_t> bytes = SamplesToBytes(SynthesiseSound(name));
        if (bytes.empty() || !WriteFile(sound + "/" + name + ".RSS", bytes)) {
            error = "cannot make sound " + name;
            return false;
        }
        ++summary.sounds;
    }

    // Read everything back with the game's own reader: the pixel total and the
    // sprites it writes are what the game will see.
    std::string sprites = TempFolder();
    if (sprites.empty()) {
        error = "cannot create a temporary folder";
        return false;
    }
    size_t accepted = 0;
    // ConvertContainers fills summary.pixelSum directly. accepted counts the containers the reader
    // loaded, and it must equal the number written.
    bool ok = ConvertContainers(ani, sprites, summary.pixelSum, accepted);
    summary.sprites = ListFiles(sprites).size();
    // The error is recorded but work continues. The sprite count, sound bytes and total are still
    // filled in, and the temporary folder is removed before false is returned.
    if (!ok || accepted != summary.containers) error = "the reader refused a container";
    // The contact sheet is drawn only when the reader accepted every file it found in ANI.
    if (ok && !options.contactSheet.empty() && !WriteSpriteSheet(sprites, options.contactSheet)) {
        error = "cannot write " + options.contactSheet;
        ok = false;
    }
    // Runs on every path once the temporary folder exists, whether or not the checks passed.
    RemoveFolder(sprites);
    summary.soundBytes = SoundBytes(sound);
    // The sum is cut to 32 bits. For example, a pixel total of 4,000,000,000 plus 300,000,000
    // sound bytes gives 5,032,704.
    summary.total = static_cast<uint32_t>(summary.pixelSum + summary.soundBytes);
    return ok && accepted == summary.containers;
}

}  // namespace FreeData
