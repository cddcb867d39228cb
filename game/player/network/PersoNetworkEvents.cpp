// The player's network-event component: the events and messages that reach a player, read by their
// declared record layouts (the last field added to a record's pack list travels first).
#include "game/player/character/PersoComponents.h"

#include "game/camp/containers/CraftMultiChest.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/GameSounds.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "game/player/network/PersoEventRecords.h"
#include "net/object/NetworkLayer.h"
#include "online/account/LevelKinds.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t kRoleHost = 0;
constexpr int32_t kRoleClock = 1;
constexpr int32_t kNotificationIcon = 2;
// Indexed by the nKind of a camp building record. CampBuildingNews refuses kinds above 2 to match
// these three entries, so a change in the number of texts needs the same change in that test.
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
constexpr uint8_t kNoDeliverySender = 255; // GetDeliverySender outside a delivery from the network
// Opens each style name in the strings Chat builds. 0xA4 is 164, above the 127 a signed char can
// hold, hence the explicit cast; printing it with %c converts it back to the byte 0xA4.
constexpr char kStyleByte = char(0xA4);

constexpr const char* kEventComponentName = "CPersoComponent_NetworkEvent";

// The dynamic_cast gives null both when the half has no entity and when the entity is not a
// player, so one null test in the caller covers both cases.
CPersonnage* PlayerOf(const CGC_GenericInterface* pHalf)
{
    return dynamic_cast<CPersonnage*>(pHalf->GetEntity());
}

// Every local player's entity is told that a busy state ends.
void LeaveBusyStatesOnLocalPlayers()
{
    // Remote players in the list are passed over, since their states belong to the peer that
    // simulates them. The message lands in HandleMessage, which ends both building placement and
    // talk.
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
        pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
    // With no tracker entity the count is dropped, not queued. AnnounceItems can send the whole
    // inventory later on request.
    if (!pTracker)
        return;
    PersoRecords::STrackerItem record;
    record.nItemId = nItemId;
    record.nCount = nCount;
    const NetworkRecord::COutgoing out(record);
    CGameEntity::SendNetworkEvent(pTracker->GetNetworkId(), record.kId, out.List(), true, false);
}

// The points of event 309 scaled, saturating at the int range.
int32_t ScalePoints(int32_t nAmount, float fScale)
{
    // The product is taken in double, so a large amount cannot overflow int before it is clamped.
    // 100 points at 1.5 give 150; 2000000000 at 2.0 give 4000000000, which becomes INT_MAX; 3 at
    // 0.5 give 1.5, which the final cast cuts to 1.
    const double fScaled = double(nAmount) * double(fScale);
    if (!std::isfinite(fScaled))
        return fScaled < 0.0 ? INT_MIN : INT_MAX;
    // Converting a double outside the int range is undefined behaviour, so both limits are tested
    // before the cast. Each limit is exactly representable in double, which makes these
    // comparisons exact.
    if (fScaled >= double(INT_MAX))
        return INT_MAX;
    if (fScaled <= double(INT_MIN))
        return INT_MIN;
    return int32_t(fScaled);
}

// Null means either that the database is not there or that it has no record for the index; callers
// have to test the result before using it.
const SObjectRecord* ItemRecord(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetObjectRecord(nIndex) : nullptr;
}
} // namespace

// The two halves take their events separately. The gameplay half looks its handler up in
// kHandlers, while the draw half switches over sound, flash, flashlight, clock and level. The
// clock, level and flashlight records that Activated sends are read back by the draw half.
CPersoComponent_NetworkEvent::CPersoComponent_NetworkEvent()
    : CPersoComponent(e_ComponentKind_Generic, nullptr, new CDrawClass, new CGameplayClass)
{
}

// ---- gameplay half: one handler per event ----

