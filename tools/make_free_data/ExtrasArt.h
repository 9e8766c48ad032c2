#pragma once
// Extra icons, shared by the floor sprites and the information screen pictures.
#include "Canvas.h"
#include "DataSet.h"
#include "PcxWriter.h"

namespace FreeData {

// In the order of the game's extra kinds, plus the slow disease.
enum ExtraIcon {
    IconBomb,
    IconFlame,
    IconDisease,
    IconKick,
    IconSkate,
    IconPunch,
    IconGrab,
    IconSpooge,
    IconGold,
    IconTrigger,
    IconJelly,
    IconEbola,
    IconRandom,
    IconSlow,
};

// Frame names of the 13 floor extras, by extra kind (without extension).
extern const char* const kExtraSpriteNames[13];

// Draws an icon tile in a 40 x 36 drawing space.
void DrawExtraIcon(Canvas& canvas, int icon);
Picture16 RenderExtraSprite(int icon);
// The same tile enlarged, on a dark background, for an 8-bit picture.
RgbImage RenderExtraPicture(int icon, int scale);

}  // namespace FreeData
