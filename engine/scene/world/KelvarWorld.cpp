// [SECTION] world pointer, helpers
// [SECTION] construction, instance table
// [SECTION] sector membership
// [SECTION] loading
// [SECTION] tree descent, floor zones, zone links

#include "engine/scene/world/KelvarWorld.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "engine/foundation/io/ZorvFile.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/WorldFile.h"

// Keeps the level's instances in a slot table and its static geometry in flat arrays, and answers
// which cell, sector or floor zone lies at a point. Loading decodes a file, validates it, copies
// it into shared blocks that polygons, cells and zones point into, and then links the table's
// instances into the new sectors. Since sectors hold the heads of the instance lists, instances
// have to be unlinked before the geometry is freed and linked again once the new tree stands.
// Point lookups walk the tree from node 0, so the tree must hold at least one node, which the
// constructor ensures by making the empty world first.
CKelvarWorld* g_pKelvarWorld = nullptr;

namespace
{
// Far outside any level yet finite, so a height measured from the empty cell's lower face stays an
// ordinary number rather than infinity.
constexpr float WORLD_EMPTY_EXTENT = 1e32f;
// Checked before the read buffer is sized, so an oversized file is turned away without allocating
// memory for it.
constexpr uint32_t WORLD_FILE_MAX_BYTES = 512u * 1024 * 1024;
constexpr int32_t INSTANCE_TABLE_FIRST_GROWTH = 16;
} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] world pointer, helpers
// ---------------------------------------------------------------------------------------------

void BoundedStrCat(char* pBuffer, const char* pText)
{
    // The length scan stops at 255, so even a buffer without a terminator is never read or written
    // past index 255. Text that does not fit is cut: a name of 251 characters still leaves room
    // for the four of ".gel", a longer one loses part of it.
    size_t nLength = strnlen(pBuffer, 255);
    while (nLength < 255 && *pText)
        pBuffer[nLength++] = *pText++;
    pBuffer[nLength] = 0;
}

// Clears only the gather stamp and the instance references. The box, links and polygon pointers
// stay, which lets the loader call this after it has filled them in.
int CKelvarCell::Reset()
{
    m_nGatherStamp = ~0u;
    m_aInstanceRefs.clear();
    return 0;
}

// Descends from pNodes[0] until an index turns negative. Child indices count from pNodes, so a
// caller may pass the root of a subtree inside a larger block. A negative child is a leaf that
// stores cell n as -1 - n, so -1 is cell 0 and -4 is cell 3.
int32_t WalkNodeTree(const WorldNode* pNodes, const SVec3& point)
{
    // the coordinates by axis (a validated axis is 0..2; the fourth entry keeps any other on z, as
    // WorldNodeIsBack does for 3)
    const float afPoint[4] = {point.x, point.y, point.z, point.z};
    int32_t nIndex = 0;
    while (nIndex >= 0)
    {
        const WorldNode& node = pNodes[nIndex];
        // The plane lies at -m_fOffset on the axis, and a point exactly on it goes to the back.
        // With offset -10 on x, x = 10 gives 0 and goes back, while x = 10.5 gives 0.5 and goes to
        // the front.
        const bool bBack = afPoint[node.m_nAxis & 3] + node.m_fOffset <= 0.0f;
        nIndex = bBack ? node.m_nBack : node.m_nFront;
    }
    // WORLD_NO_CELL is negative too, so it has to be told apart before the leaf is decoded, or it
    // would turn into a meaningless cell index.
    return nIndex == WORLD_NO_CELL ? WORLD_NO_CELL : -1 - nIndex;
}

// A face link has three forms: WORLD_NO_CELL for no neighbour, another negative value for a single
// neighbour stored as -1 - cell, and zero or more for the local tree node that sorts several
// neighbours by the crossing point.
int32_t CKelvarCell::FollowFace(int nFace, const SVec3& point) const
{
    const int32_t nLink = m_anFaceLinks[nFace];
    if (nLink == WORLD_NO_CELL)
        return WORLD_NO_CELL;
    if (nLink < 0)
        return -1 - nLink;
    // The walk starts at the linked node, so the child indices below it are relative to that node
    // and not to the start of m_pLocalTree.
    return WalkNodeTree(m_pLocalTree + nLink, point);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] construction, instance table
// ---------------------------------------------------------------------------------------------

CKelvarWorld::CKelvarWorld(const char* pName, bool bCellDataInLevelArena)
    : m_bCellDataInLevelArena(bCellDataInLevelArena)
{
    g_pKelvarWorld = this;
    // Gives the tree its root node before Load runs, so lookups work even when no name is given.
    MakeEmpty();
    if (pName)
        Load(pName);
}

