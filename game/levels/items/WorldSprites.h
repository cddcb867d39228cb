#pragma once
// World sprites: camera-facing textured quads drawn in the scene (the world gauges of timed actions). Each
// sprite is a dynamic-geometry draw command of the frame's draw lists on the 3D layer, depth-tested and
// alpha-blended, its colour at every corner. Main thread only.
#include <cstdint>

struct DynamicDraw;
struct SWorldSprite;

inline constexpr uint32_t kWorldSpriteWhiteTexture = 0x10000; // the plain white texture resource

// Two triangles about the sprite's centre: across along its heading (cos r, 0, sin r) over its width, up
// over its height; texture u from U0 to U1 across, v from 1 at the top to 0 at the bottom. The texture
// handle -1 draws the plain white texture. The draw made; null when the frame has no draw lists or no
// room (nothing is drawn then) or when the sprite's sizes are not finite.
DynamicDraw* DrawWorldSprite(const SWorldSprite& sprite, int32_t nTexture = -1);
