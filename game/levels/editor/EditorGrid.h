#pragma once
// What the level editor edits: the block models of the level (CBlockList, position 0 the empty model, each
// model with its name hash, file, default item groups and use count), the assets that can be placed on
// blocks (CAssetsList, by name), and the grid of editor blocks (CEditorGrid, side x side cells, each with
// its model, quarter turns, item-group choices and extra assets, and a cell selection of up to 1,024).
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/world/SceneVector.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/editor/DisplayList.h"

class CCollisionBuilder;
class CKelvarWorld;
class CNavMeshBuilder;
class CNavMeshManager;

// Name hash of the block models: h = 5381, then h = h x 33 XOR c for each character (a signed byte),
// 32 bits, wrapping; the terminating zero is not hashed.
uint32_t HashModelName(const char* pName);

class CBlockList;

// One page of the blocks list: the thumbnails of some of its models in two columns, a highlighted one.
class SBlockGroup : public CDisplayListElement
{
public:
    SBlockGroup(const CBlockList& owner, uint32_t nCapacity);
    void AddBlock(int32_t nSlot);
    void ClearBlocks() { m_Blocks.clear(); m_bLayout = 1; }
    // The slot of the thumbnail in that column (right or left) and visible row; -1 beyond the page's
    // blocks (the page keeps its highlight then).
    int32_t Pick(bool bRightColumn, int32_t nRow);
    void Scroll(bool bUp);
    void SetRect(float fLeft, float fTop, float fRight, float fBottom) override;
    void Draw() override;

    const std::vector<int32_t>& GetBlocks() const { return m_Blocks; }
    int32_t m_nSelected = 0;     // a slot, highlighted
    int32_t m_nFirstVisible = 0; // row
    uint8_t m_bLayout = 1;       // the thumbnails are placed again at the next draw

private:
    const CBlockList& m_Owner;
    std::vector<int32_t> m_Blocks; // slots, in order
    std::vector<SVec3> m_Places;   // each thumbnail's world point, placed at layout
};

// A named page of a blocks-list file: the names of the models it shows.
struct SBlockListPage
{
    std::string sName;
    std::vector<std::string> names;
};

class CBlockList : public CDisplayListPage
{
public:
    static constexpr int32_t kNameChars = 31;
    static constexpr int32_t kPathChars = 127;
    static constexpr int32_t kDefaultSize = 100;
    static constexpr int32_t kDefaultPageSize = 30;
    static constexpr int32_t kMaxSize = 4096;       // "size" and "count" above are refused
    static constexpr int32_t kMaxSavedGroups = 1024;

    struct SModel
    {
        std::string sName;
        std::string sFile;
        uint32_t nHash = 0;
        int32_t nUseCount = 0;
        std::vector<SLevelInfo> groups; // the model's default item groups
    };

    // Position 0, the empty model "No Block"; wrap mode.
    CBlockList();

    // Reads a blocks-list file (enciphered XML): the root "blocks" ("size" models), its "mesh" children
    // with "file" (the model's item file), "name" (missing: "NoName %d") and the saved groups of their
    // first child element, then the pages: "All" and one per "group" element after the root. A missing
    // file is shown by message and leaves the list empty (false). Models beyond the declared size are
    // still loaded and the missing count is shown after the file; a "size" or "count" that is negative or
    // above kMaxSize is refused with a message; a group element with more children than its "count" keeps
    // "count" groups (logged). A model whose saved groups differ from its LOD file's asks which to keep.
    bool LoadBlocksList(const char* pPath);
    // The models of a parsed "blocks" element (position i + 1 for definition i), with the page "All".
    void SetModels(const std::vector<SLevelBlockDef>& defs);
    bool IsLoaded() const { return m_bLoaded; }
    const std::string& GetPath() const { return m_sPath; }

