// [SECTION] index
//   helpers ........ vector maths, the record lookup, the handle names
//   active list .... the process-wide list of active movable objects
//   component ...... queries on both halves
//   gameplay ....... loading, placing, events, the push and the physics
//   presentation ... grid, instance, rolling sound
#include "game/levels/objects/props/MovableObject.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/world/CampRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/CommonComponents.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypeTable.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/sound/LoopSounds.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/entity/NoiseEvent.h"
#include "game/levels/instances/AutoUpdateEntity.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/LevelEffects.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/entities/network/EventRecord.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsMeshData;

namespace
{
constexpr float kMinDirectionSq = 0.001f;  // a held direction shorter than this is not counted
// This is a cone of about 45 degrees around the direction combined so far; below -0.7 a push
// counts against it.
constexpr float kAgree = 0.7f;             // dot product above which two pushes agree
// With a record speed of 100 and two players needed, one pusher moves the object at 25, two at 100
// and four at 140.
constexpr float kSlowFactor = 0.25f;       // too few players
constexpr float kExtraPlayerFactor = 0.2f; // each player beyond those needed
constexpr float kBehindLimit = -0.75f;     // a character farther behind the move does not block it
constexpr float kMaxImpulseSpeed = 10.0f;
constexpr float kStillSpeed = 0.5f;        // sliding an unpushed object is left with (units per second)
constexpr float kStillTurning = 0.01f;     // and turning (radians per second)
constexpr float kImpulseFactor = 1.5f;
constexpr float kBodyMass = 1.65f;
constexpr float kJointLimit = 0.942f;
constexpr float kHandleRadius = 25.0f;      // the pusher's volume behind a handle
constexpr float kHandleUp = 82.5f;
constexpr float kHandleDown = 41.25f;
constexpr float kHandleLift = 107.5f;
constexpr float kCharacterRadiusFactor = 1.25f;
constexpr int32_t kNpcKind = 3;             // game type kind of NPC characters
// Set on the instances of both halves while IsMoveBlocked queries the world, so that the object
// does not find itself.
constexpr uint32_t kHiddenBit = 0x40;
constexpr float kIconSize = 50.0f;          // the players-needed icon: its edge,
constexpr float kIconHeight = 210.0f;       // its height above the object,
constexpr uint32_t kIconRgb = 0xFFFFFF;     // white
constexpr uint8_t kIconAlpha = 192;
constexpr int32_t kMaxTouched = 16;          // bodies looked at among the contacts of a step
constexpr int32_t kAlarmTrophy = 45;

// Only the first s_nActive entries count; ClearActiveList just sets the count to 0 and leaves the
// old pointers in place.
CGameComponent_MovableObject* s_apActive[CGameComponent_MovableObject::kActiveListSize] = {}; // main thread
int32_t s_nActive = 0;
CGameComponent_MovableObject::PushDistanceSource s_pfnPushDistance = nullptr;

float Dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// Normalises in place; a zero vector stays zero.
void Normalise3(float* v)
{
    const float fLength = std::sqrt(Dot3(v, v));
    if (fLength > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= fLength;
}

// The id is compared again after the lookup, so that an index answered for an unknown id cannot
// pass off another object's record. Without a database the result is null too, and callers must
// cope with that.
const SMoveObjectRecord* FindRecord(int32_t nObjectId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData)
        return nullptr;
    const SMoveObjectRecord* p = pData->GetMoveObject(pData->FindObjectIndexById(uint32_t(nObjectId)));
    return p && p->nId == uint32_t(nObjectId) ? p : nullptr;
}

// The mesh of the entity type on the instance, its animation looping when it has one.
bool LoadInstanceMesh(CMorvaInstanceEntity* pInstance, int32_t nMeshType)
{
    const CEntityTypeTable* pTypes = CEntityTypeTable::Get();
    const CEntityTypeTable::SEntry* pEntry = pTypes ? pTypes->GetEntry(nMeshType) : nullptr;
    if (!pEntry)
        return false;
    char path[512];
    MakeDataPath(path, sizeof(path), pEntry->szName);
    pInstance->m_nMesh = LoadMesh(path);
    if (pInstance->m_nMesh < 0)
    {
        LogPrintf("Movable object: cannot load the mesh %s\n", path);
        return false;
    }
    if (pEntry->szParameter[0])
        if (CAnimPlayer* pPlayer = pInstance->GetAnimPlayer())
        {
            // Rows are created only when the player has none yet, as a reused instance may still
            // have them.
            if (pPlayer->GetRowCount() == 0)
                pPlayer->Create(1, 4);
            MakeDataPath(path, sizeof(path), pEntry->szParameter);
            pPlayer->AddAnimationFile(path, 0);
            pInstance->UseMeshSkeleton();
            pPlayer->PlayLoop(0, 1.0f, 0, -1, 1.0f);
        }
    // Posed on its own skeleton with or without an animation: its handle bones follow the object (without
    // bone matrices no handle could be taken).
    pInstance->UseMeshSkeleton();
    return true;
}

// Placed after the level's load, the object is in none of the lists the world's queries walk: the world links
// it where it stands (its sector, and the moving instances when its mesh has a hull), so a walker's look
// ahead, a shot or a character's collision meets it. Its cell and floor are looked up a little above its
// place (on the floor itself no floor lies under it).
void LinkIntoWorld(CMorvaInstanceEntity* pInstance)
{
    if (!g_pKelvarWorld)
        return;
    const SVec3 vAt = pInstance->m_vPosition;
    const SVec3 vLookup(vAt.x, vAt.y + CGameComponent_MovableObject::kCellLookupLift, vAt.z);
    // The instance carries the lifted position only during the call; without putting vAt back it
    // would float kCellLookupLift above its place.
    pInstance->m_vPosition = vLookup;
    g_pKelvarWorld->LinkPlacedInstance(pInstance, &vLookup);
    pInstance->m_vPosition = vAt;
}

// Out of the world's queries and its instance table.
void LeaveWorld(CMorvaInstanceEntity* pInstance)
{
    if (!pInstance || !g_pKelvarWorld)
        return;
    g_pKelvarWorld->UnlinkPlacedInstance(pInstance);
    g_pKelvarWorld->ReleaseInstance(pInstance);
}

// The instance in the world at the state's place, showing the entity with that network id.
void PlaceInstance(CMorvaInstanceEntity* pInstance, const SMovableObjectState& state, int32_t nNetworkId)
{
    pInstance->Init();
    pInstance->SetEntityNetworkId(nNetworkId);
    // An instance holds its position twice, in m_vPosition and m_aPosition. SetInstanceTransform
    // writes both as well, and they must not drift apart. Linking comes last since it reads
    // m_vPosition.
    pInstance->m_vPosition = {state.aPosition[0], state.aPosition[1], state.aPosition[2]};
    std::memcpy(pInstance->m_aPosition, state.aPosition, sizeof(state.aPosition));
    CameraMath::QuaternionToMatrix(state.aOrientation, pInstance->m_aOrientation);
    for (float& f : pInstance->m_aScale)
        f = 1.0f;
    LinkIntoWorld(pInstance);
}

// Relinks the instance on each call, so that the world's lists follow an object that moves. An
// instance with a negative m_nId only gets the values and is not linked.
void SetInstanceTransform(CMorvaInstanceEntity* pInstance, const float* pRotation9, const float* pPosition3)
{
    std::memcpy(pInstance->m_aOrientation, pRotation9, 9 * sizeof(float));
    std::memcpy(pInstance->m_aPosition, pPosition3, 3 * sizeof(float));
    pInstance->m_vPosition = {pPosition3[0], pPosition3[1], pPosition3[2]};
    // An instance holding its slot of the world's table is in play: linked where it now stands.
    if (pInstance->m_nId >= 0)
        LinkIntoWorld(pInstance);
}

// The bone's current matrix (3 rows of 4); false without matrices or for a bone outside them.
bool BoneMatrix(const CMorvaInstanceEntity* pInstance, int32_t nBone, float* pOut12)
{
    if (!pInstance || nBone < 0 || !pInstance->m_pBoneMatrices || nBone >= pInstance->m_nMatrixCount)
        return false;
    // There are twelve floats per bone, so bone 3 starts at float 36.
    std::memcpy(pOut12, pInstance->m_pBoneMatrices + nBone * 12, 12 * sizeof(float));
    return true;
}

// Takes the pointer by reference and clears it, so a second call does nothing. The world lets go
// of the instance before the memory is freed; otherwise its lists would keep a dangling pointer.
void DeleteInstance(CMorvaInstanceEntity*& pInstance)
{
    if (!pInstance)
        return;
    LeaveWorld(pInstance);
    delete pInstance;
    pInstance = nullptr;
}
} // namespace