CKelvarWorld::~CKelvarWorld()
{
    // The loop holds a reference to the slot, so the slot ends up null on every path, also for
    // lights, which are neither released nor deleted here.
    for (CKelvarInstance*& pInstance : m_apInstances)
    {
        if (pInstance && !pInstance->IsOwnedByWorld())
            ReleaseInstance(pInstance);
        else if (pInstance && pInstance->GetKind() != e_InstanceKind_Light)
            delete pInstance;
        pInstance = nullptr;
    }
    // Another world may have been constructed since and taken the pointer; it must not lose it
    // when this one goes.
    if (g_pKelvarWorld == this)
        g_pKelvarWorld = nullptr;
}

void CKelvarWorld::InitInstanceTable(int32_t nCapacity)
{
    // Any existing capacity ends the call, including one that AddInstance grew by itself, so a
    // table in use is never wiped.
    if (m_nInstanceCapacity != 0)
        return;
    // Lookups keep only the id bits under INSTANCE_SLOT_MASK, so a slot above the mask could never
    // be reached by its id.
    if (nCapacity <= 0 || static_cast<uint32_t>(nCapacity) > INSTANCE_SLOT_MASK + 1)
    {
        LogPrintf("CKelvarWorld::InitInstanceTable: capacity %d refused\n", nCapacity);
        return;
    }
    m_apInstances.assign(static_cast<size_t>(nCapacity), nullptr);
    m_anSideA.assign(static_cast<size_t>(nCapacity), 0);
    m_anSideB.assign(static_cast<size_t>(nCapacity), 0);
    m_nInstanceCapacity = nCapacity;
    m_nInstanceCount = nCapacity;
}

void CKelvarWorld::SetInstanceCount(int32_t nCount)
{
    // Clamped to 0..capacity because AddInstance uses the count as the index of the next slot.
    // Lowering it clears no slot; AddInstance steps over those still occupied.
    m_nInstanceCount = nCount < 0 ? 0 : (nCount > m_nInstanceCapacity ? m_nInstanceCapacity : nCount);
}

// Returns the start of the table, not the new slot, and does so on failure as well, so the result
// does not tell whether the instance was stored; its m_nId does. Growth can move the table, which
// makes a pointer returned earlier stale.
CKelvarInstance** CKelvarWorld::AddInstance(CKelvarInstance* pInstance)
{
    if (!pInstance)
    {
        LogPrintf("CKelvarWorld::AddInstance: no instance\n");
        return m_apInstances.data();
    }
    // PlaceInstance fills slots without moving the count, so the next slot may already be taken.
    // Running to the capacity here leads into the growth below.
    while (m_nInstanceCount < m_nInstanceCapacity && m_apInstances[static_cast<size_t>(m_nInstanceCount)])
    {
        LogPrintf("CKelvarWorld::AddInstance: slot %d already holds a placed instance, passed over\n",
                 m_nInstanceCount);
        ++m_nInstanceCount;
    }
    if (m_nInstanceCount >= m_nInstanceCapacity)
    {
        // Capacity goes 0, 16, 32, 64 and so on. The 64-bit product cannot overflow before it is
        // compared with the slot limit.
        const int64_t nGrown = m_nInstanceCapacity ? int64_t(m_nInstanceCapacity) * 2 : INSTANCE_TABLE_FIRST_GROWTH;
        if (nGrown > int64_t(INSTANCE_SLOT_MASK) + 1)
        {
            LogPrintf("CKelvarWorld::AddInstance: instance table full (%d slots)\n", m_nInstanceCapacity);
            return m_apInstances.data();
        }
        m_nInstanceCapacity = static_cast<int32_t>(nGrown);
        // The two side arrays are indexed by the same slots, so the three must grow together; new
        // slots start null and zero.
        m_apInstances.resize(static_cast<size_t>(nGrown), nullptr);
        m_anSideA.resize(static_cast<size_t>(nGrown), 0);
        m_anSideB.resize(static_cast<size_t>(nGrown), 0);
    }
    pInstance->m_nId = m_nInstanceCount;
    m_apInstances[static_cast<size_t>(m_nInstanceCount)] = pInstance;
    ++m_nInstanceCount;
    return m_apInstances.data();
}

// Only the masked bits choose the slot, but the whole id is stored, so bits above the mask
// survive. The instance count is left alone.
bool CKelvarWorld::PlaceInstance(int32_t nId, CKelvarInstance* pInstance)
{
    const uint32_t nSlot = static_cast<uint32_t>(nId) & INSTANCE_SLOT_MASK;
    if (!pInstance || nId < 0 || nSlot >= static_cast<uint32_t>(m_nInstanceCapacity) || m_apInstances[nSlot])
    {
        LogPrintf("CKelvarWorld::PlaceInstance: id 0x%x refused (%d slots)\n", static_cast<unsigned>(nId),
                 m_nInstanceCapacity);
        return false;
    }
    pInstance->m_nId = nId;
    m_apInstances[nSlot] = pInstance;
    return true;
}

