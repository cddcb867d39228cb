/*
 * Keeps an item lying in the world: drawn, found through the entity grid, marked for quests and
 * picked up by players. The component has two halves, each with its own SWorldItemState. Setters
 * write the gameplay half's record and then call Changed(), which hands it to the draw half and
 * flags the entity as changed. The draw half resolves the item id to a model, follows a container
 * slot, submits the draw and looks for a quest objective. The gameplay half answers pick-ups and
 * drops arrows from removed instances. Building refunds enter through PlaceRefund, and the install
 * function must run before the session can build these entities.
 */
#include "game/camp/containers/WorldItem.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/services/CampObjectiveMarker.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/npc/character/SpawnPosition.h"
#include "online/account/LevelKinds.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/levels/level/GameLevel.h"

namespace
{
constexpr int32_t kRefundSearchFlag = 0;
constexpr float kFallSpeedMin = 25.0f;
constexpr float kFallSpeedRange = 25.0f;
} // namespace

// The draw half is made first because the gameplay half takes its pointer; SetGameplay then closes
// the link the other way. Both directions are used: Changed() pushes the record to the draw half,
// and FollowContainer writes a moved place back.
CGameComponent_WorldItem::CGameComponent_WorldItem() : CGameComponent(e_ComponentKind_WorldItem, nullptr, nullptr)
{
    CDrawClass* pDraw = new CDrawClass;
    m_pDraw = pDraw;
    CGameplayClass* pGameplay = new CGameplayClass(pDraw);
    m_pGameplay = pGameplay;
    pDraw->SetGameplay(pGameplay);
}

// Accepts a null entity and answers null for it, so a caller can pass on the result of a failed
// lookup or an empty pool unchecked, as PlaceRefund does.
CGameComponent_WorldItem* CGameComponent_WorldItem::Of(CGameEntity* pEntity)
{
    const int32_t n = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_WorldItem) : -1;
    return n >= 0 ? dynamic_cast<CGameComponent_WorldItem*>(pEntity->GetComponent(n)) : nullptr;
}

// ---- presentation half ---------------------------------------------------------------------------------

CGameComponent_WorldItem::CDrawClass::CDrawClass()
{
    // The base gets the address of this half's own record, so Reset assigns into m_State in place
    // and the address stays good.
    SetNetworkRecord(&m_State);
}

// Besides the record, this drops everything cached for the previous item. m_vZoneAt and
// m_vContainerAt may keep old values, because kZoneUnknown and m_bContainerSeen = 0 stop them from
// being used before they are set again.
void CGameComponent_WorldItem::CDrawClass::Reset()
{
    LeaveGrid();
    m_State = SWorldItemState{};
    m_pModel = nullptr;
    m_nItemIndex = -1;
    m_nObjective = -1;
    m_bQuestChecked = 0;
    m_bContainerSeen = 0;
    m_nFloorZone = kZoneUnknown;
    m_nInZone = -1;
}

void CGameComponent_WorldItem::CDrawClass::Deactivate()
{
    // The grid must not keep an entity that is no longer active. The rest of the state stays until
    // Reset, and a second call does nothing because the key is already -1.
    LeaveGrid();
}

void CGameComponent_WorldItem::CDrawClass::Update()
{
    if (!m_pEntity)
        return;
    // Tried again on each update until both index and model are found, so an item id that is set
    // later still resolves. After that the id is not looked up again until Reset.
    if (m_nItemIndex < 0 || !m_pModel)
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        m_nItemIndex = pData && m_State.nItemId != -1 ? pData->FindObjectIndexById(uint32_t(m_State.nItemId)) : -1;
        const SObjectRecord* pItem = pData ? pData->GetObjectRecord(m_nItemIndex) : nullptr;
        m_pModel = pItem && !pItem->meshes.empty() ? pItem->meshes.front().pInstance : nullptr;
    }
    // An item the game data does not know is neither drawn nor found.
    if (m_nItemIndex < 0)
        return;
    // Done before the sector test, so an item in a sector that is not loaded can still be found
    // through the grid.
    KeepGridCell();
    // In a level sector that is not loaded the item neither follows its container nor is drawn.
    if (IsLevelSectorLoaded(SVec3(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2])))
    {
        // A negative container means the item lies free. When the container is gone the whole
        // update ends here, so neither the model nor a quest marker appears for an item about to
        // go.
        if (m_State.nContainer >= 0 && !FollowContainer())
            return;
        Draw();
    }
    FindQuestObjective();
    PlaceQuestMarker();
}

