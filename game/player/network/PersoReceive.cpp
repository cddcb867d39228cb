// The player's receive operation: events addressed to the player's network instance. A first group acts on
// every peer; then, on the peer that owns the player, a second group. Ids a group does not handle go to the
// character layer's handler (on the owner such an id reaches it twice, once per group). Payloads come from
// other peers: a payload shorter than its record, a position or orientation that is not finite, or an id
// that resolves to nothing is dropped with a log line; no handler runs on a record it could not read.
#include "game/player/character/Personnage.h"

#include "engine/foundation/math/Finite.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/network/PackList.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/objects/defences/Barricade.h"
#include "game/levels/objects/props/ExplosionBlast.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/camp/services/CampManager.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "game/player/character/PersoShell.h"
#include "game/player/network/PersoEventRecords.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace PersoRecords;

constexpr uint32_t kNotificationText = 0x01020000; // bank 1, text type, index 0
constexpr int32_t kNotificationIcon = 0;
constexpr float kStunTime = 4.0f;
constexpr float kStunTimeInRain = 1.0f;
constexpr float kStunRain = 0.3f;
constexpr float kFocusLift = 200.0f;
constexpr float kIdleBlend = 0.2f;
constexpr const char* kReceiveName = "CPersonnage::ReceiveNetworkEvent";
// Events that do nothing in their group (not passed on to the character layer).
constexpr uint16_t kNoEffectOnEveryPeer[] = {30, 31, 32, 33, 39, 40};
constexpr uint16_t kNoEffectOnOwner[] = {26, 128, 129, 131, 132, 139, 224, 225};
constexpr const char* kBarricadeKinds[3] = {"BARRICADE_WOOD", "BARRICADE_FENCE", "BARRICADE_METAL"};
constexpr int32_t kBarricadeKindsUnresolved = -2;
// The object-list indices of the three kinds (main thread).
int32_t s_anReceiveBarricadeKinds[3] = {kBarricadeKindsUnresolved, kBarricadeKindsUnresolved,
                                        kBarricadeKindsUnresolved};

template <size_t N> bool Lists(const uint16_t (&anIds)[N], uint16_t nEventId)
{
    for (uint16_t n : anIds)
        if (n == nEventId)
            return true;
    return false;
}

// Logs the dropped event; answers true (the event is taken, nothing passes it on).
bool Dropped(CPersonnage& player, uint16_t nEvent, int32_t nLength, const char* pWhy)
{
    LogPrintf("CPersonnage::ReceiveNetworkEvent: event %d of %d bytes for player %d dropped (%s)\n", nEvent,
              nLength, player.GetNetworkId(), pWhy);
    return true;
}
} // namespace

bool PersoRecords::SPoint::IsFinite() const
{
    return AllFinite3(af);
}

void CPersonnage::SetOwner(uint8_t nPeer)
{
    Network::NetworkObject::SetOwner(nPeer);
    m_bOwnerChanged = 1;
    if (CPersoVisibleInterface* pVisible = GetPersoVisible())
        pVisible->SetOwner(nPeer);
}

CPersoVisibleInterface* CPersonnage::GetPersoVisible() const
{
    return dynamic_cast<CPersoVisibleInterface*>(GetVisibleInterface());
}

bool CPersonnage::OnInstanceNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId < 0 || nEventId > 0xFFFF)
    {
        Dropped(*this, uint16_t(0), nLength, "event id outside 16 bits");
        return true;
    }
    // The delivering peer is read once, as the event arrives, and travels with it.
    ReceiveNetworkEvent(uint16_t(nEventId), pData, nLength, CNetworkInstanceEvent::GetDeliveringPeer());
    return true;
}

void CPersonnage::ReceiveNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength, uint8_t nSender)
{
    if (!ReceiveOnEveryPeer(nEventId, pData, nLength, nSender))
        OnCharacterEvent(nEventId, pData, nLength);
    if (IsLocallyOwned() && !ReceiveOnOwner(nEventId, pData, nLength, nSender))
        OnCharacterEvent(nEventId, pData, nLength);
}

