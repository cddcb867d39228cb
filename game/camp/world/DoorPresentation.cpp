// The door as every peer shows it, from its copy of the 121-byte block:
//   [meshes]     the step meshes registered by the door's description, loaded once into up to 10 slots;
//   [steps]      the slot shown follows the life (the last one when destroyed);
//   [states]     the swing towards the side away from the opener, the closing swing played backwards, the
//                shake, each entered once per change of the displayed state;
//   [obstacles]  a navigation obstacle (area 2) built from the leaf's hull, one while closed and one while
//                open; a refused one is built again on the next frame;
//   [grid]       the entity grid cell of the door's position, and the lock bones' world positions.
#include "game/camp/world/Door_local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <recastnavigation/DetourCommon.h>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/EngineMatrix.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/anim/MeshSkeleton.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/data/config/GameConfig.h"
#include "game/entities/buildings/BuildingPresentation.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypeTable.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/entities/session/SessionPlayers.h"

namespace
{
CNavMeshManager* s_pNavigation = nullptr; // main thread; null: the level's

// The override set through SetNavigation wins; otherwise the level's navigation is looked up
// afresh on each call, so no pointer to a level that has gone is kept. The result is null without
// a level or a block grid, and callers check for that.
CNavMeshManager* DoorNavigation()
{
    if (s_pNavigation)
        return s_pNavigation;
    CBlockGrid* pGrid = g_pGameLevel ? g_pGameLevel->GetBlockGrid() : nullptr;
    return pGrid ? &pGrid->GetNavMeshManager() : nullptr;
}

// Compared with an instance's m_nBuildFrame to tell whether its bone matrices belong to the
// current frame. Without a rasterizer the frame counts as 0.
int32_t DoorRenderFrame()
{
    return g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
}

// The state block is packed, so its vectors may sit at any address: they are copied out before being
// handed on as float arrays.
void StatePosition(const SDoorState& state, float* pOut3)
{
    std::memcpy(pOut3, state.afPosition, sizeof(state.afPosition));
}
// Expands the quaternion into nine floats, one local axis per row, so the door's local z axis
// starts at index 6, where ChooseOpening reads it.
void StateRotationRows(const SDoorState& state, float* pOut9)
{
    float q[4];
    std::memcpy(q, state.afRotation, sizeof(q));
    RotationRowsOfQuaternion(q, pOut9);
}

// Null covers both a missing instance and one whose mesh did not load, so callers need a single
// test before they touch the animation.
CAnimPlayer* PlayerOf(CMorvaInstance* pInstance)
{
    return pInstance && pInstance->m_nMesh >= 0 ? pInstance->GetAnimPlayer() : nullptr;
}

// A door placed after the level's start is in none of the cells' lists the world's queries walk: the world
// links its shown mesh where it stands (so a walker's look ahead meets the door) and takes it out with it.
void LeaveWorldQueries(CMorvaInstance& instance)
{
    if (g_pKelvarWorld)
        g_pKelvarWorld->UnlinkPlacedInstance(&instance);
}

void Hide(CMorvaInstance& instance, bool bHidden)
{
    if (bHidden)
        instance.m_nFlags |= CMorvaInstance::kDisabledFlag;
    else
        instance.m_nFlags &= ~CMorvaInstance::kDisabledFlag;
}

// Whether a player character simulated here stands in the door's room: the same world sector and floor
// zone as the door, both taken 15 units above the floor.
constexpr float kRoomTestLift = 15.0f;
// One matching player is enough, but both sector and floor zone must agree. Inactive players and
// those simulated on another peer are skipped, so the answer can differ between peers showing the
// same door.
bool LocalPlayerInRoomOf(const SDoorState& state)
{
    const CKelvarWorld* pWorld = g_pKelvarWorld;
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    if (!pWorld || !pPlayers)
        return false;
    float afDoor[3];
    StatePosition(state, afDoor);
    const SVec3 vDoor(afDoor[0], afDoor[1] + kRoomTestLift, afDoor[2]);
    const int32_t nSector = pWorld->FindSector(vDoor), nZone = pWorld->FindFloorZone(vDoor);
    for (int32_t i = 0; i < pPlayers->GetPlayerCount(); ++i)
    {
        CGameEntity* pPlayer = pPlayers->GetPlayer(i);
        if (!pPlayer || !pPlayer->IsActive() || !pPlayer->IsSimulatedHere())
            continue;
        SEntityPosition at;
        pPlayer->GetPosition(&at);
        const SVec3 vPlayer(at.x, at.y + kRoomTestLift, at.z);
        if (pWorld->FindSector(vPlayer) == nSector && pWorld->FindFloorZone(vPlayer) == nZone)
            return true;
    }
    return false;
}

// The developer's door health text: not 0 shows it.
int32_t s_nDoorHealthText = 0; // main thread
constexpr float kHealthTextLift = 50.0f;        // units above the door
constexpr float kHealthTextScale = 7.0f;
constexpr uint32_t kHealthTextWhole = 0x00FF00; // green
constexpr uint32_t kHealthTextBroken = 0xFF0000; // red, destroyed
constexpr float kVirtualScreenWidth = 640.0f, kVirtualScreenHeight = 480.0f;
} // namespace

void CGameComponent_Door::SetHealthTextShown(bool bShown)
{
    s_nDoorHealthText = bShown ? 1 : 0;
}

