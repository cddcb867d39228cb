/*
 * Draws the rain as two sets of textured quads, falling streaks and ground splashes, scaled by the
 * weather's rain level. Each frame CFxRain::Prepare reserves draw commands and vertex streams,
 * copies the frame's inputs into the objects, and only then adds the jobs. The jobs run Step,
 * which moves drops or splashes and writes the vertices straight into the reserved streams. A zero
 * count or missing streams tells Step to write nothing, so Prepare has to come first in each
 * frame. Init builds the drops, the wind walkers and the splash field, whose ground grid is probed
 * once in its constructor; Release waits for the jobs before deleting.
 */
#include "game/fx/water/FxRain.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/JobWorker.h"
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/FxShared_local.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/objects/markers/SmallLevelObjects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// [SECTION] walkers and drops
// [SECTION] splash field
// [SECTION] rain

namespace
{
// Published by Init once the object is complete, and taken back by Release before anything is
// deleted.
std::atomic<CFxRain*> s_pRain{nullptr};
std::atomic<CFxRainSplashes*> s_pSplashes{nullptr};

constexpr const char* kRainJobName = "Fx Rain";
constexpr const char* kSplashJobName = "Fx Rain Splash";
constexpr float kHalfCell = 750.0f;
// The speed walker runs from 0 to 500, so the wind blows at 100 to 600 units/s and the streaks
// always lean.
constexpr float kMinWind = 100.0f;     // units/s added to the speed walker
constexpr float kFloorNormalY = 0.70710678f; // sin(pi / 4)
constexpr float kGroundLift = 10.0f;
constexpr float kSectorSide = 2000.0f; // a grid axis shorter than a step spans one sector
constexpr uint32_t kRainAlpha = 0x46;
constexpr float kRainRed = 77.0f, kRainGreen = 99.0f, kRainBlue = 128.0f;
const float kQuadTexCoords[6][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};
const int32_t kQuadCorners[6] = {0, 1, 2, 0, 2, 3};

// Rain level 0-1 (not a number counts as dry) times the capacity, truncated.
int32_t CountFromLevel(float fLevel, int32_t nCapacity)
{
    // Infinity is caught by the same test as not a number, so a broken level gives no rain rather
    // than full rain. A level of 0.5 with a capacity of 1000 gives 500.
    const float f = std::isfinite(fLevel) ? std::clamp(fLevel, 0.0f, 1.0f) : 0.0f;
    return std::clamp(int32_t(f * float(nCapacity)), 0, nCapacity);
}

// Without a weather object the level is 0, which Prepare treats as dry.
float RainLevel()
{
    const CFX_Meteo* pMeteo = CFX_Meteo::Get();
    return pMeteo ? pMeteo->m_fRainLevelReturnValue : 0.0f;
}

// Only the colour channels are scaled and the alpha stays at 0x46, so a fading splash darkens
// towards black instead of turning transparent. A scale of 2 asks for red 154, green 198 and blue
// 256, which is why the channels pass through FxByte before being shifted together.
uint32_t RainColour(float fScale)
{
    return kRainAlpha << 24 | uint32_t(FxByte(kRainRed * fScale)) << 16 | uint32_t(FxByte(kRainGreen * fScale)) << 8 |
           uint32_t(FxByte(kRainBlue * fScale));
}

// The game camera's target: the session camera's focus, else camera slot 0's target point.
void CameraTarget(float* pOut3)
{
    pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
    const CGameSession* pSession = CGameSession::Get();
    if (pSession && pSession->GetCamera())
        pSession->GetCamera()->GetFocusPosition(pOut3);
    else
        CKelvarCamera::GetTargetPoint(0, pOut3);
    // The target feeds the cell origin, the sort points and the splash grid lookup, so a
    // non-finite one is replaced by the world origin here.
    if (!FxFinite3(pOut3))
        pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
}

// The rain effect as a dynamic draw's callback: -1 (nothing drawn) when the effect draws nothing.
int RainPartMaterial(MorvaEngine::SDrawItem* pContext)
{
    const int n = DrawRainPart(pContext);
    return n == 0 ? -1 : n;
}


// The streams are tightly packed: three floats, one colour and two floats per vertex. Quad 2
// starts at vertex 12, so at position float 36 and texture coordinate float 24. nQuad must stay
// below the count the draw was locked for, as nothing is checked here.
void WriteQuad(const SRainQuad& quad, const SDynamicVertexStreams& streams, int32_t nQuad)
{
    const size_t v0 = size_t(nQuad) * 6;
    std::memcpy(streams.m_pPositions + 3 * v0, quad.m_aPositions, sizeof(quad.m_aPositions));
    std::memcpy(streams.m_pColours + v0, quad.m_aColours, sizeof(quad.m_aColours));
    std::memcpy(streams.m_pTexCoords + 2 * v0, quad.m_aTexCoords, sizeof(quad.m_aTexCoords));
}

void RainJob(void* pArgument, SJob*)
{
    CFxRain::Step(static_cast<CFxRain*>(pArgument));
}

void SplashJob(void* pArgument, SJob*)
{
    CFxRainSplashes::Step(static_cast<CFxRainSplashes*>(pArgument));
}

// Without a job manager the work runs inside this call, so everything Step reads has to be set
// before calling.
void AddJobOrRun(JobFunction pfn, void* pArgument, const char* pName)
{
    if (g_pJobManager)
        g_pJobManager->AddJob(pfn, pArgument, 0, -1, pName);
    else
        pfn(pArgument, nullptr);
}
} // namespace

