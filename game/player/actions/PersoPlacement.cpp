// Camp building placement: the ghost the player moves and turns in front of him, the validity of a spot
// (a full navigation path to it, no character or blocking building inside the building's boxes, nothing
// of the world inside them, and a floor close under their bottom corners), and the requests the host
// checks again before it creates the building from its pool.
#include "game/player/actions/PersoPlacement.h"

#include "engine/foundation/math/Finite.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldCollision.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/services/CampManager.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/config/GameConfig.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/RaidLoader.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/SpeedRamp.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkRights.h"
#include "game/player/actions/PersoTutorials.h"
#include "game/camp/services/CampEventRecords.h"

#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDropHeight = 10000.0f;
constexpr float kSpotLift = 50.0f;          // the spot stands this far above the floor
constexpr float kGhostLift = 25.0f;
constexpr float kHostLift = 10.0f;
constexpr float kPathExtents[3] = {40.0f, 150.0f, 40.0f};
constexpr int32_t kMaxPathPolys = 1024;
constexpr float kCharacterRadiusFactor = 1.25f;
// Enlarges the largest half extent of both boxes in OverlapsBuilding's distance test.
constexpr float kBlockingFactor = 1.4f;
constexpr int32_t kMaxCampBuildings = 2048;
constexpr float kBottomCornerTolerance = 1.0f;
constexpr float kMaxFloorGap = 70.0f;
constexpr float kMaxFloorStep = 50.0f;
constexpr float kHalfExtentScale = 100.0f;
constexpr float kGhostStart = 600.0f;
constexpr float kGhostSpeed = 600.0f;       // units per second
constexpr float kGhostReach = 1000.0f;
constexpr float kLightAbove = 500.0f;
constexpr float kTurnDeadZone = 0.3f;
constexpr float kPendingTimeout = 0.3f;
constexpr float kWarningInterval = 3.0f;
constexpr float kCameraBlend = 0.5f;
constexpr float kCameraAngle = 0.95f;
constexpr int32_t kPlacedTutorial = 14;
constexpr uint16_t kEventSound = 5;
constexpr int32_t kPlacedSound = 258;
constexpr int32_t kNotificationIcon = 3;
constexpr uint32_t kNoRightText = 0x01023815;
constexpr uint32_t kRefusedText = 0x010235F8;
constexpr float kTintInvalid[3] = {0.5f, 0.0f, 0.0f};
constexpr float kTintValid[3] = {0.0f, 0.5f, 0.0f};
constexpr float kTintDone[3] = {1.0f, 1.0f, 1.0f};

