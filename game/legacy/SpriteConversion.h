#pragma once
// Turning the DATA folder's sprite containers into PNG pictures: the one path
// the asset preparation screen (a container per frame), "--simulate" (all at
// once) and the data check (into a private folder) share, so that they agree
// on when a folder counts as converted.
//
// The marker file "3" in the sprite folder records a finished conversion of a
// data set whose total is accepted. Without it the folder's files are stale
// (a conversion that stopped, or one of another data set) and are removed
// before converting, since the reader never replaces a picture that exists
// (unless it is cut short: such a picture is written again, and standard error
// says how many were, once the last container is read).
#include <cstdint>

#include "engine/core/FileSystem.h"
#include "engine/core/TString.h"

namespace GAME {

class SpriteConversion {
public:
    static constexpr const char* kMarkerName = "3";

    // Both folders with or without their trailing slash.
    SpriteConversion(const char* aniFolder, const char* spriteFolder);

    const Orvel::StringDynA& SpriteFolderPath() const { return spriteFolder; }
    const Orvel::StringDynA& AniFolderPath() const { return aniFolder; }
    const Orvel::StringDynA& MarkerPath() const { return markerPath; }

    // Creates the sprite folder when missing. False when it cannot be made.
    bool CreateFolder() const;
    bool Marked() const;
    // True when files can be written into the sprite folder.
    bool Writable() const;
    // Removes every file directly in the sprite folder, the marker first
    // (sub-folders stay), and tells the sprite lookup to list it again.
    void EmptyFolder() const;

    // Lists the containers (byte order of their names, the order the reader's
    // rename counters depend on) and resets the reader's counters. False when
    // the ANI folder cannot be listed. Temporary files of pictures whose
    // writing was cut short are removed from the sprite folder first.
    bool List();
    uint32_t FileCount() const { return names.Count(); }
    uint32_t Converted() const { return converted; }
    uint32_t Readable() const { return readable; }
    bool Finished() const { return converted >= names.Count(); }
    // The name of the container ConvertNext handles next (null when finished).
    const char* NextName() const;

    // Converts the next container; false when none was left. `accepted`
    // tells whether the reader took it.
    bool ConvertNext(bool* accepted = nullptr);
    // List and ConvertNext until finished; the number of containers read.
    uint32_t ConvertAll();

    // The pixel sum of the containers converted since List.
    uint32_t PixelSum() const;
    // The data set's total: the pixel sum plus the bytes of the ".rss" files
    // directly in soundFolder, as unsigned 32-bit with wrap-around.
    uint32_t Total(const char* soundFolder) const;
    // Writes the marker (its content is its own path); true when it exists afterwards.
    bool WriteMarker() const;

private:
    Orvel::StringDynA aniFolder;
    Orvel::StringDynA spriteFolder;
    Orvel::StringDynA markerPath;
    Orvel::StringList names;
    uint32_t converted = 0;
    uint32_t readable = 0;
};

}  // namespace GAME
