/*
 * Turns a point of the level into an explosion: first what is seen and heard, then the hits and
 * alerts it causes. ExplodeSmall plays its own smaller effect and hands the rest to ExplodeAt with
 * effects off, so the blast is not shown twice. ExplodeAt returns after the effects on a peer that
 * is neither host nor offline; otherwise it goes through the props, then the characters, then the
 * NPCs to alert. Both take the effect functions from one shared table, in which each entry may be
 * null.
 */
#include "game/levels/objects/props/ExplosionBlast.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/contact/WorldQuery.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/objects/props/PhysicInstance.h"

#include <cmath>

namespace
{
SBlastEffects s_BlastEffects; // main thread

bool IsUnderWater(const float* p, float* pLevel)
{
    *pLevel = s_BlastEffects.pfnWaterLevelAt ? s_BlastEffects.pfnWaterLevelAt(p) : -1e30f;
    // A point exactly at the water level counts as under water. Without a level function the level
    // is -1e30, so the point counts as above it.
    return !(*pLevel < p[1]);
}

// A zero vector is left as it is, so a victim exactly at the blast's centre gets no direction
// instead of a division by zero.
void Normalise(float* v, int n)
{
    float f = 0.0f;
    for (int k = 0; k < n; ++k)
        f += v[k] * v[k];
    f = std::sqrt(f);
    if (f > 0.0f)
        for (int k = 0; k < n; ++k)
            v[k] /= f;
}

} // namespace

void SetBlastEffects(const SBlastEffects& effects)
{
    s_BlastEffects = effects;
}

void ExplodeSmall(const float* pPoint3, int32_t nAttackerId, float fDamage, CCharacterMessage* pExcluded)
{
    float fWater = 0.0f;
    if (!IsUnderWater(pPoint3, &fWater))
    {
        float cam[3];
        CKelvarCamera::GetPosition(0, cam);
        float dir[3] = {cam[0] - pPoint3[0], cam[1] - pPoint3[1], cam[2] - pPoint3[2]};
        Normalise(dir, 3);
        // Effect and sound are moved 40 units toward camera 0; the blast further down keeps the
        // original point.
        const float p[3] = {pPoint3[0] + dir[0] * 40.0f, pPoint3[1] + dir[1] * 40.0f, pPoint3[2] + dir[2] * 40.0f};
        if (s_BlastEffects.pfnExplosion)
            s_BlastEffects.pfnExplosion(0, p);
        PlaySound3D(kBlastSoundSmall, nullptr, 1.0f, 1.0f, p, 600.0f, 1.5f);
    }
    else if (s_BlastEffects.pfnWaterSplash)
    {
        const float p[3] = {pPoint3[0], fWater, pPoint3[2]};
        s_BlastEffects.pfnWaterSplash(p);
    }
    ExplodeAt(pPoint3, nAttackerId, kSmallBlastRadius, fDamage, 1.0f, false, pExcluded);
}