    // Adds a model (file cut at 127, name at 31 characters; missing name "NoName %d"), also to the page
    // "All" when the pages exist; its position.
    int32_t AddModel(const char* pFile, const char* pName);
    // The first position whose model has the name's hash; -1 when none.
    int32_t FindByHash(uint32_t nHash) const;
    int32_t GetCount() const { return int32_t(m_Models.size()); }
    // Null outside the list.
    SModel* GetModel(int32_t nPosition);
    const SModel* GetModel(int32_t nPosition) const;
    // The slot the user picked (0 at creation, -1 after a miss): what painting copies.
    int32_t GetPaintModel() const { return m_nPaintModel; }
    void SetPaintModel(int32_t nPosition) { m_nPaintModel = nPosition; }
    // The page (element 1 on) or null.
    SBlockGroup* GetPage(int32_t nElement) const;
    // The slot's block as its thumbnail shows it: the model's mesh and LOD groups in an engine instance of
    // its own, loaded at its first draw; null for slot 0, a slot outside the list, a model without a file,
    // or while no engine instance table exists (nothing could draw it then).
    CBlock* GetThumbnailBlock(int32_t nSlot) const;

    // The list inside the main panel: the separator, the page's name, the small arrows, the page.
    void Draw() override;
    // 4 in the content: a pick on the page (its result, which becomes the selected block) or the entry
    // column's choice; 4 in the arrow row cycles the pages, in the title row shows the entries; 5 in the
    // content picks without changing pages (-1 on the entries); 8 / 9 scroll. Other input -1.
    int32_t OnInput(int32_t nInput, bool bPressed) override;

private:
    void MakePages(const std::vector<SBlockListPage>& pages);
    // The slot's saved groups against those of the LOD file beside its model: on a difference a Yes/No box
    // asks whether to keep the saved groups (Yes) or take the LOD file's (No).
    void CheckAgainstLod(int32_t nSlot);

    std::string m_sPath;
    std::vector<SModel> m_Models;
    mutable std::vector<std::unique_ptr<CBlock>> m_Thumbnails; // by slot, loaded when first drawn
    bool m_bLoaded = false;
    int32_t m_nPaintModel = 0;
};

// The text of a blocks-list file: "blocks" with "size" and a "mesh" per definition (its groups in an
// "obstacles" element with "count"), then a "group" element per page with a "mesh" child naming each model.
std::string WriteBlocksListXml(const std::vector<SLevelBlockDef>& defs, const std::vector<SBlockListPage>& pages);

class CEditorItem;
class CEditorItemsGroup;
class CElementsList;

// One asset group of an assets-list file: its name and its items groups' files.
struct SAssetGroupDef
{
    std::string sName;
    std::vector<std::string> files;
};

// The assets: a page per asset group of the assets-list file, each an elements list of items groups, and
// the list ".lod" of the groups the blocks' LOD files place. The names and files of the loaded groups are
// what the level file's "assets" element lists.
class CAssetsList : public CDisplayListPage
{
public:
    static constexpr int32_t kDefaultGroupSize = 10;
    static constexpr int32_t kMaxGroupSize = 4096; // a "count" above (or below 0) is refused
    static constexpr const char* kLodList = ".lod";

    CAssetsList();
    // Reads an assets-list file (enciphered XML): every element at document level is an asset group
    // ("name", else "Assets %d" by its position; "count" its room), whose "mesh" children with "file" load
    // an items group each. A missing file or an asset that does not load is shown by message (false for a
    // missing file); loading goes on with the others. The list ".lod" comes first.
    bool LoadAssetsList(const char* pPath);
    // The elements list of that name (made, with room for 10 and owned, when there is none).
    CElementsList* FindOrCreateList(const char* pName);
    // Adds a copy of every items group below the item (recursively) to the list, each element name once;
    // the number added.
    int32_t AddLodGroups(CElementsList& list, const CEditorItem& item);
    // The groups the LOD file beside the (data-relative) block mesh places go to the list ".lod", each
    // element name once, and become assets; the number added (a file that does not open adds none).
    int32_t AddLodFileGroups(const char* pMeshPath);
    // Shows the page and element of the group's name and makes the panel's group mirror it (choice, random,
    // hidden and flags); null shows the entry columns again (true). False when no page holds the name.
    bool SelectItem(const CEditorItemsGroup* pGroup);

