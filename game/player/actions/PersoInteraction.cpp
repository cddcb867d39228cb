// Interaction prompts and the use action: each frame a locally owned, free player looks around for the
// one thing it could interact with, in order of priority (a teammate in last stand, an item on the
// ground (an item entity or an object of the world item manager, the nearer) or an NPC's loot, a held
// ground item, a container or door, a movable object, a use offered by the player's own components, a mine
// to take back, a water source to drink at, a camp building or trap), keeps the prompt to show for it, and
// the use input starts that interaction. The chat input opens the chat menu instead.
#include "game/player/character/Personnage.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/level/RaidLoader.h"
#include "game/levels/objects/props/MovableObject.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/levels/objects/markers/SmallLevelObjects.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/player/character/PadGoals.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "game/player/actions/PersoPlacement.h"
#include "game/player/character/PersoShell.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkRights.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/player/actions/PersoTutorials.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kMainStateMenu = 0;  // a full-screen menu
constexpr int32_t kMainStateVideo = 3; // a video over the game
constexpr int32_t kMaxCandidates = 900;
constexpr float kReviveRadius = 100.0f;
constexpr float kItemRadius = 100.0f;
constexpr float kItemBelow = 80.0f;
constexpr float kContainerReach = 1000.0f;
constexpr float kPointRadius = 100.0f;
constexpr float kLockBelow = 30.0f;
constexpr float kHandleRadius = 100.0f;
constexpr float kHandleHeight = 75.0f;
constexpr float kGripHeight = 100.0f;
constexpr float kMineRadius = 80.0f;
constexpr float kMineBelow = 20.0f;
constexpr float kLootHeight = 180.0f;
constexpr int32_t kMessageLootItem = 42;
constexpr int32_t kMessageHeldTakeable = 198;
constexpr int32_t kMessageOfferedUse = 151;
constexpr int32_t kMessageUseOffered = 152;
constexpr int32_t kMessageDoorKind = 176;
constexpr int32_t kMessageAimedAt = 173; // to a camp building or trap: aimed at this frame (its highlight)
constexpr int32_t kTutorialPicklock = 17;
constexpr uint16_t kEventPickUp = 261;
constexpr uint16_t kEventOpen = 262;
constexpr uint16_t kEventOpenDoor = 264;
constexpr uint16_t kEventTakeLoot = 276;
constexpr int32_t kSoundPickUp = 257;
constexpr int32_t kSoundOfferedUse = 337;
// CFireWaterGenerator::FindAt's answer for a water source (100000 + its kind).
constexpr int32_t kFoundWater = CFireWaterGenerator::kFoundBase + CFireWaterGenerator::e_Water;
constexpr float kSoundMinDistance = 600.0f;
constexpr float kSoundAttenuation = 1.5f;
constexpr int32_t kStatPicklockMissing = 19;

float Horizontal2(const SVec3& a, const SVec3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

SVec3 EntityPosition(CGameEntity* pEntity)
{
    SEntityPosition p;
    pEntity->GetPosition(&p);
    return SVec3(p.x, p.y, p.z);
}

// A one-int event record (the player's network id) to the entity's owner.
void SendIdEvent(int32_t nTarget, uint16_t nEvent, int32_t nValue)
{
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nValue, 4, &node);
    CGameEntity::SendNetworkEvent(nTarget, nEvent, &list, true, false);
}

// The text id of an item's name (its id), -1 when the database does not know it.
int32_t ItemNameTextId(int32_t nItemId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nIndex = pData && nItemId >= 0 ? pData->FindObjectIndexById(uint32_t(nItemId)) : -1;
    const SObjectRecord* pRecord = nIndex >= 0 ? pData->GetObjectRecord(nIndex) : nullptr;
    return pRecord && !pRecord->textIds.empty() ? pRecord->textIds.front() : -1;
}

// The prompt of an offered use: both choices, the second alone, the first with or without its variant.
int32_t OfferedPrompt(const SOfferedUse& offer)
{
    if (offer.bFirst && offer.bSecond)
        return e_Prompt_Offered3;
    if (offer.bSecond)
        return e_Prompt_Offered2;
    return offer.nVariant != 0 ? e_Prompt_Offered1 : e_Prompt_Offered0;
}
} // namespace

