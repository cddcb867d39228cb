/*
 * Runs a lockable container in the world: its place, its solid box, its lock slots and the steps
 * that open it. Place sets the pose, fills the slots and enters the entity grid and the physics
 * engine; LeaveGrid and DestroyBody undo the last two. The gameplay half writes messages and
 * network events into the owner's fields, and the draw half answers queries from the same fields.
 * An accepted unlock event reaches SearchStep, which counts down and finally opens the container.
 * Lock reads the step count, so Place or a Steps message has to come before it.
 */
#include "game/camp/ItemsContainer.h"

#include "engine/foundation/debug/Log.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "game/data/items/Attachments.h"
#include "game/data/world/CampRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/network/EventRecord.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsMeshData;

namespace
{
constexpr int32_t kPlayerEntityType = 0;
constexpr int32_t kUnlockEventBytes = 10; // two ints, two flags

// The container's box: one body of one box, its base on the container's place.
const SPhysicsMeshDesc& ContainerBox()
{
    // Built on the first call and shared by each container, so its address stays valid after the
    // call. The box centre sits at height h with a half extent of h, so the box reaches from 0 to
    // 2h above the container's place.
    static const SPhysicsMeshDesc s_Desc = [] {
        constexpr float h = CGameComponent_ItemsContainer::kBodyHalfExtent;
        SPhysicsBoxDesc box{{0.0f, h, 0.0f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {h, h, h}};
        SPhysicsBodyDesc body;
        body.m_aBoxes.push_back(box);
        SPhysicsMeshDesc desc;
        desc.m_aBodies.push_back(body);
        return desc;
    }();
    return s_Desc;
}
} // namespace

CGameComponent_ItemsContainer::CGameComponent_ItemsContainer()
    : CGameComponent(kComponentKindItemsContainer, nullptr, nullptr)
{
    m_pGameplay = new CGameplayClass(this);
    m_pDraw = new CDrawClass(this);
}

// Works after Deactivate too: LeaveGrid then finds key -1 and DestroyBody a null body, so neither
// is removed twice.
CGameComponent_ItemsContainer::~CGameComponent_ItemsContainer()
{
    LeaveGrid();
    DestroyBody();
}

CGameComponent_ItemsContainer* CGameComponent_ItemsContainer::Of(CGameEntity* pEntity)
{
    const int32_t n = pEntity ? pEntity->FindComponentIndex(kComponentKindItemsContainer) : -1;
    return n >= 0 ? dynamic_cast<CGameComponent_ItemsContainer*>(pEntity->GetComponent(n)) : nullptr;
}

// May run again for a container that already stands: the slots are refilled, the grid entry is
// renewed and an existing body is moved, not created anew. Without a physics engine the container
// still gets its place, slots and steps.
void CGameComponent_ItemsContainer::Place(const SVec3& vAt, const float* pRotation9, int32_t nSearchObject)
{
    m_vPosition = vAt;
    if (pRotation9)
        std::memcpy(m_aRotation, pRotation9, sizeof(m_aRotation));
    // The interaction-point query answers from m_aPoint, so it has to change together with
    // m_vPosition, here and in MoveReplicated.
    m_aPoint[0] = vAt.x;
    m_aPoint[1] = vAt.y;
    m_aPoint[2] = vAt.z;
    m_nSearchObject = nSearchObject;
    FillSlots();
    // One search step per item slot (message 116, as the owner counts them).
    m_nStepsLeft = m_nSlots & 7;
    // The old entry goes first: Add overwrites m_nGridKey, and without that key the old entry
    // could no longer be removed.
    LeaveGrid();
    if (CEntityGrid* pGrid = CEntityGrid::Get(); pGrid && m_pEntity)
        m_nGridKey = pGrid->Add(m_pEntity, vAt);
    m_vGridPosition = vAt;
    CPhysicsEngine* pEngine = CPhysicsEngine::GetInstance();
    if (!pEngine)
        return;
    const float aPosition[3] = {vAt.x, vAt.y, vAt.z};
    if (!m_pBody)
        m_pBody = pEngine->CreateMeshData(&ContainerBox(), aPosition, m_aRotation, nullptr, nullptr);
    if (!m_pBody)
        return;
    m_pBody->SetPosition(0, aPosition);
    m_pBody->SetRotation(0, m_aRotation);
    m_pBody->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, false);
    m_pBody->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, false);
    m_pBody->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, true);
    m_pBody->SetUserId(m_pEntity ? m_pEntity->GetNetworkId() : -1);
}

// Turns the search object's lock attachments into slots numbered without gaps: locks at entries 1,
// 3 and 4 become slots 0, 1 and 2. Without a database or record the count stays 0, so Place sets
// no steps and a Lock message leaves the container unlocked.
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

