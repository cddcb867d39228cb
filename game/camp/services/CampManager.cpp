#include "game/camp/services/CampManager.h"

#include "game/camp/world/BuildingAttachments.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/fx/trails/FxSpitDrops.h"
#include "game/camp/containers/CraftMultiChest.h"
#include "game/entities/buildings/BuildingPresentation.h"

#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEntity.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/camp/thrown/Mine.h"
#include "game/camp/world/WorldEntityKinds.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/data/quests/Conditions.h"
#include "net/object/NetworkLayer.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/hits/HitInfo.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/entities/network/EventRecord.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "online/account/LevelKinds.h"
#include "game/npc/character/GroupId.h"
#include "net/session/NetworkSessions.h"
#include <recastnavigation/DetourStatus.h>
#include <cstring>
#include <vector>

#include <memory>
#include <new>

namespace
{
std::unique_ptr<CCampManager> s_pCamp;     // main thread
ICampEntities* s_pPreviousCamp = nullptr;  // what the entity layer read before the manager
std::unique_ptr<CCraftMultiChestManager> s_pCampMultiChest; // made right after the camp manager; main thread
} // namespace

CCampManager* CCampManager::Get()
{
    return s_pCamp.get();
}

CCampManager::CCampManager()
{
    m_pCampEntity = new (std::nothrow) CGameEntity_CampManager;
    if (!m_pCampEntity)
    {
        LogPrintf("Camp: the camp entity cannot be made\n");
        return;
    }
    CEntityPool* pPool = CEntityPool::Get();
    if (pPool && pPool->AddEntity(m_pCampEntity) >= 0)
    {
        if (pPool->TakeEntity(kEntityTypeCampManager) != m_pCampEntity)
            LogPrintf("Camp: the camp entity could not be taken from the pool\n");
    }
    else
    {
        // No level pool (a tool or a test): the entity is ready here and the manager destroys it.
        m_bOwnsCampEntity = true;
        m_pCampEntity->Reset();
    }
    const bool bNewCampHost = Network::CNetworkSessions::Get().LocalPlayerHasRole(kRoleHost) &&
                              CGameSession::GetShell().IsNewCamp();
    if (MainGameGetLevelKind() != e_LevelKind_Camp || bNewCampHost)
        m_pCampEntity->SendGameplayMessage(e_MsgInventorySetSynchronised, nullptr, 0);
    CGameComponent_GlobalLevel::SLevelQuery level;
    m_pCampEntity->SendGameplayMessage(CGameComponent_GlobalLevel::kMessageQueryLevel, &level, int32_t(sizeof(level)));
    LogPrintf("Camp: camp entity %d (type %d) made, camp level %d, crafting station \"%s\"\n",
              m_pCampEntity->GetNetworkId(), kEntityTypeCampManager, level.nLevel,
              CGameEntity_CampManager::kStationName);
}

CCampManager::~CCampManager()
{
    if (m_bOwnsCampEntity && m_pCampEntity)
    {
        m_pCampEntity->LeaveRegistry();
        delete m_pCampEntity;
    }
    m_pCampEntity = nullptr;
}