// Reads the life through the entity's messages on each call, so the figures are those of this
// frame. An entity that gives no answer shows AskLife's preset of -1.
void CGameComponent_Door::CDrawClass::DrawHealthText() const
{
    // The developer's own switch, or the debug display switch (debug key 6) that also shows the NPCs' damage.
    const CGameConfig* pConfig = GetGameConfig();
    if (!(s_nDoorHealthText || (pConfig && pConfig->m_bDebugDisplaySwitch)) || !IsPlaced())
        return;
    float aAt[3];
    StatePosition(m_State, aAt);
    aAt[1] += kHealthTextLift;
    // Written as a negated comparison so that a depth that is not a number is rejected together
    // with zero and negative depths.
    if (!(CKelvarCamera::GetDepthInFront(0, aAt) > 0.0f))
        return; // behind the view
    float aScreen[2] = {0.0f, 0.0f};
    CKelvarCamera::ProjectToScreen(0, aAt, aScreen);
    // The projection is in units of the 640 x 480 virtual screen while the text call takes
    // fractions: a door projected at (320, 120) is labelled at (0.5, 0.25).
    DrawDebugTextCentred(aScreen[0] / kVirtualScreenWidth, aScreen[1] / kVirtualScreenHeight, kHealthTextScale,
                         m_State.nState == e_Destroyed ? kHealthTextBroken : kHealthTextWhole, "Health: %0.2f/%0.2f",
                         double(AskLife(e_MsgLifeGet)), double(AskLife(e_MsgLifeGetMaximum)));
}

void CGameComponent_Door::SetNavigation(CNavMeshManager* pNavigation)
{
    s_pNavigation = pNavigation;
}

// The block is registered as this half's network data and then filled from the default state, so
// its bytes decode to a valid closed, unplaced door before the first update arrives. The generator
// serves ChooseOpening when no opener is found; its seed is local and not shared between peers.
CGameComponent_Door::CDrawClass::CDrawClass() : m_Random(std::random_device{}())
{
    SetNetworkData(m_aBlock, SDoorState::kBytes);
    std::vector<uint8_t> wire;
    DoorWriteBlock(m_State, wire, m_aBlock);
}

// The world and the physics engine refer to objects this class owns. Bodies go first, then each
// instance leaves the queries and the world, and only afterwards do the slots free the instances
// as members are destroyed.
CGameComponent_Door::CDrawClass::~CDrawClass()
{
    for (int32_t i = 0; i < SDoorState::kMaxMeshes; ++i)
        DestroyBodies(i);
    for (int32_t i = 0; i < SDoorState::kMaxMeshes; ++i)
        if (m_apSlots[i])
        {
            LeaveWorldQueries(*m_apSlots[i]);
            if (m_abInWorld[i] && g_pKelvarWorld)
                g_pKelvarWorld->ReleaseInstance(m_apSlots[i].get());
        }
}

// Prepares a pooled door for its next use. The instances stay allocated in their slots and are
// merely hidden, so LoadDoorMesh can load into them again. Obstacle references are forgotten here
// without touching the navigation; taking the obstacles out is the job of Deactivate.
void CGameComponent_Door::CDrawClass::Reset()
{
    for (int32_t i = 0; i < SDoorState::kMaxMeshes; ++i)
        if (m_apSlots[i])
            Hide(*m_apSlots[i], true);
    m_nLoaded = 0;
    m_nSlot = 0;
    m_nLockBones = 0;
    m_nGridKey = -1;
    // The state machine starts as if Closed had just been reached. If the applied state is Closed
    // too, the first update runs its entry step, which builds the obstacle and plays animation 0.
    m_nDisplayed = e_Closed;
    m_nPending = e_Closed;
    m_nPhase = e_PhaseEntering;
    m_nLastAnimation = -1;
    m_bReversed = false;
    m_nOpenObstacle = 0;
    m_nClosedObstacle = 0;
    m_bMeshesLoaded = false;
    m_bStateApplied = false;
}

// Undoes the door's registrations in the entity grid, the navigation and the world, and turns its
// bodies' collisions off. The grid needs the key under which the entity was added, so the removal
// comes before the key is cleared.
void CGameComponent_Door::CDrawClass::Deactivate()
{
    if (m_nGridKey != -1)
        if (CEntityGrid* pGrid = CEntityGrid::Get())
            pGrid->Remove(m_pEntity, m_nGridKey);
    m_nGridKey = -1;
    RemoveObstacle(&m_nOpenObstacle);
    RemoveObstacle(&m_nClosedObstacle);
    for (int32_t i = 0; i < SDoorState::kMaxMeshes; ++i)
        if (m_apSlots[i])
        {
            LeaveWorldQueries(*m_apSlots[i]);
            if (m_abInWorld[i] && g_pKelvarWorld)
                g_pKelvarWorld->ReleaseInstance(m_apSlots[i].get());
            // Clearing the mark makes LoadDoorMesh add the instance to the world again when the
            // pooled door is next used.
            m_abInWorld[i] = false;
            Hide(*m_apSlots[i], true);
            SetBodiesCollide(i, false);
        }
    // With the count at 0 GetCurrentInstance returns null, so a deactivated door shows nothing
    // until a newly applied state makes Update load its meshes.
    m_nLoaded = 0;
    m_bMeshesLoaded = false;
}

// The base class takes the bytes into m_aBlock, which is then decoded into m_State. A negative
// result is passed on with the state left as it was. Nothing is loaded or animated here: Update
// notices m_bStateApplied and compares the states on the next frame.
int32_t CGameComponent_Door::CDrawClass::ReadState(const void* pSrc, int32_t nLeft)
{
    const int32_t nBytes = CGC_DrawInterface::ReadState(pSrc, nLeft);
    if (nBytes < 0)
        return nBytes;
    m_bStateApplied = true;
    DoorReadBlock(m_aBlock, m_State);
    return nBytes;
}

// Null while the slot lies outside the loaded range, as with slot 0 before any load. A non-null
// instance may still lack a mesh: if slot 0 fails and slot 1 loads, m_nLoaded is 2 and slot 0
// counts as in range. Users of the mesh therefore check m_nMesh as well.
CMorvaInstance* CGameComponent_Door::CDrawClass::GetCurrentInstance() const
{
    return m_nSlot >= 0 && m_nSlot < m_nLoaded ? m_apSlots[m_nSlot].get() : nullptr;
}

// A door counts as placed once it is away from the default position (0, -100000, 0). Squared
// distances are compared, so the tolerance constant is a square too: a door at the origin gives
// 100000 squared and passes.
bool CGameComponent_Door::CDrawClass::IsPlaced() const
{
    const float dx = m_State.afPosition[0], dy = m_State.afPosition[1] + 100000.0f, dz = m_State.afPosition[2];
    return dx * dx + dy * dy + dz * dz > kUnplacedTolerance2;
}

