// The player's screen-border walls: the wall instance, its creation with the player, its disabling after
// every sweep, and its placement at the edges of the shared camera's view.
#include "game/player/character/PersoBorderWalls.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/frame/handoff/LevelRenderList.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/player/character/Personnage.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Where the walls stand: the edges of the 640 x 480 virtual screen (the top edge 10 below the border).
constexpr float kLeftX = 0.0f;
constexpr float kRightX = CameraMath::kVirtualScreenW;
constexpr float kTopY = 10.0f;
constexpr float kBottomY = CameraMath::kVirtualScreenH;
// The two depths whose points give the line under a screen point.
constexpr float kNearDepth = 5.0f;
constexpr float kFarDepth = 50.0f;
// How far a wall's centre goes beyond its edge: half the scaled box, so that its inner face is the edge.
constexpr float kOutward = 300.0f;
constexpr float kWallScale = 6.0f;
// The wall is linked into the world at a point this much above its centre.
constexpr float kLinkLift = 400.0f;
constexpr float kTiny = 1e-6f;

SVec3 Horizontal(const float* p)
{
    const SVec3 v(p[0], 0.0f, p[2]);
    const float fLength = std::sqrt(Dot(v, v));
    return fLength > kTiny ? v * (1.0f / fLength) : SVec3();
}

SVec3 Unproject(float x, float y, float fDepth)
{
    float a[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::UnprojectFromScreen(0, x, y, a, fDepth);
    return SVec3(a[0], a[1], a[2]);
}

// The point at height fHeight of the line under the screen point; false when the line never reaches that
// height in front of the camera (a level line, or one that meets it behind the camera).
bool PointAtHeight(float x, float y, float fHeight, SVec3* pOut)
{
    const SVec3 a = Unproject(x, y, kNearDepth), b = Unproject(x, y, kFarDepth);
    const float fRise = b.y - a.y;
    if (!(std::fabs(fRise) > kTiny))
        return false;
    const SVec3 p = a + (b - a) * ((fHeight - a.y) / fRise);
    const float aPoint[3] = {p.x, p.y, p.z};
    if (!(CKelvarCamera::GetDepthInFront(0, aPoint) > 0.0f) || !std::isfinite(p.x) || !std::isfinite(p.z))
        return false;
    *pOut = p;
    return true;
}

// The outward direction of the edge at (x, y) against the opposite edge at (ox, oy): the axis, turned so
// that it points from the opposite edge's side towards this one's (the projection conventions differ in
// which way the camera's side vector runs on the screen). The axis itself when the two do not differ
// along it.
SVec3 Outward(const SVec3& vAxis, float x, float y, float ox, float oy)
{
    const float fAlong = Dot(Unproject(x, y, kFarDepth) - Unproject(ox, oy, kFarDepth), vAxis);
    return fAlong < 0.0f ? vAxis * -1.0f : vAxis;
}
} // namespace

// ---- the wall instance ----

CMorvaInstanceBorderCollision::CMorvaInstanceBorderCollision()
{
    // The box's vertices follow bone 0: the wall's own placement stands in for it.
    m_pSkinMatrices = m_aPlacement;
    m_nMatrixCount = 1;
}

CMorvaInstanceBorderCollision::~CMorvaInstanceBorderCollision()
{
    if (g_pKelvarWorld)
    {
        g_pKelvarWorld->RemoveMobileInstance(this);
        if (m_nId >= 0 && g_pKelvarWorld->GetInstance(m_nId) == this)
            g_pKelvarWorld->ReleaseInstance(this);
    }
    if (CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable())
        pTable->Forget(this);
    if (CLevelRenderList* pList = CLevelRenderList::Get())
        pList->Remove(this);
    m_pSkinMatrices = nullptr;
    m_nMatrixCount = 0;
}

void CMorvaInstanceBorderCollision::SetDisabled(bool bDisabled)
{
    if (bDisabled)
        m_nFlags |= kDisabledFlag;
    else
        m_nFlags &= ~kDisabledFlag;
}

void CMorvaInstanceBorderCollision::Place(const float* pAxes9, float fScale, const SVec3& vPosition, float fLinkLift)
{
    std::memcpy(m_aOrientation, pAxes9, sizeof(m_aOrientation));
    for (float& f : m_aScale)
        f = fScale;
    m_vPosition = vPosition;
    m_aPosition[0] = vPosition.x;
    m_aPosition[1] = vPosition.y;
    m_aPosition[2] = vPosition.z;
    GetWorldMatrix(m_aPlacement);
    m_pSkinMatrices = m_aPlacement;
    m_nMatrixCount = 1;
    // The bounds the queries test before the collision itself, and a new render item for this placement.
    m_vBoundsCentre = vPosition;
    m_fBoundsRadius = (m_nMesh >= 0 ? MeshGetBoundsRadius(m_nMesh) * std::fabs(fScale) : 0.0f) + m_fBoundsMargin;
    m_nBuildFrame = -1;
    const SVec3 vLink = vPosition + SVec3(0.0f, fLinkLift, 0.0f);
    Relink(&vLink);
}