// The point turned by the yaw about the vertical axis.
SVec3 Turn(const SVec3& v, float c, float s)
{
    // At a quarter turn, c = 0 and s = 1, (1,0,0) becomes (0,0,-1) and (0,0,1) becomes (1,0,0).
    // Height does not change.
    return SVec3(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

// The floor under the point, dropped from far above; false without one.
bool FloorUnder(const SVec3& vPoint, float fFrom, float* pHeight)
{
    if (!g_pKelvarWorld)
        return false;
    // fFrom lifts the start of the search: spots use 10000 and so search from far above, box
    // corners use 0 and search from the corner itself.
    g_pKelvarWorld->FindGroundHeight(SVec3(vPoint.x, vPoint.y + fFrom, vPoint.z));
    const SWorldQueryResult& r = WorldQueryResult;
    // Hit states below the polygon state count as no floor, and pHeight is then left unwritten.
    if (r.m_nHitState < e_WorldHit_Polygon)
        return false;
    *pHeight = r.m_fGroundHeight;
    return true;
}

// A path found in full on the level's navigation from one point to the other.
bool FullPath(const SVec3& vFrom, const SVec3& vTo)
{
    // Without a level, a block grid or a navigation query no path can be shown to exist, so the
    // answer is false and the spot is refused.
    CBlockGrid* pGrid = g_pGameLevel ? g_pGameLevel->GetBlockGrid() : nullptr;
    dtNavMeshQuery* pQuery = pGrid ? pGrid->GetNavMeshManager().GetQuery() : nullptr;
    if (!pQuery)
        return false;
    dtQueryFilter filter;
    SetQueryFilterNpcCosts(filter);
    dtPolyRef nStart = 0, nEnd = 0;
    float afStart[3], afEnd[3];
    // findNearestPoly can succeed and still give reference 0 when no polygon lies within the
    // extents, so both references are tested too. The extents reach 150 up and down, enough for a
    // spot lifted 50 above its floor.
    if (dtStatusFailed(pQuery->findNearestPoly(&vFrom.x, kPathExtents, &filter, &nStart, afStart)) ||
        dtStatusFailed(pQuery->findNearestPoly(&vTo.x, kPathExtents, &filter, &nEnd, afEnd)) || !nStart || !nEnd)
        return false;
    dtPolyRef anPath[kMaxPathPolys];
    int32_t nPath = 0;
    const dtStatus status = pQuery->findPath(nStart, nEnd, afStart, afEnd, &filter, anPath, &nPath, kMaxPathPolys);
    // findPath also succeeds with a path that only comes near the goal. The partial flag and the
    // comparison of the last polygon with the goal's polygon rule that out, and also a path cut
    // off by the 1024 limit.
    return dtStatusSucceed(status) && !dtStatusDetail(status, DT_PARTIAL_RESULT) && nPath > 0 &&
           anPath[nPath - 1] == nEnd;
}

// Whether the box's bottom rests on a floor: its bottom corners (within a unit of the lowest) at most 70
// above the floor, and no more than 50 apart in their gaps.
bool FloorUnderBoxHolds(const SPlacementBox& box)
{
    // Corners are relative to the box's centre, which is enough to compare their heights; the
    // centre is added later for the floor search.
    float fLowest = box.shape.avCorners[0].y;
    for (const SVec3& c : box.shape.avCorners)
        fLowest = std::min(fLowest, c.y);
    float fMinGap = 0.0f, fMaxGap = 0.0f;
    int32_t nCorners = 0;
    for (const SVec3& c : box.shape.avCorners)
    {
        // A level box has four corners at the lowest height, a box tilted onto one edge has two;
        // at most four are measured.
        if (c.y > fLowest + kBottomCornerTolerance || nCorners == 4)
            continue;
        const SVec3 vCorner = c + box.shape.vCentre;
        float fFloor = 0.0f;
        // One bottom corner without any floor under it fails the whole box.
        if (!FloorUnder(vCorner, 0.0f, &fFloor))
            return false;
        const float fGap = vCorner.y - fFloor;
        fMinGap = nCorners == 0 ? fGap : std::min(fMinGap, fGap);
        fMaxGap = nCorners == 0 ? fGap : std::max(fMaxGap, fGap);
        ++nCorners;
    }
    // Gaps of 50 all round pass. Gaps of 40 and 80 fail the limit of 70, and gaps of 10 and 65
    // fail because they lie 55 apart.
    return nCorners > 0 && fMaxGap <= kMaxFloorGap && fMaxGap - fMinGap <= kMaxFloorStep;
}

// Whether a character's cylinder may touch the box: their bounding spheres meet.
bool SpheresMeet(const SVec3& vBox, float fBoxRadius, const SVec3& vCentre, float fRadius)
{
    // A cheap test made before the exact one; comparing squares saves a square root.
    const SVec3 d = vBox - vCentre;
    const float fReach = fBoxRadius + fRadius;
    return Dot(d, d) <= fReach * fReach;
}

// Whether any box node of the other building overlaps the box, testing only the nodes whose centres
// come closer than the summed enlarged extents.
bool OverlapsBuilding(const SPlacementBox& box, const CCampManager::SBuilding& other)
{
    const SBuildingRecord* pOther = FindBuildingById(other.nBuildingId);
    // Unknown buildings, buildings whose record has no box collision and buildings that are not
    // loaded do not block.
    if (!pOther || !pOther->bCollisionsWithBox || !other.bLoaded)
        return false;
    const CpuMeshHandle hMesh = GetBuildingCpuMesh(*pOther, 0);
    const int32_t nNodes = int32_t(CpuMeshGetNodeCount(hMesh));
    for (int32_t n = 0; n < nNodes; ++n)
    {
        SPlacementBox node;
        if (!GetPlacedBoxNode(hMesh, n, other.vPosition, other.fYaw, &node))
            continue;
        const SVec3 d = node.shape.vCentre - box.shape.vCentre;
        // With largest halves of 100 and 50 the reach is 140 + 70 = 210; nodes whose centres are
        // that far apart or farther skip the exact test.
        const float fReach = kBlockingFactor * box.fLargestHalf + kBlockingFactor * node.fLargestHalf;
        if (Dot(d, d) >= fReach * fReach)
            continue;
        if (GJKIntersect(box.shape, node.shape))
            return true;
    }
    return false;
}

} // namespace

// ---- records ----

SBuildingRequest::SBuildingRequest()
{
    NetworkRecord::Bind(m_PackList, *this);
}

// Fields are read in the same order in which Write puts them. A change to one must be made in the
// other, or the values shift into the wrong fields.
void SBuildingRequest::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, bRefused);
    Get(in, nC);
    Get(in, nCount);
    Get(in, nB);
    Get(in, nA);
    Get(in, nBuildingId);
}

void SBuildingRequest::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, bRefused);
    Put(out, nC);
    Put(out, nCount);
    Put(out, nB);
    Put(out, nA);
    Put(out, nBuildingId);
}

SBuildingPlacement::SBuildingPlacement()
{
    NetworkRecord::Bind(m_PackList, *this);
}

