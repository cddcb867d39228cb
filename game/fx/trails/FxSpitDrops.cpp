/*
 * Flies spit drops from launch to landing in a fixed array whose first s_nDrops entries are in
 * flight. LaunchSpitDrop works out the arc and appends a drop; UpdateSpitDrops steps the drops,
 * tests their paths against the world, hands landed ones to the installed spawner, and packs and
 * draws the rest. Packing moves drops to lower indices, so an index given to GetSpitDropPosition
 * or GetSpitDropLook holds only until the next update. The callbacks are read at the landing, and
 * a drop that lands with no spawner installed simply ends.
 */
#include "game/fx/trails/FxSpitDrops.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/foundation/math/Random.h"
#include "game/fx/blasts/FxBleeding.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/weather/DayNightCycle.h"

namespace
{
constexpr float kDropFallLimit = 5000.0f; // units below the start
constexpr float kSpitDropLife = 3.0f;         // seconds a drop flies at most
constexpr float kSpitDropSize = 50.0f;        // at the launch
constexpr float kSpitDropGrowth = 80.0f;      // size units a second
constexpr float kSpitDropNightWidth = 2.0f;   // hours of the night factor's ramps
constexpr int32_t kSpitDropTextures = 4;      // from the kind's first spit texture

struct SDrop
{
    float afPosition[3];
    float afVelocity[3];
    float fStartHeight;
    // Fixed at launch except for the point and normal, which UpdateSpitDrops fills in at the hit.
    SSpitLanding landing;
    int32_t nAttacker;
    float fAge;       // seconds flown
    int32_t nTexture; // one of the kind's four spit textures
    int32_t nAngle;   // 512ths of a turn
};
SDrop s_aDrops[kMaxSpitDrops]; // main thread
int32_t s_nDrops = 0;
FSpitPuddleSpawner s_pfnSpawner = nullptr;
FSpitAttackerHere s_pfnAttackerHere = nullptr;

bool DropFinite(const float* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}
} // namespace

void SetSpitPuddleSpawner(FSpitPuddleSpawner pfnSpawner)
{
    s_pfnSpawner = pfnSpawner;
}

void SetSpitAttackerTest(FSpitAttackerHere pfnTest)
{
    s_pfnAttackerHere = pfnTest;
}

bool LaunchSpitDrop(const float* s, const float* t, float v, float fDuration, float fDamage, float fStoppingPower,
                    int32_t nType, int32_t nAttackerId)
{
    // The term under the root of the fall-time equation, negative when the target lies above the
    // top of the arc. A level shot at v = 950 gives 902500, so fTime is (950 + 950) / 1900 = 1 s.
    const float fRoot = v * v + 2.0f * kSpitGravity * (s[1] - t[1]);
    if (!DropFinite(s, 3) || !DropFinite(t, 3) || !std::isfinite(v) || !(fRoot > 0.0f) || s_nDrops >= kMaxSpitDrops)
        return false;
    const float fTime = (v + std::sqrt(fRoot)) / kSpitGravity; // until it falls back to the target's height
    if (!(fTime > 0.0f))
        return false;
    SDrop& drop = s_aDrops[s_nDrops++];
    std::memcpy(drop.afPosition, s, sizeof(drop.afPosition));
    // The horizontal speed stays constant, so covering the distance in fTime puts the drop over
    // the target as it falls to that height.
    drop.afVelocity[0] = (t[0] - s[0]) / fTime;
    drop.afVelocity[1] = v;
    drop.afVelocity[2] = (t[2] - s[2]) / fTime;
    drop.fStartHeight = s[1];
    drop.landing = SSpitLanding{{0, 0, 0}, {0, 1, 0}, fDuration, fDamage, fStoppingPower, nType};
    drop.nAttacker = nAttackerId;
    drop.fAge = 0.0f;
    drop.nTexture = GetSpitTexture(nType) + RandomInt(kSpitDropTextures);
    drop.nAngle = RandomInt(512);
    return true;
}

