#pragma once
// NPC group generation: when a raid level loads, each of its "NpcGroup" entries places that many groups of
// an NPC group description on the level's spawn points. With a heat map the groups are spread over the
// level's sectors (one per block of the level's grid) in proportion to the heat each heat class holds,
// coolest class first, empty sectors first; without one they are spread over every spawn point of the
// entry's types, each point used as few times as possible. A level-wide table of the groups placed per
// sector keeps the groups of later entries away from earlier ones (10 units).
//
// Each placed group gets its members (every NPC type entry's count drawn between "NpcMin" and "NpcMax") and
// its wandering set-up (interest points), handed to the group sink that the NPC side installs. Main
// thread, during the level load.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/scene/world/SceneVector.h"

class CBlockGrid;
class CHeatMaps;
struct SRaidNpcGroup;

// The reachability answers of the interest positions of one generation request: each position is tested
// once from a spawn point, however many groups of the request start there. Main thread, level load.
class CInterestReachCache
{
public:
    // -1: not tested yet from that spawn point; else 0 unreachable, 1 reachable.
    int32_t Find(const SVec3& vFrom, const SVec3& vTo) const;
    void Store(const SVec3& vFrom, const SVec3& vTo, bool bReachable);
    int32_t GetCount() const { return int32_t(m_Answers.size()); }

private:
    std::map<std::array<float, 6>, bool> m_Answers;
};

// One group to create: its position, description, members (entity types with the entry's camp level) and
// the request it came from (its interest points and distances).
struct SNpcGroupPlacement
{
    struct SMember
    {
        int32_t nEntityType = -1; // 1000 + description index
        int32_t nCampLevelAppear = 0;
    };
    SVec3 vSpawnPoint;
    SVec3 vPosition; // the spawn point moved up to 300 units along x and z
    int32_t nGroupIndex = -1;
    int32_t nColumn = -1;
    int32_t nRow = -1;
    std::vector<SMember> members;
    std::vector<uint32_t> interestIds; // HashStringId of each interest point's name
    CInterestReachCache* pReach = nullptr; // the request's reachability answers, shared by its groups
};

// Where the generated groups go: the NPC side makes the group and its members (CNpcGroupSpawner).
class INpcGroupSink
{
public:
    virtual ~INpcGroupSink() = default;
    virtual void CreateGroup(const SNpcGroupPlacement& placement, const SRaidNpcGroup& request) = 0;
};

class CNpcGroupGenerator
{
public:
    static constexpr int32_t kSectors = 40;            // the placement table's grid side
    static constexpr int32_t kMaxPositions = 1000;
    static constexpr int32_t kMaxPerSector = 50;
    static constexpr float kNearGroup = 10.0f;         // spawn points this close to a group are avoided
    static constexpr int32_t kHeatClasses = 8;
    static constexpr int32_t kMaxHeat = 7;
    static constexpr int32_t kMaxCellsPerClass = 2500;
    static constexpr int32_t kMaxTypes = 512;           // types of one request tried in a sector
    static constexpr int32_t kMaxPointsPerType = 512;
    static constexpr int32_t kMaxPointsWithoutHeatMap = 10000;
    static constexpr float kGroupOffset = 300.0f;
    static constexpr int32_t kMaxMemberEntries = 512;

    struct SHeatCell
    {
        int32_t nColumn = 0;
        int32_t nRow = 0;
        float fWeight = 0.0f;
    };

    // The level's table: groups placed per sector and their positions. Emptied by ClearGroupPositions.
    static CNpcGroupGenerator& Get();

    // Places the request's groups on the grid's spawn points (heat map by the request's index, none for -1);
    // the number of groups created. The sink gets each one (the base sink when null).
    int32_t GenerateNpcGroups(const SRaidNpcGroup& request, const CHeatMaps* pHeatMaps, const CBlockGrid* pGrid,
                              INpcGroupSink* pSink);
    void ClearGroupPositions();
    void RegisterGroupPosition(int32_t nColumn, int32_t nRow, const SVec3& vPosition);
    // Removes the points within 10 units of a group stored for that sector (the last point takes the
    // place of a removed one); the number left.
    int32_t DropPointsNearGroups(SVec3* pPoints, int32_t nPoints, int32_t nColumn, int32_t nRow) const;
    int32_t GetSectorCount(int32_t nColumn, int32_t nRow) const;
    int32_t GetStoredPositions() const { return m_nPositions; }

    // The heat-map steps, public for their tests: the sectors of each class (1..7) holding a spawn point of
    // the request's types, with their weights (heat / 7); false when none qualifies.
    bool CollectHeatCells(const SRaidNpcGroup& request, const CHeatMaps& maps, const CBlockGrid& grid);
    const std::vector<SHeatCell>& GetClassCells(int32_t nClass) const { return m_aCells[nClass]; }
    float GetClassShare(int32_t nClass) const { return m_afShares[nClass]; }
    // The class that group j of n goes to.
    int32_t PickHeatClass(int32_t j, int32_t n) const;

private:
    bool PickHeatCell(int32_t j, int32_t n, SHeatCell* pOut) const;
    bool FindSpawnPointInCell(const SHeatCell& cell, const SRaidNpcGroup& request, const CBlockGrid& grid,
                              SVec3* pOut) const;
    bool FindSpawnPointWithoutHeatMap(const SRaidNpcGroup& request, const CBlockGrid& grid, SVec3* pOut,
                                      int32_t* pColumn, int32_t* pRow);
    void AddGroupMembers(SNpcGroupPlacement& placement, const SRaidNpcGroup& request) const;

    int32_t m_anSectorGroups[kSectors][kSectors] = {};
    int32_t m_anSectorIndexCount[kSectors][kSectors] = {};
    int16_t m_anSectorIndexes[kSectors][kSectors][kMaxPerSector] = {};
    SVec3 m_aPositions[kMaxPositions];
    int32_t m_nPositions = 0;

    std::vector<SHeatCell> m_aCells[kHeatClasses];
    float m_afShares[kHeatClasses] = {};

    // Without a heat map: the candidate points of the request and their use counts.
    struct SCandidatePoint
    {
        SVec3 vAt;
        int32_t nColumn = 0;
        int32_t nRow = 0;
        int32_t nUses = 0;
    };
    std::vector<SCandidatePoint> m_Points;
};