// Ids that differ only above the mask reach the same slot, and the stored instance's own id is not
// compared with the one asked for.
CKelvarInstance* CKelvarWorld::GetInstance(int32_t nId) const
{
    if (nId < 0)
        return nullptr;
    const uint32_t nSlot = static_cast<uint32_t>(nId) & INSTANCE_SLOT_MASK;
    if (nSlot >= static_cast<uint32_t>(m_nInstanceCapacity))
    {
        LogPrintf("CKelvarWorld::GetInstance: id 0x%x outside the table (%d slots)\n", static_cast<unsigned>(nId),
                 m_nInstanceCapacity);
        return nullptr;
    }
    return m_apInstances[nSlot];
}

CKelvarInstance* CKelvarWorld::ReplaceInstance(int32_t nId, CKelvarInstance* pInstance)
{
    const uint32_t nSlot = static_cast<uint32_t>(nId) & INSTANCE_SLOT_MASK;
    if (!pInstance || nId < 0 || nSlot >= static_cast<uint32_t>(m_nInstanceCapacity))
    {
        LogPrintf("CKelvarWorld::ReplaceInstance: id 0x%x refused (%d slots)\n", static_cast<unsigned>(nId),
                  m_nInstanceCapacity);
        return nullptr;
    }
    CKelvarInstance* pOld = m_apInstances[nSlot];
    if (pOld && pOld != pInstance)
    {
        // ppLink points at the link itself, the head or some m_pNextActive, so replacing the first
        // entry needs no special case. The new instance must not already be on the list, because
        // its own m_pNextActive is overwritten.
        for (CKelvarInstance** ppLink = &m_pActiveList; *ppLink; ppLink = &(*ppLink)->m_pNextActive)
        {
            if (*ppLink == pOld)
            {
                *ppLink = pInstance;
                pInstance->m_pNextActive = pOld->m_pNextActive;
                pOld->m_pNextActive = nullptr;
                break;
            }
        }
    }
    m_apInstances[nSlot] = pInstance;
    return pOld;
}

void CKelvarWorld::AddActiveInstance(CKelvarInstance* pInstance)
{
    if (!pInstance)
        return;
    // Linking an instance twice would close the list into a loop: with A at the head, adding A
    // again would make A its own successor and a walk would never end.
    for (const CKelvarInstance* p = m_pActiveList; p; p = p->m_pNextActive)
        if (p == pInstance)
            return;
    pInstance->m_pNextActive = m_pActiveList;
    m_pActiveList = pInstance;
}

void CKelvarWorld::ReleaseInstance(CKelvarInstance* pInstance)
{
    if (!pInstance)
        return;
    // Out of the moving instances too: the caller may destroy it next.
    ForgetMobileInstance(pInstance);
    // Has to come before m_nSector and m_pNextInSector are reset, since UnlinkInstance finds the
    // list through the first and closes the gap with the second.
    if (pInstance->m_nSector != -1)
        UnlinkInstance(pInstance);
    pInstance->m_pNextInSector = nullptr;
    pInstance->m_nSector = -1;
    pInstance->m_nFloorZone = -1;
    for (CKelvarInstance** ppLink = &m_pActiveList; *ppLink; ppLink = &(*ppLink)->m_pNextActive)
        if (*ppLink == pInstance)
        {
            *ppLink = pInstance->m_pNextActive;
            break;
        }
    pInstance->m_pNextActive = nullptr;
    const uint32_t nSlot = static_cast<uint32_t>(pInstance->m_nId) & INSTANCE_SLOT_MASK;
    // The slot may hold another instance by now, for example after ReplaceInstance, and that one
    // must keep its place.
    if (pInstance->m_nId >= 0 && nSlot < static_cast<uint32_t>(m_nInstanceCapacity) && m_apInstances[nSlot] == pInstance)
        m_apInstances[nSlot] = nullptr;
    pInstance->m_nId = -1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] sector membership
// ---------------------------------------------------------------------------------------------

void CKelvarWorld::LinkInstance(CKelvarInstance* pInstance, const SVec3* pPoint)
{
    // An instance sits in at most one sector list, as it has a single m_pNextInSector. To move it,
    // unlink it and set m_nSector back to -1 first.
    if (pInstance->m_nSector != -1)
        return;
    const SVec3 point = pPoint ? *pPoint : pInstance->m_vPosition;
    pInstance->m_nSector = FindSector(point);
    // The start cell -1 makes the search locate the cell from the point. The zone is computed at
    // link time and stays as it is until the instance is linked again.
    pInstance->m_nFloorZone = FindFloorZone(point, -1);
    if (pInstance->m_nSector != -1)
    {
        CKelvarCell& sector = GetSector(pInstance->m_nSector);
        pInstance->m_pNextInSector = sector.m_pInstances;
        sector.m_pInstances = pInstance;
    }
}