void CGameComponent_WorldItem::CDrawClass::KeepGridCell()
{
    CEntityGrid* pGrid = CEntityGrid::Get();
    if (!pGrid)
        return;
    // Only a change of key touches the grid; moving within one cell costs just the key lookup.
    // Outside the grid the item holds key -1 and is added again as soon as its place gives a valid
    // key.
    const SVec3 vAt(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2]);
    const int32_t nKey = pGrid->GetKey(vAt);
    if (nKey == m_nGridKey)
        return;
    LeaveGrid();
    if (nKey != CEntityGrid::kOutside)
        m_nGridKey = pGrid->Add(m_pEntity, vAt);
}

void CGameComponent_WorldItem::CDrawClass::LeaveGrid()
{
    // Removal uses the key stored when the item was added, not one worked out from the present
    // place, which may already lie in another cell.
    if (m_nGridKey >= 0)
        if (CEntityGrid* pGrid = CEntityGrid::Get())
            pGrid->Remove(m_pEntity, m_nGridKey);
    m_nGridKey = -1;
}

// Returns false only when the container cannot be found. In the other cases, even when the item
// did not move, it returns true and the item is drawn where the draw half's record has it.
bool CGameComponent_WorldItem::CDrawClass::FollowContainer()
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pContainer = pManager ? pManager->FindByNetworkId(m_State.nContainer) : nullptr;
    if (!pContainer)
    {
        // The container went: so does what lay in it (its owner releases it).
        if (m_pEntity->IsSimulatedHere() && pManager)
        {
            LogPrintf("World item %d: its container %d is gone, the item goes\n", m_pEntity->GetNetworkId(),
                      m_State.nContainer);
            CGameEntityManager::Get()->RequestRecycle(m_pEntity->GetNetworkId());
        }
        return false;
    }
    const CGameComponent_ItemsContainer* pItems = CGameComponent_ItemsContainer::Of(pContainer);
    if (!pItems)
        return true;
    // Three rows of four: the fourth column (m[3], m[7], m[11]) is the node's place, the first
    // three columns are its axes.
    float m[12];
    if (pItems->GetNodeMatrix(pItems->GetSlotNode(m_State.nContainerSlot), m))
    {
        // The slot's node as its container's pose holds it: the item lies there, turned as the node (the
        // node's second, third and first axes, the matrix's columns, are the item's first, second and third).
        // A slot more than 5 units away also moves the item's place, in both halves.
        const float afSlot[3] = {m[3], m[7], m[11]};
        // Measured before the copy below overwrites the draw half's place; afterwards the
        // difference would be zero. Squares are compared, so with a distance of 5 an offset of (3,
        // 4, 0) gives 25 and does not count as moved, while (3, 4, 1) gives 26 and does.
        const float dx = afSlot[0] - m_State.afPosition[0];
        const float dy = afSlot[1] - m_State.afPosition[1];
        const float dz = afSlot[2] - m_State.afPosition[2];
        const bool bMoved = dx * dx + dy * dy + dz * dz > kFollowDistance * kFollowDistance;
        if (bMoved && m_pGameplay)
            std::memcpy(m_pGameplay->State().afPosition, afSlot, sizeof(afSlot));
        std::memcpy(m_State.afPosition, afSlot, sizeof(afSlot));
        // Update checked the cell before this move, so a long jump is entered at once. Shorter
        // moves are picked up by the check in the next update.
        if (bMoved)
            KeepGridCell();
        // For an unturned node, where m[0], m[5] and m[10] are 1, this gives the rows (0, 1, 0),
        // (0, 0, 1) and (1, 0, 0).
        const float afTurn[9] = {m[1], m[5], m[9], m[2], m[6], m[10], m[0], m[4], m[8]};
        MatrixToQuaternion(m_State.afRotation, afTurn);
        return true;
    }
    // A container whose pose holds no such node (no mesh): the slot keeps its place on the container, moving
    // as the container moves since the item last followed it.
    const SVec3& vContainer = pItems->GetPosition();
    // The first call only notes where the container stands. Without it the shift below would be
    // measured from a place that was never set or belongs to an earlier item.
    if (!m_bContainerSeen)
    {
        m_vContainerAt = vContainer;
        m_bContainerSeen = 1;
        return true;
    }
    const float afSlot[3] = {m_State.afPosition[0] + vContainer.x - m_vContainerAt.x,
                             m_State.afPosition[1] + vContainer.y - m_vContainerAt.y,
                             m_State.afPosition[2] + vContainer.z - m_vContainerAt.z};
    const float dx = afSlot[0] - m_State.afPosition[0];
    const float dy = afSlot[1] - m_State.afPosition[1];
    const float dz = afSlot[2] - m_State.afPosition[2];
    // m_vContainerAt is renewed only when the item really moves, so small steps add up. A
    // container moving 2 units per update gives shifts of 2, 4 and 6; the third exceeds 5 and the
    // item moves by the whole 6. Renewing it on each call would lose the slow movement.
    if (dx * dx + dy * dy + dz * dz > kFollowDistance * kFollowDistance)
    {
        std::memcpy(m_State.afPosition, afSlot, sizeof(afSlot));
        if (m_pGameplay)
            std::memcpy(m_pGameplay->State().afPosition, afSlot, sizeof(afSlot));
        m_vContainerAt = vContainer;
        KeepGridCell();
    }
    return true;
}