// Must follow the field order of this record's Write, which differs from that of SBuildingRequest.
void SBuildingPlacement::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, nC);
    Get(in, nB);
    Get(in, nA);
    Get(in, fYaw);
    Get(in, afPosition);
    Get(in, nEntityType);
    Get(in, nBuildingId);
    Get(in, nRequester);
}

void SBuildingPlacement::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, nC);
    Put(out, nB);
    Put(out, nA);
    Put(out, fYaw);
    Put(out, afPosition);
    Put(out, nEntityType);
    Put(out, nBuildingId);
    Put(out, nRequester);
}

// ---- box nodes ----

bool GetPlacedBoxNode(CpuMeshHandle hMesh, int32_t nNode, const SVec3& vPosition, float fYaw, SPlacementBox* pOut)
{
    // Nodes of other kinds return false and leave pOut unwritten; callers skip them.
    if (!(CpuMeshGetNodeFlags(hMesh, nNode) & e_CpuNodeBox))
        return false;
    float afTransform[12];
    CpuMeshGetNodeTransform(afTransform, hMesh, nNode);
    float afParams[4];
    CpuMeshGetNodeShapeParams(afParams, hMesh, nNode);
    const float c = std::cos(fYaw), s = std::sin(fYaw);
    // The transform's columns are the axes X, Y, Z and the offset.
    const SVec3 vOffset(afTransform[3], afTransform[7], afTransform[11]);
    for (int32_t nAxis = 0; nAxis < 3; ++nAxis)
    {
        // Each column of the transform is one axis of the node. It is turned by the building's yaw
        // and stored as three floats in a row, so axis 1 takes elements 3 to 5.
        const SVec3 vAxis = Turn(SVec3(afTransform[nAxis], afTransform[4 + nAxis], afTransform[8 + nAxis]), c, s);
        pOut->afRotation[3 * nAxis] = vAxis.x;
        pOut->afRotation[3 * nAxis + 1] = vAxis.y;
        pOut->afRotation[3 * nAxis + 2] = vAxis.z;
    }
    // Half extents in the mesh are scaled by 100: a parameter of 0.5 becomes 50 units.
    pOut->vHalf = SVec3(afParams[0], afParams[1], afParams[2]) * kHalfExtentScale;
    pOut->fLargestHalf = std::max(pOut->vHalf.x, std::max(pOut->vHalf.y, pOut->vHalf.z));
    // The node's offset turns with the building before the position is added, so a box off the
    // building's centre swings round it as the yaw changes.
    pOut->shape = SGJKBox(vPosition + Turn(vOffset, c, s), pOut->afRotation, pOut->vHalf);
    return true;
}

// Entry 0 is the building's own mesh and the one used for the overlap tests. A missing pair,
// instance or mesh gives -1.
CpuMeshHandle GetBuildingCpuMesh(const SBuildingRecord& building, int32_t nEntry)
{
    const SMeshPair* pPair = building.GetMeshPair(nEntry);
    const CMorvaInstance* pInstance = pPair ? pPair->display.pInstance : nullptr;
    return pInstance && pInstance->m_nMesh >= 0 ? MeshGetCpuMesh(pInstance->m_nMesh) : -1;
}

// Linear search through the loaded records. Null stands for an unknown id and also for data that
// is not loaded, so callers must test the result.
const SBuildingRecord* FindBuildingById(uint32_t nBuildingId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nCount = pData ? pData->GetBuildingCount() : 0;
    for (int32_t i = 0; i < nCount; ++i)
        if (const SBuildingRecord* p = pData->GetBuilding(i); p && p->nId == nBuildingId)
            return p;
    return nullptr;
}

// ---- validity ----

bool CPersonnage::IsInsideBoxes(CpuMeshHandle hMesh, const SVec3& vPosition, float fYaw)
{
    // The player's upright cylinder, widened by the margin, so standing close beside a box already
    // counts as inside.
    const SGJKCylinderY cylinder(m_vLogical, GetHeight(), GetRadius() + kInsideMargin);
    const int32_t nNodes = int32_t(CpuMeshGetNodeCount(hMesh));
    for (int32_t n = 0; n < nNodes; ++n)
    {
        SPlacementBox box;
        if (GetPlacedBoxNode(hMesh, n, vPosition, fYaw, &box) && GJKIntersect(box.shape, cylinder))
            return true;
    }
    return false;
}

