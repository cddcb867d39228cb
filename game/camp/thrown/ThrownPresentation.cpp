/*
 * Keeps a thrown or laid object listed in the entity grid and shows its flight on peers that do
 * not simulate it. The grid key is the shared state of the grid methods: -1 means out of the grid,
 * another value is the cell to leave later. The body is reached through a slot owned by the
 * component, so releasing it here also empties it for the other half.
 */
#include "game/camp/thrown/ThrownPresentation.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/math/Finite.h"
#include "game/camp/thrown/Grenade.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/levels/objects/props/DynamicPhysicInstances.h"
#include "game/entities/entity/NetworkPosComponent.h"

void CThrownObjectDraw::ClearFlight()
{
    m_nItemIndex = -1;
    m_bSplashed = 0;
    m_afLastPosition[0] = m_afLastPosition[1] = m_afLastPosition[2] = 0.0f;
}

// The slot pointer is null for a laid object, while the slot's content is null for a thrown one
// without a body yet; both cases pass quietly.
void CThrownObjectDraw::ReleaseBody()
{
    if (!m_ppBody)
        return;
    if (*m_ppBody)
        CMorvaInstancePhysicDynamic::Release(*m_ppBody);
    *m_ppBody = nullptr;
}

// The key is forgotten even when the grid no longer exists, so a second call does nothing.
void CThrownObjectDraw::LeaveGrid()
{
    if (m_nGridKey != -1)
        if (CEntityGrid* pGrid = CEntityGrid::Get())
            pGrid->Remove(GetEntity(), m_nGridKey);
    m_nGridKey = -1;
}

void CThrownObjectDraw::JoinGrid(const float* p)
{
    CEntityGrid* pGrid = CEntityGrid::Get();
    if (m_nGridKey == -1 && pGrid && GetEntity())
        m_nGridKey = pGrid->Add(GetEntity(), SVec3(p[0], p[1], p[2]));
}

// Comparing keys first means that movement inside one cell costs no removal and no insertion.
void CThrownObjectDraw::FollowInGrid(const float* p)
{
    CEntityGrid* pGrid = CEntityGrid::Get();
    if (!pGrid)
        return;
    const SVec3 at(p[0], p[1], p[2]);
    if (pGrid->GetKey(at) == m_nGridKey)
        return;
    if (m_nGridKey != -1)
        pGrid->Remove(GetEntity(), m_nGridKey);
    m_nGridKey = pGrid->Add(GetEntity(), at);
}

bool CThrownObjectDraw::AnswerPosition(int32_t nId, void* pPayload, int32_t nLength)
{
    auto* pEntity = dynamic_cast<CGameEntity_Grenade*>(GetEntity());
    if (nId != e_DrawPosDisplayed || !pEntity || !pPayload || nLength != 12)
        return false;
    float t[12];
    pEntity->ReadShownTransform(t);
    // Entries 9 to 11 of the twelve floats are the position, which fills the 12-byte payload.
    std::memcpy(pPayload, t + 9, 3 * sizeof(float));
    return true;
}

void CThrownObjectDraw::ShowFlight(CGameEntity_Grenade& entity, int32_t nItemId, const float* pVelocity3,
                                   const float* pShownTransform12)
{
    if (!m_ppBody)
        return;
    CMorvaInstancePhysicDynamic*& pBody = *m_ppBody;
    if (!entity.IsSimulatedHere())
    {
        if (!pBody)
        {
            const CGameDataXML* pData = CGameDataXML::Get();
            // Looked up again on each call until a body exists, since the item id and velocity may
            // not have arrived yet.
            m_nItemIndex = pData ? pData->FindObjectIndexById(uint32_t(nItemId)) : -1;
            if (m_nItemIndex >= 0 && AllFinite(pVelocity3, 3))
            {
                float t[12];
                if (pShownTransform12)
                    std::memcpy(t, pShownTransform12, sizeof(t));
                else
                    entity.ReadShownTransform(t);
                CreateThrownBody(m_nItemIndex, pVelocity3, &pBody, &entity, t);
            }
        }
        else
        {
            pBody->Update(CMorvaInstance::e_UpdateBuildItem);
            SyncThrownBody(pBody, &entity, false);
            pBody->Update(CMorvaInstance::e_UpdateSubmit);
        }
    }
    // Runs for the simulating peer's body too, which the branch above leaves alone.
    if (pBody)
        CheckThrownWaterSplash(&entity, pBody, &m_bSplashed, m_afLastPosition);
}