bool CPersonnage::IsFreeForInteraction() const
{
    switch (m_nActionState)
    {
    case e_PersoState_Free:
    case e_PersoState_Reserved5:
    case e_PersoState_Reserved11:
    case e_PersoState_Reserved12:
    case e_PersoState_Reserved13: return true;
    default: return false;
    }
}

int32_t CPersonnage::CheckLock(CGameEntity* pTarget, int32_t* pOut)
{
    SLockQuery lock;
    lock.nPlayer = GetNetworkId();
    pTarget->SendDrawMessage(e_InteractionMsg_LockQuery, &lock, sizeof(lock));
    if (lock.bBlocked)
        return 0;
    if (!m_pStats || m_pStats->GetStat(e_PersoStat_PicklockPossibility) == 0.0f)
    {
        int32_t nTutorial = kTutorialPicklock;
        SendGameplayMessage(CPersoComponent_Tutorials::kMessageRequest, &nTutorial, sizeof(nTutorial));
        *pOut = kStatPicklockMissing;
        return 2;
    }
    if (lock.bPickable)
        return 1;
    *pOut = lock.nItem;
    int32_t nTutorial = kTutorialPicklock;
    SendGameplayMessage(CPersoComponent_Tutorials::kMessageRequest, &nTutorial, sizeof(nTutorial));
    return 3;
}

CGameEntity* CPersonnage::FindNearestInteractable(int32_t nType, float* pRadiusOrScore, int32_t nSearch)
{
    const CEntityGrid* pGrid = CEntityGrid::Get();
    if (!pGrid)
        return nullptr;
    CGameEntity* apCandidates[kMaxCandidates];
    const int32_t n = pGrid->FindNearOfType(m_vLogical, true, nType, apCandidates, kMaxCandidates);
    const bool bScore = nSearch == e_Search_Front;
    float fBest = bScore ? *pRadiusOrScore : *pRadiusOrScore * *pRadiusOrScore;
    CGameEntity* pBest = nullptr;
    const SVec3& f = m_Mover.GetFacing();
    const float fHeight = GetHeight();
    for (int32_t i = 0; i < n; ++i)
    {
        CGameEntity* pEntity = apCandidates[i];
        if (!pEntity || !pEntity->IsActive())
            continue;
        const SVec3 v = EntityPosition(pEntity);
        const float fRise = v.y - m_vLogical.y;
        switch (nSearch)
        {
        case e_Search_Near:
        {
            const float fBelow = nType == kEntityTypeMine ? kMineBelow : kItemBelow;
            const float d2 = Horizontal2(v, m_vLogical);
            if (d2 < fBest && fRise >= -fBelow && fRise <= fHeight + fBelow)
            {
                // A held ground item qualifies only while its holder lets it be taken.
                if (nType == kEntityTypeBait)
                {
                    uint8_t bTakeable = 0;
                    pEntity->SendDrawMessage(kMessageHeldTakeable, &bTakeable, sizeof(bTakeable));
                    if (!bTakeable)
                        break;
                }
                fBest = d2;
                pBest = pEntity;
            }
            break;
        }
        case e_Search_Points:
        {
            if (Horizontal2(v, m_vLogical) > kContainerReach * kContainerReach)
                break;
            SInteractionPoints points;
            pEntity->SendDrawMessage(e_InteractionMsg_InteractionPoints, &points, sizeof(points));
            for (int32_t p = 0; p < points.nCount && points.pPoints; ++p)
            {
                const SVec3 q(points.pPoints[4 * p], points.pPoints[4 * p + 1], points.pPoints[4 * p + 2]);
                const float fPointRise = q.y - m_vLogical.y;
                const float d2 = Horizontal2(q, m_vLogical);
                const bool bFront = (q.x - m_vLogical.x) * f.x + (q.z - m_vLogical.z) * f.z > 0.0f;
                // A door uses its last point; a container the best one in front of the player.
                if ((nType == kEntityTypeDoor || bFront) && d2 < fBest && fPointRise >= -kLockBelow &&
                    fPointRise <= fHeight + kLockBelow)
                {
                    fBest = d2;
                    pBest = pEntity;
                    m_Interaction.nPoint = p;
                }
            }
            break;
        }
        case e_Search_Handles:
        {
            if (Horizontal2(v, m_vLogical) > kContainerReach * kContainerReach)
                break;
            const int32_t nMovable = pEntity->FindComponentIndex(e_ComponentKind_MovableObject);
            const auto* pMovable = nMovable >= 0 ? dynamic_cast<CGameComponent_MovableObject*>(pEntity->GetComponent(nMovable)) : nullptr;
            if (!pMovable)
                break;
            int16_t nActive = 0;
            const int32_t nHandles = pMovable->GetHandles(&nActive);
            for (int32_t h = 0; h < std::min(nHandles, 16); ++h)
            {
                float m[12];
                if ((nActive & (1 << h)) || !pMovable->GetHandleMatrix(h, m))
                    continue;
                const SVec3 q(m[3], m[7], m[11]);
                const float d2 = Horizontal2(q, m_vLogical);
                if (d2 < fBest && std::fabs(q.y - (m_vLogical.y + kGripHeight)) <= kHandleHeight)
                {
                    fBest = d2;
                    pBest = pEntity;
                    m_Interaction.nHandle = h;
                }
            }
            break;
        }
        case e_Search_Front:
        {
            SVec3 d = v - m_vLogical;
            d.y = 0.0f;
            const float fLength = Length(d);
            const float fScore = fLength > 0.0f ? Dot(d, f) / fLength : -1.0f;
            if (fScore > 0.0f && fScore > fBest)
            {
                fBest = fScore;
                pBest = pEntity;
            }
            break;
        }
        default: break;
        }
    }
    *pRadiusOrScore = bScore ? fBest : std::sqrt(fBest);
    return pBest;
}

