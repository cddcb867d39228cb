/*
 * Places the NPC groups of a generation request on the level's block grid and hands each placement
 * to a sink, or just logs it when no sink is given. With a heat map, cells holding a spawn point
 * of the request's types are sorted into heat classes, then each group gets a class, a cell in it
 * and a point in that cell. Without one, the spawn points go into a list from which the least used
 * are drawn. Each chosen point is registered in its sector before the next group is placed, so
 * later picks spread out. The single generator keeps these registrations from one request to the
 * next until ClearGroupPositions, while the heat cells and the point list are rebuilt by the
 * requests that use them.
 */
#include "game/npc/groups/NpcGroupGeneration.h"

#include <cmath>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/level/RaidLoader.h"
#include "game/npc/description/NpcDescriptionTable.h"

#include <algorithm>

namespace
{
// A generation without a group maker (the tools, a level without the NPC side) only logs its groups.
class CLoggedGroupSink final : public INpcGroupSink
{
public:
    void CreateGroup(const SNpcGroupPlacement& placement, const SRaidNpcGroup& request) override;
};
CLoggedGroupSink s_BaseGroupSink; // main thread

// Squared, so callers compare it with a squared range and need no square root.
float Distance2(const SVec3& a, const SVec3& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// A uniform value in [a, b].
float UniformIn(float a, float b)
{
    return a + RandomFloat() * (b - a);
}

// Up to nMax positions of the items registered under the id in the block.
int32_t CollectPositions(const CBlock& block, int32_t nId, SVec3* pOut, int32_t nMax)
{
    // One buffer shared by all calls and overwritten by each, which is why the result is copied to
    // pOut before returning.
    static float s_afPositions[CNpcGroupGenerator::kMaxPointsPerType * 3]; // main thread, level load
    int32_t nCount = 0;
    // The capacity is given in floats, three per position, while the count coming back is read as
    // positions.
    block.CollectItemPositions(nId, s_afPositions, 3 * std::min(nMax, CNpcGroupGenerator::kMaxPointsPerType), &nCount,
                               true, false);
    for (int32_t i = 0; i < nCount; ++i)
        pOut[i] = SVec3(s_afPositions[3 * i], s_afPositions[3 * i + 1], s_afPositions[3 * i + 2]);
    return nCount;
}

// The pointer belongs to the request's own string, so it is valid only as long as the request is
// unchanged.
const char* FirstTypeName(const SRaidNpcGroup& request)
{
    return request.types.empty() ? "" : request.types.front().first.c_str();
}
} // namespace

namespace
{
// A NaN compares equal to nothing, itself included, so a key holding one could not be found again
// reliably.
bool ReachKeyFinite(const SVec3& vFrom, const SVec3& vTo)
{
    return std::isfinite(vFrom.x) && std::isfinite(vFrom.y) && std::isfinite(vFrom.z) && std::isfinite(vTo.x) &&
           std::isfinite(vTo.y) && std::isfinite(vTo.z);
}
} // namespace

// Three answers: -1 not known, 0 tested and unreachable, 1 reachable. The six coordinates must
// match exactly, and the direction counts: an answer for A to B says nothing about B to A.
int32_t CInterestReachCache::Find(const SVec3& vFrom, const SVec3& vTo) const
{
    if (!ReachKeyFinite(vFrom, vTo))
        return -1; // never kept: a search decides each time
    const auto it = m_Answers.find({vFrom.x, vFrom.y, vFrom.z, vTo.x, vTo.y, vTo.z});
    return it == m_Answers.end() ? -1 : (it->second ? 1 : 0);
}

void CInterestReachCache::Store(const SVec3& vFrom, const SVec3& vTo, bool bReachable)
{
    if (!ReachKeyFinite(vFrom, vTo))
        return;
    m_Answers[{vFrom.x, vFrom.y, vFrom.z, vTo.x, vTo.y, vTo.z}] = bReachable;
}

void CLoggedGroupSink::CreateGroup(const SNpcGroupPlacement& placement, const SRaidNpcGroup&)
{
    LogPrintf("NPC group %d placed at %.0f %.0f %.0f with %d members (no group maker)\n", placement.nGroupIndex,
              double(placement.vPosition.x), double(placement.vPosition.y), double(placement.vPosition.z),
              int32_t(placement.members.size()));
}

CNpcGroupGenerator& CNpcGroupGenerator::Get()
{
    static CNpcGroupGenerator s_Generator; // main thread
    return s_Generator;
}

// Resetting the counts is enough: the stored positions and indexes stay in memory, but the loops
// over them are bounded by these counts.
void CNpcGroupGenerator::ClearGroupPositions()
{
    for (int32_t c = 0; c < kSectors; ++c)
        for (int32_t r = 0; r < kSectors; ++r)
        {
            m_anSectorGroups[c][r] = 0;
            m_anSectorIndexCount[c][r] = 0;
        }
    m_nPositions = 0;
}

int32_t CNpcGroupGenerator::GetSectorCount(int32_t nColumn, int32_t nRow) const
{
    if (nColumn < 0 || nRow < 0 || nColumn >= kSectors || nRow >= kSectors)
        return 0;
    return m_anSectorGroups[nColumn][nRow];
}

// Keeps two counts per sector. The index count grows only while both tables have room; the group
// count always grows, so a group whose position no longer fits still makes its sector look fuller
// to PickHeatCell, though DropPointsNearGroups cannot see it.
void CNpcGroupGenerator::RegisterGroupPosition(int32_t nColumn, int32_t nRow, const SVec3& vPosition)
{
    if (nColumn < 0 || nRow < 0 || nColumn >= kSectors || nRow >= kSectors)
        return;
    int32_t& nIndexes = m_anSectorIndexCount[nColumn][nRow];
    if (m_nPositions < kMaxPositions && nIndexes < kMaxPerSector)
    {
        m_anSectorIndexes[nColumn][nRow][nIndexes++] = int16_t(m_nPositions);
        m_aPositions[m_nPositions++] = vPosition;
    }
    ++m_anSectorGroups[nColumn][nRow];
}

// Shrinks the array in place and returns how many points are left. Only groups registered in the
// same sector are compared, and a point exactly at the limit distance stays.
int32_t CNpcGroupGenerator::DropPointsNearGroups(SVec3* pPoints, int32_t nPoints, int32_t nColumn, int32_t nRow) const
{
    if (nColumn < 0 || nRow < 0 || nColumn >= kSectors || nRow >= kSectors)
        return nPoints;
    const int32_t nIndexes = m_anSectorIndexCount[nColumn][nRow];
    for (int32_t i = 0; i < nPoints;)
    {
        bool bNear = false;
        for (int32_t k = 0; k < nIndexes && !bNear; ++k)
            bNear = Distance2(pPoints[i], m_aPositions[m_anSectorIndexes[nColumn][nRow][k]]) < kNearGroup * kNearGroup;
        // The last point fills the gap and i stays put, so the moved point is tested too. The
        // order of the points is lost and dropped ones are overwritten.
        if (bNear)
            pPoints[i] = pPoints[--nPoints];
        else
            ++i;
    }
    return nPoints;
}

// Files each usable cell under its heat and computes each class's share of the total weight. One
// cell at kMaxHeat and two at half of it weigh 1 + 0.5 + 0.5 = 2, so both classes get a share of
// 0.5. Returns false when no cell qualifies.
bool CNpcGroupGenerator::CollectHeatCells(const SRaidNpcGroup& request, const CHeatMaps& maps, const CBlockGrid& grid)
{
    for (std::vector<SHeatCell>& cells : m_aCells)
        cells.clear();
    for (float& f : m_afShares)
        f = 0.0f;
    std::vector<int32_t> typeIds;
    for (const auto& [sName, fChance] : request.types)
        typeIds.push_back(GameplayNameId(sName.c_str()));
    float fTotal = 0.0f;
    bool bClampReported = false;
    // The smaller of both sides keeps the lookups inside the heat map and the grid alike.
    const int32_t nSide = std::min(maps.GetSize(), grid.GetSide());
    static SVec3 s_aProbe[kMaxPointsPerType]; // main thread, level load
    for (int32_t nRow = 0; nRow < nSide; ++nRow)
        for (int32_t nColumn = 0; nColumn < nSide; ++nColumn)
        {
            const CBlock* pBlock = grid.GetCell(nColumn, nRow);
            int32_t nHeat = maps.GetValue(request.nHeatMap, nColumn, nRow);
            if (!pBlock || nHeat < 1)
                continue;
            if (nHeat > kMaxHeat)
            {
                if (!bClampReported)
                    LogPrintf("NPC group generation: heat map %d holds a heat of %d, taken as %d\n", request.nHeatMap,
                              nHeat, kMaxHeat);
                bClampReported = true;
                // The heat is used as an index into m_aCells below, so it must not exceed the
                // highest class; the clamp also keeps the weight at 1 or less.
                nHeat = kMaxHeat;
            }
            bool bHasType = false;
            for (size_t t = 0; t < typeIds.size() && !bHasType; ++t)
                bHasType = CollectPositions(*pBlock, typeIds[t], s_aProbe, 1) > 0;
            // A cell turned away because its class is full adds no weight either, so the shares
            // describe only the cells that can be picked.
            if (!bHasType || int32_t(m_aCells[nHeat].size()) >= kMaxCellsPerClass)
                continue;
            const float fWeight = float(nHeat) / float(kMaxHeat);
            m_aCells[nHeat].push_back({nColumn, nRow, fWeight});
            fTotal += fWeight;
        }
    // Leaves before the division by the total below.
    if (!(fTotal > 0.0f))
        return false;
    for (int32_t v = 0; v < kHeatClasses; ++v)
    {
        float fSum = 0.0f;
        for (const SHeatCell& cell : m_aCells[v])
            fSum += cell.fWeight;
        m_afShares[v] = fSum / fTotal;
    }
    return true;
}

// Spreads the n groups over the classes by share, without chance, from low heat to high. With
// shares 0.25 for class 1 and 0.75 for class 3 and n = 5, c runs 0, 0.25, 0.5, 0.75, 1: group 0
// gets class 1 and groups 1 to 4 get class 3. Returns -1 when no class has a share.
int32_t CNpcGroupGenerator::PickHeatClass(int32_t j, int32_t n) const
{
    int32_t nHighest = -1;
    for (int32_t v = kHeatClasses - 1; v >= 0 && nHighest < 0; --v)
        if (m_afShares[v] > 0.0f)
            nHighest = v;
    // A single group gets 1, which sends it straight to the hottest class.
    float c = n < 2 ? 1.0f : float(j) / float(n - 1);
    if (c >= 1.0f)
        return nHighest;
    for (int32_t v = 0; v < kHeatClasses; ++v)
    {
        // The strict comparison passes over empty classes, since c is not below a share of 0 even
        // when it is 0 itself.
        if (c < m_afShares[v])
            return v;
        c -= m_afShares[v];
    }
    // Reached when rounding leaves the shares summing to slightly less than 1.
    return nHighest;
}

// Draws a random cell of the chosen class among its least occupied sectors. With group counts 2, 3
// and 4 the limit is 3, so the first two cells are candidates; with 0, 1 and 1 only the empty one
// is.
bool CNpcGroupGenerator::PickHeatCell(int32_t j, int32_t n, SHeatCell* pOut) const
{
    const int32_t nClass = PickHeatClass(j, n);
    if (nClass < 0 || m_aCells[nClass].empty())
        return false;
    const std::vector<SHeatCell>& cells = m_aCells[nClass];
    int32_t nLowest = -1;
    for (const SHeatCell& cell : cells)
    {
        const int32_t nCount = GetSectorCount(cell.nColumn, cell.nRow);
        if (nLowest < 0 || nCount < nLowest)
            nLowest = nCount;
    }
    // Sectors without a group first, else those at most one above the fewest.
    const int32_t nLimit = nLowest == 0 ? 0 : nLowest + 1;
    // Never empty after the loop, as the cell with the lowest count is within the limit.
    std::vector<const SHeatCell*> candidates;
    for (const SHeatCell& cell : cells)
        if (GetSectorCount(cell.nColumn, cell.nRow) <= nLimit)
            candidates.push_back(&cell);
    *pOut = *candidates[size_t(RandomInt(int32_t(candidates.size())))];
    return true;
}

// Draws a spawn type by its chance, then a random point of that type in the cell. A type without
// points here is struck off and the draw repeated; false means that no type had any.
bool CNpcGroupGenerator::FindSpawnPointInCell(const SHeatCell& cell, const SRaidNpcGroup& request,
                                              const CBlockGrid& grid, SVec3* pOut) const
{
    const CBlock* pBlock = grid.GetCell(cell.nColumn, cell.nRow);
    if (!pBlock)
        return false;
    std::vector<std::pair<int32_t, float>> types;
    // Types beyond kMaxTypes are ignored. A negative chance becomes 0 so that it cannot reduce the
    // sum.
    for (const auto& [sName, fChance] : request.types)
        if (int32_t(types.size()) < kMaxTypes)
            types.emplace_back(GameplayNameId(sName.c_str()), fChance > 0.0f ? fChance : 0.0f);
    static SVec3 s_aPoints[kMaxPointsPerType]; // main thread, level load
    static SVec3 s_aKept[kMaxPointsPerType];
    while (!types.empty())
    {
        float fSum = 0.0f;
        for (const auto& type : types)
            fSum += type.second;
        // Weights 1 and 3 with a random value of 0.5 give f = 2: it exceeds 1, drops to 1, and the
        // second type is taken. When only zero weights are left, f is 0 and the first remaining
        // type is taken.
        float f = RandomFloat() * fSum;
        // Stands if rounding carries f past the last weight.
        size_t nChosen = types.size() - 1;
        for (size_t t = 0; t < types.size(); ++t)
        {
            if (f <= types[t].second)
            {
                nChosen = t;
                break;
            }
            f -= types[t].second;
        }
        const int32_t nPoints = CollectPositions(*pBlock, types[nChosen].first, s_aPoints, kMaxPointsPerType);
        // The copy is needed because DropPointsNearGroups overwrites the points it drops.
        std::copy(s_aPoints, s_aPoints + nPoints, s_aKept);
        const int32_t nFar = DropPointsNearGroups(s_aPoints, nPoints, cell.nColumn, cell.nRow);
        if (nFar > 0)
        {
            *pOut = s_aPoints[RandomInt(nFar)];
            return true;
        }
        // All points lie close to existing groups: a crowded place is preferred to losing the
        // group.
        if (nPoints > 0)
        {
            *pOut = s_aKept[RandomInt(nPoints)];
            return true;
        }
        // Each failed draw shortens the list, so the loop ends.
        types[nChosen] = types.back();
        types.pop_back();
    }
    return false;
}

// Draws from m_Points, which GenerateNpcGroups must have filled for this request, and counts the
// use. No point is used a second time before the others had their turn: with 3 points and 5
// groups, the first three groups take one each and the last two share two different ones.
bool CNpcGroupGenerator::FindSpawnPointWithoutHeatMap(const SRaidNpcGroup& request, const CBlockGrid& grid,
                                                      SVec3* pOut, int32_t* pColumn, int32_t* pRow)
{
    if (m_Points.empty())
    {
        LogPrintf("Generation Groupe Id = %d sans heatmap n'a pas trouve de points de spawn\n", request.nGroupIndex);
        MessageBoxPrintf("Generation Groupe Id = %d sans heatmap n'a pas trouve de points de spawn", request.nGroupIndex);
        MessageBoxPrintf("Generation Groupe Id = %d sans heatmap n'a pas trouve de points de spawn valide",
                         request.nGroupIndex);
        return false;
    }
    int32_t nLowest = m_Points.front().nUses;
    for (const SCandidatePoint& point : m_Points)
        nLowest = std::min(nLowest, point.nUses);
    // Pointers into m_Points, so that the use is counted on the stored point; the list must not
    // grow while they are held.
    std::vector<SCandidatePoint*> candidates;
    for (SCandidatePoint& point : m_Points)
        if (point.nUses == nLowest)
            candidates.push_back(&point);
    SCandidatePoint& chosen = *candidates[size_t(RandomInt(int32_t(candidates.size())))];
    ++chosen.nUses;
    *pOut = chosen.vAt;
    *pColumn = chosen.nColumn;
    *pRow = chosen.nRow;
    (void)grid;
    return true;
}

// Rolls the members and shifts the group position sideways from the spawn point, which itself
// stays exact. Without a description table or a matching group the placement keeps its position
// but has no members.
void CNpcGroupGenerator::AddGroupMembers(SNpcGroupPlacement& placement, const SRaidNpcGroup& request) const
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const SNpcGroup* pGroup = pTable ? pTable->GetGroup(request.nGroupIndex) : nullptr;
    placement.vPosition = placement.vSpawnPoint;
    placement.vPosition.x += UniformIn(-kGroupOffset, kGroupOffset);
    placement.vPosition.z += UniformIn(-kGroupOffset, kGroupOffset);
    if (!pGroup)
        return;
    int32_t nEntries = 0;
    for (const SNpcGroupEntry& entry : pGroup->entries)
    {
        // The cap is on description entries, not on the members they produce.
        if (nEntries++ >= kMaxMemberEntries)
            break;
        // A minimum not below the maximum is a fixed count: 3 and 1 give 3 members.
        const int32_t nCount = entry.nMin < entry.nMax ? RandomRange(entry.nMin, entry.nMax + 1) : entry.nMin;
        // An entry without a description still adds a member, with entity type -1, so the member
        // count stays as rolled.
        for (int32_t k = 0; k < nCount; ++k)
            placement.members.push_back(
                {entry.nDescriptionIndex < 0 ? -1 : kEntityTypeNpcFirst + entry.nDescriptionIndex, entry.nCampLevelAppear});
    }
}

