#pragma once
// CGameLevel: the level object's grid of blocks and its spawn lists. A level is a square grid of
// n x n blocks, each 2,000 world units on a side, centred on the world origin; a grid cell is called a
// sector and is addressed by a signed-byte column (x) and row (z). The level load builds the grid and
// the spawn items register here when activated. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/world/SceneVector.h"
#include "game/levels/map/GameMap.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/navigation/NavQueryFilter.h"

class CBlockGrid;
class CHeatMaps;
class CKelvarWorld;
class CLevelContent;

constexpr float kSectorSize = 2000.0f;
constexpr int32_t kMaxPlayerSpawns = 10;
constexpr int32_t kMaxNavSpawns = 30;

// The game-side questions that choosing where players appear needs; the level load installs the game's
// own answers (the raid information's current raid, the camp manager's buildings, the level's NPC
// entities, the NPCs' free-position search). A missing hook answers "none".
struct SSpawnAnchorQueries
{
    // The id that stands for the players' own camp where a quest id is expected (the camp quest id): the
    // spawn's two quest ids are compared with it.
    int32_t (*pfnGetCampQuestId)() = nullptr;
    // Position of the first loaded building of entity type 2010 whose definition has its spawn flag set.
    bool (*pfnFindCampSpawnBuilding)(SVec3* pOut) = nullptr;
    // Network position of the first entity, with a network id, of the NPC description that the game
    // database object names.
    bool (*pfnFindNpcAnchor)(int32_t nObjectId, SVec3* pOut) = nullptr;
    // A free standing spot within the radius around the centre, on the polygons the filter admits; the
    // output's height is left as it was (kNoSpawnHeight) when none is found.
    void (*pfnFindFreeSpawnPosition)(SVec3* pOut, const SVec3& vCentre, float fRadius, int32_t nFlag,
                                     const SNavQueryFilter* pFilter) = nullptr;
};

// Whether a block's mesh file loads; null: every mesh loads.
using LevelMeshCheck = bool (*)(const char* pMeshFile);

// What the level's content load takes from the level load.
struct SLevelLoadRequest
{
    const char* pLevelPath = "";    // the load's own level file; a current raid's comes first
    const char* pDefaultWorld = ""; // the world of a load without a level file
    int32_t nLevelKind = 0;
    uint32_t nSeed = 0;             // the level's random seed when no session host record gives one
    LevelMeshCheck pfnMesh = nullptr;
};

class CGameLevel : public ISpawnRegistry
{
public:
    // Becomes the level object that g_pGameLevel names; the debug-lines flag follows the game
    // configuration's debug keys and debug lines (both on).
    CGameLevel();
    // Withdraws itself as the spawn items' registry when it is the installed one, and as g_pGameLevel.
    ~CGameLevel() override;
    CGameLevel(const CGameLevel&) = delete;
    CGameLevel& operator=(const CGameLevel&) = delete;

    // The level's content load (LevelContent.cpp), in order: the random seed, the level path, the blocks and
    // assets file names, the world, the level file, the heat maps and the raid description; a level without
    // a player spawn then gets the default one. False when the level file cannot be read: the load stops
    // after its message box, without a grid.
    bool Load(CLevelContent& content, const SLevelLoadRequest& request);
    // The level file (LevelContent.cpp): the grid with its placed cells and their items groups (group files
    // and the LOD files beside the block meshes under the data folder), the navigation mesh (".nvm") and
    // the level map (".bmp", a message box when it does not load). False (with a message box) when the
    // file cannot be read.
    bool LoadLevelFile(const char* pLevelPath, CLevelContent& content, LevelMeshCheck pfnMesh = nullptr);
    // The level's random seed (Load).
    uint32_t GetSeed() const { return m_nSeed; }
    // The level file Load read (empty for a load without one).
    const char* GetLevelFile() const { return m_sLevelFile.c_str(); }
    // The world that Load made, handed to its owner; null when Load reloaded the existing world.
    std::unique_ptr<CKelvarWorld> TakeWorld();
    bool GetDebugLines() const { return m_bDebugLines; }
    // The kind of the level Load read (0 none, 1 the camp, 2 or 3).
    int32_t GetLevelKind() const { return m_nLevelKind; }