// ---- active list ----------------------------------------------------------------------------------------

int32_t CGameComponent_MovableObject::GetActiveCount()
{
    return s_nActive;
}

CGameComponent_MovableObject* CGameComponent_MovableObject::GetActive(int32_t n)
{
    return n >= 0 && n < s_nActive ? s_apActive[n] : nullptr;
}

void CGameComponent_MovableObject::ClearActiveList()
{
    s_nActive = 0;
}

// Returns the previous source, so that a caller can put it back. With null, IsMoveBlocked uses
// kDefaultPushDistance.
CGameComponent_MovableObject::PushDistanceSource CGameComponent_MovableObject::SetPushDistanceSource(
    PushDistanceSource pfn)
{
    const PushDistanceSource pfnBefore = s_pfnPushDistance;
    s_pfnPushDistance = pfn;
    return pfnBefore;
}

namespace
{
// True also for an object that is already listed, so repeated resets do not enter it twice. False
// means the list is full.
bool JoinActiveList(CGameComponent_MovableObject* p)
{
    for (int32_t i = 0; i < s_nActive; ++i)
        if (s_apActive[i] == p)
            return true;
    if (s_nActive >= CGameComponent_MovableObject::kActiveListSize)
        return false;
    s_apActive[s_nActive++] = p;
    return true;
}
// Closes the gap and keeps the order: taking entry 1 out of five moves three pointers down. An
// object that is not listed, as after ClearActiveList, changes nothing.
void LeaveActiveList(CGameComponent_MovableObject* p)
{
    for (int32_t i = 0; i < s_nActive; ++i)
        if (s_apActive[i] == p)
        {
            std::memmove(&s_apActive[i], &s_apActive[i + 1], size_t(s_nActive - i - 1) * sizeof(s_apActive[0]));
            --s_nActive;
            return;
        }
}

// All zeros would not be neutral: 0 can be a real mesh type or bone, hence -1 for both, and a
// quaternion needs w = 1 to be the identity.
void ClearState(SMovableObjectState& state)
{
    std::memset(&state, 0, sizeof(state));
    state.nMeshType = -1;
    state.nBodyBone = -1;
    state.aOrientation[3] = 1.0f;
}
} // namespace

// ---- component ------------------------------------------------------------------------------------------

CGameComponent_MovableObject::CGameComponent_MovableObject()
    : CGameComponent(e_ComponentKind_MovableObject, nullptr, nullptr)
{
    // Gameplay and Draw cast these two pointers back without a check, so the types created here
    // and the casts there must change together.
    m_pGameplay = new CGameplayClass(this);
    m_pDraw = new CDrawClass(this);
}

CGameComponent_MovableObject::~CGameComponent_MovableObject()
{
    // The list holds plain pointers, so the component must be out of it before it is gone.
    LeaveActiveList(this);
}

CGameComponent_MovableObject::CGameplayClass* CGameComponent_MovableObject::Gameplay() const
{
    return static_cast<CGameplayClass*>(m_pGameplay);
}

CGameComponent_MovableObject::CDrawClass* CGameComponent_MovableObject::Draw() const
{
    return static_cast<CDrawClass*>(m_pDraw);
}

// Looks in the draw half, which learns the pushers from the grab and release events. Unheld
// handles hold -1, so a lookup with -1 finds the first unheld one; pass a real id.
int32_t CGameComponent_MovableObject::FindHandleOfPusher(int32_t nPusherId) const
{
    for (int32_t i = 0; i < kMaxHandles; ++i)
        if (Draw()->m_anPusherIds[i] == nPusherId)
            return i;
    return -1;
}

// False for a handle the mesh does not have, and while the draw instance has no bone matrices. The
// matrix is as of the instance's last update.
bool CGameComponent_MovableObject::GetHandleMatrix(int32_t nHandle, float* pOut12) const
{
    const CDrawClass* pDraw = Draw();
    if (nHandle < 0 || nHandle >= pDraw->m_nHandles)
        return false;
    return BoneMatrix(pDraw->m_pInstance, pDraw->m_anHandleBones[nHandle], pOut12);
}

// Both numbers come from the state block of the draw half. The handle count is bounded by
// kMaxMeshHandles, not by kMaxHandles, so it must be clamped before it is used on the pusher
// arrays.
int32_t CGameComponent_MovableObject::GetHandles(int16_t* pActive) const
{
    if (pActive)
        *pActive = Draw()->m_State.nActivePushers;
    return Draw()->m_State.nHandleCount;
}

const float* CGameComponent_MovableObject::GetDrawPosition() const
{
    return Draw()->m_State.aPosition;
}

void CGameComponent_MovableObject::InstallInSession()
{
    CGameSession::SetEntityFactory(kEntityTypeMovableObject, []() -> CGameEntity* {
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_AutoUpdate,
                                     {new (std::nothrow) CGameComponent_NetworkMat,
                                      new (std::nothrow) CGameComponent_MovableObject});
    });
}