// The answer comes back in the payload itself: a float in the first four bytes, followed by one
// byte sent as 0. The -1 preset survives when there is no entity or nothing writes an answer, so
// callers can get a negative life.
float CGameComponent_Door::CDrawClass::AskLife(int32_t nMessage) const
{
    uint8_t aPayload[5] = {};
    const float fPreset = -1.0f;
    std::memcpy(aPayload, &fPreset, 4);
    if (m_pEntity)
        m_pEntity->SendDrawMessage(nMessage, aPayload, int32_t(sizeof(aPayload)));
    float f = -1.0f;
    std::memcpy(&f, aPayload, 4);
    return f;
}

// ---- [meshes] ----

void CGameComponent_Door::CDrawClass::LoadMeshes()
{
    // The list ends at the first negative type: {12, 15, -1, 20, ...} fills slots 0 and 1 and the
    // 20 is not reached. Starting at m_nLoaded leaves slots that are already filled alone.
    for (int32_t i = m_nLoaded; i < SDoorState::kMaxMeshes; ++i)
    {
        int16_t nType = -1;
        std::memcpy(&nType, &m_State.anMeshTypes[i], 2);
        if (nType < 0)
            break;
        LoadDoorMesh(nType, i, true);
    }
    // Set even when no mesh could be loaded, so a door with bad or empty mesh types does not
    // repeat the attempt with each state it receives. Reset and Deactivate clear it.
    m_bMeshesLoaded = true;
    // LoadDoorMesh leaves each mesh hidden and its bodies not colliding, so the step to be shown
    // is switched on once the whole list is in.
    if (CMorvaInstance* pCurrent = GetCurrentInstance())
    {
        Hide(*pCurrent, false);
        SetBodiesCollide(m_nSlot, true);
    }
}

// Fills one slot from the type table, where the type's name gives the mesh file and its parameter
// the animation. An instance already in the slot is reused and the animation it was playing is
// resumed at the end. The mesh is left hidden with its bodies not colliding; making it visible is
// up to the caller.
void CGameComponent_Door::CDrawClass::LoadDoorMesh(int32_t nType, int32_t nSlot, bool bFindLockBones)
{
    const CEntityTypeTable* pTable = CEntityTypeTable::Get();
    const char* pFile = pTable ? pTable->GetName(nType) : nullptr;
    const char* pAnim = pTable ? pTable->GetParameter(nType) : nullptr;
    if ((!pFile || !*pFile) && (!pAnim || !*pAnim))
        return;
    if (nSlot < 0 || nSlot >= SDoorState::kMaxMeshes)
        return;
    IBuildingPresentationServices& services = GetBuildingPresentationServices();
    int32_t nResumeAnimation = -1;
    float fResumeProgress = 0.0f;
    if (m_apSlots[nSlot])
    {
        // Animation and progress are saved before the player is reset, since the load that follows
        // replaces what the player works on.
        if (CAnimPlayer* pPlayer = PlayerOf(m_apSlots[nSlot].get()))
        {
            nResumeAnimation = pPlayer->GetCurrentAnim(0);
            fResumeProgress = pPlayer->GetProgress(0);
            pPlayer->Reset();
        }
    }
    else
        m_apSlots[nSlot].reset(services.CreateMeshInstance());
    CMorvaInstance* pInstance = m_apSlots[nSlot].get();
    if (!pInstance || !services.LoadMeshInstance(*pInstance, pFile ? pFile : "", pAnim ? pAnim : "") ||
        pInstance->m_nMesh < 0)
    {
        // Leaving here does not raise m_nLoaded, and the instance stays in its slot for a later
        // attempt.
        LogPrintf("Door: the mesh %s is not loaded, step %d not shown\n", pFile ? pFile : "", nSlot);
        return;
    }
    // The camera hole cuts the door away as it does the level around it.
    if (GetGameSemanticBase() >= 0)
    {
        // This sets the value for the mesh as a whole; Update overrides it on the door's own
        // render record each frame, with 0 while a local player is in the room.
        const float fHoleTest = 1.0f;
        AddMeshSemanticValue(GameSemantic(e_GameCameraHoleTest), pInstance->m_nMesh, &fHoleTest);
    }
    // Without a skeleton the player never poses the mesh: the swings would leave the leaf where it stands.
    if (!m_apSkeletons[nSlot])
        m_apSkeletons[nSlot] = std::make_unique<CMeshAnimSkeleton>();
    pInstance->m_pSkeleton = m_apSkeletons[nSlot]->Build(pInstance->m_nMesh) ? m_apSkeletons[nSlot]->Get() : nullptr;
    // The mark keeps an instance that is loaded a second time from being added to the world twice.
    if (!m_abInWorld[nSlot] && g_pKelvarWorld)
    {
        g_pKelvarWorld->AddInstance(pInstance);
        m_abInWorld[nSlot] = true;
    }
    services.LinkMeshInstance(*pInstance, m_pEntity ? m_pEntity->GetNetworkId() : -1);
    Hide(*pInstance, true);
    pInstance->m_fBoundsRadius += kBoundsMargin;
    CreateBodies(nSlot);
    // Taking the larger value keeps the count when a lower slot is loaded again: with four meshes
    // in, reloading slot 1 leaves it at 4 instead of dropping it to 2.
    m_nLoaded = int16_t(std::max<int32_t>(m_nLoaded, nSlot + 1));
    // The first mesh in which lock bones are found supplies them for the door. UpdateLockBones
    // applies the same node indexes to whichever step is shown, so the step meshes need matching
    // node order.
    if (bFindLockBones && m_nLockBones == 0)
        FindLockBones(*pInstance);
    if (nResumeAnimation >= 0)
        if (CAnimPlayer* pPlayer = PlayerOf(pInstance))
        {
            pPlayer->Play(nResumeAnimation, 1.0f, 0, -1, 1.0f);
            pPlayer->SetProgress(fResumeProgress, 0);
        }
}

