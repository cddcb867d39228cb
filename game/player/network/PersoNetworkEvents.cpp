// The player's network-event component: the events and messages that reach a player, read by their
// declared record layouts (the last field added to a record's pack list travels first).
#include "game/player/character/PersoComponents.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/GameSounds.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "net/NetworkLayer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t kRoleHost = 0;
constexpr int32_t kRoleClock = 1;
constexpr int32_t kNotificationIcon = 2;
constexpr uint32_t kTextBuildingNews[3] = {0x010235BD, 0x010235BB, 0x010235BC};
constexpr uint32_t kTextPlayerNews = 0x010235BE;
constexpr uint32_t kTextPlacingNotice = 0x01023830;
constexpr uint32_t kTextPickedUp = 0x01020284;
constexpr uint32_t kTextNoName = 0x01020000;
constexpr int32_t kTutorialPickup[2] = {8, 9};
constexpr int32_t kScreenLevelUp = 11;
constexpr int32_t kScreenQuest = 17;
constexpr int32_t kClassNotAnnounced = e_ClassEquipment;
constexpr float kSoundMinDistance = 600.0f;
constexpr float kSoundAttenuation = 1.5f;
constexpr float kFlashDuration = 0.35f;
constexpr float kFlashIntensity = 0.6f;
constexpr float kFlashThird = 0.3f;
constexpr float kFlashRed = 0.5f;
constexpr char kStyleByte = char(0xA4);

// The fields of a received record in wire order; every read is bounded by the payload.
class CRecordReader
{
public:
    CRecordReader(const void* pData, int32_t nLength)
        : m_p(static_cast<const uint8_t*>(pData)), m_nLength(pData && nLength > 0 ? nLength : 0)
    {
    }
    template <class T> T Read()
    {
        T value{};
        if (m_nPos + int32_t(sizeof(T)) <= m_nLength)
            std::memcpy(&value, m_p + m_nPos, sizeof(T));
        m_nPos += int32_t(sizeof(T));
        return value;
    }

private:
    const uint8_t* m_p;
    int32_t m_nLength;
    int32_t m_nPos = 0;
};

// False (logged) when the payload is shorter than the record.
bool HasRecord(uint16_t nEvent, int32_t nLength, int32_t nRecord, const CGameEntity* pEntity)
{
    if (nLength >= nRecord)
        return true;
    LogPrintf("CPersoComponent_NetworkEvent: event %d of %d bytes (record %d) on entity %d dropped\n", nEvent,
              nLength, nRecord, pEntity ? pEntity->GetNetworkId() : -1);
    return false;
}

CPersonnage* PlayerOf(const CGC_GenericInterface* pHalf)
{
    return dynamic_cast<CPersonnage*>(pHalf->GetEntity());
}

// Every local player's entity is told that a busy state ends.
void LeaveBusyStatesOnLocalPlayers()
{
    for (int32_t i = 0; i < CPersonnage::GetPlayerCount(); ++i)
        if (CPersonnage* pPlayer = CPersonnage::GetPlayerAt(i))
            if (pPlayer->IsSimulatedHere())
                pPlayer->SendGameplayMessage(CPersoComponent_NetworkEvent::e_Message_LeaveBusyStates, nullptr, 0);
}

// Event 316 to the quest tracker (owner only): the item id and a count.
void SendToTracker(int32_t nItemId, int32_t nCount)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    const CGameEntity* pTracker =
        pManager ? pManager->FindByType(CPersoComponent_NetworkEvent::kTrackerEntityType) : nullptr;
    if (!pTracker)
        return;
    Network::PackList list;
    Network::SPackField aNodes[2];
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nItemId, 4, &aNodes[0]);
    Network::PackList::AddField(&list, &nCount, 4, &aNodes[1]);
    CGameEntity::SendNetworkEvent(pTracker->GetNetworkId(), CPersoComponent_NetworkEvent::e_Event_TrackerItem, &list,
                                  true, false);
}

// The points of event 309 scaled, saturating at the int range.
int32_t ScalePoints(int32_t nAmount, float fScale)
{
    const double fScaled = double(nAmount) * double(fScale);
    if (!std::isfinite(fScaled))
        return fScaled < 0.0 ? INT_MIN : INT_MAX;
    if (fScaled >= double(INT_MAX))
        return INT_MAX;
    if (fScaled <= double(INT_MIN))
        return INT_MIN;
    return int32_t(fScaled);
}

const SObjectRecord* ItemRecord(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetObjectRecord(nIndex) : nullptr;
}
} // namespace

