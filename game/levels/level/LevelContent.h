#pragma once
// Level content: the level file (a grid of blocks, each a prefabricated piece of level with its placed
// items, plus free-standing assets), its reader and writer, the paths derived from a level path, and the
// load that builds the level object's grid from it. Main thread; the loading screen draws meanwhile.
//
// Level file (XML) top-level elements: blocksfile/assetsfile (file), blocks (size; mesh children with
// file and a first child holding info elements with file, pos "%f %f %f" and rot of nine floats), assets
// (size; children with name and file) and level (size; block children holding mesh index, position x y,
// rotation value, obstacles sel "%d %d " with id children, assets with named children). Only the first
// blocks element counts; assets and level are read only after it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/levels/level/GameLevel.h"

class CKelvarWorld;
class CBlock;
class CEditorItem;
class CItemsGroup;
class CPlayerSpawn;
struct SLevelPathBlock;

// h = 5381, then h = h x 33 XOR c for every byte of the name and its terminating 0 (c a signed byte).
uint32_t HashAssetName(const char* pName);

// The assets of one level file by name hash (no string compare, as the file's readers expect), each with
// its items group. While the level is built (bLoadGroups) an entry's group is loaded from its file when the
// entry is added; a group file that does not load leaves the entry a group without variants (logged).
class CAssetNameTable
{
public:
    static constexpr int32_t kCapacity = 512;
    explicit CAssetNameTable(bool bLoadGroups = false);
    ~CAssetNameTable();
    CAssetNameTable(const CAssetNameTable&) = delete;
    CAssetNameTable& operator=(const CAssetNameTable&) = delete;

    // Index of the first entry with the name's hash, -1 when none.
    int32_t Find(const char* pName) const;
    // Adds the name with its file: the new index, or -1 when 512 entries are in use.
    int32_t Add(const char* pName, const char* pFile);
    int32_t GetCount() const { return static_cast<int32_t>(m_Entries.size()); }
    const std::string& GetFile(int32_t nIndex) const { return m_Entries[static_cast<size_t>(nIndex)].sFile; }
    // The entry's group; null outside the entries or when groups are not loaded.
    const CItemsGroup* GetGroup(int32_t nIndex) const;

private:
    struct SEntry
    {
        uint32_t nHash;
        std::string sFile;
        std::unique_ptr<CItemsGroup> pGroup;
    };
    std::vector<SEntry> m_Entries;
    bool m_bLoadGroups = false;
};

// The item of a block definition's mesh that each of its infos stands for (both in file order, each item
// used at most once, -1 for an info without one): info m takes item m while every info so far did and the
// two groups match (CItemsGroup::Matches); from the first info that does not, each info takes the first
// unused item, in ascending order, that matches it. Items that are not items groups match nothing.
std::vector<int32_t> MatchInfosWithItems(const std::vector<std::unique_ptr<CItemsGroup>>& infos,
                                         const CEditorItem& mesh);

// "raidinfos.xml" in the level file's folder (after its last '/', else its last '\').
bool MakeRaidInfoPath(char* pDest, size_t nSize, const char* pLevelPath);
// The level path with its first ".xml" replaced by the extension (".nvm", ".bmp"); false without ".xml".
bool MakeLevelSidePath(char* pDest, size_t nSize, const char* pLevelPath, const char* pExtension);
// The level file's folder: the path up to and with its last '/' or '\\' (empty without one), cut to the size.
void MakeLevelFolder(char* pDest, size_t nSize, const char* pLevelPath);
// The path without its extension when the last '.' begins a tail of at most 5 characters.
void CutLevelExtension(char* pPath);

struct SLevelInfo
{
    std::string sFile;
    float aPos[3] = {};
    float aRot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool bHasPos = false;
    bool bHasRot = false;
};

struct SLevelBlockDef
{
    std::string sMeshFile;           // empty: an empty definition
    std::string sName;               // the model's name (empty when the file gives none)
    std::vector<SLevelInfo> infos;
};

struct SLevelPlacement
{
    int32_t nDef = -1;
    int32_t nX = 0;
    int32_t nY = 0;
    int32_t nRotation = 0;                 // quarter turns 0..3
    std::vector<int32_t> sel;              // per info: -1 random variant, -2 none, n variant n
    std::vector<int32_t> obstacleIds;      // items of the cell whose variant reads its settings
    std::vector<std::string> assets;       // asset names added to the cell
    // The option elements themselves, as written (with their "id"), and the elements of the cell's
    // assets: kept so that a level read and written again loses none of its items' settings.
    std::vector<std::string> obstacleElements;
    std::vector<std::string> assetElements;
};