// Tries the numbered bone names one after another and keeps the nodes that exist. Gaps are
// allowed: if numbers 0 and 2 exist, they become lock bones 0 and 1.
void CGameComponent_Door::CDrawClass::FindLockBones(const CMorvaInstance& instance)
{
    const int32_t nHierarchy = MeshGetHierarchy(instance.m_nMesh);
    if (nHierarchy < 0)
        return;
    for (int32_t i = 0; i < kLockBoneCandidates; ++i)
    {
        char sName[32];
        std::snprintf(sName, sizeof(sName), kLockBoneFormat, kLockBoneStem, i);
        const int32_t nName = NameToId(sName);
        const int32_t nNode = nName >= 0 ? HierarchyFindNode(nHierarchy, nName) : -1;
        if (nNode < 0)
            continue;
        // The lock count travels as a signed 3-bit value whose largest positive number is 3, so a
        // fourth bone could not be counted on the wire.
        if (m_nLockBones >= kMaxLocks)
        {
            LogPrintf("Door: lock bone %s beyond the %d padlocks a door takes, ignored\n", sName, kMaxLocks);
            continue;
        }
        m_aLockBones[m_nLockBones++].nNode = nNode;
    }
    // The mesh is known to this half only, so it tells the gameplay half how many padlocks fit.
    // That is done on the owner alone, and also when the count is 0; other peers receive the lock
    // count in the block.
    if (m_pEntity && m_pEntity->IsSimulatedHere())
    {
        int32_t nCount = m_nLockBones;
        m_pEntity->SendGameplayMessage(kMessageLockCount, &nCount, int32_t(sizeof(nCount)));
    }
}

// ---- [steps] ----

void CGameComponent_Door::CDrawClass::ShowHealthStep()
{
    const float fLife = AskLife(e_MsgLifeGet), fMaximum = AskLife(e_MsgLifeGetMaximum);
    const int32_t nSlot = StepSlot(fLife, fMaximum, m_nLoaded);
    // Switching drops the obstacles and restarts the animation on the new mesh, so it is done only
    // when the step really changes.
    if (nSlot != m_nSlot)
        ShowDoorSlot(nSlot);
}

// Moves the door's visible state from one step mesh to another: world links, collisions, obstacles
// and the running animation. UpdateGridCell also calls it with the slot already shown, which works
// as a refresh after a move, so old and new instance may be the same.
void CGameComponent_Door::CDrawClass::ShowDoorSlot(int32_t nSlot)
{
    // A slot that cannot be shown is refused before anything is touched, and the old step stays
    // visible.
    if (nSlot < 0 || nSlot >= m_nLoaded || !m_apSlots[nSlot] || m_apSlots[nSlot]->m_nMesh < 0)
        return;
    int32_t nAnimation = -1;
    float fProgress = 0.0f, fSpeed = 1.0f;
    // This must run before m_nSlot changes, because GetCurrentInstance and the bodies are looked
    // up through it.
    if (CMorvaInstance* pOld = GetCurrentInstance())
    {
        LeaveWorldQueries(*pOld);
        Hide(*pOld, true);
        SetBodiesCollide(m_nSlot, false);
        if (CAnimPlayer* pPlayer = PlayerOf(pOld))
        {
            nAnimation = pPlayer->GetCurrentAnim(0);
            fProgress = pPlayer->GetProgress(0);
            fSpeed = pPlayer->GetSpeed(0);
        }
    }
    // Both obstacles came from the old step's hull at its old place. With the references at 0,
    // RunStates builds a new one on a frame in which the door stays open or closed.
    RemoveObstacle(&m_nOpenObstacle);
    RemoveObstacle(&m_nClosedObstacle);
    m_nSlot = int16_t(nSlot);
    CMorvaInstance& instance = *m_apSlots[nSlot];
    std::fill(instance.m_aScale, instance.m_aScale + 3, 1.0f);
    PlaceCurrent();
    Hide(instance, false);
    SetBodiesCollide(nSlot, true);
    // The new mesh takes over at the same point: a door broken 40% into its closing swing goes on
    // from 0.4 at speed -1 instead of jumping back to the start.
    if (nAnimation >= 0)
        if (CAnimPlayer* pPlayer = PlayerOf(&instance))
        {
            pPlayer->Play(nAnimation, fSpeed, 0, -1, 1.0f);
            pPlayer->SetProgress(fProgress, 0);
        }
}

// Copies the state's placement into the shown instance and relinks it in the world. It works on
// m_nSlot, so ShowDoorSlot sets that first.
void CGameComponent_Door::CDrawClass::PlaceCurrent()
{
    CMorvaInstance* pInstance = GetCurrentInstance();
    if (!pInstance)
        return;
    StateRotationRows(m_State, pInstance->m_aOrientation);
    StatePosition(m_State, pInstance->m_aPosition);
    const SVec3 vAt(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2]);
    // The raised point serves only to find the cell; the instance itself is left at the door's
    // real position below.
    const SVec3 vLookup(vAt.x, vAt.y + kCellLookupLift, vAt.z);
    if (g_pKelvarWorld)
        g_pKelvarWorld->LinkPlacedInstance(pInstance, &vLookup);
    pInstance->m_vPosition = vAt;
}

// ---- [states] ----

void CGameComponent_Door::CDrawClass::PlayAnimation(int32_t nAnimation, bool bBackwards)
{
    // Recorded before the checks, so a door without meshes or with an empty animation still
    // remembers which way it swung, and Closing can choose the matching animation.
    m_nLastAnimation = nAnimation;
    m_bReversed = bBackwards;
    CAnimPlayer* pPlayer = PlayerOf(GetCurrentInstance());
    if (!pPlayer || !(pPlayer->GetAnimLength(nAnimation) > 0.0f))
        return;
    pPlayer->Play(nAnimation, bBackwards ? -1.0f : 1.0f, 0, -1, 1.0f);
}

