/*
 * Gathers what a surface effect feeds its shaders and passes it on as blocks of four-float
 * registers. Values come from semantic lookups, the render instance, the mesh and the frame's
 * matrices; the block writers lay them out, and the upload functions bind the finished block at
 * slot 0. Each upload also overwrites a per-stage static copy, which the last-block getters expose
 * until the next upload or reset. Those copies are shared without a lock, so uploads have to stay
 * on one thread.
 */
#include "engine/render/effects/EffectUploads.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/device/ShaderProgram.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"

namespace
{
// The register count is the full size given at upload and can exceed the rows held here: a
// 161-register block leaves 161 in the count but only its first 64 rows in the array.
struct SBlockRecord
{
    float m_a[kEffectBlockRecord][4];
    int32_t m_nRegisters;
};
SBlockRecord s_lastVertex{}, s_lastPixel{};

void Record(SBlockRecord& r, const float (*pBlock)[4], int32_t nRegisters)
{
    r.m_nRegisters = nRegisters;
    const int32_t n = nRegisters < kEffectBlockRecord ? nRegisters : kEffectBlockRecord;
    // Clearing first keeps rows of an earlier, longer block from showing behind a shorter one. A
    // null block with count 0 therefore acts as the reset.
    std::memset(r.m_a, 0, sizeof(r.m_a));
    if (pBlock && n > 0)
        std::memcpy(r.m_a, pBlock, size_t(n) * sizeof(r.m_a[0]));
}
} // namespace

// Copies the first four bytes with no type check, so the semantic must hold a float; an integer
// would come back as a reinterpreted bit pattern.
float EffectFloat(int32_t nId, const RenderRecord* pItem, int32_t nSubMesh)
{
    float f = 0.0f;
    if (const void* p = GetSemanticValue(nId, pItem, nSubMesh))
        std::memcpy(&f, p, sizeof(f));
    return f;
}

void EffectFloat4(int32_t nId, const RenderRecord* pItem, int32_t nSubMesh, float* pOut4)
{
    const void* p = GetSemanticValue(nId, pItem, nSubMesh);
    // The type check keeps a scalar semantic from being read as 16 bytes, past the end of its
    // value.
    if (p && GetSemanticType(nId) == e_SemanticFloat4)
        std::memcpy(pOut4, p, 4 * sizeof(float));
    else
    {
        std::memset(pOut4, 0, 4 * sizeof(float));
        if (p)
            std::memcpy(pOut4, p, sizeof(float)); // a scalar semantic: its value in x
    }
}

int32_t EffectTexture(int32_t nId, const RenderRecord* pItem, int32_t nSubMesh)
{
    int32_t n = -1;
    if (const void* p = GetSemanticValue(nId, pItem, nSubMesh))
        std::memcpy(&n, p, sizeof(n));
    return n;
}

// Skips the instance, mesh, material and global lists as well as the registered default, so a
// caller can tell an explicit value from an inherited one. On false, pOut is left untouched.
bool EffectOwnFloat(int32_t nId, const RenderRecord* pItem, float* pOut)
{
    const void* p = pItem ? FindSemanticInList(pItem->m_pSemantics, nId) : nullptr;
    if (!p)
        return false;
    std::memcpy(pOut, p, sizeof(float));
    return true;
}

// The count reaches only the recorded copy; the binding call gets just the pointer. The block must
// therefore be large enough for the bound shader's buffer, not merely for nRegisters rows.
void UploadVertexBlock(const float (*pBlock)[4], int32_t nRegisters)
{
    Record(s_lastVertex, pBlock, nRegisters);
    SetVertexShaderConstants(0, pBlock);
}

void UploadPixelBlock(const float (*pBlock)[4], int32_t nRegisters)
{
    Record(s_lastPixel, pBlock, nRegisters);
    SetPixelShaderConstants(0, pBlock);
}

const float (*GetLastVertexBlock(int32_t* pRegisters))[4]
{
    if (pRegisters)
        *pRegisters = s_lastVertex.m_nRegisters;
    return s_lastVertex.m_a;
}

const float (*GetLastPixelBlock(int32_t* pRegisters))[4]
{
    if (pRegisters)
        *pRegisters = s_lastPixel.m_nRegisters;
    return s_lastPixel.m_a;
}

void ResetLastEffectBlocks()
{
    Record(s_lastVertex, nullptr, 0);
    Record(s_lastPixel, nullptr, 0);
}

// A missing record and a negative handle both become 0, unlike EffectTexture, which reports
// absence as -1.
int32_t ResourceTextureHandle(uint32_t nPackedId)
{
    const SResourceTexture* p = GetResourceTextureRecord(nPackedId);
    return p && p->m_nTextureHandle >= 0 ? p->m_nTextureHandle : 0;
}