void CGameComponent_MovableObject::UninstallFromSession()
{
    CGameSession::SetEntityFactory(kEntityTypeMovableObject, nullptr);
}

// ---- gameplay -------------------------------------------------------------------------------------------

CGameComponent_MovableObject::CGameplayClass::CGameplayClass(CGameComponent_MovableObject* pComponent)
    : m_pComponent(pComponent)
{
    ClearState(m_State);
    // The network record is m_State itself, so each later write to m_State changes what the record
    // holds.
    SetNetworkRecord(&m_State);
}

CGameComponent_MovableObject::CGameplayClass::~CGameplayClass()
{
    // The body goes before the instance it was built for. Without an engine there is nothing to
    // hand the body back to, and only the instance is deleted.
    if (m_pBody)
        if (CPhysicsEngine* pEngine = CPhysicsEngine::GetInstance())
            pEngine->DestroyMeshData(m_pBody);
    DeleteInstance(m_pInstance);
}

void CGameComponent_MovableObject::CGameplayClass::Reset()
{
    if (!JoinActiveList(m_pComponent))
        LogPrintf("Movable object: more than %d active, this one is not listed\n", kActiveListSize);
    // Mesh type and body bone survive the clearing. The object id, the place and the handle count
    // do not, and have to arrive again through messages and the next load.
    const int16_t nMeshType = m_State.nMeshType;
    const int16_t nBodyBone = m_State.nBodyBone;
    ClearState(m_State);
    // The mesh stays loaded on a pooled object; its handles are found again with the next load.
    m_State.nMeshType = nMeshType;
    m_State.nBodyBone = nBodyBone;
    for (SPusher& pusher : m_aPushers)
        pusher = SPusher();
    // A freshly reset object stays quiet for at least one second.
    m_fNoiseTimer = 1.0f;
    m_fPushSpeed = 0.0f;
}

// Instance and body are kept for the next use; they only leave the world and the simulation.
void CGameComponent_MovableObject::CGameplayClass::Deactivate()
{
    LeaveActiveList(m_pComponent);
    LeaveWorld(m_pInstance);
    if (m_pBody)
    {
        m_pBody->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, false);
        m_pBody->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, false);
    }
}

// Reads a list element whose first child names the mesh file and, optionally, an animation. The
// object id is stored even when the child turns out unusable; a false return leaves the mesh type
// as it was.
bool CGameComponent_MovableObject::CGameplayClass::LoadMesh(const tinyxml2::XMLElement* pElement)
{
    if (!pElement || std::strcmp(pElement->Name(), "list") != 0)
    {
        LogPrintf("Movable object: the mesh element is not a \"list\"\n");
        return false;
    }
    if (const char* pId = pElement->Attribute("ID"))
        m_State.nObjectId = int32_t(HashStringId(pId));
    const tinyxml2::XMLElement* pChild = pElement->FirstChildElement();
    const char* pFile = pChild ? pChild->Attribute("file") : nullptr;
    if (!pFile)
    {
        LogPrintf("Movable object: the mesh element has no \"file\"\n");
        return false;
    }
    const char* pAnim = pChild->Attribute("anim");
    const int32_t nAnimCount = pChild->IntAttribute("animcount", 0);
    CEntityTypeTable* pTypes = CEntityTypeTable::Get();
    // An animation without an animcount registers with a count of 1; without an animation the
    // count is 0, whatever animcount says.
    const int32_t nType = pTypes ? pTypes->Register(pFile, pAnim ? std::max(nAnimCount, 1) : 0, pAnim ? pAnim : "")
                                 : -1;
    if (nType < 0)
        return false;
    m_State.nMeshType = int16_t(nType);
    BuildInstanceAndBody();
    return true;
}

// Goes from m_State to a working object: instance, mesh, place, body, handle bones, then Attach.
// An instance or body that already exists is reused, so LoadMesh can run again on a pooled object.
void CGameComponent_MovableObject::CGameplayClass::BuildInstanceAndBody()
{
    if (m_State.nMeshType < 0)
        return;
    CMorvaInstanceEntity* pInstance = m_pInstance;
    if (!pInstance)
        pInstance = new CMorvaInstanceEntity();
    else if (CAnimPlayer* pPlayer = pInstance->GetAnimPlayer())
        pPlayer->Reset();
    // Entered into the world's table before PlaceInstance links it there.
    if (g_pKelvarWorld && pInstance->m_nId < 0)
        g_pKelvarWorld->AddInstance(pInstance);
    // Taken off the member during the load and put back on failure, so that the instance is not
    // lost and the destructor still finds it. On success Attach stores it.
    m_pInstance = nullptr;
    if (!LoadInstanceMesh(pInstance, m_State.nMeshType))
    {
        m_pInstance = pInstance;
        return;
    }
    const int32_t nNetworkId = m_pEntity ? m_pEntity->GetNetworkId() : -1;
    PlaceInstance(pInstance, m_State, nNetworkId);

    CPhysicsMeshData* pBody = m_pBody;
    CPhysicsEngine* pEngine = CPhysicsEngine::GetInstance();
    SPhysicsMeshDesc* pDesc =
        pEngine && pEngine->GetRegistry() ? SetPhysicsJointLimits(pEngine->GetRegistry(), pInstance, kJointLimit) : nullptr;
    // The primitives of all bodies are counted because a description can exist without a single
    // shape, and a body set is created only when there is at least one.
    int32_t nShapes = 0;
    if (pDesc)
        for (const SPhysicsBodyDesc& body : pDesc->m_aBodies)
            nShapes += body.GetPrimitiveCount();
    if (!pBody && nShapes > 0)
    {
        // Damping and friction go into the description before CreateMeshData takes it.
        pDesc->m_fLinearDamping = 0.075f;
        pDesc->m_fAngularDamping = 0.5f;
        pDesc->m_fFriction = 0.7f;
        pDesc->m_fRollingFriction = 0.6f;
        pBody = pEngine->CreateMeshData(pDesc, pInstance->m_aPosition, pInstance->m_aOrientation, nullptr, nullptr);
        if (pBody)
        {
            pBody->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, true);
            pBody->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, true);
            pBody->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, true);
            pBody->SetMass(0, kBodyMass);
            // A negative mass centre index is taken as body 0; one past the last body gives bone
            // -1.
            const int32_t nBody = std::max(pDesc->m_nMassCentreBody, 0);
            m_State.nBodyBone = int16_t(nBody < pDesc->GetBodyCount() ? pDesc->m_aBodies[size_t(nBody)].m_nNode : -1);
        }
    }
    else if (nShapes == 0)
        LogPrintf("Movable object: the mesh has no collision shapes, the object cannot move\n");

    int16_t anBones[kMaxMeshHandles];
    int32_t nHandles = 0;
    // Handle numbers are dense even when the mesh's names have gaps: with SK_Handle_00 and
    // SK_Handle_02 the second becomes handle 1. CDrawClass::Update numbers them the same way, and
    // events carry only the number, so both loops must stay alike.
    for (int32_t i = 0; i < kMaxMeshHandles; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "%s_%02d", "SK_Handle", int(i));
        const int32_t nBone = pInstance->FindBone(name);
        if (nBone >= 0)
            anBones[nHandles++] = int16_t(nBone);
    }
    Attach(pInstance, pBody, anBones, nHandles);
}