void CGameComponent_Door::CDrawClass::ChooseOpening()
{
    float m[9];
    StateRotationRows(m_State, m);
    // Row 2 of the rotation, as laid out by StateRotationRows.
    const float* z = m + 6; // the door's local z axis
    float afOpener[3];
    CGameEntity* pOpener = nullptr;
    if (m_State.nOpener >= 0)
        if (const CGameEntityManager* pManager = CGameEntityManager::Get())
            pOpener = pManager->FindByNetworkId(m_State.nOpener);
    if (pOpener)
    {
        SEntityPosition at;
        pOpener->GetPosition(&at);
        afOpener[0] = at.x, afOpener[1] = at.y, afOpener[2] = at.z;
    }
    else
    {
        // Without an opener, or with one this peer cannot find, a point on the door's own z axis
        // takes its place. A positive reach puts it on the +z side, so the axis points away from
        // the door towards the opener and animation 1 is chosen; a negative reach gives 2.
        const float fReach = std::uniform_real_distribution<float>(-kRandomOpenerReach, kRandomOpenerReach)(m_Random);
        for (int i = 0; i < 3; ++i)
            afOpener[i] = m_State.afPosition[i] + z[i] * fReach;
    }
    float afAt[3];
    StatePosition(m_State, afAt);
    PlayAnimation(OpeningAnimation(afAt, z, afOpener), false);
}

void CGameComponent_Door::CDrawClass::RunStates()
{
    // A state sees up to three kinds of call: Entering once when it becomes the displayed one,
    // Staying on later frames, and Switching once just before it is left, when m_nPending already
    // names the next state.
    const bool bEntering = m_nPhase == e_PhaseEntering, bSwitching = m_nPhase == e_PhaseSwitching;
    switch (m_nDisplayed)
    {
    case e_Open:
        if (bEntering)
        {
            if (m_nOpenObstacle)
                SwitchObstacleArea(&m_nOpenObstacle, e_NavAreaGround, false);
            m_nOpenObstacle = 0;
            BuildDoorObstacle(&m_nOpenObstacle);
            // Animation 0 belongs to the Closed entry. Finding it here means the door went from
            // Closed to Open without a swing, so animation 4 is played; after a swing the last
            // animation is 1 or 2 and the leaf keeps that pose.
            if (m_nLastAnimation == 0)
                PlayAnimation(4, false);
        }
        else if (bSwitching)
        {
            SwitchObstacleArea(&m_nOpenObstacle, e_NavAreaGround, false);
            m_nOpenObstacle = 0;
        }
        else if (!m_nOpenObstacle)
            BuildDoorObstacle(&m_nOpenObstacle);
        break;
    case e_Closed:
        if (bEntering)
        {
            // The closed obstacle outlives the opening: it was turned to ground on leaving and is
            // turned back here, which saves building the hull again. If the navigation refuses,
            // the reference becomes 0 and a new obstacle is built while the state stays.
            if (m_nClosedObstacle)
                SwitchObstacleArea(&m_nClosedObstacle, e_NavAreaCampDoor, true);
            else
                BuildDoorObstacle(&m_nClosedObstacle);
            PlayAnimation(0, false);
        }
        else if (bSwitching)
        {
            // A shaken door still blocks the way, so its obstacle keeps the door area; for other
            // next states the ground area opens the passage.
            if (m_nPending != e_Shaken)
                SwitchObstacleArea(&m_nClosedObstacle, e_NavAreaGround, true);
        }
        else if (!m_nClosedObstacle)
            BuildDoorObstacle(&m_nClosedObstacle);
        break;
    case e_Opening:
        if (bEntering)
            ChooseOpening();
        break;
    case e_Closing:
        // Closing replays the swing that opened the door: one opened with animation 1 closes with
        // 1 at speed -1. Where no swing came before, as after animation 4, it falls back to 2.
        if (bEntering)
            PlayAnimation(m_nLastAnimation == 1 || m_nLastAnimation == 2 ? m_nLastAnimation : 2, true);
        break;
    case e_Shaken:
        if (bEntering)
            PlayAnimation(5, false);
        break;
    case e_Destroyed:
        // Needed for a door destroyed out of Shaken, whose obstacle still has the door area.
        // Coming from Closed it has already been turned to ground and this changes nothing.
        if (bEntering)
            SwitchObstacleArea(&m_nClosedObstacle, e_NavAreaGround, true);
        break;
    default:
        break;
    }
}

// ---- [obstacles] ----

void CGameComponent_Door::CDrawClass::BuildDoorObstacle(uint32_t* pRef)
{
    *pRef = 0;
    // The reference was set to 0 above and is filled only on full success, so each early return
    // below leaves RunStates free to try again on a later frame.
    CMorvaInstance* pInstance = GetCurrentInstance();
    CNavMeshManager* pNavigation = DoorNavigation();
    if (!pInstance || pInstance->m_nMesh < 0 || !pNavigation)
        return;
    const int32_t hCpu = MeshGetCpuMesh(pInstance->m_nMesh);
    if (hCpu < 0)
        return;
    // Takes the first obstacle node that is not a sphere, capsule or box, since the hull is
    // computed from the node's vertices.
    int32_t nNode = -1;
    for (int32_t i = 0; i < int32_t(CpuMeshGetNodeCount(hCpu)) && nNode < 0; ++i)
    {
        const uint32_t nFlags = CpuMeshGetNodeFlags(hCpu, i);
        if ((nFlags & e_CpuNodeObstacle) && !(nFlags & (e_CpuNodeSphere | e_CpuNodeCapsule | e_CpuNodeBox)))
            nNode = i;
    }
    if (nNode < 0)
        return;
    // The leaf's world matrix: its node's posed matrix this frame, else the door's own placement.
    float afRotation[9], afTranslation[3];
    StateRotationRows(m_State, afRotation);
    StatePosition(m_State, afTranslation);
    const int32_t nHierarchy = MeshGetHierarchy(pInstance->m_nMesh);
    const int32_t nName = NameToId(kLeafNode);
    const int32_t nLeaf = nHierarchy >= 0 && nName >= 0 ? HierarchyFindNode(nHierarchy, nName) : -1;
    // Bone matrices from another frame would place the obstacle where the leaf used to be, hence
    // the frame check. Update builds the instance before it calls RunStates, so for a placed door
    // they are normally current.
    if (nLeaf >= 0 && nLeaf < pInstance->m_nMatrixCount && pInstance->m_pBoneMatrices &&
        pInstance->m_nBuildFrame == DoorRenderFrame())
    {
        // A bone matrix is three rows of four floats with the translation in the fourth column:
        // elements 3, 7 and 11. The rotation is transposed on the way, so afRotation holds one
        // axis per row, as StateRotationRows writes it.
        const float* m = &pInstance->m_pBoneMatrices[12 * nLeaf];
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t j = 0; j < 3; ++j)
                afRotation[3 * c + j] = m[4 * j + c];
        for (int32_t j = 0; j < 3; ++j)
            afTranslation[j] = m[4 * j + 3];
    }
    SConvexObstacle record;
    if (dtStatusFailed(pNavigation->ComputeConvexHull(record, CpuMeshGetNodeVertices(hCpu, nNode),
                                                      int32_t(CpuMeshGetNodeVertexCount(hCpu, nNode)), afRotation,
                                                      afTranslation, pInstance->m_aScale)))
        return;
    // The reference point: the middle of the leaf's hull, lowered.
    float afCentre[3] = {};
    // The step of 2 averages x and z only; the height is set separately below.
    for (int32_t i = 0; i < record.nHullCount; ++i)
        for (int32_t j = 0; j < 3; j += 2)
            afCentre[j] += record.pHull[size_t(i) * 3 + size_t(j)] / float(record.nHullCount);
    // The base is lowered and the height passed below grows by the same amount, so the top stays
    // put. With a drop of d, a leaf from 0 to 100 becomes an obstacle from -d with height 100 + d.
    afCentre[1] = record.fLowestY - kObstacleDrop;
    dtObstacleRef nRef = 0;
    if (dtStatusFailed(pNavigation->AddConvexObstacle(afCentre, record.pHull.get(), record.nHullCount,
                                                      record.fHighestY - record.fLowestY + kObstacleDrop,
                                                      e_NavAreaCampDoor, &nRef)))
        return; // built again while the state stays
    *pRef = nRef;
}

