/*
 * Plays a level's background sound: one fading loop plus randomly timed single sounds, both taken
 * from the current sound environment. ChooseSoundEnvironment sets the default, and on each Update
 * the rules may replace it according to the listener's sector. The night factor then selects the
 * day or night set, whose random sounds are advanced before the loop is. The services supply the
 * data and play the sounds, and their environment records must stay in place while the object
 * lives, because the countdown states point into them.
 */
#include "app/level/AmbientSounds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "game/levels/level/GameLevel.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/Rasterizer.h"

namespace
{
CAmbientSounds* g_pAmbientSounds = nullptr;

// A random value in [a, b) (a when b <= a).
float RandomBetween(float a, float b)
{
    // Written as a negation so that a NaN bound also returns a.
    if (!(b > a))
        return a;
    return a + (b - a) * (float(RandomNext()) / float(kRandomMax + 1));
}

struct SAssetsEnvironment
{
    const char* m_pAssetsFile;
    const char* m_pEnvironment;
    // Both -2 and a failed lookup's -1 are below zero, so either leads to another lookup. A found
    // index is reused by later levels, which relies on the environments keeping their order.
    int32_t m_nIndex; // looked up until found, then kept for the process; -2 not yet
};
SAssetsEnvironment g_aAssetsEnvironments[] = {
    {"assets_camp.xml", "SOUND_ENVIRONMENT_CAMP", -2},
    {"assets_town.xml", "SOUND_ENVIRONMENT_TOWN", -2},
    {"assets_swamps.xml", "SOUND_ENVIRONMENT_SWAMP", -2},
};
} // namespace

CAmbientSounds* GetAmbientSounds() { return g_pAmbientSounds; }

CAmbientSounds::CAmbientSounds(std::unique_ptr<IAmbientServices> pServices, const CGameLevel* pSectors)
    : CAmbientSounds(pServices.get(), pSectors)
{
    // The delegated constructor has already stored the raw pointer; moving the unique_ptr does not
    // change the address, so m_pServices stays valid.
    m_pOwnedServices = std::move(pServices);
}

CAmbientSounds::CAmbientSounds(IAmbientServices* pServices, const CGameLevel* pSectors)
    : m_pServices(pServices ? pServices : &m_DefaultServices), m_pGameLevel(pSectors)
{
    g_pAmbientSounds = this;
    const int32_t nCount = std::max(0, m_pServices->GetEnvironmentCount());
    m_States.resize(size_t(nCount));
    for (int32_t e = 0; e < nCount; ++e)
    {
        const SSoundEnvironment* pEnv = m_pServices->GetEnvironment(e);
        if (!pEnv)
            continue;
        auto Build = [](const std::vector<SAmbientSoundItem>& items, std::vector<SSoundState>& states) {
            states.resize(items.size());
            for (size_t i = 0; i < items.size(); ++i)
            {
                // Points into the services' own vector, so that vector must not be reallocated
                // while this object lives.
                states[i].m_pItem = &items[i];
                // Starting at 5 seconds or more, spread at random, keeps the sounds from all
                // playing on the first update.
                states[i].m_fCountdown = 5.0f + 25.0f * RandomFloat();
            }
        };
        Build(pEnv->m_DaySounds, m_States[size_t(e)].m_Day);
        Build(pEnv->m_NightSounds, m_States[size_t(e)].m_Night);
    }
}

CAmbientSounds::~CAmbientSounds()
{
    // A newer object may already have registered itself, and destroying the older one must not
    // clear that pointer.
    if (g_pAmbientSounds == this)
        g_pAmbientSounds = nullptr;
}

namespace
{
// The table's entry for the assets file, null for none.
SAssetsEnvironment* FindAssetsEnvironment(const char* pAssetsFile)
{
    if (!pAssetsFile)
        return nullptr;
    const char* pBase = pAssetsFile;
    for (const char* p = pAssetsFile; *p; ++p)
        if (*p == '/' || *p == '\\')
            pBase = p + 1;
    // Room for 63 characters and the terminator. A path such as "data\Assets_Camp.XML" is cut to
    // its last part and lowered to "assets_camp.xml", which matches the first entry.
    char sLower[64];
    size_t n = 0;
    for (; pBase[n] && n + 1 < sizeof(sLower); ++n)
        sLower[n] = char(std::tolower(static_cast<unsigned char>(pBase[n])));
    sLower[n] = 0;
    if (pBase[n]) // a longer name matches no entry
        return nullptr;
    for (SAssetsEnvironment& a : g_aAssetsEnvironments)
        if (std::strcmp(sLower, a.m_pAssetsFile) == 0)
            return &a;
    return nullptr;
}
} // namespace