// Takes over the instance and deletes a different one held before. Handle bones past nHandles, or
// all of them without a bone list, become -1, for which BoneMatrix returns false.
void CGameComponent_MovableObject::CGameplayClass::Attach(CMorvaInstanceEntity* pInstance, CPhysicsMeshData* pBody,
                                                          const int16_t* pHandleBones, int32_t nHandles)
{
    if (m_pInstance && m_pInstance != pInstance)
        DeleteInstance(m_pInstance);
    m_pInstance = pInstance;
    m_pBody = pBody;
    nHandles = std::clamp(nHandles, 0, int32_t(kMaxMeshHandles));
    m_State.nHandleCount = int16_t(nHandles);
    for (int32_t i = 0; i < kMaxHandles; ++i)
        m_aPushers[i].nHandleBone = i < nHandles && pHandleBones ? pHandleBones[i] : int16_t(-1);
}

// Sends twelve floats, the nine of the rotation and then the position. The rotation is read from
// the instance when there is one, so a caller must have written it there first.
void CGameComponent_MovableObject::CGameplayClass::SendTransform()
{
    float aTransform[12];
    if (m_pInstance)
        std::memcpy(aTransform, m_pInstance->m_aOrientation, 9 * sizeof(float));
    else
        CameraMath::QuaternionToMatrix(m_State.aOrientation, aTransform);
    std::memcpy(aTransform + 9, m_State.aPosition, 3 * sizeof(float));
    SendMessageToEntity(e_MsgMovableTransform, aTransform, sizeof(aTransform));
}

// Without a body or an instance only the stored values change, and BuildInstanceAndBody later
// places the instance from the state. A null rotation keeps the present one. The instance is
// written before SendTransform, which reads its orientation.
void CGameComponent_MovableObject::CGameplayClass::Place(const float* pPosition, const float* pRotation9)
{
    std::memcpy(m_State.aPosition, pPosition, 3 * sizeof(float));
    if (pRotation9)
    {
        MatrixToQuaternion(m_State.aOrientation, pRotation9);
        if (m_pInstance)
            std::memcpy(m_pInstance->m_aOrientation, pRotation9, 9 * sizeof(float));
    }
    if (!m_pBody || !m_pInstance)
        return;
    SetInstanceTransform(m_pInstance, m_pInstance->m_aOrientation, pPosition);
    m_pBody->SetRotation(0, m_pInstance->m_aOrientation);
    SendTransform();
    m_pBody->SetPosition(0, pPosition);
}

// Payloads are raw bytes, so each case checks the length and copies the values out. A payload that
// is too short is ignored without a log line.
void CGameComponent_MovableObject::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    switch (nId)
    {
    case e_MsgMovablePlace:
        if (pPayload && nLength >= 12)
        {
            float aPosition[3];
            std::memcpy(aPosition, pPayload, sizeof(aPosition));
            Place(aPosition, nullptr);
        }
        break;
    case e_MsgMovablePlaceRotate:
        if (pPayload && nLength >= 48)
        {
            float aValues[12];
            std::memcpy(aValues, pPayload, sizeof(aValues));
            // Here the position comes first and the rotation after it, the reverse of the order
            // SendTransform uses.
            Place(aValues, aValues + 3);
        }
        break;
    case e_MsgMovableObjectId:
        if (pPayload && nLength >= 4)
            std::memcpy(&m_State.nObjectId, pPayload, 4);
        break;
    case e_MsgMovableLoadMesh:
        if (pPayload && nLength >= int32_t(sizeof(tinyxml2::XMLElement*) * 2))
        {
            const tinyxml2::XMLElement* apElements[2] = {};
            std::memcpy(apElements, pPayload, sizeof(apElements));
            // Of the two element pointers sent, the second is the mesh element.
            LoadMesh(apElements[1]);
        }
        break;
    default:
        break;
    }
}

void CGameComponent_MovableObject::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                       int32_t nLength)
{
    switch (nEventId)
    {
    case e_MovableEventPush:
    {
        SMovablePushEvent push;
        if (!NetworkRecord::ReadExact(pData, nLength, push, SMovablePushEvent::kName))
            return;
        const int32_t nHandle = push.nHandle;
        float(&aDirection)[3] = push.aDirection;
        // The sum of squares is finite only when all three components are, so one test catches an
        // infinity or a NaN in any of them. It also refuses components so large that their squares
        // overflow.
        if (nHandle < 0 || nHandle >= std::min<int32_t>(m_State.nHandleCount, kMaxHandles) ||
            !std::isfinite(Dot3(aDirection, aDirection)))
            return;
        Normalise3(aDirection);
        std::memcpy(m_aPushers[nHandle].aDirection, aDirection, sizeof(aDirection));
        // Each push event refills the timer, so a handle drops out of CombinePushers by itself
        // when the events stop coming.
        m_aPushers[nHandle].fHoldTimer = kHoldTime;
        break;
    }
    case e_MovableEventGrab:
    case e_MovableEventRelease:
    {
        SMovableGrabEvent grab;
        if (!NetworkRecord::ReadExact(pData, nLength, grab, SMovableGrabEvent::kName, nEventId))
            return;
        // Unlike a push, a grab or release is checked against kMaxHandles only, so it is taken
        // even while nHandleCount is still 0.
        const int32_t nHandle = grab.nHandle;
        if (nHandle < 0 || nHandle >= kMaxHandles)
            return;
        SPusher& pusher = m_aPushers[nHandle];
        if (nEventId == e_MovableEventGrab)
        {
            // Bit i of nActivePushers stands for handle i: grabbing handles 0 and 2 gives 5, and
            // releasing 0 leaves 4.
            m_State.nActivePushers = int16_t(m_State.nActivePushers | (1 << nHandle));
            pusher.nPusherId = grab.nPusherId;
        }
        else
        {
            m_State.nActivePushers = int16_t(m_State.nActivePushers & ~(1 << nHandle));
            pusher.nPusherId = -1;
            // Ends the push at once instead of letting it run on for the rest of the hold time.
            pusher.fHoldTimer = 0.0f;
        }
        break;
    }
    default:
        break;
    }
}

