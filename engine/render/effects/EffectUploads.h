#pragma once
// Small pieces the library's surface effects share: reading semantic values as floats, vectors and
// texture handles; uploading a constant block to the bound shaders (the last block of each stage is kept
// for diagnostics and tests); the texture of a resource-bank item; the blend row of a transparency type;
// a 4 x 4 inverse. Drawing thread only, like the effects.
#include <cstdint>

struct RenderRecord;

float EffectFloat(int32_t nId, const RenderRecord* pItem, int32_t nSubMesh);          // 0 when absent
void EffectFloat4(int32_t nId, const RenderRecord* pItem, int32_t nSubMesh, float* pOut4); // zeros when absent
int32_t EffectTexture(int32_t nId, const RenderRecord* pItem, int32_t nSubMesh);      // -1 when absent
// The value in the render item's own list only; false when the list does not hold it.
bool EffectOwnFloat(int32_t nId, const RenderRecord* pItem, float* pOut);

// SetVertexShaderConstants / SetPixelShaderConstants at buffer slot 0, and a copy of the first registers
// (up to kEffectBlockRecord) as the stage's last block.
inline constexpr int32_t kEffectBlockRecord = 64;
void UploadVertexBlock(const float (*pBlock)[4], int32_t nRegisters);
void UploadPixelBlock(const float (*pBlock)[4], int32_t nRegisters);
// The last block uploaded to a stage and its register count (0 after a reset).
const float (*GetLastVertexBlock(int32_t* pRegisters))[4];
const float (*GetLastPixelBlock(int32_t* pRegisters))[4];
void ResetLastEffectBlocks();

// The texture handle of a texture item of the resource banks; 0 when there is none.
int32_t ResourceTextureHandle(uint32_t nPackedId);
// Blend row of a transparency type: 0 B1, 1 B5, 2 B2, 3 B4, 4 B7, 5 B3, 6 B6; -1 for a type above nMaxType
// or outside 0-6.
int32_t BlendRowOfTransparencyType(int32_t nType, int32_t nMaxType);
// out = inverse of m (row-major 4 x 4); false (out the identity) for a singular matrix.
bool InvertMatrix44(const float* m, float* pOut);

// The tint and second colours of the item's render instance ((1, 1, 1, 1) and 0 without an instance).
void GetItemTint(const RenderRecord* pItem, float* pOut4);
void GetItemSecondColour(const RenderRecord* pItem, float* pOut4);
// Sampler of a diffuse texture: S4 when "LOD_BIAS_XONE" is exactly -1.25, else S1, bound at the slot.
void SetDiffuseSampler(const RenderRecord* pItem, int32_t nSubMesh, int nSlot);
// The texture an instance's sub-mesh is drawn with: the level's override for it, else the sub-mesh's
// diffuse map; -1 when it has neither.
int32_t DiffuseTextureOf(const RenderRecord* pItem, int32_t nSubMesh);
// Writes the view-projection (4 registers) at pOut.
void WriteViewProjection(float (*pOut)[4]);
// Number of registers a block of nFirstBone fixed registers and the sub-mesh's palette needs (capped to the
// effect block), and the palette size.
int32_t BoneBlockRegisters(const RenderRecord* pItem, int32_t nSubMesh, int32_t nFirstBone, int32_t* pPalette);
// The vertex block of the hidden-object and world-item effects at pOut: view-projection (0-3), tint (4),
// second colour (5), the sub-mesh's two bound pairs (6-9) and the bones from register 11.
void WriteHighlightVertexBlock(const RenderRecord* pItem, int32_t nSubMesh, float (*pOut)[4]);
