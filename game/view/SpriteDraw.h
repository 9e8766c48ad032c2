#pragma once
// Drawing sprites through the quad batch: the blending the renderer's alpha
// mode needs, animation frames (both layers, optionally turned about a
// point) and single pictures. Quads of one atlas in a row go out as one draw
// call; a new texture starts the next.
#include "engine/render/Texture.h"

namespace GAME {

struct AnimDrawList;

// Textures on, blending for premultiplied or straight alpha, the quad batch open.
void BeginSprites();
// Draws what is pending and closes the batch, blending on as BeginSprites left it.
void EndSprites();
// Blending on or off for the quads that follow: DrawPicture turns it off for
// an opaque picture at full alpha; anything else added to the batch directly
// (a drop shadow) turns it on first.
void UseBlending(bool on);

// The quads of an animation frame (base layer, then the colour layer over
// it), turned by `degrees` (clockwise on screen) about (pivotX, pivotY).
void DrawAnimQuads(const AnimDrawList& list, float degrees = 0.0f, float pivotX = 0.0f, float pivotY = 0.0f);

// A picture (an atlas entry or a whole texture) over the rectangle
// [x, x + w] x [y, y + h]; false when it binds nothing.
bool DrawPicture(Orvel::Texture2D* picture, float x, float y, float w, float h, const float* colour = nullptr);
// The same centred at (cx, cy) and turned by `degrees`, with the part
// (u0, v0)-(u1, v1) of the picture (0..1 of its own rectangle).
bool DrawPictureTurned(Orvel::Texture2D* picture, float cx, float cy, float w, float h, float degrees,
                       const float* colour = nullptr, float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f,
                       float v1 = 1.0f);

// A straight colour (R, G, B, A in 0..1) as the vertex colour the blending
// wants: premultiplied when the renderer works that way.
void VertexColour(const float* straight, float* out);

}  // namespace GAME
