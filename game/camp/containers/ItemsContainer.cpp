/*
 * Runs a searchable container from placement to opening. Place, or ShowReplicated on a copy, fixes
 * the pose and search object; Build then picks a mesh variant and derives slots, lights and bodies
 * from its nodes, with FillSlots standing in when that fails. m_State is the gameplay half's block
 * and m_Shown the one displayed and queried; Changed copies the first to the second. Each frame
 * the draw half poses the mesh, then moves bodies, lights and slot points onto its nodes. Search
 * steps count down to the opening. The last functions locate, rank and create the item entities.
 */
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/containers/Alarm.h"
#include "game/camp/containers/WorldItem.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/services/CampObjectiveMarker.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/items/LightSource.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/RaidLoader.h"
#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/objects/props/MovableObject.h"
#include "game/npc/navigation/NpcNavPath.h"
#include "game/data/items/Attachments.h"
#include "game/data/world/CampRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/data/quests/QuestRecords.h"
#include "game/entities/entity/NetworkPosComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsMeshData;

namespace
{
constexpr float kOpeningDone = 0.99f;     // the part of the opening after which its loop may follow
CNavMeshManager* s_pNavigation = nullptr; // main thread; null: the level's

CNavMeshManager* ContainerNavigation()
{
    return s_pNavigation ? s_pNavigation : GetLevelNavigation();
}
} // namespace

// Applies to all containers at once. Obstacles are removed through the manager that is current at
// that time, so switch only while no container holds obstacles; their references mean nothing to
// another manager.
void CGameComponent_ItemsContainer::SetNavigation(CNavMeshManager* pNavigation)
{
    s_pNavigation = pNavigation;
}

// The base gets null halves first because both need a pointer to this object. Each half then
// registers its own state block: m_State for gameplay, m_Shown for drawing.
CGameComponent_ItemsContainer::CGameComponent_ItemsContainer()
    : CGameComponent(e_ComponentKind_ItemsContainer, nullptr, nullptr)
{
    m_pGameplay = new CGameplayClass(this);
    m_pDraw = new CDrawClass(this);
    m_pGameplay->SetNetworkRecord(&m_State);
    m_pDraw->SetNetworkRecord(&m_Shown);
}

// Repeats what Deactivate does. That is harmless, since each step leaves a mark (key -1, null
// body, null instance) that makes a second call do nothing.
CGameComponent_ItemsContainer::~CGameComponent_ItemsContainer()
{
    LeaveGrid();
    DestroyBody();
    DestroyInstance();
}

// Null for a null entity and for one without this component, so callers can chain it on any
// entity.
CGameComponent_ItemsContainer* CGameComponent_ItemsContainer::Of(CGameEntity* pEntity)
{
    const int32_t n = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_ItemsContainer) : -1;
    return n >= 0 ? dynamic_cast<CGameComponent_ItemsContainer*>(pEntity->GetComponent(n)) : nullptr;
}

// The pose and m_nSearchObject must be stored before building: PlaceInstance and CreateBodies read
// the pose from m_State, and FillSlots reads the index. A null pRotation9 keeps the rotation
// already there. The slot points come after the slots they are computed from.
void CGameComponent_ItemsContainer::Place(const SVec3& vAt, const float* pRotation9, int32_t nSearchObject)
{
    m_vPosition = vAt;
    m_State.afPosition[0] = vAt.x;
    m_State.afPosition[1] = vAt.y;
    m_State.afPosition[2] = vAt.z;
    if (pRotation9)
        std::memcpy(m_State.afRotation, pRotation9, sizeof(m_State.afRotation));
    m_nSearchObject = nSearchObject;
    if (!Build(nSearchObject))
        FillSlots();
    KeepSlotPoints();
    Changed();
    // The owner counts the item slots: one search step each (message 116 with the search object's id).
    const CGameDataXML* pData = CGameDataXML::Get();
    const SSearchObjectRecord* pRecord = pData ? pData->GetSearchObject(nSearchObject) : nullptr;
    // Only the simulating peer sets the step count; copies receive it with the state. The gameplay
    // half reads the first value as steps and the third as definition, so without a record the
    // current definition is sent back unchanged.
    if (m_pEntity && m_pEntity->IsSimulatedHere())
    {
        int32_t anSteps[3] = {m_nSlots, 0, pRecord ? int32_t(pRecord->nId) : m_State.nDefinition};
        m_pEntity->SendGameplayMessage(e_ContainerMsg_Steps, anSteps, int32_t(sizeof(anSteps)));
    }
    // Placing a container again must drop its old grid entry first, or the entity would stand in
    // the grid twice with only the newer key remembered.
    LeaveGrid();
    if (CEntityGrid* pGrid = CEntityGrid::Get(); pGrid && m_pEntity)
        m_nGridKey = pGrid->Add(m_pEntity, vAt);
    m_vGridPosition = vAt;
}

// To be called after each change of m_State. It overwrites the whole of m_Shown, so the owner's
// own display follows at once, and then flags the entity's state as changed.
void CGameComponent_ItemsContainer::Changed()
{
    m_Shown = m_State;
    if (m_pEntity)
        m_pEntity->SetStateChanged();
}

// Turns a record's id, which is what travels between peers, into its index in the local database;
// -1 when the id is unknown or no database is loaded.
int32_t CGameComponent_ItemsContainer::FindSearchObject(int32_t nId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t i = 0; pData && i < pData->GetSearchObjectCount(); ++i)
        if (const SSearchObjectRecord* pRecord = pData->GetSearchObject(i); pRecord && int32_t(pRecord->nId) == nId)
            return i;
    return -1;
}