int32_t BlendRowOfTransparencyType(int32_t nType, int32_t nMaxType)
{
    static const int32_t s_aRows[7] = {1, 5, 2, 4, 7, 3, 6};
    // The fixed limit of 6 guards the table even if a caller passes a larger nMaxType. With
    // nMaxType 4, type 3 gives row 4 and type 5 gives -1.
    if (nType < 0 || nType > 6 || nType > nMaxType)
        return -1;
    return s_aRows[nType];
}

// The input is copied before anything is written, so pOut may be the same array as m.
bool InvertMatrix44(const float* m, float* pOut)
{
    // Cofactor expansion in double precision.
    double a[16], inv[16];
    for (int i = 0; i < 16; ++i)
        a[i] = m[i];
    // inv collects the cofactors already transposed, so dividing by the determinant is all that
    // remains. For the diagonal 2, 2, 2, 1, inv[0] is 2 * 2 * 1 = 4, the determinant is 8 and the
    // result 0.5.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The first row of the input times the first column of inv, which reuses four cofactors
    // instead of expanding again.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero or a non-finite determinant counts as singular; a nearly singular matrix
    // still returns true, with very large elements.
    if (det == 0.0 || !std::isfinite(det))
    {
        static const float s_aIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(pOut, s_aIdentity, sizeof(s_aIdentity));
        return false;
    }
    for (int i = 0; i < 16; ++i)
        pOut[i] = float(inv[i] / det);
    return true;
}

// White is the neutral factor, so an item without an instance keeps its colours when the tint is
// multiplied in.
void GetItemTint(const RenderRecord* pItem, float* pOut4)
{
    static const float s_vWhite[4] = {1, 1, 1, 1};
    const CMorvaInstance* p = pItem ? GetMorvaInstance(pItem->m_nInstanceId) : nullptr;
    std::memcpy(pOut4, p ? p->m_vTint : s_vWhite, 4 * sizeof(float));
}

void GetItemSecondColour(const RenderRecord* pItem, float* pOut4)
{
    static const float s_vNone[4] = {0, 0, 0, 0};
    const CMorvaInstance* p = pItem ? GetMorvaInstance(pItem->m_nInstanceId) : nullptr;
    std::memcpy(pOut4, p ? p->m_vSecondColour : s_vNone, 4 * sizeof(float));
}

void SetDiffuseSampler(const RenderRecord* pItem, int32_t nSubMesh, int nSlot)
{
    constexpr int32_t kLodBiasXOne = 179;
    // The exact comparison works because -1.25 has an exact float representation. A semantic with
    // no value reads as 0 and selects the wrap row.
    if (EffectFloat(GameSemantic(kLodBiasXOne), pItem, nSubMesh) == -1.25f)
        SetSampler(GetEffectSamplerPreset(), nSlot);
    else
        SetSampler(GetSamplerRow(e_SamplerWrap), nSlot);
}

void WriteViewProjection(float (*pOut)[4])
{
    GetEffectViewProjection(pOut[0]);
}

int32_t BoneBlockRegisters(const RenderRecord* pItem, int32_t nSubMesh, int32_t nFirstBone, int32_t* pPalette)
{
    int32_t n = pItem ? int32_t(MeshGetSubMeshIndexCount(pItem->m_nMesh, nSubMesh)) : 0;
    // The cap keeps fixed registers and palette inside one effect block. With 11 fixed registers
    // it is 4085 / 3 = 1361 bones; a palette of 50 needs 11 + 150 = 161 registers. A null item
    // counts as an empty palette.
    const int32_t nMax = (kEffectBlockRegisters - nFirstBone) / 3;
    if (n > nMax)
        n = nMax;
    if (pPalette)
        *pPalette = n;
    return nFirstBone + 3 * n;
}

// Needs a non-null item. Only -1 means no override, so an override of 0 still wins over the
// diffuse map.
int32_t DiffuseTextureOf(const RenderRecord* pItem, int32_t nSubMesh)
{
    const int32_t nTexture = EffectWorld()->GetTextureOverride(pItem->m_nInstanceId, nSubMesh);
    return nTexture != -1 ? nTexture : EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, nSubMesh);
}

// Needs a non-null item and a pOut with room for the whole effect block, since the bone limit is
// derived from kEffectBlockRegisters. Register 10 is not written and keeps what the caller's block
// held.
void WriteHighlightVertexBlock(const RenderRecord* pItem, int32_t nSubMesh, float (*pOut)[4])
{
    WriteViewProjection(pOut);
    GetItemTint(pItem, pOut[4]);
    GetItemSecondColour(pItem, pOut[5]);
    MeshGetSubMeshBounds(pItem->m_nMesh, nSubMesh, pOut[6], pOut[7]);
    MeshGetSubMeshBounds2(pItem->m_nMesh, nSubMesh, pOut[8], pOut[9]);
    // The offset 11 has to match the nFirstBone given to BoneBlockRegisters when the block is
    // sized, or the upload count and the bone rows drift apart.
    WriteBoneRegisters(pItem, nSubMesh, pOut + 11, (kEffectBlockRegisters - 11) / 3);
}