    // Adds an asset unless one of that name is listed; its position.
    int32_t Add(const std::string& sName, const std::string& sFile);
    // The asset of that name (same length, same characters); -1 when none.
    int32_t FindAsset(const std::string& sName) const;
    int32_t GetCount() const { return int32_t(m_Assets.size()); }
    const std::pair<std::string, std::string>& GetAsset(int32_t n) const { return m_Assets[size_t(n)]; }
    const std::string& GetPath() const { return m_sPath; }
    // The items group shown for the asset of that name on a page (from element 1 on; position 0 is the
    // list's header); null when none.
    const CEditorItemsGroup* FindAssetGroup(const char* pName) const;
    // The group of the current page's current element, when the list and that page are both past their
    // entry columns; null otherwise. What a right click places.
    CEditorItemsGroup* GetSelectedAsset() const;
    // The current entry (-1 none).
    int32_t GetSelected() const { return m_nSelected; }
    void SetSelected(int32_t n) { m_nSelected = n >= 0 && n < GetCount() ? n : -1; }

private:
    std::string m_sPath;
    std::vector<std::pair<std::string, std::string>> m_Assets; // name, file
    int32_t m_nSelected = -1;
};

// The text of an assets-list file: an element "group" per asset group with "name", "count" and a "mesh"
// child with "file" per items group.
std::string WriteAssetsListXml(const std::vector<SAssetGroupDef>& groups);

// What the level file says of one cell's block: its model, quarter turns, item-group choices and options,
// and the assets placed on it. The undo ring, the clipboard and the snapshot keep blocks in this form.
struct SEditorBlockData
{
    int32_t nColumn = 0;
    int32_t nRow = 0;
    int32_t nModel = 0;                        // blocks-list position, 0 the empty model
    int32_t nRotation = 0;                     // quarter turns 0..3
    int32_t nZone = -1;                        // collision zone of the last build, -1 none
    std::vector<int32_t> sel;                  // per default group: -1 random, -2 hidden, n variant n
    std::vector<int32_t> obstacleIds;          // the group of each option element
    std::vector<std::string> obstacleElements; // option elements of the groups (with their "id")
    std::vector<std::string> assets;           // extra items by asset name
    std::vector<std::string> assetElements;    // the extra items' elements

    bool HasModel() const { return nModel != 0; }
};

// A cell's block in the editor: a block of the level's grid (its mesh, its model's LOD groups and the
// placed assets as children, see CLevelEditor::ApplyBlock) with what the level file says of it.
class CEditorBlock : public CBlock, public SEditorBlockData
{
public:
    CEditorBlock() = default;
    using CBlock::SetRotation;
    // Quarter turns 0..3, of the record and of the block; other values are ignored.
    void SetRotation(int32_t nQuarterTurns);
    // Takes the other block's record and keeps its own cell placement.
    void TakeContent(const SEditorBlockData& other);
    // Takes the record whole.
    void SetData(const SEditorBlockData& other) { static_cast<SEditorBlockData&>(*this) = other; }
    const SEditorBlockData& GetData() const { return *this; }
    // The editor's draw: nothing unless the block's cell box is in view; then its own mesh at its world
    // transform, each child that is a random items group as the shared question-mark placeholder at the
    // child's transform (the placeholder then back at the origin), the other children unless hidden. A
    // selected block also outlines its house zones and gives every child its selected draw.
    void DrawEditor(bool bSelected);
    // The editor's draw, not selected (thumbnails and the grid's cells draw blocks this way).
    void Update() override { DrawEditor(false); }
};

// The level's block grid as the editor has it: its cells hold editor blocks.
class CEditorGrid : public CBlockGrid
{
public:
    static constexpr int32_t kMaxSelection = 1024;
    static constexpr int32_t kMaxSide = 127;

    static constexpr float kBlockSize = 2000.0f;
    static constexpr float kBlockScale = 1.0f + 0.001f; // the blocks' scale, as the level's block grid places them

    // side x side empty blocks in their places (a side outside 1..127 becomes 16, logged).
    explicit CEditorGrid(int32_t nSide);
    ~CEditorGrid() override;
    CEditorGrid(const CEditorGrid&) = delete;
    CEditorGrid& operator=(const CEditorGrid&) = delete;
    int32_t GetSize() const { return GetSide(); }
    // Every cell a new empty editor block in its place, knowing its cell.
    void BuildEmpty(float fScale) override;
    // The block at the cell; null outside the grid.
    CEditorBlock* GetBlock(int32_t nColumn, int32_t nRow);
    const CEditorBlock* GetBlock(int32_t nColumn, int32_t nRow) const;
    bool IsInside(int32_t nColumn, int32_t nRow) const;

