#pragma once
// What the art modules hand to the generator: sprite containers with their
// frames, and the names that the game's animation and world files use.
#include <functional>
#include <string>
#include <vector>

#include "AniWriter.h"
#include "Canvas.h"

namespace FreeData {

struct ContainerPlan {
    std::string fileName;          // in DATA/ANI/
    std::vector<AniFrame> frames;  // in file order
    bool asSequence = false;       // frames inside a sequence state
    uint32_t headerLength = 24;    // picture header length (>= 32 adds skipped bytes)
};

// printf-style name helper.
std::string Name(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Player sprites are 110 x 110 with the feet at (55, 72); the game centres
// the picture on the player's cell.
constexpr int kPlayerSize = 110;
constexpr float kFeetX = 55.0f, kFeetY = 72.0f;
Picture16 RenderPlayerFrame(const std::function<void(Canvas&)>& draw,
                            const ToPictureOptions& options = ToPictureOptions());

// Art modules.
void AddPlayerContainers(std::vector<ContainerPlan>& out);  // walking, carrying, kicking, punching, trapped
void AddDeathContainers(std::vector<ContainerPlan>& out);   // die00 .. die16
void AddBombFlameContainers(std::vector<ContainerPlan>& out);
void AddExtraContainers(std::vector<ContainerPlan>& out);  // 13 extras and 4 specials
void AddWorldContainers(std::vector<ContainerPlan>& out);  // blocks, bricks, breaking bricks

}  // namespace FreeData
