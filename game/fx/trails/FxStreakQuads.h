#pragma once
// Immediate-mode bands and patches for the frame being built: a streak quad is a textured band stretched
// along a direction and turned toward the viewer around it (sparks, flame tongues, muzzle-flash petals,
// spray jets); a sphere patch is a curved grid, a piece of a sphere (the shield hit). Each call queues one
// draw command in the frame's draw list and keeps no state: a caller submits again every frame for as long
// as the shape must show, normally from a particle's update. Main thread only.
#include <cstdint>

struct CFxParticleDesc;
struct DynamicDraw;

inline constexpr int32_t kFxStreakDefaultLayer = 7;  // a negative layer draws here
inline constexpr int32_t kFxSpherePatchMaxGrid = 32; // grid vertices a side

// The band from C - D x L/2 (back edge, back colour) to C + D x L/2 (front edge, front colour), W wide
// across the side axis (camera forward x D). Colours are 0xAARRGGBB. Texture coordinates: U across the band
// from the side axis' + side, V from the front edge to the back edge; the mirror flags swap them. Texture -1:
// none. "TRANSPARENCY_TYPE" 2, or 1 with bAlphaType; with bDepthFade the depth-fading effect, with
// "Z_FADE_DIST" set when fFadeDistance > 0. The draw made; null when the frame refused it.
DynamicDraw* DrawStreakQuad(const float (&vCentre)[3], const float (&vDirection)[3], float fLength, float fWidth,
                            int32_t nTexture, uint8_t bMirrorU, uint8_t bMirrorV, uint32_t nFrontColour,
                            uint32_t nBackColour, uint8_t bAlphaType, uint8_t bDepthFade, float fFadeDistance,
                            int32_t nLayer);
// The same band on layer 26 with "TRANSPARENCY_TYPE" 1, and on layer 25 with 5 (6 with bVariant); with
// bDepthFade the depth-fading effect without a fade distance.
DynamicDraw* DrawStreakQuadLayer26(const float (&vCentre)[3], const float (&vDirection)[3], float fLength,
                                   float fWidth, int32_t nTexture, uint8_t bMirrorU, uint8_t bMirrorV,
                                   uint32_t nFrontColour, uint32_t nBackColour, uint8_t bDepthFade);
DynamicDraw* DrawStreakQuadLayer25(const float (&vCentre)[3], const float (&vDirection)[3], float fLength,
                                   float fWidth, int32_t nTexture, uint8_t bMirrorU, uint8_t bMirrorV,
                                   uint32_t nFrontColour, uint32_t nBackColour, uint8_t bVariant, uint8_t bDepthFade);

// A grid of N x N vertices (N at most 32) on the sphere of radius R about the description's position:
// vertex (i, j) is the basis turned about its second row by ((i - N div 2) / (N / 2)) x spread, then about
// its turned third row by the same for j, and moved R along its first row; (N-1)^2 cells of two triangles,
// in the description's colour, layer and blend. Null (nothing queued) for N below 2 or above 32.
DynamicDraw* DrawSpherePatch(const CFxParticleDesc& desc, const float (&basis)[3][3], float fSpread, float fRadius,
                             int32_t nGrid);