void CGameComponent_WorldItem::CDrawClass::Draw()
{
    if (!m_pModel)
        return;
    // The model is shared by every world item of the item: each one poses it and builds its own item.
    float afRotation[9];
    CameraMath::QuaternionToMatrix(m_State.afRotation, afRotation);
    m_pModel->m_vPosition = SVec3(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2]);
    std::memcpy(m_pModel->m_aPosition, m_State.afPosition, sizeof(m_pModel->m_aPosition));
    std::memcpy(m_pModel->m_aOrientation, afRotation, sizeof(m_pModel->m_aOrientation));
    // The floor zone of the item's place (asked again when the item moves): the views that see that zone
    // may draw the model there.
    const SVec3 vAt(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2]);
    // The exact comparison is intended for an item at rest: its coordinates stay the same bit for
    // bit, so the world is asked once. An item on a moving node asks again each time its place
    // changes.
    if (m_nFloorZone == kZoneUnknown || vAt.x != m_vZoneAt.x || vAt.y != m_vZoneAt.y || vAt.z != m_vZoneAt.z)
    {
        m_nFloorZone = g_pKelvarWorld ? g_pKelvarWorld->FindFloorZone(vAt, -1) : -1;
        m_vZoneAt = vAt;
    }
    m_pModel->m_nFloorZone = m_nFloorZone;
    // The marks may still be those of another item that used this model, so they are put back for
    // each item before the build.
    m_pModel->m_nBuildFrame = -1;
    m_pModel->m_nBoundsFrame = -2; // its bounds follow it to this item
    m_pModel->m_nDrawFrame = -2;
    // Has to follow the writing of pose, zone and marks, and to come before the visibility test,
    // which reads the model's bounds.
    m_pModel->Update(CMorvaInstance::e_UpdateBuildItem);
    // Outside every floor zone (a level without zones) the main view's sphere test alone decides.
    const bool bSeen = m_nFloorZone < 0 ? !g_pRasterizer || (g_pRasterizer->GetSphereViewMask(m_pModel->m_vBoundsCentre,
                                                                                             m_pModel->m_fBoundsRadius) & 1u)
                                        : (m_pModel->ComputeViewMask() & 1u) != 0;
    // Bit 0 stands for the main view: a view mask of 3 passes, a mask of 2 gives 0 and the item is
    // not submitted. Without a rasterizer, an item outside the floor zones counts as seen.
    if (!bSeen)
        return;
    m_pModel->SubmitDraw();
    // Seen in the main view: drawn once more, highlighted in the world items' layer, its turning light
    // dimmer inside a level zone.
    const int32_t nLight = GameSemantic(e_GameWorldItemLight);
    // A negative nLight means there is no such semantic to override, so the highlight is drawn
    // with its usual light and the zone is not asked for.
    if (nLight >= 0 && IsInLevelZone())
        RefreshInstanceSemantic(*m_pModel, kTransparencyWorldItem, SInstanceSemanticFloat{nLight, kZoneLight});
    else
        RefreshInstanceSemantic(*m_pModel, kTransparencyWorldItem);
}

