/*
 * Moves, turns and scales the selected level items through handles drawn at their common pivot.
 * Adding or removing an item recomputes the pivot and the frame; Pick then tests a segment against
 * the handles and stores the hit as three axis weights, which Drag reads to decide which axes a
 * step affects. A drag therefore needs a successful pick before it, and ResetPick ends it. Draw
 * uses the same weights to light up the picked part. The items are held as plain pointers that the
 * gizmo does not own, so they must be removed before they are destroyed. Moved items are also
 * handed to the block of the cell they land in.
 */
#include "game/levels/editor/EditorGizmo.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/GameMaths.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LevelItems.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff;
constexpr uint32_t kYellow = 0xffff00, kCyan = 0x00ffff, kMagenta = 0xff00ff, kGrey = 0x303030, kWhite = 0xffffff;
// The selected items' highlight boxes.
constexpr uint32_t kGizmoHighlightColour = 0xffffff;
constexpr float kGizmoHighlightSize = 40.0f;

// The query leaves its answer in the global WorldQueryResult, which has to be read straight after
// the call. A negative polygon means no ground was hit; the output is then left unchanged, as it
// is without a world.
bool WorldGroundHeight(const SVec3& vFrom, float* pHeight)
{
    if (!g_pKelvarWorld)
        return false;
    g_pKelvarWorld->FindGroundHeight(vFrom);
    if (WorldQueryResult.m_nHitPolygon < 0)
        return false;
    *pHeight = WorldQueryResult.m_fGroundHeight;
    return true;
}

// Shared by all gizmos and by SnapToGround, and not null: SetGroundQuery puts the world's own
// query back when it is given null.
CEditorGizmo::FGroundHeight s_pfnGround = &WorldGroundHeight; // main thread

SVec3 Row(const float* m, int i)
{
    return SVec3{m[3 * i], m[3 * i + 1], m[3 * i + 2]};
}

// v x m: a row vector through a 3 x 3 matrix stored by rows.
SVec3 Through(const SVec3& v, const float* m)
{
    return Row(m, 0) * v.x + Row(m, 1) * v.y + Row(m, 2) * v.z;
}

// A zero vector comes back as it is, which avoids a division by zero.
SVec3 Normalised(const SVec3& v)
{
    const float n = Length(v);
    return n > 0.0f ? v * (1.0f / n) : v;
}

// The squared distance from a point to a segment.
float SegmentDistanceSq(const SVec3& p, const SVec3& a, const SVec3& b)
{
    const SVec3 ab = b - a;
    const float l = LengthSq(ab);
    // The share of the way from a to b where the point projects, held to 0..1 so that points
    // beyond an end are measured to that end. A segment of no length counts as the point a.
    float t = l > 0.0f ? Dot(p - a, ab) / l : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return LengthSq(a + ab * t - p);
}

// Turns the two end points into the middle, unit direction and half length that the box test
// takes. Each half axis gives both a direction of the box and its half size along it. A segment
// without length hits nothing.
bool SegmentHitsBox(const SVec3& vStart, const SVec3& vEnd, const SVec3& vCentre, const SVec3* pHalfAxes3)
{
    const SVec3 d = vEnd - vStart;
    const float fLength = Length(d);
    if (!(fLength > 0.0f))
        return false;
    return SegmentHitsOrientedBox((vStart + vEnd) * 0.5f, d * (1.0f / fLength), fLength * 0.5f, vCentre, pHalfAxes3);
}

// The cell of a world position in a grid of the side; false outside it.
bool CellOf(const SVec3& v, int32_t nSide, int32_t* pColumn, int32_t* pRow)
{
    // Cells are 2000 wide and the grid is centred on the origin. With a side of 10, x = -10000
    // gives column 0, x = 0 gives 5, and x = 10000 gives 10, which is outside.
    const float fHalf = 1000.0f * float(nSide);
    const float fx = std::floor((v.x + fHalf) / 2000.0f), fz = std::floor((v.z + fHalf) / 2000.0f);
    // Tested as floats before the conversion, and written as a negation so that NaN is refused
    // too.
    if (!(fx >= 0.0f && fz >= 0.0f && fx < float(nSide) && fz < float(nSide)))
        return false;
    *pColumn = int32_t(fx);
    *pRow = int32_t(fz);
    return true;
}

void DrawLine(const SVec3& a, const SVec3& b, uint32_t nColour)
{
    DrawDebugLine(a, b, nColour, nColour, true);
}
} // namespace

