#pragma once
// The camp manager: the camp's step of the game update, and the entity messages of the camp's objects
// (the land mine's placement, the spawner's wave event). The camp's buildings and attacks come with their
// own module; until then the manager counts what it was asked.
#include <cstdint>

#include "engine/scene/SceneVector.h"

class CCampManager
{
public:
    static constexpr int32_t kLandMineType = 2015;   // takes message 197 (position)
    static constexpr int32_t kSpawnerType = 2009;    // takes event 329 for its wave entities
    static constexpr int32_t kWaveEntityType = 2010;

    // The camp of the running level; null when the level has none.
    static CCampManager* Get();
    static void Create();
    static void Destroy();

    // One step of the camp (main thread, from the game update).
    void Update(float fFrameTime);

    // A building of the camp as placed in the level: its entity type, whether its definition marks it
    // as the players' spawn point, whether it is loaded, and its position.
    struct SBuilding
    {
        int32_t nEntityType = 0;
        bool bSpawnPoint = false;
        bool bLoaded = true;
        SVec3 vPosition;
    };
    static constexpr int32_t kMaxBuildings = 256;

    // Adds a building; false with a log line when the camp is full.
    bool AddBuilding(const SBuilding& building);
    void ClearBuildings() { m_nBuildingCount = 0; }
    int32_t GetBuildingCount() const { return m_nBuildingCount; }
    // Position of the first loaded building of that entity type whose definition is a spawn point;
    // false when there is none.
    bool FindSpawnBuilding(int32_t nEntityType, SVec3* pOut);

    int32_t m_nUpdates = 0;
    float m_fLastFrameTime = 0.0f;  // seconds
    int32_t m_nSpawnBuildingQueries = 0;

private:
    SBuilding m_aBuildings[kMaxBuildings] = {};
    int32_t m_nBuildingCount = 0;
};