// m_nInZone has three states: -1 not asked yet, 0 outside, 1 inside. The answer is kept until
// Reset; zone number, column and row are needed only for the call and are dropped.
bool CGameComponent_WorldItem::CDrawClass::IsInLevelZone()
{
    if (m_nInZone < 0)
    {
        int32_t nZone = -1;
        int8_t nColumn = 0, nRow = 0;
        const SVec3 vAt(m_State.afPosition[0], m_State.afPosition[1], m_State.afPosition[2]);
        m_nInZone = g_pGameLevel && g_pGameLevel->FindZoneAt(vAt, &nZone, &nColumn, &nRow) ? 1 : 0;
    }
    return m_nInZone == 1;
}

// Runs to its end once per life of the item. While no quest tracker exists the flag stays 0 and
// the next update tries again; in the camp the search is closed at once.
void CGameComponent_WorldItem::CDrawClass::FindQuestObjective()
{
    if (m_bQuestChecked)
        return;
    if (MainGameGetLevelKind() == e_LevelKind_Camp)
    {
        m_bQuestChecked = 1;
        return;
    }
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
    if (!pTracker)
        return;
    // Set before the answer is examined, so a tracker without a quest (id 0), or a quest that does
    // not ask for this item, also ends the search.
    m_bQuestChecked = 1;
    SQuestTrackerAnswer answer;
    pTracker->SendDrawMessage(e_MsgQuestTrackerState, &answer, int32_t(sizeof(answer)));
    const SQuestRecord* pQuest = answer.nQuestId != 0 ? FindQuestRecord(uint32_t(answer.nQuestId)) : nullptr;
    for (int32_t i = 0; pQuest && i < pQuest->nObjectiveCount && i < kMaxQuestObjectives; ++i)
    {
        const SQuestObjective& objective = pQuest->aObjectives[i];
        bool bAsks = false;
        // A gather objective lists its items directly. A possess objective has groups whose nFirst
        // and nLast are inclusive indices into the same item list: 2 to 4 checks entries 2, 3 and
        // 4, but only 2 and 3 when nItemCount is 4. The loops are also capped by kMaxItems, so
        // counts in the data cannot lead past the arrays.
        if (objective.nKind == e_QuestGather)
            for (int32_t n = 0; n < objective.nItemCount && n < SQuestObjective::kMaxItems; ++n)
                bAsks = bAsks || objective.aItems[n].nItemId == m_State.nItemId;
        else if (objective.nKind == e_QuestPossess)
            for (int32_t g = 0; g < objective.nGroupCount && g < SQuestObjective::kMaxItems; ++g)
                for (int32_t n = objective.aGroups[g].nFirst;
                     n <= objective.aGroups[g].nLast && n < objective.nItemCount && n < SQuestObjective::kMaxItems; ++n)
                    bAsks = bAsks || objective.aItems[n].nItemId == m_State.nItemId;
        if (bAsks)
        {
            // The first objective that asks for the item wins; later ones are not looked at.
            m_nObjective = int16_t(i);
            return;
        }
    }
}

