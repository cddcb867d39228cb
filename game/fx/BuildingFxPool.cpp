/*
 * Hands out fire emitters by slot index. The busy flag decides whether an index is live: Take sets
 * it, Release clears it, and PlaceAndUpdate and GetEmitter ignore an index whose flag is off.
 */
#include "game/fx/BuildingFxPool.h"

#include <cstring>

int32_t CBuildingFxPool::Take(int32_t nType)
{
    if (nType != kTypeBarrelFire)
        return -1;
    for (int32_t i = 0; i < kCapacity; ++i)
        if (!m_abBusy[i])
        {
            m_abBusy[i] = true;
            // A reused slot still holds the state of its last fire, so it is reset before the
            // index goes out.
            m_aEmitters[i] = SFxFireEmitter{};
            return i;
        }
    return -1;
}

void CBuildingFxPool::Release(int32_t nEmitter)
{
    // Only the flag changes; the emitter keeps its data until Take picks the slot again.
    if (nEmitter >= 0 && nEmitter < kCapacity)
        m_abBusy[nEmitter] = false;
}

void CBuildingFxPool::PlaceAndUpdate(int32_t nEmitter, const float* pPosition3)
{
    if (nEmitter < 0 || nEmitter >= kCapacity || !m_abBusy[nEmitter] || !pPosition3)
        return;
    std::memcpy(m_aEmitters[nEmitter].m_vPosition, pPosition3, sizeof(m_aEmitters[nEmitter].m_vPosition));
    m_aEmitters[nEmitter].Update();
}

int32_t CBuildingFxPool::GetBusyCount() const
{
    int32_t n = 0;
    for (bool b : m_abBusy)
        n += b ? 1 : 0;
    return n;
}

const SFxFireEmitter* CBuildingFxPool::GetEmitter(int32_t nEmitter) const
{
    return nEmitter >= 0 && nEmitter < kCapacity && m_abBusy[nEmitter] ? &m_aEmitters[nEmitter] : nullptr;
}

void CBuildingFxPool::Install()
{
    static CBuildingFxPool s_Pool; // lives as long as the process
    SetBuildingFxPool(&s_Pool);
}