namespace
{
CCampManager::BuildingScreensHook s_pfnBuildingScreens = nullptr;               // main thread
CCampManager::BuildingScreensRefreshHook s_pfnBuildingScreensRefresh = nullptr; // main thread
bool s_bBuildingScreensOpen = false; // main thread: the answer of the last opening or refresh

// The level's navigation, null outside a level or before it has one.
CNavMeshManager* LevelNavigation()
{
    CBlockGrid* pGrid = g_pGameLevel ? g_pGameLevel->GetBlockGrid() : nullptr;
    return pGrid && pGrid->GetNavMeshManager().HasNavigation() ? &pGrid->GetNavMeshManager() : nullptr;
}

// 279 to a bone NPC's owner: the point its talk component places it at.
struct SBoneNpcPlace
{
    static constexpr int32_t kBytes = 12;
    float afPoint[3] = {};
    void Write(std::vector<uint8_t>& out) const
    {
        for (float f : afPoint)
            NetworkRecord::Put(out, f);
    }
};

// The buildings' unique list is the camp's; a building's use opens the screens the shell installed.
class CCampBuildingPresentationServices : public IBuildingPresentationServices
{
public:
    void OpenInteractionMenu(CGameEntity& building, int32_t nUser, bool bFirst, float fLife, float fLastLife) override
    {
        if (bFirst)
        {
            s_bBuildingScreensOpen = s_pfnBuildingScreens != nullptr;
            if (s_pfnBuildingScreens)
                s_pfnBuildingScreens(building, nUser);
            return;
        }
        s_bBuildingScreensOpen = s_pfnBuildingScreensRefresh && s_pfnBuildingScreensRefresh(building, fLife, fLastLife);
    }
    bool IsInteractionMenuOpen() const override { return s_bBuildingScreensOpen; }
    // A locally owned player character of the session holds the quest as started (a positive quest state).
    bool IsQuestStartedLocally(int32_t nQuestId) const override
    {
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        const IConditionWorld* pWorld = GetConditionWorld();
        for (int32_t i = 0; pPlayers && pWorld && i < pPlayers->GetPlayerCount(); ++i)
            if (const CPersonnage* pPlayer = pPlayers->AsPlayer(pPlayers->GetPlayer(i));
                pPlayer && pPlayers->IsLocalCharacter(pPlayer) && pWorld->GetQuestState(pPlayer, uint32_t(nQuestId)) >= 1)
                return true;
        return false;
    }
    // Nothing: a camp building's bones are found on the mesh it shows; one that shows no mesh has no bones.
    bool FindBonePosition(CGameEntity&, uint32_t, float*) const override { return false; }
    void AddUniqueBuilding(uint32_t nBuildingId) override
    {
        if (CCampManager* pCamp = CCampManager::Get())
            pCamp->AddUniqueBuilding(nBuildingId);
    }
    void RemoveUniqueBuilding(uint32_t nBuildingId) override
    {
        if (CCampManager* pCamp = CCampManager::Get())
            pCamp->RemoveUniqueBuilding(nBuildingId);
    }
    // A bone NPC is a ready NPC of its description, in the group the brain never sends away.
    int32_t TakeBoneNpc(uint32_t nNpcId) override
    {
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        const int32_t nDescription = pTable ? pTable->FindNpcDescriptionIndex(int32_t(nNpcId)) : -1;
        CEntityPool* pPool = CEntityPool::Get();
        CGameEntity* pNpc = pPool && nDescription >= 0 ? pPool->TakeEntity(kEntityTypeNpcFirst + nDescription) : nullptr;
        if (!pNpc)
        {
            LogPrintf("Building: no free NPC %08X for its bone\n", unsigned(nNpcId));
            return -1;
        }
        int32_t nGroupId = kBoneNpcGroupId;
        pNpc->SendGameplayMessage(e_MsgGroupIdSet, &nGroupId, int32_t(sizeof(nGroupId)));
        return pNpc->GetNetworkId();
    }
    bool IsNpcAlive(int32_t nNetworkId) const override
    {
        CGameEntityManager* pManager = CGameEntityManager::Get();
        CGameEntity* pNpc = pManager && nNetworkId >= 0 ? pManager->FindByNetworkId(nNetworkId) : nullptr;
        auto* pCharacter = dynamic_cast<CCharacterMessage*>(pNpc);
        return pNpc && pNpc->IsActive() && (!pCharacter || !pCharacter->IsDead());
    }
    void PlaceBoneNpc(int32_t nNetworkId, const float* pPosition3) override
    {
        SBoneNpcPlace place;
        std::copy(pPosition3, pPosition3 + 3, place.afPoint);
        const NetworkRecord::COutgoing out(place);
        CGameEntity::SendNetworkEvent(nNetworkId, kBoneNpcPlaceEvent, out.List(), true, false);
    }
    // The building's meshes come from the level's instance table and show their entity.
    CMorvaInstance* CreateMeshInstance() override { return new CMorvaInstanceEntity(); }
    bool LoadMeshInstance(CMorvaInstance& instance, const char* szPath, const char* szAnim) override
    {
        const bool bAnimated = szAnim && *szAnim;
        if (!CMorvaInstanceTable::LoadOwnedInstance(&instance, szPath, bAnimated ? kMeshAnimRows : 0,
                                                    bAnimated ? kMeshAnimChannels : 0))
            return false;
        // An animated building mesh plays its first animation over and over: its bones stand where it poses them.
        if (bAnimated)
        {
            CMorvaInstanceTable::AddAnimationFile(&instance, szAnim, 0);
            if (CAnimPlayer* pPlayer = instance.GetAnimPlayer())
                pPlayer->PlayLoop(0, 1.0f, 0, -1, 1.0f);
        }
        // Posed on its own skeleton: its bones stand where its animation puts them, and its breaking pieces
        // move theirs.
        instance.UseMeshSkeleton();
        return true;
    }
    void LinkMeshInstance(CMorvaInstance& instance, int32_t nNetworkId) override
    {
        if (auto* pEntityInstance = dynamic_cast<CMorvaInstanceEntity*>(&instance))
            pEntityInstance->SetEntityNetworkId(nNetworkId);
    }
    // The shown mesh's obstacle nodes, placed as the instance stands, as obstacles closed to the default
    // filter (area 5) standing on the building's spot.
    int32_t AddMeshObstacles(const CMorvaInstance* pInstance, const float* pGround3, uint32_t* pRefs, int32_t nMax) override
    {
        CNavMeshManager* pNavigation = LevelNavigation();
        const int32_t hCpu = pInstance && pInstance->m_nMesh >= 0 ? MeshGetCpuMesh(pInstance->m_nMesh) : -1;
        if (!pNavigation || hCpu < 0 || !pGround3)
            return 0;
        int32_t nCount = 0;
        bool bAny = false;
        for (int32_t i = 0; i < int32_t(CpuMeshGetNodeCount(hCpu)) && nCount < nMax; ++i)
        {
            const uint32_t nFlags = CpuMeshGetNodeFlags(hCpu, i);
            if (!(nFlags & e_CpuNodeObstacle) || (nFlags & (e_CpuNodeSphere | e_CpuNodeCapsule | e_CpuNodeBox)))
                continue;
            bAny = true;
            SConvexObstacle record;
            if (dtStatusFailed(pNavigation->ComputeConvexHull(record, CpuMeshGetNodeVertices(hCpu, i),
                                                              int32_t(CpuMeshGetNodeVertexCount(hCpu, i)),
                                                              pInstance->m_aOrientation, pInstance->m_aPosition,
                                                              pInstance->m_aScale)))
                continue;
            dtObstacleRef nRef = 0;
            if (dtStatusSucceed(pNavigation->AddConvexObstacle(pGround3, record.pHull.get(), record.nHullCount,
                                                               record.fHighestY - record.fLowestY,
                                                               e_NavAreaCampBuilding, &nRef)) &&
                nRef != 0)
                pRefs[nCount++] = nRef;
        }
        if (bAny)
            if (const CGameSession* pSession = CGameSession::Get())
                LogPrintf("%0.3f -- Building is adding navmesh data. Frames : %d\n", double(pSession->GetLevelTime()),
                          pSession->GetFrameCount());
        return nCount;
    }
    void RemoveObstacle(uint32_t nRef) override
    {
        if (CNavMeshManager* pNavigation = LevelNavigation())
            pNavigation->RemoveObstacle(nRef);
    }
    std::unique_ptr<IBuildingLight> CreateLight() override { return std::make_unique<CBuildingLight>(); }
    std::unique_ptr<IBuildingPieces> CreatePieces() override { return std::make_unique<CBuildingPieces>(); }

private:
    static constexpr int32_t kBoneNpcGroupId = -3;
    static constexpr uint16_t kBoneNpcPlaceEvent = 279;
    // An animated building mesh plays on one row and one channel.
    static constexpr int32_t kMeshAnimRows = 1;
    static constexpr int32_t kMeshAnimChannels = 1;
};
CCampBuildingPresentationServices s_CampPresentationServices; // main thread
} // namespace