void CPersonnage::FindInteraction()
{
    SPersoInteraction& t = m_Interaction;
    t.nKind = e_Interaction_None;
    t.nPrompt = e_Prompt_None;
    t.nTarget = -1;
    t.nItem = -1;
    t.nLockResult = -1;
    t.nLockItem = -1;
    t.bTwoChoice = 0;
    // 1: a teammate in last stand within 100 units, unless the visible object's switch-off is on.
    const CPersoVisibleInterface* pVisible = GetPersoVisible();
    const bool bReviveOff = pVisible && pVisible->IsTeammateSearchSet();
    for (int32_t i = 0; !bReviveOff && i < GetPlayerCount(); ++i)
    {
        CPersonnage* pOther = GetPlayerAt(i);
        if (!pOther || pOther == this || pOther->GetActionState() != e_PersoState_LastStand)
            continue;
        const SVec3 d = pOther->GetLogicalPosition() - m_vLogical;
        if (Dot(d, d) <= kReviveRadius * kReviveRadius)
        {
            t.nKind = e_Interaction_Revive;
            t.nTarget = pOther->GetNetworkId();
            t.vTarget = pOther->GetLogicalPosition();
            t.nPrompt = e_Prompt_Revive;
        }
    }
    if (t.nKind != e_Interaction_None)
        return;
    // 2: an NPC offering a finish move; the use input asks for it, without a prompt.
    if (m_Finish.aProposals[0].pNpc)
    {
        t.nKind = e_Interaction_Finish;
        t.nTarget = m_Finish.aProposals[0].pNpc->GetNetworkId();
        return;
    }
    // An item to take: its entity and the item id it answers to the message.
    const auto take = [&t](int32_t nKind, CGameEntity* pTarget, int32_t nMessage) {
        int32_t nItem = -1;
        pTarget->SendDrawMessage(nMessage, &nItem, sizeof(nItem));
        t.nKind = nKind;
        t.nTarget = pTarget->GetNetworkId();
        t.nItem = nItem;
        t.nPrompt = e_Prompt_Take;
    };
    // 3: an item on the ground; an NPC's loot nearer than it (or within reach without one) replaces it.
    float fRadius = kItemRadius;
    CGameEntity* pItem = FindNearestInteractable(kEntityTypeWorldItem, &fRadius, e_Search_Near);
    if (pItem)
        take(e_Interaction_GroundItem, pItem, e_InteractionMsg_ItemId);
    // The world item manager's objects on the ground are items on the ground too: a nearer one replaces it.
    if (const CWorldItemManager* pObjects = CWorldItemManager::Get())
    {
        float fObject = kItemRadius;
        const int32_t nSlot = pObjects->FindNearestTakeable(&m_vLogical.x, pItem ? fRadius : kItemRadius, kItemBelow,
                                                            GetHeight() + kItemBelow, &fObject);
        if (const SWorldItemSlot* pSlot = pObjects->GetSlot(nSlot))
        {
            const CGameDataXML* pData = CGameDataXML::Get();
            const SObjectRecord* pRecord = pData ? pData->GetObjectRecord(pSlot->nDefinition) : nullptr;
            t.nKind = e_Interaction_GroundObject;
            t.nTarget = pSlot->nWorldId;
            t.nItem = pRecord ? int32_t(pRecord->nId) : -1;
            t.nPrompt = e_Prompt_Take;
            fRadius = fObject;
        }
    }
    const bool bOnGround = t.nKind != e_Interaction_None;
    float fBestLoot = bOnGround ? fRadius * fRadius : kItemRadius * kItemRadius;
    CCharacterMessage* pLoot = nullptr;
    for (int32_t i = 0; i < CCharacterMessage::GetLootListCount(); ++i)
    {
        CCharacterMessage* pCandidate = CCharacterMessage::GetLootListed(i);
        if (!pCandidate)
            continue;
        SVec3 v;
        pCandidate->GetPosition(&v.x);
        const float d2 = Horizontal2(v, m_vLogical);
        if (d2 < fBestLoot && std::fabs(v.y - m_vLogical.y) <= kLootHeight)
        {
            fBestLoot = d2;
            pLoot = pCandidate;
        }
    }
    if (pLoot)
        take(e_Interaction_NpcLoot, pLoot, kMessageLootItem);
    if (t.nKind != e_Interaction_None)
        return;
    // 4: a held ground item its holder lets go of.
    fRadius = kItemRadius;
    if (CGameEntity* pHeld = FindNearestInteractable(kEntityTypeBait, &fRadius, e_Search_Near))
    {
        take(e_Interaction_GroundItem, pHeld, e_InteractionMsg_ItemId);
        return;
    }
    // 5-6: a container or a door, with its lock.
    for (int32_t nType : {kEntityTypeContainer, kEntityTypeDoor})
    {
        fRadius = kPointRadius;
        CGameEntity* pTarget = FindNearestInteractable(nType, &fRadius, e_Search_Points);
        if (!pTarget)
            continue;
        if (nType == kEntityTypeDoor)
        {
            int32_t nDoorKind = 0;
            pTarget->SendDrawMessage(kMessageDoorKind, &nDoorKind, sizeof(nDoorKind));
            if (nDoorKind == 1)
            {
                t.nKind = e_Interaction_Door;
                t.nTarget = pTarget->GetNetworkId();
                t.nPrompt = e_Prompt_Door;
                return;
            }
            if (nDoorKind != 2 && nDoorKind != 5)
                continue;
        }
        t.nKind = nType == kEntityTypeDoor ? e_Interaction_Door : e_Interaction_Container;
        t.nTarget = pTarget->GetNetworkId();
        uint8_t bLocked = 0;
        pTarget->SendDrawMessage(e_InteractionMsg_Locked, &bLocked, sizeof(bLocked));
        if (!bLocked)
        {
            t.nPrompt = e_Prompt_Open;
            return;
        }
        t.nLockResult = CheckLock(pTarget, &t.nLockItem);
        static constexpr int32_t kLockPrompts[4] = {e_Prompt_Blocked, e_Prompt_Picklock, e_Prompt_MissingSkill,
                                                    e_Prompt_NeedsItem};
        t.nPrompt = kLockPrompts[t.nLockResult];
        if (t.nLockResult == 2)
        {
            // Without the skill the target is dropped.
            t.nKind = e_Interaction_None;
            t.nTarget = -1;
        }
        return;
    }
    // 7: a character to talk to.
    if (CCharacterMessage* pPartner = FindTalkPartner())
    {
        t.nKind = e_Interaction_Talk;
        t.nTarget = pPartner->GetNetworkId();
        t.nPrompt = e_Prompt_Talk;
        return;
    }
    // 8: a movable object with a free handle within reach, that can be pushed from here.
    fRadius = kHandleRadius;
    m_Interaction.nHandle = -1;
    CGameEntity* pObject = FindNearestInteractable(kEntityTypeMovableObject, &fRadius, e_Search_Handles);
    if (pObject && CanPushFrom(pObject))
    {
        t.nKind = e_Interaction_Push;
        t.nTarget = pObject->GetNetworkId();
        t.nPrompt = e_Prompt_Push;
        return;
    }
    m_Interaction.nHandle = -1;
    // 9: a use the player's own components offer here.
    SOfferedUse offer;
    SendGameplayMessage(kMessageOfferedUse, &offer, sizeof(offer));
    if (offer.bFirst || offer.bSecond)
    {
        t.nKind = e_Interaction_Offered;
        t.nPrompt = OfferedPrompt(offer);
        t.offer = offer;
        t.bTwoChoice = offer.bFirst && offer.bSecond && GetPersoShell().GetChatMenuEntryCount(this) > 1;
        return;
    }
    // 10: a mine to take back, with right 11.
    fRadius = kMineRadius;
    if (HasPeerRight(GetLocalPeerId(), Network::kRightCraftBuildings))
        if (CGameEntity* pMine = FindNearestInteractable(kEntityTypeMine, &fRadius, e_Search_Near))
        {
            t.nKind = e_Interaction_Mine;
            t.nTarget = pMine->GetNetworkId();
            t.nPrompt = e_Prompt_TakeBack;
            return;
        }
    // A water source covering the player's position, where the use input starts the timed drink.
    CFireWaterGenerator* pSource = nullptr;
    if (CFireWaterGenerator::FindAt(&m_vLogical.x, &pSource) == kFoundWater && pSource)
    {
        t.nKind = e_Interaction_WaterSource;
        t.vTarget = pSource->m_vPosition;
        t.nPrompt = e_Prompt_Use;
        return;
    }
    // A herb within reach, in the ground items' reach and height window: the use input asks it to be picked.
    if (const CHerb* pHerb = CHerb::FindNearest(&m_vLogical.x, kItemRadius, kItemBelow, GetHeight() + kItemBelow))
    {
        t.nKind = e_Interaction_Herb;
        t.nTarget = pHerb->m_nId;
        t.vTarget = pHerb->m_vPosition;
        t.nPrompt = e_Prompt_Take;
        return;
    }
    // After the list: a trap, a building or another camp object in front, unless the camp is under attack.
    const CCampManager* pCamp = CCampManager::Get();
    if (pCamp && pCamp->GetCampState() == CCampManager::kCampUnderAttack)
        return;
    for (int32_t nType : {kEntityTypeCampTrap, kEntityTypeCampBuilding, kEntityTypeSpecialBuilding})
    {
        float fScore = -1.0f;
        if (CGameEntity* pObject = FindNearestInteractable(nType, &fScore, e_Search_Front))
        {
            // The building or trap under the player's aim is highlighted in this frame's draw.
            if (nType != kEntityTypeSpecialBuilding)
                pObject->SendDrawMessage(kMessageAimedAt, nullptr, 0);
            t.nKind = e_Interaction_CampObject;
            t.nTarget = pObject->GetNetworkId();
            t.nPrompt = e_Prompt_Use;
            return;
        }
    }
    if (IsPrivateChestInFront())
    {
        t.nKind = e_Interaction_PrivateChest;
        t.nTarget = m_pPrivateChest->GetNetworkId();
        t.nPrompt = e_Prompt_Use;
    }
}