    // Makes an empty grid of side n (0..127 sectors; others are refused, logged); blocks are set after.
    bool InitGrid(int32_t nSide);
    // Block of a cell (not owned); false outside the grid.
    bool SetBlock(int32_t nColumn, int32_t nRow, CBlock* pBlock);
    CBlock* GetBlock(int32_t nColumn, int32_t nRow) const;
    int32_t GetSide() const { return m_nSide; }
    float GetOrigin() const { return -1000.0f * float(m_nSide); }

    // Column and row of the position (truncated toward zero). Values beyond the byte's range saturate at
    // -128 / 127 and a NaN coordinate gives -1, so a far position never lands back inside the grid.
    void GetSector(const SVec3& vPosition, int8_t* pColumn, int8_t* pRow) const
    {
        const float fOrigin = GetOrigin();
        if (pColumn)
            *pColumn = SectorCoordinate(vPosition.x, fOrigin);
        if (pRow)
            *pRow = SectorCoordinate(vPosition.z, fOrigin);
    }
    // The sector GetSector gives when it lies in the grid (false, nothing written, when it does not).
    bool GetSectorInGrid(const SVec3& vPosition, int32_t* pColumn, int32_t* pRow) const
    {
        const float fOrigin = GetOrigin();
        const float fColumn = (vPosition.x - fOrigin) / kSectorSide, fRow = (vPosition.z - fOrigin) / kSectorSide;
        const float fSide = float(m_nSide);
        // Truncation toward zero puts (-1, 0) in sector 0; a NaN fails both tests.
        if (!(fColumn > -1.0f && fColumn < fSide && fRow > -1.0f && fRow < fSide))
            return false;
        *pColumn = static_cast<int32_t>(fColumn);
        *pRow = static_cast<int32_t>(fRow);
        return true;
    }
    static constexpr float kSectorSide = 2000.0f; // world units
    static int8_t SectorCoordinate(float fValue, float fOrigin)
    {
        const float f = (fValue - fOrigin) / kSectorSide;
        if (f != f)
            return -1; // NaN
        if (f <= -128.0f)
            return -128;
        if (f >= 127.0f)
            return 127;
        return static_cast<int8_t>(static_cast<int32_t>(f));
    }
    void GetSectorCentre(int32_t nColumn, int32_t nRow, SVec3* pOut) const;
    // Whether the sector of the position is loaded: it lies in the grid and the level file placed a block
    // there. Work in a sector that is not loaded is skipped. A level without a grid (side 0, a load without
    // a level file) is one piece: loaded everywhere.
    bool IsSectorLoaded(const SVec3& vPosition) const;

    CHeatMaps* GetMap() const { return m_pHeatMaps; }
    void SetMap(CHeatMaps* pMaps) { m_pHeatMaps = pMaps; }
    // The level's heat maps, owned from here on (and the ones GetMap answers).
    void AdoptHeatMaps(std::unique_ptr<CHeatMaps> pMaps);

    // The level's block grid, owned from here on; its cells are the blocks the level file placed.
    void SetBlockGrid(std::unique_ptr<CBlockGrid> pGrid);
    CBlockGrid* GetBlockGrid() const { return m_pGrid.get(); }
    CGameMap& GetGameMap() { return m_GameMap; }
    // Each frame: the grid's navigation mesh, stepped by the frame time; the light sources out of view give
    // their pool lights back; then the debug drawing's batches of the last frame are forgotten.
    void Update(float fDt);
    // Each frame while the level editor is not active: the grid's cells.
    void RefreshGrid();
    // Drops the grid (its blocks with it), the heat maps and the sound environment zones.
    void Clear();

