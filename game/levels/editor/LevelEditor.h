#pragma once
// The in-game level editor's container. In editor mode the level load makes it around the new level
// object and runs its load sequence in place of the game's own level reading; it owns what the editor
// needs while the level is open (the blocks and assets lists, the editor grid and its snapshot of the
// last load or save, the undo ring and the clipboard, the save state) and is deleted by the level close.
// At most one exists; GetLevelEditor names it. Each frame the shell calls BeginFrame before and after the
// game-state update, Update while the editor is active (Backspace in editor mode) and DrawHud.
// Main thread, except the map image baker's drawing (MapImageBaker.h).
//
// Files: the level file (LevelFile.cpp: ReadLevelFile, WriteLevelFile), "editor.conf" (the mouse
// sensitivity, LoadConfig), the level selection's "editor.nam" (LevelPathBlock.h). The editing is in
// EditorEditing.cpp (undo ring, cells, clipboard), EditorItemSelection.cpp (items: picking, placing, gizmo
// drags) and EditorLevelBlocks.cpp (an editor block's record and its live items).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/world/SceneVector.h"
#include "game/levels/level/LevelEffects.h"
#include "game/levels/editor/DisplayList.h"
#include "game/levels/editor/EditorGrid.h"

class CBlock;
class CEditorGizmo;
class CEditorHeatMaps;
class CEditorItem;
class CGameLevel;
class CGameplaySurfacesList;
class CItemOptionsList;
class CKelvarWorld;
class CKeyboardZozUre;
class CMapImageBaker;
class CMouseZozUre;

// Scan codes of the editor's keys (PC set 1), turned into key numbers with KeyOfScanCode. The help texts
// name them by the caps of a French keyboard ("Undo : Ctrl + Z" is the key in the W position).
enum EEditorScanCode : int32_t
{
    e_ScanEscape = 0x01,
    e_ScanQ = 0x10, // "A" on the help's keyboard
    e_ScanW = 0x11, // "Z"
    e_ScanE = 0x12,
    e_ScanR = 0x13,
    e_ScanO = 0x18,
    e_ScanA = 0x1E, // "Q"
    e_ScanS = 0x1F,
    e_ScanF = 0x21,
    e_ScanH = 0x23,
    e_ScanK = 0x25,
    e_ScanL = 0x26,
    e_ScanSemicolon = 0x27, // "M"
    e_ScanLeftShift = 0x2A,
    e_ScanZ = 0x2C, // "W"
    e_ScanX = 0x2D,
    e_ScanC = 0x2E,
    e_ScanV = 0x2F,
    e_ScanB = 0x30,
    e_ScanM = 0x32, // "?"
    e_ScanRightShift = 0x36,
    e_ScanLeftAlt = 0x38,
    e_ScanSpace = 0x39,
    e_ScanF3 = 0x3D,
    e_ScanLeftControl = 0x1D,
    e_ScanRightControl = 0x9D,
    e_ScanUp = 0xC8,
    e_ScanLeft = 0xCB,
    e_ScanRight = 0xCD,
    e_ScanDown = 0xD0,
    e_ScanDelete = 0xD3,
};

// A text of the editor's HUD this frame: screen fractions, scale, colour.
struct SEditorHudText
{
    float x = 0.0f;
    float y = 0.0f;
    float fScale = 7.0f;
    uint32_t nColour = 0xFFFFFF;
    std::string sText;
};

class CLevelEditor
{
public:
    static constexpr int32_t kUndoRecords = 512;
    static constexpr int32_t kClipboardRecords = 1024;
    static constexpr float kAutosavePeriod = 300.0f; // seconds
    static constexpr int32_t kDefaultGridSide = 16;
    static constexpr const char* kConfigFile = "editor.conf";

    enum EUndoKind : int32_t
    {
        e_UndoEmpty = 0,
        e_UndoBlockContent = 1,
        e_UndoBlockRotation = 2,
        e_UndoItemAdded = 3,
        e_UndoItemDeleted = 4,
        e_UndoItemTransformed = 5,
        e_UndoItemHidden = 6,
        e_ClipBlock = 7,
        e_ClipItem = 8,
    };
    enum ESaveState : int32_t
    {
        e_SaveIdle = 0,
        e_SaveRequested = 1,
        e_SaveDue = 2,
    };