void CEditorGizmo::SetGroundQuery(FGroundHeight pfnQuery)
{
    s_pfnGround = pfnQuery ? pfnQuery : &WorldGroundHeight;
}

// Searches from fRange above the point, so ground somewhat higher than the point is found as well,
// and takes it only if it is nearer than fRange. At height 100 with range 50, ground at 130 is
// taken while ground at 40 leaves the point at 100. Without ground the height stays.
void SnapToGround(SVec3& vPoint, float fRange)
{
    const float h = vPoint.y;
    float fGround = 0.0f;
    if (s_pfnGround(SVec3{vPoint.x, h + fRange, vPoint.z}, &fGround) && std::fabs(fGround - h) < fRange)
        vPoint.y = fGround;
    else
        vPoint.y = h;
}

CEditorGizmo::CEditorGizmo(CBlockGrid* pGrid) : m_pGrid(pGrid)
{
    SetSize(kDefaultSize);
}

void CEditorGizmo::SetSize(float fSize)
{
    m_fSize = fSize;
    m_avAxes[0] = SVec3{fSize, 0.0f, 0.0f};
    m_avAxes[1] = SVec3{0.0f, fSize, 0.0f};
    m_avAxes[2] = SVec3{0.0f, 0.0f, fSize};
}

// Weights of zero mean that nothing is picked. The two line ends are made equal because DragRotate
// takes that as the sign that its drag line is still to be built.
void CEditorGizmo::ResetPick()
{
    m_afWeights[0] = m_afWeights[1] = m_afWeights[2] = 0.0f;
    m_vLineA = m_vLineB = SVec3{};
    m_vShownPivot = m_vPivot;
}

// Forgets the items without destroying them and goes back to unturned axes. The mode, the size and
// the global setting are kept.
void CEditorGizmo::Clear()
{
    m_abDisplay[0] = m_abDisplay[1] = 1;
    m_bEnabled = 1;
    m_nCount = 0;
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(m_afRotation, kIdentity, sizeof(m_afRotation));
    m_vPivot = SVec3{};
    ResetPick();
}

// Returns the item's index; one already selected keeps its place and gives its old index. Null or
// a full list gives -1.
int32_t CEditorGizmo::AddItem(CEditorItem* pItem)
{
    if (!pItem || m_nCount >= uint32_t(kMaxItems))
        return -1;
    for (uint32_t i = 0; i < m_nCount; ++i)
        if (m_apItems[i] == pItem)
            return int32_t(i);
    m_apItems[m_nCount++] = pItem;
    // One item that cannot be moved disables the handles for the whole selection.
    if (!pItem->m_bMovable)
        m_bEnabled = 0;
    RecomputePivot();
    return int32_t(m_nCount - 1);
}

bool CEditorGizmo::RemoveItem(CEditorItem* pItem)
{
    for (uint32_t i = 0; i < m_nCount; ++i)
        if (m_apItems[i] == pItem)
        {
            // Closes the gap so that the remaining items keep their order.
            for (uint32_t j = i; j + 1 < m_nCount; ++j)
                m_apItems[j] = m_apItems[j + 1];
            m_apItems[--m_nCount] = nullptr;
            // Worked out afresh from the remaining items, since the one removed may have been the
            // only one that blocked the handles.
            m_bEnabled = 1;
            for (uint32_t j = 0; j < m_nCount; ++j)
                if (!m_apItems[j]->m_bMovable)
                    m_bEnabled = 0;
            RecomputePivot();
            return true;
        }
    return false;
}

// The pivot is the mean of the items' world positions: items at x 100 and 300 give 200, and an
// empty selection gives the origin. A single item lends the gizmo its own rotation; several have
// no common one, so the frame is the identity and local axes match the global ones.
void CEditorGizmo::RecomputePivot()
{
    SVec3 sum;
    for (uint32_t i = 0; i < m_nCount; ++i)
        sum += m_apItems[i]->GetWorldPosition();
    m_vPivot = m_nCount ? sum * (1.0f / float(m_nCount)) : SVec3{};
    m_vShownPivot = m_vPivot;
    if (m_nCount == 1)
        m_apItems[0]->GetWorldRotation(m_afRotation);
    else
    {
        static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(m_afRotation, kIdentity, sizeof(m_afRotation));
    }
}

