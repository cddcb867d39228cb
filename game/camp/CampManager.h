#pragma once
// The camp manager: the camp's step of the game update, the entity messages of the camp's objects (the
// land mine's placement, the spawner's wave event) and the list of entities whose state travels in the
// camp save, which the entity layer reads as the camp's restored entities while the manager exists. The
// camp's buildings and attacks come with their own module; until then the manager counts what it was
// asked.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/entities/session/SessionPlayers.h"

class CGameEntity;
namespace tinyxml2
{
class XMLDocument;
}

class CCampManager : public ICampEntities
{
public:
    static constexpr int32_t kLandMineType = 2015;   // takes message 197 (position)
    static constexpr int32_t kMessageArmMine = 197;
    static constexpr int32_t kSpawnerType = 2009;    // takes event 329 for its wave entities
    static constexpr int32_t kWaveEntityType = 2010;

    // The camp of the running level; null when the level has none.
    static CCampManager* Get();
    static void Create();
    static void Destroy();

    // The network id of the camp's entity: negative until the entity has one.
    int32_t GetCampEntityNetworkId() const { return m_nCampEntityNetworkId; }
    void SetCampEntityNetworkId(int32_t nId) { m_nCampEntityNetworkId = nId; }

    // One step of the camp (main thread, from the game update).
    void Update(float fFrameTime);

    // A building of the camp as placed in the level: its entity type, whether its definition marks it
    // as the players' spawn point, whether it is loaded, its position, its definition's id (the hash of
    // its id text, 0 unknown) and its yaw.
    struct SBuilding
    {
        int32_t nEntityType = 0;
        bool bSpawnPoint = false;
        bool bLoaded = true;
        SVec3 vPosition;
        uint32_t nBuildingId = 0;
        float fYaw = 0.0f;
    };
    static constexpr int32_t kMaxBuildings = 256;

    // Adds a building; false with a log line when the camp is full.
    bool AddBuilding(const SBuilding& building);
    void ClearBuildings() { m_nBuildingCount = 0; }
    int32_t GetBuildingCount() const { return m_nBuildingCount; }
    const SBuilding* GetBuilding(int32_t nIndex) const
    {
        return nIndex >= 0 && nIndex < m_nBuildingCount ? &m_aBuildings[nIndex] : nullptr;
    }
    // Whether a building of that definition is already listed.
    bool IsBuildingListed(uint32_t nBuildingId) const;

    // The camp entity's state, as it answers message 182: 2 while the camp is under attack.
    static constexpr int32_t kMessageCampState = 182;
    static constexpr int32_t kCampUnderAttack = 2;
    int32_t GetCampState() const { return m_nCampState; }
    void SetCampState(int32_t nState) { m_nCampState = nState; }

    // The world instance id of the barricade that placement requests (player event 217) move; -1 none.
    int32_t GetPlacementAnchor() const { return m_nPlacementAnchor; }
    void SetPlacementAnchor(int32_t nInstanceId) { m_nPlacementAnchor = nInstanceId; }

    // The entities of the camp save (their CGameComponent_SaveBaseStatus registers them). Register
    // appends one when fewer than kMaxSavedEntities are held and returns its index (-1, logged, when
    // full); Unregister removes every entry with that network id; Forget every entry of that entity.
    static constexpr int32_t kMaxSavedEntities = 4096;
    int32_t RegisterSavedEntity(CGameEntity* pEntity);
    void UnregisterSavedEntity(int32_t nNetworkId);
    void ForgetSavedEntity(const CGameEntity* pEntity);
    int32_t GetSavedEntityCount() const { return m_nSavedEntities; }
    // The entry's network id; -1 outside 0..count-1.
    int32_t GetSavedEntityId(int32_t nIndex) const;

    // What the entity layer reads of the camp: no camp entity yet; the saved entities.
    CGameEntity* GetCampEntity() const override { return nullptr; }
    int32_t GetRestoredCount() const override { return m_nSavedEntities; }
    int32_t GetRestoredId(int32_t nIndex) const override { return GetSavedEntityId(nIndex); }

    // The camp save: gameplay message 130 (131 to load) with {document, no parent} to the camp entity,
    // whose components write (read) their elements; in the camp level (kind 1) the mines follow
    // (SaveMines, LoadMines in game/camp/Mine.h).
    static constexpr int32_t kMessageSaveXml = 130;
    static constexpr int32_t kMessageLoadXml = 131;
    void SaveXML(tinyxml2::XMLDocument& document);
    void LoadXML(tinyxml2::XMLDocument& document);

    // Takes a land mine (entity type 2015) from the pool and sends it message 197 (20 bytes: position,
    // mine item, explosive boost); null (logged) when the pool has none free.
    CGameEntity* CreateLandMine(const SVec3& vPosition);
    // Sends the spawner (type 2009) event 329 for each wave entity (type 2010) with its wave value;
    // returns how many events went.
    int32_t SendWaveEvents();
    // Every building (up to 4096) reports its first value (draw message 25) and takes a hit of that
    // fraction of it; returns how many buildings were hit.
    int32_t HitBuildings(float fFraction);
    // The traps information display (process-wide switch).
    static void SetTrapsInfoEnabled(bool bOn) { s_bTrapsInfo = bOn; }
    static bool IsTrapsInfoEnabled() { return s_bTrapsInfo; }

    int32_t m_nUpdates = 0;
    float m_fLastFrameTime = 0.0f;  // seconds
    int32_t m_nLandMines = 0;
    SVec3 m_vLastLandMine;
    int32_t m_nWaveEventCalls = 0;
    int32_t m_nBuildingHitCalls = 0;
    float m_fLastHitFraction = 0.0f;

private:
    static inline bool s_bTrapsInfo = false; // main thread
    SBuilding m_aBuildings[kMaxBuildings] = {};
    int32_t m_nBuildingCount = 0;
    int32_t m_nCampEntityNetworkId = -1;
    int32_t m_nCampState = 0;
    int32_t m_nPlacementAnchor = -1;
    CGameEntity* m_apSavedEntities[kMaxSavedEntities] = {};
    int32_t m_nSavedEntities = 0;
};
