/*
 * Makes small splashes burst at attachment points on characters while the rain level is high
 * enough. A record goes through Init, then gets its instance from its owner, then its rows. Each
 * frame ScheduleRainSplashJobs builds one set of frame values, PrepareFrame copies it and the row
 * points into each record, and a job runs Update on that record alone. Update reads only the
 * record, so whatever a job needs from the world has to be copied in before the job is queued.
 */
#include "game/fx/water/FxRainSplash.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/threads/JobWorker.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/CharacterMessage.h"

#include <cmath>
#include <cstring>

namespace
{
bool s_bCharacterRainSplashes = false; // main thread

constexpr const char* kRainSplashJobName = "CFX_Rain_SplashCharacter";
constexpr float kPlayerSplashHeight = 15.0f;
constexpr int32_t kPlayerSplashCount = 2;
constexpr const char* kPlayerSplashPoints[] = {"SK_Head",     "SK_LeftShoulder",  "SK_LeftArm", "SK_LeftForeArm",
                                               "SK_RightShoulder", "SK_RightArm", "SK_RightForeArm"};

float Uniform(float a, float b)
{
    return a + RandomFloat() * (b - a);
}

// The job manager passes the argument back as a bare pointer, so it has to be the
// SCharacterRainSplash given to AddJob, and that record must stay alive with its rows unchanged
// until the job is done.
void RainSplashJob(void* pArgument, SJob*)
{
    SCharacterRainSplash::Update(static_cast<SCharacterRainSplash*>(pArgument));
}
} // namespace

// Overwrites the pointers without freeing them, so it is for a new record or one already passed to
// Free. It also clears m_pInstance, so the owner must set the instance afterwards.
void SCharacterRainSplash::Init(SCharacterRainSplash* p)
{
    p->m_pRows = nullptr;
    for (SRainSplashSprite*& a : p->m_apSplashes)
        a = nullptr;
    p->m_nRows = 0;
    p->m_pInstance = nullptr;
    p->m_Frame = SRainSplashFrame();
    std::memset(p->m_aRowPoints, 0, sizeof(p->m_aRowPoints));
}

// Unused rows hold null, which delete[] ignores, so all ten entries can be walked. The nulls and
// the zero row count let AddRow start again; m_pInstance is kept.
void SCharacterRainSplash::Free(SCharacterRainSplash* p)
{
    delete[] p->m_pRows;
    p->m_pRows = nullptr;
    for (SRainSplashSprite*& a : p->m_apSplashes)
    {
        delete[] a;
        a = nullptr;
    }
    p->m_nRows = 0;
}

// Stores the name pointer, not a copy, so the text must outlive the record. A row with a null name
// keeps helper -1 for good, since PrepareFrame only looks up rows that have a name.
bool SCharacterRainSplash::AddRow(SCharacterRainSplash* p, const char* pName, float fHeightOffset, int32_t nCount)
{
    if (p->m_nRows >= kMaxRows || nCount <= 0)
    {
        LogPrintf("Rain splashes: row \"%s\" refused (%d rows, count %d)\n", pName ? pName : "", p->m_nRows, nCount);
        return false;
    }
    // The table is allocated at its full size once, so adding rows never moves the earlier ones.
    if (!p->m_pRows)
        p->m_pRows = new SRainSplashRow[kMaxRows];
    const int32_t nRow = p->m_nRows;
    SRainSplashRow& row = p->m_pRows[nRow];
    row.m_pName = pName;
    row.m_nHelper = p->m_pInstance && pName ? p->m_pInstance->FindHelperIndex(pName) : -1;
    row.m_fHeightOffset = fHeightOffset;
    row.m_nCount = nCount;
    p->m_apSplashes[nRow] = new SRainSplashSprite[nCount];
    for (int32_t i = 0; i < nCount; ++i)
    {
        p->m_apSplashes[nRow][i] = SRainSplashSprite();
        CFxParticleDesc::Init(&p->m_apSplashes[nRow][i].m_Desc);
    }
    // InitRow reads the count and sprites filled in above. m_nRows goes up only afterwards, so
    // loops over it never meet a half-built row.
    InitRow(p, nRow);
    p->m_nRows = nRow + 1;
    return true;
}

void SCharacterRainSplash::InitRow(SCharacterRainSplash* p, int32_t nRow)
{
    for (int32_t i = 0; i < p->m_pRows[nRow].m_nCount; ++i)
    {
        SRainSplashSprite& s = p->m_apSplashes[nRow][i];
        // Starting at 0.4 or later puts the age past the show time, so a new splash stays unseen
        // until Update respawns it at a current row point; the position set here may come from a
        // point that is still zero. The random spread keeps the splashes from bursting together.
        s.m_Desc.m_fAge = Uniform(0.4f, 1.3f);
        s.m_Desc.m_nTransparency = 5;
        s.m_Desc.m_nUVMode = 0;
        s.m_Desc.m_fLife = kShowTime;
        s.m_Desc.m_Color[3] = 128;
        Respawn(p, &s, nRow);
    }
}

// Picks a point on a disc of radius 20 around the row point. The further out it lies, the lower it
// starts and the flatter it flies: with r 10 and speed 40 it starts 5 below the height offset and
// rises at 0.5 * 3 * 40 = 60. The age is left to the caller.
void SCharacterRainSplash::Respawn(SCharacterRainSplash* p, SRainSplashSprite* pSplash, int32_t nRow)
{
    CFxParticleDesc& d = pSplash->m_Desc;
    d.m_fSize = Uniform(20.0f, 30.0f);
    d.m_nTexture = kFirstTexture + RandomInt(3);
    d.m_nAngle = RandomInt(512);
    const float a = Uniform(0.0f, 6.28f);
    const float h[3] = {std::cos(a), 0.0f, std::sin(a)};
    const float r = Uniform(0.0f, 20.0f);
    const float* P = p->m_aRowPoints[nRow];
    const float fOffset = p->m_pRows[nRow].m_fHeightOffset;
    d.m_vPos[0] = P[0] + r * h[0];
    d.m_vPos[1] = P[1] + fOffset - 0.5f * r;
    d.m_vPos[2] = P[2] + r * h[2];
    const float fSpeed = Uniform(30.0f, 60.0f);
    pSplash->m_vVelocity[0] = h[0] * fSpeed;
    pSplash->m_vVelocity[1] = (1.0f - r / 20.0f) * 3.0f * fSpeed;
    pSplash->m_vVelocity[2] = h[2] * fSpeed;
}

