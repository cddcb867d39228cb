// What the raid loader (game/levels/level/RaidLoader.h) asks of the subsystems above the levels: the NPC
// descriptions' types, groups (generated and made) and waves, the default sound environment by the level's assets list, the day
// clock, the automatic waves, the weather, the fog layer, the water levels, the placing of containers, their item
// slots and the world items, and the objects lying on the ground, which the level's start lays.
#include "app/MainGame.h"
#include "app/level/AmbientSounds.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/MathConstants.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/services/WaveSpawner.h"
#include "game/camp/containers/WorldItem.h"
#include "game/camp/world/WorldEntityKinds.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/FxFogLayer.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/RaidLoader.h"
#include "game/levels/level/GameLevel.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/groups/NpcGroupSpawn.h"

#include <cmath>
#include <vector>

namespace
{
// The objects the raid names on the level's ground, laid at the level's start (the world item manager is made
// after the raid is read). Main thread.
struct SPendingGroundObject
{
    int32_t nDefinition;
    int32_t nCount;
    SVec3 vAt;
    float fAngle;
};
// Filled by LayGroundObject while a raid is read, and emptied either by BeginRaid or by
// LayRaidGroundObjects, which takes the whole list at once.
std::vector<SPendingGroundObject> s_aPendingGroundObjects;

class CRaidLoaderServices : public IRaidLoaderServices
{
public:
    // An NPC's entity type is its description index plus 1000, so index 7 gives 1007. A missing
    // table and an unknown name both give -1, tested before the offset is added so that a failure
    // can't come out as 999.
    int32_t FindNpcEntityType(const char* pName) override
    {
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        const int32_t nIndex = pTable ? pTable->FindNpcDescriptionIndex(NpcNameId(pName)) : -1;
        return nIndex < 0 ? -1 : 1000 + nIndex;
    }
    int32_t FindNpcGroupIndex(const char* pName) override
    {
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        return pTable ? pTable->FindGroupIndexByName(pName) : -1;
    }
    int32_t FindNpcWaveIndex(const char* pName) override
    {
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        return pTable ? pTable->FindWaveIndexByName(pName) : -1;
    }
    void SpawnNpcGroup(const SRaidNpcGroup& group) override
    {
        // Without a level in play the generator gets a null map and a null block grid. It works
        // out the groups and is handed this object's own spawner to make them with.
        CNpcGroupGenerator::Get().GenerateNpcGroups(group, g_pGameLevel ? g_pGameLevel->GetMap() : nullptr,
                                                    g_pGameLevel ? g_pGameLevel->GetBlockGrid() : nullptr,
                                                    &m_GroupSpawner);
    }
    void StartAutoSpawn(int32_t nWave, float fFirst, float fMinInterval, float fMaxInterval) override
    {
        CGameEntity_WaveSpawner* pSpawner = CGameEntity_WaveSpawner::Get();
        // A negative wave is what FindNpcWaveIndex gives without a table, so a failed lookup can
        // be passed straight in and ends here. When both the spawner and the wave are missing, the
        // log names the spawner.
        if (!pSpawner || nWave < 0)
        {
            LogPrintf("Raid: automatic wave %d not started (%s)\n", nWave, pSpawner ? "unknown wave" : "no wave spawner");
            return;
        }
        // The settings travel as the raw bytes of this struct together with their size, so the
        // field order here has to follow the declaration of SConfigure.
        CGameComponent_AutoWaves::SConfigure configure{nWave, fFirst, fMinInterval, fMaxInterval};
        pSpawner->SendGameplayMessage(CGameComponent_AutoWaves::kMessageConfigure, &configure, int32_t(sizeof(configure)));
    }
    void SetDayTime(int32_t nHoursMinutes, bool bCycling, float fSpeed) override
    {
        // The time is one decimal number, hours times 100 plus minutes: 1430 splits into 14 and
        // 30, and 905 prints as 09:05.
        LogPrintf("Raid: day time %02d:%02d, %s, speed x%.2f\n", nHoursMinutes / 100, nHoursMinutes % 100,
                  bCycling ? "cycling" : "stopped", static_cast<double>(fSpeed));
        if (CDayNightCycle* pCycle = CDayNightCycle::Get())
        {
            pCycle->SetStartHourHHMM(nHoursMinutes);
            pCycle->m_bRunning = bCycling;
            // An infinite or NaN speed becomes 1. Zero and negative speeds are finite and pass
            // through unchanged.
            pCycle->m_fSpeed = std::isfinite(fSpeed) ? fSpeed : 1.0f;
        }
        else
            LogPrintf("Raid: no level clock, the day time is not kept\n");
    }
    void SetWeather(int32_t nType, bool bDynamic) override
    {
        LogPrintf("Raid: weather %d%s\n", nType, bDynamic ? ", dynamic" : "");
        if (CFX_Meteo* pMeteo = CFX_Meteo::Get())
            pMeteo->SetInitialWeather(nType, bDynamic);
        else
            LogPrintf("Raid: no level weather, the weather is not kept\n");
    }
    void SetFog(float fOpacity, float fAltitude, float fHeight, int32_t nColour) override
    {
        LogPrintf("Raid: fog %.0f%% from %.0f, %.0f high, colour %d\n", static_cast<double>(fOpacity),
                  static_cast<double>(fAltitude), static_cast<double>(fHeight), nColour);
        if (SFogLayer* pFog = SFogLayer::Get())
            SFogLayer::Set(pFog, fOpacity, fAltitude, fHeight, nColour);
        else
            LogPrintf("Raid: no level fog layer, the fog is not kept\n");
    }
    int32_t ChooseDefaultSoundEnvironment(const char* pAssetsFile) override
    {
        const char* pName = SoundEnvironmentOfAssets(pAssetsFile);
        const CGameDataXML* pData = CGameDataXML::Get();
        // -1 stands for no default: either the assets list has no environment name or the game
        // data isn't there to look it up.
        return pName && pData ? pData->FindSoundEnvironmentIndex(pName) : -1;
    }
    bool SetWaterLevel(int32_t nIndex, float fHeight) override { return SetWaterLevelOfClass(nIndex, fHeight); }
    void PlaceContainer(CGameEntity* pEntity, const SVec3& vAt, const float* pRotation9, int32_t nSearchObject) override
    {
        // An entity without a container component is left as it is, with no log line.
        if (CGameComponent_ItemsContainer* pContainer = CGameComponent_ItemsContainer::Of(pEntity))
            pContainer->Place(vAt, pRotation9, nSearchObject);
    }
    void PlaceWorldItem(CGameEntity* pEntity, int32_t nItemId, int32_t nCount, const SVec3& vAt, const float* pRotation9,
                        int32_t nContainerId, int32_t nContainerSlot) override
    {
        CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(pEntity);
        if (!pItem)
            return;
        const float afAt[3] = {vAt.x, vAt.y, vAt.z};
        pItem->SetItemId(nItemId);
        pItem->SetCount(nCount);
        pItem->SetPosition(afAt);
        pItem->SetRotationFromMatrix(pRotation9);
        pItem->SetContainerSlot(nContainerId, nContainerSlot);
        // Refreshed last, so that it sees the new id, count, place and container slot together
        // instead of a mix of old and new values.
        pItem->RefreshState();
    }
    // Drops what an earlier raid queued but never laid, which would otherwise turn up on the next
    // raid's ground.
    void BeginRaid() override { s_aPendingGroundObjects.clear(); }
    void LayGroundObject(int32_t nDefinition, int32_t nCount, const SVec3& vAt, float fAngle) override
    {
        s_aPendingGroundObjects.push_back({nDefinition, nCount, vAt, fAngle});
    }
    // The slot pointer is written in both cases, null with a count of 0 when the entity is no
    // container, so a caller can loop over the count without a further test.
    int32_t GetContainerSlots(CGameEntity* pEntity, SContainerSlot** ppSlots) override
    {
        CGameComponent_ItemsContainer* pContainer = CGameComponent_ItemsContainer::Of(pEntity);
        *ppSlots = pContainer ? pContainer->GetSlots() : nullptr;
        return pContainer ? pContainer->GetSlotCount() : 0;
    }

private:
    // Kept as a member because the generator receives its address; it lives as long as the
    // installed services object.
    CNpcGroupSpawner m_GroupSpawner;
};
} // namespace