// Merges the pushes whose hold timer is running into one direction and returns how many agree on
// it, while pTested counts all that took part. Two pushes along (1, 0, 0) give 2; (1, 0, 0)
// against (-1, 0, 0) gives 0 and no direction; at 60 degrees to each other the count stays 1 and
// the direction lies halfway.
int32_t CGameComponent_MovableObject::CGameplayClass::CombinePushers(float* pDirection, int32_t* pTested)
{
    const float fSeconds = GetGameFrameTime();
    int32_t nAgree = 0;
    *pTested = 0;
    pDirection[0] = pDirection[1] = pDirection[2] = 0.0f;
    const int32_t nHandles = std::min<int32_t>(m_State.nHandleCount, kMaxHandles);
    for (int32_t i = 0; i < nHandles; ++i)
    {
        SPusher& pusher = m_aPushers[i];
        if (pusher.fHoldTimer == 0.0f)
            continue;
        // A push still counts in the frame in which its timer reaches zero; from the next one on
        // the check above skips the handle.
        pusher.fHoldTimer = std::max(pusher.fHoldTimer - fSeconds, 0.0f);
        if (pusher.fHoldTimer > 0.0f && Dot3(pusher.aDirection, pusher.aDirection) < kMinDirectionSq)
            continue;
        ++*pTested;
        const float fDot = Dot3(pusher.aDirection, pDirection);
        // The first push meets a zero direction, so its dot product is 0 and it starts the count
        // in the else branch.
        if (fDot != 0.0f)
        {
            if (fDot > kAgree)
                ++nAgree;
            else if (fDot < -kAgree)
                --nAgree;
            if (nAgree == 0)
            {
                pDirection[0] = pDirection[1] = pDirection[2] = 0.0f;
                continue;
            }
        }
        else
            nAgree = 1;
        for (int k = 0; k < 3; ++k)
            pDirection[k] += pusher.aDirection[k];
        Normalise3(pDirection);
    }
    return nAgree;
}

// Tries one frame's step at the given speed and reports whether a pusher would run into a wall or
// a character stands in the way. The instance is left at the tried place; Update goes on to
// CopyBodyToState, which puts it back where the body is.
bool CGameComponent_MovableObject::CGameplayClass::IsMoveBlocked(const float* pDirection, float fSpeed,
                                                                 float fSeconds)
{
    float aBody[3];
    m_pBody->GetPosition(0, aBody);
    float aAdvance[3];
    for (int k = 0; k < 3; ++k)
        aAdvance[k] = pDirection[k] * fSpeed * fSeconds;
    float aMoved[3] = {aBody[0] + aAdvance[0], aBody[1] + aAdvance[1], aBody[2] + aAdvance[2]};
    SetInstanceTransform(m_pInstance, m_pInstance->m_aOrientation, aMoved);

    // Walls: the volume each holding pusher takes behind its handle, moved along, must stay free. The
    // object's own instances leave collision queries meanwhile.
    const float fPushDistance = s_pfnPushDistance ? s_pfnPushDistance() : kDefaultPushDistance;
    bool bBlocked = false;
    m_pEntity->SendDrawMessage(e_MsgMovableHideCollision, nullptr, 0);
    // The flags are saved whole, so that an instance that was already hidden stays hidden after
    // the test. The draw half's instance is hidden and shown by the two messages around it.
    const uint32_t nOwnFlags = m_pInstance->m_nFlags;
    m_pInstance->m_nFlags |= kHiddenBit;
    for (int32_t i = 0; i < std::min<int32_t>(m_State.nHandleCount, kMaxHandles) && !bBlocked && g_pKelvarWorld; ++i)
    {
        float aBone[12];
        if (!(m_State.nActivePushers & (1 << i)) || !BoneMatrix(m_pInstance, m_aPushers[i].nHandleBone, aBone))
            continue;
        const float aAxis[3] = {aBone[0], aBone[4], aBone[8]};
        // The pusher stands behind the handle along the bone's first axis, found in the first
        // column of the matrix. A bone at x = 100 with axis (1, 0, 0), a push distance of 60 and
        // an advance of 2 give x = 42. The advance is added by hand because SetInstanceTransform
        // writes place and orientation, not the bone matrices.
        SVec3 point(aBone[3] - aAxis[0] * fPushDistance + aAdvance[0], aBone[7] - aAxis[1] * fPushDistance + aAdvance[1],
                    aBone[11] - aAxis[2] * fPushDistance + aAdvance[2]);
        g_pKelvarWorld->FindGroundHeight(point);
        // Without ground under the point its own height stays the base. On ground at height 0 the
        // centre of the volume lies at 107.5.
        if (WorldQueryResult.m_nHitPolygon >= 0)
            point.y = WorldQueryResult.m_fGroundHeight;
        point.y += kHandleLift;
        bBlocked = g_pKelvarWorld->CollideEllipsoid(point, kHandleRadius, kHandleUp, kHandleDown, true);
    }
    m_pInstance->m_nFlags = nOwnFlags;
    m_pEntity->SendDrawMessage(e_MsgMovableShowCollision, nullptr, 0);
    if (bBlocked)
        return true;

    // Characters in front of the move.
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        if (!pCharacter)
            continue;
        const int32_t nId = pCharacter->AsEntity()->GetNetworkId();
        bool bPusher = false;
        // The id must be at least 0, or a character whose network id is -1 would match a handle
        // nobody holds.
        for (const SPusher& pusher : m_aPushers)
            bPusher = bPusher || (pusher.nPusherId >= 0 && pusher.nPusherId == nId);
        if (bPusher)
            continue;
        float aCentre[3];
        pCharacter->GetBodyPosition(aCentre);
        float aTo[3] = {aCentre[0] - aMoved[0], aCentre[1] - aMoved[1], aCentre[2] - aMoved[2]};
        Normalise3(aTo);
        // Below -0.75 the character is more than about 138 degrees off the move and so behind the
        // object; straight behind gives -1.
        if (Dot3(aTo, pDirection) < kBehindLimit)
            continue;
        const float fHalfHeight = pCharacter->GetHeight() * 0.5f;
        SVec3 positive, negative;
        // Tested against the instance at the tried place, which is why it was moved there above.
        // The character's radius is widened by a quarter.
        if (m_pInstance->CollideEllipsoid(SVec3(aCentre[0], aCentre[1], aCentre[2]),
                                          pCharacter->GetRadius() * kCharacterRadiusFactor, fHalfHeight, fHalfHeight,
                                          &positive, &negative, 0, nullptr))
            return true;
    }
    return false;
}