const char* SoundEnvironmentOfAssets(const char* pAssetsFile)
{
    const SAssetsEnvironment* pEntry = FindAssetsEnvironment(pAssetsFile);
    return pEntry ? pEntry->m_pEnvironment : nullptr;
}

int32_t CAmbientSounds::ChooseSoundEnvironment(const char* pAssetsFile, int32_t nLevelKind)
{
    if (SAssetsEnvironment* pEntry = FindAssetsEnvironment(pAssetsFile))
    {
        // A miss is not remembered: the first level may come before the database that holds the name.
        if (pEntry->m_nIndex < 0)
            pEntry->m_nIndex = m_pServices->FindEnvironmentByName(pEntry->m_pEnvironment);
        m_nDefault = pEntry->m_nIndex;
    }
    // Level kind 0 has no default environment, even if the assets file named one. In other kinds,
    // a file without a table entry leaves m_nDefault as it was.
    if (nLevelKind == 0)
        m_nDefault = -1;
    m_nCurrent = m_nDefault;
    return m_nDefault;
}

bool CAmbientSounds::AddEnvironmentRule(int32_t nEnvironment, int32_t nHeatMap)
{
    if (nHeatMap > kMaxHeatMap)
        return false;
    if (m_nRuleCount >= kMaxRules)
    {
        LogPrintf("CAmbientSounds::AddEnvironmentRule: the %d rules are taken, rule (environment %d, heat map %d) "
                  "refused",
                  kMaxRules, nEnvironment, nHeatMap);
        return false;
    }
    // Rules are stored as 16-bit values, so without this test an environment of 40000 would turn
    // into -25536.
    if (nEnvironment < INT16_MIN || nEnvironment > INT16_MAX || nHeatMap < INT16_MIN)
    {
        LogPrintf("CAmbientSounds::AddEnvironmentRule: environment %d or heat map %d out of range", nEnvironment,
                  nHeatMap);
        return false;
    }
    m_aRules[m_nRuleCount++] = {int16_t(nEnvironment), int16_t(nHeatMap)};
    return true;
}

// Gives null for -1 too, which is how having no environment reaches UpdateLoop.
const SSoundEnvironment* CAmbientSounds::ValidEnvironment(int32_t n) const
{
    // An index outside the database's records counts as no environment.
    if (n < 0 || size_t(n) >= m_States.size())
        return nullptr;
    return m_pServices->GetEnvironment(n);
}

float CAmbientSounds::GetCountdown(int32_t nEnvironment, bool bNight, int32_t i) const
{
    if (nEnvironment < 0 || size_t(nEnvironment) >= m_States.size())
        return -1.0f;
    const std::vector<SSoundState>& v = bNight ? m_States[size_t(nEnvironment)].m_Night : m_States[size_t(nEnvironment)].m_Day;
    return (i >= 0 && size_t(i) < v.size()) ? v[size_t(i)].m_fCountdown : -1.0f;
}

void CAmbientSounds::ApplyRules()
{
    if (m_nRuleCount == 0)
        return;
    bool bHaveSector = false;
    int8_t nColumn = -1, nRow = -1;
    float p[3];
    if (m_pGameLevel && m_pServices->GetListenerPosition(p))
    {
        m_pGameLevel->GetSector(SVec3{p[0], p[1], p[2]}, &nColumn, &nRow);
        bHaveSector = true;
    }
    for (int32_t i = 0; i < m_nRuleCount; ++i)
    {
        const SRule& r = m_aRules[i];
        // The last match wins, and heat map -1 matches everywhere, so such a rule works as a base
        // for those after it. With rules (2, -1) and (5, 3), environment 5 applies where map 3
        // holds kRuleHeatMapValue and 2 elsewhere. Without a listener position only the -1 rules
        // can match.
        if (r.m_nHeatMap == -1 ||
            (bHaveSector && r.m_nHeatMap >= 0 &&
             m_pServices->GetHeatMapValue(r.m_nHeatMap, nColumn, nRow) == kRuleHeatMapValue))
            m_nCurrent = r.m_nEnvironment;
    }
}