// Expands four corners, given in order round the quad, into triangles 0-1-2 and 0-2-3. Texture
// coordinates go with the corners: corner 0 gets (0,1), 1 gets (1,1), 2 gets (1,0) and 3 gets
// (0,0). Corners passed in another order would twist the quad or its texture.
void MakeRainQuad(const float (*K)[3], uint32_t nColour, SRainQuad* pOut)
{
    for (int32_t v = 0; v < 6; ++v)
    {
        std::memcpy(pOut->m_aPositions[v], K[kQuadCorners[v]], 3 * sizeof(float));
        pOut->m_aColours[v] = nColour;
        pOut->m_aTexCoords[v][0] = kQuadTexCoords[v][0];
        pOut->m_aTexCoords[v][1] = kQuadTexCoords[v][1];
    }
}

// ---- [SECTION] walkers and drops ----

void SRandomWalker::Init(SRandomWalker* p, float fMin, float fMax, float fHold, float fGlideMin, float fGlideMax,
                         bool bAngular)
{
    p->m_fMin = fMin, p->m_fMax = fMax, p->m_fHoldTime = fHold;
    p->m_fGlideMin = fGlideMin, p->m_fGlideMax = fGlideMax;
    p->m_bAngular = bAngular ? 1 : 0;
    p->m_fValue = fMin + RandomFloat() * (fMax - fMin);
    p->m_nState = 0;
    // The first hold starts part way through, so walkers with equal settings don't all change
    // together.
    p->m_fTimer = RandomFloat() * fHold;
    p->m_fGlideDuration = 0.0f;
    p->m_fGlideStart = p->m_fGlideTarget = p->m_fValue;
}

// Alternates between holding a value (state 0) and gliding to a new random one (state 1). At most
// one change of state happens per call and the time left over is dropped, so a long frame only
// delays the walk. A zero, negative or non-finite step leaves the walker as it is.
void SRandomWalker::Update(SRandomWalker* p, float dt)
{
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return;
    p->m_fTimer += dt;
    if (p->m_nState == 0)
    {
        if (p->m_fTimer >= p->m_fHoldTime)
        {
            // The value itself starts to move on the next call; this one only picks the target and
            // the duration.
            p->m_nState = 1;
            p->m_fTimer = 0.0f;
            p->m_fGlideDuration = FxUniform(p->m_fGlideMin, p->m_fGlideMax);
            p->m_fGlideStart = p->m_fValue;
            p->m_fGlideTarget = FxUniform(p->m_fMin, p->m_fMax);
        }
        return;
    }
    // Tested before the division below, so a glide of zero length jumps to its target, and a
    // finished one ends exactly on the target instead of running past it.
    if (p->m_fTimer >= p->m_fGlideDuration || !(p->m_fGlideDuration > 0.0f))
    {
        p->m_fValue = p->m_fGlideTarget;
        p->m_nState = 0;
        p->m_fTimer = 0.0f;
        return;
    }
    // A glide from 100 to 300 over 2 s stands at t = 0.25 after 0.5 s, which gives 150. Angular
    // walkers leave the blend to AngleApproach, since a straight blend of two angles can take the
    // long way round.
    const float t = p->m_fTimer / p->m_fGlideDuration;
    p->m_fValue = p->m_bAngular ? AngleApproach(p->m_fGlideStart, p->m_fGlideTarget, t)
                                : p->m_fGlideStart + (p->m_fGlideTarget - p->m_fGlideStart) * t;
}