bool CPersonnage::IsInsideEntityBoxes(CGameEntity& entity)
{
    SBuildingInfo place;
    // Cleared before the message, so an entity that does not answer is taken as having no building
    // placement.
    place.bFlag = 0;
    entity.SendDrawMessage(e_MsgBuildingInfo, &place, int32_t(sizeof(place)));
    if (!place.bFlag)
        return false;
    struct SSlotInstance
    {
        CMorvaInstance* pInstance = nullptr;
        int32_t nSlot = 0;
    } slot;
    // The receiver fills this struct through a raw pointer and a size, so its layout must match:
    // an 8-byte pointer, a 4-byte slot and padding make 16.
    static_assert(sizeof(SSlotInstance) == 16);
    entity.SendDrawMessage(CGameComponent_Building::CDrawClass::kMessageSlotInstance, &slot, int32_t(sizeof(slot)));
    if (!slot.pInstance || slot.pInstance->m_nMesh < 0)
        return false;
    const CpuMeshHandle hMesh = MeshGetCpuMesh(slot.pInstance->m_nMesh);
    if (hMesh < 0)
        return false;
    return IsInsideBoxes(hMesh, SVec3(place.aPosition[0], place.aPosition[1], place.aPosition[2]), place.fRotation);
}

// Serves both sides: UpdatePlaceBuilding calls it in each update to colour the ghost, and
// PlaceRequestedBuilding calls it on the host before building. Because it starts its path at this
// player's position, the host calls it on the requester.
bool CPersonnage::CanPlaceBuilding(uint32_t nBuildingId, const SVec3& vSpot, float fYaw)
{
    // 1: a definition with its ghost and indicator.
    const SBuildingRecord* pBuilding = FindBuildingById(nBuildingId);
    if (!pBuilding || pBuilding->meshes.size() < 2)
        return false;
    // 2: the spot stands 50 above the floor.
    SVec3 p = vSpot;
    float fFloor = 0.0f;
    if (!FloorUnder(p, kDropHeight, &fFloor))
        return false;
    // The height passed in only sets where the search starts. With a floor at 200, a ghost drawn
    // at 225 is tested at 250.
    p.y = fFloor + kSpotLift;
    // 3: a full path to it.
    if (!FullPath(m_vLogical, p))
        return false;
    // 4: the ghost's mesh with its nodes.
    const CpuMeshHandle hMesh = GetBuildingCpuMesh(*pBuilding, 0);
    const int32_t nNodes = int32_t(CpuMeshGetNodeCount(hMesh));
    if (nNodes <= 0)
        return false;
    const CCampManager* pCamp = CCampManager::Get();
    // 5: each box node against the characters, the blocking buildings, the world and the floor.
    for (int32_t n = 0; n < nNodes; ++n)
    {
        SPlacementBox box;
        if (!GetPlacedBoxNode(hMesh, n, p, fYaw, &box))
            continue;
        // The half extents' length is the distance from centre to corner, the radius of the sphere
        // around the box.
        const float fBoxRadius = Length(box.vHalf);
        // The loop makes no exception for the player who places, so if he is listed he must stand
        // clear of the boxes as well.
        for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
        {
            CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
            if (!pCharacter)
                continue;
            const float fHeight = pCharacter->GetHeight();
            const float fRadius = kCharacterRadiusFactor * pCharacter->GetRadius();
            const SVec3 vBase = pCharacter->m_vPosition;
            const SVec3 vMiddle = vBase + SVec3(0.0f, fHeight * 0.5f, 0.0f);
            // The cylinder's bounding sphere sits at mid-height: a widened radius of 30 and a
            // height of 80 give sqrt(900 + 1600) = 50. Only pairs whose spheres meet go on to the
            // exact test.
            if (!SpheresMeet(box.shape.vCentre, fBoxRadius, vMiddle, std::sqrt(fRadius * fRadius + fHeight * fHeight * 0.25f)))
                continue;
            if (GJKIntersect(box.shape, SGJKCylinderY(vBase, fHeight, fRadius)))
                return false;
        }
        // Buildings block each other only when both records ask for box collision;
        // OverlapsBuilding tests the other one's.
        if (pBuilding->bCollisionsWithBox && pCamp)
            for (int32_t i = 0; i < std::min(pCamp->GetBuildingCount(), kMaxCampBuildings); ++i)
                if (OverlapsBuilding(box, *pCamp->GetBuilding(i)))
                    return false;
        if (g_pKelvarWorld && CollideOrientedBox(*g_pKelvarWorld, box.shape.vCentre, box.afRotation, box.vHalf))
            return false;
        if (!FloorUnderBoxHolds(box))
            return false;
    }
    return true;
}

// ---- the placement mode ----

void CPersonnage::StartPlaceBuilding(const uint8_t* pRecord, int32_t nLength)
{
    SBuildingRequest request;
    // A record that cannot be read is dropped before OpenPlacement runs, so a placement already
    // under way stays as it is.
    if (!NetworkRecord::ReadExact(pRecord, nLength, request, "CPersonnage"))
    {
        LogPrintf("CPersonnage::StartPlaceBuilding: opening request of %d bytes dropped\n", nLength);
        return;
    }
    OpenPlacement(uint32_t(request.nBuildingId), request.nCount, request.nA, request.nB, request.nC);
}