// A held key tool settles the query at once. Otherwise any held tool sets *pHasTool, and *pMissing
// names a tool the player lacks, preferring key tools: with an ordinary tool and then a key tool
// both lacking, the key tool replaces the ordinary one, while in the reverse order the key tool
// stays.
void CGameComponent_ItemsContainer::CheckTools(CGameEntity* pPlayer, int32_t* pMissing, uint8_t* pHasTool,
                                               uint8_t* pHasSufficient) const
{
    *pMissing = -1;
    *pHasTool = 0;
    *pHasSufficient = 0;
    const CGameDataXML* pData = CGameDataXML::Get();
    const SSearchObjectRecord* pRecord = pData ? pData->GetSearchObject(m_nSearchObject) : nullptr;
    // Without a record or a tool list the search needs nothing, so the player counts as equipped
    // and no tool is reported missing.
    if (!pRecord || pRecord->tools.nCount == 0)
    {
        *pHasTool = 1;
        return;
    }
    const int32_t nInventory = pPlayer ? pPlayer->FindComponentIndex(e_ComponentKind_Inventory) : -1;
    const auto* pInventory =
        nInventory >= 0 ? dynamic_cast<const CGameComponent_Inventory*>(pPlayer->GetComponent(nInventory)) : nullptr;
    const int32_t nTools = std::min<int32_t>(pRecord->tools.nCount, SToolList::kCapacity);
    for (int32_t i = 0; i < nTools; ++i)
    {
        const STool& tool = pRecord->tools.aEntries[i];
        int32_t nHandle = -1;
        // A null player or one without an inventory holds nothing, so the tools are then reported
        // as missing.
        const bool bHeld = pInventory && tool.nObjectIndex >= 0 &&
                           pInventory->GetInventory().GetItems(tool.nObjectIndex, &nHandle, 1) > 0;
        if (bHeld && tool.bKey)
        {
            *pHasSufficient = 1;
            return;
        }
        if (bHeld)
            *pHasTool = 1;
        else if (tool.bKey || *pMissing < 0)
            *pMissing = tool.nObjectIndex;
    }
}

// Returns false before touching the current instance, so a failed attempt leaves what was built
// earlier. The caller must have set the pose in m_State; on false it is expected to call
// FillSlots, as both callers do.
bool CGameComponent_ItemsContainer::Build(int32_t nSearchObject)
{
    m_bBuildTried = true;
    const CGameDataXML* pData = CGameDataXML::Get();
    const SSearchObjectRecord* pRecord = pData ? pData->GetSearchObject(nSearchObject) : nullptr;
    if (!pRecord || pRecord->meshes.empty())
        return false;
    // One variant at random, from a generator seeded afresh.
    std::random_device device;
    std::mt19937 generator(device());
    // The bounds are inclusive, hence size - 1; the test for an empty list above keeps that from
    // wrapping around. The pick is made locally and not sent, so two peers may show different
    // variants of one container.
    std::uniform_int_distribution<size_t> pick(0, pRecord->meshes.size() - 1);
    const SSearchMesh& variant = pRecord->meshes[pick(generator)];
    char path[512];
    if (!MakeDataPath(path, sizeof(path), variant.sPath.c_str()))
    {
        LogPrintf("Items container: the mesh path of %s is too long\n", pRecord->sId.c_str());
        return false;
    }
    // The mesh is loaded before the old instance is destroyed, so a missing file costs nothing
    // that is already standing.
    const int32_t nMesh = LoadMesh(path);
    if (nMesh < 0)
    {
        LogPrintf("Items container: cannot load the mesh %s of %s\n", path, pRecord->sId.c_str());
        return false;
    }
    DestroyInstance();
    m_pInstance = new CMorvaInstanceEntity();
    if (g_pKelvarWorld)
        g_pKelvarWorld->AddInstance(m_pInstance);
    m_pInstance->m_nMesh = nMesh;
    m_pInstance->Init();
    // The id may still be unknown here; the draw half sets it again each frame.
    m_pInstance->SetEntityNetworkId(m_pEntity ? m_pEntity->GetNetworkId() : -1);
    for (float& f : m_pInstance->m_aScale)
        f = 1.0f;
    // Kept in view (its lights and its opening) a little beyond its mesh's own sphere.
    m_pInstance->m_fBoundsMargin = kBoundsMargin;
    // The variant's animations: closed, opening and (when there) open.
    CAnimPlayer* pPlayer = m_pInstance->GetAnimPlayer();
    if (pPlayer && !variant.sAnimFile.empty())
    {
        if (pPlayer->GetRowCount() == 0)
            pPlayer->Create(1, 4);
        CMorvaInstanceTable::AddAnimationFile(m_pInstance, variant.sAnimFile.c_str(), 0);
    }
    // Posed on its own skeleton: its slots, lights and bodies follow their nodes (the opening lid's too).
    m_pInstance->UseMeshSkeleton();

    // The sub-objects' numbered nodes: item slots, named nodes and lights that a light setting names.
    m_nSlots = 0;
    m_nLights = 0;
    m_nNamedNodes = 0;
    // Each sub-object names a family of nodes rather than a single one: a bone called "slot" is
    // looked up as "slot_01", "slot_02" and so on. One attachment can therefore yield several
    // slots, lights or named nodes.
    const SBoneAttachmentList& subObjects = pRecord->bones;
    for (int32_t i = 0; i < subObjects.nCount && i < SBoneAttachmentList::kCapacity; ++i)
    {
        const SBoneAttachment& sub = subObjects.aEntries[i];
        const bool bSlot = sub.nKind == e_AttachLock, bLight = sub.nKind == e_AttachLight;
        const bool bNamed = sub.nKind == e_AttachOther;
        if (!bSlot && !bLight && !bNamed)
            continue;
        for (int32_t n = 1; n <= (bLight ? kMaxLights : kMaxSlots); ++n)
        {
            // Ends this family once its array is full; other kinds of sub-objects further on still
            // get their turn.
            if ((bSlot && m_nSlots >= kMaxSlots) || (bLight && m_nLights >= kMaxLights) ||
                (bNamed && m_nNamedNodes >= kMaxNamedNodes))
                break;
            char name[64];
            std::snprintf(name, sizeof(name), "%s_%02d", sub.sBone, int(n));
            const int32_t nNode = m_pInstance->FindBone(name);
            // A gap in the numbering is skipped, not taken as the end: nodes 01 and 03 both count
            // when 02 is absent.
            if (nNode < 0)
                continue;
            if (bNamed)
            {
                SNamedNode& named = m_aNamedNodes[m_nNamedNodes++];
                named.nNode = nNode;
                std::snprintf(named.szName, sizeof(named.szName), "%.31s", name);
                continue;
            }
            if (bSlot)
            {
                SContainerSlot& slot = m_aSlots[m_nSlots];
                slot = SContainerSlot();
                slot.nSlot = static_cast<uint16_t>(m_nSlots);
                std::snprintf(slot.szTypeName, sizeof(slot.szTypeName), "%.31s", name);
                // m_anSlotNodes runs parallel to m_aSlots, so entry n holds the node of slot n.
                m_anSlotNodes[m_nSlots++] = nNode;
                continue;
            }
            // A light setting refers to its node by the hash of the full numbered name. A light
            // node that no setting names gets no light, and the first matching setting wins.
            const uint32_t nNameId = HashStringId(name);
            const SLightList& lights = pRecord->lights;
            for (int32_t l = 0; l < lights.nCount && l < SLightList::kCapacity; ++l)
                if (lights.aEntries[l].nBoneId == nNameId)
                {
                    const SLightAttachment& setting = lights.aEntries[l];
                    // Owned through m_aLights from here on; DestroyLights deletes it.
                    CLightSource* pSource = new CLightSource();
                    pSource->m_fFar = setting.fFar;
                    pSource->m_fNear = setting.fNear;
                    pSource->m_fIntensity = setting.fIntensity;
                    pSource->m_bShadow = setting.bShadow;
                    pSource->m_bDay = setting.bNightOnly;
                    pSource->m_bFlicker = setting.bFlameSimulation;
                    pSource->m_fBlinkOn = setting.fBlinkOn;
                    pSource->m_fBlinkOff = setting.fBlinkOff;
                    pSource->m_fBlinkFade = setting.fBlinkFade;
                    pSource->m_fBlinkAppear = setting.fBlinkAppear;
                    std::copy(setting.afColour, setting.afColour + 3, pSource->m_aColour);
                    m_aLights[m_nLights++] = SLight{nNode, setting, true, pSource};
                    break;
                }
        }
    }
    PlaceInstance();
    CreateBodies();
    // On a copy the open flag arrives in m_Shown only, on the owner it starts in m_State, so both
    // are asked. Setting m_bOpened here keeps Animate from starting the opening a second time for
    // a container that is built already open.
    m_bOpened = m_State.IsOpen() || m_Shown.IsOpen();
    if (pPlayer)
        pPlayer->Play(m_bOpened ? kAnimOpening : kAnimClosed, 1.0f, 0, -1, 1.0f);
    LogPrintf("Items container: %s built with %d item slots and %d lights\n", pRecord->sId.c_str(), m_nSlots,
              m_nLights);
    return true;
}