// Changes the list only. The instance keeps its m_nSector and m_pNextInSector, so the caller must
// reset them; with m_nSector still set, LinkInstance would return at once.
void CKelvarWorld::UnlinkInstance(CKelvarInstance* pInstance)
{
    const int32_t nSector = pInstance->m_nSector;
    if (nSector < 0 || nSector >= GetSectorCount())
        return;
    CKelvarCell& sector = GetSector(nSector);
    if (sector.m_pInstances == pInstance)
    {
        sector.m_pInstances = pInstance->m_pNextInSector;
        return;
    }
    for (CKelvarInstance* pWalk = sector.m_pInstances; pWalk; pWalk = pWalk->m_pNextInSector)
    {
        if (pWalk->m_pNextInSector == pInstance)
        {
            pWalk->m_pNextInSector = pInstance->m_pNextInSector;
            return;
        }
    }
}

// Must run while the old sectors still exist. Setting m_nSector to -1 is what later lets
// LinkAllInstances put the instances into the new sectors.
void CKelvarWorld::UnlinkAllInstances()
{
    for (CKelvarInstance* pInstance : m_apInstances)
    {
        if (!pInstance || pInstance->m_nSector == -1)
            continue;
        UnlinkInstance(pInstance);
        pInstance->m_pNextInSector = nullptr;
        pInstance->m_nFloorZone = -1;
        pInstance->m_nSector = -1;
    }
    // instances that are linked here but not in the table must not point into freed sectors
    for (CKelvarCell& sector : m_aSectors)
        sector.m_pInstances = nullptr;
}

// Uses each instance's own position and passes over any that is already linked.
void CKelvarWorld::LinkAllInstances()
{
    for (CKelvarInstance* pInstance : m_apInstances)
        if (pInstance)
            LinkInstance(pInstance, nullptr);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] loading
// ---------------------------------------------------------------------------------------------

void CKelvarWorld::FreeGeometry()
{
    // Polygons, cells and zones hold raw pointers into the blocks, so the arrays are emptied
    // together and none is left pointing into a cleared one.
    m_aVertices.clear();
    m_aVertexColours.clear();
    m_aPolygons.clear();
    m_aPolygonIndexBlock.clear();
    m_aTree.clear();
    m_aCells.clear();
    m_aSectors.clear();
    m_aCellPolygonBlock.clear();
    m_aCellGroupBoundsBlock.clear();
    m_aCellPolygonGroupBlock.clear();
    m_aCellNodeBlock.clear();
    m_aZones.clear();
    m_aZoneLinks.clear();
    m_aZoneBounds.clear();
}

void CKelvarWorld::MakeEmpty()
{
    FreeGeometry();
    // Both children are -1, the leaf for cell 0, so whichever side a point falls on, FindCell
    // answers 0.
    m_aTree.push_back(WorldNode{0, 0, 0.0f, -1, -1});
    CKelvarCell all;
    for (int nAxis = 0; nAxis < 3; ++nAxis)
    {
        // Boxes are stored as min, max per axis: entries 0 and 1 for x, 2 and 3 for y, 4 and 5 for
        // z.
        all.m_afBox[2 * nAxis] = -WORLD_EMPTY_EXTENT;
        all.m_afBox[2 * nAxis + 1] = WORLD_EMPTY_EXTENT;
    }
    m_aCells.push_back(all);
    m_aSectors.push_back(all);
}

// Each failure path ends in the empty world with the instances linked into its one sector, so the
// world stays usable after false. A file that does not open gives no log line, while one that
// opens but is too large or comes up short does.
bool CKelvarWorld::Load(const char* pName)
{
    if (!pName)
    {
        UnlinkAllInstances();
        MakeEmpty();
        LinkAllInstances();
        return false;
    }
    char acFile[256] = {};
    BoundedStrCat(acFile, pName);
    BoundedStrCat(acFile, ".gel");

    std::vector<uint8_t> aBytes;
    bool bRead = false;
    CZorvFile file;
    if (file.Open(acFile, e_ZorvRead, false))
    {
        const uint32_t nSize = file.GetSize();
        if (nSize <= WORLD_FILE_MAX_BYTES)
        {
            aBytes.resize(nSize);
            // An empty file counts as read, which leaves the verdict on it to ReadWorldFile.
            bRead = nSize == 0 || file.Read(aBytes.data(), nSize) == nSize;
        }
        file.Close();
        if (!bRead)
            LogPrintf("World file '%s' could not be read (%u bytes)\n", acFile, nSize);
    }
    if (!bRead)
    {
        UnlinkAllInstances();
        MakeEmpty();
        LinkAllInstances();
        return false;
    }

    SWorldFileData data;
    std::string sError;
    if (!ReadWorldFile(aBytes.data(), aBytes.size(), data, sError))
    {
        LogPrintf("World file '%s' refused: %s\n", acFile, sError.c_str());
        UnlinkAllInstances();
        MakeEmpty();
        LinkAllInstances();
        return false;
    }
    // No unlinking is needed on this path, as LoadFromData does it before it touches the geometry.
    return LoadFromData(data, acFile);
}