// An event counts as one search step when it has the exact length, its first integer is the
// network id of a player entity, and that player is within kUnlockReach. The remaining bytes are
// not read here. A refused event is logged and changes nothing.
void CGameComponent_ItemsContainer::Unlock(const void* pData, int32_t nLength)
{
    int32_t nPlayer = -1;
    LittleEndian::CReader in = NetworkRecord::Payload(pData, nLength);
    if (nLength != kUnlockEventBytes || !in.ReadI32(nPlayer))
    {
        LogPrintf("Items container: an unlock of %d bytes is refused\n", nLength);
        return;
    }
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pPlayer = pManager && nPlayer >= 0 ? pManager->FindByNetworkId(nPlayer) : nullptr;
    SEntityPosition at;
    if (pPlayer && pPlayer->GetEntityType() == kPlayerEntityType)
        pPlayer->GetPosition(&at);
    const float dx = at.x - m_vPosition.x, dz = at.z - m_vPosition.z;
    // Reach is measured on the ground plane, so height does not count. The negated comparison also
    // refuses a distance that is not a number.
    if (!pPlayer || pPlayer->GetEntityType() != kPlayerEntityType || !(dx * dx + dz * dz <= kUnlockReach * kUnlockReach))
    {
        LogPrintf("Items container: an unlock by %d, no player within %.0f units, is refused\n", nPlayer,
                  static_cast<double>(kUnlockReach));
        return;
    }
    SearchStep();
}

void CGameComponent_ItemsContainer::SearchStep()
{
    if (!m_bLocked)
        return;
    // The count has three bits: 1..3 left keep it locked, anything else opens it.
    m_nStepsLeft = (m_nStepsLeft - 1) & 7;
    // Three steps go 3, 2, 1, 0: the first two calls return here and the third opens. A count of 0
    // wraps to 7 and opens at once.
    if (m_nStepsLeft >= 1 && m_nStepsLeft <= 3)
        return;
    // The flags change before the message goes out, so a receiver that asks for the state during
    // AlarmOff finds the container open.
    m_bLocked = 0;
    m_bOpen = 1;
    if (m_pEntity)
    {
        m_pEntity->SendGameplayMessage(e_ContainerMsg_AlarmOff, nullptr, 0);
        m_pEntity->SetStateChanged();
    }
}

// Returns true when the grid entry was due for renewal. A position that is not finite changes
// nothing; a short move still updates the position but returns false.
bool CGameComponent_ItemsContainer::MoveReplicated(const SVec3& vAt)
{
    if (!std::isfinite(vAt.x) || !std::isfinite(vAt.y) || !std::isfinite(vAt.z))
        return false;
    m_vPosition = vAt;
    m_aPoint[0] = vAt.x;
    m_aPoint[1] = vAt.y;
    m_aPoint[2] = vAt.z;
    // The distance counts from the last grid position, not the last move, so small moves add up:
    // at 0.4 of the limit each in one direction, the third reaches 1.2 and renews the entry. A key
    // of -1 renews it at any distance.
    const float dx = vAt.x - m_vGridPosition.x, dy = vAt.y - m_vGridPosition.y, dz = vAt.z - m_vGridPosition.z;
    if (m_nGridKey >= 0 && dx * dx + dy * dy + dz * dz <= kGridMoveDistance * kGridMoveDistance)
        return false;
    LeaveGrid();
    if (CEntityGrid* pGrid = CEntityGrid::Get(); pGrid && m_pEntity)
        m_nGridKey = pGrid->Add(m_pEntity, vAt);
    m_vGridPosition = vAt;
    return true;
}

// The key is forgotten even when the grid is gone, so a second call does nothing and the next
// Place or MoveReplicated can add a fresh entry.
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
}

// ---- the halves ----

void CGameComponent_ItemsContainer::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength,
                                                                  bool* pContinue)
{
    // Each message needs its exact length; a null payload or another length goes on to the base
    // class.
    if (nId == e_ContainerMsg_Lock && pPayload && nLength == int32_t(sizeof(float)))
    {
        float fMultiplier = 1.0f;
        std::memcpy(&fMultiplier, pPayload, sizeof(fMultiplier));
        // A container without search steps stays open to search at once.
        m_pOwner->m_bLocked = m_pOwner->m_nStepsLeft != 0 ? 1 : 0;
        m_pOwner->m_fPickLockMultiplier = std::isfinite(fMultiplier) && fMultiplier > 0.0f ? fMultiplier : 1.0f;
    }
    else if (nId == e_ContainerMsg_Steps && pPayload && nLength == int32_t(3 * sizeof(int32_t)))
    {
        // The count is cut to the three bits SearchStep works with, so 9 would become 1. The
        // middle integer is not used, and the lock flag stays as it is.
        int32_t anValues[3];
        std::memcpy(anValues, pPayload, sizeof(anValues));
        m_pOwner->m_nStepsLeft = anValues[0] & 7;
        m_pOwner->m_nSearchObjectId = anValues[2];
        if (m_pEntity)
            m_pEntity->SetStateChanged();
    }
    else if (nId == e_ContainerMsg_Ids && pPayload && nLength == int32_t(2 * sizeof(int32_t)))
    {
        std::memcpy(&m_pOwner->m_nSearchObjectId, pPayload, sizeof(int32_t));
        std::memcpy(&m_pOwner->m_nAlarmWave, static_cast<const char*>(pPayload) + sizeof(int32_t), sizeof(int32_t));
    }
    else
        CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
}

