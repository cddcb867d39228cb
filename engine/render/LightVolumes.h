#pragma once
// Light volumes of the deferred lighting pass: once a frame, on the main thread, every lit engine light
// becomes a draw command on a fixed draw-list layer (a sphere, a truncated cone or a full-screen quad) with
// its parameters in the command's own semantic list and the light's effect chain; the lighting pass of
// the rendering thread flushes those layers in a fixed order into light targets A and B.
//
// Layers: 11 shadowed point lights (kind 3), 12 diffuse (1), 13 specular (2), 14 ambient (0), 15 negative
// ambient (0 with intensity < 0), 16 the directional quad, 17 spot lights (5, 6).
//
// These operate on the lights manager (its main lights, G-buffer textures, light targets and the two
// geometry commands remembered within a frame).
#include <cstdint>

class CMorvaBaseLight;
class LightsManager;
struct DrawCommand;

namespace LightVolumes
{
inline constexpr int32_t kLayerPointShadow = 11, kLayerDiffuse = 12, kLayerSpecular = 13, kLayerAmbient = 14,
                         kLayerNegativeAmbient = 15, kLayerDirectional = 16, kLayerSpot = 17;
inline constexpr int32_t kSphereVertices = 100, kQuadVertices = 4, kConeVertices = 36;

// Frame preparation, before QueueLightVolumes: forgets the remembered sphere and quad.
void BeginFrame(LightsManager* pManager);
// Every engine light in id order (kind 4 skipped, intensity 0 skipped), then the combined quad of the
// three main lights (queued every frame).
void QueueLightVolumes(LightsManager* pManager);
// The command of one light: null for a range of 0.1 or less, outside view 0, a kind outside 0..6, or a
// refused command.
DrawCommand* QueueLightVolume(LightsManager* pManager, CMorvaBaseLight* pLight);
DrawCommand* QueueSphereVolume(LightsManager* pManager, const float* pCentre3, float fRadius, int32_t nLayer);
DrawCommand* QueueConeVolume(const float* pPosition3, const float* pDirection3, const float* pUp3, float fNear,
                             float fFar, float fConeAngle);
DrawCommand* QueueScreenQuad(LightsManager* pManager);
// The lighting pass: layers 16, 11, 17 into A and B; 14, 12, 15 into A; 13 and 15 again into B.
void RenderLights(LightsManager* pManager);

// Weighted colour: h = 0.5 x intensity; h x colour when h >= 0, else (-h) x (1 - colour).
void WeightColour(float fIntensity, const float* pColour4, float* pOut4);
// The spot cone's projection-view matrix (column-vector layout, row-major storage).
void SpotProjectionView(const float* pPosition3, const float* pDirection3, const float* pUp3, float fConeAngle,
                        float fRange, float* pOut16);
// The 100 sphere positions (3 floats each).
void WriteSpherePositions(float* pOut300);
} // namespace LightVolumes