namespace PersoEventHandlers
{
using namespace PersoRecords;

// What a gameplay handler is given: the component's half, its player, the received payload and the peer
// that delivered it (read once, as the event arrives).
struct SEvent
{
    // Built on the stack for one call of ProcessNetworkEvent. It holds references and the caller's
    // raw payload pointer, so a handler must copy whatever it wants to keep after it returns.
    CPersoComponent_NetworkEvent::CGameplayClass& self;
    CPersonnage& player;
    bool bOwned; // the player is simulated on this peer
    uint16_t nId;
    const void* pData;
    int32_t nLength;
    uint8_t nSender; // kNoDeliverySender outside a delivery from the network
    const uint8_t* Bytes() const { return static_cast<const uint8_t*>(pData); }
    // The event's record, whole: a payload of any other length is refused with the unpack log line.
    template <class TRecord> bool Read(TRecord& record) const
    {
        return NetworkRecord::ReadExact(pData, nLength, record, kEventComponentName, nId);
    }
    // The event comes from the peer that owns this player (or not from the network at all).
    bool FromPlayersOwner() const
    {
        if (nSender == kNoDeliverySender)
            return true;
        const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
        // With no dispatcher there is no owner to look up, so the local peer is taken as the owner
        // and an event delivered by another peer is refused.
        const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(player.GetNetworkId()) : GetLocalPeerId();
        return nOwner == nSender;
    }
};

void Hit(const SEvent& e)
{
    // The hit is applied only on the peer that simulates the player; the other peers that receive
    // the event ignore it, so the damage is not taken twice.
    if (!e.bOwned)
        return;
    HitInfo hit;
    // The length is compared as a signed value first, so a negative or short length never reaches
    // Unpack as a huge unsigned one. Unpack may still refuse a payload of the right length.
    if (e.nLength != int32_t(kHitInfoPayloadBytes) || !hit.Unpack(e.Bytes(), uint32_t(e.nLength)))
    {
        LogPrintf("CPersoComponent_NetworkEvent: hit of %d bytes on player %d dropped\n", e.nLength,
                  e.player.GetNetworkId());
        return;
    }
    // Only the activity that matches the struck player's current state is ended here. Picklocking
    // and pushing are ended nowhere else in this handler, because the busy-state message covers
    // just placement and talk.
    switch (e.player.GetActionState())
    {
    case e_PersoState_Picklock: e.player.EndPicklock(); break;
    case e_PersoState_PlaceBuilding: e.player.EndPlaceBuilding(); break;
    case e_PersoState_PushObject: e.player.EndPush(); break;
    case e_PersoState_Talk: e.player.EndTalk(); break;
    default: break;
    }
    // One player's hit takes every locally simulated player out of placement and talk, not just
    // the one struck. TakeHit comes last, once the interrupted activity has been closed.
    LeaveBusyStatesOnLocalPlayers();
    e.player.TakeHit(hit);
}

// The placement opens on the player's own peer, asked by that peer (its inventory or its developer screen):
// another peer would start placing buildings on someone else's character.
void OpenPlacement(const SEvent& e)
{
    if (!e.FromPlayersOwner())
    {
        LogPrintf("%s: placement opening for player %d from peer %d, which does not own it, refused\n",
                  kEventComponentName, e.player.GetNetworkId(), int32_t(e.nSender));
        return;
    }
    e.player.StartPlaceBuilding(e.Bytes(), e.nLength);
}

void PlacementRequest(const SEvent& e)
{
    // Only the host decides on placements, so the request is ignored elsewhere. The sender goes
    // along with the payload so that the player's code knows which peer asked.
    if (Network::CNetworkSessions::Get().LocalPlayerHasRole(kRoleHost))
        e.player.HandlePlacementRequest(e.Bytes(), e.nLength, e.nSender);
}

void PlacementAnswer(const SEvent& e)
{
    e.player.HandlePlacementAnswer(e.Bytes(), e.nLength);
}

void EndTalk(const SEvent& e)
{
    e.player.EndTalk();
}

// A blast at a point (explosive ammunition striking this player): the point (3 floats) and the strength, the
// blast's length in seconds. Only the peer that owns the player sends it; any other length, a non-finite
// value, a strength outside 0 to kMaxBlastStrength or another sender is dropped with a log line.
void Blast(const SEvent& e)
{
    SBlast record;
    if (!e.Read(record))
        return;
    if (e.nSender != kNoDeliverySender && e.nSender != e.player.GetOwner())
    {
        LogPrintf("%s: blast on player %d delivered by peer %d (owner %d) dropped\n", kEventComponentName,
                  e.player.GetNetworkId(), int32_t(e.nSender), int32_t(e.player.GetOwner()));
        return;
    }
    const float(&aPoint)[3] = record.afPoint;
    const float fStrength = record.fStrength;
    // The strength test is written as a negated range because every comparison with NaN is false:
    // the inner condition then fails and the blast is dropped. Testing for below 0 or above the
    // maximum would let NaN through.
    if (!std::isfinite(aPoint[0]) || !std::isfinite(aPoint[1]) || !std::isfinite(aPoint[2]) ||
        !(fStrength >= 0.0f && fStrength <= CPersoComponent_NetworkEvent::kMaxBlastStrength))
    {
        LogPrintf("%s: blast on player %d of strength %g at %g %g %g dropped\n", kEventComponentName,
                  e.player.GetNetworkId(), double(fStrength), double(aPoint[0]), double(aPoint[1]),
                  double(aPoint[2]));
        return;
    }
    SpawnBlastFx(aPoint, fStrength);
}

void Revived(const SEvent& e)
{
    SRevived record;
    if (!e.Read(record))
        return;
    // Read checks the length of the payload, not its values, so a record of the right size can
    // still carry an infinity or NaN as its factor.
    if (!std::isfinite(record.fFactor))
    {
        LogPrintf("CPersoComponent_NetworkEvent: revival without a finite factor dropped\n");
        return;
    }
    e.player.ReviveFromLastStand(-1, record.fFactor);
}

void CampBuildingNews(const SEvent& e)
{
    SCampBuildingNews record;
    if (!e.Read(record))
        return;
    // The event can reach several player entities on one peer; letting only the first player in
    // the list react posts the news once. The test on nKind also keeps the index into
    // kTextBuildingNews within its three entries.
    if (record.nBuilding < 0 || record.nKind > 2 || &e.player != CPersonnage::GetPlayerAt(0))
        return;
    GetPersoShell().PostNamedNotification(kNotificationIcon, kTextBuildingNews[record.nKind],
                                          GetPersoShell().GetBuildingName(record.nBuilding));
}

// The news is about this player, so it is shown on the peers that do not simulate it, under the
// name of the peer that owns it. The payload is not read.
void PlayerNews(const SEvent& e)
{
    if (!e.bOwned)
        GetPersoShell().PostNotification(kNotificationIcon, kTextPlayerNews,
                                         GetPersoShell().GetPeerName(e.player.GetOwner()));
}

void PlacingNotice(const SEvent& e)
{
    if (!e.bOwned)
        GetPersoShell().PostNotification(kNotificationIcon, kTextPlacingNotice, nullptr);
}

// A chat line is exactly its record; its sender must be the peer that delivered it (a line delivered here,
// not from the network, is the local peer's own).
void Chat(const SEvent& e)
{
    SChat record;
    if (!e.Read(record))
        return;
    if (e.nSender != kNoDeliverySender && record.nSenderPeer != e.nSender)
    {
        LogPrintf("%s: chat line of peer %d delivered by peer %d dropped\n", kEventComponentName,
                  int32_t(record.nSenderPeer), int32_t(e.nSender));
        return;
    }
    IPersoShell& shell = GetPersoShell();
    // The range test has to come before the casts to uint8_t: a peer number of 259 would otherwise
    // become 3 and pass for another peer. It matters most for a line not delivered from the
    // network, which skips the sender comparison above.
    if (record.nSenderPeer > 0xFF || !shell.IsFuturePlayer(uint8_t(record.nSenderPeer)) || !shell.HasHostRecord())
        return;
    const char* pMessage = shell.GetChatText(record.nText);
    if (!pMessage)
        return;
    // snprintf cuts a long message to 255 characters plus the terminator. The message is passed as
    // an argument and not as the format, so a percent sign in it is printed as it is.
    char sBubble[256];
    std::snprintf(sBubble, sizeof(sBubble), "%cCHAT_BUBBLE %s", kStyleByte, pMessage);
    const char* pName = shell.GetPeerName(uint8_t(record.nSenderPeer));
    char sNotice[320];
    std::snprintf(sNotice, sizeof(sNotice), "%cNOTIFICATION_PLAYER_NAME %s%cCHAT_BUBBLE %s", kStyleByte,
                  pName ? pName : "", kStyleByte, pMessage);
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CPersonnage* pSender =
        pManager ? dynamic_cast<CPersonnage*>(pManager->FindByNetworkId(record.nSenderId)) : nullptr;
    // The entity named in the record must belong to the sending peer, otherwise a line could
    // appear over somebody else's character. A bubble on screen replaces the notification; off
    // screen, the bubble is set and the notification is posted as well.
    if (pSender && pSender->IsActive() && pSender->GetOwner() == record.nSenderPeer)
    {
        pSender->ShowChatBubble(sBubble);
        if (pSender->IsOnScreen())
            return;
    }
    shell.PostTextNotification(sNotice);
}

void ItemEffect(const SEvent& e)
{
    SItemEffect record;
    if (!e.Read(record))
        return;
    const CGameDataXML* pData = CGameDataXML::Get();
    // The event carries the item's database id while ApplyItemEffects takes an index into the
    // local database, so the id is translated first. A negative index, also used when there is no
    // database, means nothing is applied.
    const int32_t nIndex = pData ? pData->FindObjectIndexById(uint32_t(record.nItemId)) : -1;
    if (nIndex >= 0)
        e.player.ApplyItemEffects(nIndex, -1);
}

// A newly activated player: the clock holder sends the clock, the weather and the level; the owner sends
// the flashlight; the dispatcher sends the next entity number.
void Activated(const SEvent& e)
{
    const int32_t nNetworkId = e.player.GetNetworkId();
    if (Network::CNetworkSessions::Get().LocalPlayerHasRole(kRoleClock))
    {
        IPersoShell& shell = GetPersoShell();
        SClock clock;
        // When the shell cannot fill the clock packet, only the clock is left out; the weather and
        // the level are still sent.
        if (shell.WriteClockPacket(clock.afClock))
        {
            const NetworkRecord::COutgoing out(clock);
            CGameEntity::SendNetworkEvent(nNetworkId, SClock::kId, out.List(), false, false);
        }
        shell.SendWeatherState(nNetworkId);
        SLevel level;
        // The level travels as a single byte, so the profile level has to stay within 0 to 255 to
        // arrive unchanged.
        level.nLevel = uint8_t(GetGameLevels().m_nProfileLevel);
        const NetworkRecord::COutgoing out(level);
        CGameEntity::SendNetworkEvent(nNetworkId, SLevel::kId, out.List(), false, false);
    }
    if (e.bOwned)
    {
        SFlashlight flashlight;
        flashlight.nOn = e.player.GetFlashlightByte();
        const NetworkRecord::COutgoing out(flashlight);
        CGameEntity::SendNetworkEvent(nNetworkId, SFlashlight::kId, out.List(), false, false);
    }
    if (CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get())
        pDispatcher->SendNextEntityNumber();
}

void Save(const SEvent& e)
{
    // Nothing is saved from the menu level. Elsewhere the owning peer asks the session shell for a
    // save of this player's local character slot.
    if (e.bOwned && MainGameGetLevelKind() != e_LevelKind_Menu)
        CGameSession::GetShell().RequestSaveCharacter(e.player.GetLocalIndex());
}

// Serves two event ids, e_Event_ItemUse and e_Event_ItemUseOther. Neither payload is read: the
// owner just rebalances its equipment pairs.
void ItemUse(const SEvent& e)
{
    if (e.bOwned)
        e.player.GetEquipment().RebalancePairs();
}

void ItemPickedUp(const SEvent& e)
{
    if (!e.bOwned)
        return;
    SItemTransferEvent transfer;
    if (!e.Read(transfer))
        return;
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nIndex = pData ? pData->FindObjectIndexById(uint32_t(transfer.nId)) : -1;
    const SObjectRecord* pItem = ItemRecord(nIndex);
    // The message line, the tutorials and the automatic equipping all depend on the item having a
    // text id. The tracker step further down does not: it runs even for an id the database does
    // not know.
    if (pItem && !pItem->textIds.empty())
    {
        const int32_t nName = pItem->textIds.front();
        // A stored name of -1 stands for no name and is replaced by kTextNoName; cast directly, it
        // would become text id 0xFFFFFFFF.
        GetPersoShell().ShowMessageLine(&e.player, kTextPickedUp, nName == -1 ? kTextNoName : uint32_t(nName));
        for (int32_t nTutorial : kTutorialPickup)
        {
            // HandleMessage receives its payload as a writable pointer, so each message is given
            // its own copy and not the address of the constant.
            int32_t nValue = nTutorial;
            e.player.SendGameplayMessage(CPersoComponent_NetworkEvent::e_Message_Tutorial, &nValue, sizeof(nValue));
        }
        // Works only if the item is already in the inventory by now, because AutoEquipPickedItem
        // looks up its handle there and gives up when it finds none.
        e.self.AutoEquipPickedItem(nIndex);
    }
    if (transfer.nExtraFlag == 0)
        SendToTracker(transfer.nId, transfer.nCount);
}

void Points(const SEvent& e)
{
    SPoints record;
    if (e.Read(record))
        e.player.AddPoints(ScalePoints(record.nAmount, GetPersoShell().GetPointsScale()));
}

void QuestResult(const SEvent& e)
{
    SQuestResult record;
    if (e.Read(record))
        e.player.SetQuestState(record.nQuest, record.nFirst != 0, record.nSecond != 0, true);
}

// Read runs before the ownership test, so a malformed record is reported on every peer that
// receives it, while only the owner's screen gets the value.
void LevelUpScreen(const SEvent& e)
{
    SLevelUpScreen record;
    // The answer matters to the screens of the peer that owns the player who asked.
    if (e.Read(record) && e.bOwned)
        GetPersoShell().HandToScreen(kScreenLevelUp, record.nValue);
}

void QuestScreen(const SEvent& e)
{
    SQuestScreen record;
    if (e.Read(record) && e.bOwned)
        GetPersoShell().HandToScreen(kScreenQuest, record.nValue);
}

void AnnounceItems(const SEvent& e)
{
    const CGameComponent_Inventory* pInventory = e.player.GetInventory();
    if (!pInventory)
        return;
    const SInventory& inventory = pInventory->GetInventory();
    // Walks every slot below the high-water mark, gaps included; a slot whose definition has no
    // record is skipped. Each stack sends its own event, so stacks of 30 and 12 of one item reach
    // the tracker as two counts, not as 42.
    for (int32_t i = 0; i < inventory.GetHighWater(); ++i)
    {
        const SItemStack& stack = inventory.Slot(i);
        const SObjectRecord* pItem = ItemRecord(stack.nDefinition);
        if (pItem && pItem->nClass != kClassNotAnnounced)
            SendToTracker(stack.nId, int32_t(stack.GetCount()));
    }
}

// The payload goes to the chest manager unread, so checking its layout and length is left to the
// manager. Without a manager the event is ignored.
void MultiChest(const SEvent& e)
{
    if (e.bOwned && CCraftMultiChestManager::Get())
        CCraftMultiChestManager::Get()->NetworkMessageReceive(e.Bytes(), e.nLength);
}

void MultiChestValue(const SEvent& e)
{
    if (!e.bOwned)
        return;
    SMultiChestValue record;
    if (e.Read(record) && CCraftMultiChestManager::Get())
        CCraftMultiChestManager::Get()->OnAnswer(record.nValue, record.nByte != 0);
}

void KilledEntity(const SEvent& e)
{
    if (!e.bOwned)
        return;
    // The record names a hit by its id, not by its attacker. The attacker is taken from the local
    // event ring, so the hit must still be found there when the kill record arrives.
    SKilledEntity record;
    if (!e.Read(record))
        return;
    // Credit only for a hit this player made: a peer cannot count kills this player never struck.
    const SGameEventEntry* pHit = GetGameEventRing().FindByHitId(record.nHitId);
    if (!pHit || pHit->m_nAttackerId != e.player.GetNetworkId())
    {
        LogPrintf("Kill record of hit %d from peer %d refused: no such hit of player %d\n", record.nHitId,
                  int(e.nSender), e.player.GetNetworkId());
        return;
    }
    LogPrintf("Receive e_NetworkEvent_Killed_Entity hitId: %d\n", record.nHitId);
    CGameSession::RegisterKill(record.nHitId, record.nKilledType);
}

using Event = CPersoComponent_NetworkEvent;
// One row of the dispatch table: an event id and the function that handles it. A handler may
// appear under several ids.
struct SHandler
{
    uint16_t nId;
    void (*pHandle)(const SEvent&);
};
// A new gameplay event needs a handler and a row here; an id without a row is silently ignored.
// The search stops at the first match, so a second row with the same id would never run.
constexpr SHandler kHandlers[] = {
    {Event::e_Event_Hit, &Hit},
    {Event::e_Event_OpenPlacement, &OpenPlacement},
    {Event::e_Event_PlacementRequest, &PlacementRequest},
    {Event::e_Event_PlacementAnswer, &PlacementAnswer},
    {Event::e_Event_EndTalk, &EndTalk},
    {Event::e_Event_Blast, &Blast},
    {Event::e_Event_Revived, &Revived},
    {Event::e_Event_CampBuildingNews, &CampBuildingNews},
    {Event::e_Event_PlayerNews, &PlayerNews},
    {Event::e_Event_PlacingNotice, &PlacingNotice},
    {Event::e_Event_Chat, &Chat},
    {Event::e_Event_ItemEffect, &ItemEffect},
    {Event::e_Event_Activated, &Activated},
    {Event::e_Event_Save, &Save},
    {Event::e_Event_ItemUse, &ItemUse},
    {Event::e_Event_ItemUseOther, &ItemUse},
    {Event::e_Event_ItemPickedUp, &ItemPickedUp},
    {Event::e_Event_Points, &Points},
    {Event::e_Event_QuestResult, &QuestResult},
    {Event::e_Event_Screen11, &LevelUpScreen},
    {Event::e_Event_Screen17, &QuestScreen},
    {Event::e_Event_AnnounceItems, &AnnounceItems},
    {Event::e_Event_MultiChest, &MultiChest},
    {Event::e_Event_MultiChestValue, &MultiChestValue},
    {Event::e_Event_KilledEntity, &KilledEntity},
};
} // namespace PersoEventHandlers