// Changes what walkers may do at an existing obstacle without removing it. Having no navigation
// counts as a refusal; the flag decides whether the reference is then dropped, so that a new
// obstacle can be built, or kept. A reference of 0 is ignored.
void CGameComponent_Door::CDrawClass::SwitchObstacleArea(uint32_t* pRef, uint8_t nArea, bool bForgetOnRefusal)
{
    CNavMeshManager* pNavigation = DoorNavigation();
    if (!*pRef)
        return;
    if ((!pNavigation || dtStatusFailed(pNavigation->ChangeObstacleArea(*pRef, nArea))) && bForgetOnRefusal)
        *pRef = 0;
}

// Clears the reference even when there is no navigation to tell, so it cannot later be used on
// another level's navigation.
void CGameComponent_Door::CDrawClass::RemoveObstacle(uint32_t* pRef)
{
    if (*pRef)
        if (CNavMeshManager* pNavigation = DoorNavigation())
            pNavigation->RemoveObstacle(*pRef);
    *pRef = 0;
}

// ---- [bodies] ----

void CGameComponent_Door::CDrawClass::CreateBodies(int32_t nSlot)
{
    // Bodies left from an earlier load of this slot go first, as the pointer to them is
    // overwritten below.
    DestroyBodies(nSlot);
    MorvaEngine::CPhysicsEngine* pEngine = MorvaEngine::CPhysicsEngine::GetInstance();
    CMorvaInstance* pInstance = m_apSlots[nSlot].get();
    if (!pEngine || !pEngine->GetRegistry() || !pInstance)
        return;
    const SPhysicsMeshDesc* pDesc = SetPhysicsJointLimits(pEngine->GetRegistry(), pInstance, kPhysicsDefaultJointLimit);
    if (!pDesc || pDesc->GetBodyCount() == 0)
        return;
    float afAt[3], afRows[9];
    StatePosition(m_State, afAt);
    StateRotationRows(m_State, afRows);
    MorvaEngine::CPhysicsMeshData* pBodies = pEngine->CreateMeshData(pDesc, afAt, afRows, nullptr, nullptr);
    if (!pBodies)
        return;
    // Kinematic, without gravity, not static and not colliding until its step is shown.
    pBodies->SetFlagAll(MorvaEngine::CPhysicsMeshData::e_FlagDynamic, false);
    // LoadMeshes and ShowDoorSlot switch collisions on for the shown step, so the hidden steps
    // standing in the same place do not collide as well.
    pBodies->SetFlagAll(MorvaEngine::CPhysicsMeshData::e_FlagCollides, false);
    pBodies->SetFlagAll(MorvaEngine::CPhysicsMeshData::e_FlagGravity, false);
    pBodies->SetFlagAll(MorvaEngine::CPhysicsMeshData::e_FlagStatic, false);
    pBodies->SetUserId(m_pEntity ? m_pEntity->GetNetworkId() : -1);
    m_apBodies[nSlot] = pBodies;
    // FollowBones needs the description to know which mesh node each body belongs to.
    m_apBodyDescs[nSlot] = pDesc;
}

void CGameComponent_Door::CDrawClass::DestroyBodies(int32_t nSlot)
{
    // The engine frees the bodies it still holds when it goes; without one there is nothing to free.
    if (m_apBodies[nSlot])
        if (MorvaEngine::CPhysicsEngine* pEngine = MorvaEngine::CPhysicsEngine::GetInstance())
            pEngine->DestroyMeshData(m_apBodies[nSlot]);
    // Cleared whether or not an engine was there, so a second call for the slot does nothing.
    m_apBodies[nSlot] = nullptr;
    m_apBodyDescs[nSlot] = nullptr;
}

// Accepts any slot number, and a slot without bodies, so callers can pass m_nSlot without checks.
void CGameComponent_Door::CDrawClass::SetBodiesCollide(int32_t nSlot, bool bOn)
{
    if (nSlot >= 0 && nSlot < SDoorState::kMaxMeshes && m_apBodies[nSlot])
        m_apBodies[nSlot]->SetFlagAll(MorvaEngine::CPhysicsMeshData::e_FlagCollides, bOn);
}

