/*
 * Owns the single camp manager and its list of buildings, which fills a fixed array from the front
 * and is scanned up to its count. Get returns null before Create and after Destroy, and Destroy
 * invalidates pointers obtained earlier.
 */
#include "game/camp/CampManager.h"

#include "engine/foundation/debug/Log.h"

#include <memory>

namespace
{
std::unique_ptr<CCampManager> s_pCamp; // main thread
} // namespace

CCampManager* CCampManager::Get()
{
    return s_pCamp.get();
}

void CCampManager::Create()
{
    // A repeated call keeps the existing manager with its buildings and counters.
    if (!s_pCamp)
        s_pCamp = std::make_unique<CCampManager>();
}

void CCampManager::Destroy()
{
    s_pCamp.reset();
}

void CCampManager::Update(float fFrameTime)
{
    ++m_nUpdates;
    m_fLastFrameTime = fFrameTime;
}

bool CCampManager::AddBuilding(const SBuilding& building)
{
    if (m_nBuildingCount >= kMaxBuildings)
    {
        LogPrintf("Camp: no room for a building of type %d\n", building.nEntityType);
        return false;
    }
    m_aBuildings[m_nBuildingCount++] = building;
    return true;
}

bool CCampManager::FindSpawnBuilding(int32_t nEntityType, SVec3* pOut)
{
    ++m_nSpawnBuildingQueries;
    for (int32_t i = 0; i < m_nBuildingCount; ++i)
    {
        const SBuilding& building = m_aBuildings[i];
        // The first match in the order of adding wins, and buildings that are not loaded are
        // passed over. Without a match pOut stays untouched.
        if (building.nEntityType == nEntityType && building.bSpawnPoint && building.bLoaded)
        {
            if (pOut)
                *pOut = building.vPosition;
            return true;
        }
    }
    return false;
}

void CCampManager::CreateLandMine(const SVec3& vPosition)
{
    ++m_nLandMines;
    m_vLastLandMine = vPosition;
    LogPrintf("Land mine (type %d) at %.1f %.1f %.1f\n", kLandMineType, vPosition.x, vPosition.y, vPosition.z);
}

int32_t CCampManager::SendWaveEvents()
{
    ++m_nWaveEventCalls;
    int32_t sent = 0;
    // Counts by entity type alone: listed types 2010, 2009, 2010 give 2.
    for (int32_t i = 0; i < m_nBuildingCount; ++i)
        if (m_aBuildings[i].nEntityType == kWaveEntityType)
            ++sent;
    return sent;
}

int32_t CCampManager::HitBuildings(float fFraction)
{
    ++m_nBuildingHitCalls;
    m_fLastHitFraction = fFraction;
    return m_nBuildingCount;
}
