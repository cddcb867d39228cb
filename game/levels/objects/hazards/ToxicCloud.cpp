/*
 * Runs a damage pass over the session's local players on each update. Update prepares the volume
 * first, since the pass tests points against it, and peers that are not the host stop there. The
 * pass filters by hit interval, volume and volume map, then queues or sends the hit. The hit times
 * are static, so resetting one cloud clears them for all.
 */
#include "game/levels/objects/hazards/ToxicCloud.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/render/effects/VolumeFogMap.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/levels/level/CharacterMessage.h"

namespace
{
// Far enough back that the first hit passes the interval test even at clock 0: 0 - (-100) is above
// 0.3.
constexpr float kNeverHit = -100.0f;
float s_afLastHit[CToxicCloud::kLocalPlayers] = {kNeverHit, kNeverHit, kNeverHit, kNeverHit}; // main thread
} // namespace

void CToxicCloud::Reset()
{
    CInstance_Game::Reset();
    for (float& t : s_afLastHit)
        t = kNeverHit;
}

void CToxicCloud::Update()
{
    PrepareVolume();
    if (CNetworkInstance::IsHostPeerOrOffline())
        HitPlayersInside();
}

float CToxicCloud::GetLastHitTime(int32_t nPlayer)
{
    return nPlayer >= 0 && nPlayer < kLocalPlayers ? s_afLastHit[nPlayer] : kNeverHit;
}

void CToxicCloud::HitPlayersInside()
{
    ISessionPlayers* pPlayers = GetSessionPlayers();
    if (!pPlayers)
        return;
    const float fNow = GetEngineClockTime();
    const VolumeFogMap* pMap = VolumeFogMap::Get();
    int32_t nLocal = 0;
    for (int32_t i = 0; i < pPlayers->GetPlayerCount() && nLocal < kLocalPlayers; ++i)
    {
        CGameEntity* pEntity = pPlayers->GetPlayer(i);
        CPersonnage* pPlayer = pEntity ? pPlayers->AsPlayer(pEntity) : nullptr;
        CCharacterMessage* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity);
        if (!pPlayer || !pCharacter || !pPlayers->IsLocalCharacter(pPlayer))
            continue;
        // The slot counts local players in session order and is taken before the other tests, so a
        // player keeps it whether hit or not. With a remote player first, the second session
        // player uses slot 0.
        float& fLastHit = s_afLastHit[nLocal++];
        if (!(fNow - fLastHit > kHitInterval))
            continue;
        float p[3];
        pCharacter->GetPosition(p);
        p[1] += kBreathHeight;
        if (!IsInside(SVec3(p[0], p[1], p[2])))
            continue;
        // Without a map this test is skipped and the volume alone decides.
        if (pMap && pMap->Sample(p) >= kVolumeMapLimit)
            continue;
        fLastHit = fNow;
        HitInfo hit;
        hit.m_nHitKind = e_HitKind_ToxicCloud;
        hit.m_fDamage = kHitDamage;
        QueueOrSendHit(pEntity, hit);
    }
}