void CGameComponent_Door::CDrawClass::FollowBones()
{
    // The shown leaf's bodies stand on their bones' matrices of this frame: they swing with the door.
    const CMorvaInstance* pInstance = GetCurrentInstance();
    // Indexing with m_nSlot is valid because GetCurrentInstance returns an instance only for a
    // slot in range.
    MorvaEngine::CPhysicsMeshData* pBodies = pInstance ? m_apBodies[m_nSlot] : nullptr;
    const SPhysicsMeshDesc* pDesc = pBodies ? m_apBodyDescs[m_nSlot] : nullptr;
    if (!pDesc || !pInstance->m_pBoneMatrices)
        return;
    const int32_t nBodies = std::min<int32_t>(pBodies->GetBodyCount(), pDesc->GetBodyCount());
    for (int32_t i = 0; i < nBodies; ++i)
    {
        const int32_t nNode = pDesc->m_aBodies[size_t(i)].m_nNode;
        // Each node has 12 floats, so node 3 starts at float 36. A body whose node lies outside
        // the matrices is left where it is.
        if (nNode >= 0 && nNode < pInstance->m_nMatrixCount)
            pBodies->SetFrameFromBoneMatrix(i, pInstance->m_pBoneMatrices + size_t(nNode) * 12);
    }
}

// ---- [grid] ----

void CGameComponent_Door::CDrawClass::UpdateGridCell()
{
    CEntityGrid* pGrid = CEntityGrid::Get();
    if (!pGrid || !m_pEntity)
        return;
    // Measured from the place of the last registration, not from last frame, so slow movement adds
    // up: three moves of 0.4 of the distance in one direction trigger a new registration on the
    // third.
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i)
        d2 += (m_State.afPosition[i] - m_afGridAt[i]) * (m_State.afPosition[i] - m_afGridAt[i]);
    const SVec3 vAt(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2]);
    const int32_t nKey = pGrid->GetKey(vAt);
    // The entity is registered again when it has no key yet, when its cell changes, or when it
    // moved far enough within its cell.
    if (m_nGridKey != -1 && nKey == m_nGridKey && !(d2 > kMoveRegridDistance * kMoveRegridDistance))
        return;
    if (m_nGridKey != -1)
        pGrid->Remove(m_pEntity, m_nGridKey);
    m_nGridKey = pGrid->Add(m_pEntity, vAt);
    StatePosition(m_State, m_afGridAt);
    // Showing the same slot again relinks the mesh at the new place and drops the obstacles, which
    // RunStates then rebuilds there on a following frame.
    if (m_nLoaded > 0)
        ShowDoorSlot(m_nSlot);
}

// Refreshes the points that kDrawMessageLockBones hands out. A bone without a usable matrix falls
// back to the door's own origin, so a padlock still gets a position at the door.
void CGameComponent_Door::CDrawClass::UpdateLockBones()
{
    const CMorvaInstance* pInstance = GetCurrentInstance();
    if (!pInstance)
        return;
    float m[12];
    pInstance->GetWorldMatrix(m);
    for (int32_t i = 0; i < m_nLockBones; ++i)
    {
        SLockBone& bone = m_aLockBones[i];
        if (pInstance->m_pBoneMatrices && bone.nNode < pInstance->m_nMatrixCount)
        {
            const float* b = &pInstance->m_pBoneMatrices[12 * bone.nNode];
            for (int32_t j = 0; j < 3; ++j)
                bone.afPosition[j] = b[4 * j + 3];
        }
        else
            for (int32_t j = 0; j < 3; ++j)
                bone.afPosition[j] = m[4 * j + 3];
        // The points are spaced four floats apart, so bone 2 starts at index 8; the fourth float
        // is not written here.
        std::copy(bone.afPosition, bone.afPosition + 3, m_afLockPoints + 4 * i);
    }
}

// ---- tools ----

void CGameComponent_Door::CDrawClass::ToolCheck(SLockQuery& query) const
{
    // The missing key (or the first missing tool), whether a tool is held (the lock can be picked) and
    // whether a key is (it opens by itself).
    query.nItem = -1;
    query.bPickable = 0;
    query.bBlocked = 0;
    // A door that lists no tools can be picked by anyone, whatever they carry.
    if (m_State.nToolCount <= 0)
    {
        query.bPickable = 1;
        return;
    }
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pPlayer = pManager && query.nPlayer >= 0 ? pManager->FindByNetworkId(query.nPlayer) : nullptr;
    const int32_t n = pPlayer ? pPlayer->FindComponentIndex(e_ComponentKind_Inventory) : -1;
    // A missing player or inventory is no error: nothing counts as held, and the query comes back
    // naming what is needed.
    auto* pInventory = n >= 0 ? dynamic_cast<CGameComponent_Inventory*>(pPlayer->GetComponent(n)) : nullptr;
    const int32_t nTools = m_State.nToolCount;
    // A missing key replaces a missing tool in nItem, but not the other way round: with tool A,
    // key B and tool C all missing, B is reported. Of several missing keys the last one stays. The
    // count comes from the block, so it is also capped by the array's size.
    for (int32_t i = 0; i < nTools && i < SDoorState::kMaxTools; ++i)
    {
        const SDoorState::STool& tool = m_State.aTools[i];
        int32_t nHandle = -1;
        const bool bHeld = pInventory && pInventory->GetInventory().GetItems(tool.nObject, &nHandle, 1) > 0;
        if (bHeld)
        {
            // A held key settles the query at once. nItem and bPickable keep what earlier entries
            // left in them, so bBlocked has to be looked at first.
            if (tool.bKey)
            {
                query.bBlocked = 1;
                return;
            }
            query.bPickable = 1;
        }
        else if (tool.bKey || query.nItem < 0)
            query.nItem = tool.nObject;
    }
}

// ---- frame ----

