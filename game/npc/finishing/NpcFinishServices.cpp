/*
 * Carries a finish between an NPC and the player side: offers go out through the installed
 * INpcFinishPlayer, and the player's answer comes back as event 76, read and checked here. When an
 * animation reaches its blow, SendFinishingBlow hits the NPC itself and HitFinishNeighbours hits
 * those around the finisher. Both take their damage from the finished NPC's maximum life. The only
 * state kept between calls is the installed player pointer.
 */
#include "game/npc/finishing/NpcFinishServices.h"

#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/math/Random.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/levels/level/CharacterMessage.h"
#include "net/object/NetworkObject.h"
#include "game/npc/character/GameEntityCharacter.h"

#include <cmath>
#include <cstring>

namespace
{
// Borrowed, not owned: nothing here deletes it, so whoever installs an object must replace or
// clear it before destroying that object.
INpcFinishPlayer* s_pFinishPlayer = nullptr; // main thread
constexpr float kFrontReachFinisher = 180.0f;
constexpr float kSideReachFinisher = 120.0f;
constexpr float kKillReachFinisher = 130.0f;
constexpr float kKillAngleFinisher = 2.355f; // radians either side of the player's heading

// Asks the NPC's components by message; the answer is written into the query in place, so fValue
// stays 1 when none fills it in.
float MaximumLifeFinisher(CGameEntity& npc)
{
    struct
    {
        float fValue = 1.0f;
        uint8_t bFlag = 0;
    } query;
    npc.SendDrawMessage(e_MsgLifeGetMaximum, &query, int32_t(sizeof(query)));
    return query.fValue;
}

// Gives the hit to fill in. With a queue it is an entry already pushed, or null when the push
// fails, and the caller only writes its fields. Without one it is the caller's scratch, which the
// caller must send itself; bQueued tells the two cases apart.
HitInfo* QueueFromFinisher(CGameEntity* pSender, CGameEntity* pTarget, HitInfo& scratch, bool& bQueued)
{
    CHitEventQueue* pQueue = CHitEventQueue::Get();
    bQueued = pQueue != nullptr;
    if (pQueue)
        return pQueue->Push(pSender, pTarget);
    scratch.Reset();
    return &scratch;
}
} // namespace

INpcFinishPlayer* SetNpcFinishPlayer(INpcFinishPlayer* pPlayer)
{
    INpcFinishPlayer* pPrevious = s_pFinishPlayer;
    s_pFinishPlayer = pPlayer;
    return pPrevious;
}

INpcFinishPlayer* GetNpcFinishPlayer()
{
    return s_pFinishPlayer;
}

// The loop does not stop at the first taker: each local player who passes canFinish gets the
// offer. canFinish runs first, so a player out of reach is never asked.
bool OfferFinishToLocalPlayers(CGameEntity_Character& npc, bool bPerfect,
                               const std::function<bool(const float* pNpc3, const float* pPlayer3)>& canFinish)
{
    INpcFinishPlayer* pPlayers = GetNpcFinishPlayer();
    const ISessionPlayers* pSession = GetSessionPlayers();
    if (!pPlayers || !pSession)
        return false;
    float n[3];
    npc.GetPosition(n);
    bool bTaken = false;
    for (int32_t i = 0; i < pSession->GetPlayerCount(); ++i)
    {
        CGameEntity* pPlayer = pSession->GetPlayer(i);
        auto* pCharacter = dynamic_cast<CCharacterMessage*>(pPlayer);
        if (!pCharacter || !pCharacter->IsSimulatedHere())
            continue;
        float p[3];
        pCharacter->GetPosition(p);
        if (canFinish(n, p) && pPlayers->OfferFinishMove(pPlayer, &npc, bPerfect))
            bTaken = true;
    }
    return bTaken;
}

// Decodes into a local and copies it to out only at the end, so a refused payload leaves the
// caller's event untouched.
bool ReadFinishMoveStart(const void* pData, int32_t nLength, SFinishMoveStartEvent& out, const char* pReceiver)
{
    if (!pData || nLength != SFinishMoveStartEvent::kBytes)
        return NetworkRecord::RefuseShort(pReceiver, SFinishMoveStartEvent::kId, pData ? nLength : 0,
                                          SFinishMoveStartEvent::kBytes);
    LittleEndian::CReader in = NetworkRecord::Payload(pData, nLength);
    SFinishMoveStartEvent e;
    NetworkRecord::Get(in, e.bPerfect);
    NetworkRecord::Get(in, e.nFinishMove);
    NetworkRecord::Get(in, e.aDirection);
    NetworkRecord::Get(in, e.nPlayer);
    if (in.Short())
        return NetworkRecord::RefuseShort(pReceiver, SFinishMoveStartEvent::kId, nLength, SFinishMoveStartEvent::kBytes);
    for (float f : e.aDirection)
        if (!std::isfinite(f))
        {
            LogPrintf("%s: event 76 with a direction that is not a number dropped\n", pReceiver);
            return false;
        }
    out = e;
    return true;
}

// The order must match ReadFinishMoveStart. Fields are put one at a time because the struct has
// padding that the wire does not: 1 + 2 + 12 + 4 = 19 bytes. The caller's buffer must hold all 19.
void WriteFinishMoveStart(const SFinishMoveStartEvent& e, uint8_t* pOut19)
{
    std::vector<uint8_t> out;
    NetworkRecord::Put(out, e.bPerfect);
    NetworkRecord::Put(out, e.nFinishMove);
    for (float f : e.aDirection)
        NetworkRecord::Put(out, f);
    NetworkRecord::Put(out, e.nPlayer);
    std::memcpy(pOut19, out.data(), size_t(SFinishMoveStartEvent::kBytes));
}