// Once a marker is placed m_nObjective goes back to -1, and since m_bQuestChecked stays set, no
// further marker follows until Reset.
void CGameComponent_WorldItem::CDrawClass::PlaceQuestMarker()
{
    // One marker per near local player; the check stays until a local player comes near.
    if (m_nObjective >= 0 && CampObjectiveMarker::Place(m_pEntity, m_State.afPosition, m_nObjective, false))
        m_nObjective = -1;
}

// Answers by writing into the sender's buffer. A buffer shorter than the answer (4 bytes for the
// id, 12 for three floats) is left untouched, so the sender should preset it.
void CGameComponent_WorldItem::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (!pPayload)
        return;
    if (nId == e_InteractionMsg_ItemId && nLength >= 4)
        std::memcpy(pPayload, &m_State.nItemId, 4);
    else if (nId == e_DrawPosDisplayed && nLength >= 12)
        std::memcpy(pPayload, m_State.afPosition, 12);
}

// ---- gameplay half -------------------------------------------------------------------------------------

CGameComponent_WorldItem::CGameplayClass::CGameplayClass(CDrawClass* pDraw) : m_pDraw(pDraw)
{
    SetNetworkRecord(&m_State);
}

void CGameComponent_WorldItem::CGameplayClass::Reset()
{
    m_State = SWorldItemState{};
}

// Must follow a setter's write to State(), otherwise the draw half goes on with the old record.
// Both pointers are tested, so a setter may also run while no entity is attached.
void CGameComponent_WorldItem::CGameplayClass::Changed()
{
    if (m_pDraw)
        m_pDraw->SetState(m_State);
    if (m_pEntity)
        m_pEntity->SetStateChanged();
}

// A negative index means the item is not stuck in anything. The index is also held against the
// current instance count before it is used, and a missing instance counts as not removed.
bool CGameComponent_WorldItem::CGameplayClass::IsStuckInstanceRemoved() const
{
    if (m_State.nStuckInstance < 0 || !g_pKelvarWorld || m_State.nStuckInstance >= g_pKelvarWorld->GetInstanceCount())
        return false;
    const CKelvarInstance* pInstance = g_pKelvarWorld->GetInstance(m_State.nStuckInstance);
    return pInstance && (uint32_t(pInstance->m_nFlags) & kRemovedInstanceFlag) != 0;
}

// Turns an arrow or bolt into a falling projectile once the instance it stuck in is removed, then
// gives up the world item. Items of other kinds stay where they are.
void CGameComponent_WorldItem::CGameplayClass::Update()
{
    if (!m_pEntity || !m_pEntity->IsSimulatedHere() || !IsStuckInstanceRemoved())
        return;
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nIndex = pData ? pData->FindObjectIndexById(uint32_t(m_State.nItemId)) : -1;
    const SObjectRecord* pItem = pData ? pData->GetObjectRecord(nIndex) : nullptr;
    if (!pItem || pItem->nKind != e_ItemAmmunition ||
        (pItem->ammunition.nAmmoType != kAmmoTypeArrow && pItem->ammunition.nAmmoType != kAmmoTypeBolt))
        return;
    float afRotation[9];
    CameraMath::QuaternionToMatrix(m_State.afRotation, afRotation);
    // If RandomFloat() gives 0.5 the speed is 25 + 25 * 0.5 = 37.5. The direction is the first
    // three values of the rotation matrix, so an unturned item gets the velocity (37.5, 0, 0).
    const float fSpeed = kFallSpeedMin + kFallSpeedRange * RandomFloat();
    const float afVelocity[3] = {afRotation[0] * fSpeed, afRotation[1] * fSpeed, afRotation[2] * fSpeed};
    CBulletNetworkManager::SendFallingProjectile(int16_t(nIndex), afVelocity, m_State.afPosition);
    LogPrintf("World item %d: its arrow falls from the removed instance %d\n", m_pEntity->GetNetworkId(),
              m_State.nStuckInstance);
    // Cleared after the log has printed it. With -1 IsStuckInstanceRemoved() answers false, so an
    // update that still comes before the recycle does not send a second projectile.
    m_State.nStuckInstance = -1;
    if (CGameEntityManager* pManager = CGameEntityManager::Get())
        pManager->RequestRecycle(m_pEntity->GetNetworkId());
}