bool CPersonnage::OpenPlacement(uint32_t nBuildingId, int32_t nCount, int32_t nA, int32_t nB, int32_t nC)
{
    const SBuildingRecord* pBuilding = FindBuildingById(nBuildingId);
    if (!pBuilding)
    {
        LogPrintf("CPersonnage::OpenPlacement: no building definition %u\n", nBuildingId);
        return false;
    }
    // Starts from a blank record, which clears the counters, the flags and the warning time of an
    // earlier placement.
    m_Placement = SPersoPlacement{};
    m_Placement.nBuildingId = int32_t(nBuildingId);
    m_Placement.nCountToPlace = nCount;
    m_Placement.nA = nA;
    m_Placement.nB = nB;
    m_Placement.nC = nC;
    if (CFxLightPool* pPool = CFxLightPool::Get())
    {
        // The pool may have no light to give; the placement then goes on without one, and later
        // uses test the pointer.
        m_Placement.pLight = pPool->Acquire(0);
        if (CMorvaInstanceLight* pLight = m_Placement.pLight ? m_Placement.pLight->m_pLight : nullptr)
        {
            pLight->m_fRange = 1500.0f;
            pLight->m_aColour[0] = 0.8f;
            pLight->m_aColour[1] = 0.8f;
            pLight->m_aColour[2] = 0.6f;
            pLight->SetIntensity(400.0f);
            pLight->SwitchOn();
        }
    }
    m_Placement.nEntityType = pBuilding->bDefense ? kEntityTypeCampTrap : kEntityTypeCampBuilding;
    // The host takes the new entity from the pool by this type, so a type that is not pooled could
    // not be built. The light taken above has to go back before leaving.
    if (!CGameSession::IsPooledType(m_Placement.nEntityType))
    {
        MainGameShowMessageScreen(pBuilding->bDefense ? kPlacementRefusedTrapText : kPlacementRefusedBuildingText);
        CFxLightPool::Release(m_Placement.pLight);
        m_Placement.pLight = nullptr;
        SetActionState(e_PersoState_Free);
        return false;
    }
    // Starts 600 in front of the player, inside the reach of 1000 that UpdatePlaceBuilding
    // enforces.
    m_Placement.vGhost = m_vLogical + m_Mover.GetFacing() * kGhostStart;
    m_Placement.fYaw = 0.0f;
    SetActionState(e_PersoState_PlaceBuilding);
    if (CRookfieldCameraKillzone* pRig = PlacementCamera())
    {
        // Saved before the camera moves, since EndPlaceBuilding restores these values. A distance
        // of 800 becomes 1600 during the placement.
        m_Placement.fSavedCameraDistance = pRig->GetDistance();
        m_Placement.fSavedCameraAngle = pRig->GetPitch();
        pRig->MoveDistance(2.0f * m_Placement.fSavedCameraDistance, kCameraBlend);
        pRig->MovePitch(kCameraAngle, kCameraBlend);
    }
    SetPlacementCamera(true);
    // Opening as pending blocks the confirmation for the first 0.3 s, so the use press that led
    // here does not also place the building.
    m_Placement.bPending = 1;
    m_Placement.bPlaced = 0;
    m_Placement.bMode = 1;
    return true;
}

CRookfieldCameraKillzone* CPersonnage::PlacementCamera()
{
    return CGameSession::GetShell().GetCameraRig();
}