// If peer 2 owns player 5, a request for player 5 passes from peer 2 and is dropped from peer 3.
// Without a known owner, only this peer's own id passes.
bool IsSentForPlayer(int32_t nPlayer, uint8_t nSender, const char* pReceiver)
{
    if (nSender == 255)
        return true; // not a delivered event: this peer's own call
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    const uint8_t nOwner = pDispatcher && nPlayer >= 0 ? pDispatcher->GetOwnerPeer(nPlayer) : uint8_t(255);
    if (nOwner != 255 ? nSender == nOwner : nSender == GetLocalPeerId())
        return true;
    LogPrintf("%s: a request for player %d from peer %d (owner %d) is dropped\n", pReceiver, nPlayer, int(nSender),
              int(nOwner));
    return false;
}

void SendFinishingBlow(CGameEntity_Character& npc, int32_t nFinisher)
{
    HitInfo hit;
    hit.m_nAttackerId = nFinisher;
    hit.m_nHitKind = kHitKindFinishingBlow;
    hit.m_bAttackerFlag = 0;
    // Three times the maximum exceeds whatever life is left, up to that maximum. Kind 43 is also
    // the one the stun finish lets through uncut.
    hit.m_fDamage = 3.0f * MaximumLifeFinisher(npc);
    hit.m_fStoppingPower = 10000.0f;
    hit.m_fPenetration = 10000.0f;
    hit.m_vImpulse[0] = hit.m_vImpulse[1] = hit.m_vImpulse[2] = 0.0f;
    SendHitNow(&npc, hit);
}

// Runs only where the finishing player is simulated. Reach is measured from the player, not the
// NPC: 180 units on the side the player faces, 120 behind, so a neighbour 150 away is hit in front
// and skipped behind.
void HitFinishNeighbours(CGameEntity_Character& npc, int32_t nFinisher, bool bPerfect)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    auto* pPlayer = dynamic_cast<CCharacterMessage*>(pManager && nFinisher >= 0 ? pManager->FindByNetworkId(nFinisher) : nullptr);
    if (!pPlayer || !pPlayer->IsSimulatedHere() || pPlayer->GetEntityType() != kEntityTypePlayer)
        return;
    float p[3], f[3] = {0.0f, 0.0f, 1.0f};
    pPlayer->GetPosition(p);
    pPlayer->GetDirection(f);
    const float fHeading = std::atan2(f[2], f[0]);
    const float fMaximum = MaximumLifeFinisher(npc);
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pOther = CCharacterMessage::GetListedCharacter(i);
        if (!pOther || pOther == &npc || pOther->GetEntityType() == kEntityTypePlayer || pOther->IsDead())
            continue;
        float q[3];
        pOther->GetPosition(q);
        const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const float fDistance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const bool bFront = f[0] * d[0] + f[1] * d[1] + f[2] * d[2] > 0.0f;
        if (fDistance >= (bFront ? kFrontReachFinisher : kSideReachFinisher))
            continue;
        // Two headings can differ by up to a full turn, so a difference above pi is folded back:
        // headings 3.0 and -3.0 give 6.0, which becomes about 0.28.
        float fAngle = std::fabs(std::atan2(d[2], d[0]) - fHeading);
        if (fAngle > 3.14159265f)
            fAngle = 6.2831853f - fAngle;
        // Height counts in the distance but not in the angle. A neighbour 150 units in front is in
        // reach yet beyond 130, so even a perfect finish only shoves it.
        const bool bKillTarget = fDistance < kKillReachFinisher && fAngle <= kKillAngleFinisher && pOther->GetTeam() == npc.GetTeam();
        HitInfo scratch;
        bool bQueued = false;
        HitInfo* pHit = QueueFromFinisher(&npc, pOther, scratch, bQueued);
        if (!pHit)
            continue; // the frame's queue is full
        pHit->m_nAttackerId = nFinisher;
        if (!bPerfect || !bKillTarget)
        {
            pHit->m_fDamage = 0.0f;
            pHit->m_nHitKind = kHitKindFinishShove;
            pHit->m_fPenetration = 1000.0f;
            pHit->m_fStoppingPower = 10000000.0f;
            // The raw offset from the player serves as impulse, so it points away from the player
            // and grows with distance.
            for (int k = 0; k < 3; ++k)
                pHit->m_vImpulse[k] = d[k];
        }
        else
        {
            pHit->m_fDamage = 3.0f * fMaximum;
            pHit->m_nHitKind = kHitKindFinishKill;
            pHit->m_bAttackerFlag = 0;
            pHit->m_fStoppingPower = 10000.0f;
            pHit->m_fPenetration = 10000.0f;
            const float fH = std::sqrt(d[0] * d[0] + d[2] * d[2]);
            // Horizontal unit direction away from the player; a neighbour exactly above or below
            // has none and gets zeros instead of a division by zero.
            float u[3] = {fH > 0.0f ? d[0] / fH : 0.0f, 0.0f, fH > 0.0f ? d[2] / fH : 0.0f};
            u[1] += -0.3f + 0.6f * RandomFloat();
            // A draw of 0.5 gives (400 + 150) * 0.9 = 495, and the same draw for the lift above
            // gives 0.
            const float fSpeed = (400.0f + 300.0f * RandomFloat()) * 0.9f;
            for (int k = 0; k < 3; ++k)
                pHit->m_vImpulse[k] = u[k] * fSpeed;
        }
        if (!bQueued)
            SendHitNow(pOther, *pHit);
    }
}