void CGameComponent_WorldItem::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    // Machines that do not simulate the item ignore the event, so they do not hand out the items
    // as well.
    if (nEventId == kEventPickUp && m_pEntity && m_pEntity->IsSimulatedHere())
        PickUp(pData, nLength);
}

// All checks come before the transfer: an unreadable event, an unknown item or a picker that is
// not a player returns with the item unchanged, and it can still be picked up later.
void CGameComponent_WorldItem::CGameplayClass::PickUp(const void* pData, int32_t nLength)
{
    SPickUpEvent pickUp;
    if (!CampEvent::Read(pData, nLength, pickUp, "World item"))
        return;
    const int32_t nPicker = pickUp.nPicker;
    const CGameDataXML* pGameData = CGameDataXML::Get();
    if (!pGameData || pGameData->FindObjectIndexById(uint32_t(m_State.nItemId)) < 0)
    {
        LogPrintf("World item %d: item %d is unknown, it stays\n", m_pEntity->GetNetworkId(), m_State.nItemId);
        return;
    }
    // The items must reach somebody: a pick-up naming no entity leaves the item where it lies.
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    const CGameEntity* pPicker = pManager && nPicker >= 0 ? pManager->FindByNetworkId(nPicker) : nullptr;
    if (!pPicker || pPicker->GetEntityType() != kEntityTypePlayer)
    {
        LogPrintf("World item %d: picked up by unknown entity %d, it stays\n", m_pEntity->GetNetworkId(), nPicker);
        return;
    }
    // The event goes to the picker's entity, whose inventory does the adding; nothing is added
    // here.
    SItemTransferEvent transfer;
    transfer.nId = m_State.nItemId;
    transfer.nCount = m_State.nCount;
    CGameEntity::SendNetworkEvent(nPicker, e_InventoryEventAdd, &transfer.m_PackList, true, false);
    LogPrintf("World item %d: %d x item %d picked up by entity %d\n", m_pEntity->GetNetworkId(), int32_t(m_State.nCount),
              m_State.nItemId, nPicker);
    // The transfer and the log needed the count, so it is cleared only now. A second pick-up
    // arriving before the recycle then carries a count of 0 instead of the same items again.
    m_State.nCount = 0;
    // The manager needs no test here, because the picker was found through it.
    CGameEntityManager::Get()->RequestRecycle(m_pEntity->GetNetworkId());
}

// ---- setters -------------------------------------------------------------------------------------------

void CGameComponent_WorldItem::SetItemId(int32_t nItemId)
{
    Gameplay()->State().nItemId = nItemId;
    Gameplay()->Changed();
}

void CGameComponent_WorldItem::SetCount(int32_t nCount)
{
    // The record holds 16 bits: 65535 is the largest count that fits, and 65536 would be stored as
    // 0.
    Gameplay()->State().nCount = uint16_t(nCount);
    Gameplay()->Changed();
}

void CGameComponent_WorldItem::SetPosition(const float* pPosition3)
{
    std::memcpy(Gameplay()->State().afPosition, pPosition3, sizeof(float) * 3);
    Gameplay()->Changed();
}

void CGameComponent_WorldItem::SetRotationFromMatrix(const float* pRotation9)
{
    // Expects nine floats, three per axis, in the layout FollowContainer builds for its own turn.
    // The record keeps only the quaternion.
    MatrixToQuaternion(Gameplay()->State().afRotation, pRotation9);
    Gameplay()->Changed();
}