void CPersonnage::UpdateInteraction()
{
    if (!IsLocallyOwned())
        return;
    const bool bFree = IsFreeForInteraction();
    // 1: the chat input opens the chat menu, in its second mode when two choices are offered.
    if ((bFree || m_nActionState == e_PersoState_PushObject) && PadGoalJustPressed(m_nPad, e_PadGoal_Chat))
    {
        GetPersoShell().OpenChatMenu(this, m_nPad, m_Interaction.bTwoChoice != 0);
        return;
    }
    if ((bFree || m_nActionState == e_PersoState_MeleeAttack) && CanAct())
        FindInteraction();
    else
    {
        m_Interaction.nKind = e_Interaction_None;
        m_Interaction.nPrompt = e_Prompt_None;
    }
    if ((bFree || m_Interaction.nKind == e_Interaction_Finish) && PadGoalJustPressed(m_nPad, e_PadGoal_Use))
        UseInteraction();
    // 5: the prompt of what was found (a finish move has none).
    const SPersoInteraction& t = m_Interaction;
    if (t.nPrompt == e_Prompt_None || t.nKind == e_Interaction_Finish)
        return;
    int32_t nSuffix = -1;
    if (t.nPrompt == e_Prompt_NeedsItem)
        nSuffix = ItemNameTextId(t.nLockItem);
    if ((t.nKind == e_Interaction_GroundItem || t.nKind == e_Interaction_GroundObject ||
         t.nKind == e_Interaction_NpcLoot) &&
        t.nItem >= 0)
        DrawItemLabel(t.nItem);
    DrawPrompt(GetPromptTextId(t.nPrompt), this, true, true, nSuffix);
}