void CPersonnage::UpdatePlaceBuilding()
{
    const SBuildingRecord* pBuilding = FindBuildingById(uint32_t(m_Placement.nBuildingId));
    // 1: cancelled, or no building to place: the placement ends.
    if (PadGoalJustPressed(m_nPad, e_PadGoal_Cancel) || !pBuilding || pBuilding->meshes.size() < 2)
    {
        EndPlaceBuilding();
        return;
    }
    // 2: the ghost follows the stick, dropped to the floor, within reach of the player.
    SVec3 vStick;
    // A working copy: it replaces the stored ghost only if it passes the reach test below.
    SVec3 vGhost = m_Placement.vGhost;
    if (m_Mover.GetMoveStickWorldVector(-1.0f, &vStick))
        vGhost = vGhost + vStick * (kGhostSpeed * m_fFrameTime);
    float fFloor = 0.0f;
    if (FloorUnder(vGhost, kDropHeight, &fFloor))
        vGhost.y = fFloor + kGhostLift;
    const float dx = vGhost.x - m_vLogical.x, dz = vGhost.z - m_vLogical.z;
    // Measured on the ground plane. With a standing player, a ghost at 995 that would step to 1005
    // stays at 995.
    if (dx * dx + dz * dz <= kGhostReach * kGhostReach)
        m_Placement.vGhost = vGhost;
    if (CMorvaInstanceLight* pLight = m_Placement.pLight ? m_Placement.pLight->m_pLight : nullptr)
    {
        const float aPosition[4] = {m_Placement.vGhost.x, m_Placement.vGhost.y + kLightAbove, m_Placement.vGhost.z, 1.0f};
        pLight->SetPosition(aPosition);
    }
    // 3: the turn.
    float fX = PadGoalPressure(m_nPad, e_PadGoal_AimRight) - PadGoalPressure(m_nPad, e_PadGoal_AimLeft);
    float fY = PadGoalPressure(m_nPad, e_PadGoal_TurnLeft) - PadGoalPressure(m_nPad, e_PadGoal_TurnRight);
    ApplyRadialDeadZone(fX, fY, kTurnDeadZone);
    m_Placement.fYaw += (fX + fY) * m_fFrameTime;
    // 4: the ghost and its indicator, coloured by validity and the build right.
    const bool bValid = !IsUndergroundAt(&m_Placement.vGhost) &&
                        CanPlaceBuilding(uint32_t(m_Placement.nBuildingId), m_Placement.vGhost, m_Placement.fYaw);
    const bool bAllowed = HasBuildRight(GetLocalPeerId());
    m_Placement.bValid = bValid ? 1 : 0;
    m_Placement.bAllowed = bAllowed ? 1 : 0;
    // Validity and right must both hold for the valid tint, so a player without the right sees
    // each spot as invalid.
    ShowPlacementGhost(*pBuilding, bValid && bAllowed ? kTintValid : kTintInvalid);
    // 5: the answers.
    if (m_Placement.bPlaced)
    {
        // HandlePlacementAnswer only sets bPlaced; the counting happens here. With a count of 3
        // the mode stays open after the first and second building and ends after the third.
        ++m_Placement.nPlaced;
        if (m_Placement.nPlaced >= m_Placement.nCountToPlace)
        {
            ShowPlacementGhost(*pBuilding, kTintDone);
            EndPlaceBuilding();
            return;
        }
        // Cleared once counted, or the same answer would count again in the next update.
        m_Placement.bPlaced = 0;
    }
    else if (m_Placement.bPending)
    {
        m_Placement.fPendingTimer += m_fFrameTime;
        // A request without an answer stops blocking after 0.3 s, and the player may confirm
        // again.
        if (m_Placement.fPendingTimer >= kPendingTimeout)
        {
            m_Placement.bPending = 0;
            m_Placement.fPendingTimer = 0.0f;
        }
    }
    // 6: the confirmation.
    if (bValid && PadGoalJustPressed(m_nPad, e_PadGoal_Use) && !m_Placement.bPending)
    {
        if (bAllowed)
            RequestPlacement();
        else if (m_fPlayTime - m_Placement.fWarningTime > kWarningInterval)
        {
            m_Placement.fWarningTime = m_fPlayTime;
            GetPersoShell().PostNotification(kNotificationIcon, kNoRightText, nullptr);
        }
    }
}

void CPersonnage::ShowPlacementGhost(const SBuildingRecord& building, const float* pTint)
{
    for (int32_t nEntry = 0; nEntry < 2; ++nEntry)
    {
        const SMeshPair* pPair = building.GetMeshPair(nEntry);
        CMorvaInstance* pInstance = pPair ? pPair->display.pInstance : nullptr;
        if (!pInstance)
            continue;
        pInstance->m_vPosition = m_Placement.vGhost;
        // Both instances move with the ghost, but only entry 1, the indicator, takes the tint.
        if (nEntry == 1)
            for (int32_t i = 0; i < 3; ++i)
                pInstance->m_vTint[i] = pTint[i];
    }
}

void CPersonnage::RequestPlacement()
{
    SBuildingPlacement request;
    request.nRequester = GetNetworkId();
    request.nBuildingId = m_Placement.nBuildingId;
    request.nEntityType = m_Placement.nEntityType;
    request.afPosition[0] = m_Placement.vGhost.x;
    request.afPosition[1] = m_Placement.vGhost.y;
    request.afPosition[2] = m_Placement.vGhost.z;
    request.fYaw = m_Placement.fYaw;
    // These three come from the opening request and go along unchanged. The host uses nA as the
    // item's handle and nC as the id of the entity that holds it.
    request.nA = m_Placement.nA;
    request.nB = m_Placement.nB;
    request.nC = m_Placement.nC;
    // Set before the send, so that an answer handled during the send itself can still clear it.
    m_Placement.bPending = 1;
    m_Placement.fPendingTimer = 0.0f;
    CGameEntity::SendNetworkEvent(GetNetworkId(), e_PlacementEvent_Request, &request.m_PackList, false, false);
    CGameEntity::SendNetworkEvent(GetNetworkId(), e_PlacementEvent_Notice, nullptr, false, false);
}