SVec3 CEditorGizmo::Axis(int32_t n) const
{
    static const SVec3 kWorld[3] = {SVec3{1, 0, 0}, SVec3{0, 1, 0}, SVec3{0, 0, 1}};
    // Made unit length, so the rows' length has no effect on the size of the handles or on the
    // drags.
    return m_bGlobal ? kWorld[n] : Normalised(Row(m_afRotation, n));
}

// The signs only choose the side on which an arm is drawn and picked. The drags work with Axis or
// the frame's rows, so their directions do not depend on them.
SVec3 CEditorGizmo::Arm(int32_t n) const
{
    // Global: -X, +Y, -Z; local: -X', +Y', +Z'.
    const float fSign = n == 0 ? -1.0f : n == 1 ? 1.0f : (m_bGlobal ? -1.0f : 1.0f);
    return Axis(n) * (fSign * m_fSize);
}

// Clears the former pick first, so a miss also leaves nothing to drag. An empty or disabled gizmo
// cannot be picked.
bool CEditorGizmo::Pick(const SVec3& vStart, const SVec3& vEnd)
{
    ResetPick();
    if (m_nCount == 0 || !m_bEnabled)
        return false;
    return m_nMode == e_ModeRotate ? PickRings(vStart, vEnd) : PickHandles(vStart, vEnd);
}

// Cuts the line with each ring's plane and accepts a point close to the circle. Rings are tried in
// the order X, Y, Z and the first match wins, even if another is nearer to the viewer.
bool CEditorGizmo::PickRings(const SVec3& vStart, const SVec3& vEnd)
{
    const SVec3 v = vEnd - vStart;
    const float fSizeSq = m_fSize * m_fSize;
    for (int32_t a = 0; a < 3; ++a)
    {
        const SVec3 axis = Axis(a) * m_fSize;
        const float fDenominator = Dot(v, axis);
        // The line runs almost within the ring's plane, so there is no usable crossing point and
        // the division would blow up.
        if (std::fabs(fDenominator) <= 0.01f)
            continue;
        const float t = Dot(m_vShownPivot - vStart, axis) / fDenominator;
        const SVec3 p = vStart + v * t;
        const float fDistanceSq = LengthSq(p - m_vShownPivot);
        // The limits apply to squared distances: with a size of 100, radii from about 89.4 to
        // 109.5 count as a hit.
        if (fDistanceSq > 0.8f * fSizeSq && fDistanceSq < 1.2f * fSizeSq)
        {
            m_afWeights[a] = 1.0f;
            // Keeps the grabbed point. Both ends being equal tells DragRotate to lay the tangent
            // through it on the first step.
            m_vLineA = m_vLineB = p;
            return true;
        }
    }
    return false;
}

// Tests arms, then plane handles, then the centre box when scaling. The boxes overlap near the
// pivot, so this order decides which one wins.
bool CEditorGizmo::PickHandles(const SVec3& vStart, const SVec3& vEnd)
{
    // A cheap early exit: a segment that passes further from the pivot than one arm length is not
    // tested against the handles.
    if (SegmentDistanceSq(m_vShownPivot, vStart, vEnd) > m_fSize * m_fSize)
        return false;
    const SVec3 arms[3] = {Arm(0), Arm(1), Arm(2)};
    // The arms: boxes half an arm long and 0.05 of it across.
    for (int32_t a = 0; a < 3; ++a)
    {
        // Half sizes around the arm's midpoint, so the box runs from the pivot to the tip. With a
        // size of 100 it reaches 50 either way along the arm and 5 across.
        const SVec3 half[3] = {arms[a] * 0.5f, arms[(a + 1) % 3] * 0.05f, arms[(a + 2) % 3] * 0.05f};
        if (SegmentHitsBox(vStart, vEnd, m_vShownPivot + arms[a] * 0.5f, half))
        {
            m_afWeights[a] = 1.0f;
            return true;
        }
    }
    // The plane handles X-Y, Y-Z, X-Z: boxes along the diagonal between their arms' midpoints.
    static const int32_t kPlanes[3][3] = {{0, 1, 2}, {1, 2, 0}, {0, 2, 1}};
    for (const auto& plane : kPlanes)
    {
        const SVec3 ma = m_vShownPivot + arms[plane[0]] * 0.5f, mb = m_vShownPivot + arms[plane[1]] * 0.5f;
        const SVec3 across = Normalised(arms[plane[0]] + arms[plane[1]]) * (0.05f * m_fSize);
        const SVec3 half[3] = {(ma - mb) * 0.5f, across, arms[plane[2]] * 0.05f};
        if (SegmentHitsBox(vStart, vEnd, (ma + mb) * 0.5f, half))
        {
            // Two weights let the drag run freely in the plane of both axes.
            m_afWeights[plane[0]] = m_afWeights[plane[1]] = 1.0f;
            return true;
        }
    }
    if (m_nMode == e_ModeScale)
    {
        // The box is centred at 0.3 of the three arms with half sizes of 0.3, so it covers 0 to
        // 0.6 of each. It is tried last because it would otherwise swallow hits on the arms inside
        // it.
        const SVec3 half[3] = {arms[0] * 0.3f, arms[1] * 0.3f, arms[2] * 0.3f};
        if (SegmentHitsBox(vStart, vEnd, m_vShownPivot + (arms[0] + arms[1] + arms[2]) * 0.3f, half))
        {
            m_afWeights[0] = m_afWeights[1] = m_afWeights[2] = 1.0f;
            return true;
        }
    }
    return false;
}