CCampManager::BuildingScreensHook CCampManager::SetBuildingScreensHook(BuildingScreensHook pfnHook)
{
    const BuildingScreensHook previous = s_pfnBuildingScreens;
    s_pfnBuildingScreens = pfnHook;
    return previous;
}

CCampManager::BuildingScreensRefreshHook CCampManager::SetBuildingScreensRefreshHook(BuildingScreensRefreshHook pfnHook)
{
    const BuildingScreensRefreshHook previous = s_pfnBuildingScreensRefresh;
    s_pfnBuildingScreensRefresh = pfnHook;
    return previous;
}

void CCampManager::InstallInSession()
{
    CGameSession::AddServiceHooks(&CCampManager::Create, &CCampManager::Destroy);
    SetBuildingPresentationServices(&s_CampPresentationServices);
}

void CCampManager::UninstallFromSession()
{
    CGameSession::RemoveServiceHooks(&CCampManager::Create);
    SetBuildingPresentationServices(nullptr);
}

CGameEntity* CCampManager::GetCampEntity() const
{
    return m_pCampEntity;
}

int32_t CCampManager::GetCampEntityNetworkId() const
{
    if (m_nCampEntityNetworkId >= 0 || !m_pCampEntity)
        return m_nCampEntityNetworkId;
    return m_pCampEntity->GetNetworkId();
}

void CCampManager::AddUniqueBuilding(uint32_t nId)
{
    if (m_nUniqueBuildings >= kMaxUniqueBuildings || HasUniqueBuilding(nId))
        return;
    m_anUniqueBuildings[m_nUniqueBuildings++] = nId;
}