    // One change the ring can take back, or one clipboard entry. Items are named by their slot in the
    // live items-group table (-1 none), which a deleted item's slot no longer answers, and their parent by
    // its cell of the level's grid (-1 none), so a record never holds a pointer that a block's reload
    // could leave behind.
    struct SUndoRecord
    {
        int32_t nKind = e_UndoEmpty;
        uint8_t bChained = 0;
        int32_t nColumn = 0;
        int32_t nRow = 0;
        SEditorBlockData block;
        SVec3 vOffset;             // kind 8: the item's offset from the selection's pivot
        int32_t nParentColumn = -1; // kinds 4 and 5: the cell of the item's block at recording time
        int32_t nParentRow = -1;
        int32_t nFirst = -1;        // kind 4: the deleted item's slot; kind 5: the clone's
        int32_t nSecond = -1;       // kinds 3, 5, 6: the item's slot; kind 4: the clone's; kind 8: the clone's
        uint16_t nSavedFlags = 0;   // kind 6: the item's flags before hiding
    };

    // The editor of the level object (not owned); becomes the process-wide editor.
    explicit CLevelEditor(CGameLevel* pLevel);
    ~CLevelEditor();
    CLevelEditor(const CLevelEditor&) = delete;
    CLevelEditor& operator=(const CLevelEditor&) = delete;

    // The load sequence, once, right after construction: the seed, the level path (the current raid's,
    // else the level selection), the blocks and assets paths, the world, "editor.conf", the blocks and
    // assets lists, the level file, the heat maps, the raid description and the map image path. False when
    // the level selection was cancelled: nothing is loaded and the caller ends the game.
    bool Load(int32_t nLevelKind = 1);
    // The world the load made (null when it reloaded the existing one), handed to its owner.
    std::unique_ptr<CKelvarWorld> TakeWorld();
    // The level selection (the editor's in editor mode, else the game's); the block is made first when
    // there is none. 1 on OK; 0 on Cancel, the block keeping what it held.
    static int32_t AskLevelPath(bool bEditorMode);
    void BeginFrame();
    // One editor frame with the frame time: the save state, the mouse, the keys, the timed save.
    void Update(float fFrameTime);
    // The HUD of the frame (only the texts of the collisions display while not active).
    void DrawHud(bool bActive);

    // The assets list's ".lod" page filled from the blocks' LOD files; every page back to its entries.
    void LoadLodAssets();

    // ---- level file (LevelFile.cpp)
    void ReadLevelFile(const char* pLevelPath);
    // Writes the level file: the plain XML at the path and its enciphered sibling, each through a
    // temporary file; false (message box) when a write fails, nothing else changed then. Without
    // bAutosave also the snapshot, the timer and the modified byte.
    bool WriteLevelFile(const char* pPath, bool bAutosave);
    void TakeSnapshot();
    void RestoreSnapshot();

    // ---- settings (EditorInput.cpp)
    // Reads "editor.conf" (from its enciphered sibling); a missing, unreadable or foreign file, or one
    // without a sensitivity, is replaced by the default document, written as plain XML.
    void LoadConfig(const char* pFileName);
    void HandleMouse();
    void HandleKeys();

    // ---- editing (EditorEditing.cpp)
    void RecordBlockUndo(int32_t nKind, int32_t nColumn, int32_t nRow, bool bChained);
    // Records an item change (kinds 3 added, 4 deleted, 5 transformed, 6 hidden); items that are not items
    // groups are not recorded (false).
    bool RecordItemUndo(int32_t nKind, CEditorItem* pItem, bool bChained);
    void ReleaseUndoRecord(SUndoRecord& record);
    // The ring's next record, emptied of what it held (the oldest is overwritten once the ring is full).
    SUndoRecord& NextUndoRecord(bool bChained);
    void Undo();
    void DeleteSelection();
    void RotateSelection();
    void PaintSelection();
    void MoveSelection(int32_t nColumns, int32_t nRows);
    void CopySelection(bool bCut);
    // Pastes at the ground point under the view (no point given) or at the point.
    void PasteClipboard(const SVec3* pPoint);
    void BackToSave();