void CGameComponent_WorldItem::SetStuckInstance(int32_t nInstance)
{
    // An index into the world's instances, which the gameplay half's Update watches for removal; a
    // negative value means not stuck.
    Gameplay()->State().nStuckInstance = nInstance;
    Gameplay()->Changed();
}

void CGameComponent_WorldItem::SetContainerSlot(int32_t nContainer, int32_t nSlot)
{
    // nContainer is a network id, not a pointer, so the container is looked up anew on each
    // follow. Both fields are set before the one Changed(), so the draw half does not see a new
    // container with an old slot.
    Gameplay()->State().nContainer = nContainer;
    Gameplay()->State().nContainerSlot = int16_t(nSlot);
    Gameplay()->Changed();
}

void CGameComponent_WorldItem::RefreshState()
{
    // The spawn time is the entity's reset time, or -1 without an entity. PlaceRefund calls this
    // last, after the other fields are filled.
    Gameplay()->State().fSpawnTime = GetEntity() ? GetEntity()->GetResetTime() : -1.0f;
    Gameplay()->Changed();
}

namespace
{
// A building's refund as a world item at a free place near the building.
class CWorldItemRefunds : public IBuildingServices
{
public:
    bool PlaceRefund(int32_t nObjectIndex, int32_t nCount, const SVec3& vCentre, float fRadius) override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const SObjectRecord* pItem = pData ? pData->GetObjectRecord(nObjectIndex) : nullptr;
        CEntityPool* pPool = CEntityPool::Get();
        CGameEntity* pEntity = pItem && pPool ? pPool->TakeEntity(kEntityTypeWorldItem) : nullptr;
        CGameComponent_WorldItem* pWorldItem = CGameComponent_WorldItem::Of(pEntity);
        // One test covers every failure: an unknown object or a missing or empty pool leaves
        // pEntity null, and Of() then answers null. Past this point pItem is therefore valid too.
        if (!pWorldItem)
        {
            LogPrintf("Building refund: no world item free for %d x object %d\n", nCount, nObjectIndex);
            return false;
        }
        SVec3 vAt;
        FindFreeSpawnPosition(&vAt, vCentre, fRadius, kRefundSearchFlag, nullptr);
        // kNoSpawnHeight in y is the mark for no free place found. The refund then appears at the
        // building's centre rather than being lost.
        if (vAt.y == kNoSpawnHeight)
            vAt = vCentre;
        const float afAt[3] = {vAt.x, vAt.y, vAt.z};
        static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        // The caller names the object by table index, but the record stores its id; Update and
        // PickUp turn the id back into an index.
        pWorldItem->SetItemId(int32_t(pItem->nId));
        pWorldItem->SetCount(nCount);
        pWorldItem->SetPosition(afAt);
        pWorldItem->SetRotationFromMatrix(kIdentity);
        pWorldItem->RefreshState();
        LogPrintf("Building refund: %d x %s at %.0f %.0f %.0f\n", nCount, pItem->sId.c_str(), double(vAt.x),
                  double(vAt.y), double(vAt.z));
        return true;
    }
};
CWorldItemRefunds s_Refunds; // main thread
} // namespace

void InstallWorldItemsInSession()
{
    // Only the address is handed over. s_Refunds is static, so it stays valid until the uninstall
    // function takes it back.
    SetBuildingServices(&s_Refunds);
    CGameSession::SetEntityFactory(kEntityTypeWorldItem, []() -> CGameEntity* {
        // With the nothrow form, a failed allocation of either object reaches Assemble as a null
        // pointer.
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_Item(kEntityTypeWorldItem),
                                     {new (std::nothrow) CGameComponent_WorldItem});
    });
}

// Undoes both registrations in reverse order, after which the session has no factory for world
// items and buildings have no refund service from here.
void UninstallWorldItemsFromSession()
{
    CGameSession::SetEntityFactory(kEntityTypeWorldItem, nullptr);
    SetBuildingServices(nullptr);
}