// Positions are relative to the cell origin, not the world. The wind vector W carries no fall
// speed of its own; it is subtracted here, as it is in FillDropVertices, and the two must agree
// for a streak to point along its path.
void SRainDrop::Fall(SRainDrop* p, const float* W, float dt)
{
    p->m_vPos[2] += W[2] * dt;
    p->m_vPos[0] += W[0] * dt;
    p->m_vPos[1] += (W[1] - CFxRain::kFallSpeed) * dt;
    if (p->m_vPos[1] < -kHalfCell)
    {
        // The sideways drift is thrown away at each wrap, so the wind can't carry a drop further
        // than one fall from its start. The height keeps its overshoot, which stops drops that
        // wrap in the same frame from lining up at one level.
        p->m_vPos[0] = p->m_vStart[0];
        p->m_vPos[2] = p->m_vStart[2];
        p->m_vPos[1] += CFxRain::kCell;
        if (p->m_vPos[1] < -kHalfCell) // a frame longer than the block's fall
            p->m_vPos[1] = p->m_vStart[1];
    }
}

// ---- [SECTION] splash field ----

CFxRainSplashes::CFxRainSplashes()
{
    m_pGrid = new float[size_t(kGridSide) * kGridSide * 3];
    // Respawn picks from the grid and divides by its extents, so the grid has to be built before
    // the first splash is placed.
    BuildGroundGrid();
    for (SRainSplash& s : m_aSplashes)
    {
        Respawn(&s);
        // Ages are spread over the whole life; otherwise the splashes would all appear and expire
        // in the same frame.
        s.m_fAge = kLife * RandomFloat();
    }
    s_pSplashes.store(this);
}

CFxRainSplashes::~CFxRainSplashes()
{
    // Clears the pointer only if it still names this object, so a field constructed later stays
    // published.
    CFxRainSplashes* pSelf = this;
    s_pSplashes.compare_exchange_strong(pSelf, nullptr);
    delete[] m_pGrid;
}

CFxRainSplashes* CFxRainSplashes::Get()
{
    return s_pSplashes.load();
}

