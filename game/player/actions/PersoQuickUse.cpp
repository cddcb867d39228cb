// Quick use of consumables: the quick-use button uses one item of the quick-inventory type (a potion,
// food or drink, a medical item, a revival item in last stand, or the flashlight), held for the item's use
// time with a progress bar when it has one. The effects apply at once on this peer; the inventory is asked
// to consume the item through its removal event.
#include "game/player/character/Personnage.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/data/quests/AchievementsInfo.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/GameSounds.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/player/character/PersoShell.h"

#include <cstring>

namespace
{
constexpr int32_t kQuickItemsConsidered = 10;
constexpr float kMinBarTime = 0.1f;            // seconds: shorter uses need no bar
constexpr uint32_t kQuickUseColour = 0xFF00FF00;
constexpr int32_t kReviveAnim = 357;
constexpr int32_t kSoundFlashlightOn = 677;
constexpr int32_t kSoundFlashlightOff = 676;
constexpr int32_t kAchievementPotions = 43;
constexpr int32_t kStatPotionsUsed = 175;

const SObjectRecord* Record(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetObjectRecord(nIndex) : nullptr;
}
} // namespace

int32_t CPersonnage::FindQuickItem() const
{
    const CGameComponent_Inventory* pInventory = GetInventory();
    if (!pInventory || m_QuickUse.nItem < 0)
        return -1;
    int32_t anHandles[kQuickItemsConsidered];
    const int32_t n = pInventory->GetInventory().GetItems(m_QuickUse.nItem, anHandles, kQuickItemsConsidered);
    return n > 0 ? anHandles[0] : -1;
}

bool CPersonnage::CanQuickUse(int32_t nHandle) const
{
    const CGameComponent_Inventory* pInventory = GetInventory();
    const SItemStack* pStack = pInventory ? pInventory->GetInventory().GetItem(nHandle) : nullptr;
    const SObjectRecord* pRecord = pStack ? Record(pStack->nDefinition) : nullptr;
    if (!pRecord)
        return false;
    if (pRecord->nKind == e_ItemLight)
        return true;
    if (pRecord->nKind != e_ItemPotion)
        return false;
    if (m_nActionState == e_PersoState_LastStand)
        return pRecord->potion.fReviveHealth > 0.0f && (m_nLastStandPhase == 3 || m_nLastStandPhase == 4);
    return m_nActionState == e_PersoState_Free && pRecord->potion.fReviveHealth <= 0.0f;
}

bool CPersonnage::CanUseQuickItemNow() const
{
    return m_nActionState == e_PersoState_Free ||
           (m_nActionState == e_PersoState_LastStand && m_nLastStandPhase >= 1 && m_nLastStandPhase <= 4);
}

void CPersonnage::UpdateQuickUse()
{
    const int32_t h = FindQuickItem();
    const bool bUsable = h >= 0 && CanQuickUse(h);
    const SObjectRecord* pRecord = h >= 0 ? Record(m_QuickUse.nItem) : nullptr;
    const float t = pRecord && pRecord->fTimeToUse != 0.0f ? pRecord->fTimeToUse * 0.01f : -1.0f;
    const bool bPressed = PadGoalJustPressed(m_nPad, e_PadGoal_QuickUse);
    if (bPressed)
        m_QuickUse.bReleaseRequired = 0;
    const bool bHeld = bPressed || PadGoalHeld(m_nPad, e_PadGoal_QuickUse);
    if (t > 0.0f && bHeld && bUsable && !m_QuickUse.bReleaseRequired)
    {
        if (t >= kMinBarTime)
        {
            if (!m_QuickUse.bInProgress)
            {
                if (m_pProgressBar)
                    m_pProgressBar->Start(t, kQuickUseColour);
                m_QuickUse.fHoldTime = 0.0f;
                m_QuickUse.bInProgress = 1;
            }
            m_QuickUse.fHoldTime += m_fFrameTime;
            if (m_QuickUse.fHoldTime < t)
                return;
        }
        // A chained use needs a whole new hold: the bar stops and starts again on the next frame.
        UseSlotItem(h);
    }
    else if (!m_QuickUse.bInProgress)
        return;
    if (m_pProgressBar)
        m_pProgressBar->Stop();
    m_QuickUse.bInProgress = 0;
}

void CPersonnage::UseSlotItem(int32_t nHandle)
{
    const CGameComponent_Inventory* pInventory = GetInventory();
    const SItemStack* pStack = pInventory ? pInventory->GetInventory().GetItem(nHandle) : nullptr;
    if (!pStack)
        return;
    if (ApplyItemEffects(pStack->nDefinition, nHandle))
        ConsumeItem(nHandle);
}

