/*
 * Bridges the scene's mesh submissions and visibility questions to the renderer. A sub-mesh record
 * is widened into an arena-held render item and passed to RenderItem::Submit, while the other
 * methods only read shared state: a global semantic, the view functions and the rasterizer's game
 * views.
 */
#include "engine/render/frame/draw/SceneMeshDraws.h"

#include <cstring>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTable.h"

void CSceneMeshDraws::AddMeshDrawCommand(const MeshDrawRecord& record)
{
    const RenderRecord* pSource = record.m_pRecord;
    if (!pSource || record.m_nSubMesh < 0 || !pSource->m_pArena)
        return;
    // The draw record keeps a pointer to the item until it is drawn, so the item comes from the
    // record's arena and not from the stack.
    RenderItem* pItem = pSource->m_pArena->AllocPlain<RenderItem>(1);
    if (!pItem)
        return;
    // Init has to come before the base copy: it would otherwise overwrite the scene's values with
    // defaults.
    RenderItem::Init(pItem);
    *static_cast<RenderRecord*>(pItem) = *pSource;
    // The base copy does not reach the renderer's own fields, so the first two groups are filled
    // by hand.
    std::memcpy(pItem->m_aGroups[0], pSource->m_vSphereCentre, sizeof(pItem->m_aGroups[0]));
    std::memcpy(pItem->m_aGroups[1], pSource->m_vPosition, sizeof(pItem->m_aGroups[1]));
    RenderItem::SSubmit q;
    q.m_fX = record.m_vCentre[0];
    q.m_fY = record.m_vCentre[1];
    q.m_fZ = record.m_vCentre[2];
    q.m_pItem = pItem;
    q.m_nSubMesh = record.m_nSubMesh;
    q.m_fBoundsRadius = pSource->m_fSphereRadius;
    q.m_nViewMask = record.m_nViewMask;
    RenderItem::Submit(q);
}

int32_t CSceneMeshDraws::GetPassFlags()
{
    const auto* pValue = static_cast<const float*>(GetGlobalSemanticValue(EngineSemantic(e_EngineDebugVolumes)));
    return pValue && *pValue >= kCollisionDebugFirstValue ? kPassFlagCpuMeshDebug : 0;
}

uint32_t CSceneMeshDraws::GetBoxViewMask(const float* pCentre3, const float* pHalfExtents3)
{
    return ::GetBoxViewMask(pCentre3, pHalfExtents3);
}

void CSceneMeshDraws::GetViewCameraPosition(int nView, float* pOut3)
{
    const CKelvarRasterizer* pRasterizer = CKelvarRasterizer::Get();
    if (!pRasterizer || nView < 0 || nView >= CKelvarRasterizer::kViews)
    {
        pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
        return;
    }
    std::memcpy(pOut3, pRasterizer->m_Game.m_aPosition[nView], 3 * sizeof(float));
}