// Takes the pose from m_State, not from m_Shown, which is why ShowReplicated copies the received
// pose over before calling it.
void CGameComponent_ItemsContainer::PlaceInstance()
{
    if (!m_pInstance)
        return;
    std::memcpy(m_pInstance->m_aPosition, m_State.afPosition, sizeof(m_State.afPosition));
    std::memcpy(m_pInstance->m_aOrientation, m_State.afRotation, sizeof(m_State.afRotation));
    m_pInstance->m_vPosition = SVec3(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2]);
    // Placed after the level's load: the world links it where it now stands, for its queries (a walker's look
    // ahead, a shot) to meet it. Its cell and floor are looked up a little above its place (on the floor itself
    // no floor lies under it).
    const SVec3 vLookup(m_State.afPosition[0], m_State.afPosition[1] + kCellLookupLift, m_State.afPosition[2]);
    if (g_pKelvarWorld)
        g_pKelvarWorld->LinkPlacedInstance(m_pInstance, &vLookup);
}

SVec3 CGameComponent_ItemsContainer::GetSlotPosition(int32_t n) const
{
    return GetNodePosition(GetSlotNode(n));
}

// Packs four floats per slot: x, y, z and the node index as a float, so slot 2 fills floats 8 to
// 11. The array is handed out by pointer as the interaction points, so its layout is shared with
// whoever asks for them.
void CGameComponent_ItemsContainer::KeepSlotPoints()
{
    for (int32_t i = 0; i < m_nSlots; ++i)
    {
        const SVec3 vAt = GetSlotPosition(i);
        float* p = m_afSlotPoints + 4 * i;
        p[0] = vAt.x;
        p[1] = vAt.y;
        p[2] = vAt.z;
        p[3] = float(m_anSlotNodes[i]);
    }
}

int16_t CGameComponent_ItemsContainer::GetInteractionPointCount() const
{
    // The search steps left, a signed 3-bit count: a container with no step left (open, or with more
    // slots than the count holds) offers no point; a peer whose mesh holds fewer slots offers those it has.
    int32_t nSteps = m_Shown.GetSteps();
    // Values 4 to 7 are the negative half of the three bits: 6 reads as -2 and is clamped to 0
    // points, while 3 steps on a mesh with 2 slots give 2.
    if (nSteps >= 4)
        nSteps -= 8;
    return int16_t(std::clamp(nSteps, 0, m_nSlots));
}

void CGameComponent_ItemsContainer::DestroyLights()
{
    for (int32_t i = 0; i < m_nLights; ++i)
    {
        delete m_aLights[i].pSource; // gives its pool light back
        m_aLights[i] = SLight();
    }
    m_nLights = 0;
}

