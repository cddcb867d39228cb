// The item base: transform, children and named children, tree queries, world transform, zones and the
// gameplay names table.
//
// Sections: boxes | CGameInstance | children | queries | world transform | zones | gameplay names
#include "game/levels/items/LevelItems.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "game/data/database/DataMessage.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/instances/MeshInstanceManager.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Null until SetActivePlayerPositions installs a callback; readers test for null and then count
// zero players.
FActivePlayerPositions s_pfnPlayerPositions = nullptr; // main thread
// Sizes both the player and the occupied-zone array in CEditorItem::Update. A player adds at most
// one zone, so the second array cannot overflow while both share this bound.
constexpr int32_t kMaxZonePlayers = 16;
// Bounds the fixed array in GetWorldTransform and also ends the walk if parents ever form a loop.
constexpr int32_t kMaxParentChain = 64;
// Turns the length of a node axis into a half extent: an axis of length 2 gives 200.
constexpr float kZoneExtentScale = 100.0f;

// v x M for a row vector and a 3 x 3 matrix stored row by row.
SVec3 TimesRows(const SVec3& v, const float* m)
{
    // With the quarter-turn rows (0,1,0), (-1,0,0), (0,0,1), the vector (1,0,0) becomes the first
    // row, (0,1,0).
    return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

// v x transpose(M).
SVec3 TimesTransposed(const SVec3& v, const float* m)
{
    // Undoes TimesRows only when the matrix is a pure rotation, whose transpose is its inverse:
    // with the rows of the example above, (0,1,0) goes back to (1,0,0). Scale therefore has to
    // stay out of the rotation rows.
    return {v.x * m[0] + v.y * m[1] + v.z * m[2], v.x * m[3] + v.y * m[4] + v.z * m[5],
            v.x * m[6] + v.y * m[7] + v.z * m[8]};
}

void MultiplyRows(const float* a, const float* b, float* pOut)
{
    // The product is built in a local array because GetWorldTransform passes the same memory as b
    // and pOut; writing straight to pOut would spoil entries of b that are still needed.
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::memcpy(pOut, r, sizeof(r));
}

SVec3 Scaled(const SVec3& a, const SVec3& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

uint8_t DigitValue(char c)
{
    return c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------- boxes

bool SOrientedBox::Contains(const SVec3& vPoint) const
{
    // The offset from the centre is projected on each axis and compared with that half extent. The
    // axes must be unit length for the comparison to hold; a point exactly on a face counts as
    // inside.
    const SVec3 d = vPoint - vCentre;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(Dot(d, aAxes[i])) > vExtents[i])
            return false;
    return true;
}

void SOrientedBox::GetHalfAxes(SVec3* pOut3) const
{
    for (int i = 0; i < 3; ++i)
        pOut3[i] = aAxes[i] * vExtents[i];
}

// Separating-axis test: the segment misses if the two shadows do not overlap on some tested axis.
// vDirection must be unit length and the half axes perpendicular to each other. For a box of half
// size 1 at the origin and a segment along x centred at (3,0,0), a half length of 2 just touches
// (3 > 3 is false) and counts as a hit, while 1.5 misses (3 > 2.5).
bool SegmentHitsOrientedBox(const SVec3& vSegmentCentre, const SVec3& vDirection, float fHalfLength,
                            const SVec3& vBoxCentre, const SVec3* pHalfAxes3)
{
    SVec3 aAxes[3];
    float aExtents[3];
    for (int i = 0; i < 3; ++i)
    {
        aExtents[i] = Length(pHalfAxes3[i]);
        // A half axis of length zero has no direction, so a zero vector stands in and the division
        // by zero is avoided.
        aAxes[i] = aExtents[i] > 0.0f ? pHalfAxes3[i] * (1.0f / aExtents[i]) : SVec3();
    }
    const SVec3 t = vSegmentCentre - vBoxCentre;
    // First the three face directions of the box, where the segment's own shadow adds to the box's
    // reach.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(Dot(t, aAxes[i])) > aExtents[i] + fHalfLength * std::fabs(Dot(vDirection, aAxes[i])))
            return false;
    // Then the directions perpendicular to both the segment and a box axis. The segment's shadow
    // there is a single point, so fHalfLength plays no part. If the segment runs parallel to the
    // axis, the cross product is zero and 0 > 0 rejects nothing.
    for (int i = 0; i < 3; ++i)
    {
        const SVec3 axis = Cross(vDirection, aAxes[i]);
        float fReach = 0.0f;
        for (int j = 0; j < 3; ++j)
            fReach += aExtents[j] * std::fabs(Dot(aAxes[j], axis));
        if (std::fabs(Dot(t, axis)) > fReach)
            return false;
    }
    return true;
}

SOrientedBox CpuNodeBox(int32_t hCpuMesh, int32_t nNode, float fExtentScale)
{
    // Three rows of four floats: the translation is the fourth column and the node's axes are the
    // first three columns, hence the stride of 4 in the reads below.
    float t[12];
    CpuMeshGetNodeTransform(t, hCpuMesh, nNode);
    SOrientedBox box;
    box.vCentre = SVec3(t[3], t[7], t[11]);
    for (int i = 0; i < 3; ++i)
    {
        const SVec3 axis(t[i], t[4 + i], t[8 + i]);
        const float fLength = Length(axis);
        // A collapsed axis keeps the box's default direction instead of dividing by zero; its
        // extent becomes 0.
        if (fLength > 0.0f)
            box.aAxes[i] = axis * (1.0f / fLength);
        box.vExtents[i] = fLength * fExtentScale;
    }
    return box;
}

// nPosition is an index into the owning item's m_Children, not an id, so the owner has to renumber
// it when children move.
bool SItemZone::AddMember(uint16_t nPosition)
{
    if (children.size() >= kMaxMembers)
    {
        LogPrintf("House zone: a member beyond the %zu a zone holds is refused\n", kMaxMembers);
        return false;
    }
    children.push_back(nPosition);
    return true;
}

// ------------------------------------------------------------------------------------- CGameInstance

bool CGameInstance::GetOrientedBox(SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes) const
{
    // This is the local position; CEditorItem's version adds the parent's world position to the
    // result.
    SVec3 vCentre = m_vLocalPosition;
    SVec3 vHalf;
    // Given half sizes are used as they are, without m_vScale, and need no mesh, so items without
    // one can still be hit or drawn.
    if (pHalfSizes)
        vHalf = *pHalfSizes;
    else
    {
        // The mesh's own box, scaled per axis, its centre turned with the item.
        SVec3 vMeshCentre, vMeshHalf;
        // Without a mesh or its bounds there is no box; the outputs are left untouched, so callers
        // must test the result first.
        if (!m_pMeshInstance || !GetItemMeshSource().GetMeshBounds(m_pMeshInstance, &vMeshCentre, &vMeshHalf))
            return false;
        vCentre += TimesRows(Scaled(vMeshCentre, m_vScale), m_aRotation);
        vHalf = Scaled(vMeshHalf, m_vScale);
    }
    if (pCentre)
        *pCentre = vCentre;
    // Row i of the rotation is the item's axis i in its parent's space, so it is scaled by half
    // size i: an unturned item with half sizes (1,2,3) gives (1,0,0), (0,2,0), (0,0,3).
    if (pHalfAxes3)
        for (int i = 0; i < 3; ++i)
            pHalfAxes3[i] = SVec3(m_aRotation[3 * i], m_aRotation[3 * i + 1], m_aRotation[3 * i + 2]) * vHalf[i];
    return true;
}

void CGameInstance::Update()
{
    // Uses the local transform as it stands; CEditorItem::Update passes the composed world
    // transform instead.
    ApplyMeshTransform(m_vLocalPosition, m_aRotation, m_vScale);
}

// The placement comes in as arguments so that the world transform can be sent to the mesh without
// overwriting the item's local one.
void CGameInstance::ApplyMeshTransform(const SVec3& vPosition, const float* pRows9, const SVec3& vScale) const
{
    GetItemMeshSource().PlaceInstance(m_pMeshInstance, vPosition, pRows9, vScale, m_bCameraHoleTest);
}

void CGameInstance::SetRotation(const float* pRows)
{
    // Reads nine floats; null leaves the current rotation in place.
    if (pRows)
        std::memcpy(m_aRotation, pRows, sizeof(m_aRotation));
}

// ------------------------------------------------------------------------------------------ children

CEditorItem::CEditorItem(const CEditorItem& other) : CGameInstance(other)
{
    CopyFrom(other);
}

// Deletes the whole subtree but does not tell the parent. An item still held by a parent must be
// taken out with RemoveFromParent before it is destroyed, or the parent keeps a dangling pointer.
// The mesh instance is not dropped here, since copies share it.
CEditorItem::~CEditorItem()
{
    DeleteChildren();
}

// Replaces this item's state and children with copies of the other's, while its own m_pParent
// stays as it is. The other must not be a descendant of this item, because the old children are
// deleted before the other's are read.
void CEditorItem::CopyFrom(const CEditorItem& other)
{
    // Without this check a self-copy would delete the very children it is about to clone.
    if (&other == this)
        return;
    m_vLocalPosition = other.m_vLocalPosition;
    m_vScale = other.m_vScale;
    std::memcpy(m_aRotation, other.m_aRotation, sizeof(m_aRotation));
    // Only the pointer is copied, so both items now refer to one mesh instance.
    m_pMeshInstance = other.m_pMeshInstance;
    m_nMesh = other.m_nMesh;
    m_bCameraHoleTest = other.m_bCameraHoleTest;
    m_bVisible = other.m_bVisible;
    m_bSolid = other.m_bSolid;
    m_nCategory = other.m_nCategory;
    m_nFlags = other.m_nFlags;
    // Points into the shared gameplay names table, so the copy needs no text of its own.
    m_pName = other.m_pName;
    m_nId = other.m_nId;
    m_bDeletable = other.m_bDeletable;
    m_bHideable = other.m_bHideable;
    m_bEditable = other.m_bEditable;
    m_bMovable = other.m_bMovable;
    // The old children are told while they still exist, each with its position as the argument;
    // deletion follows.
    for (int32_t i = 0; i < GetChildCount(); ++i)
        m_Children[static_cast<size_t>(i)]->Deactivate(i);
    DeleteChildren();
    // The clones keep the other's child positions, so its named-children map and zone lists fit them.
    m_Children.reserve(other.m_Children.size());
    for (const CEditorItem* pChild : other.m_Children)
    {
        CEditorItem* pClone = pChild->Clone().release();
        pClone->m_pParent = this;
        m_Children.push_back(pClone);
    }
    m_NamedChildren = other.m_NamedChildren;
    m_Zones = other.m_Zones;
}

// A null path leaves the current mesh alone, whereas a failed load leaves the item with no mesh at
// all.
bool CEditorItem::LoadMesh(const char* pPath, int32_t nRows, int32_t nCount, bool bAnimations)
{
    if (!pPath)
        return false;
    IItemMeshSource& source = GetItemMeshSource();
    int32_t nMesh = -1;
    // Always a new instance: the one the item holds may be the mesh cache's, shared with other items.
    void* pInstance = source.LoadInstance(pPath, nRows, nCount, nullptr, &nMesh);
    // An instance that arrives without a mesh index is unusable and has to be handed back, as
    // nothing else refers to it.
    if (!pInstance || nMesh < 0)
    {
        if (pInstance)
            source.DropInstance(pInstance);
        m_pMeshInstance = nullptr;
        m_nMesh = -1;
        return false;
    }
    m_pMeshInstance = pInstance;
    m_nMesh = nMesh;
    if (nCount > 0 && bAnimations)
    {
        char bank[512];
        MakeAnimationBankPath(bank, sizeof(bank), pPath);
        source.AddAnimationFile(pInstance, bank);
    }
    // Zones come from the nodes of the CPU mesh. Children added before the load are sorted into
    // them by AddZone, later ones by AddChild.
    const int32_t hCpuMesh = source.GetCpuMesh(pInstance);
    if (hCpuMesh >= 0)
        BuildZones(hCpuMesh);
    return true;
}

std::unique_ptr<CEditorItem> CEditorItem::Clone() const
{
    // Copies the whole subtree through CopyFrom. The caller owns the result until it hands it to
    // AddChild.
    return std::unique_ptr<CEditorItem>(new CEditorItem(*this));
}

void CEditorItem::DeleteChildren()
{
    for (CEditorItem* pChild : m_Children)
        delete pChild;
    m_Children.clear();
    m_NamedChildren.clear();
    // The zones keep their boxes and pairs but must lose their members: Update indexes m_Children
    // with these positions without a range check.
    for (SItemZone& zone : m_Zones)
        zone.children.clear();
}

CEditorItem* const* CEditorItem::GetChildren(int32_t* pCount) const
{
    if (pCount)
        *pCount = GetChildCount();
    // Points into the vector's own storage, so adding or removing a child can invalidate it. Go by
    // the count, not by the pointer, to detect an empty list.
    return m_Children.data();
}

CEditorItem* CEditorItem::GetChild(int32_t i) const
{
    return i >= 0 && i < GetChildCount() ? m_Children[static_cast<size_t>(i)] : nullptr;
}

// Takes ownership and returns whether the child landed in a zone, not whether it was added: an
// item without zones returns false for a child it now holds. A child refused at the limit is
// destroyed with the unique_ptr.
bool CEditorItem::AddChild(std::unique_ptr<CEditorItem> pChild, const char* pName)
{
    if (!pChild)
        return false;
    if (m_Children.size() >= kMaxChildren)
    {
        LogPrintf("CEditorItem::AddChild: %u children held, one more is refused\n", static_cast<unsigned>(kMaxChildren));
        return false;
    }
    // Positions are stored as uint16_t in the names map and the zones, so kMaxChildren must never
    // exceed what that type can number.
    const auto nPosition = static_cast<uint16_t>(m_Children.size());
    CEditorItem* p = pChild.release();
    p->m_pParent = this;
    m_Children.push_back(p);
    // An explicit name is registered under its own hash and does not change the child's m_nId;
    // otherwise a child that has a gameplay name goes in under its own id.
    if (pName)
        m_NamedChildren.emplace(GameplayNameId(pName), nPosition);
    else if (p->m_pName)
        m_NamedChildren.emplace(p->m_nId, nPosition);
    if (m_Zones.empty())
        return false;
    SWorldTransform world;
    GetWorldTransform(&world);
    // Needs m_pParent set above, since the world position is composed through the parent chain.
    // Membership is decided here once; moving the child later does not update it.
    const SVec3 vAt = p->GetWorldPosition();
    bool bTaken = false;
    // Overlapping zones can each take the child, and a full zone does not stop the others from
    // being tried.
    for (SItemZone& zone : m_Zones)
        if (PlaceBox(zone.localBox, world).Contains(vAt) && zone.AddMember(nPosition))
            bTaken = true;
    return bTaken;
}

// Removes by moving the last child into the gap, so the order of the children is not kept. With
// five children, removing position 1 puts child 4 there, and stored positions of 4 are rewritten
// to 1. The caller receives ownership.
std::unique_ptr<CEditorItem> CEditorItem::RemoveChild(CEditorItem* pChild)
{
    size_t n = 0;
    while (n < m_Children.size() && m_Children[n] != pChild)
        ++n;
    if (!pChild || n == m_Children.size())
        return nullptr;
    const auto nGone = static_cast<uint16_t>(n);
    const auto nLast = static_cast<uint16_t>(m_Children.size() - 1);
    pChild->m_pParent = nullptr;
    m_Children[n] = m_Children.back();
    m_Children.pop_back();
    // The removed child's entries go; the moved child's entries follow it to its new position.
    for (auto it = m_NamedChildren.begin(); it != m_NamedChildren.end();)
    {
        // Must be tested before the renumbering: when the removed child was itself the last one,
        // nGone equals nLast and its entries have to go, not stay.
        if (it->second == nGone)
            it = m_NamedChildren.erase(it);
        else
        {
            if (it->second == nLast)
                it->second = nGone;
            ++it;
        }
    }
    for (SItemZone& zone : m_Zones)
    {
        // Same rule as for the names: drop the gone position, rename the last one to it.
        std::vector<uint16_t> kept;
        for (uint16_t nPosition : zone.children)
            if (nPosition != nGone)
                kept.push_back(nPosition == nLast ? nGone : nPosition);
        zone.children.swap(kept);
    }
    return std::unique_ptr<CEditorItem>(pChild);
}

std::unique_ptr<CEditorItem> CEditorItem::RemoveFromParent()
{
    return m_pParent ? m_pParent->RemoveChild(this) : nullptr;
}

bool CEditorItem::ReadXml(const tinyxml2::XMLElement* pElement)
{
    // The children get the same element as this item, not a sub-element, and their results are
    // ignored.
    for (CEditorItem* pChild : m_Children)
        pChild->ReadXml(pElement);
    return true;
}

bool CEditorItem::WriteXml(tinyxml2::XMLDocument* pDocument, tinyxml2::XMLElement* pParent) const
{
    // An item without children writes nothing and reports false, so no empty info element is
    // created for it.
    if (m_Children.empty() || !pDocument || !pParent)
        return false;
    // One element serves all direct children; a child with children of its own nests a further
    // info element inside it.
    tinyxml2::XMLElement* pInfo = pParent->InsertNewChildElement("info");
    for (const CEditorItem* pChild : m_Children)
        pChild->WriteXml(pDocument, pInfo);
    return true;
}

void CEditorItem::NotifyChildren(int32_t nFlag)
{
    // Zero stops the call at this item; any other value goes down the tree as 1, hidden children
    // included.
    if (nFlag)
        for (CEditorItem* pChild : m_Children)
            pChild->NotifyChildren(1);
}

void CEditorItem::Activate(int32_t nArg)
{
    // A hidden item shields its whole subtree from activation, unlike Deactivate, which reaches
    // hidden children too.
    if (IsHidden() || nArg == 0)
        return;
    for (CEditorItem* pChild : m_Children)
        pChild->Activate(1);
}

// The argument is unused here; each child is passed its position in the list.
void CEditorItem::Deactivate(int32_t)
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->Deactivate(static_cast<int32_t>(i));
}

void CEditorItem::SyncTransform(int32_t nFlag)
{
    if (nFlag)
        for (CEditorItem* pChild : m_Children)
            pChild->SyncTransform(1);
}

// Zero lets the call reach hidden direct children, but deeper levels receive 1 and so skip hidden
// items.
void CEditorItem::UpdateConditions(int32_t nVisibleOnly)
{
    for (CEditorItem* pChild : m_Children)
        if (!nVisibleOnly || !pChild->IsHidden())
            pChild->UpdateConditions(1);
}

void CEditorItem::Update()
{
    if (m_pMeshInstance)
    {
        SWorldTransform world;
        GetWorldTransform(&world);
        ApplyMeshTransform(world.vPosition, world.aRotation, world.vScale);
    }
    if (!m_Zones.empty())
    {
        // Members of all zones are set to 1 first and those of occupied zones to 0 afterwards. The
        // order matters because a child may belong to several zones: if one of them is occupied,
        // the 0 has to win.
        for (const SItemZone& zone : m_Zones)
            for (uint16_t nPosition : zone.children)
                m_Children[nPosition]->SetVisible(1);
        SVec3 aPlayers[kMaxZonePlayers];
        const int32_t nPlayers = s_pfnPlayerPositions ? s_pfnPlayerPositions(aPlayers, kMaxZonePlayers) : 0;
        int32_t anOccupied[kMaxZonePlayers];
        int32_t nOccupied = 0;
        // The second bound protects the arrays if the callback reports more players than it was
        // given room for.
        for (int32_t i = 0; i < nPlayers && i < kMaxZonePlayers; ++i)
        {
            // Not recursive, because the index has to refer to this item's own m_Zones.
            const int32_t nZone = FindZoneAt(aPlayers[i], false);
            // A player outside the zones starts as known and adds nothing. Players in zones 2, -1
            // and 2 leave just one entry, 2.
            bool bKnown = nZone < 0;
            for (int32_t k = 0; k < nOccupied && !bKnown; ++k)
                bKnown = anOccupied[k] == nZone;
            if (!bKnown)
                anOccupied[nOccupied++] = nZone;
        }
        for (int32_t k = 0; k < nOccupied; ++k)
        {
            int32_t nZone = anOccupied[k];
            // Go back to the first zone of the linked group, then forward through all of it. If
            // zones 0, 3 and 5 share a pair and a player stands in 3, the walk returns to 0 and
            // visits 0, 3, 5. AddZone links only towards lower indexes, so both walks end.
            while (m_Zones[static_cast<size_t>(nZone)].nPrevious >= 0)
                nZone = m_Zones[static_cast<size_t>(nZone)].nPrevious;
            for (; nZone >= 0; nZone = m_Zones[static_cast<size_t>(nZone)].nNext)
                for (uint16_t nPosition : m_Zones[static_cast<size_t>(nZone)].children)
                    m_Children[nPosition]->SetVisible(0);
        }
    }
    // Runs after the zone pass, so IsHidden is asked once this call's visibility is settled.
    for (CEditorItem* pChild : m_Children)
        if (!pChild->IsHidden())
            pChild->Update();
}

// Draws nothing for the item itself; it only passes the call on.
void CEditorItem::DrawSelected(int32_t nFlag) const
{
    if (!nFlag)
        return;
    for (const CEditorItem* pChild : m_Children)
        pChild->DrawSelected(1);
}

void CEditorItem::DrawHighlightBox(uint32_t nColour, float fSize, bool bRecurse) const
{
    // The box follows the world axes whatever the item's rotation, and fSize is half its edge.
    const SVec3 aHalf[3] = {SVec3(fSize, 0.0f, 0.0f), SVec3(0.0f, fSize, 0.0f), SVec3(0.0f, 0.0f, fSize)};
    DrawDebugBox(GetWorldPosition(), aHalf, nColour, false);
    if (!bRecurse)
        return;
    for (const CEditorItem* pChild : m_Children)
        if (!pChild->IsHidden())
            pChild->DrawHighlightBox(nColour, fSize, true);
}

void CEditorItem::DrawBounds(uint32_t nColour, const SVec3* pHalfSizes, bool bRecursive) const
{
    SVec3 vCentre, aAxes[3];
    bool bBox = true;
    // Given half sizes are turned by the world rotation and need no mesh.
    if (pHalfSizes)
    {
        float aRows[9];
        GetWorldRotation(aRows);
        vCentre = GetWorldPosition();
        for (int i = 0; i < 3; ++i)
            aAxes[i] = SVec3(aRows[3 * i], aRows[3 * i + 1], aRows[3 * i + 2]) * (*pHalfSizes)[i];
    }
    else
        bBox = GetOrientedBox(&vCentre, aAxes, nullptr);
    // An item without a box is skipped, but its children are still drawn.
    if (bBox)
        DrawDebugBox(vCentre, aAxes, nColour, false);
    if (bRecursive)
        for (const CEditorItem* pChild : m_Children)
            pChild->DrawBounds(nColour, pHalfSizes, true);
}

void CEditorItem::DrawSelectionBounds(const SVec3* pHalfSizes, bool bRecursive) const
{
    // A hidden item gets its own colour and ends the recursion, so its children are not drawn.
    if (IsHidden())
    {
        DrawBounds(kBoundsHiddenColour, pHalfSizes, false);
        return;
    }
    // Being locked outranks being deletable: an item that is not editable gets the locked colour
    // even when m_bDeletable is set.
    const uint32_t nColour = !m_bEditable ? kBoundsLockedColour : m_bDeletable ? kBoundsDeletableColour : kBoundsEditableColour;
    DrawBounds(nColour, pHalfSizes, false);
    if (bRecursive)
        for (const CEditorItem* pChild : m_Children)
            pChild->DrawSelectionBounds(pHalfSizes, true);
}

bool CEditorItem::GetOrientedBox(SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes) const
{
    // A local centre is passed down so the parent's offset can be added even when the caller wants
    // only the axes.
    SVec3 vCentre;
    if (!CGameInstance::GetOrientedBox(&vCentre, pHalfAxes3, pHalfSizes))
        return false;
    if (m_pParent)
        vCentre += m_pParent->GetWorldPosition();
    if (pCentre)
        *pCentre = vCentre;
    return true;
}

// ------------------------------------------------------------------------------------------- queries

int32_t CEditorItem::CollectHits(CEditorItem** ppOut, int32_t nCapacity, const SVec3& vCentre, const SVec3& vDirection,
                                 float fHalfLength, const SVec3* pHalfSizes, bool bRecursive, bool bIncludeHidden)
{
    // Tests the children, not this item, and lists a child before its descendants. The results
    // follow child order, not distance along the segment.
    int32_t nStored = 0;
    for (CEditorItem* pChild : m_Children)
    {
        if (!ppOut || nStored >= nCapacity)
            break;
        // Skips the child together with everything below it.
        if (pChild->IsHidden() && !bIncludeHidden)
            continue;
        SVec3 vBox, aHalfAxes[3];
        if (pChild->GetOrientedBox(&vBox, aHalfAxes, pHalfSizes) &&
            SegmentHitsOrientedBox(vCentre, vDirection, fHalfLength, vBox, aHalfAxes))
            ppOut[nStored++] = pChild;
        // The child writes behind the hits stored so far and gets only the remaining room, so the
        // total stays within nCapacity. It is searched even if its own box was missed, since its
        // children may lie outside that box or it may have none.
        if (bRecursive)
            nStored += pChild->CollectHits(ppOut + nStored, nCapacity - nStored, vCentre, vDirection, fHalfLength,
                                           pHalfSizes, true, bIncludeHidden);
    }
    return nStored;
}

// Returns the first hit in depth-first child order, which need not be the one nearest to the
// segment's start.
CEditorItem* CEditorItem::FindFirstHit(const SVec3& vCentre, const SVec3& vDirection, float fHalfLength,
                                       const SVec3* pHalfSizes, bool bRecursive, bool bIncludeHidden)
{
    for (CEditorItem* pChild : m_Children)
    {
        if (pChild->IsHidden() && !bIncludeHidden)
            continue;
        SVec3 vBox, aHalfAxes[3];
        if (pChild->GetOrientedBox(&vBox, aHalfAxes, pHalfSizes) &&
            SegmentHitsOrientedBox(vCentre, vDirection, fHalfLength, vBox, aHalfAxes))
            return pChild;
        if (bRecursive)
            if (CEditorItem* pHit =
                    pChild->FindFirstHit(vCentre, vDirection, fHalfLength, pHalfSizes, true, bIncludeHidden))
                return pHit;
    }
    return nullptr;
}

int32_t CEditorItem::FindItemsById(int32_t nId, CEditorItem** ppOut, int32_t nCapacity, bool bRecursive,
                                   bool bIncludeHidden)
{
    if (!ppOut || nCapacity <= 0)
        return 0;
    int32_t nStored = 0;
    // Compares the item's own m_nId, not the names map, and does so even if this item is hidden;
    // the hidden filter applies to children only.
    if (m_nId == nId)
        ppOut[nStored++] = this;
    if (bRecursive)
        for (CEditorItem* pChild : m_Children)
        {
            if (nStored >= nCapacity)
                break;
            if (pChild->IsHidden() && !bIncludeHidden)
                continue;
            nStored += pChild->FindItemsById(nId, ppOut + nStored, nCapacity - nStored, true, bIncludeHidden);
        }
    return nStored;
}

int32_t CEditorItem::FindItemsByName(const char* pName, CEditorItem** ppOut, int32_t nCapacity, bool bRecursive,
                                     bool bIncludeHidden)
{
    if (!pName || !ppOut)
        return 0;
    // The search compares hashes, so a different name with the same hash would match as well.
    return FindItemsById(GameplayNameId(pName), ppOut, nCapacity, bRecursive, bIncludeHidden);
}

int32_t CEditorItem::CountNamedChildren(bool bRecursive, bool bIncludeHidden) const
{
    // The item's own entries are counted whether or not their children are hidden; the flag only
    // decides which children are descended into.
    auto nCount = static_cast<int32_t>(m_NamedChildren.size());
    if (bRecursive)
        for (const CEditorItem* pChild : m_Children)
            if (bIncludeHidden || !pChild->IsHidden())
                nCount += pChild->CountNamedChildren(true, bIncludeHidden);
    return nCount;
}

// The stored positions are relative to the item that holds each entry. After a recursive call they
// come from several lists, so only the ids are meaningful then, and CollectIds reads nothing else.
void CEditorItem::CollectIdEntries(std::multimap<int32_t, uint16_t>* pOut, bool bRecursive, bool bIncludeHidden) const
{
    if (!pOut)
        return;
    for (const auto& [nId, nPosition] : m_NamedChildren)
        if (bIncludeHidden || !m_Children[nPosition]->IsHidden())
            pOut->emplace(nId, nPosition);
    if (bRecursive)
        for (const CEditorItem* pChild : m_Children)
            if (bIncludeHidden || !pChild->IsHidden())
                pChild->CollectIdEntries(pOut, true, bIncludeHidden);
}

void CEditorItem::CollectIds(int32_t* pOut, int32_t nCapacity, int32_t* pCount, bool bRecursive,
                             bool bIncludeHidden) const
{
    std::multimap<int32_t, uint16_t> entries;
    CollectIdEntries(&entries, bRecursive, bIncludeHidden);
    int32_t nCount = 0;
    // upper_bound jumps past the repeats of an id, so ids 3, 3, 7 give 3 and 7 in ascending order.
    for (auto it = entries.begin(); it != entries.end() && pOut && nCount < nCapacity;
         it = entries.upper_bound(it->first))
        pOut[nCount++] = it->first;
    if (pCount)
        *pCount = nCount;
}

// Recursive worker behind CollectItemPositions: pOut and pCount must not be null, and *pCount runs
// on through the whole tree as the write position.
void CEditorItem::CollectPositions(int32_t nId, float* pOut, int32_t nCapacityFloats, int32_t* pCount, bool bRecursive,
                                   bool bIncludeHidden) const
{
    const auto range = m_NamedChildren.equal_range(nId);
    for (auto it = range.first; it != range.second; ++it)
    {
        const CEditorItem* pChild = m_Children[it->second];
        if (pChild->IsHidden() && !bIncludeHidden)
            continue;
        // Stores whole triples only: with room for 7 floats, two positions fit and the third (9 >
        // 7) ends the search. The count never drops, so later siblings stop here too.
        if ((*pCount + 1) * 3 > nCapacityFloats)
            return;
        const SVec3 v = pChild->GetWorldPosition();
        float* p = pOut + 3 * (*pCount);
        p[0] = v.x;
        p[1] = v.y;
        p[2] = v.z;
        ++*pCount;
    }
    if (bRecursive)
        for (const CEditorItem* pChild : m_Children)
            if (bIncludeHidden || !pChild->IsHidden())
                pChild->CollectPositions(nId, pOut, nCapacityFloats, pCount, true, bIncludeHidden);
}

void CEditorItem::CollectItemPositions(int32_t nId, float* pOut, int32_t nCapacityFloats, int32_t* pCount,
                                       bool bRecursive, bool bIncludeHidden) const
{
    // Counts positions, not floats; three floats are written for each.
    int32_t nCount = 0;
    if (pOut)
        CollectPositions(nId, pOut, nCapacityFloats, &nCount, bRecursive, bIncludeHidden);
    if (pCount)
        *pCount = nCount;
}

void CEditorItem::CollectItemPositionsByName(const char* pName, float* pOut, int32_t nCapacityFloats,
                                             int32_t* pCount, bool bRecursive, bool bIncludeHidden) const
{
    if (!pName || !pOut)
    {
        if (pCount)
            *pCount = 0;
        return;
    }
    CollectItemPositions(GameplayNameId(pName), pOut, nCapacityFloats, pCount, bRecursive, bIncludeHidden);
}

// ----------------------------------------------------------------------------------- world transform

void CEditorItem::GetWorldTransform(SWorldTransform* pOut) const
{
    // Collects the chain from this item upwards, then composes it from the top down, because each
    // step needs the finished transform of its parent.
    const CEditorItem* aChain[kMaxParentChain];
    int32_t nChain = 0;
    for (const CEditorItem* p = this; p; p = p->m_pParent)
    {
        // Ancestors beyond the limit are ignored, and the last item collected is treated as the
        // root.
        if (nChain == kMaxParentChain)
        {
            LogPrintf("CEditorItem: parent chain longer than %d items, cut\n", kMaxParentChain);
            break;
        }
        aChain[nChain++] = p;
    }
    // The array holds at least this item, so the index is valid.
    const CEditorItem* pTop = aChain[nChain - 1];
    pOut->vPosition = pTop->m_vLocalPosition;
    std::memcpy(pOut->aRotation, pTop->m_aRotation, sizeof(pOut->aRotation));
    pOut->vScale = pTop->m_vScale;
    for (int32_t i = nChain - 2; i >= 0; --i)
    {
        const CEditorItem* p = aChain[i];
        // The position has to come first, while pOut still holds the parent's rotation and scale.
        // For an unturned parent at (10,0,0) with scale 2, a child at local (1,0,0) lands at
        // (12,0,0).
        pOut->vPosition += TimesRows(Scaled(pOut->vScale, p->m_vLocalPosition), pOut->aRotation);
        // Vectors are rows, so the child's rotation stands on the left and applies before the
        // parent's.
        MultiplyRows(p->m_aRotation, pOut->aRotation, pOut->aRotation);
        pOut->vScale = Scaled(pOut->vScale, p->m_vScale);
    }
}

SVec3 CEditorItem::GetWorldPosition() const
{
    SWorldTransform world;
    GetWorldTransform(&world);
    return world.vPosition;
}

void CEditorItem::GetWorldPosition(const CEditorItem* pItem, SVec3* pOut)
{
    // A null argument leaves *pOut unchanged, so the caller should set it beforehand.
    if (pItem && pOut)
        *pOut = pItem->GetWorldPosition();
}

void CEditorItem::GetWorldRotation(float* pOut9) const
{
    SWorldTransform world;
    GetWorldTransform(&world);
    std::memcpy(pOut9, world.aRotation, sizeof(world.aRotation));
}

SVec3 CEditorItem::GetWorldScale() const
{
    SWorldTransform world;
    GetWorldTransform(&world);
    return world.vScale;
}

void CEditorItem::SetWorldPosition(const SVec3& vPoint)
{
    // Without a parent the local position is the world position.
    if (!m_pParent)
    {
        m_vLocalPosition = vPoint;
        return;
    }
    SWorldTransform parent;
    m_pParent->GetWorldTransform(&parent);
    const SVec3 d = vPoint - parent.vPosition;
    // A parent scale of 0 on an axis gives 0 there instead of a division by zero.
    const SVec3 vUnscaled(parent.vScale.x != 0.0f ? d.x / parent.vScale.x : 0.0f,
                          parent.vScale.y != 0.0f ? d.y / parent.vScale.y : 0.0f,
                          parent.vScale.z != 0.0f ? d.z / parent.vScale.z : 0.0f);
    m_vLocalPosition = TimesTransposed(vUnscaled, parent.aRotation);
}

// --------------------------------------------------------------------------------------------- zones

SOrientedBox CEditorItem::PlaceBox(const SOrientedBox& local, const SWorldTransform& world)
{
    SOrientedBox placed;
    // Built the same way as a child's world position: scale, turn, then shift.
    placed.vCentre = world.vPosition + TimesRows(Scaled(world.vScale, local.vCentre), world.aRotation);
    for (int i = 0; i < 3; ++i)
        placed.aAxes[i] = TimesRows(local.aAxes[i], world.aRotation);
    placed.vExtents = Scaled(local.vExtents, world.vScale);
    return placed;
}

// Meant for a single box; loops over zones fetch the world transform once and call PlaceBox
// directly.
SOrientedBox CEditorItem::PlaceInWorld(const SOrientedBox& local) const
{
    SWorldTransform world;
    GetWorldTransform(&world);
    return PlaceBox(local, world);
}

// Returns the new zone's index, or -1 at the limit.
int32_t CEditorItem::AddZone(const SOrientedBox& localBox, uint8_t nPairFirst, uint8_t nPairSecond)
{
    if (GetZoneCount() >= kMaxZones)
    {
        LogPrintf("CEditorItem: more than %d zones, the zone is left out\n", kMaxZones);
        return -1;
    }
    const int32_t nIndex = GetZoneCount();
    // The vector grows before any reference is taken, so zone and earlier both stay valid for the
    // rest of the function.
    SItemZone& zone = m_Zones.emplace_back();
    zone.localBox = localBox;
    zone.aPair[0] = nPairFirst;
    zone.aPair[1] = nPairSecond;
    // Links to the nearest earlier zone with the same pair, which makes each group one chain in
    // ascending order. With pairs (1,2), (3,4), (1,2), zone 2 gets nPrevious 0 and zone 0 gets
    // nNext 2.
    for (int32_t i = nIndex - 1; i >= 0; --i)
    {
        SItemZone& earlier = m_Zones[static_cast<size_t>(i)];
        if (earlier.aPair[0] == nPairFirst && earlier.aPair[1] == nPairSecond)
        {
            zone.nPrevious = i;
            earlier.nNext = nIndex;
            break;
        }
    }
    SWorldTransform world;
    GetWorldTransform(&world);
    const SOrientedBox placed = PlaceBox(localBox, world);
    // Places children that were there before the zone; AddChild handles those that come later.
    for (size_t n = 0; n < m_Children.size(); ++n)
        if (placed.Contains(m_Children[n]->GetWorldPosition()))
            zone.AddMember(static_cast<uint16_t>(n));
    return nIndex;
}

void CEditorItem::BuildZones(int32_t hCpuMesh)
{
    m_Zones.clear();
    const auto nNodes = static_cast<int32_t>(CpuMeshGetNodeCount(hCpuMesh));
    for (int32_t n = 0; n < nNodes; ++n)
    {
        if (!(CpuMeshGetNodeFlags(hCpuMesh, n) & e_CpuNodeHouse))
            continue;
        // Checked here as well as in AddZone so that a mesh with too many zones is reported once
        // and the loop stops.
        if (GetZoneCount() >= kMaxZones)
        {
            LogPrintf("CEditorItem: mesh with more than %d zone nodes, the rest are left out\n", kMaxZones);
            break;
        }
        // The box stays in the item's local space; PlaceBox takes it to the world at each query,
        // so moving the item needs no rebuild.
        const SOrientedBox box = CpuNodeBox(hCpuMesh, n, kZoneExtentScale);
        // The pair: the name's last two characters, each a digit's value (0 for anything else); a
        // shorter name counts its missing characters as 0.
        const char* pName = CpuMeshGetNodeName(hCpuMesh, n);
        const size_t nLength = pName ? std::strlen(pName) : 0;
        // A name ending in 12 gives the pair 1, 2; one ending in l7 gives 0, 7.
        const uint8_t nFirst = nLength >= 2 ? DigitValue(pName[nLength - 2]) : 0;
        const uint8_t nSecond = nLength >= 1 ? DigitValue(pName[nLength - 1]) : 0;
        AddZone(box, nFirst, nSecond);
    }
}

const SItemZone* CEditorItem::GetZone(int32_t n) const
{
    // The pointer goes stale when zones are added or rebuilt.
    return n >= 0 && n < GetZoneCount() ? &m_Zones[static_cast<size_t>(n)] : nullptr;
}

// Returns the lowest matching index, or -1. In a recursive search the index may belong to a
// descendant's zones, and the result does not say whose, so only a non-recursive result may be
// used to index this item's zones.
int32_t CEditorItem::FindZoneAt(const SVec3& vPoint, bool bRecursive) const
{
    // Recursive calls count too, so one search can add several.
    ++m_nZoneQueries;
    if (!m_Zones.empty())
    {
        SWorldTransform world;
        GetWorldTransform(&world);
        for (size_t n = 0; n < m_Zones.size(); ++n)
            if (PlaceBox(m_Zones[n].localBox, world).Contains(vPoint))
                return static_cast<int32_t>(n);
    }
    if (bRecursive)
        for (const CEditorItem* pChild : m_Children)
            if (!pChild->IsHidden())
            {
                const int32_t nZone = pChild->FindZoneAt(vPoint, true);
                if (nZone >= 0)
                    return nZone;
            }
    return -1;
}

void SetActivePlayerPositions(FActivePlayerPositions pfnPositions)
{
    // Null turns the source off again.
    s_pfnPlayerPositions = pfnPositions;
}

int32_t CollectActivePlayerPositions(SVec3* pOut, int32_t nCapacity)
{
    return s_pfnPlayerPositions && pOut && nCapacity > 0 ? s_pfnPlayerPositions(pOut, nCapacity) : 0;
}

// ------------------------------------------------------------------------------------ gameplay names

namespace
{
// The gameplay names: one text per distinct name, the items pointing at them. Main thread.
std::vector<std::unique_ptr<std::string>>& GameplayNames()
{
    // Each text has its own allocation, so pointers handed out by c_str stay valid when the vector
    // grows; strings held directly could move with it.
    static std::vector<std::unique_ptr<std::string>> s_names;
    return s_names;
}
} // namespace

int32_t GameplayNameId(const char* pName)
{
    // Starts at 5381, then multiplies by 33 and xors in each character: for "a", 5381 * 33 =
    // 177573, and xor 97 gives 177604. Null returns the start value. The arithmetic is unsigned so
    // that overflow wraps.
    uint32_t nHash = 5381;
    // Characters are widened as signed, so bytes from 128 up give the same id whether the
    // platform's plain char is signed or not.
    if (pName)
        for (const char* p = pName; *p; ++p)
            nHash = (nHash * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return static_cast<int32_t>(nHash);
}

int32_t FindGameplayName(const char* pName)
{
    if (!pName)
        return -1;
    const auto& names = GameplayNames();
    // Compares the full text, case included, so two names with equal hashes still get separate
    // entries.
    for (size_t i = 0; i < names.size(); ++i)
        if (*names[i] == pName)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t GetGameplayNameCount()
{
    return static_cast<int32_t>(GameplayNames().size());
}

const char* GetGameplayName(int32_t nIndex)
{
    const auto& names = GameplayNames();
    // The text belongs to the table and lasts until ClearGameplayNames.
    return nIndex >= 0 && size_t(nIndex) < names.size() ? names[size_t(nIndex)]->c_str() : nullptr;
}

// Frees the texts that items point to through m_pName, so no item may read its name afterwards
// until it is set again.
void ClearGameplayNames()
{
    GameplayNames().clear();
}

bool CEditorItem::SetGameplayName(const char* pName)
{
    if (!pName)
    {
        // Only the name is cleared: m_nId stays, so FindItemsById still matches the old id, while
        // AddChild no longer registers the item by itself.
        m_pName = nullptr;
        return true;
    }
    auto& names = GameplayNames();
    int32_t nIndex = FindGameplayName(pName);
    if (nIndex < 0)
    {
        // When the table is full the item keeps its previous name and id. A name already in the
        // table never gets this far, so it can still be assigned.
        if (GetGameplayNameCount() >= kMaxGameplayNames)
        {
            DataMessage("Maximum gameplay surfaces names reached (%d), increase the limit", kMaxGameplayNames);
            return false;
        }
        names.push_back(std::make_unique<std::string>(pName));
        nIndex = GetGameplayNameCount() - 1;
    }
    // Points at the table's copy rather than the caller's buffer, which may be temporary; items
    // with the same name share one pointer.
    m_pName = names[static_cast<size_t>(nIndex)]->c_str();
    m_nId = GameplayNameId(pName);
    return true;
}
