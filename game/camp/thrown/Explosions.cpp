#include "game/camp/thrown/Explosions.h"

#include <cmath>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/services/CampManager.h"
#include "game/data/config/GameConfig.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/entity/NoiseEvent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/levels/objects/defences/BuildingTrap.h"
#include "game/levels/level/CharacterMessage.h"

namespace
{
constexpr uint32_t kBlastNpcFamily = 3;         // the type word's family of NPC characters
constexpr int32_t kBlastInstanceQuery = 135;    // draw message: the entity's engine instance

// The camp-wide effect event's payload, in wire order: sound id, then the position.
struct SBlastEffectEvent
{
    static constexpr int32_t kBytes = 16;
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nSoundId);
        NetworkRecord::Put(out, afPosition);
    }
    int32_t nSoundId = -1;
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
};

bool BlastParamsFinite(const SBlastParams& p)
{
    const float values[] = {p.fRadius,       p.fSecondRadius,  p.fDamage,      p.fPlayerFactor,
                            p.fStoppingPower, p.fPenetration,   p.fNoiseRadius, p.fNoise,
                            p.fDamageMultiplier, p.afPosition[0], p.afPosition[1], p.afPosition[2]};
    for (float f : values)
        if (!std::isfinite(f))
            return false;
    return true;
}

// A level factor of the game data's curve at the profile level; 1 without game data.
float BlastCurveFactor(EGlobalCurve eCurve)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetCurve(eCurve).Evaluate(GetGameLevels().m_nProfileLevel) : 1.0f;
}

// The network id of the session's player nearest the point (the first wins a tie); nFallback without
// players.
int32_t BlastAggroTarget(const float* p, int32_t nFallback)
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    int32_t nBest = nFallback;
    float fBest = 0.0f;
    bool bFound = false;
    for (int32_t i = 0; pPlayers && i < pPlayers->GetPlayerCount(); ++i)
    {
        CGameEntity* pPlayer = pPlayers->GetPlayer(i);
        if (!pPlayer)
            continue;
        SEntityPosition at;
        pPlayer->GetPosition(&at);
        const float dx = at.x - p[0], dy = at.y - p[1], dz = at.z - p[2];
        const float d = dx * dx + dy * dy + dz * dz;
        if (!bFound || d < fBest)
        {
            bFound = true;
            fBest = d;
            nBest = pPlayer->GetNetworkId();
        }
    }
    return nBest;
}

// Queues one hit of the blast on the target; nothing when the queue is full or there is none.
void QueueBlastHit(CGameEntity* pAttacker, CGameEntity* pTarget, const SBlastParams& params, const float* pImpulse3,
                   float fDamage)
{
    CHitEventQueue* pQueue = CHitEventQueue::Get();
    HitInfo* pHit = pQueue ? pQueue->Push(pAttacker, pTarget) : nullptr;
    if (!pHit)
        return;
    pHit->m_nAttackerId = params.nAttacker;
    pHit->m_nHitKind = uint8_t(params.nHitKind & 0xFF);
    pHit->m_fPenetration = params.fPenetration;
    pHit->m_fStoppingPower = params.fStoppingPower;
    pHit->m_bStopsHere = 1; // the explosion flag
    for (int i = 0; i < 3; ++i)
    {
        pHit->m_vImpactPoint[i] = params.afPosition[i];
        pHit->m_vImpulse[i] = pImpulse3[i];
    }
    pHit->m_fDamage = fDamage;
}

// The nearest thing the segment meets: the instance, or null for world geometry or nothing.
CKelvarInstance* BlastNearestInstance(const SVec3& from, const SVec3& to)
{
    WorldQueryResult = SWorldQueryResult();
    WorldQueryResult.m_fHitDistance = 1e30f;
    g_pKelvarWorld->QuerySegment(from, to);
    if (WorldQueryResult.m_nHitState != e_WorldHit_Instance)
        return nullptr;
    return g_pKelvarWorld->GetInstance(WorldQueryResult.m_nHitInstance);
}
} // namespace

bool IsBlastLineClear(const float* pFrom3, const float* pTo3, CGameEntity* pEntity)
{
    if (!g_pKelvarWorld || !pEntity)
        return false;
    const SVec3 from(pFrom3[0], pFrom3[1], pFrom3[2]), to(pTo3[0], pTo3[1], pTo3[2]);
    STrapInstanceQuery query;
    query.nValue = -1;
    pEntity->SendDrawMessage(kBlastInstanceQuery, &query, int32_t(sizeof(query)));
    const CKelvarInstance* pOwn = query.pInstance;
    // Instances other than the entity's own are looked through, one at a time (each made transparent to
    // queries while the test repeats, then given back its flag). A world holds finitely many instances,
    // so the walk ends.
    CKelvarInstance* apThrough[kBlastGridCandidates];
    int32_t nThrough = 0;
    bool bClear = false;
    while (true)
    {
        CKelvarInstance* pHit = BlastNearestInstance(from, to);
        if (!pHit)
            break;
        if (pOwn && pHit == pOwn)
        {
            bClear = true;
            break;
        }
        if ((pHit->m_nFlags & e_InstanceFlag_NoCollision) || nThrough == kBlastGridCandidates)
            break; // already looked through (a hook that ignores the flag), or too many in the way
        pHit->m_nFlags |= e_InstanceFlag_NoCollision;
        apThrough[nThrough++] = pHit;
    }
    while (nThrough > 0)
        apThrough[--nThrough]->m_nFlags &= ~uint32_t(e_InstanceFlag_NoCollision);
    return bClear;
}