void CPersoComponent_NetworkEvent::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                       int32_t nLength)
{
    CPersonnage* pPlayer = PlayerOf(this);
    if (!pPlayer)
        return;
    // The braces fill SEvent in the order its fields are declared, so reordering the fields means
    // reordering these values. Ownership and sender are settled here, once, so all the checks in a
    // handler see the same answer.
    const PersoEventHandlers::SEvent event{*this,   *pPlayer, pPlayer->IsSimulatedHere(),
                                           nEventId, pData,    nLength,
                                           CNetworkEntityEvent::GetDeliverySender()};
    for (const PersoEventHandlers::SHandler& handler : PersoEventHandlers::kHandlers)
        if (handler.nId == nEventId)
        {
            handler.pHandle(event);
            return;
        }
}

// Handles messages sent inside this peer, such as those from LeaveBusyStatesOnLocalPlayers, as
// opposed to events from the network. Unknown ids are ignored, and the last parameter is not used.
void CPersoComponent_NetworkEvent::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    CPersonnage* pPlayer = PlayerOf(this);
    if (!pPlayer)
        return;
    switch (nId)
    {
    case e_Message_RemoveItem:
        // The payload must hold at least the four bytes of a handle. It is copied with memcpy
        // because an untyped pointer gives no promise of int alignment.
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
    // Both calls are made whatever the player is doing, so each must tolerate a player who is not
    // in that state. After a hit, the struck player may get the same End call twice: from the
    // switch in Hit, then from here.
    case e_Message_LeaveBusyStates:
        pPlayer->EndPlaceBuilding();
        pPlayer->EndTalk();
        return;
    default: return;
    }
}