bool CPersonnage::GetPromptAnchor(float* pScreen2) const
{
    const float a[3] = {m_vPosition.x, m_vPosition.y + m_fCurrentHeight + kPromptLift, m_vPosition.z};
    return GetPersoShell().ProjectToScreen(a, pScreen2);
}

void CPersonnage::DrawItemLabel(int32_t nItemId) const
{
    const int32_t nName = ItemNameTextId(nItemId);
    float xy[2] = {0.0f, 0.0f};
    if (nName >= 0 && GetPromptAnchor(xy))
        GetPersoShell().DrawPromptLine(xy[0], xy[1], kItemLabelLine, nName, -1, nullptr, kPromptBrightAlpha,
                                       uint8_t(kPromptBrightAlpha / 3));
}

const char* CPersonnage::GetPromptTextName(int32_t nPrompt)
{
    // In EPersoPrompt order.
    static constexpr const char* kNames[] = {
        nullptr,
        "TEXT_PROMPT_REVIVE",
        "TEXT_PROMPT_TAKE",
        "TEXT_PROMPT_OPEN",
        "TEXT_PROMPT_DOOR",
        "TEXT_PROMPT_BLOCKED",
        "TEXT_PROMPT_PICKLOCK",
        "TEXT_PROMPT_MISSING_SKILL",
        "TEXT_PROMPT_NEEDS_ITEM",
        "TEXT_PROMPT_PUSH",
        "TEXT_PROMPT_TAKE_BACK",
        "TEXT_PROMPT_USE",
        "TEXT_PROMPT_OFFERED_USE_0",
        "TEXT_PROMPT_OFFERED_USE_1",
        "TEXT_PROMPT_OFFERED_USE_2",
        "TEXT_PROMPT_OFFERED_USE_3",
        "TEXT_PROMPT_TALK",
    };
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == e_Prompt_Talk + 1, "one name for each prompt");
    return nPrompt > e_Prompt_None && nPrompt <= e_Prompt_Talk ? kNames[nPrompt] : nullptr;
}