void CGameComponent_Door::CDrawClass::Update()
{
    // The mesh types arrive in the state block, so loading waits until a block has been applied.
    if (m_bStateApplied && !m_bMeshesLoaded)
        LoadMeshes();
    m_bStateApplied = false;
    // A change takes two frames: on this one the old state runs its Switching step, on the next
    // the new state is entered. The phase test keeps a pending switch from being replaced, which
    // matters when the return below for an unplaced door leaves it pending.
    if (m_State.nState != m_nDisplayed && m_nPhase != e_PhaseSwitching)
    {
        m_nPending = m_State.nState;
        m_nPhase = e_PhaseSwitching;
    }
    CMorvaInstance* pInstance = GetCurrentInstance();
    if (pInstance)
    {
        ShowHealthStep();
        // Fetched again because the health step may just have moved m_nSlot to another instance.
        pInstance = GetCurrentInstance();
        if (!IsPlaced())
            return;
        PlaceCurrent();
        Hide(*pInstance, false);
        // Its cached frame data is dropped so the leaf and the padlocks follow this frame, then it is drawn.
        pInstance->m_nBuildFrame = -1;
        pInstance->m_nBoundsFrame = -2;
        // The order matters: building poses the bones and makes the render record, the hole test
        // is then set on that record, and submitting sends it to be drawn.
        pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
        // The camera hole does not cut the door away while a local player is in its room.
        if (RenderRecord* pRecord = pInstance->GetRenderItem(); pRecord && GetGameSemanticBase() >= 0)
        {
            const float fHoleTest = LocalPlayerInRoomOf(m_State) ? 0.0f : 1.0f;
            SetSemanticValue(GameSemantic(e_GameCameraHoleTest), pRecord, &fHoleTest);
        }
        pInstance->Update(CMorvaInstance::e_UpdateSubmit);
        // Comes after the build so the bodies take this frame's bone matrices. RunStates follows
        // for the same reason, as a new obstacle is taken from the posed leaf; an animation it
        // starts shows from the next frame's build.
        FollowBones();
    }
    RunStates();
    // The phase moves on only after RunStates has seen it, which gives each Entering and Switching
    // step exactly one run.
    if (m_nPhase == e_PhaseSwitching)
    {
        m_nDisplayed = m_nPending;
        m_nPhase = e_PhaseEntering;
    }
    else if (m_nPhase == e_PhaseEntering)
        m_nPhase = e_PhaseStaying;
    if (IsPlaced())
        UpdateGridCell();
    UpdateLockBones();
    DrawHealthText();
}

// Answers are written into the sender's payload. A null or too short payload is left alone, so the
// sender's preset value remains as the sign that no answer came.
void CGameComponent_Door::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (!pPayload)
        return;
    switch (nId)
    {
    case e_DrawPosDisplayed:
        if (nLength >= 12)
            std::memcpy(pPayload, m_State.afPosition, 12);
        break;
    case kDrawMessageInstance:
        if (nLength >= int32_t(sizeof(void*)))
        {
            // The pointer itself is copied out and may be null. The instance stays owned by its
            // slot, so the receiver must not free it.
            CMorvaInstance* pInstance = GetCurrentInstance();
            std::memcpy(pPayload, &pInstance, sizeof(pInstance));
        }
        break;
    // The lock is read from the latest state, whereas the open and state answers use m_nDisplayed,
    // which follows a frame or more behind.
    case e_InteractionMsg_Locked:
        if (nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = m_State.IsLocked() ? 1 : 0;
        break;
    case kDrawMessageOpen:
        if (nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = m_nDisplayed == e_Open ? 1 : 0;
        break;
    case kDrawMessageParameter:
        if (nLength >= 4)
            std::memcpy(pPayload, &m_State.fParameter, 4);
        break;
    case kDrawMessageLockBones:
        // The answer points into this object's own array: it is valid while the component lives,
        // and its contents change with each UpdateLockBones.
        if (nLength >= int32_t(sizeof(SInteractionPoints)))
            *static_cast<SInteractionPoints*>(pPayload) =
                SInteractionPoints{m_afLockPoints, int16_t(m_nLockBones)};
        break;
    case kDrawMessageState:
        if (nLength >= 4)
        {
            // Widened to 32 bits first, because the receiver reads four bytes.
            const int32_t n = m_nDisplayed;
            std::memcpy(pPayload, &n, 4);
        }
        break;
    case e_InteractionMsg_LockQuery:
        if (nLength >= int32_t(sizeof(SLockQuery)))
            ToolCheck(*static_cast<SLockQuery*>(pPayload));
        break;
    default:
        break;
    }
}

// ---- the component's view of its presentation ----

int32_t CGameComponent_Door::GetShownSlot() const
{
    // m_nSlot is 0 even before a mesh is loaded, so the instance decides whether there is a slot
    // to report.
    const auto* p = static_cast<const CDrawClass*>(GetDraw());
    return p->GetCurrentInstance() ? p->m_nSlot : -1;
}

// This is the highest loaded slot plus one, so a step that failed to load below it is counted too.
int32_t CGameComponent_Door::GetLoadedMeshCount() const
{
    return static_cast<const CDrawClass*>(GetDraw())->m_nLoaded;
}

// The last animation asked for, even if no mesh could play it; -1 when none was asked for since
// Reset. The direction is optional and may be null.
int32_t CGameComponent_Door::GetLastAnimation(bool* pBackwards) const
{
    const auto* p = static_cast<const CDrawClass*>(GetDraw());
    if (pBackwards)
        *pBackwards = p->m_bReversed;
    return p->m_nLastAnimation;
}

uint32_t CGameComponent_Door::GetClosedObstacle() const
{
    return static_cast<const CDrawClass*>(GetDraw())->m_nClosedObstacle;
}

uint32_t CGameComponent_Door::GetOpenObstacle() const
{
    return static_cast<const CDrawClass*>(GetDraw())->m_nOpenObstacle;
}

int32_t CGameComponent_Door::GetLockBoneCount() const
{
    return static_cast<const CDrawClass*>(GetDraw())->m_nLockBones;
}

MorvaEngine::CPhysicsMeshData* CGameComponent_Door::GetStepBodies(int32_t nSlot) const
{
    const auto* p = static_cast<const CDrawClass*>(GetDraw());
    return nSlot >= 0 && nSlot < SDoorState::kMaxMeshes ? p->m_apBodies[nSlot] : nullptr;
}
