#pragma once
// The raid loader's services of a test shell: what a test does not answer itself finds no NPC types, groups
// or waves, places and sets nothing, and keeps no container slots.
#include "game/levels/level/RaidLoader.h"

class CRaidLoaderServicesBase : public IRaidLoaderServices
{
public:
    int32_t FindNpcEntityType(const char*) override { return -1; }
    int32_t FindNpcGroupIndex(const char*) override { return -1; }
    int32_t FindNpcWaveIndex(const char*) override { return -1; }
    void SpawnNpcGroup(const SRaidNpcGroup&) override {}
    void StartAutoSpawn(int32_t /*nWave*/, float /*fFirst*/, float /*fMinInterval*/, float /*fMaxInterval*/) override {}
    void SetDayTime(int32_t /*nHoursMinutes*/, bool /*bCycling*/, float /*fSpeed*/) override {}
    void SetWeather(int32_t /*nType*/, bool /*bDynamic*/) override {}
    void SetFog(float /*fOpacity*/, float /*fAltitude*/, float /*fHeight*/, int32_t /*nColour*/) override {}
    int32_t ChooseDefaultSoundEnvironment(const char* /*pAssetsFile*/) override { return -1; }
    bool SetWaterLevel(int32_t /*nIndex*/, float /*fHeight*/) override { return true; }
    void PlaceContainer(CGameEntity*, const SVec3& /*vAt*/, const float* /*pRotation9*/, int32_t /*nSearchObject*/) override {}
    void PlaceWorldItem(CGameEntity*, int32_t /*nItemId*/, int32_t /*nCount*/, const SVec3& /*vAt*/, const float* /*pRotation9*/, int32_t /*nContainerId*/, int32_t /*nContainerSlot*/) override { }
    void BeginRaid() override {}
    void LayGroundObject(int32_t /*nDefinition*/, int32_t /*nCount*/, const SVec3& /*vAt*/, float /*fAngle*/) override {}
    int32_t GetContainerSlots(CGameEntity*, SContainerSlot** ppSlots) override { *ppSlots = nullptr; return 0; }
};