bool CKelvarWorld::LoadFromData(const SWorldFileData& data, const char* pNameForLog)
{
    UnlinkAllInstances();
    std::string sError;
    // An empty polygon list skips the validation, so sError stays empty and the empty world is
    // made without a log line.
    if (data.m_aPolygons.empty() || !ValidateWorldFile(data, sError))
    {
        if (!sError.empty())
            LogPrintf("World file '%s' refused: %s\n", pNameForLog ? pNameForLog : "", sError.c_str());
        MakeEmpty();
        LinkAllInstances();
        return false;
    }
    FreeGeometry();

    // polygons: one block of vertex indices
    size_t nTotal = 0;
    for (const SWorldFilePolygon& polygon : data.m_aPolygons)
        nTotal += polygon.m_aVertices.size();
    // The reserve is required, not just faster: polygons take pointers into this block while it is
    // being filled, and a reallocation would leave the earlier ones dangling. The total must
    // therefore match what the loop inserts.
    m_aPolygonIndexBlock.reserve(nTotal);
    m_aPolygons.reserve(data.m_aPolygons.size());
    for (const SWorldFilePolygon& polygon : data.m_aPolygons)
    {
        WorldPolygon out;
        out.m_nVertexCount = static_cast<int32_t>(polygon.m_aVertices.size());
        out.m_nQueryStamp = ~0u;
        out.m_nOwner = polygon.m_nOwner;
        out.m_vNormal = polygon.m_vNormal;
        out.m_fD = polygon.m_fD;
        // Taken before the insert, so it is the address where this polygon's first index is about
        // to land.
        out.m_pVertices = m_aPolygonIndexBlock.data() + m_aPolygonIndexBlock.size();
        m_aPolygonIndexBlock.insert(m_aPolygonIndexBlock.end(), polygon.m_aVertices.begin(), polygon.m_aVertices.end());
        m_aPolygons.push_back(out);
    }

    // floor zones and their link table
    const size_t nZones = data.m_aZoneEnds.size();
    // Every pair starts at 255, so links opened or closed earlier do not survive a load.
    m_aZoneLinks.assign(nZones * nZones, 255);
    m_aZones.resize(nZones);
    int32_t nFirst = 0;
    for (size_t j = 0; j < nZones; ++j)
    {
        FloorZone& zone = m_aZones[j];
        zone.m_nState = -1;
        zone.m_nIndex = static_cast<int32_t>(j);
        zone.m_nFirstPolygon = nFirst;
        // The file gives ends as one past the last polygon, while the zone keeps an inclusive
        // last. Ends 4 and 9 make zone 0 hold polygons 0..3 and zone 1 hold 4..8.
        zone.m_nLastPolygon = data.m_aZoneEnds[j] - 1;
        zone.m_pLinks = m_aZoneLinks.data() + j * nZones;
        nFirst = data.m_aZoneEnds[j];
    }

    // vertices, with the colour kept in 15 bits
    m_aVertices.reserve(data.m_aVertices.size());
    m_aVertexColours.reserve(data.m_aVertices.size());
    for (const SWorldFileVertex& vertex : data.m_aVertices)
    {
        m_aVertices.push_back(vertex.m_vPosition);
        // Five bits per channel, with byte 2 on top and byte 0 at the bottom. Bytes 255, 128, 8
        // become 31, 16, 1, packed as 1024 + 512 + 31 = 1567.
        m_aVertexColours.push_back(static_cast<uint16_t>(((vertex.m_aColour[2] >> 3) << 10) |
                                                         ((vertex.m_aColour[1] >> 3) << 5) | (vertex.m_aColour[0] >> 3)));
    }

    // bounds of the polygons (indices were checked by the validation)
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Boxes start inverted, minimum above maximum, so the first vertex sets both sides.
    std::vector<SPolygonBounds> aBounds(data.m_aPolygons.size(),
                                        SPolygonBounds{SVec3(kInfinity, kInfinity, kInfinity),
                                                       SVec3(-kInfinity, -kInfinity, -kInfinity)});
    for (size_t i = 0; i < data.m_aPolygons.size(); ++i)
    {
        SPolygonBounds& bounds = aBounds[i];
        for (int32_t nVertex : data.m_aPolygons[i].m_aVertices)
        {
            const SVec3& v = m_aVertices[static_cast<size_t>(nVertex)];
            for (int a = 0; a < 3; ++a)
            {
                bounds.m_vMin[a] = std::min(bounds.m_vMin[a], v[a]);
                bounds.m_vMax[a] = std::max(bounds.m_vMax[a], v[a]);
            }
        }
        // Swapping the inverted box makes it cover all space, so a bounds test cannot reject a
        // polygon without vertices. That agrees with PointOverPolygon, which accepts every point
        // for one.
        if (data.m_aPolygons[i].m_aVertices.empty())
            std::swap(bounds.m_vMin, bounds.m_vMax);
    }

    // each floor zone's box: the union of its polygons' boxes (its polygon run was checked by the validation)
    m_aZoneBounds.assign(nZones, SPolygonBounds{SVec3(kInfinity, kInfinity, kInfinity),
                                                SVec3(-kInfinity, -kInfinity, -kInfinity)});
    // A zone with an empty polygon run keeps the inverted box.
    for (size_t j = 0; j < nZones; ++j)
    {
        SPolygonBounds& zone = m_aZoneBounds[j];
        const int32_t nEnd = std::min(m_aZones[j].m_nLastPolygon + 1, static_cast<int32_t>(aBounds.size()));
        for (int32_t i = std::max(m_aZones[j].m_nFirstPolygon, 0); i < nEnd; ++i)
            for (int a = 0; a < 3; ++a)
            {
                zone.m_vMin[a] = std::min(zone.m_vMin[a], aBounds[static_cast<size_t>(i)].m_vMin[a]);
                zone.m_vMax[a] = std::max(zone.m_vMax[a], aBounds[static_cast<size_t>(i)].m_vMax[a]);
            }
    }

    // cells and sectors: their polygon lists (with the bounds beside them) and local trees share blocks
    size_t nCellPolygons = 0, nCellGroups = 0, nCellNodes = 0;
    for (const auto* pList : {&data.m_aCells, &data.m_aSectors})
        for (const SWorldFileCell& cell : *pList)
        {
            nCellPolygons += cell.m_aPolygons.size();
            // Rounds up, so one polygon more than a full group still gets a second group.
            nCellGroups += (cell.m_aPolygons.size() + CELL_POLYGON_GROUP - 1) / CELL_POLYGON_GROUP;
            nCellNodes += cell.m_aLocalTree.size();
        }
    // Sized for cells and sectors together, because both build calls append to these blocks and
    // the pointers handed out by the first must survive the second.
    m_aCellPolygonBlock.reserve(nCellPolygons);
    m_aCellGroupBoundsBlock.reserve(nCellGroups);
    m_aCellPolygonGroupBlock.reserve(nCellGroups);
    m_aCellNodeBlock.reserve(nCellNodes);
    // Copies one list of file cells. Each cell's polygon list is cut into groups of
    // CELL_POLYGON_GROUP: one box around the whole group, for skipping it at once, and the single
    // boxes stored by axis and lane, where lane k % CELL_POLYGON_GROUP belongs to list entry k.
    auto build = [this, &aBounds](const std::vector<SWorldFileCell>& aIn, std::vector<CKelvarCell>& aOut) {
        aOut.resize(aIn.size());
        for (size_t i = 0; i < aIn.size(); ++i)
        {
            const SWorldFileCell& in = aIn[i];
            CKelvarCell& cell = aOut[i];
            cell.m_nPolygonCount = static_cast<int32_t>(in.m_aPolygons.size());
            cell.m_pPolygons = m_aCellPolygonBlock.data() + m_aCellPolygonBlock.size();
            m_aCellPolygonBlock.insert(m_aCellPolygonBlock.end(), in.m_aPolygons.begin(), in.m_aPolygons.end());
            cell.m_pGroupBounds = m_aCellGroupBoundsBlock.data() + m_aCellGroupBoundsBlock.size();
            cell.m_pPolygonGroups = m_aCellPolygonGroupBlock.data() + m_aCellPolygonGroupBlock.size();
            for (size_t k = 0; k < in.m_aPolygons.size(); ++k)
            {
                const SPolygonBounds& bounds = aBounds[static_cast<size_t>(in.m_aPolygons[k])];
                const size_t nLane = k % CELL_POLYGON_GROUP;
                if (nLane == 0)
                {
                    m_aCellGroupBoundsBlock.push_back(bounds);
                    SPolygonBoundsGroup empty;
                    for (int a = 0; a < 3; ++a)
                        for (int32_t j = 0; j < CELL_POLYGON_GROUP; ++j)
                        {
                            // Lanes the last group does not fill keep an inverted box, so they
                            // overlap nothing when a whole group is tested.
                            empty.m_afMin[a][j] = kInfinity;
                            empty.m_afMax[a][j] = -kInfinity;
                        }
                    m_aCellPolygonGroupBlock.push_back(empty);
                }
                SPolygonBounds& all = m_aCellGroupBoundsBlock.back();
                SPolygonBoundsGroup& group = m_aCellPolygonGroupBlock.back();
                for (int a = 0; a < 3; ++a)
                {
                    all.m_vMin[a] = std::min(all.m_vMin[a], bounds.m_vMin[a]);
                    all.m_vMax[a] = std::max(all.m_vMax[a], bounds.m_vMax[a]);
                    group.m_afMin[a][nLane] = bounds.m_vMin[a];
                    group.m_afMax[a][nLane] = bounds.m_vMax[a];
                }
            }
            std::memcpy(cell.m_afBox, in.m_afBox, sizeof cell.m_afBox);
            std::memcpy(cell.m_anFaceLinks, in.m_anFaceLinks, sizeof cell.m_anFaceLinks);
            cell.m_nLocalNodeCount = static_cast<int32_t>(in.m_aLocalTree.size());
            cell.m_pLocalTree = nullptr;
            if (!in.m_aLocalTree.empty())
            {
                cell.m_pLocalTree = m_aCellNodeBlock.data() + m_aCellNodeBlock.size();
                m_aCellNodeBlock.insert(m_aCellNodeBlock.end(), in.m_aLocalTree.begin(), in.m_aLocalTree.end());
            }
            cell.Reset();
        }
    };
    build(data.m_aCells, m_aCells);
    m_aTree = data.m_aTree;
    build(data.m_aSectors, m_aSectors);

    // Comes last, since linking looks up sectors and floor zones in the finished tree, cells and
    // zones.
    LinkAllInstances();
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] tree descent, floor zones, zone links
// ---------------------------------------------------------------------------------------------