void CAmbientSounds::UpdateRandomSounds(std::vector<SSoundState>& states, float fDt)
{
    for (SSoundState& s : states)
    {
        if (s.m_nHandle)
        {
            s.m_fRemaining -= fDt;
            if (s.m_fRemaining <= 0.0f)
                s.m_nHandle = 0;
        }
        s.m_fCountdown -= fDt;
        if (s.m_fCountdown > 0.0f)
            continue;
        const SAmbientSoundItem& item = *s.m_pItem;
        // Adding instead of assigning carries the overshoot over: a countdown at -0.02 with a
        // delay of 10 becomes 9.98. Each sound starts at most once per update.
        s.m_fCountdown += RandomBetween(item.m_fMinDelay, item.m_fMaxDelay);
        float fVolume = item.m_fVolume;
        // The random range needs both bounds at zero or above; a negative one selects the fixed
        // volume instead.
        if (item.m_fMinVolume >= 0.0f && item.m_fMaxVolume >= 0.0f)
            fVolume = RandomBetween(item.m_fMinVolume, item.m_fMaxVolume);
        fVolume = std::clamp(fVolume, 0.0f, 1.0f);
        const float fPan = RandomBetween(-1.0f, 1.0f);
        float fLength = 0.0f;
        s.m_nHandle = m_pServices->PlaySoundWithVolume(item.m_nSoundId, fVolume, fPan, 1.0f, &fLength);
        s.m_fRemaining = s.m_nHandle ? fLength : 0.0f;
    }
}

void CAmbientSounds::UpdateLoop(const SSoundEnvironment* pEnv, bool bNight, float fDt)
{
    const int32_t nWanted = pEnv ? (bNight ? pEnv->m_nNightLoopId : pEnv->m_nDayLoopId) : -1;
    if (nWanted == m_nLoopId)
        m_fSwitchTimer = 0.0f;
    else
    {
        // The wanted loop must differ for longer than kLoopSwitchDelay before anything changes.
        // Returning to the playing loop resets the timer, so briefly crossing a zone border does
        // not restart the sound.
        m_fSwitchTimer += fDt;
        if (m_fSwitchTimer > kLoopSwitchDelay)
        {
            if (m_nLoopHandle)
                m_pServices->StopSound(m_nLoopHandle, kLoopFadeOut);
            m_nLoopHandle = 0;
            m_fFadeIn = 0.0f;
            // Recorded even if the start below fails, so a loop that could not start is not
            // retried until a different one is wanted.
            m_nLoopId = nWanted;
            m_fSwitchTimer = 0.0f;
            if (nWanted != -1)
            {
                m_fLoopVolume = bNight ? pEnv->m_fNightLoopVolume : pEnv->m_fDayLoopVolume;
                m_nLoopHandle = m_pServices->PlaySoundWithSetting(nWanted, 1.0f, 0.0f, 1.0f, -1.0f);
            }
        }
    }
    // Taken before the step so that the last one, which reaches 1.0, is still sent. The fade lasts
    // 3 seconds: halfway through, a loop volume of 0.8 and a master volume of 0.5 give 0.2. A new
    // loop started at volume 1.0 above is lowered here in the same update.
    const bool bWasFading = m_fFadeIn < 1.0f;
    m_fFadeIn = std::min(1.0f, m_fFadeIn + fDt / 3.0f);
    if (bWasFading && m_nLoopHandle)
        m_pServices->SetSoundVolume(m_nLoopHandle, m_fLoopVolume * m_fFadeIn * m_fMasterVolume);
}

void CAmbientSounds::Update(float fDt)
{
    // A NaN step would stick in the countdowns, and since NaN > 0 is false, the sounds would then
    // start on every update.
    if (!std::isfinite(fDt) || fDt < 0.0f)
        fDt = 0.0f;
    ApplyRules();
    const bool bNight = m_pServices->GetAmbientNightFactor() >= 0.5f;
    const SSoundEnvironment* pEnv = ValidEnvironment(m_nCurrent);
    if (pEnv)
    {
        // A non-null pEnv proves the index is in range. Only this one list advances; the
        // countdowns of the others stand still until their turn returns.
        SEnvironmentState& st = m_States[size_t(m_nCurrent)];
        UpdateRandomSounds(bNight ? st.m_Night : st.m_Day, fDt);
    }
    UpdateLoop(pEnv, bNight, fDt);
}

// Without a rasterizer there is no measured frame time, so a thirtieth of a second is assumed.
void CAmbientSounds::Update() { Update(g_pRasterizer ? g_pRasterizer->m_fFrameTime : 1.0f / 30.0f); }