void CGameComponent_MovableObject::CGameplayClass::TouchContainers()
{
    // Other objects find this one among their contacts by its entity.
    m_pBody->SetUserId(m_pEntity ? m_pEntity->GetNetworkId() : -1);
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    if (!pManager)
        return;
    CPhysicsMeshData* apTouched[kMaxTouched] = {};
    // The clamp keeps the loop inside the array whatever total GetContacts returns.
    const int32_t nTouched = std::min(m_pBody->GetContacts(-1, apTouched, kMaxTouched), kMaxTouched);
    for (int32_t i = 0; i < nTouched; ++i)
    {
        if (!apTouched[i] || apTouched[i] == m_pBody || apTouched[i]->GetUserId() < 0)
            continue; // the level itself, or a body no entity owns
        CGameEntity* pEntity = pManager->FindByNetworkId(apTouched[i]->GetUserId());
        if (!pEntity || pEntity->GetEntityType() != kEntityTypeContainer)
            continue;
        if (pEntity->FindComponentIndex(e_ComponentKind_Alarm) >= 0)
            CGameSession::GetShell().TriggerTrophy(kAlarmTrophy);
        HitInfo hit;
        // The hit has no damage; the container is told of the touch, and told again in each update
        // while the contact lasts.
        hit.m_fDamage = 0.0f;
        SendHitNow(pEntity, hit);
    }
}

// The timer runs on whether or not anyone pushes, and it restarts before the pushers are looked
// at. A push begun between two ticks is therefore heard only at the next one.
void CGameComponent_MovableObject::CGameplayClass::EmitNoise(const SMoveObjectRecord& record, int32_t nTested)
{
    m_fNoiseTimer -= GetGameFrameTime();
    if (record.nAggroRadius == 0 || m_fNoiseTimer > 0.0f)
        return;
    m_fNoiseTimer = kNoiseInterval;
    if (nTested <= 0)
        return;
    int32_t anHeld[kMaxHandles];
    int32_t nHeld = 0;
    for (int32_t i = 0; i < kMaxHandles; ++i)
        if (m_aPushers[i].nPusherId >= 0)
            anHeld[nHeld++] = m_aPushers[i].nPusherId;
    if (nHeld == 0)
        return;
    // One holder, drawn at random, is named as the source. With three holders a draw of 0.5 gives
    // index 1, and the min keeps a draw of 1.0 at index 2.
    const int32_t nSource = anHeld[std::min(int32_t(RandomFloat() * float(nHeld)), nHeld - 1)];
    const float fRadiusSq = float(record.nAggroRadius) * float(record.nAggroRadius);
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        if (!pCharacter || (*pCharacter->GetTypeWord() & 0x1F) != kNpcKind || pCharacter->IsDead())
            continue;
        float aPosition[3];
        pCharacter->GetPosition(aPosition);
        const float aDelta[3] = {aPosition[0] - m_State.aPosition[0], aPosition[1] - m_State.aPosition[1],
                                 aPosition[2] - m_State.aPosition[2]};
        if (Dot3(aDelta, aDelta) <= fRadiusSq)
            SendNoiseEvent(pCharacter->AsEntity()->GetNetworkId(), nSource, 1.0f, 0);
    }
}

// Works against tipping over: the farther the up axis leans past the limit, the larger the blend
// back toward the vertical. The correction is made per update and does not depend on the frame
// time.
void CGameComponent_MovableObject::CGameplayClass::Uprighting()
{
    float aRotation[9];
    m_pBody->GetRotation(0, aRotation);
    // Rows are the body's axes: row 1 is its up axis.
    float aUp[3] = {aRotation[3], aRotation[4], aRotation[5]};
    if (std::fabs(aUp[1]) >= kUprightLimit)
        return;
    const float fBlend = kUprightLimit - std::fabs(aUp[1]);
    // An object lying on its head is straightened toward straight down instead of being flipped
    // over; exactly sideways counts as upward.
    const float fSign = aUp[1] < 0.0f ? -1.0f : 1.0f;
    for (int k = 0; k < 3; ++k)
        aUp[k] = aUp[k] * (1.0f - fBlend) + (k == 1 ? fSign * fBlend : 0.0f);
    Normalise3(aUp);
    float aForward[3] = {aRotation[6], aRotation[7], aRotation[8]};
    float aRight[3];
    // Once the up axis has changed, the old forward is no longer square to it. Right is taken as
    // up cross forward, then forward as right cross up, which makes the three perpendicular again.
    CameraMath::Cross(aUp, aForward, aRight);
    Normalise3(aRight);
    CameraMath::Cross(aRight, aUp, aForward);
    Normalise3(aForward);
    std::memcpy(aRotation, aRight, sizeof(aRight));
    std::memcpy(aRotation + 3, aUp, sizeof(aUp));
    std::memcpy(aRotation + 6, aForward, sizeof(aForward));
    m_pBody->SetRotation(0, aRotation);
}

// Passes the body's transform on to the instance, the state and the transform message, and its
// velocity to the state. The instance comes first because SendTransform takes the rotation from
// it.
void CGameComponent_MovableObject::CGameplayClass::CopyBodyToState()
{
    float aRotation[9], aPosition[3];
    m_pBody->GetRotation(0, aRotation);
    m_pBody->GetPosition(0, aPosition);
    if (m_pInstance)
        SetInstanceTransform(m_pInstance, aRotation, aPosition);
    std::memcpy(m_State.aPosition, aPosition, sizeof(aPosition));
    MatrixToQuaternion(m_State.aOrientation, aRotation);
    m_pBody->GetLinearVelocity(0, m_State.aVelocity);
    SendTransform();
}

void CGameComponent_MovableObject::CGameplayClass::StandStill()
{
    // Nobody pushing: the object slides and turns no more (a push's last turn would otherwise spin it in
    // place for good), but it keeps falling: gravity brings it down onto its base and the step's contacts tip
    // it flat. A body neither sliding nor turning is left alone, so that the physics world lets it settle and
    // sleep; stopped every frame, its fall with it, it would never come to rest and would creep on.
    float aVelocity[3], aTurning[3];
    m_pBody->GetLinearVelocity(0, aVelocity);
    m_pBody->GetAngularVelocity(0, aTurning);
    // Only the sideways part of the velocity is compared: (0.3, -5, 0.3) gives 0.18 against 0.25,
    // so a straight fall without turning is left to itself.
    if (aVelocity[0] * aVelocity[0] + aVelocity[2] * aVelocity[2] <= kStillSpeed * kStillSpeed &&
        Dot3(aTurning, aTurning) <= kStillTurning * kStillTurning)
        return;
    // A velocity set on the body is scaled by the engine: the fall is given back as read.
    const float aFalling[3] = {0.0f, aVelocity[1] / CPhysicsMeshData::kSetVelocityScale, 0.0f};
    const float aZero[3] = {0.0f, 0.0f, 0.0f};
    m_pBody->SetLinearVelocity(0, aFalling);
    m_pBody->SetAngularVelocity(0, aZero);
}