void CPersonnage::ReceiveGroundObject(const void* pData, int32_t nLength, uint8_t nSender)
{
    // Only the host hands out the objects lying on the ground (or the game without a network session).
    if (nSender != kGroundObjectsHost && nSender != Network::kPeerNone && GetLocalPeerId() != Network::kPeerNone)
    {
        Dropped(*this, e_Receive_ItemStack, nLength, "not from the host");
        return;
    }
    SWorldItemGivenEvent given;
    if (!NetworkRecord::ReadExact(pData, nLength, given, kReceiveName, e_Receive_ItemStack))
        return;
    const CGameDataXML* pGameData = CGameDataXML::Get();
    const SObjectRecord* pRecord = pGameData ? pGameData->GetObjectRecord(given.nDefinition) : nullptr;
    if (!pRecord || given.nCount < 1)
    {
        Dropped(*this, e_Receive_ItemStack, nLength, "no such object");
        return;
    }
    // A burning torch counts its fuel on the ground: it goes back into the bag as one torch.
    SItemTransferEvent transfer;
    transfer.nId = int32_t(pRecord->nId);
    transfer.nCount = given.nDefinition == CWorldItemManager::GetBurningItem() ? 1 : given.nCount;
    CGameEntity::SendNetworkEvent(GetNetworkId(), e_InventoryEventAdd, &transfer.m_PackList, true, false);
    LogPrintf("Player %d takes %d x %s from the ground\n", GetNetworkId(), transfer.nCount, pRecord->sId.c_str());
}

bool CPersonnage::ReceiveOnEveryPeer(uint16_t nEventId, const void* pData, int32_t nLength, uint8_t nSender)
{
    if (Lists(kNoEffectOnEveryPeer, nEventId))
        return true;
    // A placement moves the player and an explosion hurts whatever stands about it on every peer: only the
    // host or the peer that plays this character may send them, never a third peer.
    const bool bPlacesOrBlasts = nEventId == e_Receive_Place || nEventId == e_Receive_Explosion;
    if (bPlacesOrBlasts && nSender != Network::kPeerNone && nSender != Network::kPeerHost && nSender != GetOwner())
        return Dropped(*this, nEventId, nLength, "neither from the host nor from the player's own peer");
    switch (nEventId)
    {
    case e_Receive_Place:
    {
        SPlace place;
        if (!NetworkRecord::ReadExact(pData, nLength, place, kReceiveName))
            return true;
        if (!place.point.IsFinite())
            return Dropped(*this, nEventId, nLength, "no finite point");
        SetPosition(place.point.af, true);
        m_vCameraFocus = m_vLogical + SVec3(0.0f, kFocusLift, 0.0f);
        GetPersoShell().ResetCameraRig();
        return true;
    }
    case e_Receive_Explosion:
    {
        SExplosion explosion;
        if (!NetworkRecord::ReadExact(pData, nLength, explosion, kReceiveName))
            return true;
        if (!explosion.point.IsFinite())
            return Dropped(*this, nEventId, nLength, "no finite point");
        SVec3 v = explosion.point.Vec();
        ExplodeAt(&v.x, explosion.nInstance, -1.0f, -1.0f, -1.0f, true, nullptr);
        return true;
    }
    default: return false;
    }
}