int32_t CKelvarWorld::FindCell(const SVec3& point) const
{
    return WalkNodeTree(m_aTree.data(), point);
}

// Walks the same tree as FindCell but stops at the first node that names a sector, so a sector
// covers the whole subtree below that node. A leaf reached without one gives sector 0.
int32_t CKelvarWorld::FindSector(const SVec3& point) const
{
    int32_t nIndex = 0;
    // a validated tree meets a sector node on every path before a leaf
    while (nIndex >= 0)
    {
        const WorldNode& node = m_aTree[static_cast<size_t>(nIndex)];
        if (node.m_nSector >= 0)
            return node.m_nSector;
        nIndex = WorldNodeIsBack(node, point) ? node.m_nBack : node.m_nFront;
    }
    return 0;
}

// Checks the range only, not whether the cell contains the point, so a caller that passes a cell
// must know it is the right one. The default of -1 always leads to a tree search.
int32_t CKelvarWorld::ValidStartCell(int32_t nStartCell, const SVec3& point) const
{
    if (nStartCell >= 0 && nStartCell < GetCellCount())
        return nStartCell;
    return FindCell(point);
}

int32_t CKelvarWorld::CrossFace(int32_t nCell, int nFace, const SVec3& point) const
{
    return GetCell(nCell).FollowFace(nFace, point);
}