    // ---- panels and builds (EditorPanels.cpp)
    // The heat maps page (given to the level as its heat maps), the main panel (0.8, 0)-(1, 1) in wrap
    // mode with the blocks list, the assets list and the heat maps, and the options panel
    // (0.6, 0.75)-(0.8, 1) in fixed mode; both draggable. The load sequence makes them.
    void CreatePanels();
    CDisplayList* GetMainPanel() const { return m_pMainPanel.get(); }
    CDisplayList* GetOptionsPanel() const { return m_pOptionsPanel.get(); }
    CEditorHeatMaps* GetHeatMaps() const { return m_pHeatMaps; }
    CItemOptionsList* GetOptionsList() const { return m_pOptionsList.get(); }
    CGameplaySurfacesList* GetSurfacesList() const { return m_pSurfaces.get(); }
    bool AreOptionsShown() const { return m_bOptionsShown != 0; }
    CEditorGizmo* GetGizmo() const { return m_pGizmo.get(); }
    // The item becomes the selection (bReplace) or joins it; the gizmo takes it and, alone, it lends the
    // options panel its options. Null with bReplace empties the selection.
    // An item already selected leaves the selection when added again. With bFocus the camera looks at the
    // selection's pivot. The item's position in the selection (-1 when refused).
    int32_t SelectItem(CEditorItem* pItem, bool bReplace, bool bFocus = false);
    void ClearItemSelection();
    // The items groups the segment from the eye through the cursor hits on the selected cells' blocks
    // (at most 16); repeated clicks within 32 units of the virtual screen step through them. Null when
    // none.
    CEditorItem* PickItem(const SVec3& vStart, const SVec3& vEnd, float fCursorX, float fCursorY);
    // The assets list's selected asset cloned at the point, on the block of its cell; null outside the
    // grid or without an asset.
    CEditorItem* PlaceAsset(const SVec3& vPoint);
    // A gizmo drag between two cursor points (world points at the camera distance): the first step of a
    // transformation records the selected items (or, translating with Shift held, copies them in place
    // and moves the copies); the applied step adds to the transform offset.
    void DragTransform(const SVec3& vCurrent, const SVec3& vPrevious, const SVec3& vEye);
    void EndTransform();
    // The assets list's selected asset applied to the one selected items group (its variant, random or
    // hidden choice), recorded as a transformation.
    void ApplyAssetToSelection();
    // The camera looks at the selected items' pivot from n x 1,005 units (n items).
    void FocusOnItems();
    bool IsTransforming() const { return m_bTransforming != 0; }
    const SVec3& GetTransformOffset() const { return m_vTransformOffset; }
    // The block of the level's grid at the cell takes the editor block's content: the model's mesh and
    // LOD groups, the quarter turns, the groups' choices and options, the placed assets.
    void ApplyBlock(int32_t nColumn, int32_t nRow);
    // The editor block takes what the level's block holds now: its groups' choices and its placed assets.
    void CaptureBlock(int32_t nColumn, int32_t nRow);
    // The level's block at the cell; null without a level grid or outside it.
    CBlock* GetLevelBlock(int32_t nColumn, int32_t nRow) const;
    // Every cell with a model applied to the level's grid; every level block captured.
    void BuildLevelBlocks();
    void CaptureLevelBlocks();
    // The panels' frame: the pointer and the view go to the widgets, then both panels draw; the ground
    // shows the heat maps while their page is the current one, and the grid draws its view.
    void DrawPanels();
    // "Create Collisions": the grid's collision world beside the level file; the build time in seconds.
    float BuildCollisions();
    // "Bake NavMesh": the grid's navigation, written beside the level file (".nvm"); false when nothing
    // was built or written.
    bool BakeNavMesh();
    float GetCollisionsBuildTime() const { return m_fCollisionsBuildTime; }
    // The spawn points the builds start from: the level's player spawns (at most 10), then its
    // navigation-mesh spawns (at most 30).
    std::vector<SVec3> CollectSpawnPositions() const;