void CPersonnage::EndPlaceBuilding()
{
    // The camera goes back only if the mode was really opened. bMode is cleared below, so a second
    // call does not move it again.
    if (m_Placement.bMode)
        if (CRookfieldCameraKillzone* pRig = PlacementCamera())
        {
            pRig->MoveDistance(m_Placement.fSavedCameraDistance, kCameraBlend);
            pRig->MovePitch(m_Placement.fSavedCameraAngle, kCameraBlend);
        }
    SetPlacementCamera(false);
    CFxLightPool::Release(m_Placement.pLight);
    // Forgotten after the release, because the light is back in the pool and may serve someone
    // else.
    m_Placement.pLight = nullptr;
    m_Placement.bMode = 0;
    // A state that has already replaced the placement is left in place.
    if (m_nActionState == e_PersoState_PlaceBuilding)
        SetActionState(e_PersoState_Free);
}

// The client asks this for its own peer to colour the ghost; the host asks it again for the sender
// of a request.
bool CPersonnage::HasBuildRight(uint8_t nPeer)
{
    const CGameConfig* pConfig = GetGameConfig();
    return (pConfig && pConfig->m_nDeveloperMode) || Network::CNetworkRights::Get().HasRight(nPeer, Network::kRightLayDownBuildings);
}

// ---- the host and the answer ----

void CPersonnage::HandlePlacementRequest(const uint8_t* pRecord, int32_t nLength, uint8_t nSender)
{
    SBuildingPlacement request;
    if (!NetworkRecord::ReadExact(pRecord, nLength, request, "CPersonnage"))
    {
        LogPrintf("CPersonnage::HandlePlacementRequest: placement request of %d bytes dropped\n", nLength);
        return;
    }
    SBuildingRequest answer;
    // The result is the building's id, or 0 if nothing was built; bRefused additionally marks a
    // unique building that the camp already has.
    answer.nBuildingId = PlaceRequestedBuilding(request, nSender, &answer.bRefused);
    answer.nA = request.nA;
    answer.nB = request.nB;
    answer.nC = request.nC;
    // An answer also goes out when the placement failed, so the requester can leave the pending
    // state before its timeout.
    if (request.nRequester >= 0)
        CGameEntity::SendNetworkEvent(request.nRequester, e_PlacementEvent_Answer, &answer.m_PackList, true, false);
}