// ---- the player's wall set ----

void CPersonnage::CreateBorderWalls(CPersoBorderWalls& walls, CPersonnage* pPlayer)
{
    walls.m_pPlayer = pPlayer;
    for (int32_t i = 0; i < CPersoBorderWalls::kWalls; ++i)
    {
        if (walls.m_apWalls[i])
            continue;
        auto* pWall = new (std::nothrow) CMorvaInstanceBorderCollision();
        if (!pWall)
        {
            LogPrintf("CPersonnage: border wall %d could not be created\n", i);
            continue;
        }
        walls.m_apWalls[i].reset(pWall);
        pWall->Init();
        // In a level the wall joins the world and the level's instance table, holding the collision box at
        // its own handle; a player made outside a level has walls without a box.
        CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
        if (g_pKelvarWorld)
        {
            g_pKelvarWorld->AddInstance(pWall);
            if (pTable && pWall->m_nId >= 0)
                pTable->LoadInstanceAt(static_cast<uint32_t>(pWall->m_nId), CMorvaInstanceBorderCollision::kMeshPath,
                                       -1, -1, pWall, true);
        }
        pWall->CKelvarInstance::Init();
        pWall->SetDisabled(true);
        pWall->m_fBoundsMargin = CMorvaInstanceBorderCollision::kBoundsMargin;
        // A player made after the level's load joins the queries' mobile instances here; the load gathers
        // the others from the instance table.
        if (g_pKelvarWorld && pWall->m_nMesh >= 0)
            g_pKelvarWorld->AddMobileInstance(pWall, true);
    }
}

void CPersonnage::DisableBorderWalls(CPersoBorderWalls& walls)
{
    for (const auto& pWall : walls.m_apWalls)
        if (pWall)
            pWall->SetDisabled(true);
}

void CPersonnage::PlaceBorderWalls()
{
    if (!m_pBorderWalls)
        return;
    // Not while the debug camera has the shared view, nor for a player behind the camera or off the screen.
    bool bDebugCamera = false;
    CKelvarCamera::IsCurrent(0, &bDebugCamera);
    const float aPlayer[3] = {m_vLogical.x, m_vLogical.y, m_vLogical.z};
    if (bDebugCamera || !(CKelvarCamera::GetDepthInFront(0, aPlayer) > 0.0f))
        return;
    float aScreen[2] = {-1.0f, -1.0f};
    CKelvarCamera::ProjectToScreen(0, aPlayer, aScreen);
    const float sx = aScreen[0], sy = aScreen[1];
    if (!(sx >= 0.0f && sx <= CameraMath::kVirtualScreenW && sy >= 0.0f && sy <= CameraMath::kVirtualScreenH))
        return;
    // The camera's horizontal axes: the side and the forward (its up for a camera looking straight down).
    float aCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, aCamera);
    const SVec3 vSide = Horizontal(aCamera);
    SVec3 vForward = Horizontal(aCamera + 6);
    if (Dot(vForward, vForward) == 0.0f)
        vForward = Horizontal(aCamera + 3);
    if (Dot(vSide, vSide) == 0.0f || Dot(vForward, vForward) == 0.0f)
        return;
    // Every wall faces the camera's horizontal forward, upright.
    const SVec3 vRight(vForward.z, 0.0f, -vForward.x);
    const float aAxes[9] = {vRight.x, vRight.y, vRight.z, 0.0f, 1.0f, 0.0f, vForward.x, vForward.y, vForward.z};
    const struct
    {
        float x, y;   // the edge's screen point
        float ox, oy; // the opposite edge's
        const SVec3& vAxis;
    } edges[CPersoBorderWalls::kWalls] = {
        {kLeftX, sy, kRightX, sy, vSide},
        {kRightX, sy, kLeftX, sy, vSide},
        {sx, kTopY, sx, kBottomY, vForward},
        {sx, kBottomY, sx, kTopY, vForward},
    };
    for (int32_t i = 0; i < CPersoBorderWalls::kWalls; ++i)
    {
        CMorvaInstanceBorderCollision* pWall = m_pBorderWalls->GetWall(i);
        SVec3 vEdge;
        if (!pWall || !PointAtHeight(edges[i].x, edges[i].y, m_vLogical.y, &vEdge))
            continue;
        const SVec3 vCentre = vEdge + Outward(edges[i].vAxis, edges[i].x, edges[i].y, edges[i].ox, edges[i].oy) * kOutward;
        pWall->Place(aAxes, kWallScale, vCentre, kLinkLift);
        pWall->m_nFlags |= e_InstanceFlag_Dynamic;
        pWall->SetDisabled(false);
    }
}