    // ---- picking
    // Where the ray from the camera eye towards its target meets y = 0, and its distance from the eye;
    // 0 and (0, 0, 0) for a view within 0.01 of horizontal.
    float PickGroundPoint(SVec3* pOut) const;
    // The cell of a world point on the ground, false outside the grid.
    bool CellOfPoint(const SVec3& vPoint, int32_t* pColumn, int32_t* pRow) const;

    static const char* DataPath(const char* pRelative);
    bool IsCameraHoleOn() const { return m_bCameraHole != 0; }

    // State the shell, the HUD and tests read.
    CEditorGrid* GetGrid() { return m_pGrid; }
    CEditorGrid* GetSnapshotGrid() { return m_pSnapshot.get(); }
    CBlockList* GetBlockList() { return m_pBlocks.get(); }
    CAssetsList* GetAssetsList() { return m_pAssets.get(); }
    CGameLevel* GetLevel() const { return m_pLevel; }
    const std::string& GetLevelPath() const { return m_sLevelPath; }
    int32_t GetSaveState() const { return m_nSaveState; }
    float GetAutosaveTimer() const { return m_fAutosaveTimer; }
    bool IsModified() const { return m_bModified != 0; }
    int32_t GetUndoCount() const { return m_nUndoCount; }
    int32_t GetClipboardCount() const { return int32_t(m_nClipboardCount); }
    float GetMouseSensitivity() const { return m_fSensitivity; }
    bool IsHelpShown() const { return m_bHelpShown != 0; }
    const std::vector<SEditorHudText>& GetHudTexts() const { return m_Hud; }
    // The camera: eye and target (the free camera's, set by the shell or tests), distance.
    void SetCamera(const SVec3& vEye, const SVec3& vTarget);
    // The devices read by the input (null: none); taken at load from the first keyboard and mouse.
    void SetDevices(CKeyboardZozUre* pKeyboard, CMouseZozUre* pMouse);

private:
    void ReleasePanels();
    // The block of the model with its mesh and LOD groups, loaded once (position 0 and positions outside
    // the list: an empty block).
    const CBlock* BlockTemplate(int32_t nModel);
    // The choices of the model's default groups as the model itself places them (-1 random, -2 hidden, n
    // variant n), nGroups of them; -1 for a group the model's mesh does not give.
    std::vector<int32_t> ModelSelection(int32_t nModel, size_t nGroups);
    // Deletes a deletable item as the editor does (recorded as kind 4) and drops it from the selection.
    void DeleteItem(CEditorItem* pItem, bool bChained);
    // The cell of the level's block that is the item's parent; false when the parent is no grid block.
    bool ParentCell(const CEditorItem* pItem, int32_t* pColumn, int32_t* pRow) const;
    void ReleaseClipboard();
    // The navigation obstacle standing at the item's world position leaves the level's navigation; the
    // obstacles of the item's shown mesh (a solid items group's variant with a mesh) join it, placed by
    // the item's world transform.
    void RemoveItemObstacle(const CEditorItem& item);
    void AddItemObstacles(const CEditorItem& item);
    void Text(float x, float y, float fScale, const char* pFormat, ...);
    bool KeyPressed(int32_t nScanCode) const;
    bool KeyDown(int32_t nScanCode) const;
    void SelectCell(int32_t nColumn, int32_t nRow, bool bAdd);
    // The ground point under the cursor (virtual 640 x 480 position); false for a ray within 0.01 of
    // horizontal or one that meets the ground behind the eye.
    bool CursorRay(float fCursorX, float fCursorY, SVec3* pOut) const;
    // The level's point under the cursor: where the segment from the eye to the cursor's point at twice the
    // camera distance first meets the world's polygons; false when it meets none. Without a world (a level
    // with no collision geometry) the ground point of CursorRay stands in.
    bool PickCursorPoint(float fCursorX, float fCursorY, SVec3* pOut) const;
    void FocusOnSelection();
    void DrawHudTexts();
    // The cells with a model drawn from above into the map image beside the level.
    void BakeMapImage();

