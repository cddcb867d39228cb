/*
 * Places and dresses a carcass on reset, then draws its ground decals from the values that reset
 * rolled. Reset settles the position first, because the stains are offset from it, and it keeps
 * the random angle and the stains in members so that they look the same from frame to frame.
 * Drawing goes through one static function pointer shared by the whole class; until SetDecalDrawer
 * has stored one, DrawOverlays skips the decals and just runs its base.
 */
#include "game/levels/objects/hazards/TaintedMeal.h"

#include "engine/foundation/math/Random.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/camera/Polyline.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/instances/MorvaInstanceTable.h"

#include <cmath>

namespace
{
CTaintedMeal::FDrawDecal s_pfnDrawDecal = nullptr; // main thread
constexpr int32_t kStainTextures[] = {0x10012, 0x10013, 0x10014, 0x10015, 0x10009};
// The render value a carcass gives its engine instance: engine semantic 9 (an integer) at 2.
constexpr int32_t kCarcassEngineSemantic = 9;
constexpr int32_t kCarcassEngineSemanticValue = 2;

float RandomBetween(float a, float b)
{
    // Linear between the two ends: for 50 and 90, a random value of 0.25 gives 50 + 0.25 * 40 =
    // 60.
    return a + RandomFloat() * (b - a);
}
} // namespace

void CTaintedMeal::SetDecalDrawer(FDrawDecal pfn)
{
    s_pfnDrawDecal = pfn;
}

void CTaintedMeal::Reset()
{
    CInstance_Game::Reset();
    if (CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable(); pTable && pTable->IsInside(GetEngineHandle()))
        pTable->LoadInstanceAt(GetEngineHandle(), kMeshPath, 0, 0, GetEngineInstance(), false);
    // Without a polyline, or with an empty one, the carcass keeps the position it already has.
    if (m_pPolyline && m_pPolyline->m_nPointCount > 0)
    {
        const SPolylinePoint& point = m_pPolyline->m_pPoints[RandomInt(m_pPolyline->m_nPointCount)];
        m_vPosition = SVec3(point.x, point.y, point.z);
    }
    if (g_pKelvarWorld)
    {
        g_pKelvarWorld->FindGroundHeight(m_vPosition);
        // The query leaves its answer in the shared WorldQueryResult, so it is read right after
        // the call. Without a polygon or instance hit the height stays unchanged.
        if (WorldQueryResult.m_nHitState == e_WorldHit_Polygon || WorldQueryResult.m_nHitState == e_WorldHit_Instance)
            m_vPosition.y = WorldQueryResult.m_fGroundHeight;
    }
    m_nFlags |= kOutOfCellsFlag;
    Relink();

    // Upright, turned about the vertical.
    const float fTurn = RandomFloat() * kTwoPi;
    const float c = std::cos(fTurn), s = std::sin(fTurn);
    // The middle row stays 0, 1, 0, which keeps the model upright; a turn of 0 gives the identity
    // matrix.
    const float aRows[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    for (int k = 0; k < 9; ++k)
        m_mOrientation[k] = aRows[k];

    m_fDecalAngle = RandomFloat() * kTwoPi;
    for (SGroundDecal& stain : m_aStains)
    {
        const float fHeading = RandomFloat() * kTwoPi;
        const float dx = std::cos(fHeading), dz = std::sin(fHeading);
        const float fDistance = RandomFloat() * kStainReach;
        stain = SGroundDecal();
        stain.vPosition[0] = m_vPosition.x + dx * fDistance;
        stain.vPosition[1] = m_vPosition.y;
        stain.vPosition[2] = m_vPosition.z + dz * fDistance;
        stain.vNormal[0] = dx;
        // The normal is not unit length: it points down and leans outward along the heading.
        // Heading 0 at distance 25 puts the stain at x + 25 with normal 1, -1, 0.
        stain.vNormal[1] = -1.0f;
        stain.vNormal[2] = dz;
        stain.nTexture = kStainTextures[RandomInt(5)];
        stain.fSize = RandomBetween(50.0f, 90.0f);
        stain.bFlag = RandomInt(2) == 1;
    }
    if (CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
        pTable && pTable->GetSemanticList(GetEngineHandle()))
        AddSemanticValueToInstance(EngineSemantic(kCarcassEngineSemantic), int32_t(GetEngineHandle()),
                                   &kCarcassEngineSemanticValue);
    SetVisibleInterface(std::make_unique<CInstance_Game_VisibleInterface>(this));
}

void CTaintedMeal::UpdateSkeleton(uint32_t nFlags)
{
    // Cleared before the base sees the flags; the other bits pass through, so 5 becomes 1.
    if (!IsShownByEvents())
        nFlags &= ~4u;
    CInstance_Game::UpdateSkeleton(nFlags);
}

void CTaintedMeal::DrawOverlays()
{
    const float centre[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    if (IsShownByEvents() && s_pfnDrawDecal && ViewTestSphere(centre, kViewRadius, 0) != 0)
    {
        // Built from the current position at each draw, while the stains keep the places Reset
        // gave them.
        SGroundDecal decal;
        for (int k = 0; k < 3; ++k)
            decal.vPosition[k] = centre[k];
        decal.vNormal[0] = 0.0f;
        decal.vNormal[1] = -0.9f;
        decal.vNormal[2] = 0.2f;
        decal.fAngle = m_fDecalAngle;
        decal.nTexture = kDecalTexture;
        decal.fSize = kDecalSize;
        s_pfnDrawDecal(decal);
        for (const SGroundDecal& stain : m_aStains)
            s_pfnDrawDecal(stain);
    }
    CInstance_Game::DrawOverlays();
}