// Starts by dropping the old body, so it can be called for each new instance. On any early return
// the container has no body, and the rest of the class copes with a null m_pBody.
void CGameComponent_ItemsContainer::CreateBodies()
{
    DestroyBody();
    CPhysicsEngine* pEngine = CPhysicsEngine::GetInstance();
    if (!pEngine || !pEngine->GetRegistry() || !m_pInstance)
        return;
    const SPhysicsMeshDesc* pDesc = SetPhysicsJointLimits(pEngine->GetRegistry(), m_pInstance, kPhysicsDefaultJointLimit);
    if (!pDesc || pDesc->GetBodyCount() == 0)
        return;
    m_pBody = pEngine->CreateMeshData(pDesc, m_State.afPosition, m_State.afRotation, nullptr, nullptr);
    if (!m_pBody)
        return;
    // Kept beside the body because it tells which node each body belongs to; FollowNodes needs
    // that mapping every frame.
    m_pBodyDesc = pDesc;
    // The bodies collide, but neither forces nor gravity move them: FollowNodes sets their place.
    // They are not flagged static either, as a lid's body travels with its animation.
    m_pBody->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, false);
    m_pBody->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, true);
    m_pBody->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, false);
    m_pBody->SetFlag(-1, CPhysicsMeshData::e_FlagStatic, false);
    m_pBody->SetUserId(m_pEntity ? m_pEntity->GetNetworkId() : -1);
}

// A node's matrix is 12 floats, three rows of four, with the translation at the end of each row
// (3, 7 and 11). Without an instance, matrices or a valid node the container's own position is
// returned, so a slot always has some place.
SVec3 CGameComponent_ItemsContainer::GetNodePosition(int32_t nNode) const
{
    if (m_pInstance && nNode >= 0 && m_pInstance->m_pBoneMatrices && nNode < m_pInstance->m_nMatrixCount)
    {
        const float* m = m_pInstance->m_pBoneMatrices + nNode * 12;
        return SVec3(m[3], m[7], m[11]);
    }
    return m_vPosition;
}

// pOut12 receives 12 floats in either case: the node's matrix with true, or the identity with
// false.
bool CGameComponent_ItemsContainer::GetNodeMatrix(int32_t nNode, float* pOut12) const
{
    static constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    if (m_pInstance && nNode >= 0 && m_pInstance->m_pBoneMatrices && nNode < m_pInstance->m_nMatrixCount)
    {
        std::memcpy(pOut12, m_pInstance->m_pBoneMatrices + nNode * 12, 12 * sizeof(float));
        return true;
    }
    std::memcpy(pOut12, kIdentity, sizeof(kIdentity));
    return false;
}

void CGameComponent_ItemsContainer::Animate()
{
    CAnimPlayer* pPlayer = m_pInstance ? m_pInstance->GetAnimPlayer() : nullptr;
    if (!pPlayer)
        return;
    // m_bOpened makes the opening start once, on the first frame that shows the open flag. After
    // that the second branch waits for the animation to reach 0.99 and switches to the open loop;
    // once the loop is current the branch no longer applies. A variant without a loop (length 0)
    // stays on its opening.
    if (m_Shown.IsOpen() && !m_bOpened)
    {
        m_bOpened = true;
        pPlayer->Play(kAnimOpening, 1.0f, 0, -1, 1.0f);
        LogPrintf("Items container: %d plays its opening\n", m_pEntity ? m_pEntity->GetNetworkId() : -1);
    }
    else if (m_bOpened && pPlayer->GetCurrentAnim(0) == kAnimOpening && pPlayer->GetProgress(0) >= kOpeningDone &&
             pPlayer->GetAnimLength(kAnimOpenLoop) > 0.0f)
        pPlayer->PlayLoop(kAnimOpenLoop, 1.0f, 0, -1, 1.0f);
}

// Must run after the instance's Update of the same frame, since it reads the bone matrices.
// Otherwise bodies, lights and slot points would trail the mesh by a frame.
void CGameComponent_ItemsContainer::FollowNodes()
{
    // The bodies stand on their nodes' current matrices (the animated lid carries its body).
    if (m_pBody && m_pBodyDesc && m_pInstance && m_pInstance->m_pBoneMatrices)
    {
        // The smaller of the two counts, so neither the engine's bodies nor the description's list
        // is read past its end.
        const int32_t nBodies = std::min<int32_t>(m_pBody->GetBodyCount(), m_pBodyDesc->GetBodyCount());
        for (int32_t i = 0; i < nBodies; ++i)
        {
            const int32_t nNode = m_pBodyDesc->m_aBodies[size_t(i)].m_nNode;
            if (nNode >= 0 && nNode < m_pInstance->m_nMatrixCount)
                m_pBody->SetFrameFromBoneMatrix(i, m_pInstance->m_pBoneMatrices + size_t(nNode) * 12);
        }
    }
    // Lights switched off by message are left out here but keep their entry, so their source is
    // still deleted with the others.
    for (int32_t i = 0; i < m_nLights; ++i)
        if (CLightSource* pSource = m_aLights[i].pSource; pSource && m_aLights[i].bOn)
        {
            pSource->SetPosition(GetNodePosition(m_aLights[i].nNode));
            pSource->Update();
        }
    KeepSlotPoints();
}

