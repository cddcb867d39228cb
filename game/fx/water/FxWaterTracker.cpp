/*
 * Turns a wading character's movement into water effects. Attach ties the tracker to its owner and
 * takes the position distances are counted from; each Update then reads the owner's position,
 * looks up the water height there and stops early when the character is dry or has moved too
 * little. Init must come first, since the other calls read the fields it sets.
 */
#include "game/fx/water/FxWaterTracker.h"

#include "engine/foundation/math/Random.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameSounds.h"

#include <cstring>

namespace
{
constexpr uint32_t kColumnColour = 0x80808080u; // grey water
constexpr float kColumnSize = 2.0f;
constexpr float kBigRingScale = 3.0f;
constexpr float kBigSpraySize = 2.0f;
constexpr int32_t kBigSprayDrops = 20, kBigSprayJets = 3;
constexpr float kBigSpraySpread = 0.5f, kBigSpraySpin = 300.0f;
constexpr float kWakeSize = 275.0f;  // the ripple drawn each frame where the character wades
constexpr float kRippleLife = 2.0f;  // seconds
} // namespace

void CWaterFxTracker::Init(CWaterFxTracker* pTracker)
{
    pTracker->m_pOwner = nullptr;
    std::memset(pTracker->m_vLast, 0, sizeof(pTracker->m_vLast));
    pTracker->m_nType = e_TypeSmallSplash;
    pTracker->m_fWaterLevel = kNoWaterHeight;
    pTracker->m_nRingTexture = -1;
    pTracker->m_bSuspended = 0;
    pTracker->m_bSound = 0;
}

void CWaterFxTracker::Attach(CWaterFxTracker* pTracker, CCharacterMessage* pOwner)
{
    pTracker->m_pOwner = pOwner;
    if (pOwner)
        pOwner->GetPosition(pTracker->m_vLast);
}

void CWaterFxTracker::SetSuspended(CWaterFxTracker* pTracker, bool bSuspended)
{
    // Only a change from suspended to active takes a new position. Without it the distance covered
    // while suspended would count, and a splash could come on the first update afterwards.
    if (pTracker->m_bSuspended && !bSuspended && pTracker->m_pOwner)
        pTracker->m_pOwner->GetPosition(pTracker->m_vLast);
    pTracker->m_bSuspended = bSuspended ? 1 : 0;
}

void CWaterFxTracker::Update(CWaterFxTracker* pTracker)
{
    if (pTracker->m_bSuspended || !pTracker->m_pOwner)
        return;
    float P[3];
    pTracker->m_pOwner->GetPosition(P);
    const float fLevel = GetWaterLevelAt(SVec3(P[0], P[1], P[2]));
    // Stored before the early return, so a level-only tracker still gets a fresh height. A
    // character exactly at the water height counts as dry.
    pTracker->m_fWaterLevel = fLevel;
    if (pTracker->m_nType == e_TypeLevelOnly || P[1] >= fLevel)
        return;
    P[1] += kRaise;
    const SVec3 vRaised(P[0], P[1], P[2]);
    // This ripple lasts one frame, so it is drawn before the distance test; out of play hides it
    // but does not stop the splashes below.
    if (!pTracker->m_pOwner->IsOutOfPlay())
        DrawWaterRippleNow(vRaised, kWakeSize);
    const float dx = P[0] - pTracker->m_vLast[0], dy = P[1] - pTracker->m_vLast[1], dz = P[2] - pTracker->m_vLast[2];
    // Squared lengths avoid a square root. A move of 60 in x and 80 in z gives 3600 + 6400 =
    // 10000, which is not yet enough.
    if (dx * dx + dy * dy + dz * dz <= kSplashDistance * kSplashDistance)
        return;
    std::memcpy(pTracker->m_vLast, P, sizeof(P));
    SpawnWaterRipple(vRaised, kRippleSize, kRippleLife);
    // Rings, spray, column and sound sit on the water surface, while the ripples use the raised
    // point.
    const SVec3 Q(P[0], fLevel, P[2]);
    switch (pTracker->m_nType)
    {
    case e_TypeSmallSplash:
        SpawnSmallWaterSplash(Q, pTracker->m_nRingTexture);
        break;
    case e_TypeWaterColumn:
        SpawnWaterSplashFx(Q, kColumnColour, kColumnSize, 1.0f);
        break;
    case e_TypeBigSplash:
        SpawnWaterRippleRings(Q, kBigRingScale, -1);
        SpawnWaterSpray(Q, kBigSpraySize, kBigSprayDrops, kBigSprayJets, 1.0f, kBigSpraySpread, kBigSpraySpin, -1);
        break;
    default:
        break;
    }
    if (pTracker->m_bSound)
    {
        const float q[3] = {Q.x, Q.y, Q.z};
        PlaySound3D(kFirstSplashSound + RandomInt(kSplashSounds), nullptr, 1.0f, 1.0f, q, kSoundMinDistance,
                    kSoundAttenuation);
    }
}