bool CCampManager::HasUniqueBuilding(uint32_t nId) const
{
    for (int32_t i = 0; i < m_nUniqueBuildings; ++i)
        if (m_anUniqueBuildings[i] == nId)
            return true;
    return false;
}

void CCampManager::RemoveUniqueBuilding(uint32_t nId)
{
    for (int32_t i = 0; i < m_nUniqueBuildings; ++i)
        if (m_anUniqueBuildings[i] == nId)
        {
            m_anUniqueBuildings[i] = m_anUniqueBuildings[--m_nUniqueBuildings];
            return;
        }
}

void CCampManager::OpenCampCraftMenu(CGameEntity* pPlayer)
{
    CGameSession::GetShell().OpenCampCraftMenu(pPlayer, m_pCampEntity);
}

void CCampManager::Create()
{
    if (s_pCamp)
        return;
    s_pCamp = std::make_unique<CCampManager>();
    s_pPreviousCamp = SetCampEntities(s_pCamp.get());
    s_pCampMultiChest = std::make_unique<CCraftMultiChestManager>();
}

void CCampManager::Destroy()
{
    if (!s_pCamp)
        return;
    s_pCampMultiChest.reset();
    SetCampEntities(s_pPreviousCamp);
    s_pPreviousCamp = nullptr;
    s_pCamp.reset();
}

int32_t CCampManager::RegisterSavedEntity(CGameEntity* pEntity)
{
    if (!pEntity)
        return -1;
    if (m_nSavedEntities >= kMaxSavedEntities)
    {
        LogPrintf("Camp: %d saved entities held, an entity of type %d is not saved\n", kMaxSavedEntities,
                  pEntity->GetEntityType());
        return -1;
    }
    m_apSavedEntities[m_nSavedEntities] = pEntity;
    return m_nSavedEntities++;
}

void CCampManager::UnregisterSavedEntity(int32_t nNetworkId)
{
    for (int32_t i = 0; i < m_nSavedEntities;)
        if (m_apSavedEntities[i]->GetNetworkId() == nNetworkId)
            m_apSavedEntities[i] = m_apSavedEntities[--m_nSavedEntities];
        else
            ++i;
}

void CCampManager::ForgetSavedEntity(const CGameEntity* pEntity)
{
    for (int32_t i = 0; i < m_nSavedEntities;)
        if (m_apSavedEntities[i] == pEntity)
            m_apSavedEntities[i] = m_apSavedEntities[--m_nSavedEntities];
        else
            ++i;
}

int32_t CCampManager::GetSavedEntityId(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < m_nSavedEntities ? m_apSavedEntities[nIndex]->GetNetworkId() : -1;
}