    // Sound environment zones of the raid: a sound environment (its index in the game database) for the
    // cells of a heat map (-1: the whole level); the level's default sound environment (-1 none).
    struct SSoundEnvironmentZone
    {
        int32_t nSoundEnvironment;
        int32_t nHeatMap;
    };
    void AddSoundEnvironmentZone(int32_t nSoundEnvironment, int32_t nHeatMap);
    const std::vector<SSoundEnvironmentZone>& GetSoundEnvironmentZones() const { return m_SoundZones; }
    void SetDefaultSoundEnvironment(int32_t nSoundEnvironment) { m_nDefaultSoundEnvironment = nSoundEnvironment; }
    int32_t GetDefaultSoundEnvironment() const { return m_nDefaultSoundEnvironment; }

    // Player spawns: up to 10; further ones are refused with a log line, null ones ignored.
    void AddPlayerSpawn(CPlayerSpawn* pSpawn) override;
    // Removes every entry equal to the spawn, moving the last entry into its place.
    void RemovePlayerSpawn(CPlayerSpawn* pSpawn) override;
    // Entry i, null above 9 (and for entries not listed).
    CPlayerSpawn* GetPlayerSpawn(int32_t i) const;
    int32_t GetPlayerSpawnCount() const { return m_nPlayerSpawnCount; }

    // Navigation spawns: the same with 30 entries.
    void AddNavMeshSpawn(CNavMeshSpawn* pSpawn) override;
    void RemoveNavMeshSpawn(CNavMeshSpawn* pSpawn) override;
    CNavMeshSpawn* GetNavMeshSpawn(int32_t i) const;
    int32_t GetNavMeshSpawnCount() const { return m_nNavSpawnCount; }

    // World position of a player spawn chosen uniformly at random; nothing written without one.
    // Returns whether a position was written.
    bool GetRandomItemPosition(SVec3* pOut) const;
    // Where the players appear when the level starts, given the raid state's first two quest ids (the spawn
    // object and the spawn raid): a random player spawn, moved near the camp's spawn building (both the camp
    // quest) or the first quest's giver (only the second the camp quest); false while no such spot is found.
    bool FindPlayerSpawnPosition(SVec3* pOut, int32_t nSpawnObjectId, int32_t nSpawnRaidId) const;
    // Index of the zone item holding the position in the 3 x 3 sectors around it; -1 (false) when none.
    // The sector goes to the optional outputs.
    bool FindZoneAt(const SVec3& vPosition, int32_t* pZone, int8_t* pColumn, int8_t* pRow) const;

    void SetSpawnAnchorQueries(const SSpawnAnchorQueries& queries) { m_Queries = queries; }
    // Makes this the registry that spawn items list themselves in when activated (the level load).
    void InstallAsSpawnRegistry() { SetSpawnRegistry(this); }

private:
    int32_t m_nSide = 0;
    std::vector<CBlock*> m_apBlocks; // column + row x side
    CHeatMaps* m_pHeatMaps = nullptr;
    CPlayerSpawn* m_apPlayerSpawns[kMaxPlayerSpawns] = {};
    uint16_t m_nPlayerSpawnCount = 0;
    CNavMeshSpawn* m_apNavSpawns[kMaxNavSpawns] = {};
    uint16_t m_nNavSpawnCount = 0;
    SSpawnAnchorQueries m_Queries;
    std::unique_ptr<CBlockGrid> m_pGrid;
    std::unique_ptr<CHeatMaps> m_pOwnedHeatMaps;
    CGameMap m_GameMap;
    bool m_bDebugLines = false;
    int32_t m_nLevelKind = 0;
    uint32_t m_nSeed = 0;
    std::string m_sLevelFile;
    std::unique_ptr<CKelvarWorld> m_pBuiltWorld;
    std::vector<SSoundEnvironmentZone> m_SoundZones;
    int32_t m_nDefaultSoundEnvironment = -1;
};

// The level object while one exists (main thread); null otherwise.
extern CGameLevel* g_pGameLevel;

// Whether the sector of the position is loaded in the current level (CGameLevel::IsSectorLoaded); true
// without a level object.
bool IsLevelSectorLoaded(const SVec3& vPosition);

// True when the underground heat map (19) of the level's heat maps holds a value above 6 in the sector of
// the position (null: the target point of camera 0). False without a level or heat maps.
bool IsUndergroundAt(const SVec3* pPosition);