bool CPersonnage::ReceiveOnOwner(uint16_t nEventId, const void* pData, int32_t nLength, uint8_t nSender)
{
    if (Lists(kNoEffectOnOwner, nEventId))
        return true;
    for (const SIgnoredRecord& ignored : kIgnoredRecords)
        if (ignored.nId == nEventId)
        {
            if (nLength != ignored.nBytes)
                NetworkRecord::RefuseShort(kReceiveName, nEventId, nLength, ignored.nBytes);
            return true;
        }
    IPersoShell& shell = GetPersoShell();
    switch (nEventId)
    {
    case e_Receive_Hit:
    {
        HitInfo hit;
        if (nLength != int32_t(kHitInfoPayloadBytes) ||
            !hit.Unpack(static_cast<const uint8_t*>(pData), uint32_t(nLength)))
            return Dropped(*this, nEventId, nLength, "not a hit record");
        if (!IsDead())
            TakeHit(hit);
        return true;
    }
    case e_Receive_ItemStack: ReceiveGroundObject(pData, nLength, nSender); return true;
    case e_Receive_Notice: shell.PostNotification(kNotificationIcon, kNotificationText, nullptr); return true;
    case e_Receive_Stun:
        if (m_fStunTimer <= 0.0f)
            if (const CInstance_Game_VisibleInterface* pVisible = GetVisibleInterface())
                CNetworkInstance::SendEvent(pVisible->GetNetworkInstanceId(), e_Send_StunShown, nullptr);
        m_fStunTimer = shell.GetRainIntensity() > kStunRain ? kStunTimeInRain : kStunTime;
        return true;
    case e_Receive_PingRequest:
    {
        SPingRequest request;
        if (!NetworkRecord::ReadExact(pData, nLength, request, kReceiveName))
            return true;
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        if (pManager && pManager->FindByNetworkId(request.anValues[0]))
            CGameEntity::SendNetworkEvent(request.anValues[0], e_Send_Ping, nullptr, false, false);
        else
            Dropped(*this, nEventId, nLength, "no such object");
        return true;
    }
    case e_Receive_NetIdle:
        if (IsDead())
            return true;
        SetActionState(e_PersoState_NetIdle);
        if (CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr)
        {
            pAnims->PlayLoop(ResolveAnimKey(e_AnimKey_Idle), 1.0f, 0, 0, 1.0f);
            pAnims->StopRow(1);
            pAnims->StartPoseBlend(kIdleBlend);
        }
        m_Mover.Reset(&m_Mover.GetFacing());
        return true;
    case e_Receive_EndNetIdle:
        shell.ReturnToPlay();
        if (m_nActionState == e_PersoState_NetIdle)
            SetActionState(e_PersoState_Free);
        return true;
    case e_Receive_DrinkAnswer:
    {
        // The source answers with the requester's instance id first on the wire, then the amount served
        // (as it reads the request); reading the amount first took the requester's id for the amount.
        SDrinkAnswer answer;
        if (!NetworkRecord::ReadExact(pData, nLength, answer, kReceiveName))
            return true;
        if (answer.value == 0 && m_Interact.bPendingGive)
            shell.PostNotification(kNotificationIcon, kNotificationText, nullptr);
        ReceiveDrinkAnswer(answer.value);
        return true;
    }
    case e_Receive_UseAnswer:
    {
        SUseAnswer answer;
        if (!NetworkRecord::ReadExact(pData, nLength, answer, kReceiveName))
            return true;
        // The result follows the requester's id, as the source writes it.
        if (answer.value < 1)
            shell.PostNotification(kNotificationIcon, kNotificationText, nullptr);
        return true;
    }
    case e_Receive_PositionRequest:
    {
        SPositionRequest request;
        if (!NetworkRecord::ReadExact(pData, nLength, request, kReceiveName))
            return true;
        const CNetworkInstance* pTarget = FindNetworkInstanceOfWorldInstance(request.nInstance);
        if (!pTarget)
            return Dropped(*this, nEventId, nLength, "no such instance");
        SPositionAnswer answer;
        answer.point.af[0] = m_vLogical.x;
        answer.point.af[1] = m_vLogical.y;
        answer.point.af[2] = m_vLogical.z;
        const NetworkRecord::COutgoing out(answer);
        CNetworkInstance::SendEvent(pTarget->GetNetworkInstanceId(), SPositionAnswer::kId, out.List());
        return true;
    }
    case e_Receive_DrySource: ReceiveDrySource(); return true;
    case e_Receive_PlaceBarricadeRequest: ReceiveBarricadeRequest(pData, nLength); return true;
    case e_Receive_PlaceBarricade:
        // Only this peer's answer to a placement request stands a barricade: another peer would move the
        // camp's barricades on this game alone.
        if (nSender != Network::kPeerNone && nSender != GetLocalPeerId())
            return Dropped(*this, nEventId, nLength, "not from this peer");
        ReceiveBarricadePlacement(pData, nLength);
        return true;
    default: return false;
    }
}

void CPersonnage::ReceiveDrySource()
{
    CFireWaterGenerator* pSource = nullptr;
    CFireWaterGenerator::FindAt(&m_vLogical.x, &pSource);
    if (!pSource || !CFireWaterGenerator::IsFireOut(pSource))
    {
        m_Interact.nSourceNetworkId = -1;
        return;
    }
    // The dry source has no animation of its own: the weapon's idle plays out.
    StartDrySource(pSource->GetNetworkInstanceId().nIndex, pSource->m_vPosition, e_AnimKey_Idle);
}