    // Selects the cell: without add the selection is cleared first; with add an already selected cell is
    // removed instead. Cells outside the grid and a full selection are refused (false).
    bool Select(int32_t nColumn, int32_t nRow, bool bAdd);
    void ClearSelection() { m_Selection.clear(); }
    struct SCell
    {
        int32_t nColumn;
        int32_t nRow;
    };
    const std::vector<SCell>& GetSelection() const { return m_Selection; }

    // The centre of a cell's block: ((2 column - side + 1) x 1000, 0, (2 row - side + 1) x 1000).
    SVec3 GetCellCentre(int32_t nColumn, int32_t nRow) const;
    // A block's world rotation rows (its quarter turns about the vertical axis).
    static void GetBlockRotation(int32_t nQuarterTurns, float* pRows9);

    // ---- drawing (EditorGridBuilds.cpp)
    // The blocks that have a mesh drawn with their shown items (CBlockGrid::Update), the navigation view by
    // its mode (seen from the eye, the manager stepped by the frame time), then with bShowLines the house
    // zones of the selected blocks (white outlines), the red grid lines at height 2 and a green square at height 20 around each selected cell.
    void Draw(bool bShowLines, const SVec3& vEye, float fFrameTime);
    void DrawGridLines() const;
    // The outlines of the item's house zones (the twelve edges of each zone's box in the world), white. The
    // number of lines.
    static int32_t DrawHouseZones(const CEditorItem& item);
    // The collisions display: the triangles of the world's floor zones under the point (looked for from
    // 30 units above it) and under the centres of the eight cells around its cell, each zone once, as white
    // lines. The number of lines.
    int32_t DrawFloorZones(const CKelvarWorld& world, const SVec3& vPoint) const;

    // ---- builds (EditorGridBuilds.cpp)
    // The navigation builder works on that manager (the level's); one per grid.
    void AttachNavigation(CNavMeshManager& manager);
    CNavMeshBuilder* GetNavMeshBuilder() const { return m_pNavBuilder.get(); }
    // The collision triangles of the blocks that have an engine record (their meshes' "col_" nodes) and of
    // the chosen variants of their direct children that have geometry (an estimate until a build counts).
    int32_t CountCollisionPolygons();
    int32_t GetCollisionPolygonCount() const { return m_nCollisionPolygons; }
    // The "col_" triangles of the item when it has an engine record, a mesh and geometry, at its world
    // transform, then of its children that are not hidden, at any depth, all in that zone. The number added.
    static int32_t CollectCollisionPolygons(const CEditorItem& item, int32_t nZone, CCollisionBuilder& builder);
    // Every block gathered row by row, one zone per block that gives any triangle (grid order), built into
    // the collision world written beside the level file (".gel"); the process-wide world is reloaded from
    // it. Nothing is written without a triangle. The build time in microseconds.
    int32_t BuildCollisions(const char* pLevelPath);
    // The navigation of every block and its shown items that have geometry and an engine record
    // (CollectBuildMeshes), built on the attached manager, then the reachable-item index from the spawns
    // over the items of the level's grid (when given). False without a builder, input or a result.
    bool BuildNavMesh(const std::vector<SVec3>& spawns, const CBlockGrid* pItems);
    // Every item registered by name below the item grid's blocks that a path reaches from one of the
    // spawns goes into the manager's reachable-item index under its cell and name id; the index is
    // cleared first. The number added.
    int32_t FillReachableItems(const std::vector<SVec3>& spawns, const CBlockGrid& items);
    bool LoadNavMesh(const char* pPath);
    bool SaveNavMesh(const char* pPath);
    int32_t GetNavigationView() const { return m_nNavigationView; }
    void SetNavigationView(int32_t nMode) { m_nNavigationView = nMode >= 0 && nMode <= 2 ? nMode : 0; }

protected:
    std::unique_ptr<CBlock> NewBlock() const override;
    // A block draws with DrawEditor, selected while the lines are shown and its cell is in the selection.
    void UpdateBlock(CBlock& block, int32_t nColumn, int32_t nRow) override;

private:
    std::vector<SCell> m_Selection;
    std::vector<uint8_t> m_SelectedCells; // by column + row x side, filled at each draw (kept, no allocation)
    bool m_bDrawSelection = false;        // Draw's show-lines flag while the blocks draw
    int32_t m_nCollisionPolygons = 0;
    std::unique_ptr<CNavMeshBuilder> m_pNavBuilder;
    int32_t m_nNavigationView = 0;
};