CPersoComponent_NetworkEvent::CPersoComponent_NetworkEvent()
    : CPersoComponent(e_ComponentKind_Generic, nullptr, new CDrawClass, new CGameplayClass)
{
}

// ---- gameplay half ----

void CPersoComponent_NetworkEvent::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                       int32_t nLength)
{
    CPersonnage* pPlayer = PlayerOf(this);
    if (!pPlayer)
        return;
    const bool bOwned = pPlayer->IsSimulatedHere();
    CRecordReader in(pData, nLength);
    switch (nEventId)
    {
    case e_Event_Hit:
    {
        if (!bOwned)
            return;
        HitInfo hit;
        if (nLength != int32_t(kHitInfoPayloadBytes) || !hit.Unpack(static_cast<const uint8_t*>(pData), uint32_t(nLength)))
        {
            LogPrintf("CPersoComponent_NetworkEvent: hit of %d bytes on player %d dropped\n", nLength,
                      pPlayer->GetNetworkId());
            return;
        }
        switch (pPlayer->GetActionState())
        {
        case e_PersoState_Picklock: pPlayer->EndPicklock(); break;
        case e_PersoState_PlaceBuilding: pPlayer->EndPlaceBuilding(); break;
        case e_PersoState_PushObject: pPlayer->EndPush(); break;
        case e_PersoState_Talk: pPlayer->EndTalk(); break;
        default: break;
        }
        LeaveBusyStatesOnLocalPlayers();
        pPlayer->TakeHit(hit);
        return;
    }
    case e_Event_OpenPlacement: pPlayer->StartPlaceBuilding(static_cast<const uint8_t*>(pData), nLength); return;
    case e_Event_PlacementRequest:
        if (Network::CNetworkSessions::Get().LocalPlayerHasRole(kRoleHost))
            pPlayer->HandlePlacementRequest(static_cast<const uint8_t*>(pData), nLength);
        return;
    case e_Event_PlacementAnswer: pPlayer->HandlePlacementAnswer(static_cast<const uint8_t*>(pData), nLength); return;
    case e_Event_EndTalk: pPlayer->EndTalk(); return;
    case e_Event_Revived:
    {
        if (!HasRecord(nEventId, nLength, 6, GetEntity()))
            return;
        const float fFactor = in.Read<float>();
        if (!std::isfinite(fFactor))
        {
            LogPrintf("CPersoComponent_NetworkEvent: revival without a finite factor dropped\n");
            return;
        }
        pPlayer->ReviveFromLastStand(-1, fFactor);
        return;
    }
    case e_Event_CampBuildingNews:
    {
        if (!HasRecord(nEventId, nLength, 5, GetEntity()))
            return;
        const uint8_t nKind = in.Read<uint8_t>();
        const int32_t nBuilding = in.Read<int32_t>();
        if (nBuilding < 0 || nKind > 2 || pPlayer != CPersonnage::GetPlayerAt(0))
            return;
        GetPersoShell().PostNotification(kNotificationIcon, kTextBuildingNews[nKind],
                                         GetPersoShell().GetBuildingName(nBuilding));
        return;
    }
    case e_Event_PlayerNews:
        if (!bOwned)
            GetPersoShell().PostNotification(kNotificationIcon, kTextPlayerNews,
                                             GetPersoShell().GetPeerName(pPlayer->GetOwner()));
        return;
    case e_Event_PlacingNotice:
        if (!bOwned)
            GetPersoShell().PostNotification(kNotificationIcon, kTextPlacingNotice, nullptr);
        return;
    case e_Event_Chat:
    {
        if (!HasRecord(nEventId, nLength, 10, GetEntity()))
            return;
        const int32_t nText = in.Read<int32_t>();
        const int32_t nSenderId = in.Read<int32_t>();
        const uint16_t nSenderPeer = in.Read<uint16_t>();
        IPersoShell& shell = GetPersoShell();
        if (nSenderPeer > 0xFF || !shell.IsFuturePlayer(uint8_t(nSenderPeer)) || !shell.HasHostRecord())
            return;
        const char* pMessage = shell.GetChatText(nText);
        if (!pMessage)
            return;
        char sBubble[256];
        std::snprintf(sBubble, sizeof(sBubble), "%cCHAT_BUBBLE %s", kStyleByte, pMessage);
        const char* pName = shell.GetPeerName(uint8_t(nSenderPeer));
        char sNotice[320];
        std::snprintf(sNotice, sizeof(sNotice), "%cNOTIFICATION_PLAYER_NAME %s%cCHAT_BUBBLE %s", kStyleByte,
                      pName ? pName : "", kStyleByte, pMessage);
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        CPersonnage* pSender =
            pManager ? dynamic_cast<CPersonnage*>(pManager->FindByNetworkId(nSenderId)) : nullptr;
        if (pSender && pSender->IsActive() && pSender->GetOwner() == nSenderPeer)
        {
            pSender->ShowChatBubble(sBubble);
            if (pSender->IsOnScreen())
                return;
        }
        shell.PostTextNotification(sNotice);
        return;
    }
    case e_Event_ItemEffect:
    {
        if (!HasRecord(nEventId, nLength, 4, GetEntity()))
            return;
        const CGameDataXML* pData = CGameDataXML::Get();
        const int32_t nIndex = pData ? pData->FindObjectIndexById(uint32_t(in.Read<int32_t>())) : -1;
        if (nIndex >= 0)
            pPlayer->ApplyItemEffects(nIndex, -1);
        return;
    }
    case e_Event_Activated:
    {
        if (Network::CNetworkSessions::Get().LocalPlayerHasRole(kRoleClock))
        {
            IPersoShell& shell = GetPersoShell();
            float afClock[4];
            if (shell.WriteClockPacket(afClock))
            {
                Network::PackList list;
                Network::SPackField aNodes[4];
                Network::PackList::Begin(&list);
                for (int32_t i = 0; i < 4; ++i)
                    Network::PackList::AddField(&list, &afClock[i], 4, &aNodes[i]);
                CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), e_DrawEvent_Clock, &list, false, false);
            }
            shell.SendWeatherState(pPlayer->GetNetworkId());
            uint8_t nLevel = uint8_t(GetGameLevels().m_nProfileLevel);
            Network::PackList list;
            Network::SPackField node;
            Network::PackList::Begin(&list);
            Network::PackList::AddField(&list, &nLevel, 1, &node);
            CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), e_DrawEvent_Level, &list, false, false);
        }
        if (bOwned)
        {
            uint8_t nOn = pPlayer->GetFlashlightByte();
            Network::PackList list;
            Network::SPackField node;
            Network::PackList::Begin(&list);
            Network::PackList::AddField(&list, &nOn, 1, &node);
            CGameEntity::SendNetworkEvent(pPlayer->GetNetworkId(), e_Event_Flashlight, &list, false, false);
        }
        if (CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get())
            pDispatcher->SendNextEntityNumber();
        return;
    }
    case e_Event_Save:
        if (bOwned && MainGameGetLevelKind() != 0)
            CGameSession::GetShell().RequestSaveCharacter(pPlayer->GetLocalIndex());
        return;
    case e_Event_ItemUse:
    case e_Event_ItemUseOther:
        if (bOwned)
            pPlayer->GetEquipment().RebalancePairs();
        return;
    case e_Event_ItemPickedUp:
    {
        if (!bOwned)
            return;
        SItemTransferEvent transfer;
        const int32_t nRecord = int32_t(transfer.m_PackList.GetPackedSize());
        if (!HasRecord(nEventId, nLength, nRecord, GetEntity()) ||
            !transfer.m_PackList.Unpack(static_cast<const uint8_t*>(pData), uint32_t(nRecord)))
            return;
        const CGameDataXML* pData2 = CGameDataXML::Get();
        const int32_t nIndex = pData2 ? pData2->FindObjectIndexById(uint32_t(transfer.nId)) : -1;
        const SObjectRecord* pItem = ItemRecord(nIndex);
        if (pItem && !pItem->textIds.empty())
        {
            const int32_t nName = pItem->textIds.front();
            GetPersoShell().ShowMessageLine(pPlayer, kTextPickedUp, nName == -1 ? kTextNoName : uint32_t(nName));
            for (int32_t nTutorial : kTutorialPickup)
            {
                int32_t nValue = nTutorial;
                pPlayer->SendGameplayMessage(e_Message_Tutorial, &nValue, sizeof(nValue));
            }
            AutoEquipPickedItem(nIndex);
        }
        if (transfer.nExtraFlag == 0)
            SendToTracker(transfer.nId, transfer.nCount);
        return;
    }
    case e_Event_Points:
    {
        if (!HasRecord(nEventId, nLength, 6, GetEntity()))
            return;
        in.Read<int16_t>();
        const int32_t nAmount = in.Read<int32_t>();
        pPlayer->AddPoints(ScalePoints(nAmount, GetPersoShell().GetPointsScale()));
        return;
    }
    case e_Event_QuestResult:
    {
        if (!HasRecord(nEventId, nLength, 6, GetEntity()))
            return;
        const uint8_t nSecond = in.Read<uint8_t>();
        const uint8_t nFirst = in.Read<uint8_t>();
        const uint32_t nQuest = in.Read<uint32_t>();
        pPlayer->SetQuestState(nQuest, nFirst != 0, nSecond != 0, true);
        return;
    }
    case e_Event_Screen11:
    case e_Event_Screen17:
    {
        if (!HasRecord(nEventId, nLength, 1, GetEntity()))
            return;
        if (nEventId == e_Event_Screen11)
            GetPersoShell().HandToScreen(kScreenLevelUp, in.Read<uint8_t>());
        else if (bOwned)
            GetPersoShell().HandToScreen(kScreenQuest, in.Read<uint8_t>());
        return;
    }
    case e_Event_AnnounceItems:
    {
        const CGameComponent_Inventory* pInventory = pPlayer->GetInventory();
        if (!pInventory)
            return;
        const SInventory& inventory = pInventory->GetInventory();
        for (int32_t i = 0; i < inventory.GetHighWater(); ++i)
        {
            const SItemStack& stack = inventory.Slot(i);
            const SObjectRecord* pItem = ItemRecord(stack.nDefinition);
            if (pItem && pItem->nClass != kClassNotAnnounced)
                SendToTracker(stack.nId, int32_t(stack.GetCount()));
        }
        return;
    }
    case e_Event_MultiChest:
        if (bOwned)
            GetPersoShell().MultiChestReceive(static_cast<const uint8_t*>(pData), nLength);
        return;
    case e_Event_MultiChestValue:
    {
        if (!bOwned || !HasRecord(nEventId, nLength, 3, GetEntity()))
            return;
        const uint8_t nByte = in.Read<uint8_t>();
        GetPersoShell().MultiChestValue(in.Read<int16_t>(), nByte);
        return;
    }
    case e_Event_KilledEntity:
    {
        if (!HasRecord(nEventId, nLength, 8, GetEntity()))
            return;
        const int32_t nHitId = in.Read<int32_t>();
        const int32_t nKilledType = in.Read<int32_t>();
        LogPrintf("Receive e_NetworkEvent_Killed_Entity hitId: %d\n", nHitId);
        CGameSession::RegisterKill(nHitId, nKilledType);
        return;
    }
    default: return;
    }
}