    SVec3 m_vEye{0.0f, 12000.0f, -12000.0f};
    SVec3 m_vTarget{0.0f, 0.0f, 0.0f};
    float m_fDistance = 12000.0f;
    std::unique_ptr<CEditorGrid> m_pSnapshot;
    CEditorGrid* m_pGrid = nullptr;              // the level's grid (owned by the level object), else m_pOwnedGrid
    std::unique_ptr<CEditorGrid> m_pOwnedGrid;   // without a level object
    std::unique_ptr<CBlockList> m_pBlocks;
    std::unique_ptr<CAssetsList> m_pAssets;
    CGameLevel* m_pLevel = nullptr;
    std::string m_sLevelPath;
    uint8_t m_bHelpShown = 0;
    uint8_t m_bDebugShown = 0;
    uint8_t m_bCollisionsShown = 0;
    uint8_t m_bOptionsShown = 0;
    float m_fAutosaveTimer = 1.0f;
    float m_fAutosavePeriod = kAutosavePeriod;
    uint8_t m_bModified = 0;
    std::unique_ptr<SUndoRecord[]> m_pUndo;
    int32_t m_nUndoHead = -1;
    int32_t m_nUndoCount = 0;
    std::unique_ptr<SUndoRecord[]> m_pClipboard;
    uint32_t m_nClipboardCount = 0;
    int32_t m_nSaveState = e_SaveIdle;
    uint8_t m_bCameraHole = 0;
    uint8_t m_bWeatherControl = 0;
    SWeatherRecord m_WeatherSnapshot; // the weather while the weather control is on
    int32_t m_nNavMeshDisplay = 0;
    float m_fSensitivity = 1.0f;
    CMouseZozUre* m_pMouse = nullptr;
    CKeyboardZozUre* m_pKeyboard = nullptr;
    CMapImageBaker* m_pBaker = nullptr;
    std::vector<SEditorHudText> m_Hud;
    std::vector<std::string> m_HudSpare; // last frame's texts, their room kept for this frame's
    std::unique_ptr<CKelvarWorld> m_pWorld;
    std::string m_sHeatMapsXml; // the level file's heat maps, written back as read without a level object
    std::unique_ptr<CItemOptionsList> m_pOptionsList;
    std::unique_ptr<CGameplaySurfacesList> m_pSurfaces;
    std::unique_ptr<CDisplayList> m_pMainPanel;    // its pages are the editor's
    std::unique_ptr<CDisplayList> m_pOptionsPanel;
    double m_fClock = 0.0; // seconds of editor frames
    std::unique_ptr<CEditorGizmo> m_pGizmo;
    float m_fLastCursorX = 0.0f, m_fLastCursorY = 0.0f; // the cursor of the previous frame
    CEditorHeatMaps* m_pHeatMaps = nullptr; // the level's heat maps (owned by the level object)
    std::unique_ptr<CEditorHeatMaps> m_pOwnedHeatMaps; // without a level object
    uint16_t m_nDragState = 0; // 0 no button, 1 over the panel, 2 over the level
    uint8_t m_bTransforming = 0;
    SVec3 m_vTransformOffset;   // summed while a gizmo transformation runs (degrees when turning)
    int32_t m_nPickCycle = 0;   // the hit of the last item pick
    float m_fLastClickX = 0.0f, m_fLastClickY = 0.0f; // virtual screen
    std::vector<std::unique_ptr<CBlock>> m_BlockTemplates; // per blocks-list position, loaded when first placed
    SVec3 m_vAreaStart;
    SVec3 m_vAreaEnd;
    float m_fCollisionsBuildTime = 0.0f;
};

// The position just past the last occurrence of the pattern in the text; null when there is none.
const char* FindLastOccurrenceEnd(const char* pText, const char* pPattern, size_t nPatternLength);

// The open level editor; null when none.
CLevelEditor* GetLevelEditor();