void TriggerBlast(const SBlastParams& params)
{
    if (params.fDamage == 0.0f || params.fRadius == 0.0f)
        return;
    if (!BlastParamsFinite(params))
    {
        LogPrintf("Blast: a value is not a number, nothing explodes\n");
        return;
    }
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pAttacker = pManager ? pManager->FindByNetworkId(params.nAttacker) : nullptr;
    if (!pAttacker)
        return;
    const float* p = params.afPosition;

    // 2: the camp-wide effect on every peer.
    const CCampManager* pCamp = CCampManager::Get();
    if (params.nCampEvent >= 0 && pCamp && pCamp->GetCampEntityNetworkId() >= 0)
    {
        SBlastEffectEvent effect;
        effect.nSoundId = params.nSoundId;
        for (int i = 0; i < 3; ++i)
            effect.afPosition[i] = p[i];
        const NetworkRecord::COutgoing out(effect);
        CGameEntity::SendNetworkEvent(pCamp->GetCampEntityNetworkId(), uint16_t(params.nCampEvent), out.List(),
                                      false, false);
    }

    // 3: the damage and its level factors.
    float fTotal = params.fDamage * params.fDamageMultiplier;
    const CGameConfig* pConfig = GetGameConfig();
    if (pConfig && pConfig->m_nDeveloperDamageSetting != 0)
        fTotal *= kBlastDeveloperDamageFactor;
    const float fNpcFactor = BlastCurveFactor(e_CurveBreakableObjectsLifeFactor);
    const float fPlayerFactor = BlastCurveFactor(e_CurveNpcDamageFactor) * params.fPlayerFactor;

    // 4: the NPCs reached turn toward the player nearest the blast.
    const int32_t nAggroTarget = BlastAggroTarget(p, params.nAttacker);

    // 5: characters within either horizontal reach.
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        if (!pCharacter)
            continue;
        float c[3];
        pCharacter->GetPosition(c);
        const float dx = c[0] - p[0], dz = c[2] - p[2];
        const float fHorizontal = std::sqrt(dx * dx + dz * dz);
        if (std::fabs(c[1] - p[1]) > kBlastMaxHeightDifference ||
            !(fHorizontal < params.fRadius || fHorizontal < params.fSecondRadius))
            continue;
        CGameEntity* pTarget = pCharacter->AsEntity();
        const float aImpulse[3] = {c[0] - p[0], c[1] - p[1], c[2] - p[2]};
        const bool bPlayer = pTarget->GetEntityType() == kEntityTypePlayer;
        QueueBlastHit(pAttacker, pTarget, params, aImpulse, fTotal * (bPlayer ? fPlayerFactor : fNpcFactor));
        if (fHorizontal < params.fNoiseRadius && !pCharacter->IsDead() &&
            (pCharacter->m_nTypeWord & 0x1F) == kBlastNpcFamily)
            SendNoiseEvent(pTarget->GetNetworkId(), nAggroTarget, params.fNoise, 0);
    }

    // 6: grid entities in the line of fire.
    const CEntityGrid* pGrid = CEntityGrid::Get();
    if (!pGrid)
        return;
    CGameEntity* apNear[kBlastGridCandidates];
    const int32_t nNear = pGrid->FindNear(SVec3(p[0], p[1], p[2]), true, apNear, kBlastGridCandidates);
    const float fReach = kBlastGridReach * params.fRadius;
    for (int32_t i = 0; i < nNear; ++i)
    {
        SEntityPosition at;
        apNear[i]->GetPosition(&at);
        float d[3] = {at.x - p[0], at.y - p[1], at.z - p[2]};
        const float fLengthSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (!(fLengthSq < fReach * fReach))
            continue;
        const float fLength = std::sqrt(fLengthSq);
        if (fLength > 0.0f)
            for (float& f : d)
                f /= fLength;
        const float aProbe[3] = {p[0] + d[0] * params.fRadius, p[1] + d[1] * params.fRadius,
                                 p[2] + d[2] * params.fRadius};
        if (!IsBlastLineClear(p, aProbe, apNear[i]))
            continue;
        const float aImpulse[3] = {-d[0], -d[1], -d[2]};
        QueueBlastHit(pAttacker, apNear[i], params, aImpulse, fTotal * fNpcFactor);
    }
}