int32_t CPersonnage::GetPromptTextId(int32_t nPrompt)
{
    const char* pName = GetPromptTextName(nPrompt);
    return pName ? CTextTable::GetTextId(pName) : -1;
}

void CPersonnage::DrawPrompt(int32_t nTextId, const CPersonnage* pPlayer, bool bKeyHint, bool bBright,
                             int32_t nSuffixTextId) const
{
    const CPersonnage& over = pPlayer ? *pPlayer : *this;
    float xy[2] = {0.0f, 0.0f};
    if (!over.GetPromptAnchor(xy))
        return;
    IPersoShell& shell = GetPersoShell();
    const uint8_t nAlpha = bBright ? kPromptBrightAlpha : kPromptDimAlpha;
    const uint8_t nBoxAlpha = uint8_t(nAlpha / 3);
    const bool bKeyboard = over.IsKeyboardMouseMode();
    shell.DrawPromptLine(xy[0], xy[1], 0, nTextId, nSuffixTextId,
                         bKeyHint ? (bKeyboard ? kUseKeyCode : kPadUseButtonCode) : nullptr, nAlpha, nBoxAlpha);
    if (over.m_Interaction.bTwoChoice)
        shell.DrawPromptLine(xy[0], xy[1], 1, GetPromptTextId(e_Prompt_Offered2), -1,
                             bKeyHint ? (bKeyboard ? kSecondUseKeyCode : kPadUseButtonCode) : nullptr, nAlpha,
                             nBoxAlpha);
}