// Called every frame until it has run once. The navigation may come up later than the container,
// so only a missing instance or manager leaves the flag unset; a mesh that yields no obstacle is
// not tried again.
void CGameComponent_ItemsContainer::BuildObstacles()
{
    if (m_bObstaclesBuilt || !m_pInstance || m_pInstance->m_nMesh < 0)
        return;
    CNavMeshManager* pNavigation = ContainerNavigation();
    if (!pNavigation)
        return; // tried again next frame
    m_bObstaclesBuilt = true;
    const int32_t hCpu = MeshGetCpuMesh(m_pInstance->m_nMesh);
    for (int32_t i = 0; hCpu >= 0 && i < int32_t(CpuMeshGetNodeCount(hCpu)) && m_nObstacles < kMaxObstacles; ++i)
    {
        const uint32_t nFlags = CpuMeshGetNodeFlags(hCpu, i);
        // Takes collision nodes with real geometry; nodes flagged as sphere, capsule or box are
        // passed over.
        if (!(nFlags & e_CpuNodeCollision) || (nFlags & (e_CpuNodeSphere | e_CpuNodeCapsule | e_CpuNodeBox)))
            continue;
        SConvexObstacle record;
        if (dtStatusFailed(pNavigation->ComputeConvexHull(record, CpuMeshGetNodeVertices(hCpu, i),
                                                          int32_t(CpuMeshGetNodeVertexCount(hCpu, i)),
                                                          m_State.afRotation, m_State.afPosition,
                                                          m_pInstance->m_aScale)) ||
            record.nHullCount <= 0)
            continue;
        // Standing on the hull's lowest point, below its middle.
        float afAt[3] = {0.0f, record.fLowestY, 0.0f};
        // Averages the hull's corners in x and z while y stays at the lowest point: four corners
        // at x = 0, 2, 2, 0 add a quarter each and give 1.
        for (int32_t k = 0; k < record.nHullCount; ++k)
        {
            afAt[0] += record.pHull[size_t(k) * 3] / float(record.nHullCount);
            afAt[2] += record.pHull[size_t(k) * 3 + 2] / float(record.nHullCount);
        }
        dtObstacleRef nRef = 0;
        // A successful status with reference 0 is treated as a refusal too, because
        // RemoveObstacles could do nothing with it.
        if (dtStatusSucceed(pNavigation->AddConvexObstacle(afAt, record.pHull.get(), record.nHullCount,
                                                           record.fHighestY - record.fLowestY, e_NavAreaNone, &nRef)) &&
            nRef != 0)
            m_anObstacles[m_nObstacles++] = nRef;
        else
            LogPrintf("Items container: the navigation refused an obstacle of %d\n",
                      m_pEntity ? m_pEntity->GetNetworkId() : -1);
    }
}

// Clearing the built flag lets the next instance add its own obstacles. If the navigation is
// already gone the references are simply forgotten.
void CGameComponent_ItemsContainer::RemoveObstacles()
{
    CNavMeshManager* pNavigation = m_nObstacles > 0 ? ContainerNavigation() : nullptr;
    for (int32_t i = 0; pNavigation && i < m_nObstacles; ++i)
        pNavigation->RemoveObstacle(m_anObstacles[i]);
    m_nObstacles = 0;
    m_bObstaclesBuilt = false;
}

// Lights and obstacles go first and even without an instance, as they are derived from it. The
// slots stay; their positions then fall back to the container's own.
void CGameComponent_ItemsContainer::DestroyInstance()
{
    DestroyLights();
    RemoveObstacles();
    m_nNamedNodes = 0;
    if (!m_pInstance)
        return;
    if (g_pKelvarWorld)
    {
        // The world must let go of the instance before it is deleted, or it would keep a pointer
        // to freed memory.
        g_pKelvarWorld->UnlinkPlacedInstance(m_pInstance);
        g_pKelvarWorld->ReleaseInstance(m_pInstance);
    }
    delete m_pInstance;
    m_pInstance = nullptr;
}

// Stands in for Build with one slot per lock attachment and the bare bone name. Without a mesh the
// numbered nodes cannot be counted, so a family of three nodes gives three slots there and one
// here.
void CGameComponent_ItemsContainer::FillSlots()
{
    m_nSlots = 0;
    const CGameDataXML* pData = CGameDataXML::Get();
    const SSearchObjectRecord* pRecord = pData ? pData->GetSearchObject(m_nSearchObject) : nullptr;
    if (!pRecord)
        return;
    const SBoneAttachmentList& bones = pRecord->bones;
    for (int32_t i = 0; i < bones.nCount && i < SBoneAttachmentList::kCapacity && m_nSlots < kMaxSlots; ++i)
    {
        if (bones.aEntries[i].nKind != e_AttachLock)
            continue;
        SContainerSlot& slot = m_aSlots[m_nSlots];
        slot = SContainerSlot();
        slot.nSlot = static_cast<uint16_t>(m_nSlots);
        std::snprintf(slot.szTypeName, sizeof(slot.szTypeName), "%s", bones.aEntries[i].sBone);
        ++m_nSlots;
    }
}

void CGameComponent_ItemsContainer::Unlock(const void* pData, int32_t nLength)
{
    STwoIntTwoFlagEvent unlock; // the first int: the picking player
    if (!NetworkRecord::ReadExact(pData, nLength, unlock, "Items container", e_ContainerEvent_Unlock))
        return;
    const int32_t nPlayer = unlock.nValue;
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pPlayer = pManager && nPlayer >= 0 ? pManager->FindByNetworkId(nPlayer) : nullptr;
    SEntityPosition at;
    if (pPlayer && pPlayer->GetEntityType() == kEntityTypePlayer)
        pPlayer->GetPosition(&at);
    const float dx = at.x - m_vPosition.x, dz = at.z - m_vPosition.z;
    // Distance is measured on the ground plane, so height does not matter. The comparison is
    // written as a negated <=, which also refuses a position that is not a number, since each
    // comparison with it is false.
    if (!pPlayer || pPlayer->GetEntityType() != kEntityTypePlayer || !(dx * dx + dz * dz <= kUnlockReach * kUnlockReach))
    {
        LogPrintf("Items container: an unlock by %d, no player within %.0f units, is refused\n", nPlayer,
                  static_cast<double>(kUnlockReach));
        return;
    }
    SearchStep();
}

