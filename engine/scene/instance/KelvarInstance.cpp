#include "engine/scene/instance/KelvarInstance.h"

#include "engine/scene/world/KelvarWorld.h"

CKelvarInstance::~CKelvarInstance()
{
    if (m_nSector != -1)
        UnlinkFromCell();
}

int CKelvarInstance::Init()
{
    // A linked instance leaves its sector's list first: cleared while still in it, the list would keep
    // it, cut off the instances after it, and the next link would put it in a second time (a loop).
    if (m_nSector != -1)
        UnlinkFromCell();
    m_nFloorZone = -1;
    m_nSector = -1;
    m_nQueryStamp = ~0u;
    m_pNextInSector = nullptr;
    m_nReserved = 0;
    return 0;
}

void CKelvarInstance::LinkToCell(const SVec3* pPoint)
{
    if (m_nSector != -1 || !g_pKelvarWorld)
        return;
    g_pKelvarWorld->LinkInstance(this, pPoint);
}

int CKelvarInstance::UnlinkFromCell()
{
    if (m_nSector == -1)
        return -1;
    if (g_pKelvarWorld)
        g_pKelvarWorld->UnlinkInstance(this);
    m_pNextInSector = nullptr;
    m_nFloorZone = -1;
    m_nSector = -1;
    return 0;
}

void CKelvarInstance::Relink(const SVec3* pPoint)
{
    if (m_nSector != -1)
        UnlinkFromCell();
    LinkToCell(pPoint);
}
