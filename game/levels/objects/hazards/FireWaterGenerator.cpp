/*
 * Runs a level's fires, water and fuel sources, its wells of limited water and its list of fishing
 * zones. Reset enters a source in the shared table that FindAt and UpdateRain walk, so neither
 * finds it before then. Lighting, putting out and level events set a target; the frame steps ease
 * the lit or shown level towards it, and a fire's Update leaves the result for DrawFlames and the
 * light. Draw and use requests are answered on the host or offline, after which a drained well
 * announces its level through its visible interface. Weather, clock and effects are reached
 * through replaceable service functions.
 */
#include "game/levels/objects/hazards/FireWaterGenerator.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/levels/objects/LevelLists.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/entities/network/PackList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Main thread.
SFireServices s_Services;
// Filled from slot 0 without gaps, in the order the sources were first reset; the table does not
// own them.
CFireWaterGenerator* s_apSources[CFireWaterGenerator::kMaxSources] = {};
int32_t s_nSources = 0;
CWaterDynamicGenerator* s_pWells = nullptr; // newest first
CFishZone* s_pFishZones = nullptr;          // newest first

// The three reaches are distances from a source point; the constructor stores them squared.
constexpr float kFireReach = 120.0f;
constexpr float kWaterReach = 110.0f;
constexpr float kOtherReach = 80.0f;
constexpr float kViewRadius = 1200.0f;
constexpr float kViewHeight = 150.0f;
constexpr float kEmitRadius = 200.0f;
constexpr float kLightHeight = 300.0f;
constexpr float kLightSway = 60.0f;
constexpr float kToggleRestart = 5.0f;
// The bit of m_nFlags in which Update records whether the base animation step reported the
// instance in view.
constexpr uint32_t kInViewFlag = 0x80;

float Hour()
{
    return s_Services.pfnHour ? s_Services.pfnHour() : 12.0f;
}

float Rain()
{
    return s_Services.pfnRainIntensity ? s_Services.pfnRainIntensity() : 0.0f;
}

// Events only the host may send.
bool FromHost()
{
    // Delivering peer 0 passes, and so does any event while this machine has no peer id of its
    // own, which is the offline case.
    return CNetworkInstanceEvent::GetDeliveringPeer() == 0 || GetLocalPeerId() == Network::kPeerNone;
}

} // namespace

void SetFireServices(const SFireServices& services)
{
    // The struct is copied, so the caller's need not outlive the call. A fire that already has an
    // emitter keeps the free function it was made with.
    s_Services = services;
}

const SFireServices& GetFireServices()
{
    return s_Services;
}

float GetLightNightFactor()
{
    return LightNightFactorOfHour(Hour(), CFileVar::GetValue(0), CFileVar::GetValue(1));
}

float LightNightFactorOfHour(float fHour, float fDawn, float fDusk)
{
    const float h = fHour;
    if (fDawn + 1.0f < h && h < fDusk - 1.0f)
        return 0.0f;
    // With dawn at 6 and dusk at 20, hour 6.25 gives 1 - 0.25 = 0.75: the light fades out during
    // the hour after dawn.
    if (fDawn < h && h < fDawn + 1.0f)
        return 1.0f - (h - fDawn);
    // The mirror ramp ends at dusk: with dusk at 20, hour 19.5 gives 1 - 0.5 = 0.5.
    if (fDusk - 1.0f < h && h < fDusk)
        return 1.0f - (fDusk - h);
    return 1.0f;
}

float GetAmbientNightFactor()
{
    const float h = Hour();
    const float fDawn = CFileVar::GetValue(0);
    const float fDusk = CFileVar::GetValue(1);
    if (fDawn + 1.0f < h && h < fDusk - 1.0f)
        return 0.0f;
    // The ramp lasts two hours, hence the factor 0.5: with dawn at 6, hour 5.5 gives 0.75 and hour
    // 6 gives 0.5.
    if (fDawn - 1.0f < h && h < fDawn + 1.0f)
        return 1.0f - (h - (fDawn - 1.0f)) * 0.5f;
    // With dusk at 20 the factor rises from hour 19 to hour 21 and is 0.5 at hour 20.
    if (fDusk - 1.0f < h && h < fDusk + 1.0f)
        return 1.0f - (fDusk + 1.0f - h) * 0.5f;
    return 1.0f;
}