// Lays kGridSide by kGridSide jittered points between the centres of the first and last sectors
// and probes the ground under each. Points are stored row by row, with i along U (world x) and j
// along V (world z). The work is done once per field, so the points don't follow later changes of
// the level.
void CFxRainSplashes::BuildGroundGrid()
{
    CCameraCollision::HideAll(); // the ground probe ignores the camera's invisible walls
    SVec3 C0(-kSectorSide / 2, 0.0f, -kSectorSide / 2), C1 = C0;
    if (g_pGameLevel && g_pGameLevel->GetSide() > 0)
    {
        const int32_t n = g_pGameLevel->GetSide();
        g_pGameLevel->GetSectorCentre(0, 0, &C0);
        g_pGameLevel->GetSectorCentre(n - 1, n - 1, &C1);
    }
    // An axis shorter than one step (one sector, or no level) spans the one sector round its centre.
    auto axis = [](float a, float b, float* pOrigin, float* pExtent) {
        // The sign returned lets the grid run towards lower coordinates when the last sector lies
        // there. With a single sector centred at 5000 the difference is 0, so the axis starts at
        // 4000 and spans 2000. This also keeps the extent above zero, which PickGroundPoint
        // divides by.
        if (std::fabs(b - a) >= float(kGridSide))
        {
            *pOrigin = a;
            *pExtent = std::fabs(b - a);
            return b >= a ? 1.0f : -1.0f;
        }
        *pOrigin = a - kSectorSide / 2;
        *pExtent = kSectorSide;
        return 1.0f;
    };
    m_vU[0] = axis(C0.x, C1.x, &m_vOrigin[0], &m_fExtentU), m_vU[1] = m_vU[2] = 0.0f;
    m_vV[2] = axis(C0.z, C1.z, &m_vOrigin[2], &m_fExtentV), m_vV[0] = m_vV[1] = 0.0f;
    m_vOrigin[1] = C0.y;
    const float sx = m_fExtentU / float(kGridSide), sz = m_fExtentV / float(kGridSide);
    int32_t nFloors = 0;
    for (int32_t i = 0; i < kGridSide; ++i)
        for (int32_t j = 0; j < kGridSide; ++j)
        {
            float* P = m_pGrid + 3 * (i * kGridSide + j);
            // The jitter breaks up the regular pattern without letting neighbours meet: with a
            // step of 100, point 0 lies within 30 of its place and point 1 between 70 and 130, so
            // at least 40 remain between them.
            P[0] = m_vOrigin[0] + float(i) * sx * m_vU[0] + FxUniform(-0.3f * sx, 0.3f * sx);
            // Stays the height of the point if there is no world or the probe finds no floor.
            P[1] = kProbeHeight;
            P[2] = m_vOrigin[2] + float(j) * sz * m_vV[2] + FxUniform(-0.3f * sz, 0.3f * sz);
            if (!g_pKelvarWorld)
                continue;
            // The answer is read from the shared WorldQueryResult, so no other query may come
            // between this call and the reads below.
            g_pKelvarWorld->FindGroundHeight(SVec3(P[0], P[1], P[2]));
            const int32_t nHit = WorldQueryResult.m_nHitState;
            if ((nHit == e_WorldHit_Polygon || nHit == e_WorldHit_Instance) &&
                WorldQueryResult.m_vHitPlane[1] > kFloorNormalY && std::isfinite(WorldQueryResult.m_fGroundHeight))
            {
                P[1] = WorldQueryResult.m_fGroundHeight + kGroundLift;
                ++nFloors;
            }
        }
    LogPrintf("Rain splashes: %d of %d ground points on a floor\n", nFloors, kGridSide * kGridSide);
}

// Picks a random grid point within kReach of the target. The target's offset is projected on U and
// V and turned into grid steps; a target outside the grid is clamped to its nearest edge, so
// splashes then gather along that edge.
void CFxRainSplashes::PickGroundPoint(float* pOut3) const
{
    const float sx = m_fExtentU / float(kGridSide), sz = m_fExtentV / float(kGridSide);
    const float d[3] = {m_vTarget[0] - m_vOrigin[0], m_vTarget[1] - m_vOrigin[1], m_vTarget[2] - m_vOrigin[2]};
    const float fu = (d[0] * m_vU[0] + d[1] * m_vU[1] + d[2] * m_vU[2]) / m_fExtentU * float(kGridSide);
    const float fv = (d[0] * m_vV[0] + d[1] * m_vV[1] + d[2] * m_vV[2]) / m_fExtentV * float(kGridSide);
    // Clamped as floats first: a target far outside the grid must not overflow the integer.
    const int32_t i0 = std::isfinite(fu) ? int32_t(std::clamp(fu, 0.0f, float(kGridSide - 1))) : 0;
    const int32_t j0 = std::isfinite(fv) ? int32_t(std::clamp(fv, 0.0f, float(kGridSide - 1))) : 0;
    // The reach in steps is capped at the grid side before the conversion, so a very small step
    // can't overflow it. With i0 = 2 and gi = 5 the lower bound -3 becomes 0 and the upper bound
    // is 8, one past the last row in reach, or the grid side if that is smaller.
    const int32_t gi = int32_t(std::min(kReach / sx, float(kGridSide)));
    const int32_t gj = int32_t(std::min(kReach / sz, float(kGridSide)));
    const int32_t nRow = RandomRange(std::max(0, i0 - gi), std::min(kGridSide, i0 + gi + 1));
    const int32_t nColumn = RandomRange(std::max(0, j0 - gj), std::min(kGridSide, j0 + gj + 1));
    std::memcpy(pOut3, GetGridPoint(nRow, nColumn), 3 * sizeof(float));
}