// Applies one step of a drag, given as two world points. The result says that a drag is under way,
// not that something moved: a turn or scale step below the threshold also returns true, with
// m_vLastStep at zero.
bool CEditorGizmo::Drag(const SVec3& vFrom, const SVec3& vTo)
{
    if (vFrom == vTo || m_nCount == 0 || !m_bEnabled || !HasPick())
        return false;
    const SVec3 d = vTo - vFrom;
    m_vLastStep = SVec3{}; // a step that applies nothing reports nothing
    if (m_nMode == e_ModeTranslate)
        DragTranslate(d);
    else if (m_nMode == e_ModeRotate)
        DragRotate(d);
    else
        DragScale(d);
    return true;
}

// Keeps only the part of the step along the picked axes, moves the pivot by it and then the items
// by what the pivot really moved.
void CEditorGizmo::DragTranslate(const SVec3& dIn)
{
    SVec3 d;
    if (m_bGlobal)
        d = SVec3{dIn.x * m_afWeights[0], dIn.y * m_afWeights[1], dIn.z * m_afWeights[2]};
    else
        for (int32_t a = 0; a < 3; ++a)
        {
            const SVec3 axis = Normalised(Row(m_afRotation, a));
            // The dot product gives the length of the step along this axis; a weight of 0 drops
            // it.
            d += axis * (Dot(dIn, axis) * m_afWeights[a]);
        }
    const SVec3 vOld = m_vPivot;
    m_vPivot = m_vPivot + d;
    if (m_bGroundSnap)
        SnapToGround(m_vPivot, m_fSnapRange);
    m_vShownPivot = m_vPivot;
    // Old minus new, so the reported step points against the move: a pivot going from x 100 to 130
    // gives -30.
    m_vLastStep = vOld - m_vPivot;
    // Taken after snapping, so items also follow the pivot's change in height before each is
    // snapped to the ground under itself.
    const SVec3 vMove = m_vPivot - vOld;
    for (uint32_t i = 0; i < m_nCount; ++i)
    {
        SVec3 p = m_apItems[i]->GetWorldPosition() + vMove;
        if (m_bGroundSnap)
            SnapToGround(p, m_fSnapRange);
        MoveItemToCell(m_apItems[i], p);
    }
}