struct SLevelDescription
{
    std::string sBlocksFile;
    std::string sAssetsFile;
    std::vector<SLevelBlockDef> defs;
    std::vector<std::pair<std::string, std::string>> assets; // name, file
    int32_t nGridSide = 0;
    std::vector<SLevelPlacement> placements;
    int32_t nSkipped = 0;                  // elements refused by the reader (each logged)
    bool bHasLevel = false;                // the file has a "level" element with a valid size
    std::string sHeatMapsXml;              // the "heatmaps" element as written, empty without one
};

// Reads a level file's text. False for text that is not XML (logged with the path); bad elements are
// skipped with a log line and the read goes on. The files of the infos and the assets share one asset
// name table of 512 entries: an info that finds it full is skipped ("Can't load '%s' in '%s'.").
bool ParseLevelXml(const char* pText, size_t nSize, const char* pPath, LevelMeshCheck pfnMesh,
                   SLevelDescription& out);
// The level file of a description (what ParseLevelXml reads back), top-level elements in this order:
// assetsfile, blocksfile, heatmaps (the given heat maps, else the element the description was read with),
// blocks (each mesh with file, name when known, index and its "obstacles" with count and the info elements),
// assets ("xml" children with file and name), level.
std::string WriteLevelXml(const SLevelDescription& level, const CHeatMaps* pHeatMaps = nullptr);

// With a raid current, its level path goes into the level path block (made when missing); a raid whose
// path is not valid says so ("Level path '%s' is incorrect.") and the block keeps what it held. False
// without a current raid.
bool TakeCurrentRaidLevelPath();

// Whether the current raid names the level that a load of that level kind reads: any raid but none, except
// that the menu level's raid names the menu level only (a camp load from the menus keeps the camp's own).
bool CurrentRaidNamesLevel(int32_t nLevelKind);
// Whether nothing names the level that a load of that kind would read, so that the level selection must ask
// for one before the load starts (the level flow asks on the main thread; the load itself never asks). No
// raid names it, and the load has no level of its own: the menu level makes the level path block it reads,
// the camp and the raids have their table's level, the editor's level is the one the block names. With the
// level editor loading (bLevelEditor), any kind but the menu level's asks when no raid is current and no
// block exists yet.
bool LevelLoadNamesNoLevel(int32_t nLevelKind, bool bLevelEditor);

// The level file's top-level blocksfile and assetsfile: each one's file attribute, behind the data folder,
// goes into the block's blocks-file and assets-file fields (cut to the field). A missing element leaves its
// field as it was; false (logged) when the file cannot be read or is not XML, the block untouched.
bool LoadModelsFiles(const char* pLevelPath, const char* pDataFolder, SLevelPathBlock& block);

// The level's engine world from the level path, cut at its extension: a world that exists already is
// reloaded from it (CKelvarWorld::Load; its instance table stays) and null is returned, else a new world
// (bCreate: its cell data in the level arena) with an instance table of 5,000 instances (none used) is.
// Then the level's tables that a close releases: 14,000 render instances, the content's engine-instance
// table of 9,000 slots, the game session's entity pools (told whether the level kind is 0), and the game
// database's reset.
std::unique_ptr<CKelvarWorld> LoadLevelWorld(CLevelContent& content, const char* pLevelPath, bool bCreate,
                                             int32_t nLevelKind);

// What a level load built and owns until the level closes.
class CLevelContent
{
public:
    CLevelContent();
    ~CLevelContent();
    CLevelContent(const CLevelContent&) = delete;
    CLevelContent& operator=(const CLevelContent&) = delete;

    // After a successful CGameLevel::LoadLevelFile: the heat maps for the grid, then the raid
    // description ("raidinfos.xml" beside the level file when no raid is current, else the current raid's).
    void LoadHeatMapsAndRaid(CGameLevel& sectors, const char* pLevelPath);
    // A level without a player spawn gets one at (1000, 0, 1000) (logged).
    void EnsurePlayerSpawn(CGameLevel& sectors);

    const SLevelDescription& GetDescription() const { return m_Level; }

private:
    friend class CGameLevel;
    SLevelDescription m_Level;
    std::unique_ptr<CPlayerSpawn> m_pDefaultSpawn;
};
