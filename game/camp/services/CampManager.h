#pragma once
// The camp manager: one per game session, made with the session on every level load and in every level
// kind (CCampManager::InstallInSession puts Create and Destroy among the session's service hooks). It owns
// the camp entity (CGameEntity_CampManager, game/camp/services/CampEntity.h), the root of the camp save: SaveXML and
// LoadXML hand the save document to the camp entity's components. It keeps the list of entities whose state
// travels in the camp save, which the entity layer reads as the camp's restored entities, the unique
// buildings standing in the camp, and the camp's buildings as placed; it also makes the camp's debug
// objects (a land mine, the spawner's wave events, a hit on every building).
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/entities/session/SessionPlayers.h"

class CGameEntity;
class CGameEntity_CampManager;
namespace tinyxml2
{
class XMLDocument;
}

class CCampManager : public ICampEntities
{
public:
    static constexpr int32_t kMessageArmMine = 197;
    static constexpr int32_t kMaxHitBuildings = 4096;
    static constexpr int16_t kDebugWave = 0; // the wave the debug key sends at each building

    static constexpr int32_t kRoleHost = 0;
    static constexpr int32_t kMaxUniqueBuildings = 10;

    // Makes the camp entity, puts it in the level's pool and takes it back out (numbered like every entity
    // taken during a load); outside the camp, or for the host of a new camp, the camp inventory counts as
    // synchronised at once (message 83).
    CCampManager();
    ~CCampManager() override;
    CCampManager(const CCampManager&) = delete;
    CCampManager& operator=(const CCampManager&) = delete;

    // The camp of the running session; null when there is none.
    static CCampManager* Get();
    static void Create();
    static void Destroy();
    // Create and Destroy become the game session's service hooks (start-up); Uninstall takes them out.
    static void InstallInSession();
    static void UninstallFromSession();
    // The screens a building shows when a player uses it (installed by the shell); returns the previous.
    using BuildingScreensHook = void (*)(CGameEntity& building, int32_t nUser); // nUser: network id, -1 unnamed
    static BuildingScreensHook SetBuildingScreensHook(BuildingScreensHook pfnHook);
    // Each frame while a building's screens are open: its life now and the frame before; false once they
    // are closed. Installed by the shell; returns the previous.
    using BuildingScreensRefreshHook = bool (*)(CGameEntity& building, float fLife, float fLastLife);
    static BuildingScreensRefreshHook SetBuildingScreensRefreshHook(BuildingScreensRefreshHook pfnHook);

    CGameEntity_CampManager* GetCampManagerEntity() const { return m_pCampEntity; }
    // The network id of the camp's entity: negative until the entity has one. A test without an entity
    // layer may name one.
    int32_t GetCampEntityNetworkId() const;
    void SetCampEntityNetworkId(int32_t nId) { m_nCampEntityNetworkId = nId; }

    // The unique buildings standing in the camp (hashed definition ids, at most 10; a full list or an id
    // already listed is not added).
    void AddUniqueBuilding(uint32_t nId);
    bool HasUniqueBuilding(uint32_t nId) const;
    void RemoveUniqueBuilding(uint32_t nId);
    int32_t GetUniqueBuildingCount() const { return m_nUniqueBuildings; }

    // The camp's crafting screen for a player at the camp's workbench (through the session's shell).
    void OpenCampCraftMenu(CGameEntity* pPlayer);

    // One step of the camp (main thread, from the game update).
    void Update(float fFrameTime);
    // A player entered the session: at the camp's next step the host of a camp session broadcasts the camp's
    // level again (message 128), so the newcomer holds it and a session opened after the camp's load carries
    // it.
    void RequestLevelBroadcast() { m_bLevelBroadcastDue = true; }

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

    // What the entity layer reads of the camp: its entity and the saved entities.
    CGameEntity* GetCampEntity() const override;
    int32_t GetRestoredCount() const override { return m_nSavedEntities; }
    int32_t GetRestoredId(int32_t nIndex) const override { return GetSavedEntityId(nIndex); }

    // The camp save: gameplay message 130 (131 to load) with {document, no parent} to the camp entity,
    // whose components write (read) their elements. Saving then sets the camp level from message 125 (and
    // in the camp the profile level too); loading sends message 128, after which the host broadcasts the
    // level. In the camp level (kind 1) the mines follow (SaveMines, LoadMines in game/camp/thrown/Mine.h).
    void SaveXML(tinyxml2::XMLDocument& document);
    void LoadXML(tinyxml2::XMLDocument& document);

    // Takes a land mine (entity type 2015) from the pool and sends it message 197 (20 bytes: position,
    // mine item, explosive boost); null (logged) when the pool has none free.
    CGameEntity* CreateLandMine(const SVec3& vPosition);
    // Sends the spawner (type 2009) event 329 for each camp building (type 2010) of the building loader's
    // list: the first wave aimed at that building; returns how many events went.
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
    CGameEntity_CampManager* m_pCampEntity = nullptr;
    bool m_bOwnsCampEntity = false; // made without a level pool: the manager destroys it
    bool m_bLevelBroadcastDue = false;
    uint32_t m_anUniqueBuildings[kMaxUniqueBuildings] = {};
    int32_t m_nUniqueBuildings = 0;
    CGameEntity* m_apSavedEntities[kMaxSavedEntities] = {};
    int32_t m_nSavedEntities = 0;
};