// One call is one searched slot: a locked container with 3 steps goes to 2, then 1, and opens on
// the third call. With 5 steps the first call leaves 4, which is outside 1 to 3, so it opens at
// once. Calls on an unlocked container do nothing.
void CGameComponent_ItemsContainer::SearchStep()
{
    if (!m_State.IsLocked())
        return;
    // The count has three bits: 1..3 left keep it locked, anything else opens it.
    const int32_t nLeft = (m_State.GetSteps() - 1) & 7;
    m_State.SetSteps(nLeft);
    if (nLeft < 1 || nLeft > 3)
    {
        m_State.SetFlag(SItemsContainerState::kFlagLocked, false);
        m_State.SetFlag(SItemsContainerState::kFlagOpen, true);
        LogPrintf("Items container: %d opens after its last search step\n", m_pEntity ? m_pEntity->GetNetworkId() : -1);
        // Sent at the moment of opening, so the entity's other components can react to it; Changed
        // follows and publishes flags and count together.
        if (m_pEntity)
            m_pEntity->SendGameplayMessage(e_ContainerMsg_AlarmOff, nullptr, 0);
    }
    Changed();
}

// Returns true only when the container was entered in the grid anew. It writes m_vPosition and
// m_Shown but not m_State; a position that is not finite is refused before anything changes.
bool CGameComponent_ItemsContainer::MoveReplicated(const SVec3& vAt)
{
    if (!std::isfinite(vAt.x) || !std::isfinite(vAt.y) || !std::isfinite(vAt.z))
        return false;
    m_vPosition = vAt;
    m_Shown.afPosition[0] = vAt.x;
    m_Shown.afPosition[1] = vAt.y;
    m_Shown.afPosition[2] = vAt.z;
    KeepSlotPoints();
    const float dx = vAt.x - m_vGridPosition.x, dy = vAt.y - m_vGridPosition.y, dz = vAt.z - m_vGridPosition.z;
    // Measured from the place of the last registration, not from the previous position, so many
    // small moves add up and still trigger a new entry.
    if (m_nGridKey >= 0 && dx * dx + dy * dy + dz * dz <= kGridMoveDistance * kGridMoveDistance)
        return false;
    LeaveGrid();
    if (CEntityGrid* pGrid = CEntityGrid::Get(); pGrid && m_pEntity)
        m_nGridKey = pGrid->Add(m_pEntity, vAt);
    m_vGridPosition = vAt;
    return true;
}

// The key is reset even when the grid itself is gone, so a later call does not use it again.
void CGameComponent_ItemsContainer::LeaveGrid()
{
    if (m_nGridKey >= 0)
        if (CEntityGrid* pGrid = CEntityGrid::Get())
            pGrid->Remove(m_pEntity, m_nGridKey);
    m_nGridKey = -1;
}

void CGameComponent_ItemsContainer::DestroyBody()
{
    // The engine frees the bodies it still holds when it goes; without one there is nothing to free.
    if (m_pBody)
        if (CPhysicsEngine* pEngine = CPhysicsEngine::GetInstance())
            pEngine->DestroyMeshData(m_pBody);
    m_pBody = nullptr;
    m_pBodyDesc = nullptr;
}

// ---- the halves ----

void CGameComponent_ItemsContainer::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength,
                                                                  bool* pContinue)
{
    // Expects the step count to be set already, as the lock flag is derived from it: a lock
    // message that comes before the steps finds 0 and leaves the container unlocked.
    if (nId == e_ContainerMsg_Lock && pPayload && nLength == int32_t(sizeof(float)))
    {
        float fMultiplier = 1.0f;
        std::memcpy(&fMultiplier, pPayload, sizeof(fMultiplier));
        SItemsContainerState& state = m_pOwner->m_State;
        // A container without search steps stays open to search at once.
        state.SetFlag(SItemsContainerState::kFlagLocked, state.GetSteps() != 0);
        // Zero, negative and non-finite multipliers all become 1.0, so readers of the lock value
        // can count on a positive number.
        state.fLockValue = std::isfinite(fMultiplier) && fMultiplier > 0.0f ? fMultiplier : 1.0f;
        m_pOwner->Changed();
    }
    else if (nId == e_ContainerMsg_Steps && pPayload && nLength == int32_t(3 * sizeof(int32_t)))
    {
        int32_t anValues[3];
        std::memcpy(anValues, pPayload, sizeof(anValues));
        // The middle value is not used by this half.
        m_pOwner->m_State.SetSteps(anValues[0]);
        m_pOwner->m_State.nDefinition = anValues[2];
        m_pOwner->Changed();
    }
    else if (nId == e_ContainerMsg_Ids && pPayload && nLength == int32_t(2 * sizeof(int32_t)))
    {
        std::memcpy(&m_pOwner->m_State.nDefinition, pPayload, sizeof(int32_t));
        // The alarm wave is kept beside the state block, not in it, so it does not travel to the
        // other peers with this record.
        std::memcpy(&m_pOwner->m_nAlarmWave, static_cast<const char*>(pPayload) + sizeof(int32_t), sizeof(int32_t));
        m_pOwner->Changed();
    }
    else
        CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
}

void CGameComponent_ItemsContainer::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                        int32_t nLength)
{
    // An unlock is one search step by a player who must be near; an open event sets the open flag
    // directly. Other events are ignored here.
    if (nEventId == e_ContainerEvent_Unlock)
        m_pOwner->Unlock(pData, nLength);
    else if (nEventId == e_ContainerEvent_Open)
    {
        m_pOwner->m_State.SetFlag(SItemsContainerState::kFlagOpen, true);
        m_pOwner->Changed();
    }
}