bool CKelvarWorld::PointOverPolygon(const WorldPolygon& polygon, const SVec3& p) const
{
    if (polygon.m_nVertexCount == 0)
        return true;
    // Every edge's cross product with the point, seen from above, is >= 0.
    const SVec3* pA = &GetVertex(polygon.m_pVertices[polygon.m_nVertexCount - 1]);
    for (int32_t i = 0; i < polygon.m_nVertexCount; ++i)
    {
        const SVec3& b = GetVertex(polygon.m_pVertices[i]);
        // Vertices must run in one direction. For the x-z square (0,2), (2,2), (2,0), (0,0) the
        // point (1,1) gives 2 on the first edge, and (1,3) gives -2 and is outside. A point on an
        // edge gives 0 and counts as over the polygon.
        if ((b.x - p.x) * (pA->z - p.z) - (b.z - p.z) * (pA->x - p.x) < 0.0f)
            return false;
        pA = &b;
    }
    return true;
}

// Drops straight down from the point, cell by cell through the lower faces, until a cell holds a
// floor polygon under it, then turns that polygon's index into its zone.
int32_t CKelvarWorld::FindFloorZone(const SVec3& point, int32_t nStartCell) const
{
    if (m_aVertices.empty())
        return 0;
    int32_t nCell = ValidStartCell(nStartCell, point);
    int32_t nFound = -1;
    // each step goes one cell down; a world whose y-min links loop still ends
    for (int32_t nStep = 0; nStep < GetCellCount() && nFound < 0; ++nStep)
    {
        const CKelvarCell& cell = GetCell(nCell);
        const float h = point.y - cell.m_afBox[2];
        // The scan does not stop at a hit, so among several matches in one cell the last in its
        // list decides the zone.
        for (int32_t i = 0; i < cell.m_nPolygonCount; ++i)
        {
            const WorldPolygon& polygon = GetPolygon(cell.m_pPolygons[i]);
            const float ny = polygon.m_vNormal.y;
            if (ny < 0.0f)
                continue;
            const float s = polygon.Distance(point);
            // Going down by h shortens the distance to the plane by ny * h, so a larger s means
            // the plane is met below this cell. With ny = 0.8 and h = 10, s may reach 8.001. A
            // point on or behind the plane does not count, and the cheap box test spares most edge
            // tests.
            if (s > 0.0f && s <= ny * h + 0.001f && !BesideFromAbove(cell.GetPolygonBounds(i).m_vMin.x, cell.GetPolygonBounds(i).m_vMin.z,
                                                                 cell.GetPolygonBounds(i).m_vMax.x, cell.GetPolygonBounds(i).m_vMax.z,
                                                                 point, AbovePointMargin(point)) &&
                PointOverPolygon(polygon, point))
                nFound = cell.m_pPolygons[i];
        }
        if (nFound >= 0)
            break;
        nCell = cell.FollowFace(e_Face_YMin, point);
        if (nCell == WORLD_NO_CELL)
            return -1;
    }
    if (nFound < 0)
        return -1;
    // Zones hold consecutive polygon runs in rising order, so the first whose last polygon is not
    // below nFound contains it. With runs 0..3 and 4..8, polygon 4 passes zone 0 and lands in zone
    // 1.
    for (const FloorZone& zone : m_aZones)
        if (zone.m_nLastPolygon >= nFound)
            return zone.m_nIndex;
    return -1;
}