// Puts a picked-up item into a free matching slot and never replaces one already filled. Any
// refusal (level too low, item not in the inventory, no free slot, other item kind) returns before
// the screens are refreshed.
void CPersoComponent_NetworkEvent::CGameplayClass::AutoEquipPickedItem(int32_t nIndex)
{
    CPersonnage* pPlayer = PlayerOf(this);
    const SObjectRecord* pItem = ItemRecord(nIndex);
    if (!pPlayer || !pItem)
        return;
    if (pPlayer->QueryLevel() < pItem->levels.min.Get())
        return;
    CPersoEquipment& equipment = pPlayer->GetEquipment();
    SInventory* pInventory = equipment.GetInventory();
    // Slots store inventory handles, not database indices, so the index is exchanged for the
    // handle of one matching item. A count below 1 means the inventory holds none.
    int32_t nHandle = -1;
    if (!pInventory || pInventory->GetItems(nIndex, &nHandle, 1) < 1)
        return;
    int32_t nSlot = -1;
    if (pItem->nKind == e_ItemWeapon)
    {
        // A weapon whose first listed slot is the grenade slot goes there or nowhere; it never
        // takes a weapon slot. Other weapons try the first weapon slot, then the second, and nSlot
        // stays -1 when both are taken.
        if (!pItem->slots.empty() && pItem->slots.front() == e_Slot_Grenade)
            nSlot = equipment.GetSlotItem(e_Slot_Grenade) < 0 ? e_Slot_Grenade : -1;
        else if (equipment.GetSlotItem(e_Slot_Weapon_01) < 0)
            nSlot = e_Slot_Weapon_01;
        else if (equipment.GetSlotItem(e_Slot_Weapon_02) < 0)
            nSlot = e_Slot_Weapon_02;
        const int32_t nInHands = equipment.GetInHands();
        // GetInHands returns a slot, not a handle, so its content is looked up before the
        // comparison. An item already in the player's hands is not put into a second slot.
        if (nSlot < 0 || (nInHands >= 0 && equipment.GetSlotItem(nInHands) == nHandle))
            return;
        equipment.SetSlotItem(nSlot, nHandle);
        // Empty hands take the new weapon at once; otherwise the slot in use is set again and the
        // choice stays the same. With the first weapon in hand, a second one goes to
        // e_Slot_Weapon_02 and the first stays drawn.
        if (nInHands < 0)
            equipment.SetInHands(nSlot);
        else
            equipment.SetInHands(nInHands);
    }
    else if (pItem->nKind == e_ItemAmmunition)
    {
        // Goes from the weapon slot's handle to its stack, then to its database record, and asks
        // whether that weapon accepts the picked ammunition. A missing stack or record, or an item
        // that is not a weapon, counts as no.
        auto weaponTakes = [&](int32_t nWeaponSlot) {
            const SItemStack* pWeapon = pInventory->GetItem(equipment.GetSlotItem(nWeaponSlot));
            const SObjectRecord* pWeaponItem = pWeapon ? ItemRecord(pWeapon->nDefinition) : nullptr;
            return pWeaponItem && pWeaponItem->nKind == e_ItemWeapon &&
                   HasCompatibleAmmunition(pWeaponItem->weapon, pItem->nId);
        };
        // Each ammunition slot is tied to the weapon slot of the same number. The first pair with
        // a weapon and an empty ammunition slot decides alone, and the slot is filled only if that
        // weapon takes this ammunition.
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
    // Reached only after a slot has really been filled, so nSlot is valid here.
    GetPersoShell().RefreshEquipmentSlot(pPlayer, nSlot);
    GetPersoShell().RefreshCharacterScreen();
}

// ---- presentation half ----

void CPersoComponent_NetworkEvent::CDrawClass::Reset()
{
    // The flash is stopped while m_Flash still holds the old character instance; the assignment
    // then clears everything, including that pointer, which is why the instance is fetched again
    // afterwards.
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
    switch (nEventId)
    {
    case e_DrawEvent_Sound: PlaySound(pData, nLength); return;
    case e_DrawEvent_HitFeedback:
        // The character instance may have changed since the last Update, so it is fetched again
        // before the flash starts on it.
        m_Flash.pInstance = pPlayer->GetCharacterInstance();
        m_Flash.Start(kFlashDuration, kFlashRed, 0.0f, 0.0f, kFlashIntensity, kFlashThird);
        return;
    case e_Event_Flashlight:
    {
        PersoRecords::SFlashlight record;
        if (NetworkRecord::ReadExact(pData, nLength, record, kEventComponentName))
            pPlayer->ReceiveFlashlightByte(record.nOn);
        return;
    }
    case e_DrawEvent_Clock:
    {
        PersoRecords::SClock record;
        // The clock holder is the source of these packets, so it ignores any that reach it and
        // keeps its own clock. The record is still unpacked first, so its length is checked on
        // every peer.
        if (NetworkRecord::ReadExact(pData, nLength, record, kEventComponentName) &&
            !Network::CNetworkSessions::Get().LocalPlayerHasRole(kRoleClock))
            GetPersoShell().ReadClockPacket(record.afClock);
        return;
    }
    case e_DrawEvent_Level:
    {
        PersoRecords::SLevel record;
        if (!NetworkRecord::ReadExact(pData, nLength, record, kEventComponentName))
            return;
        // The profile level is taken over in every kind of level, but the camp level changes only
        // while the peer is in the camp.
        GetGameLevels().SetProfileLevel(record.nLevel);
        if (MainGameGetLevelKind() == e_LevelKind_Camp)
            GetGameLevels().SetCampLevel(record.nLevel);
        return;
    }
    default: return;
    }
}

void CPersoComponent_NetworkEvent::CDrawClass::PlaySound(const void* pData, int32_t nLength)
{
    PersoRecords::SSound record;
    if (!NetworkRecord::ReadExact(pData, nLength, record, kEventComponentName))
        return;
    // An exact length says nothing about the floats inside, so volume and position are tested
    // before they enter the 3D sound's distance calculation.
    if (!std::isfinite(record.fVolume) || !std::isfinite(record.afPosition[0]) ||
        !std::isfinite(record.afPosition[1]) || !std::isfinite(record.afPosition[2]))
    {
        LogPrintf("CPersoComponent_NetworkEvent: sound %d without a finite place dropped\n", record.nSound);
        return;
    }
    PlaySound3D(record.nSound, nullptr, record.fVolume, 1.0f, record.afPosition, kSoundMinDistance,
                kSoundAttenuation);
}