// Resets both halves' blocks, re-arms the quest lookup and forgets the opening. The mesh, its
// slots and the search object index are kept.
void CGameComponent_ItemsContainer::CDrawClass::Reset()
{
    m_pOwner->m_State = SItemsContainerState();
    m_pOwner->m_Shown = SItemsContainerState();
    m_pOwner->m_nAlarmWave = -1;
    m_pOwner->m_bQuestLookup = true;
    m_pOwner->m_nQuestObjective = -1;
    m_pOwner->m_bOpened = false;
    if (m_pOwner->m_pBody && m_pEntity)
        m_pOwner->m_pBody->SetUserId(m_pEntity->GetNetworkId());
}

void CGameComponent_ItemsContainer::CDrawClass::Update()
{
    if (m_pOwner->m_pBody && m_pEntity)
        m_pOwner->m_pBody->SetUserId(m_pEntity->GetNetworkId());
    // Only copies take this path: on the owner Changed has already filled m_Shown. It comes before
    // the instance is used, because the first state may be what builds it.
    if (m_pEntity && !m_pEntity->IsSimulatedHere() && m_pEntity->IsStateChanged())
        ShowReplicated();
    if (m_pOwner->m_pInstance)
    {
        // The instance follows the entity's id (which may arrive after the build).
        m_pOwner->m_pInstance->SetEntityNetworkId(m_pEntity ? m_pEntity->GetNetworkId() : -1);
        m_pOwner->Animate();
        // Before the sector test, so the opening state and the obstacles are kept up even where
        // the level around the container is not loaded.
        m_pOwner->BuildObstacles();
    }
    // Nothing more is done where the level's sector is not loaded.
    if (!IsLevelSectorLoaded(m_pOwner->m_vPosition))
        return;
    if (m_pOwner->m_pInstance)
    {
        // Shown this frame, its bodies, slots and lights on their nodes.
        m_pOwner->m_pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
        m_pOwner->FollowNodes();
    }
    if (m_pEntity)
    {
        m_pOwner->FindQuestObjective();
        m_pOwner->PlaceQuestMarker(*m_pEntity);
    }
}

void CGameComponent_ItemsContainer::CDrawClass::ShowReplicated()
{
    // The owner's state arrived: show the container where it stands, with its search object's slots.
    const SItemsContainerState& shown = m_pOwner->m_Shown;
    // Runs until the search object is known. Build and PlaceInstance read the pose from m_State,
    // so it is copied there first. An id missing from the local database leaves the index at -1
    // and zero slots, and the lookup is repeated with the next state.
    if (m_pOwner->m_nSearchObject < 0 && shown.nDefinition != 0)
    {
        m_pOwner->m_nSearchObject = FindSearchObject(shown.nDefinition);
        m_pOwner->m_State.nDefinition = shown.nDefinition;
        std::memcpy(m_pOwner->m_State.afPosition, shown.afPosition, sizeof(shown.afPosition));
        std::memcpy(m_pOwner->m_State.afRotation, shown.afRotation, sizeof(shown.afRotation));
        if (m_pOwner->m_nSearchObject < 0 || !m_pOwner->Build(m_pOwner->m_nSearchObject))
            m_pOwner->FillSlots();
    }
    m_pOwner->MoveReplicated(SVec3(shown.afPosition[0], shown.afPosition[1], shown.afPosition[2]));
    if (m_pOwner->m_pInstance)
    {
        std::memcpy(m_pOwner->m_State.afPosition, shown.afPosition, sizeof(shown.afPosition));
        std::memcpy(m_pOwner->m_State.afRotation, shown.afRotation, sizeof(shown.afRotation));
        m_pOwner->PlaceInstance();
    }
}

void CGameComponent_ItemsContainer::FindQuestObjective()
{
    // A copy learns its search object with the owner's first state: the lookup waits for it.
    if (!m_bQuestLookup || m_Shown.nDefinition == 0)
        return;
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
    if (!pTracker)
        return;
    SQuestTrackerAnswer answer;
    pTracker->SendDrawMessage(e_MsgQuestTrackerState, &answer, int32_t(sizeof(answer)));
    // A level's containers are built before the player's spawn hands the tracker its quest: the lookup
    // waits for one.
    if (answer.nQuestId == 0)
        return;
    // From here the lookup is done, whether an objective matches or not; a later change of quest
    // is not looked at until Reset.
    m_bQuestLookup = false;
    const SQuestRecord* pQuest = FindQuestRecord(uint32_t(answer.nQuestId));
    // Takes the first open objective aimed at this container's definition; its index is what the
    // marker is placed with.
    for (int32_t i = 0; pQuest && i < pQuest->nObjectiveCount && i < kMaxQuestObjectives; ++i)
        if (pQuest->aObjectives[i].nKind == e_QuestOpen && pQuest->aObjectives[i].nTargetId == m_Shown.nDefinition)
        {
            m_nQuestObjective = i;
            return;
        }
}

// Tried each frame until Place succeeds; clearing the index then ends the attempts.
void CGameComponent_ItemsContainer::PlaceQuestMarker(CGameEntity& entity)
{
    if (m_nQuestObjective >= 0 && CampObjectiveMarker::Place(&entity, m_Shown.afPosition, m_nQuestObjective, true))
        m_nQuestObjective = -1; // one marker
}

// Gives up grid entry, body and instance while the component object lives on.
void CGameComponent_ItemsContainer::CDrawClass::Deactivate()
{
    m_pOwner->LeaveGrid();
    m_pOwner->DestroyBody();
    m_pOwner->DestroyInstance();
}