// Restarts a splash at age 0 near the target of the latest Prepare. The offset of up to 0.4 of a
// step hides the fact that many splashes share one grid point.
void CFxRainSplashes::Respawn(SRainSplash* s) const
{
    const float sx = m_fExtentU / float(kGridSide), sz = m_fExtentV / float(kGridSide);
    s->m_fSize = 15.0f + 15.0f * RandomFloat();
    s->m_fAge = 0.0f;
    s->m_fAngle = 6.28f * RandomFloat();
    PickGroundPoint(s->m_vPos);
    s->m_vPos[0] += FxUniform(-0.4f * sx, 0.4f * sx);
    s->m_vPos[2] += FxUniform(-0.4f * sz, 0.4f * sz);
}

// Builds a quad centred on the splash, turned by its angle, that grows and darkens with age. At
// size 20 and age 0.25, c is 0.5: the side is 30 and the colour is at half its starting strength.
void CFxRainSplashes::BuildQuad(const SRainSplash& s, float fNight, SRainQuad* pOut)
{
    // The brightness goes from 2.0 at night factor 0 down to 0.6 at night factor 1.
    const float w = 2.0f - 1.4f * fNight;
    const float c = 2.0f * s.m_fAge;
    const float e = s.m_fSize * (1.0f + c);
    Vector3 A;
    DirectionFromAngle(A, s.m_fAngle);
    const float B[3] = {-A.z, 0.0f, A.x};
    const float a[3] = {A.x, A.y, A.z};
    float K[4][3];
    for (int32_t i = 0; i < 3; ++i)
    {
        // Stepping back half a side along both axes puts the centre, not a corner, on the splash's
        // position.
        K[0][i] = s.m_vPos[i] - 0.5f * e * (a[i] + B[i]);
        K[1][i] = K[0][i] + e * a[i];
        K[2][i] = K[0][i] + e * (a[i] + B[i]);
        K[3][i] = K[0][i] + e * B[i];
    }
    MakeRainQuad(K, RainColour(w * (1.0f - c)), pOut);
}

// Reserves the splashes' command and streams for this frame. The count is set only after the lock
// succeeds, so each earlier return leaves it at 0 and the caller adds no job.
void CFxRainSplashes::Prepare(CFxRainSplashes* p, float fRainLevel, const float* T, const float* F)
{
    p->m_pCommand = nullptr;
    p->m_Streams = SDynamicVertexStreams();
    p->m_nCount = 0;
    const int32_t nCount = CountFromLevel(fRainLevel, kSplashes);
    if (nCount < 1)
        return;
    // Kept for the job, whose Respawn calls pick ground points round it.
    std::memcpy(p->m_vTarget, T, sizeof(p->m_vTarget));
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, kDrawLayer) : nullptr;
    if (!pCommand)
        return; // no vertex space this frame: the job fills nothing
    // The sort point lies kSortDistance from the target along the third row of the camera matrix,
    // as one depth has to stand for the whole batch.
    pCommand->m_fX = T[0] + F[0] * CFxRain::kSortDistance;
    pCommand->m_fY = T[1] + F[1] * CFxRain::kSortDistance;
    pCommand->m_fZ = T[2] + F[2] * CFxRain::kSortDistance;
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = 0;
    pDraw->m_nVertexCount = nCount * 6;
    static const DrawCallback s_pfnPlain = FindMaterialLibraryEntry("PositionColorTex", nullptr);
    pDraw->m_pfnCallback = s_pfnPlain;
    const int32_t nTexture = ResourceTextureHandle(kTexture);
    const float fTransparency = 2.0f;
    pDraw->AddValue(GameSemantic(e_GameDiffuseMap), &nTexture);
    pDraw->AddValue(EngineSemantic(e_EngineTransparencyType), &fTransparency);
    p->m_pCommand = pCommand;
    if (!DynamicGeometry::LockPositionColorTex(pDraw, p->m_Streams))
        return;
    p->m_nCount = nCount;
    // Read here so that the job works with the values of the frame it was prepared for.
    p->m_fDt = FxDt();
    p->m_fNight = CDayNightCycle::GetNightFactorInside(CDayNightCycle::Get(), 1.0f);
}