bool CPersonnage::ApplyItemEffects(int32_t nIndex, int32_t nHandle)
{
    const SObjectRecord* pRecord = Record(nIndex);
    if (!pRecord)
    {
        LogPrintf("CPersonnage::ApplyItemEffects: item %d has no object record, nothing used\n", nIndex);
        return false;
    }
    const SGameplayModifier& m = pRecord->potion;
    // 1: a revival item in last stand.
    bool bRevival = false;
    if (m_nActionState == e_PersoState_LastStand && (m_nLastStandPhase == 3 || m_nLastStandPhase == 4) &&
        m.fReviveHealth > 0.0f)
    {
        bRevival = true;
        m_nLastStandPhase = 5;
        m_fLastStandTimer = PlayActionAnim(kReviveAnim, false, 1.0f);
        if (nHandle >= 0)
        {
            m_Equipment.SetSlotItem(e_Slot_LastStandWeapon, nHandle);
            m_Equipment.SetInHands(e_Slot_LastStandWeapon);
        }
    }
    // 2: a quick use starts from the free state only, or for a revival.
    if (m_nActionState != e_PersoState_Free && !bRevival)
        return false;
    bool bResult = m_nActionState == e_PersoState_Free && !bRevival;
    // 3: a timed buff goes to the potion component, which may refuse it.
    if (m.fEffectTime > 0.0f)
    {
        uint8_t aOffer[8] = {};
        std::memcpy(aOffer, &nIndex, sizeof(nIndex));
        SendGameplayMessage(CPersoComponent_Potion::kMessageStart, aOffer, sizeof(aOffer));
        if (!aOffer[4])
        {
            ShowMessage(kPotionRefusedTextId);
            bResult = false;
        }
        else if (const CAchievementsInfoXML* pAchievements = CAchievementsInfoXML::Get())
        {
            // Each listing of the item among the potions achievement's requirements counts once.
            if (const SAchievementInfo* pInfo = pAchievements->GetAchievementInfo(kAchievementPotions))
                for (const SAchievementRequirement& requirement : pInfo->requirements)
                    if (requirement.nId == pRecord->nId)
                        GetPersoShell().AddOneToStatistic(kStatPotionsUsed);
        }
    }
    // 4-5: the heal, then the gauges; a revival only feeds.
    const bool bFeed = bRevival || bResult;
    if (!bRevival && bResult && m.fHeal > 0.0f)
    {
        const float fBonus = m_pStats ? m_pStats->GetStat(e_PersoStat_HealingIngestedBonus) : 1.0f;
        AddLife(m.fHeal * 0.01f * m_fMaxLife * fBonus, true);
    }
    if (bFeed)
    {
        const float afAmounts[e_Jauge_Count] = {m.fHungerDuration, m.fThirstDuration};
        for (int32_t i = 0; i < e_Jauge_Count; ++i)
            if (afAmounts[i] != 0.0f)
            {
                SJaugeAdd add{i, afAmounts[i] * 0.01f};
                SendGameplayMessage(CPersoComponent_Jauges::kMessageAdd, &add, sizeof(add));
            }
    }
    // 6: by item type, always.
    if (pRecord->nKind == e_ItemPotion && !pRecord->useSounds.empty())
        PlaySound3D(pRecord->useSounds[size_t(RandomInt(int32_t(pRecord->useSounds.size())))], this, 1.0f, 1.0f,
                    &m_vLogical.x, -1.0f, -1.0f);
    else if (pRecord->nKind == e_ItemLight)
    {
        // The tool is not consumed: it switches the flashlight to the other state.
        const bool bOn = m_Flashlight.nMode != 1;
        m_Flashlight.nMode = bOn ? 1 : 0;
        SetFlashlightOn(bOn);
        PlaySound3D(bOn ? kSoundFlashlightOn : kSoundFlashlightOff, this, 1.0f, 1.0f, &m_vLogical.x, -1.0f, -1.0f);
        m_QuickUse.bReleaseRequired = 1;
        return false;
    }
    return bResult;
}

void CPersonnage::ConsumeItem(int32_t nHandle)
{
    const CGameComponent_Inventory* pInventory = GetInventory();
    const SItemStack* pStack = pInventory ? pInventory->GetInventory().GetItem(nHandle) : nullptr;
    const SObjectRecord* pRecord = pStack ? Record(pStack->nDefinition) : nullptr;
    if (!pRecord)
        return;
    // An item that does not chain needs a new press, whether or not it was held with a bar.
    m_QuickUse.bReleaseRequired = pRecord->bNextUseWithoutRelease ? 0 : 1;
    SInventoryEvent removal;
    removal.nHandle = nHandle;
    removal.nDefinition = pStack->nDefinition;
    removal.nCount = 1;
    removal.nRequester = GetNetworkId();
    const int32_t nReward = pRecord->nRewardObjectIndex;
    CGameEntity::SendNetworkEvent(GetNetworkId(), e_InventoryEventRemoved, &removal.m_PackList, false, false);
    // The reward comes as an added item the items log leaves out.
    const SObjectRecord* pReward = Record(nReward);
    if (!pReward)
        return;
    SItemTransferEvent transfer;
    transfer.nId = static_cast<int32_t>(pReward->nId);
    transfer.nCount = 1;
    transfer.nExtraFlag = 1;
    CGameEntity::SendNetworkEvent(GetNetworkId(), e_InventoryEventAdd, &transfer.m_PackList, false, false);
}

void CPersonnage::ShowMessage(uint32_t nTextId)
{
    m_HeadMessage.nTextId = nTextId;
    m_HeadMessage.fTimer = SPersoHeadMessage::kDuration;
}