void CPersoComponent_NetworkEvent::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    CPersonnage* pPlayer = PlayerOf(this);
    if (!pPlayer)
        return;
    switch (nId)
    {
    case e_Message_RemoveItem:
        if (pPayload && nLength >= 4)
        {
            int32_t nHandle = -1;
            std::memcpy(&nHandle, pPayload, sizeof(nHandle));
            pPlayer->GetEquipment().RemoveItem(nHandle);
        }
        return;
    case e_Message_LevelUp:
        pPlayer->UpdateMaxLife();
        GetPersoShell().CheckMaxLevelAchievement(pPlayer);
        return;
    case e_Message_EndClimb: pPlayer->EndClimb(); return;
    case e_Message_FireFeedback: pPlayer->PlayFireFeedback(); return;
    case e_Message_LeaveBusyStates:
        pPlayer->EndPlaceBuilding();
        pPlayer->EndTalk();
        return;
    default: return;
    }
}

void CPersoComponent_NetworkEvent::CGameplayClass::AutoEquipPickedItem(int32_t nIndex)
{
    CPersonnage* pPlayer = PlayerOf(this);
    const SObjectRecord* pItem = ItemRecord(nIndex);
    if (!pPlayer || !pItem)
        return;
    int32_t nLevel = 0;
    pPlayer->SendDrawMessage(CPersoEquipment::kMessagePlayerLevel, &nLevel, sizeof(nLevel));
    if (nLevel < pItem->levels.min.Get())
        return;
    CPersoEquipment& equipment = pPlayer->GetEquipment();
    SInventory* pInventory = equipment.GetInventory();
    int32_t nHandle = -1;
    if (!pInventory || pInventory->GetItems(nIndex, &nHandle, 1) < 1)
        return;
    int32_t nSlot = -1;
    if (pItem->nKind == e_ItemWeapon)
    {
        if (!pItem->slots.empty() && pItem->slots.front() == e_Slot_Grenade)
            nSlot = equipment.GetSlotItem(e_Slot_Grenade) < 0 ? e_Slot_Grenade : -1;
        else if (equipment.GetSlotItem(e_Slot_Weapon_01) < 0)
            nSlot = e_Slot_Weapon_01;
        else if (equipment.GetSlotItem(e_Slot_Weapon_02) < 0)
            nSlot = e_Slot_Weapon_02;
        const int32_t nInHands = equipment.GetInHands();
        if (nSlot < 0 || (nInHands >= 0 && equipment.GetSlotItem(nInHands) == nHandle))
            return;
        equipment.SetSlotItem(nSlot, nHandle);
        if (nInHands < 0)
            equipment.SetInHands(nSlot);
        else
            equipment.SetInHands(nInHands);
    }
    else if (pItem->nKind == e_ItemAmmunition)
    {
        auto weaponTakes = [&](int32_t nWeaponSlot) {
            const SItemStack* pWeapon = pInventory->GetItem(equipment.GetSlotItem(nWeaponSlot));
            const SObjectRecord* pWeaponItem = pWeapon ? ItemRecord(pWeapon->nDefinition) : nullptr;
            return pWeaponItem && pWeaponItem->nKind == e_ItemWeapon &&
                   HasCompatibleAmmunition(pWeaponItem->weapon, pItem->nId);
        };
        if (equipment.GetSlotItem(e_Slot_Ammo_01) < 0 && equipment.GetSlotItem(e_Slot_Weapon_01) >= 0)
            nSlot = weaponTakes(e_Slot_Weapon_01) ? e_Slot_Ammo_01 : -1;
        else if (equipment.GetSlotItem(e_Slot_Ammo_02) < 0 && equipment.GetSlotItem(e_Slot_Weapon_02) >= 0)
            nSlot = weaponTakes(e_Slot_Weapon_02) ? e_Slot_Ammo_02 : -1;
        if (nSlot < 0)
            return;
        equipment.SetSlotItem(nSlot, nHandle);
    }
    else
        return;
    GetPersoShell().RefreshEquipmentSlot(pPlayer, nSlot);
    GetPersoShell().RefreshCharacterScreen();
}

