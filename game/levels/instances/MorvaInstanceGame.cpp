#include "game/levels/instances/MorvaInstanceGame.h"

#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/levels/instances/GameObject.h"

void CMorvaInstanceGame::OnCustomKey(const SAnimCustomKey& key, int32_t)
{
    if (m_pGameInstance)
        m_pGameInstance->OnMocapCustomKey(key);
}

bool CMorvaInstanceGame::GetOwnerParameter(bool* pFlag, float* pValue, bool bSkip)
{
    if (!m_pBlendProvider)
        return CMorvaInstance::GetOwnerParameter(pFlag, pValue, bSkip);
    if (bSkip)
        return false;
    bool bBlend = false, bAlternate = false;
    float fTime = 0.0f;
    m_pBlendProvider->GetAnimationBlend(&bBlend, &bAlternate, &fTime, -1, -1, 0);
    if (pFlag)
        *pFlag = bBlend;
    if (pValue)
        *pValue = fTime;
    return true;
}

bool CMorvaInstanceGame::RequestDraw()
{
    if (m_nMesh == -1 || (m_nFlags & kDisabledFlag))
        return false;
    const int32_t nCpuMesh = MeshGetCpuMesh(m_nMesh);
    if (nCpuMesh < 0 || CpuMeshGetNodeCount(nCpuMesh) == 0)
        return false;
    const int32_t nFrame = g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
    if (m_nBuildFrame != nFrame || !GetRenderItem())
    {
        if (m_pGameInstance)
            m_pGameInstance->UpdateSkeleton(1);
        else
            Update(e_UpdateBuildItem);
    }
    if (m_nDrawFrame == nFrame)
        return false;
    if (g_pRasterizer)
        g_pRasterizer->CountStatistic(RASTERIZER_STAT_DRAW_REQUESTS);
    return true;
}