// The steps depend on their order: the instance's update comes before IsMoveBlocked reads the bone
// matrices, the pushes are merged before the noise needs their number, and the body is righted
// before CopyBodyToState passes it on. Without an object record nothing after the instance's
// update happens.
void CGameComponent_MovableObject::CGameplayClass::Update()
{
    if (!m_pInstance && !m_pBody)
        BuildInstanceAndBody();
    m_fPushSpeed = 0.0f;
    if (!m_pBody || !m_pInstance)
        return;
    m_pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
    const SMoveObjectRecord* pRecord = FindRecord(m_State.nObjectId);
    if (!pRecord)
        return;

    float aDirection[3];
    int32_t nTested = 0;
    const int32_t nAgree = CombinePushers(aDirection, &nTested);
    const float fSpeed = pRecord->fSpeed;
    const int32_t nNeeded = pRecord->nPlayerCount;
    float fPush = 0.0f;
    if (nAgree > 0)
        fPush = nAgree < nNeeded ? kSlowFactor * fSpeed : fSpeed + kExtraPlayerFactor * fSpeed * float(nAgree - nNeeded);
    // Tested with the record's speed, not with the slowed or raised push speed.
    if (fPush > 0.0f && IsMoveBlocked(aDirection, fSpeed, GetGameFrameTime()))
    {
        // A blocked move ends all pushes, so a pusher needs a new push event to try again.
        for (SPusher& pusher : m_aPushers)
            pusher.fHoldTimer = 0.0f;
        fPush = 0.0f;
    }
    // Contacts and noise are handled whether or not the push got through.
    TouchContainers();
    EmitNoise(*pRecord, nTested);

    if (fPush > 0.0f)
    {
        float aVelocity[3];
        m_pBody->GetLinearVelocity(0, aVelocity);
        const float fCurrent = std::sqrt(Dot3(aVelocity, aVelocity));
        if (fCurrent < kMaxImpulseSpeed)
        {
            const float aSet[3] = {aDirection[0] * fPush, aDirection[1] * fPush, aDirection[2] * fPush};
            m_pBody->SetLinearVelocity(0, aSet);
        }
        else
        {
            // The impulse works toward the wanted speed: pushing at 40 while moving at 30 gives
            // 15, and pushing at 20 gives -15 and so brakes.
            const float fImpulse = kImpulseFactor * (fPush - fCurrent);
            const float aImpulse[3] = {aDirection[0] * fImpulse, aDirection[1] * fImpulse, aDirection[2] * fImpulse};
            m_pBody->ApplyForce(0, aImpulse, CPhysicsMeshData::kForceModeCentral);
        }
    }
    else
        StandStill();
    m_fPushSpeed = fPush;
    Uprighting();
    CopyBodyToState();
}

void CGameComponent_MovableObject::CGameplayClass::OnNetworkDataReceived()
{
    if (!m_pBody)
        return;
    // Where another peer simulates the object, its body is carried along by the received states (kinematic:
    // it pushes this peer's characters aside and is not moved by them, nor does it fall); the peer that
    // takes the object over simulates it again.
    const bool bSimulated = !m_pEntity || m_pEntity->IsSimulatedHere();
    if (m_pBody->GetFlag(CPhysicsMeshData::e_FlagDynamic) != bSimulated)
        m_pBody->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, bSimulated);
    // A peer's transform that is not finite, or a rotation of no length, moves nothing (the physics world
    // would not recover from it): the block keeps the body's.
    float fLengthSq = 0.0f;
    for (float f : m_State.aOrientation)
        fLengthSq += f * f;
    bool bFinite = std::isfinite(fLengthSq) && fLengthSq > 1e-6f;
    for (float f : m_State.aPosition)
        bFinite = bFinite && std::isfinite(f);
    float aRotation[9];
    if (!bFinite)
    {
        LogPrintf("Movable object %d: a received transform that is not finite is ignored\n",
                  m_pEntity ? m_pEntity->GetNetworkId() : -1);
        // The refused values in m_State are overwritten with the body's, so that nothing reads
        // them later.
        m_pBody->GetRotation(0, aRotation);
        m_pBody->GetPosition(0, m_State.aPosition);
        MatrixToQuaternion(m_State.aOrientation, aRotation);
        return;
    }
    // A received (0, 0, 0, 2) has length 2 and becomes the identity. The length test above keeps
    // this division away from zero.
    const float fLength = std::sqrt(fLengthSq);
    for (float& f : m_State.aOrientation)
        f /= fLength;
    CameraMath::QuaternionToMatrix(m_State.aOrientation, aRotation);
    m_pBody->SetRotation(0, aRotation);
    m_pBody->SetPosition(0, m_State.aPosition);
    // The instance stands where the body does: the world's queries meet the object there, not where it was.
    if (m_pInstance)
        SetInstanceTransform(m_pInstance, aRotation, m_State.aPosition);
    SendTransform();
}

// ---- presentation ---------------------------------------------------------------------------------------

CGameComponent_MovableObject::CDrawClass::CDrawClass(CGameComponent_MovableObject* pComponent)
    : m_pComponent(pComponent)
{
    ClearState(m_State);
    SetNetworkRecord(&m_State);
    std::fill(std::begin(m_anPusherIds), std::end(m_anPusherIds), -1);
    std::fill(std::begin(m_anHandleBones), std::end(m_anHandleBones), int16_t(-1));
}

CGameComponent_MovableObject::CDrawClass::~CDrawClass()
{
    // The grid entry and the sound slot refer to this object, so both are given up before the
    // instance is deleted.
    StopSound();
    LeaveGrid();
    DeleteInstance(m_pInstance);
    // The level's objects go together: the list is emptied with the first of them.
    CGameComponent_MovableObject::ClearActiveList();
}

// May be called with no sound playing. The slot number is forgotten even without a sound system,
// so that a later call does not stop a slot that is no longer this object's.
void CGameComponent_MovableObject::CDrawClass::StopSound()
{
    if (m_nSoundSlot >= 0)
        if (CLoopSounds* pSounds = CLoopSounds::Get())
            pSounds->StopSlot(m_nSoundSlot, 0.0f);
    m_nSoundSlot = -1;
}

// Removes the entity under the key noted when it entered, not under one worked out from its
// present place, which may be in another cell by now.
void CGameComponent_MovableObject::CDrawClass::LeaveGrid()
{
    if (m_nGridKey >= 0)
        if (CEntityGrid* pGrid = CEntityGrid::Get())
            pGrid->Remove(m_pEntity, m_nGridKey);
    m_nGridKey = -1;
}

void CGameComponent_MovableObject::CDrawClass::Reset()
{
    StopSound();
    LeaveGrid();
    m_nIcon = -1;
    std::fill(std::begin(m_anPusherIds), std::end(m_anPusherIds), -1);
}

void CGameComponent_MovableObject::CDrawClass::Deactivate()
{
    StopSound();
    LeaveGrid();
    LeaveWorld(m_pInstance);
    // Makes the next Update load the mesh and find the handles again, on the instance kept here.
    m_bLoaded = false;
}