// Ages only the splashes that are drawn. Those beyond the count stand still and carry on from
// their old age when the rain grows heavier.
void CFxRainSplashes::Step(CFxRainSplashes* p)
{
    if (p->m_nCount < 1 || !p->m_Streams.m_pPositions)
        return;
    SRainQuad quad;
    for (int32_t n = 0; n < p->m_nCount; ++n)
    {
        SRainSplash& s = p->m_aSplashes[n];
        s.m_fAge += p->m_fDt;
        if (s.m_fAge >= kLife)
        {
            // Respawn sets the age to 0, so the old one is saved first.
            const float fOld = s.m_fAge;
            p->Respawn(&s);
            s.m_fAge = std::fmod(fOld, kLife); // a long frame keeps the age inside the life
        }
        BuildQuad(s, p->m_fNight, &quad);
        WriteQuad(quad, p->m_Streams, n);
    }
}

// ---- [SECTION] rain ----

CFxRain* CFxRain::Init()
{
    // Any earlier rain is torn down first, so calling Init again leaves a single instance.
    Release();
    CFxRain* p = new CFxRain();
    for (SRainDrop& d : p->m_aDrops)
    {
        for (float& f : d.m_vStart)
            f = CFxRain::kCell * RandomFloat() - kHalfCell;
        std::memcpy(d.m_vPos, d.m_vStart, sizeof(d.m_vPos));
    }
    p->m_bActive = 1;
    p->m_bSplash = 1;
    SRandomWalker::Init(&p->m_WindSpeed, 0.0f, 500.0f, 0.7f, 0.5f, 2.0f, false);
    SRandomWalker::Init(&p->m_WindDirection, 0.0f, 6.28f, 3.0f, 2.0f, 5.0f, true);
    p->m_pSplashes = new CFxRainSplashes();
    // Stored last, so Get returns either null or a rain whose drops, walkers and splash field are
    // ready.
    s_pRain.store(p);
    return p;
}

void CFxRain::Release()
{
    // The exchange hides the rain from Get before the wait, and makes a second Release find null
    // and return.
    CFxRain* p = s_pRain.exchange(nullptr);
    if (!p)
        return;
    // Jobs hold plain pointers to the rain and its splash field, so both must outlive them.
    if (g_pJobManager)
        g_pJobManager->WaitAll(); // no job of the rain may still run
    delete p->m_pSplashes;
    delete p;
}

CFxRain* CFxRain::Get()
{
    return s_pRain.load();
}

// Gives the origin the drops are drawn round. It moves in whole cells in x and z, so the rain
// stays fixed in the world instead of sliding along with the camera; the height follows the target
// directly. A target 1.7 cells along x gives 1 cell, and -1.7 gives -1.
void CFxRain::SnapCellOrigin(const float* T, float* pOut3)
{
    // Truncated toward zero, as the block's cells have always been laid out.
    pOut3[0] = std::trunc(T[0] / kCell) * kCell;
    pOut3[1] = T[1];
    pOut3[2] = std::trunc(T[2] / kCell) * kCell;
}

// The scale runs from 0.3 at night factor 0 to 0.1 at night factor 1, well below that of a fresh
// splash.
uint32_t CFxRain::StreakColour(float fNight)
{
    return RainColour(0.3f - 0.2f * fNight);
}

