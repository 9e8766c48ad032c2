#pragma once
// The menu screens' pictures, made by code: the DETONAUT logo, the highlight
// bar, the panel, the value arrows, the sparkle star, the victory pictures
// and the arena scene behind the menus. Each is drawn at twice its size in
// the layouts' 640 x 480 coordinates, so it stays sharp on large screens.
#include <string>
#include <vector>

#include "game/legacy/Image.h"

namespace ScreenArt {

struct ArtPicture {
    const char* file;   // under the output folder, e.g. "logo.png"
    int width, height;  // pixels
    GAME::RgbaImage (*render)();
};

// Every picture, in a fixed order.
const std::vector<ArtPicture>& AllPictures();

GAME::RgbaImage RenderLogo();
GAME::RgbaImage RenderHighlight();
GAME::RgbaImage RenderPanel();
GAME::RgbaImage RenderArrow(bool right);
GAME::RgbaImage RenderSparkle();
// The trophy in a slot colour (0..9), in a team colour (team 0 or 1) and the draw picture.
GAME::RgbaImage RenderVictory(int slot);
GAME::RgbaImage RenderTeamVictory(int team);
GAME::RgbaImage RenderDraw();
// The dimmed arena scene, 704 x 528 (the 640 x 480 view enlarged by a tenth, room to pan).
GAME::RgbaImage RenderBackdrop();

// The program's icon: a bomb with a lit fuse on a flame-coloured tile, drawn
// at each size rather than scaled (48, 64, 128 and 256 pixels), and the same
// drawing as SVG.
const std::vector<int>& IconSizes();
GAME::RgbaImage RenderIcon(int size);
std::string IconSvg();
// Writes folder/<N>x<N>/apps/<name>.png for every size and
// folder/scalable/apps/<name>.svg (the icon theme's layout); false with a message.
bool WriteIcons(const std::string& folder, const std::string& name, std::string& error);

// Writes every picture into folder (created when missing); false with a message.
bool WriteAll(const std::string& folder, std::string& error);

}  // namespace ScreenArt