// ---- CFireWaterGenerator ----

CFireWaterGenerator::CFireWaterGenerator(int32_t nKind) : m_nKind(nKind)
{
    const float r = nKind == e_Fire ? kFireReach : nKind == e_Water ? kWaterReach : kOtherReach;
    // Squared so that FindAt can compare squared distances without a root; a fire's 120 becomes
    // 14400.
    m_fReach = r * r;
}

CFireWaterGenerator::~CFireWaterGenerator()
{
    if (m_pLight && s_Services.pfnReleaseLight)
        s_Services.pfnReleaseLight(m_pLight);
    // Freed by the function stored when the emitter was made, so installing other services in
    // between cannot pair it with the wrong one.
    if (m_pFlameEmitter && m_pfnFreeFlameEmitter)
        m_pfnFreeFlameEmitter(m_pFlameEmitter);
    // One destroyed source clears the table for the others too, so sources must be destroyed as a
    // group, not singly during play.
    for (CFireWaterGenerator*& p : s_apSources)
        p = nullptr;
    s_nSources = 0;
}

void CFireWaterGenerator::Reset()
{
    CInstance_Game::Reset();
    // The low 5 bits hold the kind and the next 6 the subtype, so 9 and 51 give 0x669; the bits
    // above are kept.
    m_nTypeWord = (m_nTypeWord & ~0x7FFu) | kGameKind | (kSubtype << 5);
    // With a period of zero, the first Update that advances time draws a new flicker target,
    // starting from this 1.0.
    m_fFlickerTo = 1.0f;
    m_fIntensity = m_fFlickerFrom = m_fFlickerPeriod = m_fFlickerTime = 0.0f;
    // The light goes back before the pointer is cleared, or the pool would never get it back. The
    // flame emitter is kept and used again after a reset.
    if (m_pLight && s_Services.pfnReleaseLight)
        s_Services.pfnReleaseLight(m_pLight);
    m_pLight = nullptr;
    m_fLitTarget = m_fLitLevel = 0.0f;
    // Ten million seconds, over a hundred days, keeps the automatic toggle from firing unless
    // SetToggleTimer sets a shorter time.
    m_fToggleTimer = 1e7f;
    m_fVisibleLevel = 0.0f;
    // The source point starts at the instance's position; for fuel, message 470 later replaces it
    // with the first tap point.
    m_vSource[0] = m_vPosition.x;
    m_vSource[1] = m_vPosition.y;
    m_vSource[2] = m_vPosition.z;
    m_fRainCountdown = 1.0f;
    // Reset can run more than once on an instance; the flag keeps it from taking a second slot.
    if (m_bRegistered)
        return;
    // A source left out still runs its own Update, but FindAt and the rain do not see it. Its flag
    // stays false, so a later Reset tries again.
    if (s_nSources >= kMaxSources)
    {
        MessageBoxPrintf("Trop de generateurs d'eau, feu, essence : %d", kMaxSources);
        return;
    }
    s_apSources[s_nSources++] = this;
    m_bRegistered = true;
}

// Changes only the target and sends nothing over the network; Update moves the lit level. Lighting
// also refills the rain countdown, so a fire lit in the rain gets the full time before it is put
// out.
void CFireWaterGenerator::SetLit(bool bLit)
{
    if (bLit)
    {
        m_fLitTarget = 1.0f;
        m_fRainCountdown = kRainCountdown;
    }
    else
        m_fLitTarget = 0.0f;
}

void CFireWaterGenerator::UpdateSkeleton(uint32_t nFlags)
{
    CInstance_Game::UpdateSkeleton(nFlags);
    if (nFlags & 4u)
        DrawFlames();
}