void CGameComponent_MovableObject::CDrawClass::Attach(CMorvaInstanceEntity* pInstance, const int16_t* pHandleBones,
                                                      int32_t nHandles)
{
    if (m_pInstance && m_pInstance != pInstance)
        DeleteInstance(m_pInstance);
    m_pInstance = pInstance;
    // Update loads by itself only while this is false, so an attached instance is used as it
    // comes, and attaching null leads to a load again.
    m_bLoaded = pInstance != nullptr;
    m_nHandles = pHandleBones ? std::clamp(nHandles, 0, int32_t(kMaxHandles)) : 0;
    for (int32_t i = 0; i < kMaxHandles; ++i)
        m_anHandleBones[i] = i < m_nHandles ? pHandleBones[i] : int16_t(-1);
}

// Follows the state block, not the physics body, and does nothing until the state names a mesh
// type.
void CGameComponent_MovableObject::CDrawClass::Update()
{
    if (m_State.nMeshType < 0)
        return;
    const SMoveObjectRecord* pRecord = FindRecord(m_State.nObjectId);
    if (!m_bLoaded)
    {
        // Set before the attempt, so that a mesh that fails to load is tried once and not in every
        // frame.
        m_bLoaded = true;
        CMorvaInstanceEntity* pInstance = m_pInstance ? m_pInstance : new CMorvaInstanceEntity();
        m_pInstance = pInstance;
        if (g_pKelvarWorld && pInstance->m_nId < 0)
            g_pKelvarWorld->AddInstance(pInstance);
        if (LoadInstanceMesh(pInstance, m_State.nMeshType))
        {
            PlaceInstance(pInstance, m_State, m_pEntity ? m_pEntity->GetNetworkId() : -1);
            m_nHandles = 0;
            for (int32_t i = 0; i < kMaxMeshHandles && m_nHandles < kMaxHandles; ++i)
            {
                char name[32];
                std::snprintf(name, sizeof(name), "%s_%02d", "SK_Handle", int(i));
                const int32_t nBone = pInstance->FindBone(name);
                if (nBone >= 0)
                    m_anHandleBones[m_nHandles++] = int16_t(nBone);
            }
        }
        // Records that need more than four players share the entry for four: six reads entry 4.
        if (pRecord)
            m_nIcon = kIconSprites[std::min<int32_t>(pRecord->nPlayerCount, 4)];
    }

    if (CEntityGrid* pGrid = CEntityGrid::Get(); pGrid && m_pEntity)
    {
        const SVec3 position(m_State.aPosition[0], m_State.aPosition[1], m_State.aPosition[2]);
        const int32_t nKey = pGrid->GetKey(position);
        // The grid is touched only when the object has crossed into another cell.
        if (nKey != m_nGridKey)
        {
            LeaveGrid();
            m_nGridKey = pGrid->Add(m_pEntity, position);
        }
    }

    if (m_pInstance && m_pEntity)
    {
        float aTransform[12];
        CameraMath::QuaternionToMatrix(m_State.aOrientation, aTransform);
        std::memcpy(aTransform + 9, m_State.aPosition, 3 * sizeof(float));
        m_pEntity->SendDrawMessage(e_MsgMovableDrawTransform, aTransform, sizeof(aTransform));
        SetInstanceTransform(m_pInstance, aTransform, aTransform + 9);
        // Comes after the new transform, so that the matrices GetHandleMatrix hands out belong to
        // the present place.
        m_pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
    }

    if (m_nIcon >= 0)
    {
        const SVec3 vIcon(m_State.aPosition[0], m_State.aPosition[1] + kIconHeight, m_State.aPosition[2]);
        GetLevelEffects().EmitSprite(kIconSize, kIconRgb, kIconAlpha, vIcon, m_nIcon);
    }

    const bool bRolling = Dot3(m_State.aVelocity, m_State.aVelocity) > kRollingSpeed * kRollingSpeed;
    // A slot already playing is kept while the object rolls, so that the loop is not started anew
    // in each frame.
    if (bRolling && m_nSoundSlot < 0 && pRecord && pRecord->nLoopSound >= 0)
    {
        if (CLoopSounds* pSounds = CLoopSounds::Get())
            m_nSoundSlot = pSounds->AddSlot(pRecord->nLoopSound, 1.0f, m_State.aPosition, 0.0f, m_pInstance);
    }
    else if (!bRolling)
        StopSound();
}

// A negative result of the base read is passed on before the body is touched. On the simulating
// peer the state is not copied over, since there the body is the source of it.
int32_t CGameComponent_MovableObject::CDrawClass::ReadState(const void* pSrc, int32_t nLeft)
{
    const int32_t nLength = CGC_DrawInterface::ReadState(pSrc, nLeft);
    if (nLength < 0)
        return nLength;
    // Each state received from the peer that simulates the object also moves this peer's body.
    if (m_pEntity && !m_pEntity->IsSimulatedHere())
        if (CGameplayClass* pGameplay = m_pComponent->Gameplay())
            pGameplay->CopyStateFrom(this);
    return nLength;
}

// Keeps the pusher ids on the draw side, where FindHandleOfPusher reads them. A release clears the
// handle whatever pusher id it carries.
void CGameComponent_MovableObject::CDrawClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                   int32_t nLength)
{
    // The gameplay half, on every peer, logs a refused one.
    if ((nEventId != e_MovableEventGrab && nEventId != e_MovableEventRelease) || nLength != SMovableGrabEvent::kBytes)
        return;
    SMovableGrabEvent grab;
    if (!NetworkRecord::ReadExact(pData, nLength, grab, SMovableGrabEvent::kName, nEventId) || grab.nHandle < 0 ||
        grab.nHandle >= kMaxHandles)
        return;
    m_anPusherIds[grab.nHandle] = nEventId == e_MovableEventGrab ? grab.nPusherId : -1;
}

// The queries answer by writing into the sender's payload, and leave it untouched when it is too
// small.
void CGameComponent_MovableObject::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    switch (nId)
    {
    case e_MsgMovablePushers:
        if (pPayload && nLength >= 4)
        {
            const int16_t anValues[2] = {m_State.nActivePushers, m_State.nHandleCount};
            std::memcpy(pPayload, anValues, sizeof(anValues));
        }
        break;
    case e_MsgMovableHideCollision:
    case e_MsgMovableShowCollision:
        if (m_pInstance)
        {
            if (nId == e_MsgMovableHideCollision)
                m_pInstance->m_nFlags |= kHiddenBit;
            else
                m_pInstance->m_nFlags &= ~kHiddenBit;
        }
        break;
    case e_MsgMovableVelocity:
        if (pPayload && nLength >= 12)
            std::memcpy(pPayload, m_State.aVelocity, sizeof(m_State.aVelocity));
        break;
    case e_MsgMovableGetObjectId:
        if (pPayload && nLength >= 4)
            std::memcpy(pPayload, &m_State.nObjectId, 4);
        break;
    default:
        break;
    }
}