void ExplodeAt(const float* pPoint3, int32_t nAttackerId, float fRadius, float fDamage, float fPlayerDamage,
               bool bWithEffects, CCharacterMessage* pExcluded)
{
    if (bWithEffects)
    {
        float fWater = 0.0f;
        if (!IsUnderWater(pPoint3, &fWater))
        {
            if (s_BlastEffects.pfnExplosion)
                s_BlastEffects.pfnExplosion(1, pPoint3);
            PlaySound3D(kBlastSoundLarge, nullptr, 1.0f, 1.0f, pPoint3, 600.0f, 1.5f);
        }
        else
        {
            PlaySound3D(kBlastSoundUnderWater, nullptr, 1.0f, 1.0f, pPoint3, 600.0f, 1.5f);
            const float p[3] = {pPoint3[0], fWater, pPoint3[2]};
            if (s_BlastEffects.pfnWaterSplash)
                s_BlastEffects.pfnWaterSplash(p);
        }
    }
    if (!CNetworkInstance::IsHostPeerOrOffline())
        return;
    if (fRadius < 0.0f)
        fRadius = kBlastDefaultRadius;
    if (fDamage < 0.0f)
        fDamage = 1.0f;
    if (fPlayerDamage < 0.0f)
        fPlayerDamage = 1.0f;

    // The hit id is drawn once for the whole blast, and the hits for the single victims are made
    // from this one. The damage of 100 is for props; characters get fDamage or fPlayerDamage
    // instead.
    HitInfo hit;
    hit.m_nAttackerId = nAttackerId;
    hit.m_fDamage = 100.0f;
    hit.m_nHitKind = e_HitKind_Explosion;
    hit.m_nHitId = NextHitId();
    for (int k = 0; k < 3; ++k)
        hit.m_vImpactPoint[k] = pPoint3[k];

    // Props: the hit goes to the prop's network instance, its direction away from the blast.
    for (CPhysicInstance* p = CPhysicInstance::GetFirst(); p; p = p->GetNext())
    {
        if (p->m_nFloorZone < 0 || !p->GetVisibleInterface())
            continue;
        float d[3] = {p->m_vPosition.x - pPoint3[0], p->m_vPosition.y - pPoint3[1], p->m_vPosition.z - pPoint3[2]};
        if (!(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < fRadius))
            continue;
        Normalise(d, 3);
        HitInfo propHit(hit);
        for (int k = 0; k < 3; ++k)
            propHit.m_vImpulse[k] = d[k];
        CNetworkInstance::SendEvent(p->GetVisibleInterface()->GetNetworkInstanceId(), kNetEventHit,
                                    &propHit.m_PackList);
    }

    // Characters in reach with a clear sight line.
    const float raised[3] = {pPoint3[0], pPoint3[1] + 100.0f, pPoint3[2]};
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* c = CCharacterMessage::GetListedCharacter(i);
        if (!c || c == pExcluded || c->IsDead())
            continue;
        float pos[3];
        c->GetPosition(pos);
        // Half the character's radius is added to the reach: a radius of 40 and a blast of 250
        // give 270.
        const float fReach = c->GetRadius() * 0.5f + fRadius;
        float d[3] = {pos[0] - pPoint3[0], pos[1] - pPoint3[1], pos[2] - pPoint3[2]};
        const float fDistance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(fDistance < fReach))
            continue;
        // The sight line runs from 100 above the blast to 0.7 of the character's height, 126 units
        // up for a height of 180, which keeps it off the floor.
        const float target[3] = {pos[0], pos[1] + 0.7f * c->GetHeight(), pos[2]};
        if (!IsWorldSegmentClear(raised, target))
            continue;
        HitInfo charHit(hit);
        const bool bPlayer = (c->m_nTypeWord & 0x1F) == 1;
        charHit.m_fDamage = bPlayer ? fPlayerDamage : fDamage;
        Normalise(d, 3);
        charHit.m_vImpulse[0] = d[0] * 900.0f;
        // Up to half the reach the victim is lifted at 900, beyond it at 300; with a reach of 270
        // the change is at 135. The sideways parts come from the 3D direction, so they shrink for
        // a victim far above or below.
        charHit.m_vImpulse[1] = fDistance < fReach * 0.5f ? 900.0f : 300.0f;
        charHit.m_vImpulse[2] = d[2] * 900.0f;
        QueueOrSendHit(c->AsEntity(), charHit);
    }

    // NPCs within hearing, through walls.
    int32_t nSource = nAttackerId < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(nAttackerId) & 0xFFFFFFu);
    float fValue = 0.1f;
    uint8_t nFlag = 1;
    // The alert is built once and used for each NPC, so its fields are locals that outlive the
    // loop. A negative attacker goes out as -1; a real handle is cut to its low 24 bits.
    Network::PackList alert;
    Network::SPackField nodes[3];
    Network::PackList::AddField(&alert, &nSource, sizeof(nSource), &nodes[0]);
    Network::PackList::AddField(&alert, &fValue, sizeof(fValue), &nodes[1]);
    Network::PackList::AddField(&alert, &nFlag, sizeof(nFlag), &nodes[2]);
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* c = CCharacterMessage::GetListedCharacter(i);
        if (!c || (c->m_nTypeWord & 0x1F) != 3 || c->IsDead())
            continue;
        float pos[3];
        c->GetPosition(pos);
        const float dx = pos[0] - pPoint3[0], dy = pos[1] - pPoint3[1], dz = pos[2] - pPoint3[2];
        // Squares are compared to spare the root. Neither the sight line nor pExcluded is looked
        // at here, so an excluded NPC is still alerted.
        if (dx * dx + dy * dy + dz * dz < kBlastAlertDistance * kBlastAlertDistance)
            CGameEntity::SendNetworkEvent(c->AsEntity()->GetNetworkId(), kNetEventAlert, &alert, true, false);
    }
}
