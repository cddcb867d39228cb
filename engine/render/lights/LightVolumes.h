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

#include "engine/render/frame/draw/DrawList.h"
#include "engine/scene/material/Semantic.h"

class CMorvaBaseLight;
class LightsManager;
struct RenderRecord;

namespace Gpu
{
class IBuffer;
}

namespace LightVolumes
{
inline constexpr int32_t kLayerPointShadow = 11, kLayerDiffuse = 12, kLayerSpecular = 13, kLayerAmbient = 14,
                         kLayerNegativeAmbient = 15, kLayerDirectional = 16, kLayerSpot = 17;
inline constexpr int32_t kSphereVertices = 100, kQuadVertices = 4, kConeVertices = 36;

// The values a volume carries for its effect (game semantic offsets 41-80 of the light volumes), packed in
// one record instead of one semantic node each. The effects read them through ReadValue, which answers
// only for the values the volume carries, so a lookup falls back to the global list and the registered
// defaults exactly as the volume's own semantic list would.
struct SLightVolumeRecord
{
    uint64_t m_nValues;          // bit (offset - 41): the volume carries that offset
    int32_t m_nId;               // 66
    float m_fWorldScale;         // 78: 1.2 x range on the diagonal and the position as translation; 0 identity
    int32_t m_anGBuffer[3];      // 41, 42, 43
    float m_fRange;              // 74
    float m_aPosition[4];        // 67 (a sphere's centre even when 67 is not carried)
    float m_aWeighted[4];        // 69
    float m_fVolume;             // 75
    float m_fSpot, m_fCone;      // 76, 77
    int32_t m_nProjected;        // 80
    float m_aDirection[4];       // 68
    float m_aMain[4][4];         // 70-73: main lights 1 and 2 (the combined quad)
    float m_aSpotProjection[16]; // 79 (cones)

    static constexpr int32_t kFirstOffset = 41, kLastOffset = 80;
    bool Carries(int32_t nOffset) const
    {
        return nOffset >= kFirstOffset && nOffset <= kLastOffset && ((m_nValues >> (nOffset - kFirstOffset)) & 1u);
    }
    // Copies nBytes (at most the value's size) of a carried value; false when the volume does not carry it.
    bool ReadValue(int32_t nOffset, void* pOut, uint32_t nBytes) const;
};

// The payload of a light volume's command (a custom draw): drawn as a dynamic draw of its position stream
// with the volume's callback, its semantic list being the single node that holds the record.
struct SLightVolumeDraw
{
    CustomDraw m_Custom;         // first: the command's payload points here
    MorvaEngine::MaterialDrawFunction m_pfnCallback;
    Gpu::IBuffer* m_pStream;     // positions, 12 bytes a vertex; null when refused
    uint32_t m_nOffset;          // bytes
    int32_t m_nVertexCount;
    int32_t m_nPrimitiveType;    // 0 triangle list, 1 triangle strip
    bool m_bRefused;             // the stream could not be reserved: nothing is drawn
    SemanticValue m_Node;        // id kRecordSemantic, value &m_Record
    SLightVolumeRecord m_Record; // cones only hold all of it; shorter volumes end earlier
};
// The id of the node that holds a volume's record in its semantic list: no registered semantic has it.
inline constexpr int32_t kRecordSemantic = -0x10000;
// The payload of a light-volume command (null for another command).
SLightVolumeDraw* VolumeDrawOf(DrawCommand* pCommand);
// The record on a render item's own list (the temporary item of a volume's draw); null when there is none.
const SLightVolumeRecord* FindVolumeRecord(const RenderRecord* pItem);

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