void CPersonnage::ReceiveBarricadeRequest(const void* pData, int32_t nLength)
{
    SBarricadeRequest request;
    if (!NetworkRecord::ReadExact(pData, nLength, request, kReceiveName))
        return;
    if (!request.IsFinite())
    {
        Dropped(*this, e_Receive_PlaceBarricadeRequest, nLength, "not finite");
        return;
    }
    const CCampManager* pCamp = CCampManager::Get();
    if (!pCamp || pCamp->GetPlacementAnchor() < 0)
        return;
    // Variant B: the same kind and vectors, then the anchor's instance id.
    SBarricadePlacement placement;
    placement.placement = request;
    placement.nInstance = int16_t(pCamp->GetPlacementAnchor());
    const NetworkRecord::COutgoing out(placement);
    for (int32_t i = 0; i < GetPlayerCount(); ++i)
    {
        const CPersonnage* pLocal = GetPlayerAt(i);
        const CInstance_Game_VisibleInterface* pVisible = pLocal ? pLocal->GetVisibleInterface() : nullptr;
        if (pVisible && pLocal->IsLocallyOwned())
            CNetworkInstance::SendEvent(pVisible->GetNetworkInstanceId(), SBarricadePlacement::kId, out.List());
    }
}

void CPersonnage::ForgetBarricadeKinds()
{
    for (int32_t& n : s_anReceiveBarricadeKinds)
        n = kBarricadeKindsUnresolved;
}

void CPersonnage::ReceiveBarricadePlacement(const void* pData, int32_t nLength)
{
    SBarricadePlacement received;
    if (!NetworkRecord::ReadExact(pData, nLength, received, kReceiveName))
        return;
    if (!received.placement.IsFinite())
    {
        Dropped(*this, e_Receive_PlaceBarricade, nLength, "not finite");
        return;
    }
    const int16_t nKind = received.placement.nKind;
    const int16_t nInstance = received.nInstance;
    const SVec3 vPosition = received.placement.position.Vec();
    SVec3 aRows[3];
    for (int32_t r = 0; r < 3; ++r)
        aRows[r] = received.placement.aRows[r].Vec();
    const int32_t nSlot = int32_t(uint32_t(uint16_t(nInstance)) & INSTANCE_SLOT_MASK);
    auto* pBarricade = g_pKelvarWorld && nSlot < g_pKelvarWorld->GetInstanceCount()
                           ? dynamic_cast<CTowerDefense_Obstacle*>(g_pKelvarWorld->GetInstance(nSlot))
                           : nullptr;
    if (!pBarricade)
    {
        Dropped(*this, e_Receive_PlaceBarricade, nLength, "not a barricade");
        return;
    }
    pBarricade->m_vPosition = vPosition;
    for (int32_t r = 0; r < 3; ++r)
    {
        pBarricade->m_mOrientation[r * 3 + 0] = aRows[r].x;
        pBarricade->m_mOrientation[r * 3 + 1] = aRows[r].y;
        pBarricade->m_mOrientation[r * 3 + 2] = aRows[r].z;
    }
    // The three forms by their code names, resolved once against the game database and kept; a kind the
    // database does not list (or no database yet) changes no form and is looked up again next time.
    const CGameDataXML* pObjects = CGameDataXML::Get();
    for (int32_t i = 0; i < 3; ++i)
        if (s_anReceiveBarricadeKinds[i] < 0 && pObjects)
        {
            const int32_t nFound = pObjects->FindObjectIndexByName(kBarricadeKinds[i]);
            s_anReceiveBarricadeKinds[i] = nFound >= 0 ? nFound : kBarricadeKindsUnresolved;
        }
    const int32_t (&anKinds)[3] = s_anReceiveBarricadeKinds;
    if (nKind >= 0 && nKind == anKinds[0])
        pBarricade->BuildWood();
    else if (nKind >= 0 && nKind == anKinds[1])
        pBarricade->BuildGrate();
    else if (nKind >= 0 && nKind == anKinds[2])
        pBarricade->BuildIron();
    // Whatever its form, the barricade is rebuilt where it now stands: linked into the world there and
    // raising the crossing costs of its new edges.
    pBarricade->Place();
}