bool CKelvarWorld::GetFloorZoneBounds(int32_t n, SVec3* pMin, SVec3* pMax) const
{
    if (n < 0 || static_cast<size_t>(n) >= m_aZoneBounds.size())
        return false;
    if (pMin)
        *pMin = m_aZoneBounds[static_cast<size_t>(n)].m_vMin;
    if (pMax)
        *pMax = m_aZoneBounds[static_cast<size_t>(n)].m_vMax;
    return true;
}

// A pair outside the table reads as 255, the same value a pair has after loading until a link is
// opened or closed.
uint8_t CKelvarWorld::GetZoneLink(int32_t nZoneA, int32_t nZoneB) const
{
    const int32_t nZones = GetFloorZoneCount();
    if (nZoneA < 0 || nZoneB < 0 || nZoneA >= nZones || nZoneB >= nZones)
        return 255;
    return m_aZones[static_cast<size_t>(nZoneA)].m_pLinks[nZoneB];
}

namespace
{
bool ZonesValid(int32_t nZoneA, int32_t nZoneB, int32_t nZones, const char* pWhat)
{
    if (nZoneA >= 0 && nZoneB >= 0 && nZoneA < nZones && nZoneB < nZones)
        return true;
    LogPrintf("CKelvarWorld::%s: zones %d, %d outside %d\n", pWhat, nZoneA, nZoneB, nZones);
    return false;
}
} // namespace

void CKelvarWorld::CloseZoneLink(int32_t nZoneA, int32_t nZoneB)
{
    if (!ZonesValid(nZoneA, nZoneB, GetFloorZoneCount(), "CloseZoneLink"))
        return;
    // Both directions are written, as the table keeps A to B in row A and B to A in row B.
    m_aZones[static_cast<size_t>(nZoneA)].m_pLinks[nZoneB] = 0;
    m_aZones[static_cast<size_t>(nZoneB)].m_pLinks[nZoneA] = 0;
}

void CKelvarWorld::OpenZoneLink(int32_t nZoneA, int32_t nZoneB)
{
    if (!ZonesValid(nZoneA, nZoneB, GetFloorZoneCount(), "OpenZoneLink"))
        return;
    m_aZones[static_cast<size_t>(nZoneA)].m_pLinks[nZoneB] = 1;
    m_aZones[static_cast<size_t>(nZoneB)].m_pLinks[nZoneA] = 1;
}

void CKelvarWorld::OpenZoneLinkOneWay(int32_t nZoneA, int32_t nZoneB)
{
    if (!ZonesValid(nZoneA, nZoneB, GetFloorZoneCount(), "OpenZoneLinkOneWay"))
        return;
    // Only row nZoneB changes: GetZoneLink(nZoneB, nZoneA) then gives 1, while the entry in row
    // nZoneA keeps its value.
    m_aZones[static_cast<size_t>(nZoneB)].m_pLinks[nZoneA] = 1;
}
