/*
 * Shows one shared mesh instance as a coloured sphere around a blast point, for the frame in which
 * it is asked for. Setup merely raises a flag; the first display consumes it and loads the mesh,
 * so setup has to come before a display can appear. Later displays reuse the cached pointer, which
 * is checked against the level's instance table before use. Release drops the pointer without
 * destroying anything, because the table owns the instance.
 */
#include "game/fx/blasts/FxExplosionRadius.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "game/levels/instances/MorvaInstanceTable.h"

namespace
{
CMorvaInstance* s_pBlastSphere = nullptr; // main thread; owned by the level's instance table
bool s_bBlastSphereWanted = false;         // main thread: set up for the level, not loaded yet

void LoadBlastSphereNow()
{
    // Lowered before the attempt, so a failed load is logged once and not tried again on later
    // displays until the next setup.
    s_bBlastSphereWanted = false;
    s_pBlastSphere = nullptr;
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    CMorvaInstance* pSphere = pTable ? pTable->LoadInstance(kExplosionRadiusSpherePath, 0, 0, nullptr, nullptr) : nullptr;
    if (!pSphere || pSphere->m_nMesh < 0)
    {
        LogPrintf("Effects: no blast-radius sphere (%s)\n", kExplosionRadiusSpherePath);
        return;
    }
    s_pBlastSphere = pSphere;
}
} // namespace

void LoadExplosionRadiusSphere()
{
    // Loaded on the level's first blast-radius display: a level that never shows one never reads the mesh.
    s_pBlastSphere = nullptr;
    s_bBlastSphereWanted = true;
}

void ReleaseExplosionRadiusSphere()
{
    s_pBlastSphere = nullptr;
    s_bBlastSphereWanted = false;
}

CMorvaInstance* GetExplosionRadiusSphere()
{
    const CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    return s_pBlastSphere && pTable && pTable->IsCreated(s_pBlastSphere) ? s_pBlastSphere : nullptr;
}

void ShowExplosionRadius(const float* P, float fRadius, uint32_t nColour)
{
    if (s_bBlastSphereWanted)
        LoadBlastSphereNow();
    CMorvaInstance* pSphere = GetExplosionRadiusSphere();
    if (!pSphere || !P)
        return;
    pSphere->m_vPosition = SVec3(P[0], P[1], P[2]);
    for (int i = 0; i < 3; ++i)
        pSphere->m_aPosition[i] = P[i];
    pSphere->m_nBuildFrame = -1;
    pSphere->m_nDrawFrame = -1;
    // Radius 0 gives scale 1 and radius 300 gives scale 4; the padding of 100 is in the mesh
    // scale, not in the radius sent to the shader below.
    const float fScale = (fRadius + 100.0f) / 100.0f;
    for (float& s : pSphere->m_aScale)
        s = fScale;
    // Bytes become fractions: 0x00FF8000 gives about (1, 0.5, 0).
    pSphere->m_vSecondColour[0] = float((nColour >> 16) & 0xFF) / 255.0f;
    pSphere->m_vSecondColour[1] = float((nColour >> 8) & 0xFF) / 255.0f;
    pSphere->m_vSecondColour[2] = float(nColour & 0xFF) / 255.0f;
    pSphere->m_vSecondColour[3] = 1.0f;
    pSphere->Update(CMorvaInstance::e_UpdateBuildItem);
    if (RenderRecord* pItem = pSphere->GetRenderItem())
    {
        const float aCentre[4] = {P[0], P[1], P[2], 1.0f};
        AddSemanticValue(GameSemantic(kExplodeRadiusCentreSemantic), aCentre, &pItem->m_pSemantics,
                         MorvaEngine::GetFrameArena());
        AddSemanticValue(GameSemantic(kExplodeRadiusRadiusSemantic), &fRadius, &pItem->m_pSemantics,
                         MorvaEngine::GetFrameArena());
    }
    pSphere->SubmitDraw();
}