void CEditorGizmo::DragRotate(const SVec3& d)
{
    // A drag of 1000 units is half a turn, so 100 units turn by 18 degrees.
    const float k = Length(d) * 0.001f * kPi;
    SVec3 axis{m_afWeights[0], m_afWeights[1], m_afWeights[2]};
    // In local mode the picked axis is brought into world space, as the drag itself is given
    // there.
    if (!m_bGlobal)
        axis = Through(axis, m_afRotation);
    if (m_vLineA == m_vLineB)
    {
        // The first step: the drag line along the ring's tangent at the picked point.
        const SVec3 t = Normalised(Cross(m_vLineB - m_vShownPivot, axis));
        const SVec3 b = m_vLineB;
        m_vLineA = b + t * m_fSize;
        m_vLineB = b - t * m_fSize;
    }
    // The projection on the drag line only gives the direction of the turn and a dead zone; the
    // angle comes from the full length of the step.
    const float fProjection = Dot(d, m_vLineA - m_vLineB);
    if (std::fabs(fProjection) <= 0.01f)
        return;
    SVec3 angles{k * m_afWeights[0], -k * m_afWeights[1], k * m_afWeights[2]};
    if (fProjection > 0.0f)
        angles = -angles;
    float step[9];
    MatrixFromEulerAngles(step, angles.x, angles.y, angles.z);
    m_vLastStep = angles;
    // Row vectors: "A followed by B" is the product A B, which Matrix33Multiply writes as (out, B, A).
    if (m_bGlobal)
        Matrix33Multiply(m_afRotation, step, m_afRotation);
    else
        Matrix33Multiply(m_afRotation, m_afRotation, step);
    for (uint32_t i = 0; i < m_nCount; ++i)
    {
        CEditorItem* pItem = m_apItems[i];
        // Items circle the common pivot as well as turning. A single item has its pivot at its own
        // position, so it turns in place.
        const SVec3 p = m_vPivot + Through(pItem->GetWorldPosition() - m_vPivot, step);
        float rows[9];
        std::memcpy(rows, pItem->GetRotationRows(), sizeof(rows));
        if (m_bGlobal)
            Matrix33Multiply(rows, step, rows);
        else
            Matrix33Multiply(rows, rows, step);
        pItem->SetRotation(rows);
        MoveItemToCell(pItem, p);
    }
}

// Scales by 0.001 for each unit dragged, growing when the step runs along the picked axes and
// shrinking when it runs against them. The factor multiplies the current scale: with 100 units, 2
// becomes 2.2, and 100 units back give 1.98, not 2.
void CEditorGizmo::DragScale(const SVec3& d)
{
    const SVec3 axes = Axis(0) * m_afWeights[0] + Axis(1) * m_afWeights[1] + Axis(2) * m_afWeights[2];
    const float fProjection = Dot(d, axes);
    if (std::fabs(fProjection) <= 0.01f)
        return;
    const float f = Length(d) * 0.001f;
    SVec3 factors{m_afWeights[0] * f, m_afWeights[1] * f, m_afWeights[2] * f};
    if (!(fProjection > 0.0f))
        factors = -factors;
    m_vLastStep = factors;
    for (uint32_t i = 0; i < m_nCount; ++i)
    {
        const SVec3 s = m_apItems[i]->m_vScale;
        m_apItems[i]->SetScale(SVec3{s.x * (1.0f + factors.x), s.y * (1.0f + factors.y), s.z * (1.0f + factors.z)});
    }
}

// Sets the item's world position and, if that lies in another cell, first hands the item to that
// cell's block. This happens only for an item directly on a block that the grid really holds at
// the block's own position. Outside the grid, or where the target cell has no block, the item
// keeps its parent and is still moved.
void CEditorGizmo::MoveItemToCell(CEditorItem* pItem, const SVec3& vPosition)
{
    if (!pItem)
        return;
    CEditorItem* pParent = pItem->GetParent();
    auto* pBlock = dynamic_cast<CBlock*>(pParent);
    int32_t nColumn = 0, nRow = 0, nOldColumn = 0, nOldRow = 0;
    if (m_pGrid && pBlock && CellOf(vPosition, m_pGrid->GetSide(), &nColumn, &nRow) &&
        CellOf(pBlock->GetWorldPosition(), m_pGrid->GetSide(), &nOldColumn, &nOldRow) &&
        (nColumn != nOldColumn || nRow != nOldRow) && m_pGrid->GetCell(nOldColumn, nOldRow) == pBlock)
    {
        if (CBlock* pTarget = m_pGrid->GetCell(nColumn, nRow))
        {
            // The name is passed along so that the item is added to the new block under the same
            // one.
            const char* pName = pItem->GetName();
            if (std::unique_ptr<CEditorItem> pTaken = pBlock->RemoveChild(pItem))
                pTarget->AddChild(std::move(pTaken), pName);
        }
    }
    // Comes after the change of parent, because the local position has to be worked out against
    // the new one.
    pItem->SetWorldPosition(vPosition);
}

// The drag methods do not call this themselves; whoever moves the items calls it afterwards, as
// the editor's undo does.
void CEditorGizmo::NotifyItems()
{
    for (uint32_t i = 0; i < m_nCount; ++i)
        m_apItems[i]->SyncTransform(1);
}

