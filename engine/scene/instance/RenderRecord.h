#pragma once
// RenderRecord: the per-frame record of a render instance, as the scene's semantic lookups, mesh drawing
// and posed CPU meshes read it. The owner of a record (the render instance) fills it every frame; values set
// on it come from the arena it names (the frame arena for per-frame records).
#include <cstdint>

struct SemanticValue;
namespace MorvaEngine
{
class CMixedAllocator;
}

struct RenderRecord
{
    int32_t m_nInstanceId = 0;         // first field
    uint8_t m_nFlags = 0;              // bit 0: out of collision-only segment tests
    int32_t m_nInstanceHandle = -1;    // render-instance handle, -1 none
    int32_t m_nMesh = -1;              // mesh handle
    uint32_t m_nViewMask = 0;          // bit i: drawn in view i; 0 not drawn
    float m_vPosition[4] = {0, 0, 0, 1};
    float m_vSphereCentre[4] = {0, 0, 0, 1};
    float m_fSphereRadius = 0;         // world units, >= 0
    float m_fSortValue = 0;
    SemanticValue* m_pSemantics = nullptr;
    MorvaEngine::CMixedAllocator* m_pArena = nullptr; // where values set on the record come from
    const float* m_pBoneMatrices = nullptr; // 3x4 row-major, indexed by hierarchy node
    int32_t m_nBoneMatrixCount = 0;    // matrices m_pBoneMatrices holds; bones beyond it pose as identity
    float m_fFarCull = -1.0f;          // used when positive
    const void* m_pViewTestOverride = nullptr;
    int32_t m_nCpuMesh = -1;           // CPU-mesh handle, -1 none
    int32_t m_nPoseStamp = -1;         // frame counter of the last posing
    float* m_pPosedVertices = nullptr; // frame arena; the owner clears them before the arena resets
    float* m_pPosedPlanes = nullptr;
};