void CPersonnage::UseInteraction()
{
    SPersoInteraction& t = m_Interaction;
    m_fLastUsePress = GetEngineClockTime();
    switch (t.nKind)
    {
    case e_Interaction_GroundItem:
    {
        const CGameComponent_Inventory* pInventory = GetInventory();
        if (pInventory && pInventory->GetInventory().IsFull())
            return;
        SendIdEvent(t.nTarget, kEventPickUp, GetNetworkId());
        PlaySound3D(kSoundPickUp, this, 1.0f, 1.0f, &m_vLogical.x, kSoundMinDistance, kSoundAttenuation);
        return;
    }
    case e_Interaction_GroundObject:
    {
        // The host gives the object to the player's network-visible object (57) and takes it off the ground
        // on every peer (58).
        const CGameComponent_Inventory* pInventory = GetInventory();
        if (pInventory && pInventory->GetInventory().IsFull())
            return;
        CWorldItemManager* pObjects = CWorldItemManager::Get();
        const CPersoVisibleInterface* pVisible = GetPersoVisible();
        if (!pObjects || !pVisible)
            return;
        if (!pObjects->RequestTake(t.nTarget, pVisible->GetNetworkInstanceId().nIndex))
            LogPrintf("Player %d: the take of ground object %d could not be sent\n", GetNetworkId(), t.nTarget);
        PlaySound3D(kSoundPickUp, this, 1.0f, 1.0f, &m_vLogical.x, kSoundMinDistance, kSoundAttenuation);
        return;
    }
    case e_Interaction_NpcLoot:
    {
        // The loot's owner gives the object to the player: the object index (16 bits), then his entity id.
        Network::PackList list;
        Network::SPackField nodes[2];
        int32_t nTaker = GetNetworkId();
        int16_t nObject = int16_t(t.nItem);
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, &nTaker, 4, &nodes[0]);
        Network::PackList::AddField(&list, &nObject, 2, &nodes[1]);
        CGameEntity::SendNetworkEvent(t.nTarget, kEventTakeLoot, &list, true, false);
        PlaySound3D(kSoundPickUp, this, 1.0f, 1.0f, &m_vLogical.x, kSoundMinDistance, kSoundAttenuation);
        return;
    }
    case e_Interaction_Revive: StartRevive(t.nTarget, t.vTarget); return;
    case e_Interaction_Finish:
        RequestFinishMove(m_Finish.aProposals[0].pNpc, m_Finish.aProposals[0].bPerfect != 0);
        return;
    case e_Interaction_Container:
    case e_Interaction_Door:
        if (t.nLockResult >= 0)
        {
            // A locked one: the picking asks the lock whether it can be picked.
            SetPicklockPoint(t.nPoint);
            StartPicklock(t.nTarget);
            return;
        }
        if (t.nKind == e_Interaction_Door)
        {
            // The door's use record: not forced, this player the opener.
            STwoIntTwoFlagEvent use;
            use.nValue = GetNetworkId();
            CGameEntity::SendNetworkEvent(t.nTarget, kEventOpenDoor, &use.list, true, false);
        }
        else
            SendIdEvent(t.nTarget, kEventOpen, GetNetworkId());
        return;
    case e_Interaction_Push: StartPush(t.nTarget, t.nHandle); return;
    case e_Interaction_CampObject:
        if (const CGameEntityManager* pManager = CGameEntityManager::Get())
            if (CGameEntity* pObject = pManager->FindByNetworkId(t.nTarget))
            {
                SUseRequest use{GetNetworkId()};
                pObject->SendDrawMessage(e_InteractionMsg_Use, &use, int32_t(sizeof(use)));
            }
        return;
    case e_Interaction_PrivateChest:
        if (m_pPrivateChest)
        {
            SUseRequest use{GetNetworkId()};
            m_pPrivateChest->SendDrawMessage(e_InteractionMsg_Use, &use, int32_t(sizeof(use)));
        }
        return;
    case e_Interaction_Talk: StartTalk(t.nTarget); return;
    case e_Interaction_WaterSource: StartInteraction(SPersoInteract::kModeDrink, t.vTarget, e_AnimKey_Idle); return;
    case e_Interaction_Mine: StartPickUpMine(t.nTarget); return;
    case e_Interaction_Herb:
    {
        // The herb's host answers the player's own instance with the herb's type (OnHerbPicked).
        CKelvarWorld* pWorld = g_pKelvarWorld;
        const int32_t nSlot = int32_t(uint32_t(t.nTarget) & INSTANCE_SLOT_MASK);
        const CHerb* pHerb = dynamic_cast<const CHerb*>(GetGamePartOf(pWorld ? pWorld->GetInstance(nSlot) : nullptr));
        if (!pHerb || !pHerb->RequestPick(int32_t(uint32_t(m_nId) & INSTANCE_SLOT_MASK)))
        {
            LogPrintf("Player %d: the pick of herb %x could not be sent\n", GetNetworkId(), unsigned(t.nTarget));
            return;
        }
        PlaySound3D(kSoundPickUp, this, 1.0f, 1.0f, &m_vLogical.x, kSoundMinDistance, kSoundAttenuation);
        return;
    }
    case e_Interaction_Offered:
    {
        PlaySound3D(kSoundOfferedUse, this, 1.0f, 1.0f, &m_vLogical.x, -1.0f, -1.0f);
        SOfferedUse offer = t.offer;
        SendGameplayMessage(kMessageUseOffered, &offer, sizeof(offer));
        return;
    }
    default: return;
    }
}

