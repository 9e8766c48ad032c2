#pragma once
// The eleven worlds: solid blocks, bricks, breaking bricks and the 640 x 480
// backgrounds with the arena floor.
#include "DataSet.h"
#include "PcxWriter.h"

namespace FreeData {

constexpr int kWorldCount = 11;

struct WorldInfo {
    const char* name;        // display name for the world file
    const char* background;  // DATA/RES/<background>.PCX
};
const WorldInfo& World(int index);

RgbImage RenderBackground(int world);

}  // namespace FreeData