void CCampManager::Update(float fFrameTime)
{
    ++m_nUpdates;
    m_fLastFrameTime = fFrameTime;
    if (m_bLevelBroadcastDue && m_pCampEntity)
    {
        m_bLevelBroadcastDue = false;
        // Only a camp session's players take the camp's level (a raid's session plays its own level).
        const Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
        const Network::SSessionPlayer* pLocal = sessions.FindLocalPresentRecord();
        if (pLocal && pLocal->info.params.nQuestId == Network::CNetworkSessions::GetCampQuestId())
            m_pCampEntity->SendGameplayMessage(CGameEntity_CampManager::CGameComponent_Save::kMessageLoaded, nullptr, 0);
    }
    UpdateSpitDrops(fFrameTime);
    if (CCraftMultiChestManager* pMultiChest = CCraftMultiChestManager::Get())
        pMultiChest->Update();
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

bool CCampManager::IsBuildingListed(uint32_t nBuildingId) const
{
    for (int32_t i = 0; i < m_nBuildingCount; ++i)
        if (m_aBuildings[i].nBuildingId == nBuildingId)
            return true;
    return false;
}

void CCampManager::SaveXML(tinyxml2::XMLDocument& document)
{
    SSaveXmlMessage message;
    message.pDocument = &document;
    CGameComponent_GlobalLevel::SLevelQuery level;
    if (m_pCampEntity)
    {
        m_pCampEntity->SendGameplayMessage(e_MsgSaveXML, &message, int32_t(sizeof(message)));
        m_pCampEntity->SendGameplayMessage(CGameComponent_GlobalLevel::kMessageQueryLevel, &level, int32_t(sizeof(level)));
    }
    GetGameLevels().SetCampLevel(level.nLevel);
    if (MainGameGetLevelKind() == e_LevelKind_Camp)
    {
        GetGameLevels().SetProfileLevel(level.nLevel);
        SaveMines(document, nullptr);
    }
}

void CCampManager::LoadXML(tinyxml2::XMLDocument& document)
{
    if (m_pCampEntity)
    {
        SSaveXmlMessage message;
        message.pDocument = &document;
        m_pCampEntity->SendGameplayMessage(e_MsgLoadXML, &message, int32_t(sizeof(message)));
        m_pCampEntity->SendGameplayMessage(CGameEntity_CampManager::CGameComponent_Save::kMessageLoaded, nullptr, 0);
        CGameComponent_GlobalLevel::SLevelQuery level;
        m_pCampEntity->SendGameplayMessage(CGameComponent_GlobalLevel::kMessageQueryLevel, &level, int32_t(sizeof(level)));
        LogPrintf("Camp: camp level %d, progression %d loaded\n", level.nLevel, level.nProgression);
    }
    if (MainGameGetLevelKind() == e_LevelKind_Camp)
        LoadMines(document, nullptr);
}

CGameEntity* CCampManager::CreateLandMine(const SVec3& vPosition)
{
    ++m_nLandMines;
    m_vLastLandMine = vPosition;
    CEntityPool* pPool = CEntityPool::Get();
    CGameEntity* pMine = pPool ? pPool->TakeEntity(kEntityTypeMine) : nullptr;
    if (!pMine)
    {
        LogPrintf("Land mine (type %d) at %.1f %.1f %.1f: no free mine in the pool\n", kEntityTypeMine, vPosition.x,
                  vPosition.y, vPosition.z);
        return nullptr;
    }
    // Message 197: the position, the mine item (none) and the damage multiplier (the mine state's own
    // default: a multiplier of 0 would make a mine whose blast does nothing).
    struct
    {
        float afPosition[3];
        int32_t nItem;
        float fDamageMultiplier;
    } arm{{vPosition.x, vPosition.y, vPosition.z}, -1, 1.0f};
    pMine->SendGameplayMessage(kMessageArmMine, &arm, sizeof(arm));
    return pMine;
}

int32_t CCampManager::SendWaveEvents()
{
    ++m_nWaveEventCalls;
    const CBuildingLoader* pLoader = CBuildingLoader::Get();
    const CGameEntity_WaveSpawner* pSpawner = CGameEntity_WaveSpawner::Get();
    if (!pLoader || !pSpawner)
        return 0;
    std::vector<CGameEntity*> buildings(kMaxHitBuildings);
    const int32_t nBuildings = pLoader->GetBuildings(buildings.data(), kMaxHitBuildings);
    int32_t nSent = 0;
    for (int32_t i = 0; i < nBuildings; ++i)
    {
        if (buildings[size_t(i)]->GetEntityType() != kEntityTypeCampBuilding)
            continue;
        NetEvent329Info request;
        request.m_nWave = kDebugWave;
        request.m_nValue = buildings[size_t(i)]->GetNetworkId();
        request.m_bFlag = 1;
        if (CGameEntity::SendNetworkEvent(pSpawner->GetNetworkId(), NetEvent329Info::kId, &request.m_PackList, true,
                                          false))
            ++nSent;
    }
    return nSent;
}

int32_t CCampManager::HitBuildings(float fFraction)
{
    ++m_nBuildingHitCalls;
    m_fLastHitFraction = fFraction;
    const CBuildingLoader* pLoader = CBuildingLoader::Get();
    if (!pLoader)
        return 0;
    std::vector<CGameEntity*> buildings(kMaxHitBuildings);
    const int32_t nBuildings = pLoader->GetBuildings(buildings.data(), kMaxHitBuildings);
    int32_t nHit = 0;
    for (int32_t i = 0; i < nBuildings; ++i)
    {
        uint8_t aMaximum[8] = {};
        const float fAsk = 1.0f;
        std::memcpy(aMaximum, &fAsk, 4);
        buildings[size_t(i)]->SendDrawMessage(e_MsgBuildingMaxLife, aMaximum, 8);
        float fMaximum = 0.0f;
        std::memcpy(&fMaximum, aMaximum, 4);
        HitInfo hit;
        hit.m_fDamage = fMaximum * fFraction;
        if (!(hit.m_fDamage > 0.0f))
            continue;
        std::vector<uint8_t> bytes;
        hit.Write(bytes);
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, bytes.data(), uint32_t(bytes.size()), &node);
        if (CGameEntity::SendNetworkEvent(buildings[size_t(i)]->GetNetworkId(), HitInfo::kId, &list, true, false))
            ++nHit;
    }
    return nHit;
}
