#pragma once
// What many tests read and none changes: the free data set, the sprites
// converted from it and some of the program's tunes. Making them takes
// seconds, and ctest starts every test as a process of its own, so they are
// made once per build: prepare_test_assets writes them into the folder the
// environment variable DETONAUT_TEST_ASSETS names (a fixture every test
// requires), and the runs after keep them while that program is unchanged. Without that variable, as when a test program is run by hand,
// each piece is made on first use in a temporary folder of this process,
// removed when it ends.
//
// Everything handed out is read-only: a test that changes a folder copies it
// first. A call that cannot deliver reports why as a test failure and returns
// an empty path.
#include <string>
#include <vector>

#include "tools/make_free_data/FreeData.h"

namespace testassets {

// The DATA folder of the free data set (no trailing slash).
const std::string& FreeDataFolder();
// What the generator reported when it made that folder.
const FreeData::Summary& FreeDataSummary();

// The pictures the game's reader converts from the data set's containers
// (FreeData::ConvertContainers), nothing else: no conversion marker.
const std::string& ConvertedSprites();

// Copies the converted pictures into spriteFolder (made when missing) and
// writes the game's conversion marker there, so the program takes the folder
// as converted on its first start. False with a message.
bool CopyConvertedSprites(const std::string& spriteFolder, std::string& error);

// How a resource folder made for a test holds the converted pictures.
enum class Sprites {
    None,    // no sprite folder: the program converts the pictures on its first start
    Linked,  // a link to ConvertedSprites(): read only, nothing may write pictures there
    Copied,  // a copy with the conversion marker, as the program's first start leaves it
};

// "<dir>/res", a resource folder of the test's own with everything of the
// build's resource folder (fixtures::PrivateResources) and the sprites as
// asked (None: an empty sprite folder). The path; empty with a message.
std::string BuildResources(const std::string& dir, Sprites sprites, std::string& error);

// `folder` (made when missing) with the tree's XML files (res/xml), the
// named files of the tree's res/ and the sprites as asked. False with a message.
bool TreeResources(const std::string& folder, Sprites sprites, const std::vector<std::string>& files,
                   std::string& error);

// One of the program's tunes as the build renders it (e.g. "green_acres.ogg").
// Only the tunes listed in TestAssets.cpp are prepared; another name fails.
const std::string& Tune(const std::string& file);

// Makes every piece into `folder` and marks it complete as the last step; a
// folder this build of the program made before is kept while its files are
// as made (then `reused`). Another old folder there is removed first, but only
// one this function made (or an empty one). False with a message. For
// prepare_test_assets.
bool MakeAll(const std::string& folder, bool& reused, std::string& error);

}  // namespace testassets