// White only if the picked axes are exactly those of the part. Picking the X-Y handle lights that
// handle, but not the X and Y arms.
uint32_t CEditorGizmo::PartColour(uint32_t nColour, bool bX, bool bY, bool bZ) const
{
    const bool bExact = (m_afWeights[0] != 0.0f) == bX && (m_afWeights[1] != 0.0f) == bY &&
                        (m_afWeights[2] != 0.0f) == bZ;
    return bExact ? kWhite : nColour;
}

void CEditorGizmo::Draw() const
{
    // Every selected item shows the highlight box of its chosen variant (an item that is no group, its own).
    for (uint32_t i = 0; i < m_nCount; ++i)
    {
        if (const auto* pGroup = dynamic_cast<const CItemsGroup*>(m_apItems[i]))
            pGroup->HighlightChosen(kGizmoHighlightColour, kGizmoHighlightSize, true);
        else if (m_apItems[i])
            m_apItems[i]->DrawHighlightBox(kGizmoHighlightColour, kGizmoHighlightSize, true);
    }
    // The highlight boxes above appear even for a selection that cannot be moved; the handles do
    // not.
    if (!m_bEnabled || m_nCount == 0)
        return;
    const SVec3 o = m_vShownPivot;
    const SVec3 arms[3] = {Arm(0), Arm(1), Arm(2)};
    const uint32_t aColours[3] = {PartColour(kRed, true, false, false), PartColour(kGreen, false, true, false),
                                  PartColour(kBlue, false, false, true)};
    if (m_nMode == e_ModeRotate)
    {
        for (int32_t a = 0; a < 3; ++a)
        {
            // The circle lies in the plane of the frame's first and third rows: the two other axes.
            const SVec3 u = Axis((a + 1) % 3), n = Axis(a), v = Axis((a + 2) % 3);
            const float frame[9] = {u.x, u.y, u.z, n.x, n.y, n.z, v.x, v.y, v.z};
            DrawDebugCircle(o, 0.95f * m_fSize, aColours[a], frame, true);
        }
        // The line exists only once a turning drag has taken its first step; until then both ends
        // are the same point.
        if (HasPick() && !(m_vLineA == m_vLineB))
        {
            const uint32_t nColour = (m_afWeights[0] != 0.0f ? kRed : 0u) | (m_afWeights[1] != 0.0f ? kGreen : 0u) |
                                     (m_afWeights[2] != 0.0f ? kBlue : 0u);
            DrawLine(m_vLineA, m_vLineB, nColour);
        }
        return;
    }
    for (int32_t a = 0; a < 3; ++a)
    {
        DrawLine(o, o + arms[a] * 0.5f, aColours[a]);
        DrawLine(o + arms[a] * 0.5f, o + arms[a], aColours[a]);
        const SVec3 tip = o + arms[a];
        if (m_nMode == e_ModeTranslate)
        {
            // A cone head: a ring around the tip's base and lines to the tip.
            const SVec3 base = o + arms[a] * 0.95f;
            // The two other arms serve as the sideways directions, giving four lines from around
            // the base to the tip.
            const SVec3 u = Normalised(arms[(a + 1) % 3]), v = Normalised(arms[(a + 2) % 3]);
            const float r = 0.05f * m_fSize;
            for (const SVec3& side : {u, -u, v, -v})
                DrawLine(base + side * r, tip, aColours[a]);
        }
        else
        {
            const SVec3 half[3] = {arms[0] * 0.05f, arms[1] * 0.05f, arms[2] * 0.05f};
            DrawDebugBox(tip, half, aColours[a], true);
        }
    }
    const uint32_t aPlaneColours[3] = {PartColour(kYellow, true, true, false), PartColour(kCyan, false, true, true),
                                       PartColour(kMagenta, true, false, true)};
    static const int32_t kPlanes[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    // Each line joins the midpoints of two arms, along the middle of the box that PickHandles
    // tests for that plane.
    for (int32_t p = 0; p < 3; ++p)
        DrawLine(o + arms[kPlanes[p][0]] * 0.5f, o + arms[kPlanes[p][1]] * 0.5f, aPlaneColours[p]);
    if (m_nMode == e_ModeScale)
    {
        const SVec3 half[3] = {arms[0] * 0.05f, arms[1] * 0.05f, arms[2] * 0.05f};
        DrawDebugBox(o + (arms[0] + arms[1] + arms[2]) * 0.3f, half,
                     PartColour(kGrey, true, true, true), true);
    }
}