// Must run once per frame: from Prepare when it is dry, otherwise from Step, because each call
// moves both walkers on by dt.
void CFxRain::UpdateWind(float dt)
{
    SRandomWalker::Update(&m_WindDirection, dt);
    SRandomWalker::Update(&m_WindSpeed, dt);
    Vector3 D;
    DirectionFromAngle(D, m_WindDirection.m_fValue);
    const float fSpeed = m_WindSpeed.m_fValue + kMinWind;
    m_vWind[0] = D.x * fSpeed;
    m_vWind[1] = 0.0f;
    m_vWind[2] = D.z * fSpeed;
}

// Sets up one frame of rain: the main cell's command and streams, its eight neighbours, the
// splashes, then the jobs. It fills fields the jobs read, so the previous frame's jobs must have
// finished before it is called.
void CFxRain::Prepare(CFxRain* p)
{
    if (!p)
        return;
    // Last frame's commands and streams are dropped before any return, so nothing can write to
    // them again.
    p->m_pCommand = nullptr;
    for (DrawCommand*& c : p->m_apNeighbours)
        c = nullptr;
    p->m_Streams = SDynamicVertexStreams();
    p->m_nDropCount = 0;
    if (CFxRainSplashes* pSplashes = p->m_pSplashes)
    {
        pSplashes->m_pCommand = nullptr;
        pSplashes->m_Streams = SDynamicVertexStreams();
        pSplashes->m_nCount = 0;
    }
    // Either flag at zero stops streaks, splashes and wind alike.
    if (!p->m_bActive || !p->m_bSplash)
        return;
    const float fLevel = RainLevel();
    const int32_t nDrops = CountFromLevel(fLevel, kDrops);
    if (nDrops < 1)
    {
        p->UpdateWind(FxDt()); // dry: only the wind moves
        return;
    }
    float T[3];
    CameraTarget(T);
    SnapCellOrigin(T, p->m_vCellOrigin);
    float aCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, aCamera);
    const float* F = aCamera + 6;
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, kDrawLayer) : nullptr;
    if (!pCommand)
        return; // nothing of the rain this frame; the jobs are not added
    const float* O = p->m_vCellOrigin;
    pCommand->m_fX = O[0] + F[0] * kSortDistance;
    pCommand->m_fY = O[1] + F[1] * kSortDistance;
    pCommand->m_fZ = O[2] + F[2] * kSortDistance;
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = 0;
    // The lock below is handed only the draw, so the vertex count has to be in place by then.
    pDraw->m_nVertexCount = nDrops * 6;
    pDraw->m_pfnCallback = &RainPartMaterial;
    const int32_t nTexture = ResourceTextureHandle(kTexture);
    // The vertices stay relative to the cell and this translation puts them in the world, which is
    // what lets nine draws share one set of vertices.
    const float aTranslation[4] = {O[0], O[1], O[2], 0.0f};
    pDraw->AddValue(GameSemantic(e_GameDiffuseMap), &nTexture);
    pDraw->AddValue(GameSemantic(kTranslationSemantic), aTranslation);
    if (!DynamicGeometry::LockPositionColorTex(pDraw, p->m_Streams))
        return; // refused streams: the command draws nothing and no job fills it
    p->m_pCommand = pCommand;
    std::memcpy(p->m_vCameraRight, aCamera, sizeof(p->m_vCameraRight));
    // The neighbour cells draw the same vertices moved by one cell; their translations are known now, so
    // they are written here rather than by the job.
    static const int32_t kOffsets[kNeighbours][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                                     {0, 1},   {1, -1},  {1, 0},  {1, 1}};
    // Has to follow the lock, since it copies the stream pointers and offsets the lock filled in.
    // The first entry, (-1,-1), draws the block one cell lower in both x and z. All copies take
    // the main cell's sort point.
    for (int32_t k = 0; k < kNeighbours; ++k)
    {
        DrawCommand* pNeighbour = pLists->NewCommand(1, e_DrawLayers, kDrawLayer);
        if (!pNeighbour)
            continue; // skipped this frame
        pNeighbour->m_fX = pCommand->m_fX, pNeighbour->m_fY = pCommand->m_fY, pNeighbour->m_fZ = pCommand->m_fZ;
        auto* pCopy = static_cast<DynamicDraw*>(pNeighbour->m_pPayload);
        pCopy->m_nPrimitiveType = pDraw->m_nPrimitiveType;
        pCopy->m_nVertexCount = pDraw->m_nVertexCount;
        pCopy->m_pfnCallback = pDraw->m_pfnCallback;
        std::memcpy(pCopy->m_apStreams, pDraw->m_apStreams, sizeof(pCopy->m_apStreams));
        std::memcpy(pCopy->m_aOffsets, pDraw->m_aOffsets, sizeof(pCopy->m_aOffsets));
        pCopy->m_nTexWidth9 = pDraw->m_nTexWidth9;
        pCopy->m_nTexWidth10 = pDraw->m_nTexWidth10;
        const float aMoved[4] = {O[0] + kCell * float(kOffsets[k][0]), O[1], O[2] + kCell * float(kOffsets[k][1]), 0.0f};
        pCopy->AddValue(GameSemantic(e_GameDiffuseMap), &nTexture);
        pCopy->AddValue(GameSemantic(kTranslationSemantic), aMoved);
        p->m_apNeighbours[k] = pNeighbour;
    }
    p->m_nDropCount = nDrops;
    p->m_fDt = FxDt();
    p->m_fNight = CDayNightCycle::GetNightFactorInside(CDayNightCycle::Get(), 1.0f);
    CFxRainSplashes* pSplashes = p->m_pSplashes;
    // The splashes get the target itself rather than the snapped origin, since their positions are
    // in world space.
    if (pSplashes)
        CFxRainSplashes::Prepare(pSplashes, fLevel, T, F);
    if (pSplashes && pSplashes->m_nCount > 0)
        AddJobOrRun(&SplashJob, pSplashes, kSplashJobName);
    // Added last, as the job may start at once and reads the streams, count, time step and camera
    // axis set above.
    AddJobOrRun(&RainJob, p, kRainJobName);
}