// Answers are written into the caller's payload, which stays untouched when it is null or too
// short. They come from m_Shown or the built slots, so they hold on copies as well as on the
// owner. Handled messages do not reach the base class.
void CGameComponent_ItemsContainer::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength,
                                                              bool* pContinue)
{
    switch (nId)
    {
    case e_InteractionMsg_Locked:
        if (pPayload && nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = m_pOwner->IsLocked() ? 1 : 0;
        return;
    case e_ContainerMsg_IsOpen:
        if (pPayload && nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = m_pOwner->IsOpen() ? 1 : 0;
        return;
    case e_ContainerMsg_Definition:
        if (pPayload && nLength >= int32_t(sizeof(int32_t)))
            std::memcpy(pPayload, &m_pOwner->m_Shown.nDefinition, sizeof(int32_t));
        return;
    case e_ContainerMsg_LockValue:
        if (pPayload && nLength >= int32_t(sizeof(float)))
            std::memcpy(pPayload, &m_pOwner->m_Shown.fLockValue, sizeof(float));
        return;
    case e_ContainerMsg_LightOff:
        if (pPayload && nLength >= int32_t(sizeof(int32_t)))
        {
            uint32_t nLightId = 0;
            std::memcpy(&nLightId, pPayload, sizeof(nLightId));
            // Runs through all lights, since several may share the id. Clearing bOn keeps
            // FollowNodes from updating the source again after it is switched off.
            for (int32_t i = 0; i < m_pOwner->m_nLights; ++i)
                if (m_pOwner->m_aLights[i].setting.nBoneId == nLightId)
                {
                    m_pOwner->m_aLights[i].bOn = false;
                    if (m_pOwner->m_aLights[i].pSource)
                        m_pOwner->m_aLights[i].pSource->SwitchOff(); // its pool light goes back
                }
        }
        return;

    case e_InteractionMsg_InteractionPoints:
        // Hands out a pointer into this component, not a copy: it is valid only while the
        // component lives, and its values change as KeepSlotPoints rewrites them.
        if (pPayload && nLength >= int32_t(sizeof(SInteractionPoints)))
            *static_cast<SInteractionPoints*>(pPayload) =
                SInteractionPoints{m_pOwner->m_afSlotPoints, m_pOwner->GetInteractionPointCount()};
        return;
    case e_InteractionMsg_LockQuery:
        if (pPayload && nLength >= int32_t(sizeof(SLockQuery)))
        {
            // The asking player's tools: the missing one, whether one allows the search and whether one
            // suffices by itself.
            SLockQuery* pQuery = static_cast<SLockQuery*>(pPayload);
            const CGameEntityManager* pManager = CGameEntityManager::Get();
            CGameEntity* pPlayer = pManager && pQuery->nPlayer >= 0 ? pManager->FindByNetworkId(pQuery->nPlayer) : nullptr;
            // An unknown player id gives a null player, who counts as holding no tools. The field
            // bBlocked receives the flag for a tool that suffices by itself.
            m_pOwner->CheckTools(pPlayer, &pQuery->nItem, &pQuery->bPickable, &pQuery->bBlocked);
        }
        return;
    default:
        CGC_DrawInterface::HandleMessage(nId, pPayload, nLength, pContinue);
    }
}

void CGameEntity_Item::GetPosition(SEntityPosition* pOut)
{
    // A component that places the item answers message 104; at the origin the container's, the world
    // item's or the movable object's place counts. Without any, the caller's record stays as it was.
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    SendDrawMessage(e_DrawPosDisplayed, afPosition, int32_t(sizeof(afPosition)));
    // The origin means "no answer", so an item really standing at 0, 0, 0 goes through the
    // fallbacks as well, as does any answer that is not finite.
    if ((afPosition[0] != 0.0f || afPosition[1] != 0.0f || afPosition[2] != 0.0f) && std::isfinite(afPosition[0]) &&
        std::isfinite(afPosition[1]) && std::isfinite(afPosition[2]))
    {
        pOut->x = afPosition[0];
        pOut->y = afPosition[1];
        pOut->z = afPosition[2];
    }
    else if (const CGameComponent_ItemsContainer* pContainer = CGameComponent_ItemsContainer::Of(this))
    {
        pOut->x = pContainer->GetPosition().x;
        pOut->y = pContainer->GetPosition().y;
        pOut->z = pContainer->GetPosition().z;
    }
    else if (const CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(this))
    {
        pOut->x = pItem->GetPosition()[0];
        pOut->y = pItem->GetPosition()[1];
        pOut->z = pItem->GetPosition()[2];
    }
    else if (const int32_t nMovable = FindComponentIndex(e_ComponentKind_MovableObject); nMovable >= 0)
    {
        if (const auto* pMovable = dynamic_cast<const CGameComponent_MovableObject*>(GetComponent(nMovable)))
        {
            pOut->x = pMovable->GetDrawPosition()[0];
            pOut->y = pMovable->GetDrawPosition()[1];
            pOut->z = pMovable->GetDrawPosition()[2];
        }
    }
    // These two are cleared in each case, even when no component supplied a position.
    pOut->nOwnerRole = 0;
    pOut->bPinned = 0;
}

float CGameEntity_Item::GetRecyclePriority()
{
    // A world item is recycled oldest first when its pool runs out; a container or a door never is.
    const CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(this);
    // -1 marks an entity without a world item, and a spawn time that is not finite is mapped to
    // the same value, so comparisons never meet a NaN.
    const float fSpawnTime = pItem ? pItem->Gameplay()->GetState().fSpawnTime : -1.0f;
    return std::isfinite(fSpawnTime) ? fSpawnTime : -1.0f;
}

// Must run before the session creates its first container entity. The nothrow form yields null for
// an object that finds no memory, and that null is passed on to Assemble.
void InstallItemsContainersInSession()
{
    CGameSession::SetEntityFactory(kEntityTypeContainer, []() -> CGameEntity* {
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_Item(kEntityTypeContainer),
                                     {new (std::nothrow) CGameComponent_ItemsContainer,
                                      new (std::nothrow) CGameComponent_Alarm,
                                      new (std::nothrow) CGameComponent_Life(kItemsContainerLife, true)});
    });
}

// A null factory takes the container type out of the session again.
void UninstallItemsContainersFromSession()
{
    CGameSession::SetEntityFactory(kEntityTypeContainer, nullptr);
}