// Checks run from the request's own values to the sender, the uniqueness, the spot and the item.
// The item is used up and an entity taken only after all of them have passed.
int32_t CPersonnage::PlaceRequestedBuilding(const SBuildingPlacement& request, uint8_t nSender, uint8_t* pRefused)
{
    *pRefused = 0;
    const uint32_t nBuildingId = uint32_t(request.nBuildingId);
    const SBuildingRecord* pBuilding = FindBuildingById(nBuildingId);
    // The type goes to the entity pool, so only the two camp types get through. Position and yaw
    // must be finite, because comparisons with NaN are false and would make the later distance
    // tests meaningless.
    if (!pBuilding || (request.nEntityType != kEntityTypeCampBuilding && request.nEntityType != kEntityTypeCampTrap) ||
        !AllFinite(request.afPosition, 3) || !std::isfinite(request.fYaw))
    {
        LogPrintf("CPersonnage: placement of building %u as type %d from peer %d refused: bad request\n", nBuildingId,
                  request.nEntityType, nSender);
        return 0;
    }
    // The sender must own the requesting player and hold the build right.
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    // Without a dispatcher the local peer counts as the owner, so only local requests pass.
    const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(request.nRequester) : GetLocalPeerId();
    if (nSender != nOwner || !HasBuildRight(nSender))
    {
        LogPrintf("CPersonnage: placement of building %u for player %d refused: peer %d lacks the right\n",
                  nBuildingId, request.nRequester, nSender);
        return 0;
    }
    CCampManager* pCamp = CCampManager::Get();
    // The one refusal that sets pRefused; the other failures return 0 with the flag at 0.
    if (pBuilding->bUnique && pCamp && (pCamp->IsBuildingListed(nBuildingId) || pCamp->HasUniqueBuilding(nBuildingId)))
    {
        *pRefused = 1;
        return 0;
    }
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CPersonnage* pRequester =
        pManager ? dynamic_cast<CPersonnage*>(pManager->FindByNetworkId(request.nRequester)) : nullptr;
    const SVec3 vSpot(request.afPosition[0], request.afPosition[1], request.afPosition[2]);
    // The spot is tested again with the host's own world and its own view of the requester. A
    // missing manager also leaves pRequester null, so past this line pManager can be used without
    // a test.
    if (!pRequester || !pRequester->CanPlaceBuilding(nBuildingId, vSpot, request.fYaw))
        return 0;
    // The building item leaves the inventory that holds it, which is never another player's: a request
    // naming one would spend that player's item.
    CGameEntity* pHolder = pManager->FindByNetworkId(request.nC);
    // The holder may be the requester himself or an entity that is not a player; another player is
    // refused.
    if (pHolder && request.nC != request.nRequester && pHolder->GetEntityType() == kEntityTypePlayer)
    {
        LogPrintf("CPersonnage: placement of building %u for player %d refused: peer %d named player %d's item\n",
                  nBuildingId, request.nRequester, nSender, request.nC);
        return 0;
    }
    SInventoryEvent use;
    use.nHandle = request.nA;
    use.nCount = 1;
    if (pHolder)
    {
        const int32_t nInventory = pHolder->FindComponentIndex(e_ComponentKind_Inventory);
        const auto* pInventory = dynamic_cast<const CGameComponent_Inventory*>(pHolder->GetComponent(nInventory));
        const SItemStack* pStack = pInventory ? pInventory->GetInventory().GetItem(request.nA) : nullptr;
        // The definition is added only when the stack still holds something; otherwise the event
        // carries its default.
        if (pStack && pStack->GetCount() != 0)
            use.nDefinition = pStack->nDefinition;
    }
    CGameEntity::SendNetworkEvent(request.nC, e_InventoryEventRemoved, &use.m_PackList, false, false);
    CEntityPool* pPool = CEntityPool::Get();
    CGameEntity* pNew = pPool ? pPool->TakeEntity(request.nEntityType) : nullptr;
    if (!pNew)
        return 0;
    SVec3 vPlace = vSpot;
    float fFloor = 0.0f;
    // The building stands 10 above the floor the host finds, not at the height sent, which
    // includes the ghost's lift of 25. With a floor at 200, 225 was sent and 210 is used.
    if (FloorUnder(vPlace, kDropHeight, &fFloor))
        vPlace.y = fFloor + kHostLift;
    SRaidBuildingPlacement placement{};
    placement.afPosition[0] = vPlace.x;
    placement.afPosition[1] = vPlace.y;
    placement.afPosition[2] = vPlace.z;
    placement.fYaw = request.fYaw;
    placement.nOne = 1;
    placement.nBuildingId = int32_t(nBuildingId);
    placement.nRequiredQuestId = int32_t(pBuilding->nRequiredQuestOver);
    placement.bOne = 1;
    // Placement data and id are handed over before the activation, so the entity has both when it
    // becomes active.
    pNew->SendGameplayMessage(e_RaidMsg_BuildingPlace, &placement, sizeof(placement));
    int32_t nId = int32_t(nBuildingId);
    pNew->SendGameplayMessage(e_RaidMsg_BuildingId, &nId, sizeof(nId));
    pNew->SendGameplayMessage(e_RaidMsg_BuildingActivate, nullptr, 0);
    CGameEntity::SendNetworkEvent(pNew->GetNetworkId(), CampRecords::e_CampEvent_Changed, nullptr, true, false);
    if (pCamp)
    {
        // The camp's list gets the same corrected position as the entity, so that list and world
        // agree on where the building stands.
        CCampManager::SBuilding listed;
        listed.nEntityType = request.nEntityType;
        listed.vPosition = vPlace;
        listed.nBuildingId = nBuildingId;
        listed.fYaw = request.fYaw;
        pCamp->AddBuilding(listed);
    }
    // The sound of the placement at the spot, for the requester (position, volume, sound on the wire).
    int32_t nSound = kPlacedSound;
    float fVolume = 1.0f;
    float afSoundPosition[3] = {vPlace.x, vPlace.y, vPlace.z};
    Network::PackList sound;
    Network::SPackField aNodes[3];
    Network::PackList::Begin(&sound);
    // Added from last to first: the sound goes in first and travels last.
    Network::PackList::AddField(&sound, &nSound, sizeof(nSound), &aNodes[0]);
    Network::PackList::AddField(&sound, &fVolume, sizeof(fVolume), &aNodes[1]);
    Network::PackList::AddField(&sound, afSoundPosition, sizeof(afSoundPosition), &aNodes[2]);
    CGameEntity::SendNetworkEvent(request.nRequester, kEventSound, &sound, true, false);
    // A nonzero id is what HandlePlacementAnswer reads as success.
    return int32_t(nBuildingId);
}

void CPersonnage::HandlePlacementAnswer(const uint8_t* pRecord, int32_t nLength)
{
    SBuildingRequest answer;
    if (!NetworkRecord::ReadExact(pRecord, nLength, answer, "CPersonnage"))
    {
        LogPrintf("CPersonnage::HandlePlacementAnswer: answer of %d bytes dropped\n", nLength);
        return;
    }
    // Any readable answer, good or bad, ends the wait and lets the player confirm again.
    m_Placement.bPending = 0;
    m_Placement.fPendingTimer = 0.0f;
    // An id of 0 means that nothing was built. A success is only noted here; the next
    // UpdatePlaceBuilding counts it and decides whether the mode ends.
    m_Placement.bPlaced = answer.nBuildingId != 0 ? 1 : 0;
    if (m_Placement.bPlaced)
    {
        int32_t nTutorial = kPlacedTutorial;
        SendGameplayMessage(CPersoComponent_Tutorials::kMessageRequest, &nTutorial, sizeof(nTutorial));
    }
    else
        GetPersoShell().PostNotification(kNotificationIcon, kRefusedText, nullptr);
}
