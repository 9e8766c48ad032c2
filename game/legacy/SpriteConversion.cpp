/*
 * Converts each sprite container of the ani folder, in byte-wise sorted name order, by loading it
 * with AniFile while AniFile's shared output folder points at the sprite folder. List must run
 * before ConvertNext: it resets AniFile's static counters and fills the name list that ConvertNext
 * walks by its converted count. ConvertAll does both steps in one call. A marker file in the
 * sprite folder stands for a finished conversion; WriteMarker writes it, and EmptyFolder removes
 * it before anything else.
 */
#include "SpriteConversion.h"

#include <cstdio>

#include "AniFile.h"
#include "DataCheck.h"
#include "SpriteFolder.h"

namespace GAME {

namespace {

// Appends "/" only to a non-empty folder lacking one, so "data" becomes "data/" and names can be
// appended directly.
void WithSlash(Orvel::StringDynA& folder) {
    if (!folder.IsEmpty() && !folder.EndsWith("/")) folder.Append("/");
}

}  // namespace

SpriteConversion::SpriteConversion(const char* ani, const char* sprites) : aniFolder(ani), spriteFolder(sprites) {
    WithSlash(aniFolder);
    WithSlash(spriteFolder);
    markerPath = spriteFolder;
    markerPath.Append(kMarkerName);
}

bool SpriteConversion::CreateFolder() const { return Orvel::CreateFolderFor(markerPath.CStr()); }

bool SpriteConversion::Marked() const { return Orvel::FileReadable(markerPath.CStr()); }

bool SpriteConversion::Writable() const { return Orvel::FolderWritable(spriteFolder.CStr()); }

void SpriteConversion::EmptyFolder() const {
    // The marker goes first: should the removal stop half way, the folder
    // must not claim to be converted.
    Orvel::DeleteFile(markerPath.CStr());
    Orvel::StringList old;
    Orvel::ListFolder(spriteFolder.CStr(), old, true, false);
    for (const Orvel::StringDynA* path : old) Orvel::DeleteFile(path->CStr());
    SpriteFolder::Instance().Refresh();
}

bool SpriteConversion::List() {
    // Pictures whose writing a kill cut short left their temporary files;
    // nothing but the conversion writes into this folder.
    Orvel::RemoveStaleTempFilesIn(spriteFolder.CStr(), true);
    converted = readable = 0;
    AniFile::outputFolder = spriteFolder;
    AniFile::ResetCounters();
    return ListSortedNames(aniFolder.CStr(), names);
}

// The converted count doubles as the index of the next name.
const char* SpriteConversion::NextName() const { return Finished() ? nullptr : names[converted]->CStr(); }

bool SpriteConversion::ConvertNext(bool* accepted) {
    if (Finished()) return false;
    Orvel::StringDynA path(aniFolder);
    path.Append(*names[converted]);
    // Another conversion (the data check's) may have pointed the reader elsewhere.
    AniFile::outputFolder = spriteFolder;
    AniFile file;
    const bool ok = file.Load(path.CStr());
    // A container that fails to load still advances the count, so one bad file cannot stall the
    // walk.
    if (ok) ++readable;
    ++converted;
    if (accepted) *accepted = ok;
    // Both reports come once, after the last container, from the counters that List reset.
    if (Finished() && AniFile::repairedPictures > 0)
        std::fprintf(stderr,
                     "detonaut: %u converted pictures in %s were cut short or damaged; they were converted again\n",
                     static_cast<unsigned>(AniFile::repairedPictures), spriteFolder.CStr());
    if (Finished() && AniFile::unrepairedPictures > 0)
        std::fprintf(stderr,
                     "detonaut: %u converted pictures in %s are cut short or damaged and could not be written again, "
                     "the first %s; give your user write access to the folder, or remove the folder so that the "
                     "pictures are converted anew\n",
                     static_cast<unsigned>(AniFile::unrepairedPictures), spriteFolder.CStr(),
                     AniFile::firstUnrepaired.CStr());
    return true;
}

uint32_t SpriteConversion::ConvertAll() {
    if (!List()) return 0;
    // ConvertNext is false only when finished, so every name is tried, failures included.
    while (ConvertNext()) {}
    SpriteFolder::Instance().Refresh();
    return readable;
}

uint32_t SpriteConversion::PixelSum() const { return AniFile::pixelSum; }

// The pixel sum is only complete after every container has been loaded; the addition wraps in 32
// bits.
uint32_t SpriteConversion::Total(const char* soundFolder) const {
    return AniFile::pixelSum + SoundBytesTotal(soundFolder);
}

// Success is judged by reading the marker back, not by the write's result.
bool SpriteConversion::WriteMarker() const {
    Orvel::WriteFileAtomic(markerPath.CStr(), markerPath.CStr(), markerPath.Length());
    return Marked();
}

}  // namespace GAME