// Returns the number of groups handed to the sink, which can be below nTotal because a group that
// finds no place is skipped, not retried. Bad or empty requests return 0 before anything is
// registered.
int32_t CNpcGroupGenerator::GenerateNpcGroups(const SRaidNpcGroup& request, const CHeatMaps* pHeatMaps,
                                              const CBlockGrid* pGrid, INpcGroupSink* pSink)
{
    INpcGroupSink& sink = pSink ? *pSink : s_BaseGroupSink;
    if (request.nTotal <= 0)
        return 0;
    if (request.nGroupIndex < 0)
    {
        LogPrintf("NPC group generation: the entry names no known group, skipped\n");
        return 0;
    }
    if (!pGrid)
    {
        LogPrintf("NPC group generation: group %d has no level grid to place on\n", request.nGroupIndex);
        return 0;
    }
    const bool bHeatMap = request.nHeatMap >= 0;
    if (bHeatMap)
    {
        // The order matters: the map is checked before CollectHeatCells reads it, and that call
        // fills the classes which PickHeatCell uses below.
        if (!pHeatMaps || !pHeatMaps->GetMap(request.nHeatMap) || !CollectHeatCells(request, *pHeatMaps, *pGrid))
        {
            LogPrintf("Generation groupe id=%d ERROR : aucun points de spawn dans la heatmap %d\n", request.nGroupIndex,
                      request.nHeatMap);
            MessageBoxPrintf("Generation groupe id=%d ERROR : aucun points de spawn dans la heatmap %d, premier nom "
                             "de spawn = %s, nombre de groupes \xE0 generer : %d",
                             request.nGroupIndex, request.nHeatMap, FirstTypeName(request), request.nTotal);
            return 0;
        }
    }
    else
    {
        // Every spawn point of the request's types, each unused so far.
        m_Points.clear();
        static SVec3 s_aPoints[kMaxPointsPerType]; // main thread, level load
        for (int32_t nRow = 0; nRow < pGrid->GetSide(); ++nRow)
            for (int32_t nColumn = 0; nColumn < pGrid->GetSide(); ++nColumn)
            {
                const CBlock* pBlock = pGrid->GetCell(nColumn, nRow);
                if (!pBlock)
                    continue;
                for (const auto& [sName, fChance] : request.types)
                {
                    const int32_t nPoints =
                        CollectPositions(*pBlock, GameplayNameId(sName.c_str()), s_aPoints, kMaxPointsPerType);
                    // The cap covers the whole level, so once it is reached, points in later rows
                    // and columns are left out.
                    for (int32_t i = 0; i < nPoints && int32_t(m_Points.size()) < kMaxPointsWithoutHeatMap; ++i)
                        m_Points.push_back({s_aPoints[i], nColumn, nRow, 0});
                }
            }
    }
    int32_t nCreated = 0;
    // Shared by this request's groups through the placement. It is destroyed on return, so a sink
    // must not keep pReach after CreateGroup.
    CInterestReachCache reach; // this request's, empty at its start
    for (int32_t j = 0; j < request.nTotal; ++j)
    {
        SNpcGroupPlacement placement;
        placement.nGroupIndex = request.nGroupIndex;
        placement.pReach = &reach;
        if (bHeatMap)
        {
            SHeatCell cell;
            if (!PickHeatCell(j, request.nTotal, &cell) ||
                !FindSpawnPointInCell(cell, request, *pGrid, &placement.vSpawnPoint))
                continue;
            placement.nColumn = cell.nColumn;
            placement.nRow = cell.nRow;
        }
        else if (!FindSpawnPointWithoutHeatMap(request, *pGrid, &placement.vSpawnPoint, &placement.nColumn,
                                               &placement.nRow))
            continue;
        // Must come after the point is chosen and before the next group is placed: the next pick
        // reads these counts and distances. Groups placed without a heat map are registered too
        // and so influence later requests that use one.
        RegisterGroupPosition(placement.nColumn, placement.nRow, placement.vSpawnPoint);
        AddGroupMembers(placement, request);
        // The ids keep the order of the request's interest points, so the same index fits both
        // lists.
        for (const SRaidInterestPoint& point : request.interestPoints)
            placement.interestIds.push_back(HashStringId(point.sName.c_str()));
        sink.CreateGroup(placement, request);
        ++nCreated;
    }
    return nCreated;
}