// Linear in the level: 0.575 gives 0.5 * 0.5 + 0.4 = 0.65 s. Up to level 1 the period does not
// drop below the show time, so a burst can play out before the next.
float SCharacterRainSplash::RespawnPeriod(float L)
{
    return (1.0f - (L - kMinRain) / 0.85f) * 0.5f + 0.4f;
}

void SCharacterRainSplash::Update(SCharacterRainSplash* p)
{
    const SRainSplashFrame& f = p->m_Frame;
    const float L = f.m_fRainLevel;
    // Written as a negation so that a NaN level also stops here. Ages do not advance meanwhile, so
    // the splashes resume where they stood.
    if (!(L >= kMinRain))
        return;
    const float d = RespawnPeriod(L);
    const float dt = f.m_fDt;
    for (int32_t nRow = 0; nRow < p->m_nRows; ++nRow)
        for (int32_t i = 0; i < p->m_pRows[nRow].m_nCount; ++i)
        {
            SRainSplashSprite& s = p->m_apSplashes[nRow][i];
            CFxParticleDesc& desc = s.m_Desc;
            desc.m_fAge += dt;
            if (desc.m_fAge >= d)
            {
                // Keeping the overshoot instead of zeroing the age holds the average period at d
                // whatever the frame rate. The respawned splash goes on to be drawn in this same
                // frame.
                desc.m_fAge -= d;
                Respawn(p, &s, nRow);
            }
            else if (desc.m_fAge >= kShowTime)
                continue; // between bursts
            const float e = 1.0f - desc.m_fAge / kShowTime;
            // The grey fades with age and is halved at full night: at age 0.1 it is 0.75 * 90, so
            // 67 by day and 33 at night factor 1.
            const uint8_t g = uint8_t(std::trunc(e * (1.0f - 0.5f * f.m_fNight) * 90.0f));
            desc.m_Color[0] = desc.m_Color[1] = desc.m_Color[2] = g;
            s.m_vVelocity[1] -= kGravity * dt;
            for (int32_t k = 0; k < 3; ++k)
                desc.m_vPos[k] += s.m_vVelocity[k] * dt;
            CFxParticleDesc::Draw(&desc, 0);
        }
}

void SCharacterRainSplash::PrepareFrame(SCharacterRainSplash* p, const SRainSplashFrame& frame)
{
    p->m_Frame = frame;
    for (int32_t nRow = 0; nRow < p->m_nRows; ++nRow)
    {
        SRainSplashRow& row = p->m_pRows[nRow];
        if (row.m_nHelper < 0 && p->m_pInstance && row.m_pName)
            row.m_nHelper = p->m_pInstance->FindHelperIndex(row.m_pName);
        // Without an instance the identity stays in place and the row point becomes (0, 0, 0).
        float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        if (p->m_pInstance)
            p->m_pInstance->GetHelperMatrix(m, row.m_nHelper);
        // Rotation columns, then the translation.
        p->m_aRowPoints[nRow][0] = m[9];
        p->m_aRowPoints[nRow][1] = m[10];
        p->m_aRowPoints[nRow][2] = m[11];
    }
}

// Takes seven of the ten rows, 14 splashes in all. A second call on the same record would fit
// three more rows and have the other four refused and logged.
void AddPlayerRainSplashRows(SCharacterRainSplash* pRecord)
{
    for (const char* pName : kPlayerSplashPoints)
        SCharacterRainSplash::AddRow(pRecord, pName, kPlayerSplashHeight, kPlayerSplashCount);
}

void SetCharacterRainSplashes(bool bOn)
{
    s_bCharacterRainSplashes = bOn;
}

bool HasCharacterRainSplashes()
{
    return s_bCharacterRainSplashes;
}

int32_t ScheduleRainSplashJobs()
{
    if (!s_bCharacterRainSplashes)
        return 0;
    // Without a CFX_Meteo the rain level stays 0; the jobs are still queued, but Update returns at
    // once.
    SRainSplashFrame frame;
    if (const CFX_Meteo* pMeteo = CFX_Meteo::Get())
        frame.m_fRainLevel = pMeteo->m_fRainLevelReturnValue;
    frame.m_fNight = CDayNightCycle::GetNightFactorInside(CDayNightCycle::Get(), 1.0f);
    frame.m_fDt = CFxManager::Get().GetUnpausedFrameTime();
    int32_t nJobs = 0;
    const int32_t nCount = CCharacterMessage::GetListedCount();
    for (int32_t i = 0; i < nCount; ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        SCharacterRainSplash* pRecord = pCharacter ? pCharacter->GetRainSplash() : nullptr;
        if (!pRecord)
            continue;
        // Must come before AddJob, as a worker may start on the record immediately.
        SCharacterRainSplash::PrepareFrame(pRecord, frame);
        if (g_pJobManager)
            g_pJobManager->AddJob(&RainSplashJob, pRecord, 0, -1, kRainSplashJobName);
        else
            SCharacterRainSplash::Update(pRecord);
        ++nJobs;
    }
    return nJobs;
}