void CPersonnage::OnHerbPicked(int32_t nHerbType)
{
    m_nPickedHerbType = nHerbType;
    ++m_nPickedHerbs;
    LogPrintf("Player %d picked a herb of type %d\n", GetNetworkId(), nHerbType);
}

void CPersonnage::DrawMessage()
{
    if (m_HeadMessage.fTimer <= 0.0f)
        return;
    m_HeadMessage.fAlpha =
        1.0f - std::max(0.0f, SPersoHeadMessage::kFadeTime - m_HeadMessage.fTimer) / SPersoHeadMessage::kFadeTime;
    float xy[2] = {0.0f, 0.0f};
    if (!GetPromptAnchor(xy))
        return;
    IPersoShell& shell = GetPersoShell();
    const uint8_t nAlpha = uint8_t(std::lround(255.0f * std::clamp(m_HeadMessage.fAlpha, 0.0f, 1.0f)));
    shell.DrawPromptLine(xy[0], xy[1] - kMessageRise * (1.0f - m_HeadMessage.fAlpha), 0,
                         int32_t(m_HeadMessage.nTextId), -1, nullptr, nAlpha, uint8_t(nAlpha / 3));
}

void CPersonnage::UpdatePresenceStatus()
{
    CPersoVisibleInterface* pVisible = GetPersoVisible();
    if (!pVisible || !IsLocallyOwned())
        return;
    const int32_t nMainState = MainGameGetState();
    if (m_nActionState == e_PersoState_NetIdle || nMainState == kMainStateVideo)
        pVisible->SetPresenceStatus(CPersoVisibleInterface::kPresenceAway);
    else if (nMainState == kMainStateMenu)
        pVisible->SetPresenceStatus(CPersoVisibleInterface::kPresenceInMenu);
}
