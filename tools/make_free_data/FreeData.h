#pragma once
// The free data set as a whole: writes a complete DATA folder (sprite
// containers, schemes, pictures, sounds) and checks it with the game's own
// container reader.
#include <cstdint>
#include <string>
#include <vector>

namespace FreeData {

struct Summary {
    size_t containers = 0;
    size_t frames = 0;
    size_t schemes = 0;
    size_t backgrounds = 0;
    size_t extraPictures = 0;
    size_t sounds = 0;
    uint64_t soundBytes = 0;
    uint32_t pixelSum = 0;  // of all containers, as the game's reader counts it
    size_t sprites = 0;     // PNG files the reader wrote
    uint32_t total = 0;     // pixelSum + soundBytes, wrapping: the asset check's number
};

struct Options {
    bool overwrite = false;    // allow writing into a folder that is not empty
    std::string contactSheet;  // PNG of every converted sprite (empty: none)
};

// Writes the data set into dataFolder (created when missing) and fills the
// summary; false with a message on failure.
bool Generate(const std::string& dataFolder, const Options& options, Summary& summary, std::string& error);

// Converts every container of aniFolder (ascending byte order of the names,
// counters reset first) into spriteFolder with the game's reader.
bool ConvertContainers(const std::string& aniFolder, const std::string& spriteFolder, uint32_t& pixelSum,
                       size_t& files);

// Sum of the sizes of the files in soundFolder whose names end in ".rss" (any case).
uint64_t SoundBytes(const std::string& soundFolder);

// Names of the plain files directly in a folder, in ascending byte order.
std::vector<std::string> ListFiles(const std::string& folder);

// Creates a folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);

// Labelled sheet of every PNG in spriteFolder.
bool WriteSpriteSheet(const std::string& spriteFolder, const std::string& path);

}  // namespace FreeData
