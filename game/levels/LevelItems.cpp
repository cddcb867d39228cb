#include "game/levels/LevelItems.h"

#include "engine/foundation/Log.h"

namespace
{
ISpawnRegistry* s_pSpawnRegistry = nullptr; // main thread
} // namespace

void SetSpawnRegistry(ISpawnRegistry* pRegistry)
{
    s_pSpawnRegistry = pRegistry;
}

ISpawnRegistry* GetSpawnRegistry()
{
    return s_pSpawnRegistry;
}

CPlayerSpawn::~CPlayerSpawn()
{
    if (s_pSpawnRegistry)
        s_pSpawnRegistry->RemovePlayerSpawn(this);
}

void CPlayerSpawn::Activate()
{
    if (s_pSpawnRegistry)
        s_pSpawnRegistry->AddPlayerSpawn(this);
}

CNavMeshSpawn::~CNavMeshSpawn()
{
    if (s_pSpawnRegistry)
        s_pSpawnRegistry->RemoveNavSpawn(this);
}

void CNavMeshSpawn::Activate()
{
    if (s_pSpawnRegistry)
        s_pSpawnRegistry->AddNavSpawn(this);
}

void CEditorItem::GetWorldPosition(const CEditorItem* pItem, SVec3* pOut)
{
    if (!pOut)
        return;
    SVec3 vSum;
    int nDepth = 0;
    for (const CEditorItem* p = pItem; p; p = p->m_pParent)
    {
        if (++nDepth > 64)
        {
            LogPrintf("CEditorItem::GetWorldPosition: parent chain longer than 64 items, cut\n");
            break;
        }
        vSum += p->m_vLocalPosition;
    }
    *pOut = vSum;
}

int32_t CBlock::FindZoneAt(const SVec3& v) const
{
    ++m_nZoneQueries;
    for (size_t n = 0; n < m_Zones.size(); ++n)
    {
        const SZoneBox& box = m_Zones[n];
        if (v.x >= box.m_vMin.x && v.x <= box.m_vMax.x && v.y >= box.m_vMin.y && v.y <= box.m_vMax.y &&
            v.z >= box.m_vMin.z && v.z <= box.m_vMax.z)
            return static_cast<int32_t>(n);
    }
    return -1;
}