void InstallRaidLoaderServices()
{
    // Built at the first call and kept until the process exits, so the registered pointer stays
    // valid. Installing again registers the same object.
    static CRaidLoaderServices s_Services;
    SetRaidLoaderServices(&s_Services);
}

// Returns how many objects were accepted. Call it once the world item manager exists: the queue is
// emptied whatever the outcome, so a call made too early loses the objects and a second call lays
// nothing.
int32_t LayRaidGroundObjects()
{
    std::vector<SPendingGroundObject> objects;
    // Swapped out ahead of the early returns, so a peer that isn't the host also discards its
    // queue.
    objects.swap(s_aPendingGroundObjects);
    CWorldItemManager* pItems = CWorldItemManager::Get();
    if (objects.empty() || !CNetworkInstance::IsHostPeerOrOffline())
        return 0; // the host's objects reach every peer
    if (!pItems)
    {
        LogPrintf("Raid: no world items here, %d ground object(s) not laid\n", static_cast<int>(objects.size()));
        return 0;
    }
    int32_t nLaid = 0;
    for (const SPendingGroundObject& object : objects)
    {
        SWorldItemEvent event;
        event.nDefinition = object.nDefinition;
        event.nCount = object.nCount;
        event.aPosition[0] = object.vAt.x, event.aPosition[1] = object.vAt.y, event.aPosition[2] = object.vAt.z;
        event.nShown = 1;
        event.nEffect = 1;
        // Lying flat at its angle about the vertical, drawn a little above the point as every ground object.
        event.nCustomTransform = 1;
        // The angle is in degrees, and a quaternion takes half of it. A turn of 90 degrees gives a
        // half angle of 45, hence about (0, 0.707, 0, 0.707) in x, y, z, w order.
        const float fHalf = object.fAngle * kDegreesToRadians * 0.5f;
        event.aOrientation[0] = 0.0f, event.aOrientation[1] = std::sin(fHalf);
        event.aOrientation[2] = 0.0f, event.aOrientation[3] = std::cos(fHalf);
        // Only the display position is raised; aPosition keeps the exact point the raid named.
        event.aDisplayPosition[0] = object.vAt.x;
        event.aDisplayPosition[1] = object.vAt.y + CWorldItemManager::kDisplayRaise;
        event.aDisplayPosition[2] = object.vAt.z;
        // A refused object is logged and skipped while the rest are still tried, so the result can
        // be lower than the number queued.
        if (pItems->RequestAdd(event))
            ++nLaid;
        else
            LogPrintf("Raid: ground object %d could not be laid\n", object.nDefinition);
    }
    LogPrintf("Raid: %d ground object(s) laid\n", nLaid);
    return nLaid;
}
