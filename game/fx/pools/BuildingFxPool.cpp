/*
 * Lends barrel fires to buildings as emitter numbers. Each number indexes a pair of slot and pool
 * generation, and GetFire turns it back into a fire only while that generation is current. The
 * other methods go through GetFire, so entries from a freed pool count as unused.
 */
#include "game/fx/pools/BuildingFxPool.h"

CBuildingFxPool::CBuildingFxPool()
{
    // Slot 0 is a valid slot, so unused entries need -1.
    for (int32_t& n : m_anSlots)
        n = -1;
}

int32_t CBuildingFxPool::Take(int32_t nType)
{
    if (nType != kTypeBarrelFire)
        return -1;
    for (int32_t i = 0; i < kCapacity; ++i)
        if (!GetFire(i))
        {
            CFX_BarrelFire* pFire = AcquireFireBarrel(0);
            m_anSlots[i] = GetFireBarrelSlot(pFire);
            m_anGenerations[i] = GetFireBarrelPoolGeneration();
            // A negative slot means no fire was lent, and the entry stays free for the next
            // request.
            return m_anSlots[i] >= 0 ? i : -1;
        }
    return -1;
}

void CBuildingFxPool::Release(int32_t nEmitter)
{
    // A fire whose pool is gone is not handed back; only the entry is cleared.
    if (CFX_BarrelFire* pFire = GetFire(nEmitter))
        ReleaseFireBarrel(pFire);
    if (nEmitter >= 0 && nEmitter < kCapacity)
        m_anSlots[nEmitter] = -1;
}

void CBuildingFxPool::PlaceAndUpdate(int32_t nEmitter, const float* pPosition3)
{
    CFX_BarrelFire* pFire = pPosition3 ? GetFire(nEmitter) : nullptr;
    if (!pFire)
        return;
    pFire->SetPosition(SVec3(pPosition3[0], pPosition3[1], pPosition3[2]));
    pFire->Update(0.0f);
}

int32_t CBuildingFxPool::GetBusyCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < kCapacity; ++i)
        n += GetFire(i) ? 1 : 0;
    return n;
}

CFX_BarrelFire* CBuildingFxPool::GetFire(int32_t nEmitter) const
{
    if (nEmitter < 0 || nEmitter >= kCapacity || m_anSlots[nEmitter] < 0 ||
        m_anGenerations[nEmitter] != GetFireBarrelPoolGeneration())
        return nullptr;
    return GetFireBarrel(m_anSlots[nEmitter]);
}

void CBuildingFxPool::Install()
{
    static CBuildingFxPool s_Pool; // lives as long as the process
    SetBuildingFxPool(&s_Pool);
}