// ---- presentation half ----

void CPersoComponent_NetworkEvent::CDrawClass::Reset()
{
    m_Flash.Stop();
    m_Flash = SHitFlash{};
    const CPersonnage* pPlayer = PlayerOf(this);
    m_Flash.pInstance = pPlayer ? pPlayer->GetCharacterInstance() : nullptr;
}

void CPersoComponent_NetworkEvent::CDrawClass::Update()
{
    // The flash follows the character instance the player shows now.
    if (const CPersonnage* pPlayer = PlayerOf(this))
        m_Flash.pInstance = pPlayer->GetCharacterInstance();
    m_Flash.Update();
}

void CPersoComponent_NetworkEvent::CDrawClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                   int32_t nLength)
{
    CPersonnage* pPlayer = PlayerOf(this);
    if (!pPlayer)
        return;
    CRecordReader in(pData, nLength);
    switch (nEventId)
    {
    case e_DrawEvent_Sound:
    {
        if (!HasRecord(nEventId, nLength, 20, GetEntity()))
            return;
        float afPosition[3];
        for (float& f : afPosition)
            f = in.Read<float>();
        const float fVolume = in.Read<float>();
        const int32_t nSound = in.Read<int32_t>();
        if (!std::isfinite(fVolume) || !std::isfinite(afPosition[0]) || !std::isfinite(afPosition[1]) ||
            !std::isfinite(afPosition[2]))
        {
            LogPrintf("CPersoComponent_NetworkEvent: sound %d without a finite place dropped\n", nSound);
            return;
        }
        PlaySound3D(nSound, nullptr, fVolume, 1.0f, afPosition, kSoundMinDistance, kSoundAttenuation);
        return;
    }
    case e_DrawEvent_HitFeedback:
        m_Flash.pInstance = pPlayer->GetCharacterInstance();
        m_Flash.Start(kFlashDuration, kFlashRed, 0.0f, 0.0f, kFlashIntensity, kFlashThird);
        return;
    case e_Event_Flashlight:
        if (HasRecord(nEventId, nLength, 1, GetEntity()))
            pPlayer->ReceiveFlashlightByte(in.Read<uint8_t>());
        return;
    case e_DrawEvent_Clock:
    {
        if (!HasRecord(nEventId, nLength, 16, GetEntity()) ||
            Network::CNetworkSessions::Get().LocalPlayerHasRole(kRoleClock))
            return;
        float afClock[4];
        for (int32_t i = 3; i >= 0; --i)
            afClock[i] = in.Read<float>();
        GetPersoShell().ReadClockPacket(afClock);
        return;
    }
    case e_DrawEvent_Level:
    {
        if (!HasRecord(nEventId, nLength, 1, GetEntity()))
            return;
        const int32_t nLevel = in.Read<uint8_t>();
        GetGameLevels().SetProfileLevel(nLevel);
        if (MainGameGetLevelKind() == 1)
            GetGameLevels().SetCampLevel(nLevel);
        return;
    }
    default: return;
    }
}