void CGameComponent_ItemsContainer::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                        int32_t nLength)
{
    if (nEventId == e_ContainerEvent_Unlock)
        m_pOwner->Unlock(pData, nLength);
    else if (nEventId == e_ContainerEvent_Open)
    {
        m_pOwner->m_bOpen = 1;
        if (m_pEntity)
            m_pEntity->SetStateChanged();
    }
}

// Returns the lock state to its defaults while position, slots, grid entry and body stay. With the
// step count at 0, a Lock message does not lock until Place or a Steps message sets a count again.
void CGameComponent_ItemsContainer::CDrawClass::Reset()
{
    m_pOwner->m_bLocked = 0;
    m_pOwner->m_bOpen = 0;
    m_pOwner->m_nStepsLeft = 0;
    m_pOwner->m_fPickLockMultiplier = 1.0f;
    m_pOwner->m_nSearchObjectId = -1;
    m_pOwner->m_nAlarmWave = -1;
    if (m_pOwner->m_pBody && m_pEntity)
        m_pOwner->m_pBody->SetUserId(m_pEntity->GetNetworkId());
}

// The body holds a copy of the network id, so it is refreshed here to follow the entity if its id
// changes.
void CGameComponent_ItemsContainer::CDrawClass::Update()
{
    if (m_pOwner->m_pBody && m_pEntity)
        m_pOwner->m_pBody->SetUserId(m_pEntity->GetNetworkId());
}

void CGameComponent_ItemsContainer::CDrawClass::Deactivate()
{
    m_pOwner->LeaveGrid();
    m_pOwner->DestroyBody();
}

// Answers queries by writing into the sender's payload. A null or too small payload is left
// untouched, and the query still ends here without reaching the base class.
void CGameComponent_ItemsContainer::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength,
                                                              bool* pContinue)
{
    switch (nId)
    {
    case e_InteractionMsg_Locked:
        if (pPayload && nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = m_pOwner->m_bLocked;
        return;
    case e_ContainerMsg_IsOpen:
        if (pPayload && nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = m_pOwner->m_bOpen;
        return;
    case e_ContainerMsg_Definition:
        if (pPayload && nLength >= int32_t(sizeof(int32_t)))
            std::memcpy(pPayload, &m_pOwner->m_nSearchObjectId, sizeof(int32_t));
        return;
    case e_ContainerMsg_LockValue:
        if (pPayload && nLength >= int32_t(sizeof(float)))
            std::memcpy(pPayload, &m_pOwner->m_fPickLockMultiplier, sizeof(float));
        return;

    case e_InteractionMsg_InteractionPoints:
        if (pPayload && nLength >= int32_t(sizeof(SInteractionPoints)))
            *static_cast<SInteractionPoints*>(pPayload) = SInteractionPoints{m_pOwner->m_aPoint, 1};
        return;
    case e_InteractionMsg_LockQuery:
        if (pPayload && nLength >= int32_t(sizeof(SLockQuery)))
        {
            SLockQuery* pQuery = static_cast<SLockQuery*>(pPayload);
            pQuery->bPickable = m_pOwner->m_bLocked;
            pQuery->bBlocked = 0;
            pQuery->nItem = -1;
        }
        return;
    default:
        CGC_DrawInterface::HandleMessage(nId, pPayload, nLength, pContinue);
    }
}

void CGameEntity_Item::GetPosition(SEntityPosition* pOut)
{
    *pOut = SEntityPosition{};
    // A component that places the item answers message 104; at the origin the container's place counts.
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    // Zeros double as the sign that nothing answered, so an item really at the origin also takes
    // the container's place if it has a container, and otherwise stays at zero.
    SendDrawMessage(kMessagePosition, afPosition, int32_t(sizeof(afPosition)));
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
    pOut->nOwnerRole = 0;
}

void InstallItemsContainersInSession()
{
    CGameSession::SetEntityFactory(kItemsContainerEntityType, []() -> CGameEntity* {
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_Item(kItemsContainerEntityType),
                                     {new (std::nothrow) CGameComponent_ItemsContainer,
                                      new (std::nothrow) CGameComponent_Alarm,
                                      new (std::nothrow) CGameComponent_Life(kItemsContainerLife, true)});
    });
}

void UninstallItemsContainersFromSession()
{
    CGameSession::SetEntityFactory(kItemsContainerEntityType, nullptr);
}