void CFireWaterGenerator::DrawFlames()
{
    // The visible level is what the last Update left: zero when the fire is out or outside the
    // view, so nothing is drawn then.
    if (m_fVisibleLevel > 0.0f && s_Services.pfnDrawFlames)
    {
        const float p[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
        s_Services.pfnDrawFlames(p, m_fLitLevel, m_fIntensity);
    }
}

void CFireWaterGenerator::Update()
{
    if (m_nKind != e_Fire)
        return;
    const float dt = GetGameFrameTime();
    // The toggle flips the fire each time the timer runs out, then every 5 seconds from there on.
    m_fToggleTimer -= dt;
    if (m_fToggleTimer <= 0.0f)
    {
        m_fToggleTimer = kToggleRestart;
        SetLit(m_fLitTarget != 1.0f);
    }
    // The lit level moves by 1 per second and is clamped at the target, so a full lighting or
    // dying down takes one second.
    if (m_fLitLevel < m_fLitTarget)
        m_fLitLevel = std::min(m_fLitLevel + dt, m_fLitTarget);
    else if (m_fLitLevel > m_fLitTarget)
        m_fLitLevel = std::max(m_fLitLevel - dt, m_fLitTarget);

    const float above[3] = {m_vPosition.x, m_vPosition.y + kViewHeight, m_vPosition.z};
    float fSeen = 0.0f;
    // Outside this wide sphere fSeen stays 0, which turns off both the drawn flames and the light,
    // while the lit level goes on easing.
    if (ViewTestSphere(above, kViewRadius, 0) != 0)
    {
        fSeen = m_fLitLevel;
        // Particles need the fire more than half lit and a much tighter sphere in view than the
        // flames and light do.
        if (m_fLitLevel > 0.5f && ViewTestSphere(above, kEmitRadius, 0) != 0 && s_Services.pfnEmitFlames)
        {
            // Both functions must be present before an emitter is made, so one that exists can
            // also be freed.
            if (!m_pFlameEmitter && s_Services.pfnNewFlameEmitter && s_Services.pfnFreeFlameEmitter)
            {
                m_pFlameEmitter = s_Services.pfnNewFlameEmitter();
                m_pfnFreeFlameEmitter = s_Services.pfnFreeFlameEmitter;
            }
            if (m_pFlameEmitter)
                s_Services.pfnEmitFlames(m_pFlameEmitter, m_vSource); // the emitter stands where Reset put it
        }
    }

    m_fFlickerTime += dt;
    // Each flicker segment begins at the previous target, so the intensity does not jump. A random
    // draw of 0.5 for both gives a period of 0.2 s and a target of 1.15.
    if (m_fFlickerTime > m_fFlickerPeriod)
    {
        m_fFlickerTime -= m_fFlickerPeriod;
        m_fFlickerFrom = m_fFlickerTo;
        m_fFlickerPeriod = 0.1f + RandomFloat() * 0.2f;
        m_fFlickerTo = 0.3f + RandomFloat() * 1.7f;
    }
    // A frame longer than the new period would carry the flame past its target (even below zero): the
    // flicker stops at the target instead.
    m_fFlickerTime = std::min(m_fFlickerTime, m_fFlickerPeriod);
    // Linear between the two ends: from 1.0 to 1.15, half way through the period, gives 1.075. The
    // period is still 0 if no time has passed since Reset, and the test avoids dividing by it.
    m_fIntensity = m_fFlickerPeriod > 0.0f
                       ? m_fFlickerFrom + (m_fFlickerTo - m_fFlickerFrom) * m_fFlickerTime / m_fFlickerPeriod
                       : m_fFlickerFrom;

    // The product is zero by day, when the fire is out or when it is out of view, so a light is
    // held only while it would show.
    const float fStrength = GetLightNightFactor() * m_fIntensity * fSeen;
    if (!m_pLight && fStrength > 0.0f && s_Services.pfnAcquireLight)
    {
        const CGameSession* pSession = CGameSession::Get();
        const int32_t nLocal = pSession ? pSession->GetLocalPlayerCount() : 1;
        // The shadow-casting kind is asked for only with a single local player; having no session
        // counts as one player.
        m_pLight = s_Services.pfnAcquireLight(nLocal <= 1 ? 1 : 0);
        if (m_pLight && s_Services.pfnSetLight)
            s_Services.pfnSetLight(m_pLight, SFireLight());
    }
    if (m_pLight)
    {
        if (fStrength > 0.0f)
        {
            SFireLight light;
            light.fIntensity = fStrength;
            float cam[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            CKelvarCamera::GetCameraMatrix(0, cam);
            // Ties the light's movement to the flicker: intensity 0.75 leaves it centred and 1.25
            // shifts it 30 units along the first three values of the camera matrix.
            const float fSway = (m_fIntensity - 0.75f) * kLightSway;
            light.vPosition[0] = m_vPosition.x + cam[0] * fSway;
            light.vPosition[1] = m_vPosition.y + kLightHeight + cam[1] * fSway;
            light.vPosition[2] = m_vPosition.z + cam[2] * fSway;
            const float fNight = s_Services.pfnNightFactor ? s_Services.pfnNightFactor() : 0.0f;
            light.fIntensityFactor = fNight * 0.7f;
            if (s_Services.pfnSetLight)
                s_Services.pfnSetLight(m_pLight, light);
        }
        else
        {
            // Given back as soon as the strength reaches zero, so other fires can use it; a later
            // frame with strength above zero asks for one again.
            if (s_Services.pfnReleaseLight)
                s_Services.pfnReleaseLight(m_pLight);
            m_pLight = nullptr;
        }
    }
    m_fVisibleLevel = fSeen;
    // The qualified call is needed: this class's own UpdateAnimation returns a constant 1 and
    // would not run the base's step.
    const bool bInView = (CInstance_Game::UpdateAnimation() & 1u) != 0;
    m_nFlags = bInView ? (m_nFlags | kInViewFlag) : (m_nFlags & ~kInViewFlag);
}

bool CFireWaterGenerator::HandleMessage(const SWorldEvent* pEvent)
{
    if (!pEvent || pEvent->m_nId != kMsgTapPoints)
        return CInstance_Game::HandleMessage(pEvent);
    if (m_nKind != e_Fuel)
        return false;
    CMorvaInstance* pEngine = GetEngineInstance();
    const MeshRecord* pMesh = pEngine ? MeshGetRecord(pEngine->m_nMesh) : nullptr;
    // Both tap points come from rest-pose nodes 0 and 1, so a mesh with fewer is reported and the
    // points stay as they were.
    if (!pMesh || pMesh->m_aRestPose.size() < 2)
    {
        LogPrintf("CFireWaterGenerator %x: a fuel source's mesh without two tap nodes\n",
                  static_cast<unsigned>(m_nId));
        return false;
    }
    float* apOut[2] = {m_vSource, m_vSource2};
    for (int n = 0; n < 2; ++n)
    {
        const float* t = pMesh->m_aRestPose[static_cast<size_t>(n)].m_vTranslation;
        const float* m = pEngine->m_aOrientation;
        const float* s = pEngine->m_aScale;
        // Takes the node from mesh space to the world: scale each axis, rotate by the orientation,
        // whose axes lie in consecutive threes, then add the engine instance's position.
        for (int k = 0; k < 3; ++k)
            apOut[n][k] = pEngine->m_aPosition[k] + t[0] * s[0] * m[k] + t[1] * s[1] * m[3 + k] + t[2] * s[2] * m[6 + k];
        // The height is then replaced by the source's own, so FindAt measures from its base level
        // and not from the height of the node.
        apOut[n][1] = m_vPosition.y;
    }
    return false;
}

const CNetworkInstance* CFireWaterGenerator::FindRequester(int32_t nRequester, int32_t nEventId) const
{
    const CNetworkInstance* pTarget = FindNetworkInstanceOfWorldInstance(nRequester);
    if (!pTarget)
        LogPrintf("%s %x: requester %d of event %d has no network instance, dropped\n", GetClassName(),
                  static_cast<unsigned>(m_nId), nRequester, nEventId);
    return pTarget;
}

void CFireWaterGenerator::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    switch (nEventId)
    {
    case e_EventLight:
    case e_EventPutOut:
        SetLit(nEventId == e_EventLight);
        return;
    case e_EventDraw:
    case e_EventUse:
    {
        // The two payloads differ in size, 4 bytes for a draw and 3 for a use, so each event is
        // read into its own record.
        SSourceDrawRequest draw;
        SSourceUseRequest use;
        const bool bRead = nEventId == e_EventDraw ? NetworkRecord::ReadExact(pData, nLength, draw, GetClassName())
                                                   : NetworkRecord::ReadExact(pData, nLength, use, GetClassName());
        if (!bRead)
            return;
        if (!CNetworkInstance::IsHostPeerOrOffline())
            return; // the host answers
        const int16_t nRequester = nEventId == e_EventDraw ? draw.nRequester : use.nRequester;
        const CNetworkInstance* pRequester = FindRequester(nRequester, nEventId);
        if (!pRequester)
            return;
        if (nEventId == e_EventDraw)
        {
            // A plain source has no stock: it grants the whole amount asked, so a request for 5 is
            // answered with 5. Wells override this event to serve from what they hold.
            SSourceDrawAnswer answer;
            answer.nRequester = nRequester;
            answer.value = draw.value;
            const NetworkRecord::COutgoing out(answer);
            CNetworkInstance::SendEvent(pRequester->GetNetworkInstanceId(), answer.kId, out.List());
        }
        else
        {
            SSourceUseAnswer answer;
            answer.nRequester = nRequester;
            answer.value = 1;
            const NetworkRecord::COutgoing out(answer);
            // Addressed to the requester's network instance, not to this source.
            CNetworkInstance::SendEvent(pRequester->GetNetworkInstanceId(), answer.kId, out.List());
        }
        return;
    }
    case e_EventLink:
        LinkToCell();
        return;
    case e_EventUnlink:
        UnlinkFromCell();
        return;
    default:
        return;
    }
}

// Returns the first match in table order, which need not be the nearest where sources overlap.
int32_t CFireWaterGenerator::FindAt(const float* pPoint3, CFireWaterGenerator** ppOut)
{
    auto covers = [pPoint3](const CFireWaterGenerator* s, const float* q) {
        const float dx = pPoint3[0] - q[0], dy = pPoint3[1] - q[1], dz = pPoint3[2] - q[2];
        // The comparison is strict: a point exactly 120 away from a fire is not covered.
        return dx * dx + dy * dy + dz * dz < s->m_fReach;
    };
    for (int32_t i = 0; i < s_nSources; ++i)
    {
        CFireWaterGenerator* s = s_apSources[i];
        if (!s || s->m_nSector < 0)
            continue;
        const bool bFirst = covers(s, s->m_vSource);
        // The second tap point is tested for fuel alone; in other kinds it is never set and would
        // match around the world origin.
        if (bFirst || (s->m_nKind == e_Fuel && covers(s, s->m_vSource2)))
        {
            if (ppOut)
                *ppOut = s;
            return kFoundBase + (bFirst ? s->m_nKind : static_cast<int32_t>(e_Fuel));
        }
    }
    if (ppOut)
        *ppOut = nullptr;
    return kFoundNone;
}

bool CFireWaterGenerator::IsFireOut(const CFireWaterGenerator* pSource)
{
    // Judged by the target, so a fire counts as out from the moment it is put out, while its
    // flames are still dying down. Null gives false.
    return pSource && pSource->m_nKind == e_Fire && pSource->m_fLitTarget == 0.0f;
}

void CFireWaterGenerator::UpdateRain()
{
    if (!CNetworkInstance::IsHostPeerOrOffline())
        return; // the host's rain puts fires out for everyone
    const float r = Rain();
    const float dt = GetGameFrameTime();
    for (int32_t i = 0; i < s_nSources; ++i)
    {
        CFireWaterGenerator* s = s_apSources[i];
        if (!s || s->m_nKind != e_Fire || s->m_nSector < 0)
            continue;
        // Any dry frame refills the countdown, so separate short showers do not add up.
        if (r <= 0.0f)
        {
            s->m_fRainCountdown = kRainCountdown;
            continue;
        }
        if (s->m_fRainCountdown <= 0.0f)
            continue;
        // Stronger rain counts faster: from 4, intensity 1 takes 4 seconds and intensity 0.5 takes
        // 8.
        s->m_fRainCountdown -= dt * r;
        if (s->m_fRainCountdown <= 0.0f)
        {
            // The fire itself changes when this event reaches ProcessNetworkEvent. The countdown
            // is refilled here without waiting for that, or the next frames could not start a new
            // count.
            CNetworkInstance::SendEvent(s->GetNetworkInstanceId(), e_EventPutOut, nullptr);
            s->m_fRainCountdown = kRainCountdown;
        }
    }
}

int32_t CFireWaterGenerator::GetSourceCount()
{
    return s_nSources;
}

// ---- wells ----

void CWaterDynamicGeneratorVisibleInterface::ProcessNetworkEvent(int32_t nEventId, const void* pData,
                                                                 int32_t nLength)
{
    if (nEventId != CFireWaterGenerator::e_EventLevel)
    {
        CInstance_Game_VisibleInterface::ProcessNetworkEvent(nEventId, pData, nLength);
        return;
    }
    SSourceLevel level;
    if (!NetworkRecord::ReadExact(pData, nLength, level, GetClassName()))
        return;
    if (!FromHost())
    {
        LogPrintf("%s: level event of %d bytes from peer %u dropped\n", GetClassName(), nLength,
                  CNetworkInstanceEvent::GetDeliveringPeer());
        return;
    }
    // OnFrame turns the level into an animation progress, and only 0 to 3 stays within its range;
    // a level of 4 would give -0.2.
    if (level.nLevel < 0 || level.nLevel > 3)
    {
        LogPrintf("%s: level %d out of 0..3, dropped\n", GetClassName(), level.nLevel);
        return;
    }
    m_fTarget = static_cast<float>(level.nLevel);
    // Without the jump flag only the target moves, and OnFrame eases the shown level to it.
    if (level.nJump != 0)
        m_fShown = m_fTarget;
}

void CWaterDynamicGeneratorVisibleInterface::OnFrame()
{
    // At 0.25 units a second one unit takes 4 seconds to show, and a full well 12 seconds to look
    // empty.
    const float fStep = kEaseSpeed * GetGameFrameTime();
    if (m_fShown < m_fTarget)
        m_fShown = std::min(m_fShown + fStep, m_fTarget);
    else if (m_fShown > m_fTarget)
        m_fShown = std::max(m_fShown - fStep, m_fTarget);
    CMorvaInstance* pEngine = m_pWell ? m_pWell->GetEngineInstance() : nullptr;
    // Progress runs against the level: 3 units give 0, 1 unit gives 0.4 and an empty well 0.6.
    // Without an engine instance, player or animation row the level still eases and only the pose
    // is skipped.
    if (CAnimPlayer* pPlayer = pEngine ? pEngine->GetAnimPlayer() : nullptr; pPlayer && pPlayer->GetRowCount() > 0)
        pPlayer->SetProgress(0, kEmptyProgress - m_fShown / CWaterDynamicGenerator::kFull * kEmptyProgress);
}

CWaterDynamicGenerator::CWaterDynamicGenerator() : CFireWaterGenerator(e_Water), m_pNext(s_pWells)
{
    // Joins the list on construction rather than in Reset, so repeated resets cannot link a well
    // twice; the destructor takes it out.
    s_pWells = this;
}

CWaterDynamicGenerator::~CWaterDynamicGenerator()
{
    levellists::Unlink(s_pWells, this, &CWaterDynamicGenerator::m_pNext);
}

void CWaterDynamicGenerator::Reset()
{
    CFireWaterGenerator::Reset();
    // The base reset has just written subtype 51, so this must follow it; only the 6 subtype bits
    // are replaced and the kind stays.
    m_nTypeWord = (m_nTypeWord & ~(0x3Fu << 5)) | (kSubtype << 5);
    m_fWater = kFull;
    // A handle outside the table or a failed load leaves out the mesh and animation, but the well
    // still gets its interface and level.
    if (CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable(); pTable && pTable->IsInside(GetEngineHandle()))
        if (CMorvaInstance* pEngine =
                pTable->LoadInstanceAt(GetEngineHandle(), kMeshPath, 0, 0, GetEngineInstance(), false))
        {
            pTable->AddAnimationFile(pEngine, kAnimationPath, 0);
            if (CAnimPlayer* pPlayer = pEngine->GetAnimPlayer(); pPlayer && pPlayer->GetRowCount() > 0)
            {
                pPlayer->Reset();
                pPlayer->Play(0, 1.0f, 0, -1, 1.0f);
            }
        }
    // Must come before the broadcast, which is addressed to this interface and sends nothing
    // without one.
    SetVisibleInterface(std::make_unique<CWaterDynamicGeneratorVisibleInterface>(this));
    BroadcastLevel(true);
}

void CWaterDynamicGenerator::BroadcastLevel(bool bJump)
{
    if (!CNetworkInstance::IsHostPeerOrOffline() || !GetVisibleInterface())
        return;
    SSourceLevel level;
    // Only whole units are sent: 2.7 goes out as 2, while the host keeps the fraction in m_fWater.
    level.nLevel = static_cast<int8_t>(m_fWater);
    level.nJump = bJump ? 1 : 0;
    const NetworkRecord::COutgoing out(level);
    // Sent to the interface's network id, not the well's own, because the interface is what
    // handles the level event.
    CNetworkInstance::SendEvent(GetVisibleInterface()->GetNetworkInstanceId(), level.kId, out.List());
}

void CWaterDynamicGenerator::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId != e_EventDraw)
    {
        CFireWaterGenerator::ProcessNetworkEvent(nEventId, pData, nLength);
        return;
    }
    SSourceDrawRequest request;
    if (!NetworkRecord::ReadExact(pData, nLength, request, GetClassName()))
        return;
    if (!CNetworkInstance::IsHostPeerOrOffline())
        return;
    const int16_t nRequester = request.nRequester, nAmount = request.value;
    // Nothing is drawn for a requester that could not receive it.
    const CNetworkInstance* pRequester = FindRequester(nRequester, nEventId);
    if (!pRequester)
        return;
    int16_t nServed = 0;
    // Serves whole units only: with 2.5 held, a request for 5 gets 2 and leaves 0.5. A zero or
    // negative amount takes nothing.
    while (nServed < nAmount && m_fWater >= 1.0f)
    {
        ++nServed;
        m_fWater -= 1.0f;
    }
    // The answer goes out even when nothing was served, so the requester learns that it got 0.
    SSourceDrawAnswer answer;
    answer.nRequester = nRequester;
    answer.value = nServed;
    const NetworkRecord::COutgoing out(answer);
    CNetworkInstance::SendEvent(pRequester->GetNetworkInstanceId(), answer.kId, out.List());
    if (nServed > 0)
        BroadcastLevel(false);
}

void CWaterDynamicGenerator::ChangeAllLevels(float fDelta)
{
    for (CWaterDynamicGenerator* p = s_pWells; p; p = p->m_pNext)
    {
        // Compared in whole units because that is what is announced: 1.9 plus 0.2 crosses to 2 and
        // is sent, a further 0.2 makes 2.3 and is not. This keeps slow changes from sending an
        // event each frame.
        const int32_t nBefore = static_cast<int32_t>(p->m_fWater);
        p->m_fWater = std::clamp(p->m_fWater + fDelta, 0.0f, kFull);
        if (static_cast<int32_t>(p->m_fWater) != nBefore)
            p->BroadcastLevel(false);
    }
}

// ---- fish zones ----

CFishZone::~CFishZone()
{
    // A zone joins the list in Reset, so one destroyed before that has nothing to unlink.
    if (m_bListed)
        levellists::Unlink(s_pFishZones, this, &CFishZone::m_pNext);
}

void CFishZone::Reset()
{
    CInstance_Game::Reset();
    levellists::Join(s_pFishZones, this, &CFishZone::m_pNext, &m_bListed);
}

int32_t CFishZone::GetCount()
{
    return levellists::Count(s_pFishZones, &CFishZone::m_pNext);
}