void UpdateSpitDrops(float fSeconds)
{
    int32_t nKept = 0;
    for (int32_t i = 0; i < s_nDrops; ++i)
    {
        // Works on a copy, written back at nKept only if the drop survives. nKept is never above
        // i, so no unread entry is overwritten.
        SDrop drop = s_aDrops[i];
        float next[3];
        for (int k = 0; k < 3; ++k)
            next[k] = drop.afPosition[k] + drop.afVelocity[k] * fSeconds;
        // next already holds the move at the old velocity, so the velocity must change after it. A
        // 0.1 s step falls 9.5 units here and loses 190 units a second below.
        next[1] -= 0.5f * kSpitGravity * fSeconds * fSeconds;
        drop.afVelocity[1] -= kSpitGravity * fSeconds;
        bool bLanded = false;
        if (g_pKelvarWorld)
        {
            const SVec3 from(drop.afPosition[0], drop.afPosition[1], drop.afPosition[2]), to(next[0], next[1], next[2]);
            g_pKelvarWorld->QuerySegment(from, to);
            if (WorldQueryResult.m_nHitState == e_WorldHit_Polygon || WorldQueryResult.m_nHitState == e_WorldHit_Instance)
            {
                // Used as a fraction of the segment: 0.25 lands a quarter of the way from the old
                // position to next.
                const float w = WorldQueryResult.m_fHitDistance;
                for (int k = 0; k < 3; ++k)
                {
                    drop.landing.afPoint[k] = drop.afPosition[k] + (next[k] - drop.afPosition[k]) * w;
                    drop.landing.afNormal[k] = WorldQueryResult.m_vHitPlane[k];
                }
                bLanded = true;
            }
        }
        if (bLanded)
        {
            if (s_pfnSpawner && (!s_pfnAttackerHere || s_pfnAttackerHere(drop.nAttacker)))
                s_pfnSpawner(drop.landing);
            continue;
        }
        drop.fAge += fSeconds;
        // The negated comparison also ends a drop whose age is not a number.
        if (next[1] < drop.fStartHeight - kDropFallLimit || !(drop.fAge < kSpitDropLife))
            continue;
        std::memcpy(drop.afPosition, next, sizeof(next));
        s_aDrops[nKept++] = drop;
        CFxParticleDesc desc;
        // Reads the drop back by index, so it must follow the store above. s_nDrops still holds
        // the old count here, which keeps nKept - 1 in range.
        if (GetSpitDropLook(nKept - 1, &desc))
            CFxParticleDesc::Draw(&desc, 0);
    }
    s_nDrops = nKept;
}

int32_t GetSpitDropCount()
{
    return s_nDrops;
}

bool GetSpitDropPosition(int32_t n, float* pOut3)
{
    if (n < 0 || n >= s_nDrops)
        return false;
    std::memcpy(pOut3, s_aDrops[n].afPosition, 3 * sizeof(float));
    return true;
}

bool GetSpitDropLook(int32_t n, CFxParticleDesc* pOut)
{
    if (n < 0 || n >= s_nDrops || !pOut)
        return false;
    const SDrop& drop = s_aDrops[n];
    CFxParticleDesc::Init(pOut);
    std::memcpy(pOut->m_vPos, drop.afPosition, sizeof(pOut->m_vPos));
    pOut->m_fSize = kSpitDropSize + kSpitDropGrowth * drop.fAge;
    pOut->m_nTexture = drop.nTexture;
    pOut->m_nUVMode = 0;
    pOut->m_nTransparency = 4;
    pOut->m_nAngle = drop.nAngle;
    const float fNight = CDayNightCycle::GetNightFactorInside(CDayNightCycle::Get(), kSpitDropNightWidth);
    // A night factor of 0.5 gives 0.75 x 127, cut to 95.
    const uint8_t g = uint8_t(std::trunc(((1.0f - fNight) * 0.5f + 0.5f) * 127.0f));
    pOut->m_Color[0] = pOut->m_Color[1] = pOut->m_Color[2] = g;
    pOut->m_Color[3] = 255;
    return true;
}

void ClearSpitDrops()
{
    s_nDrops = 0;
}