// Moves all the drops, not just those drawn, so drops that join when the level rises are already
// spread through the block.
void CFxRain::Step(CFxRain* p)
{
    p->UpdateWind(p->m_fDt);
    if (p->m_nDropCount < 1 || !p->m_Streams.m_pPositions)
        return;
    for (SRainDrop& d : p->m_aDrops)
        SRainDrop::Fall(&d, p->m_vWind, p->m_fDt);
    p->FillDropVertices();
}

// Builds a streak centred on the drop. With D pointing straight down and a length of 100, a drop
// at height 0 runs from 50 down to -50. R is half the width, so the two long edges lie 2R apart.
void CFxRain::BuildStreak(const SRainDrop& drop, const float* D, const float* R, uint32_t nColour, SRainQuad* pOut)
{
    float K[4][3];
    for (int32_t i = 0; i < 3; ++i)
    {
        const float S = drop.m_vPos[i] - 0.5f * kStreakLength * D[i];
        const float E = S + kStreakLength * D[i];
        K[0][i] = S + R[i];
        K[1][i] = S - R[i];
        K[2][i] = E - R[i];
        K[3][i] = E + R[i];
    }
    MakeRainQuad(K, nColour, pOut);
}

// Direction, width and colour are the same for each drop, so they are worked out once before the
// loop. The width follows the camera's right axis, which turns the streaks' broad side to the
// view.
void CFxRain::FillDropVertices()
{
    float D[3] = {m_vWind[0], m_vWind[1] - kFallSpeed, m_vWind[2]};
    FxNormalise3(D);
    const float R[3] = {m_vCameraRight[0] * kStreakHalfWidth, m_vCameraRight[1] * kStreakHalfWidth,
                        m_vCameraRight[2] * kStreakHalfWidth};
    const uint32_t nColour = StreakColour(m_fNight);
    SRainQuad quad;
    for (int32_t n = 0; n < m_nDropCount; ++n)
    {
        BuildStreak(m_aDrops[n], D, R, nColour, &quad);
        WriteQuad(quad, m_Streams, n);
    }
}
